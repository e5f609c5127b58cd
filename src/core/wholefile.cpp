#include "core/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace miro {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// errno for a file that is open but not to be read whole.
int RefusalOf(const struct stat& st, size_t limit) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return EFBIG;
  return 0;
}

std::optional<std::string> Fail(int err) {
  errno = err;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& native, size_t limit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // below, and regular files ignore the flag.
  Fd file{::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return std::nullopt;
  if (int err = RefusalOf(st, limit)) return Fail(err);
  // The size is a hint (files under /proc report 0, others may grow): read
  // to the end, one byte past the limit at most.
  std::string out;
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (out.size() > limit) return Fail(EFBIG);
      out.resize(std::min(limit + 1, std::max<size_t>(out.size() * 2, 65536)));
    }
    ssize_t n = ::read(file.fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > limit) return Fail(EFBIG);
  out.resize(have);
  return out;
}

}  // namespace miro
