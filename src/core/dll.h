// External libraries: opening them under the names programs give them, and
// calling their functions through libffi with a guard that turns a crash
// inside the library into a failed call.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// An open library; dlclose'd when the last reference goes.
using LibraryRef = std::shared_ptr<void>;

// The file names tried for a library name (CP932, as the program wrote it),
// in order. "x.dll" (or "x" without extension) also tries "x.so" and
// "libx.so"; the C runtime libraries of Windows ("msvcrt.dll" and its kin)
// stand for the C library.
std::vector<std::string> LibraryFileNames(std::string_view name);

// Opens the library: a name with a folder is taken as a path; a plain name
// is looked for in the program folder, then the runtime folder (both CP932,
// ending in "/"), then on the system search path. Null when nothing loads.
LibraryRef OpenLibrary(std::string_view name, const std::string& programFolder,
                       const std::string& runtimeFolder);

// The address of an exported function, or null.
void* FindFunction(const LibraryRef& library, const std::string& name);

// Machine types, by their codes: v void, p char*, w 16-bit unsigned,
// d 32-bit unsigned, b and i 32-bit signed.
struct ForeignArg {
  char code;
  union {
    uint16_t word;
    uint32_t dword;
    int32_t int32;
    const char* text;
  };
};

struct ForeignResult {
  bool crashed = false;  // the library raised SIGSEGV, SIGBUS, SIGFPE or SIGILL
  int64_t number = 0;    // w, d, b, i: the value, extended by its type
  std::string text;      // p: the zero-terminated text returned ("" for null)
};

// Calls the function at address with the arguments (codes p, w, d, b, i) and
// the result type `result` (v, p, w, d, b, i). A crash inside the call, or
// while its text result is read, ends the call; the library may then be
// left in a bad state, but the caller keeps running.
ForeignResult CallForeign(void* address, char result, const std::vector<ForeignArg>& args);

}  // namespace miro
