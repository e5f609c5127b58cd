// The word processor of the object layer: the application, its documents,
// their ranges and bookmarks, over the built-in document (document.h).
#include "automation/document.h"
#include "automation/servers.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"
#include "system/fileops.h"

namespace miro::office {
namespace {

using ole::Args;
using ole::AutomationError;
using ole::Variant;

class WordApplication;

// A document: its text and bookmarks in data, its names, and whether it changed since the last
// save. Once its application closes it, every member fails, even for scripts that still hold it.
class WordDocument : public ole::Dispatch<WordDocument> {
 public:
  Document data;
  std::string name, fullName;
  bool saved = true;
  bool closed = false;  // its application closed it: every member fails

  // Closed is checked before the member lookup, so even an unknown member on a closed document
  // reports the closed error.
  Variant Get(std::string_view member, const Args& args) override {
    CheckOpen();
    return Dispatch<WordDocument>::Get(member, args);
  }
  void Put(std::string_view member, const Args& args, const Variant& value) override {
    CheckOpen();
    Dispatch<WordDocument>::Put(member, args, value);
  }
  void CheckOpen() const {
    if (closed) throw AutomationError(SJ("文書は閉じられています。"));
  }
  std::string DefaultText() override { return name; }
  static const Member kMembers[];
};

// A span of a document; a bookmark's range follows the bookmark.
class WordRange : public ole::Dispatch<WordRange> {
 public:
  WordRange(std::shared_ptr<WordDocument> doc, std::string bookmark) : doc(std::move(doc)), bookmark(std::move(bookmark)) {}
  std::shared_ptr<WordDocument> doc;
  std::string bookmark;  // "" for the whole document

  // The span is looked up by name at each call, so a range shows the bookmark's current span and
  // fails once the bookmark is gone. The whole-document range runs from 0 to the text's size.
  Document::Span Span() const {
    doc->CheckOpen();
    if (bookmark.empty()) return {0, doc->data.text.size()};
    auto it = doc->data.bookmarks.find(bookmark);
    if (it == doc->data.bookmarks.end()) throw AutomationError(SJ("ブックマーク\"") + bookmark + SJ("\"はありません。"));
    return it->second;
  }
  std::string DefaultText() override {
    auto s = Span();
    return doc->data.text.substr(s.start, s.end - s.start);
  }
  static const Member kMembers[];
};

// Holds only the name, so Range does not check that the bookmark exists until the range is used.
class Bookmark : public ole::Dispatch<Bookmark> {
 public:
  Bookmark(std::shared_ptr<WordDocument> doc, std::string name) : doc(std::move(doc)), name(std::move(name)) {}
  std::shared_ptr<WordDocument> doc;
  std::string name;
  std::string DefaultText() override { return name; }
  static const Member kMembers[];
};

class Bookmarks : public ole::Dispatch<Bookmarks> {
 public:
  explicit Bookmarks(std::shared_ptr<WordDocument> doc) : doc(std::move(doc)) {}
  std::shared_ptr<WordDocument> doc;
  static const Member kMembers[];
};

// Recovers the owning shared_ptr from a reference. Every document here is made by make_shared in
// Add or Open, which this relies on.
std::shared_ptr<WordDocument> DocOf(ole::Object& o) {
  return std::static_pointer_cast<WordDocument>(o.shared_from_this());
}

// Writing Text replaces the whole span, while InsertAfter and InsertBefore insert at its end or
// start. All three go through Document::Replace and mark the document unsaved.
const WordRange::Member WordRange::kMembers[] = {
    {"Text", [](WordRange& r, const Args&) -> Variant { return r.DefaultText(); },
     [](WordRange& r, const Args&, const Variant& v) {
       auto s = r.Span();
       r.doc->data.Replace(s.start, s.end, v.Text());
       r.doc->saved = false;
     }},
    {"InsertAfter", [](WordRange& r, const Args& a) -> Variant {
       auto s = r.Span();
       r.doc->data.Replace(s.end, s.end, ole::Arg(a, 0, "InsertAfter").Text());
       r.doc->saved = false;
       return true;
     }, nullptr},
    {"InsertBefore", [](WordRange& r, const Args& a) -> Variant {
       auto s = r.Span();
       r.doc->data.Replace(s.start, s.start, ole::Arg(a, 0, "InsertBefore").Text());
       r.doc->saved = false;
       return true;
     }, nullptr},
    {"Start", [](WordRange& r, const Args&) -> Variant { return static_cast<long double>(r.Span().start); }, nullptr},
    {"End", [](WordRange& r, const Args&) -> Variant { return static_cast<long double>(r.Span().end); }, nullptr},
};

const Bookmark::Member Bookmark::kMembers[] = {
    {"Name", [](Bookmark& b, const Args&) -> Variant { return b.name; }, nullptr},
    {"Range", [](Bookmark& b, const Args&) -> Variant { return std::make_shared<WordRange>(b.doc, b.name); }, nullptr},
};

// Both members take the name as text. Item fails for an unknown name, while Exists returns false.
const Bookmarks::Member Bookmarks::kMembers[] = {
    {"Item", [](Bookmarks& b, const Args& a) -> Variant {
       std::string name = ole::Arg(a, 0, "Item").Text();
       if (!b.doc->data.bookmarks.count(name)) throw AutomationError(SJ("ブックマーク\"") + name + SJ("\"はありません。"));
       return std::make_shared<Bookmark>(b.doc, name);
     }, nullptr},
    {"Exists", [](Bookmarks& b, const Args& a) -> Variant {
       return b.doc->data.bookmarks.count(ole::Arg(a, 0, "Exists").Text()) > 0;
     }, nullptr},
    {"Count", [](Bookmarks& b, const Args&) -> Variant { return static_cast<int>(b.doc->data.bookmarks.size()); }, nullptr},
};

std::string FileFormatOf(const std::string& path) {
  std::string ext = UpperAscii(ExtractFileExt(path));
  if (ext == ".RTF" || ext == ".DOC") return "rtf";
  if (ext == ".TXT") return "txt";
  return "docx";
}

// The bytes are built and written before the names and the saved flag change, so a failed write
// leaves the document's state as it was.
void SaveDocument(WordDocument& d, const std::string& path) {
  std::string format = FileFormatOf(path);
  std::string bytes = format == "rtf" ? WriteRtf(d.data) : format == "txt" ? WriteText(d.data) : WriteDocx(d.data);
  if (!files::SaveFile(path, bytes)) throw AutomationError(SJ("ファイル\"") + path + SJ("\"に保存できません。"));
  d.fullName = path;
  d.name = ExtractFileName(path);
  d.saved = true;
}

const WordDocument::Member WordDocument::kMembers[] = {
    {"Name", [](WordDocument& d, const Args&) -> Variant { return d.name; }, nullptr},
    {"FullName", [](WordDocument& d, const Args&) -> Variant { return d.fullName.empty() ? d.name : d.fullName; }, nullptr},
    {"Saved", [](WordDocument& d, const Args&) -> Variant { return d.saved; },
     [](WordDocument& d, const Args&, const Variant& v) { d.saved = v.Truth(); }},
    {"Range", [](WordDocument& d, const Args&) -> Variant { return std::make_shared<WordRange>(DocOf(d), ""); }, nullptr},
    {"Content", [](WordDocument& d, const Args&) -> Variant { return std::make_shared<WordRange>(DocOf(d), ""); }, nullptr},
    {"Bookmarks", [](WordDocument& d, const Args& a) -> Variant {
       // With no argument this returns the collection; with one it acts as Item, so Bookmarks("x")
       // and Bookmarks.Item("x") agree.
       auto all = std::make_shared<Bookmarks>(DocOf(d));
       if (a.empty()) return all;
       return all->Get("Item", a);
     }, nullptr},
    {"SaveAs", [](WordDocument& d, const Args& a) -> Variant {
       SaveDocument(d, ole::Arg(a, 0, "SaveAs").Text());
       return true;
     }, nullptr},
    {"Save", [](WordDocument& d, const Args&) -> Variant {
       // A document made by Add has no path until SaveAs gives it one.
       if (d.fullName.empty()) throw AutomationError(SJ("保存先が決まっていません。"));
       SaveDocument(d, d.fullName);
       return true;
     }, nullptr},
    {"PrintOut", [](WordDocument& d, const Args&) -> Variant {
       // Prints under the document's name, as PrintedText lays out the text. It fails when no
       // print hook is set.
       PrintLines(d.name, PrintedText(d.data));
       return true;
     }, nullptr},
};

// The running word processor. Its open documents are kept in opening order, and the last one is
// the active document. added numbers the names of new documents.
class WordApplication : public ole::Dispatch<WordApplication> {
 public:
  std::vector<std::shared_ptr<WordDocument>> documents;
  bool visible = false;
  int added = 0;
  std::shared_ptr<WordApplication> Self() { return std::static_pointer_cast<WordApplication>(shared_from_this()); }
  std::string DefaultText() override { return "Microsoft Word"; }
  static const Member kMembers[];
};

// Holds the application, so documents added through the collection go into the application's own
// list.
class Documents : public ole::Dispatch<Documents> {
 public:
  explicit Documents(std::shared_ptr<WordApplication> app) : app(std::move(app)) {}
  std::shared_ptr<WordApplication> app;
  static const Member kMembers[];
};

// The reader is chosen by the file's first bytes, not its extension: an RTF header or a zip
// signature. Any other content is read as plain text, unless the extension means docx, which then
// fails as not a zip.
Document OpenDocumentFile(const std::string& path) {
  auto bytes = ReadWholeFile(OsPath(path));
  if (!bytes) throw AutomationError(SJ("ファイル\"") + path + SJ("\"が開けません。"));
  if (bytes->starts_with("{\\rtf")) return ReadRtf(*bytes);
  if (bytes->starts_with("PK\x03\x04")) return ReadDocx(*bytes);
  if (FileFormatOf(path) == "docx") throw AutomationError(SJ("docxファイルが壊れています(zipではありません)"));
  return ReadText(*bytes);
}

const Documents::Member Documents::kMembers[] = {
    {"Add", [](Documents& w, const Args&) -> Variant {
       auto d = std::make_shared<WordDocument>();
       // The number keeps counting for the application and is never reused, even after Close. For
       // example, the third Add gives a name ending in 3.
       d->name = SJ("文書") + std::to_string(++w.app->added);
       w.app->documents.push_back(d);
       return d;
     }, nullptr},
    {"Open", [](Documents& w, const Args& a) -> Variant {
       std::string path = ole::Arg(a, 0, "Open").Text();
       auto d = std::make_shared<WordDocument>();
       // The file is read before the document is listed, so a file that fails to open adds
       // nothing.
       d->data = OpenDocumentFile(path);
       d->name = ExtractFileName(path);
       d->fullName = path;
       w.app->documents.push_back(d);
       return d;
     }, nullptr},
    {"Close", [](Documents& w, const Args& a) -> Variant {
       // Saving happens only when the first argument is true, and only unsaved documents are
       // saved. A document with no path throws from Save before any document is closed.
       bool save = !a.empty() && a[0].Truth();
       for (auto& d : w.app->documents)
         if (save && !d->saved) d->Get("Save", {});
       // Documents are marked closed, not destroyed, so references that scripts keep fail with the
       // closed error instead of acting on dropped data.
       for (auto& d : w.app->documents) d->closed = true;
       w.app->documents.clear();
       return true;
     }, nullptr},
    {"Count", [](Documents& w, const Args&) -> Variant { return static_cast<int>(w.app->documents.size()); }, nullptr},
};

std::shared_ptr<WordApplication>& Running() {
  static std::shared_ptr<WordApplication> running;
  return running;
}

const WordApplication::Member WordApplication::kMembers[] = {
    {"Application", [](WordApplication& x, const Args&) -> Variant { return x.Self(); }, nullptr},
    {"Visible", [](WordApplication& x, const Args&) -> Variant { return x.visible; },
     [](WordApplication& x, const Args&, const Variant& v) { x.visible = v.Truth(); }},
    {"Documents", [](WordApplication& x, const Args&) -> Variant { return std::make_shared<Documents>(x.Self()); }, nullptr},
    {"ActiveDocument", [](WordApplication& x, const Args&) -> Variant {
       if (x.documents.empty()) throw AutomationError(SJ("開いている文書がありません。"));
       return x.documents.back();
     }, nullptr},
    {"Run", [](WordApplication&, const Args& a) -> Variant {
       // Run always fails. Its message names the macro, with the name left empty when no argument
       // is given.
       throw AutomationError(SJ("マクロ\"") + (a.empty() ? std::string() : a[0].Text()) +
                             SJ("\"は実行できません。このランタイムの文書はマクロを持ちません。"));
     }, nullptr},
    {"Quit", [](WordApplication& x, const Args&) -> Variant {
       // Closes the documents without saving. It forgets the running application only when it is
       // this one, so the next StartWord makes a new one.
       for (auto& d : x.documents) d->closed = true;
       x.documents.clear();
       if (Running().get() == &x) Running().reset();
       return true;
     }, nullptr},
};

}  // namespace

// Returns the running application, making one on first use or after Quit.
ole::Variant StartWord() {
  auto& running = Running();
  if (!running) running = std::make_shared<WordApplication>();
  return running;
}

}  // namespace miro::office
