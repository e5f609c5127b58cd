#include "system/sharedmem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace miro::shm {
namespace {

bool Lock(int fd, int how) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) return false;
  return true;
}

// True while the name still refers to the object open on fd (a holder
// letting go last may have removed the name in between).
bool StillNamed(int fd, const std::string& object) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::stat(("/dev/shm" + object).c_str(), &named) == 0 &&
         open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// Opens the object and holds it (shared lock); clears it when nobody else
// held it. -1 on failure.
int OpenHeld(const std::string& object, size_t size) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
      ::close(fd);
      return -1;
    }
    bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!alone && !Lock(fd, LOCK_SH)) {
      ::close(fd);
      return -1;
    }
    if (!StillNamed(fd, object)) {
      ::close(fd);
      continue;
    }
    bool sized = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= size;
    if (alone) sized = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    else if (!sized) sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (!sized || (alone && !Lock(fd, LOCK_SH))) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

}  // namespace

std::string ObjectName(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : name) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  if (hex.size() > 160) {  // object names are file names: keep them short
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    hex = hex.substr(0, 128) + "-" + std::to_string(h);
  }
  return "/mirosoka-" + std::to_string(::getuid()) + "-" + hex;
}

std::unique_ptr<Block> Block::Open(std::string_view name, size_t size) {
  std::string object = ObjectName(name);
  int fd = OpenHeld(object, size);
  if (fd < 0) return nullptr;
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Block>(new Block(fd, map, size, std::move(object)));
}

Block::~Block() {
  ::munmap(map_, size_);
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd_, object_)) ::shm_unlink(object_.c_str());
  ::close(fd_);
}

}  // namespace miro::shm
