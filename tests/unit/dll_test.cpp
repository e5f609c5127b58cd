#include "core/dll.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "core/sjis.h"

namespace miro {
namespace {

struct NamesCase {
  const char* name;  // UTF-8
  std::vector<std::string> expected;
};

TEST(LibraryFileNames, MapsWindowsNames) {
  const NamesCase cases[] = {
      {"user32.dll", {"user32.dll", "user32.so", "libuser32.so"}},
      {"UNZIP32.DLL", {"UNZIP32.DLL", "UNZIP32.so", "libUNZIP32.so", "unzip32.so", "libunzip32.so"}},
      {"kernel32", {"kernel32", "kernel32.so", "libkernel32.so"}},
      {"libc.so.6", {"libc.so.6"}},
      {"C:\\lib\\x.dll", {"C:\\lib\\x.dll", "C:\\lib\\x.so", "C:\\lib\\libx.so"}},
      {"msvcrt.dll", {"libc.so.6"}},
      {"MSVCR100.DLL", {"libc.so.6"}},
      {"ucrtbase.dll", {"libc.so.6"}},
      {"msvcrx.dll", {"msvcrx.dll", "msvcrx.so", "libmsvcrx.so"}},
      // The trail byte of ヂ is "a": lower-casing leaves the character whole.
      {"ヂA.dll", {"ヂA.dll", "ヂA.so", "libヂA.so", "ヂa.so", "libヂa.so"}},
  };
  for (const NamesCase& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& e : c.expected) expected.push_back(Utf8ToSjis(e));
    EXPECT_EQ(LibraryFileNames(Utf8ToSjis(c.name)), expected) << c.name;
  }
}

TEST(OpenLibrary, FindsTheCLibraryAndNotWindowsOnes) {
  LibraryRef libc = OpenLibrary("msvcrt.dll", "", "");
  ASSERT_TRUE(libc);
  EXPECT_NE(FindFunction(libc, "strlen"), nullptr);
  EXPECT_EQ(FindFunction(libc, "no_such_function_here"), nullptr);
  EXPECT_FALSE(OpenLibrary("kernel32.dll", "", ""));
  EXPECT_FALSE(OpenLibrary("", "", ""));
}

// Stands for foreign code: never instrumented, so the sanitizer build sees
// the crash as the runtime would, through its own handler.
__attribute__((no_sanitize("address", "undefined"))) int Crash() {
  int* volatile nowhere = nullptr;
  return *nowhere;
}
const char* NullText() { return nullptr; }
const char* WildText() { return reinterpret_cast<const char*>(16); }
int Add(int a, int b) { return a + b; }

void ForeignHandler(int) {}

TEST(CallForeign, PassesAndReturnsValues) {
  ForeignArg a{}, b{};
  a.code = b.code = 'i';
  a.int32 = -5;
  b.int32 = 3;
  ForeignResult r = CallForeign(reinterpret_cast<void*>(&Add), 'i', {a, b});
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.number, -2);
  r = CallForeign(reinterpret_cast<void*>(&Add), 'd', {a, b});
  EXPECT_EQ(r.number, 4294967294);
  r = CallForeign(reinterpret_cast<void*>(&NullText), 'p', {});
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.text, "");
}

TEST(CallForeign, CrashesFailTheCallAndRestoreTheHandlers) {
  struct sigaction mine{}, before{}, after{};
  mine.sa_handler = ForeignHandler;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &mine, &before), 0);
  stack_t stackBefore{};
  ASSERT_EQ(sigaltstack(nullptr, &stackBefore), 0);
  EXPECT_TRUE(CallForeign(reinterpret_cast<void*>(&Crash), 'i', {}).crashed);
  // A text result that points nowhere fails while it is read.
  EXPECT_TRUE(CallForeign(reinterpret_cast<void*>(&WildText), 'p', {}).crashed);
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, &ForeignHandler);
  stack_t stack{};
  ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
  // The alternate stack is the one we had (a sanitizer keeps one of its own).
  EXPECT_EQ(stack.ss_sp, stackBefore.ss_sp);
  EXPECT_EQ(stack.ss_flags, stackBefore.ss_flags);
  sigaction(SIGSEGV, &before, nullptr);
  // Calls go on working afterwards.
  ForeignArg a{};
  a.code = 'i';
  a.int32 = 1;
  EXPECT_EQ(CallForeign(reinterpret_cast<void*>(&Add), 'i', {a, a}).number, 2);
}

}  // namespace
}  // namespace miro
