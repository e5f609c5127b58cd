/*
 * Implements TTextFileStream over a raw descriptor with its own buffer. Line reads pull bytes
 * through Fill and NextByte, keeping each lead byte with its trail, then set the logical position
 * to filledAt_ minus the unread bytes of the buffer. WriteLine seeks to that position and drops
 * the buffer; seeks reset both positions and the buffer. Byte reads and writes use the
 * descriptor's own position.
 */
#include "system/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/sjis.h"

namespace miro {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // Short writes continue; EINTR is retried, and a write of 0 fails.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

TTextFileStream::~TTextFileStream() { ::close(fd_); }

std::unique_ptr<TTextFileStream> TTextFileStream::Open(const std::string& native, int flags) {
  // The permissions 0666 apply only when the flags create the file.
  int fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  // A folder opens without error, so it is refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TTextFileStream>(new TTextFileStream(fd));
}

int TTextFileStream::FlagsOfMode(uint32_t mode) {
  // All 16 low bits set means create; otherwise only the low two bits count: 0x0042 gives read and
  // write, and 3 also gives read and write.
  if ((mode & 0xFFFF) == 0xFFFF) return O_RDWR | O_CREAT | O_TRUNC;
  switch (mode & 3) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

uint64_t TTextFileStream::FilePosition() const {
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool TTextFileStream::Fill() {
  cursor_ = end_ = 0;
  ssize_t n;
  do n = ::read(fd_, buffer_, sizeof buffer_);
  while (n < 0 && errno == EINTR);
  // Recorded even at the end of the file, so the logical position stays right.
  filledAt_ = FilePosition();
  if (n <= 0) return false;
  end_ = static_cast<size_t>(n);
  return true;
}

int TTextFileStream::NextByte() {
  if (cursor_ >= end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[cursor_++]);
}

std::optional<std::string> TTextFileStream::ReadLine() {
  std::string line;
  int c = NextByte();
  if (c < 0) return std::nullopt;
  for (; c >= 0; c = NextByte()) {
    if (c == '\n' || c == 0) break;
    if (c == '\r') {
      // A CR at the end of the buffer forces a fill so that a following LF can be seen and
      // consumed.
      if (cursor_ >= end_) Fill();
      if (cursor_ < end_ && buffer_[cursor_] == '\n') ++cursor_;
      break;
    }
    line += static_cast<char>(c);
    if (IsLeadByte(static_cast<unsigned char>(c))) {
      int trail = NextByte();
      // A lead byte at the end of the file ends the line alone.
      if (trail < 0) break;
      line += static_cast<char>(trail);
    }
  }
  // The logical position stays at the true end when the file is used up.
  logical_ = filledAt_ - (end_ - cursor_);
  return line;
}

bool TTextFileStream::WriteLine(std::string_view text) {
  if (::lseek(fd_, static_cast<off_t>(logical_), SEEK_SET) < 0) return false;
  std::string line(text);
  line += "\r\n";
  bool ok = WriteAll(fd_, line);
  if (ok) logical_ += line.size();
  // The written bytes make the buffer out of date, so the next read fills it again.
  cursor_ = end_ = 0;
  filledAt_ = FilePosition();
  return ok;
}

bool TTextFileStream::AtEnd() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return true;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A logical position of 0 gives no information, so the descriptor's position is compared
  // instead.
  if (logical_ != 0) return logical_ >= size;
  return FilePosition() == size;
}

bool TTextFileStream::SeekTo(uint64_t position) {
  off_t pos = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  if (pos < 0) return false;
  logical_ = filledAt_ = static_cast<uint64_t>(pos);
  cursor_ = end_ = 0;
  return true;
}

bool TTextFileStream::SeekEnd() {
  off_t pos = ::lseek(fd_, 0, SEEK_END);
  return pos >= 0 && SeekTo(static_cast<uint64_t>(pos));
}

bool TTextFileStream::WriteBytes(std::string_view data, uint64_t n) {
  std::string bytes(data.substr(0, static_cast<size_t>(std::min<uint64_t>(n, data.size()))));
  // Data longer than n is cut; shorter data is padded with zero bytes up to n.
  bytes.resize(static_cast<size_t>(n), '\0');
  return WriteAll(fd_, bytes);
}

std::optional<std::string> TTextFileStream::ReadBytes(uint64_t n) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  uint64_t here = FilePosition(), size = static_cast<uint64_t>(st.st_size);
  // The request is capped at the bytes left after the descriptor's position.
  std::string out(static_cast<size_t>(std::min(n, size > here ? size - here : 0)), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::read(fd_, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

}  // namespace miro
