// The XML reader: any text is parsed or refused with the parser's error;
// what it gives can be written, listed and parsed again.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "text/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pieces = miro::fuzz::Pieces(miro::fuzz::Text(data, size), 2);
  try {
    miro::TMXmlDocument doc;
    doc.SetText(pieces[1]);
    doc.PathList();
    doc.Find(pieces[0]);
    doc.FindAll(pieces[0]);
    std::string written = doc.Write();
    doc.SetRewrite(true);
    doc.GetText();
    miro::TMXmlDocument again;
    again.SetText(written);
  } catch (const miro::EMXmlParser&) {
  }
  return 0;
}
