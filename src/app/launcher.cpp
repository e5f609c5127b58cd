// The launcher of small stand-alone executables: a copy of this program
// with a packed container appended. Started, it finds the runtime and runs
// it with "-runtime <this file>" followed by its own arguments, so the
// runtime runs the program appended here. The runtime is looked for in
// $MIROSOKA_RUNTIME, beside this file, then in every folder of $PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string SelfPath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool IsRunnable(const std::string& path, const std::string& self) {
  struct stat st, me;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Never this file itself, which would start itself for ever.
  if (::stat(self.c_str(), &me) == 0 && st.st_dev == me.st_dev && st.st_ino == me.st_ino) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::string FindRuntime(const std::string& self) {
  if (const char* env = std::getenv("MIROSOKA_RUNTIME"); env && IsRunnable(env, self)) return env;
  std::string beside = self.substr(0, self.find_last_of('/') + 1) + "mirosoka";
  if (IsRunnable(beside, self)) return beside;
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    std::string folder = all.substr(start, colon - start);
    if (!folder.empty() && IsRunnable(folder + "/mirosoka", self)) return folder + "/mirosoka";
    start = colon + 1;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = SelfPath();
  std::string runtime = self.empty() ? std::string() : FindRuntime(self);
  if (runtime.empty()) {
    std::fprintf(stderr, "mirosoka: the runtime (mirosoka) was not found beside this program or on PATH\n");
    return 127;
  }
  std::vector<char*> args;
  args.push_back(const_cast<char*>(runtime.c_str()));
  args.push_back(const_cast<char*>("-runtime"));
  args.push_back(const_cast<char*>(self.c_str()));
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(runtime.c_str(), args.data());
  std::fprintf(stderr, "mirosoka: cannot start %s: %s\n", runtime.c_str(), std::strerror(errno));
  return 126;
}
