// INI files: the one reader and writer of "[section]" / "key=value" files,
// for the INI commands and everything else that keeps settings in one.
//
// Files are raw CP932 bytes and stay so: nothing is converted. Section and
// key names are compared ignoring ASCII case, whole characters stepped (a
// trail byte is never a "]", "=" or letter). Lines end in CR LF, LF or CR.
// Blanks (space, tab) around names and values are trimmed, and one pair of
// matching quotes ('"' or "'") around a value is stripped on reading. Lines
// that begin with ";" are comments. Where a section or a key appears twice,
// the first one counts, for reading and for writing alike.
//
// Writing changes only the line of the key (or adds one) and keeps every
// other line byte for byte; new lines end in CR LF; a new section goes at
// the end of the file. The file is replaced through a temporary file and a
// rename, under an exclusive lock on its folder, so concurrent writers from
// several processes never lose each other's keys and a failed write leaves
// the old file as it was.
//
// Texts are CP932; paths given to the file functions are native (UTF-8, "/").
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

namespace miro::ini {

// Longest value a read gives back, in bytes; a longer one is cut at the
// last whole character within it.
inline constexpr size_t kMaxValueBytes = 2047;

// ---- on texts ----

// The value of key in section, trimmed and unquoted (uncut); nothing when
// the section or key is absent.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// The text with key in section set to value (section, key and value end
// at their first line break or zero byte, so none can add lines).
// Lines it adds end in eol (CR LF for INI files; LF for the freedesktop
// files that share the format).
std::string SetValue(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value, std::string_view eol = "\r\n");

// The text without the line of key in section (the text itself when there
// is none).
std::string RemoveValue(std::string_view text, std::string_view section, std::string_view key);

// value cut to at most limit bytes without splitting a two-byte character.
std::string CutAtCharacter(std::string_view value, size_t limit = kMaxValueBytes);

// An integer as profile files hold it: "0x"/"0X" and hexadecimal digits, or
// a decimal or "$"-hexadecimal integer; nothing for any other text.
std::optional<int64_t> ParseInteger(std::string_view text);

// ---- on files ----

enum class ReadStatus { kFound, kMissing, kFailed };

struct ReadResult {
  ReadStatus status = ReadStatus::kMissing;
  std::string value;  // cut to kMaxValueBytes when found
};

// Reads one value. A file that does not exist reads as empty (kMissing);
// one that exists but cannot be read (a folder, no permission) is kFailed.
ReadResult ReadString(const std::string& native, std::string_view section, std::string_view key);

// Writes one value (see SetValue), making the file when it is missing.
// False when the file cannot be read or replaced; the old file then stays.
bool WriteString(const std::string& native, std::string_view section, std::string_view key,
                 std::string_view value);

// Writes several values of one section in one replacement of the file.
bool WriteStrings(const std::string& native, std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values);
// Changes the whole text of the file at once: edit gets the old bytes ("" for
// a missing file) and returns the new ones, written as WriteString writes.
bool EditFile(const std::string& native, const std::function<std::string(std::string)>& edit);

// An integer value: its ParseInteger reading, else fallback.
int64_t ReadInteger(const std::string& native, std::string_view section, std::string_view key,
                    int64_t fallback);
bool WriteInteger(const std::string& native, std::string_view section, std::string_view key,
                  int64_t value);

}  // namespace miro::ini
