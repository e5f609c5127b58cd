// File handles of the language: a file opened in a variable and read or
// written line by line (CP932 text, CR LF) or byte by byte.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace miro {

// A file with a 4096-byte read buffer. The logical position is the byte
// behind the last line read or written; line reads go through the buffer,
// line writes land at the logical position, byte reads and writes work at
// the file's own position (behind the last buffer fill after line reads).
class TTextFileStream {
 public:
  static constexpr size_t kBufferSize = 4096;

  ~TTextFileStream();
  // Opens a native path with open(2) flags; nothing when it fails.
  static std::unique_ptr<TTextFileStream> Open(const std::string& native, int flags);
  // The open flags of a 16-bit mode: 0 read, 1 write, 2 read and write (the
  // share bits above are the platform's business and ignored), 0xFFFF
  // create (read and write, emptied or made).
  static int FlagsOfMode(uint32_t mode);

  // The next line without its break (CR LF, CR, LF or a zero byte); nothing
  // at the end of the file.
  std::optional<std::string> ReadLine();
  // Writes text and CR LF at the logical position.
  bool WriteLine(std::string_view text);
  bool AtEnd();
  bool SeekStart() { return SeekTo(0); }
  bool SeekEnd();
  bool SeekTo(uint64_t position);
  // Exactly n bytes of data (cut, or padded with zero bytes) / up to n bytes.
  bool WriteBytes(std::string_view data, uint64_t n);
  std::optional<std::string> ReadBytes(uint64_t n);

  uint64_t LogicalPosition() const { return logical_; }

 private:
  explicit TTextFileStream(int fd) : fd_(fd) {}
  bool Fill();
  int NextByte();
  uint64_t FilePosition() const;

  int fd_;
  char buffer_[kBufferSize];
  size_t cursor_ = 0, end_ = 0;
  uint64_t logical_ = 0;
  uint64_t filledAt_ = 0;  // file position after the last fill
};

}  // namespace miro
