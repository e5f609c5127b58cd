#include "system/inifile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro::ini {
namespace {

// One line of the text: its content [begin, end) and the start of the next
// line (past the line break).
struct Line {
  size_t begin, end, next;
};

// The line starting at pos. Line breaks (CR, LF) are never trail bytes.
Line LineAt(std::string_view text, size_t pos) {
  size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) return {pos, text.size(), text.size()};
  size_t next = end + 1;
  if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return {pos, end, next};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Position of an ASCII character where a character starts, or npos.
size_t FindChar(std::string_view s, char c) {
  const char* b = s.data();
  const char* e = b + s.size();
  for (const char* q = b; q < e; q += CharLen(q, e))
    if (*q == c) return static_cast<size_t>(q - b);
  return std::string_view::npos;
}

enum class Kind { kOther, kSection, kKey };

struct Parsed {
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Parsed ParseLine(std::string_view content) {
  std::string_view line = Trim(content);
  if (line.empty() || line[0] == ';') return {};
  if (line[0] == '[') {
    std::string_view inside = line.substr(1);
    size_t close = FindChar(inside, ']');
    return {Kind::kSection, Trim(inside.substr(0, close)), {}};
  }
  size_t eq = FindChar(line, '=');
  if (eq == std::string_view::npos) return {};
  return {Kind::kKey, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Where the first section of that name is: the start of its header line
// and the start of the line after its last line; nothing when absent.
struct SectionSpan {
  size_t header, bodyBegin, bodyEnd;
};

std::optional<SectionSpan> FindSection(std::string_view text, std::string_view section) {
  std::optional<SectionSpan> found;
  for (size_t pos = 0; pos < text.size();) {
    Line l = LineAt(text, pos);
    Parsed p = ParseLine(text.substr(l.begin, l.end - l.begin));
    if (p.kind == Kind::kSection) {
      if (found) {
        found->bodyEnd = l.begin;
        return found;
      }
      if (SameTextAscii(p.name, section)) found = SectionSpan{l.begin, l.next, text.size()};
    }
    pos = l.next;
  }
  return found;
}

// The line of key within [begin, end), or nothing.
std::optional<Line> FindKey(std::string_view text, size_t begin, size_t end, std::string_view key) {
  for (size_t pos = begin; pos < end;) {
    Line l = LineAt(text, pos);
    Parsed p = ParseLine(text.substr(l.begin, l.end - l.begin));
    if (p.kind == Kind::kKey && SameTextAscii(p.name, key)) return l;
    pos = l.next;
  }
  return std::nullopt;
}

// End of the last line in [begin, end) that is not blank, with its line
// break; begin when every line is blank.
size_t AfterLastContent(std::string_view text, size_t begin, size_t end) {
  size_t after = begin;
  for (size_t pos = begin; pos < end;) {
    Line l = LineAt(text, pos);
    if (!Trim(text.substr(l.begin, l.end - l.begin)).empty()) after = l.next;
    pos = l.next;
  }
  return after;
}

bool EndsWithLineBreak(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// The part of value that fits on one line.
std::string_view OneLine(std::string_view value) {
  return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

// Holds an exclusive lock on a folder while it lives (no lock when the
// folder cannot be opened: the write then goes ahead unlocked).
class FolderLock {
 public:
  explicit FolderLock(const std::string& native) {
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The file's bytes; "" for a file that does not exist; nothing when it
// exists but cannot be read.
std::optional<std::string> ReadIniBytes(const std::string& native) {
  auto bytes = ReadWholeFile(native);
  if (bytes) return bytes;
  if (errno == ENOENT || errno == ENOTDIR) return std::string();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  auto span = FindSection(text, section);
  if (!span) return std::nullopt;
  auto line = FindKey(text, span->bodyBegin, span->bodyEnd, key);
  if (!line) return std::nullopt;
  return std::string(Unquote(ParseLine(text.substr(line->begin, line->end - line->begin)).value));
}

std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value, std::string_view eol) {
  // Names too end at a line break: no text can add lines of its own.
  section = OneLine(section);
  key = OneLine(key);
  std::string entry = std::string(key) + "=" + std::string(OneLine(value));
  std::string out;
  out.reserve(text.size() + entry.size() + section.size() + 8);
  auto span = FindSection(text, section);
  if (!span) {
    out.append(text);
    if (!text.empty()) out.append(eol).append(EndsWithLineBreak(text) ? "" : eol);
    out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    return out;
  }
  if (auto line = FindKey(text, span->bodyBegin, span->bodyEnd, key)) {
    out.append(text.substr(0, line->begin)).append(entry).append(text.substr(line->end));
    return out;
  }
  size_t at = AfterLastContent(text, span->header, span->bodyEnd);
  out.append(text.substr(0, at));
  if (!EndsWithLineBreak(out)) out.append(eol);
  out.append(entry).append(eol).append(text.substr(at));
  return out;
}

std::string RemoveValue(std::string_view text, std::string_view section, std::string_view key) {
  auto span = FindSection(text, section);
  auto line = span ? FindKey(text, span->bodyBegin, span->bodyEnd, key) : std::nullopt;
  if (!line) return std::string(text);
  return std::string(text.substr(0, line->begin)) + std::string(text.substr(line->next));
}

std::string CutAtCharacter(std::string_view value, size_t limit) {
  const char* b = value.data();
  const char* e = b + value.size();
  const char* q = b;
  while (q < e) {
    int n = CharLen(q, e);
    if (static_cast<size_t>(q - b) + n > limit) break;
    q += n;
  }
  return std::string(b, q);
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  std::string_view t = Trim(text);
  int base = 10;
  bool negative = false;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    base = 16;
  } else {
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    if (!t.empty() && t[0] == '$') {
      t.remove_prefix(1);
      base = 16;
    }
  }
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (base == 16 && v <= 0xFFFFFFFFu) v = static_cast<uint64_t>(static_cast<int32_t>(v));
  else if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  int64_t s = static_cast<int64_t>(v);
  return negative ? -s : s;
}

ReadResult ReadString(const std::string& native, std::string_view section, std::string_view key) {
  auto bytes = ReadIniBytes(native);
  if (!bytes) return {ReadStatus::kFailed, {}};
  auto value = FindValue(*bytes, section, key);
  if (!value) return {ReadStatus::kMissing, {}};
  return {ReadStatus::kFound, CutAtCharacter(*value)};
}

bool WriteString(const std::string& native, std::string_view section, std::string_view key,
                 std::string_view value) {
  FolderLock lock(native);
  auto bytes = ReadIniBytes(native);
  if (!bytes) return false;
  return WriteFileReplacing(native, SetValue(*bytes, section, key, value));
}

bool WriteStrings(const std::string& native, std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values) {
  FolderLock lock(native);
  auto bytes = ReadIniBytes(native);
  if (!bytes) return false;
  std::string text = std::move(*bytes);
  for (const auto& [key, value] : values) text = SetValue(text, section, key, value);
  return WriteFileReplacing(native, text);
}

bool EditFile(const std::string& native, const std::function<std::string(std::string)>& edit) {
  FolderLock lock(native);
  auto bytes = ReadIniBytes(native);
  if (!bytes) return false;
  return WriteFileReplacing(native, edit(std::move(*bytes)));
}

int64_t ReadInteger(const std::string& native, std::string_view section, std::string_view key,
                    int64_t fallback) {
  ReadResult r = ReadString(native, section, key);
  if (r.status != ReadStatus::kFound) return fallback;
  return ParseInteger(r.value).value_or(fallback);
}

bool WriteInteger(const std::string& native, std::string_view section, std::string_view key,
                  int64_t value) {
  return WriteString(native, section, key, std::to_string(value));
}

}  // namespace miro::ini
