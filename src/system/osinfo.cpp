/*
 * Reads facts about the user, the host and mounted file systems through POSIX calls. KindOfDrive
 * classifies a folder first by the statfs type number and then, for other types, by whether it
 * lies under a removable-media mount folder.
 */
#include "system/osinfo.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace miro::osinfo {
namespace {

// Magic numbers of statfs's f_type.
constexpr long kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
constexpr long kIso9660 = 0x9660, kUdf = 0x15013346;
constexpr long kTmpfs = 0x01021994, kRamfs = 0x858458F6;

// Matches only at a component boundary: "/media" and "/media/usb" qualify, "/mediax" does not.
bool Under(const std::string& path, const char* folder) {
  size_t n = std::strlen(folder);
  return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

}  // namespace

std::string UserName() {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  // Uses the reentrant lookup with its own buffer; when no entry is found, the USER variable is
  // used instead.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string ComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and one byte is held back, so the name stays zero-terminated even when
  // cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string FirstIPv4(const std::string& host) {
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  struct addrinfo* res = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return {};
  char text[INET_ADDRSTRLEN] = {};
  auto* in = reinterpret_cast<struct sockaddr_in*>(res->ai_addr);
  // Only the first result is converted.
  bool ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(res);
  return ok ? text : "";
}

DriveKind KindOfDrive(const std::string& nativeRoot) {
  struct stat st;
  struct statfs fs;
  if (::stat(nativeRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::statfs(nativeRoot.c_str(), &fs) != 0)
    return DriveKind::kMissing;
  long type = static_cast<long>(fs.f_type);
  if (type == kNfs || type == kSmb || type == kCifs || type == kSmb2) return DriveKind::kRemote;
  if (type == kIso9660 || type == kUdf) return DriveKind::kCdRom;
  if (type == kTmpfs || type == kRamfs) return DriveKind::kRamDisk;
  // The type tests run first, so a tmpfs folder under /media is a RAM disk.
  if (Under(nativeRoot, "/media") || Under(nativeRoot, "/run/media")) return DriveKind::kRemovable;
  return DriveKind::kFixed;
}

}  // namespace miro::osinfo
