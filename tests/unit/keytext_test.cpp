#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/sjis.h"
#include "system/keytext.h"

namespace miro::keytext {
namespace {

// Strokes as "v10" (hold), "^10" (let go), "k0D" (key), "'a'" (character),
// each followed by "*n" when typed n times.
std::string Render(std::string_view text) {
  std::string out;
  for (const Stroke& s : Read(text)) {
    char buf[16];
    if (!out.empty()) out += ' ';
    switch (s.kind) {
      case Stroke::kPress: std::snprintf(buf, sizeof buf, "v%02X", s.key); out += buf; break;
      case Stroke::kRelease: std::snprintf(buf, sizeof buf, "^%02X", s.key); out += buf; break;
      case Stroke::kTypeKey: std::snprintf(buf, sizeof buf, "k%02X", s.key); out += buf; break;
      case Stroke::kTypeChar: out += "'" + SjisToUtf8(s.character) + "'"; break;
    }
    if (s.count != 1) out += "*" + std::to_string(s.count);
  }
  return out;
}

TEST(KeyText, UnitsModifiersGroupsAndBraces) {
  struct Case {
    const char* text;
    const char* strokes;
  } cases[] = {
      {"ab~", "'a' 'b' k0D"},
      {"+a b", "v10 'a' ^10 ' ' 'b'"},
      {"+^a", "v10 v11 'a' ^11 ^10"},
      {"+(ab)c", "v10 'a' 'b' ^10 'c'"},
      {"%(a(b)c)", "v12 'a' 'b' 'c' ^12"},
      {"(a+", "'a' v10 ^10"},
      {"+", "v10 ^10"},
      {"a)", "'a' ')'"},
      {"{}}", "'}'"},
      {"{}} 3}", "'}'*3"},
      {"{} 2}x", "'}'*2 'x'"},
      {"{}}x", "'}' 'x'"},
      {"{TAB 3}", "k09*3"},
      {"{tab}{Esc}{bksp}", "k09 k1B k08"},
      {"{F1}{f16}{F17}{F01}", "k70 k7F"},
      {"{UNKNOWN}x", "'x'"},
      {"{ENTER", ""},
      {"{ENTER 2", ""},
      {"{a 0}{a -2}{a x}b", "'b'"},
      {"{あ 2}", "'あ'*2"},
      {"^{a}", "v11 'a' ^11"},
      {"漢字", "'漢' '字'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(Utf8ToSjis(c.text)), c.strokes) << c.text;
}

TEST(KeyText, TrailBytesAreNoSymbolsAndALoneLeadByteIsSkipped) {
  // "表" ends in 0x5C and "ソ" in 0x5C too; "ー" (81 5B) holds no "{".
  EXPECT_EQ(Render(Utf8ToSjis("表ソ")), "'表' 'ソ'");
  EXPECT_EQ(Render(std::string("a\x81", 2)), "'a'");
  // The trail byte 0x7D of "±" closes no brace.
  EXPECT_EQ(Render(std::string("{\x81}}")), "'±'");
}

}  // namespace
}  // namespace miro::keytext
