// What the fuzz targets share: the input as text, a private folder for the
// targets that need files, and inputs cut into several texts.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace miro::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first `n - 1` zero bytes into n texts (the last ones
// empty when there are fewer).
inline std::vector<std::string_view> Pieces(std::string_view input, size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    size_t zero = input.find('\0');
    if (zero == std::string_view::npos) break;
    out.push_back(input.substr(0, zero));
    input.remove_prefix(zero + 1);
  }
  out.push_back(input);
  out.resize(n);
  return out;
}

// A folder of this process's own under $TMPDIR (or /tmp), made on first
// use; the targets that need files keep them here and nowhere else.
inline const std::string& PrivateFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirosoka-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    return templ;
  }();
  return folder;
}

// Removes everything in the private folder (one level of subfolders deep
// is enough for the targets' files; deeper trees are removed recursively).
inline void ClearFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ClearFolder(path);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }
  ::closedir(dir);
}

inline void ClearPrivateFolder() { ClearFolder(PrivateFolder()); }

// Writes bytes to a file of the private folder; its path.
inline std::string WritePrivateFile(const std::string& name, std::string_view bytes) {
  std::string path = PrivateFolder() + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace miro::fuzz
