/*
 * Tests process helpers. SplitWindowsCommandLine splits a command line under the Windows quoting
 * rules, SplitProgramPart separates the program from its parameters, and StartDetached, StartChild
 * and ChildEnded report whether a program started and when it ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sjis.h"
#include "system/process.h"

namespace miro::proc {
namespace {

using Args = std::vector<std::string>;

// Backslashes matter only before a quote. Two backslashes then a quote give one backslash and a
// toggling quote, and three give a backslash and a literal quote. Inside quotes, a doubled quote
// gives one quote.
TEST(ProcessCommandLine, SplitsAsWindowsPrograms) {
  struct Case {
    const char* line;
    Args want;
  } cases[] = {
      {R"(a "b c" d)", {"a", "b c", "d"}},
      {R"(C:\dir\x.exe a\b)", {R"(C:\dir\x.exe)", R"(a\b)"}},
      {R"("x\"y" a\\"b c")", {R"(x"y)", R"(a\b c)"}},
      {R"("say ""hi""" z)", {R"(say "hi")", "z"}},
      {"  \t", {}},
      {R"("")", {""}},
      {R"(a\\\"b)", {R"(a\"b)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.want) << c.line;
  // The trail byte of "表" (0x5C) does not escape the quote after it.
  EXPECT_EQ(SplitWindowsCommandLine(SJ("\"表\" b")), (Args{SJ("表"), "b"}));
}

// Leading and trailing spaces around the parameters are dropped, and a quoted part glued to other
// text stays in the program part.
TEST(ProcessCommandLine, SplitsTheProgramPart) {
  struct Case {
    const char* text;
    const char* program;
    const char* parameters;
  } cases[] = {
      {"notepad a.txt", "notepad", "a.txt"},
      {R"("C:\my prog\x.exe"  -v )", R"("C:\my prog\x.exe")", "-v"},
      {"http://example.com/", "http://example.com/", ""},
      {R"(ab"c d" e)", R"(ab"c d")", "e"},
  };
  for (const Case& c : cases) {
    ProgramText t = SplitProgramPart(c.text);
    EXPECT_EQ(t.program, c.program) << c.text;
    EXPECT_EQ(t.parameters, c.parameters) << c.text;
  }
}

TEST(ProcessStart, ReportsProgramsThatCannotStart) {
  EXPECT_FALSE(StartDetached({"/nonexistent/program"}));
  EXPECT_EQ(StartChild({"/nonexistent/program"}), -1);
  pid_t child = StartChild({"/bin/true"});
  ASSERT_GT(child, 0);
  // The empty loop spins until ChildEnded reports that /bin/true has ended.
  while (!ChildEnded(child)) {
  }
}

}  // namespace
}  // namespace miro::proc
