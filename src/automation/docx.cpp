// .docx: writing a minimal WordprocessingML package through libarchive's
// zip writer, and reading the paragraphs, tabs, line breaks and bookmarks
// of word/document.xml back.
#include <fcntl.h>
#include <unistd.h>

#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "archive/archive_api.h"
#include "automation/document.h"
#include "automation/object.h"
#include "automation/zip_reader.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro::office {
namespace {

// Package parts declaring the content types and the root relationship to word/document.xml;
// WriteDocx stores them unchanged next to the generated document part.
constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

constexpr const char* kRelations =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Text as XML character data: markup characters escaped, characters XML
// cannot hold left out.
void AppendEscaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Bytes from 0x80 up pass through, so multibyte UTF-8 sequences stay whole; below 0x20
        // only tab survives.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
}

// A run of text: tabs and line breaks become their elements.
void AppendRun(std::string& out, std::string_view sjis) {
  // An empty span writes no w:r element at all.
  if (sjis.empty()) return;
  out += "<w:r>";
  size_t from = 0;
  auto flush = [&](size_t to) {
    if (to > from) {
      out += "<w:t xml:space=\"preserve\">";
      AppendEscaped(out, SjisToUtf8(sjis.substr(from, to - from)));
      out += "</w:t>";
    }
  };
  // Steps one whole CP932 character at a time, so the tab and vertical-tab tests look only at lead
  // bytes.
  for (size_t i = 0; i < sjis.size(); i += static_cast<size_t>(CharLen(sjis.data() + i, sjis.data() + sjis.size()))) {
    if (sjis[i] != '\t' && sjis[i] != '\v') continue;
    flush(i);
    out += sjis[i] == '\t' ? "<w:tab/>" : "<w:br/>";
    // For example "a\tb" gives <w:t>a</w:t><w:tab/><w:t>b</w:t> inside one run.
    from = i + 1;
  }
  flush(sjis.size());
  out += "</w:r>";
}

std::string DocumentXml(const Document& d) {
  // One boundary of a bookmark. The id numbers bookmarks in the map's name order, so a start and
  // its end carry the same number.
  struct Mark {
    size_t at;
    bool start;
    int id;
    const std::string* name;
  };
  std::vector<Mark> marks;
  int id = 0;
  for (const auto& [name, span] : d.bookmarks) {
    marks.push_back({span.start, true, id, &name});
    marks.push_back({span.end, false, id, &name});
    ++id;
  }
  // Ordered by text offset. At equal offsets, ends come before starts, so a bookmark ending where
  // another begins is closed first. The stable sort keeps map order among equal keys.
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    return a.at != b.at ? a.at < b.at : (!a.start && b.start);
  });
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  size_t next = 0, paragraph = 0;
  out += "<w:p>";
  // The loop runs to i == text.size() inclusive, so that marks at every offset up to the end are
  // visited.
  for (size_t i = 0; i <= d.text.size(); ++i) {
    while (next < marks.size() && marks[next].at == i) {
      const Mark& m = marks[next++];
      // Pending text is flushed before the mark so that the mark element lands at its exact offset
      // between runs; paragraph then tracks where unwritten text begins.
      if (i > paragraph) AppendRun(out, std::string_view(d.text).substr(paragraph, i - paragraph));
      paragraph = i;
      if (m.start) {
        out += "<w:bookmarkStart w:id=\"" + std::to_string(m.id) + "\" w:name=\"";
        AppendEscaped(out, SjisToUtf8(*m.name));
        out += "\"/>";
      } else {
        out += "<w:bookmarkEnd w:id=\"" + std::to_string(m.id) + "\"/>";
      }
    }
    if (i < d.text.size() && d.text[i] == '\r') {
      AppendRun(out, std::string_view(d.text).substr(paragraph, i - paragraph));
      // Each CR ends a paragraph, and only the last one does not open another, so "a\rb\r" gives
      // two w:p elements.
      out += i + 1 < d.text.size() ? "</w:p><w:p>" : "</w:p>";
      paragraph = i + 1;
    }
  }
  out += R"(<w:sectPr/></w:body></w:document>)";
  return out;
}

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

[[noreturn]] void WriteFailed() { throw ole::AutomationError(SJ("docxファイルが書けません。")); }

}  // namespace

std::string WriteDocx(const Document& d) {
  const arc::ArchiveApi* a = arc::Api();
  if (!a) throw ole::AutomationError(SJ("ライブラリ") + arc::kArchiveLibrary + SJ("が読み込めません。"));
  // The zip is written to a temporary file named by process id with mode 0600, then read back
  // whole as the result; the file is unlinked either way.
  std::string temp = ToNativePath(PrivateTempFolder()) + "document-" + std::to_string(::getpid()) + ".docx";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) WriteFailed();
  struct archive* ar = a->archive_write_new();
  // Once ok is false, add writes nothing more, so one failure stops the remaining entries.
  bool ok = ar && a->archive_write_set_format_zip(ar) == ARCHIVE_OK && a->archive_write_open_fd(ar, fd) == ARCHIVE_OK;
  auto add = [&](const char* name, const std::string& data) {
    if (!ok) return;
    struct archive_entry* e = a->archive_entry_new();
    a->archive_entry_set_pathname_utf8(e, name);
    a->archive_entry_set_filetype(e, AE_IFREG);
    a->archive_entry_set_perm(e, 0644);
    a->archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    // A data write shorter than the entry size counts as failure.
    ok = a->archive_write_header(ar, e) == ARCHIVE_OK &&
         a->archive_write_data(ar, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    a->archive_entry_free(e);
  };
  add("[Content_Types].xml", kContentTypes);
  add("_rels/.rels", kRelations);
  add("word/document.xml", DocumentXml(d));
  if (ar) {
    // The close runs even after an earlier failure so that the archive is finalised and freed; ok
    // stays false if any earlier step failed.
    ok = a->archive_write_close(ar) == ARCHIVE_OK && ok;
    a->archive_write_free(ar);
  }
  ::close(fd);
  // Any failure, from opening the descriptor to reading the file back, ends in the same single
  // write error.
  auto bytes = ok ? ReadWholeFile(temp) : std::nullopt;
  ::unlink(temp.c_str());
  if (!bytes) WriteFailed();
  return std::move(*bytes);
}

Document ReadDocx(std::string_view bytes) {
  // Only word/document.xml is extracted; every other part of the package is ignored.
  auto members = ReadZip(bytes, [](std::string_view name) { return name == "word/document.xml"; });
  auto it = members.find("word/document.xml");
  if (it == members.end()) throw ole::AutomationError(SJ("docxファイルが壊れています(word/document.xml)"));
  QXmlStreamReader r(QByteArray::fromRawData(it->second.data(), static_cast<qsizetype>(it->second.size())));
  Document d;
  std::string text;
  std::map<QString, std::pair<std::string, size_t>> open;  // bookmark id -> name, start
  bool inBody = false, anyParagraph = false;
  while (!r.atEnd()) {
    auto token = r.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Elements are matched by local name only. Everything before w:body is skipped, and after it
      // every matching element in the body counts.
      if (r.name() == u"body") inBody = true;
      if (!inBody) continue;
      if (r.name() == u"t") {
        // readElementText consumes up to the end of w:t, so its whole text is taken at once and
        // converted to CP932.
        text += Utf8ToSjis(r.readElementText().toUtf8().toStdString());
      } else if (r.name() == u"tab") {
        text += '\t';
      } else if (r.name() == u"br" || r.name() == u"cr") {
        text += '\v';
      } else if (r.name() == u"bookmarkStart") {
        // A bookmark's start is the CP932 byte length of the text read so far. A bookmarkEnd whose
        // id has no open start is ignored, and starts that never end are never added.
        open[r.attributes().value(kMain, QStringLiteral("id")).toString()] = {
            Utf8ToSjis(r.attributes().value(kMain, QStringLiteral("name")).toUtf8().toStdString()), text.size()};
      } else if (r.name() == u"bookmarkEnd") {
        auto b = open.find(r.attributes().value(kMain, QStringLiteral("id")).toString());
        if (b != open.end()) {
          // A second bookmark with the same name replaces the first.
          d.bookmarks[b->second.first] = {b->second.second, text.size()};
          open.erase(b);
        }
      }
    } else if (token == QXmlStreamReader::EndElement && inBody && r.name() == u"p") {
      // Each paragraph end adds a CR, which is the Document's paragraph mark.
      text += '\r';
      anyParagraph = true;
    }
  }
  if (r.hasError())
    throw ole::AutomationError(SJ("docxファイルが壊れています(") + r.errorString().toStdString() + ")");
  // A body without any paragraph still gets the final mark, keeping the text non-empty.
  if (!anyParagraph) text += '\r';
  d.text = std::move(text);
  for (auto& [name, span] : d.bookmarks) {
    // Clamped so that no bookmark reaches past the final mark, for example one closed after the
    // last paragraph.
    span.end = std::min(span.end, d.text.size() - 1);
    span.start = std::min(span.start, span.end);
  }
  return d;
}

}  // namespace miro::office
