// Documents: the ワード commands, each a few late-bound calls on the word
// processor and the document it keeps.
#include "automation/families.h"
#include "automation/servers.h"
#include "automation/session.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "system/syscmd.h"

namespace miro {
namespace {

using automation::Session;
using automation::SessionOf;

template <class F>
void Trap(TMiroBase& m, F&& calls) {
  // Only ole::AutomationError is turned into a raised error with the word-processor prefix.
  try {
    calls();
  } catch (const ole::AutomationError& e) {
    m.Raise(SJ("Wordのエラー。") + e.what());
  }
}

void Start(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] {
    s.wdServer = office::StartServer("Word.Application");
    s.wdApp = s.wdServer.Get("Application");
    s.wdApp.Put("Visible", true);
    // The new document is taken from the server object's Documents, and later document commands
    // act on wdDoc.
    s.wdDoc = s.wdServer.Get("Documents").Call("Add");
  });
}

void Open(TMiroBase& m) {
  std::string path = syscmd::FileToRead(m, m.GetArgString());
  Session& s = SessionOf(m);
  // wdDoc is replaced by the opened document, so later commands act on it.
  Trap(m, [&] { s.wdDoc = s.wdApp.Get("Documents").Call("Open", {path}); });
}

void Save(TMiroBase& m) {
  std::string path = m.GetArgString();
  Session& s = SessionOf(m);
  // Returns without writing when ConfirmFileOperation gives true; SaveAs then gets the path and 0
  // as its second argument.
  if (ConfirmFileOperation(m, path, syscmd::Quoted(path) + SJ("へ書き込みます。"))) return;
  Trap(m, [&] { s.wdDoc.Call("SaveAs", {path, 0}); });
}

void Quit(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] {
    // Closes every document with false passed to Close, then quits through the server object.
    s.wdApp.Get("Documents").Call("Close", {false});
    s.wdServer.Call("Quit");
  });
}

void Print(TMiroBase& m) {
  Session& s = SessionOf(m);
  Trap(m, [&] { s.wdDoc.Call("PrintOut"); });
}

void SetBookmark(TMiroBase& m) {
  // The value is read before the bookmark name; the text of the bookmark's range is replaced.
  std::string value = m.GetArgString();
  std::string name = m.GetArgString();
  Session& s = SessionOf(m);
  Trap(m, [&] { s.wdDoc.Get("Bookmarks").Call("Item", {name}).Get("Range").Put("Text", value); });
}

void InsertText(TMiroBase& m) {
  std::string value = m.GetArgString();
  Session& s = SessionOf(m);
  // InsertAfter on the whole-document range appends the text at the end.
  Trap(m, [&] { s.wdDoc.Get("Range").Call("InsertAfter", {value}); });
}

void BodyText(TMiroBase& m) {
  Session& s = SessionOf(m);
  // The text of the whole document range is returned as a string result.
  Trap(m, [&] { m.SetResult(s.wdDoc.Get("Range").Get("Text").Text(), "s"); });
}

void RunMacro(TMiroBase& m) {
  std::string macro = m.GetArgString();
  Session& s = SessionOf(m);
  Trap(m, [&] { s.wdApp.Call("Run", {macro}); });
}

constexpr CommandDef kCommands[] = {
    {"ワード起動", "0", 124, Start,
     "Starts the word processor with a new document (a built-in document model on Linux)."},
    {"ワード開く", "?を", 125, Open, "Opens the document file を (docx, rtf, txt)."},
    {"ワード保存", "?へ", 126, Save, "Saves the document as the file へ."},
    {"ワード終了", "0", 127, Quit, "Closes the word processor without saving."},
    {"ワード印刷", "0", 134, Print, "Prints the document."},
    {"ワードブックマーク設定", "?を,?に", 128, SetBookmark,
     "Sets the text of the bookmark を in the document to に."},
    {"ワード文字挿入", "?を", 129, InsertText, "Appends the text を to the end of the document."},
    {"ワード本文を得る", "0", 130, BodyText, "Returns the text of the document."},
    {"ワードマクロ実行", "?を", 131, RunMacro, "Runs the word processor macro を."},
};

}  // namespace

// The family registers the word-processor commands above under the name "word".
const CommandFamily kWordFamily{"word", kCommands, {}};

}  // namespace miro
