/*
 * Checks editor settings in three forms: a binary stream, that stream as hex lines, and a short
 * key=value settings text. The stream starts with a 4-byte magic. It then holds records of one id
 * byte, a two-byte little-endian length and a payload. ReadEditorSettings rejects bad records with
 * an error message and skips unknown ids.
 */
#include <gtest/gtest.h>

#include "gui/editor_settings.h"

namespace miro {
namespace {

TEST(EditorSettings, StreamsAndReadsBack) {
  EditorSettings s;
  s.fontFamily = "IPAGothic";
  s.fontSize = 14;
  s.tabWidth = 8;
  s.wrap = true;
  s.showWhitespace = true;
  s.foreColor = 0x123456;
  s.marginBack = 0xABCDEF;
  std::string hex;
  // Round trip: stream the settings, join the hex lines, turn them back into bytes and read the
  // settings.
  for (const std::string& line : HexLines(StreamEditorSettings(s))) hex += line;
  std::string error;
  auto back = ReadEditorSettings(BytesFromHex(hex), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, s);
}

TEST(EditorSettings, HexLinesHold64Digits) {
  // 100 bytes are 200 upper-case digits: three lines of 64 and one of 8.
  std::vector<std::string> lines = HexLines(std::string(100, '\xAB'));
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].size(), 64u);
  EXPECT_EQ(lines[3], "ABABABAB");
  EXPECT_TRUE(HexLines("").empty());
}

TEST(EditorSettings, HexPairsThatCannotBeReadGiveZero) {
  // "4a" gives "J" and unreadable pairs give a zero byte. The odd last digit gives no byte, so 7
  // digits make 3 bytes.
  EXPECT_EQ(BytesFromHex("4a6Gzz0"), std::string("J\0\0", 3));
}

TEST(EditorSettings, BadStreamsGiveErrorsNeverCrashes) {
  std::string good = StreamEditorSettings(EditorSettings{});
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"MTE2" + good.substr(4), "wrong magic"},
      {good.substr(0, 6), "header cut short"},
      {good.substr(0, good.size() - 1), "last field cut short"},
      {std::string("MTE1\x01\xFF\xFF", 7) + "x", "length past the end"},
      {std::string("MTE1\x02\x03\x00", 7) + "abc", "number of wrong length"},
      {std::string("MTE1\x02\x04\x00\x00\x00\x00\x00", 11), "font size 0"},
      {std::string("MTE1\x03\x04\x00\xFF\xFF\xFF\x7F", 11), "huge tab width"},
      {std::string("MTE1\x04\x04\x00\x10\x00\x00\x00", 11), "unknown flag"},
      {std::string("MTE1\x01\x02\x00\xC3\x28", 9), "font name not UTF-8"},
      {std::string("MTE1\x05\x13\x00", 7) + std::string(19, '\0'), "colours of wrong length"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadEditorSettings(c.bytes, &error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
  // Fields of a later version are passed over.
  std::string error;
  // Id 9 with a 2-byte payload is unknown here, so it is skipped.
  EXPECT_TRUE(ReadEditorSettings(good + std::string("\x09\x02\x00zz", 5), &error)) << error;
}

TEST(EditorSettings, SettingsText) {
  EditorSettings s;
  std::string error;
  // Entries split at ";" or a newline with spaces trimmed, and colours take "#RRGGBB".
  ASSERT_TRUE(ApplySettingsText(s, "font=IPAMincho; size=20\ntab=2;wrap=1;back=#102030", &error)) << error;
  EXPECT_EQ(s.fontFamily, "IPAMincho");
  EXPECT_EQ(s.fontSize, 20);
  EXPECT_EQ(s.tabWidth, 2);
  EXPECT_TRUE(s.wrap);
  EXPECT_EQ(s.backColor, 0x102030u);
  // Rejected inputs: size 0, a non-numeric tab, wrap other than 0 or 1, an unknown key, a colour
  // not in hex, and text without "=".
  for (const char* bad : {"size=0", "tab=x", "wrap=2", "colour=#000000", "fore=red", "noequals"})
    EXPECT_FALSE(ApplySettingsText(s, bad, &error)) << bad;
}

}  // namespace
}  // namespace miro
