// The built-in document: paragraphs of text ending in CR (the last one
// included, as the word processor's range text shows it) and named
// bookmarks over spans of it, with the files it is kept in. Every text is
// CP932; failures throw ole::AutomationError with a CP932 text.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace miro::office {

struct Document {
  std::string text = "\r";  // never empty: the final paragraph mark stays
  struct Span {
    size_t start, end;
  };
  std::map<std::string, Span> bookmarks;

  // Replaces [start, end) with value (CR LF and LF become CR); bookmarks
  // after it move, those around it stretch, those inside shrink to it.
  void Replace(size_t start, size_t end, std::string_view value);
  // Text at the end, before the final paragraph mark.
  void Append(std::string_view value) { Replace(text.size() - 1, text.size() - 1, value); }
};

// The document as it prints: its paragraphs as lines, a manual line break
// (vertical tab) starting a new line too, the final paragraph mark dropped.
std::string PrintedText(const Document& d);

// Paragraphs as CR LF lines (.txt) and back.
std::string WriteText(const Document& d);
Document ReadText(std::string_view bytes);

// A minimal WordprocessingML package (.docx): one paragraph per paragraph,
// bookmarks kept. Writing goes through libarchive's zip writer, reading
// through the bounded zip reader and Qt's XML stream reader.
std::string WriteDocx(const Document& d);
Document ReadDocx(std::string_view bytes);

// Rich text (.rtf, and .doc as the word processor writes rich text under
// that name): Japanese text in the CP932 code page, bookmarks kept.
std::string WriteRtf(const Document& d);
Document ReadRtf(std::string_view bytes);

}  // namespace miro::office
