// Archiver options and the command line of an archive operation.
//
// An option text ("-a1 -r2 -x1") sets one-digit switches: each blank-
// separated piece loses one leading "-", its last character must be a
// digit (the value) and the rest must be a switch name exactly as listed
// below; anything else is ignored, and a later piece wins. The command line
// is the text a classic archiver would receive for the operation; it names
// the operation in error messages, so it is built to the byte. Texts are
// CP932.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace miro::arc {

// The one-digit switches, in the order the LHA command line writes them.
inline constexpr std::array<std::string_view, 57> kSwitchNames = {
    "a",  "c",   "e",   "f",   "h",   "i",   "l",   "m",   "n",   "o",   "p",   "r",
    "s",  "t",   "u",   "x",   "y",   "z",   "jc",  "jd",  "je",  "jf",  "jh",  "ji",
    "jm", "jn",  "jp",  "jr",  "jsb", "jsc", "jsd", "jse", "jsf", "jsl", "jso", "jss",
    "jst", "jsv", "jsz", "jw",  "jyc", "jyd", "jyk", "jyn", "jyo", "ga",  "gd",  "ge",
    "gf", "gj",  "gm",  "gn",  "go",  "gp",  "gs",  "gu",  "gw"};

struct ArchiverOptions {
  std::array<signed char, kSwitchNames.size()> value;  // -1: not given
  // Text switches: work folder, date bounds, and the exclusion names.
  std::string w, jo, job, jz, gr;
  std::vector<std::string> exclusions;
  std::string userOptions, userFiles;

  ArchiverOptions() { value.fill(-1); }
  int Get(std::string_view name) const;  // -1 when not given
  void Set(std::string_view name, int v);
  // Reads an option text on top of what is set.
  void Parse(std::string_view text);
};

// Archive types: the codes the commands use.
enum ArchiveType : int {
  kLha = 0, kZip = 1, kCab = 2, kArj = 3, kTar = 4, kTgz = 5, kBz2 = 6, kRar = 7, kBga = 8,
  kGca = 10, kSevenZip = 12, kUnknown = 13, kDetect = 14,
};

enum class Operation { kPack, kUnpack, kSelfExtract };

// The command line of an operation on an archive of the type: the archive
// path, the base or destination folder, and the files (packing only).
std::string CommandLine(int type, Operation op, const ArchiverOptions& o, std::string_view archive,
                        std::string_view folder, const std::vector<std::string>& files);

// The type an archive's name gives by its extension (ASCII case ignored):
// kUnknown for an extension without a type, kDetect for ".exe".
int TypeFromName(std::string_view name);

// True for a type with an archiver (0-8 without 9-11, and 12).
bool HasArchiver(int type);

// "LHA 形式書庫" ... for the missing-library message; the ZIP pair has none.
std::string_view Description(int type);

}  // namespace miro::arc
