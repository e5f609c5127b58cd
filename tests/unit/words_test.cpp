/*
 * Tests the word tables. FoldName cuts names down to a stem. THash is a bucketed table keyed by a
 * byte-sum hash; it enumerates in bucket order, and in insertion order within a bucket. THashMi
 * keeps a stack of scopes over a global table. The file also covers TStack, TObjList, and
 * THashNode's comma-separated table view and its shared dictionary. Var and Command build nodes:
 * Command stores the folded name of a protected command. S and U keep the expectations in UTF-8
 * while the code sees CP932.
 */
#include "core/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sjis.h"

namespace miro {
namespace {

std::string S(std::string_view utf8) { return Utf8ToSjis(utf8); }
std::string U(std::string_view sjis) { return SjisToUtf8(sjis); }

// The name is stored as given, not folded: Find("言い", false) later reaches this variable by its
// full name.
WordRef Var(std::string name, std::string value = "") {
  return THashNode::MakeVariable(std::move(name), false, 0, std::move(value));
}

// The name is folded before storing, so Command(S("言う")) is stored as "言" and Find("言", false)
// reaches it.
WordRef Command(std::string name) {
  return std::make_shared<THashNode>(FoldName(name), "?と", "", "", 12, kCommand, true);
}

// Collects names in Enumerate order, which the tests use to observe bucket order.
std::vector<std::string> Names(const THash& h) {
  std::vector<std::string> out;
  for (THashNode* w : h.Enumerate()) out.push_back(w->Name);
  return out;
}

// The cases show the rule: hiragana is dropped once a double-byte non-hiragana character has
// appeared; single-byte characters neither set nor clear that state; "ぁ" counts as non-hiragana;
// names made only of kana stay whole.
TEST(FoldName, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"繰り返す", "繰返"},
      {"言う", "言"},
      {"言って", "言"},
      {"ループ", "ループ"},
      {"おわり", "おわり"},
      {"終わり", "終"},
      {"ABCする", "ABCする"},
      {"言Aう", "言A"},  // single-byte characters leave the flag alone
      {"取り込む", "取込"},
      {"表示する", "表示"},
      {"ハッシュする", "ハッシュ"},
      {"母艦浮上", "母艦浮上"},
      {"言ぁう", "言ぁ"},  // the small "ぁ" (829F) is not hiragana
      {"言う言う", "言言"},
      {"", ""},
  };
  // The UTF-8 name goes through S before folding and the result back through U.
  for (const auto& [name, folded] : cases) EXPECT_EQ(U(FoldName(S(name))), folded) << name;
}

TEST(THash, NameHashSumsTheBytes) {
  // The hash adds byte values: 65 + 66 = 131.
  EXPECT_EQ(NameHash("AB"), 131);
  // The bytes count as unsigned and the sum wraps modulo 256: 255 + 2 = 257 gives 1.
  EXPECT_EQ(NameHash("\xFF\x02"), 1);
  EXPECT_EQ(NameHash("ab"), NameHash("ba"));
}

TEST(THash, EnumerationIsBucketOrder) {
  THash h;
  // The returns 1 and 2 equal the count after each add.
  EXPECT_EQ(h.Add(Var("b", "2")), 1);
  EXPECT_EQ(h.Add(Var("a", "1")), 2);
  // "a" (97) sits in a lower bucket than "b" (98), so it is listed first although added second;
  // ToText joins name=value pairs with CR LF and no trailing break.
  EXPECT_EQ(Names(h), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(h.ToText(), "a=1\r\nb=2");
  EXPECT_EQ(h.KeysText(), "a\r\nb");
}

TEST(THash, AnagramsShareABucketInInsertionOrder) {
  THash h;
  h.Add(Var("ba"));
  h.Add(Var("c"));  // bucket 99, before the bucket 195 of "ab" and "ba"
  h.Add(Var("ab"));
  // "ba" and "ab" both sum to 195 and keep their insertion order inside that bucket.
  EXPECT_EQ(Names(h), (std::vector<std::string>{"c", "ba", "ab"}));
}

TEST(THash, ReplacementKeepsThePosition) {
  THash h;
  h.Add(Var("ba", "old"));
  h.Add(Var("ab"));
  // The node is replaced in its slot: the count stays 2, "ba" still comes before "ab", and the new
  // value is read back.
  EXPECT_EQ(h.Add(Var("ba", "new")), 2);
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(Names(h), (std::vector<std::string>{"ba", "ab"}));
  EXPECT_EQ(h.GetValueOf("ba", false), "new");
  // A null word is refused with -1.
  EXPECT_EQ(h.Add(nullptr), -1);
}

// Adding a variable under the protected command's stored name throws EReserved with that name; the
// command and the count remain.
TEST(THash, ProtectedWordIsNotReplaced) {
  THash h;
  h.Add(Command(S("言う")));
  try {
    h.Add(Var(S("言"), "x"));
    // Records a failure when Add returns without throwing.
    ADD_FAILURE() << "no EReserved";
  } catch (const EReserved& e) {
    EXPECT_EQ(U(e.name), "言");
  }
  EXPECT_EQ(h.Count(), 1);
  EXPECT_EQ(h.Find(S("言"), false)->Kind, kCommand);
}

TEST(THash, FindWithAndWithoutFolding) {
  THash h;
  h.Add(Command(S("言う")));
  h.Add(Var(S("言い"), "var"));
  // With folding, "言って" becomes "言" and finds the command; without folding the exact stored name
  // is needed.
  EXPECT_NE(h.Find(S("言って"), true), nullptr);
  EXPECT_EQ(h.Find(S("言って"), false), nullptr);
  // A variable whose name folds to a command name: folding finds the command.
  EXPECT_EQ(h.Find(S("言い"), true)->Kind, kCommand);
  EXPECT_EQ(h.Find(S("言い"), false)->Kind, kVariable);
  // An empty name finds nothing, even with folding.
  EXPECT_EQ(h.Find("", true), nullptr);
  EXPECT_EQ(h.GetValueOf(S("言い"), false), "var");
  // A missing name gives empty text, the same as a variable with an empty value.
  EXPECT_EQ(h.GetValueOf("none", false), "");
}

TEST(THash, RemoveWithFoldingRemovesBoth) {
  THash h;
  h.Add(Command(S("言う")));
  h.Add(Var(S("言い")));
  h.Add(Var("x"));
  // Remove returns the number of words left, or -1 when nothing matched; folding "言い" removes both
  // the variable and the command "言", leaving 1 of 3.
  EXPECT_EQ(h.Remove(S("言い"), true), 1);
  EXPECT_EQ(Names(h), (std::vector<std::string>{"x"}));
  EXPECT_EQ(h.Remove("x", false), 0);
  EXPECT_EQ(h.Remove("x", false), -1);
  EXPECT_EQ(h.Find("x", false), nullptr);
}

TEST(THash, FromText) {
  THash h;
  // The key before the first "=" is found as "x", while the value keeps its leading space; later
  // "=" signs stay in the value, and a line with no "=" gives a key with an empty value.
  h.FromText("x = 1\r\ny=2=3\r\nz");
  EXPECT_EQ(h.Count(), 3);
  EXPECT_EQ(h.GetValueOf("x", false), " 1");
  EXPECT_EQ(h.GetValueOf("y", false), "2=3");
  ASSERT_NE(h.Find("z", false), nullptr);
  EXPECT_EQ(h.GetValueOf("z", false), "");
  // Words read from text are plain variables with Id 0, unprotected and untagged.
  THashNode* x = h.Find("x", false);
  EXPECT_EQ(x->Kind, kVariable);
  EXPECT_EQ(x->Id, 0);
  EXPECT_FALSE(x->Protected);
  EXPECT_EQ(x->TypeTag, "");

  // LF and lone CR end lines too; a later key replaces an earlier one.
  THash g;
  g.FromText("a=1\nb=2\ra=3\r\n");
  // "a=3" replaces "a=1" in its place, so a is still listed before b, and the final break adds no
  // empty key.
  EXPECT_EQ(g.ToText(), "a=3\r\nb=2");
  // The "=" is found where a character starts ("ソ" is 83 5C, "＝" is 81 81).
  THash k;
  k.FromText(S("表ソ=値＝"));
  EXPECT_EQ(U(k.GetValueOf(S("表ソ"), false)), "値＝");
}

TEST(THash, ClearEmptiesEverything) {
  THash h;
  h.Add(Var("a"));
  h.Clear();
  // After Clear, the count, lookups, enumeration and text are all empty.
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(h.Find("a", false), nullptr);
  EXPECT_TRUE(h.Enumerate().empty());
  EXPECT_EQ(h.ToText(), "");
}

// Lookup searches pushed scopes from the innermost outward, then the global table; popping with no
// scope left does nothing, and adding with no scope pushed goes to the global table.
TEST(THashMi, ScopesInnermostFirst) {
  THashMi words;
  words.global.Add(Var("a", "global"));
  words.PushScope();
  words.AddToCurrentScope(Var("a", "outer"));
  words.PushScope();
  words.AddToCurrentScope(Var("b", "inner"));
  EXPECT_EQ(words.Lookup("a", false)->GetValue(), "outer");
  EXPECT_EQ(words.Lookup("b", false)->GetValue(), "inner");
  words.PopScope();
  EXPECT_EQ(words.Lookup("b", false), nullptr);
  words.PopScope();
  words.PopScope();  // nothing left to pop
  EXPECT_EQ(words.Lookup("a", false)->GetValue(), "global");
  words.AddToCurrentScope(Var("c"));
  EXPECT_NE(words.global.Find("c", false), nullptr);
}

// Shift takes from the bottom and Pop from the top; with two items, Peek(1) reads "b", while
// Peek(2) and Peek(-1) give empty text, as do Pop and Shift on an empty stack.
TEST(TStack, EmptyGivesEmptyText) {
  TStack s;
  EXPECT_EQ(s.Pop(), "");
  EXPECT_EQ(s.Shift(), "");
  s.Push("a");
  s.Push("b");
  EXPECT_EQ(s.Peek(1), "b");
  EXPECT_EQ(s.Peek(2), "");
  EXPECT_EQ(s.Peek(-1), "");
  EXPECT_EQ(s.Shift(), "a");
  EXPECT_EQ(s.Pop(), "b");
  EXPECT_TRUE(s.Empty());
}

// Add returns the new index 0 and IndexOf gives -1 for an unknown name; Get past the end gives
// nullptr, and Put at index 5 of a one-item list leaves the count at 1.
TEST(TObjList, OutOfRangeIsHarmless) {
  TObjList list;
  auto node = std::make_unique<TObjNode>();
  node->name = "btn";
  EXPECT_EQ(list.Add(std::move(node)), 0);
  EXPECT_EQ(list.IndexOf("btn"), 0);
  EXPECT_EQ(list.IndexOf("none"), -1);
  EXPECT_EQ(list.Find("btn")->name, "btn");
  EXPECT_EQ(list.Get(1), nullptr);
  list.Put(5, std::make_unique<TObjNode>());
  EXPECT_EQ(list.Count(), 1);
}

// ---- values and the table view ----

TEST(THashNode, TableViewAndValue) {
  // The value reads as rows split at CR LF and cells at commas; Cell(row, column) and Row are
  // zero-based.
  WordRef a = Var("A", "1,2\r\n3,4\r\n");
  EXPECT_EQ(a->Cell(1, 0), "3");
  EXPECT_EQ(a->Row(0), "1,2");
  // Writing a cell rebuilds the text through the view: row 0 "1,2" becomes "1,x", and the final CR
  // LF stays.
  a->SetCell(0, 1, "x");
  EXPECT_EQ(a->GetValue(), "1,x\r\n3,4\r\n");
  EXPECT_EQ(a->GuessType(), "s");
  // A new value drops the view; the next element access reads the new text.
  a->SetValue("p,q");
  EXPECT_EQ(a->Table, nullptr);
  // A view is built again from "p,q" on demand, so row 0, cell 1 is "q".
  EXPECT_EQ(a->Cell(0, 1), "q");
  // Reading through the view writes the text back normalised.
  WordRef b = Var("B", "a, b");
  // The first access builds the view and writes "a, b" back as "a,b\r\n", dropping the space and
  // adding a row break.
  b->Row(0);
  EXPECT_EQ(b->GetValue(), "a,b\r\n");
}

// Empty text has no tag, decimal digits and "$" hex give "e", and a sign or letters give "s".
TEST(THashNode, GuessType) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"12", "e"}, {"$FF", "e"}, {"-1", "s"}, {"abc", "s"},
  };
  for (const auto& [value, tag] : cases) EXPECT_EQ(Var("v", value)->GuessType(), tag) << value;
}

TEST(THashNode, CopyFromSharesTheTableView) {
  THash h;
  h.Add(Var("A", "1,2\r\n3,4\r\n"));
  h.Add(Var("B"));
  THashNode* a = h.Find("A", false);
  THashNode* b = h.Find("B", false);
  // Reading a cell builds A's view before the copy, so there is a table to share.
  a->Cell(0, 0);
  a->TypeTag = "s";
  // CopyFrom keeps B's own name but takes the type tag and the very same Table.
  b->CopyFrom(*a);
  EXPECT_EQ(b->Name, "B");
  EXPECT_EQ(b->TypeTag, "s");
  EXPECT_EQ(b->Table, a->Table);
  // A write through either word is seen by both.
  b->SetCell(1, 0, "x");
  EXPECT_EQ(a->GetValue(), "1,2\r\nx,4\r\n");
  EXPECT_EQ(b->GetValue(), "1,2\r\nx,4\r\n");
  a->SetCell(0, 1, "y");
  EXPECT_EQ(b->Cell(0, 1), "y");
  // Reassigning one leaves the other with the shared view.
  a->SetValue("new");
  EXPECT_EQ(a->GetValue(), "new");
  // SetValue drops only A's view; B keeps the shared one with both edits.
  EXPECT_EQ(b->GetValue(), "1,y\r\nx,4\r\n");
  // Freeing the other word leaves the copy valid.
  a->CopyFrom(*b);
  // One word remains; the view survives the removed word because A holds it too.
  EXPECT_EQ(h.Remove("B", false), 1);
  EXPECT_EQ(a->Cell(1, 0), "x");
  a->SetCell(2, 0, "z");
  // Writing row 2, one past the end, appends a row padded to the table width: "z,".
  EXPECT_EQ(a->GetValue(), "1,y\r\nx,4\r\nz,\r\n");
}

TEST(THashNode, CopyFromSharesTheDictionary) {
  // The dictionary node is built directly; its Dict pointer is what CopyFrom shares.
  auto dict = std::make_shared<THashNode>("D", "", S("ハッシュ"), S("ハッシュ"), 0, kDictionary,
                                          false);
  dict->Dict = std::make_shared<THash>();
  dict->Dict->Add(Var("k", "v"));
  WordRef copy = Var("E");
  copy->CopyFrom(*dict);
  EXPECT_EQ(copy->Kind, kDictionary);
  // An entry added through the copy shows up in the original, so both hold one THash.
  copy->Dict->Add(Var("k2", "v2"));
  EXPECT_EQ(dict->Dict->ToText(), "k=v\r\nk2=v2");
  // Dropping the original leaves the copy's dictionary alive, since ownership is shared.
  dict.reset();
  EXPECT_EQ(copy->Dict->GetValueOf("k", false), "v");
}

}  // namespace
}  // namespace miro
