// What the system tells about itself: the user, the computer, addresses of
// hosts and the kinds of drives. Texts returned are native (UTF-8) unless
// said otherwise.
#pragma once
#include <string>

namespace miro::osinfo {

// The login name of the user running this process ("" when unknown).
std::string UserName();
// The host name of this computer.
std::string ComputerName();
// The first IPv4 address of a host name (UTF-8), dotted; "" when it cannot
// be resolved.
std::string FirstIPv4(const std::string& host);

// The kind of file system holding a folder, as the drive-type numbers of
// Windows count them.
enum class DriveKind { kMissing, kRemovable, kFixed, kRemote, kCdRom, kRamDisk, kUnknown };
DriveKind KindOfDrive(const std::string& nativeRoot);

}  // namespace miro::osinfo
