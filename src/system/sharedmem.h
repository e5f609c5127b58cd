// Named blocks of shared memory between processes of the same user, with
// the lifetime Windows gives them: a block lives while some process holds
// it, and one that nobody holds any more starts again all zero bytes.
//
// A block is a POSIX shared-memory object "/mirosoka-<uid>-<name in hex>"
// (mode 0600; one owned by another user is refused). Every holder keeps a
// shared lock on it; a process that gets the exclusive lock knows that
// nobody else holds the block, clears it, and removes the name when it
// lets go last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace miro::shm {

class Block {
 public:
  // Opens (or makes) the block of a name (any bytes) with a size; nothing
  // when it cannot be opened.
  static std::unique_ptr<Block> Open(std::string_view name, size_t size);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  size_t size() const { return size_; }
  char* data() { return static_cast<char*>(map_); }

 private:
  Block(int fd, void* map, size_t size, std::string object)
      : fd_(fd), map_(map), size_(size), object_(std::move(object)) {}
  int fd_;
  void* map_;
  size_t size_;
  std::string object_;
};

// The object name of a block name.
std::string ObjectName(std::string_view name);

}  // namespace miro::shm
