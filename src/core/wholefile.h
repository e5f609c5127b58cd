// Reading a whole file into memory, bounded: the one way every command that
// takes a file's whole content into a value reads it (program files and
// included files, file reads, downloads saved and read back, office
// documents).
//
// Only a regular file no larger than kWholeFileLimit is read. Devices,
// FIFOs, sockets and folders are refused before anything is read (a FIFO is
// opened without waiting for a writer), and a file that grows past the limit
// while it is read is refused too, so no input can make the runtime read
// for ever or exhaust memory. Paths here are native (UTF-8, "/").
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace miro {

// 256 MiB: far above any program, table or document a program handles as
// one value, far below what would exhaust the machine.
inline constexpr size_t kWholeFileLimit = size_t{256} << 20;

// The file's bytes, or nothing when it cannot be read whole. errno then
// tells why: the open's or read's own error (ENOENT, EACCES, ...), EISDIR
// for a folder, EINVAL for anything else that is not a regular file, EFBIG
// for a file larger than `limit`.
std::optional<std::string> ReadWholeFile(const std::string& native, size_t limit = kWholeFileLimit);

}  // namespace miro
