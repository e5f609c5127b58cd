// Replacing, repeating, trimming and letter case.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/strlib.h"
#include "text/width.h"

namespace miro {
namespace {

using namespace strcmd;

void Replace(TMiroBase& m) {
  // Popped last first: the replacement (に), then the text to find (を), and the subject (の) is
  // taken inside the call.
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  SetText(m, strlib::ReplaceAll(m.GetArgString(), from, to));
}

void ReplaceOne(TMiroBase& m) {
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  // The occurrence number (個目の) comes between the text to find and the subject, so it is popped
  // third.
  int64_t n = GetArgCount(m);
  SetText(m, strlib::ReplaceNth(m.GetArgString(), n, from, to));
}

// A result above the size limit is refused before anything is built.
void Refrain(TMiroBase& m) {
  // The repeat count (度) is the last argument, so it is popped before the text.
  int64_t times = GetArgInteger(m, 0);
  std::string text = m.GetArgString();
  // A non-positive count or an empty text gives an empty result; the empty case also keeps the
  // next line from dividing by zero.
  if (times <= 0 || text.empty()) return SetText(m, "");
  // Comparing against the limit divided by the text size avoids overflowing the product; for a
  // 3-byte text, any count up to a third of kMaxTextBytes passes.
  if (static_cast<uint64_t>(times) > strlib::kMaxTextBytes / text.size()) ArgumentError(m);
  std::string out;
  // After the check the exact result size is known, so the buffer is reserved once.
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int64_t i = 0; i < times; ++i) out += text;
  SetText(m, std::move(out));
}

void Trim(TMiroBase& m) { SetText(m, strlib::Trim(m.GetArgString())); }
void Upper(TMiroBase& m) { SetText(m, width::ToUpper(m.GetArgString())); }
void Lower(TMiroBase& m) { SetText(m, width::ToLower(m.GetArgString())); }

// トリム and 前後の空白削除 share one handler and number.
constexpr CommandDef kCommands[] = {
    {"置換", "?の,?を,?に", 46, Replace, "Returns の with every を replaced by に."},
    {"単置換", "?で,?個目の,?を,?に", 438, ReplaceOne,
     "Returns で with only occurrence number 個目の of を replaced by に."},
    {"リフレイン", "?を,?度", 50, Refrain, "Returns を repeated 度 times."},
    {"トリム", "?を", 72, Trim, "Returns the text without leading and trailing blanks."},
    {"前後の空白削除", "?の", 72, Trim},
    {"大文字変換", "?を", 197, Upper,
     "Returns the text with its letters made upper case (full-width too)."},
    {"小文字変換", "?を", 198, Lower,
     "Returns the text with its letters made lower case (full-width too)."},
};

}  // namespace

const CommandFamily kStrReplaceFamily{"strings.replace", kCommands, {}};

}  // namespace miro
