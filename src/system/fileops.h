// Operations on files and folders for the file commands. Paths taken here
// are the program's own CP932 texts (Windows or POSIX style); each is turned
// into an OS path through core/paths.h (OsPath to reach what exists,
// OsPathForCreate for what is made) and never converted any other way.
// Nothing here asks the security confirmation: the commands do that first.
// Whole files are read with ReadWholeFile (core/wholefile.h).
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace miro::files {

// Replaces (or makes) the file with data by way of a temporary file in the
// same folder; the old file stays intact on failure.
bool SaveFile(std::string_view path, std::string_view data);
// Appends to an existing file: nothing when the file is missing, false when
// writing fails.
std::optional<bool> AppendFile(std::string_view path, std::string_view data);

// Copies the entries that the last component of source names (wildcards
// allowed; folders with everything in them, symbolic links as links) to
// target: into it when it is an existing folder, ends with a separator or
// several entries are copied, else under its name. Missing target folders
// are made. Every file is written safely. False when nothing matched or
// anything failed.
bool CopyEntries(std::string_view source, std::string_view target);
// The same, told after each chunk written and each entry copied how many
// bytes of files are copied so far; when it answers false the copy stops
// there (the file being written is dropped, never left under its name) and
// fails.
bool CopyEntries(std::string_view source, std::string_view target,
                 const std::function<bool(uint64_t copied)>& follow);
// The bytes of the files that source names (wildcards allowed, folders with
// everything in them, links not followed).
uint64_t EntriesSize(std::string_view source);
// The same, moving: a rename where possible, else copy and delete.
bool MoveEntries(std::string_view source, std::string_view target);

// Renames without ever replacing an existing entry.
bool RenameNoReplace(std::string_view from, std::string_view to);

// Removes the files that the last component names (wildcards allowed;
// folders are left alone). False when nothing was removed.
bool DeleteFiles(std::string_view pattern);

// Moves the entries that the last component names (wildcards allowed) into
// the freedesktop trash ($XDG_DATA_HOME/Trash, its files/ and info/ folders
// made when missing). An entry that cannot be trashed stays where it is.
bool TrashEntries(std::string_view pattern);

// Makes a folder with every missing parent.
bool MakeFolders(std::string_view path);

// Removes a folder with everything in it. A name without a trailing
// separator or wildcard names the folder itself; otherwise the entries the
// last component matches are removed, then the folder part. Folders whose
// names begin with "." are never listed and so never removed; symbolic links
// are removed as links, never followed.
void RemoveFolder(std::string_view path);

// Existence as the tests of the language see it.
bool IsFolder(std::string_view path);
bool IsFile(std::string_view path);

// Attribute bits in the platform numbering of the programs: 1 read-only
// (no write permission), 2 hidden (the name begins with "."), 16 folder,
// the others (4 system, 32 archive ...) kept in the extended attribute
// "user.mirosoka.attributes" where the file system has them; 128 when no bit
// is set. Nothing for a path that does not exist.
std::optional<uint32_t> GetAttributes(std::string_view path);
// Sets the read-only bit through the write permissions and keeps the other
// storable bits; the hidden and folder bits cannot be changed this way.
bool SetAttributes(std::string_view path, uint32_t bits);

// Size and last-write time of the first entry that the pattern matches.
std::optional<uint64_t> EntrySize(std::string_view pattern);
std::optional<std::time_t> EntryTime(std::string_view pattern);
// "yyyy/mm/dd hh:nn:ss" in local time.
std::string FormatLocalTime(std::time_t t);

// The path with every existing component spelled as on disk, made absolute
// from the current folder, keeping the program's separators.
std::string LongName(std::string_view path);

// A shortcut: a symbolic link to target (made absolute) at link, which
// takes the extension ".lnk" (after target's file name when link ends with
// a separator). Returns the link's path, or nothing on failure.
std::string ShortcutPath(std::string_view target, std::string_view link);
bool MakeShortcut(std::string_view target, std::string_view linkPath);

// The current folder: changing it gives the OS's reason on failure.
std::optional<std::string> ChangeFolder(std::string_view path);  // error text, CP932

// The path of the running executable (native), "" when unknown.
std::string SelfExecutable();

// Bytes 0x00-0x20 removed at both ends.
std::string_view TrimControl(std::string_view s);

}  // namespace miro::files
