/*
 * Maps library names as a Windows program writes them to shared-object files, loads them with
 * dlopen and finds exports with dlsym, then calls those exports through libffi. LibraryFileNames
 * builds the candidate names, and OpenLibrary turns them into paths in a fixed order and returns
 * the first that loads. CallForeign builds a libffi call interface from one-letter type codes and
 * runs the call inside RunGuarded. RunGuarded installs crash-signal handlers and an alternate
 * signal stack only while the call runs, and jumps back out if the call faults. The guard state
 * lives in globals and records a single armed thread.
 */
#include "core/dll.h"

#include <dlfcn.h>
#include <ffi.h>
#include <pthread.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "core/paths.h"
#include "core/sjis.h"

namespace miro {

// ---- library names ----

namespace {

// Lowers only single-byte A–Z and steps by CharLen, so the trailing byte of a two-byte character
// is never changed, even when it falls in the A–Z range.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  const char* begin = out.data();
  const char* end = begin + out.size();
  for (const char* p = begin; p < end; p += CharLen(p, end))
    if (CharLen(p, end) == 1 && *p >= 'A' && *p <= 'Z') out[p - begin] = static_cast<char>(*p + 32);
  return out;
}

// msvcrt, crtdll, ucrtbase and msvcrNN: the C runtime of Windows.
bool IsWindowsCRuntime(std::string_view stem) {
  std::string s = LowerAscii(stem);
  if (s == "msvcrt" || s == "crtdll" || s == "ucrtbase") return true;
  // A bare "msvcr" is rejected; "msvcr100" passes because every character after the prefix is a
  // digit.
  if (!s.starts_with("msvcr") || s.size() == 5) return false;
  return std::all_of(s.begin() + 5, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HasFolder(std::string_view name) { return LastSeparator(name) != std::string_view::npos; }

LibraryRef Open(const std::string& native) {
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies fails
  // here instead of at its first call; RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return LibraryRef(handle, [](void* h) { ::dlclose(h); });
}

}  // namespace

std::vector<std::string> LibraryFileNames(std::string_view name) {
  std::string file = ExtractFileName(name);
  // Everything before the file name, including its trailing separator, so each candidate keeps the
  // same folder.
  std::string folder(name.substr(0, name.size() - file.size()));
  std::string ext = ExtractFileExt(file);
  std::vector<std::string> names{std::string(name)};
  // A name with any other extension, such as "x.so", is tried only as written.
  if (!ext.empty() && !SameTextAscii(ext, ".dll")) return names;
  std::string stem = file.substr(0, file.size() - ext.size());
  if (stem.empty()) return names;
  // The Windows C runtime is replaced entirely; the written name itself is not tried.
  if (IsWindowsCRuntime(stem)) return {"libc.so.6"};
  // Skips duplicates. "User.dll" gives "User.dll", "User.so", "libUser.so", "user.so",
  // "libuser.so"; for an already lower-case stem the second pass adds nothing.
  auto add = [&](std::string candidate) {
    if (std::find(names.begin(), names.end(), candidate) == names.end())
      names.push_back(std::move(candidate));
  };
  // Windows finds "USER.DLL" as "user.dll"; here the lower-case form is
  // tried after the name as written.
  for (const std::string& s : {stem, LowerAscii(stem)}) {
    add(folder + s + ".so");
    add(folder + "lib" + s + ".so");
  }
  return names;
}

LibraryRef OpenLibrary(std::string_view name, const std::string& programFolder,
                       const std::string& runtimeFolder) {
  // An embedded NUL would silently cut the name at c_str(), so such names load nothing.
  if (name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
  std::vector<std::string> names = LibraryFileNames(name);
  std::vector<std::string> paths;
  for (const std::string& n : names)
    if (HasFolder(n)) paths.push_back(OsPath(n));
  for (const std::string* folder : {&programFolder, &runtimeFolder})
    if (!folder->empty())
      for (const std::string& n : names)
        if (!HasFolder(n)) paths.push_back(OsPath(*folder + n));
  for (const std::string& n : names)
    if (!HasFolder(n)) paths.push_back(ToNativePath(n));  // the system search path
  // The first path that loads wins; failures on earlier paths are not reported.
  for (const std::string& path : paths)
    if (LibraryRef library = Open(path)) return library;
  return nullptr;
}

void* FindFunction(const LibraryRef& library, const std::string& name) {
  if (!library || name.empty() || name.find('\0') != std::string::npos) return nullptr;
  return ::dlsym(library.get(), name.c_str());
}

// ---- the guarded call ----

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// g_previous[i] holds the action replaced for kCrashSignals[i]; it is restored after the call and
// by OnCrash.
struct sigaction g_previous[kSignalCount];
sigjmp_buf g_jump;
// Nonzero only while Invoke runs; volatile sig_atomic_t so the handler reads its current value.
volatile std::sig_atomic_t g_armed = 0;
pthread_t g_armedThread;

void OnCrash(int signal) {
  if (g_armed && pthread_equal(pthread_self(), g_armedThread)) {
    // Disarmed before jumping, so a later fault is never sent to a stale jump buffer.
    g_armed = 0;
    siglongjmp(g_jump, 1);
  }
  // Another thread crashed meanwhile: the fault repeats under the handling
  // that was there before.
  for (int i = 0; i < kSignalCount; ++i)
    if (kCrashSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
}

struct CallFrame {
  ffi_cif cif;
  void* address;
  void** values;
  ffi_arg result;
  char resultCode;
  size_t textLength;
};

// Only C frames lie between the jump point and a crash: the call itself and
// the measuring of its text result.
void Invoke(CallFrame* f) {
  ffi_call(&f->cif, FFI_FN(f->address), &f->result, f->values);
  // Measured here so that a bad pointer returned by the library faults inside the guard;
  // CallForeign then copies exactly textLength bytes.
  if (f->resultCode == 'p') {
    const char* text = reinterpret_cast<const char*>(f->result);
    f->textLength = text ? std::strlen(text) : 0;
  }
}

// Runs the call with the crash signals caught, on a stack of their own so
// that even a stack overflow inside the library is caught; the previous
// handlers and signal stack are back afterwards.
bool RunGuarded(CallFrame* frame) {
  // Static, so the signal stack does not lie on the very stack it has to replace when that stack
  // overflows.
  alignas(16) static char signalStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  stack_t previousStack{};
  // If this fails, SA_ONSTACK has no stack to switch to and handlers run on the normal stack;
  // ownStack records whether to restore the previous one.
  bool ownStack = ::sigaltstack(&stack, &previousStack) == 0;
  struct sigaction action{};
  action.sa_handler = OnCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
  // volatile so its value is reliable in this frame after siglongjmp returns here.
  volatile bool crashed = false;
  // savemask 1 makes siglongjmp restore the signal mask; otherwise the caught signal would stay
  // blocked after jumping out of its handler.
  if (sigsetjmp(g_jump, 1) == 0) {
    // The thread is recorded before arming, so the handler never sees g_armed set alongside a
    // stale thread.
    g_armedThread = pthread_self();
    g_armed = 1;
    Invoke(frame);
    g_armed = 0;
  } else {
    crashed = true;
  }
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  if (ownStack) ::sigaltstack(&previousStack, nullptr);
  return !crashed;
}

ffi_type* TypeOf(char code) {
  switch (code) {
    case 'p': return &ffi_type_pointer;
    case 'w': return &ffi_type_uint16;
    case 'd': return &ffi_type_uint32;
    case 'b':
    case 'i': return &ffi_type_sint32;
    // Unknown codes and 'v' map to void.
    default: return &ffi_type_void;
  }
}

}  // namespace

ForeignResult CallForeign(void* address, char result, const std::vector<ForeignArg>& args) {
  ForeignResult out;
  std::vector<ffi_type*> types;
  std::vector<void*> values;
  // values points into each argument's union, which must outlive the call; libffi reads only as
  // many bytes as its type takes, so a 'w' argument reads `word`.
  for (const ForeignArg& a : args) {
    types.push_back(TypeOf(a.code));
    values.push_back(const_cast<void*>(static_cast<const void*>(&a.word)));
  }
  CallFrame frame{};
  frame.address = address;
  frame.values = values.data();
  frame.resultCode = result;
  // A failed ffi_prep_cif is reported the same way as a crash.
  if (ffi_prep_cif(&frame.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), TypeOf(result),
                   types.data()) != FFI_OK || !RunGuarded(&frame)) {
    out.crashed = true;
    return out;
  }
  switch (result) {
    case 'p': {
      const char* text = reinterpret_cast<const char*>(frame.result);
      if (text) out.text.assign(text, frame.textLength);
      break;
    }
    // The value is narrowed to the declared type, then widened into int64: an all-ones register
    // gives 65535 for 'w', 4294967295 for 'd' and -1 for 'i'.
    case 'w': out.number = static_cast<uint16_t>(frame.result); break;
    case 'd': out.number = static_cast<uint32_t>(frame.result); break;
    case 'b':
    case 'i': out.number = static_cast<int32_t>(frame.result); break;
    default: break;
  }
  return out;
}

}  // namespace miro
