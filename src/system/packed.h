// Scrambled text files, containers built from member lists, and
// stand-alone executables (an ELF image followed by a container).
// Paths are program paths (CP932) unless a name says Native.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miro::packed {

// The bytes of a scrambled file for text: a 32-bit little-endian length and
// the text, all scrambled with the file key; "" for an empty text.
std::string ScrambledBytes(std::string_view text);
// The text of a scrambled file's bytes; nothing when they are no such file
// (too short, or a length that does not fit the bytes).
std::optional<std::string> UnscrambledText(std::string_view bytes);

// The member lines of a list of files: a line holding "=" is a member line
// as it stands; "," may stand for "="; any other line is a file path packed
// under its file name, unscrambled.
std::string MemberLines(std::string_view list);

// The member lines of an executable: the program as "mirosoka.mrk"
// (scrambled), then each line of extra: a line holding "=" as it stands,
// any other a file packed scrambled under its file name.
std::string ExecutableMembers(const std::string& program, std::string_view extra);

// Writes output as the ELF image of baseNative (cut where its image ends,
// so a base that carries a container of its own loses it) followed by a
// container of the member lines, with the run bit; the old output stays
// intact on failure.
bool BuildExecutable(const std::string& baseNative, const std::string& members,
                     std::string_view output);

// The runtime's own executable and the launcher of small executables
// ("miro_exe"), found as files travelling with the runtime: beside the
// running executable, in ../lib/mirosoka/ beside it, or in $MIROSOKA_LIBDIR.
std::string RuntimeImage();
std::string LauncherImage();
std::string TravellingFile(std::string_view name);
// The folders searched for them, in that order, each ending in "/".
std::vector<std::string> TravellingFolders();
// Opens a library that travels with the runtime (a plug-in loaded on first
// use); null when it is missing or cannot be loaded. It stays loaded.
void* OpenTravelling(std::string_view name);

}  // namespace miro::packed
