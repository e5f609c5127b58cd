/*
 * Turns ArchiverOptions into the argument text for one archiver. CommandLine picks a builder by
 * archive type, and each builder chains pieces onto a Line. Flags come from one-digit switches
 * read through ArchiverOptions::Get, where -1 means not given, so tests such as v("c") == 1 or
 * v("a") < 2 decide which flags appear. Every builder except Tar and SevenZip ends with
 * FilesAndFolder, which adds the user options, archive, folder and files. Parse and Set fill
 * switch values by name through Index, so names outside kSwitchNames are ignored. TypeFromName,
 * HasArchiver and Description map extensions and type codes for the commands.
 */
#include "archive/options.h"

#include <algorithm>

#include "core/paths.h"
#include "core/sjis.h"

namespace miro::arc {
namespace {

int Index(std::string_view name) {
  // A linear search of kSwitchNames; the position found is also the slot in
  // ArchiverOptions::value, so the two arrays must stay in the same order.
  auto it = std::find(kSwitchNames.begin(), kSwitchNames.end(), name);
  return it == kSwitchNames.end() ? -1 : static_cast<int>(it - kSwitchNames.begin());
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The folder with a closing separator ("\" added when it has none).
std::string WithClosingSeparator(std::string_view folder) {
  std::string f(folder);
  // An empty folder stays empty, so callers that test for emptiness can still leave the piece out.
  if (f.empty()) return f;
  size_t last = LastSeparator(f);
  // A separator is added when LastSeparator finds none or finds one that is not the final
  // character: "C:\tmp" becomes "C:\tmp\", while "C:\tmp\" is returned unchanged.
  if (last == std::string::npos || last + 1 != f.size()) f += '\\';
  return f;
}

// Appends " piece" when on.
struct Line {
  std::string text;
  Line& Add(std::string_view piece, bool on = true) {
    if (on) {
      // Every piece, including the first, is preceded by a blank, so each built command line
      // starts with a space.
      text += ' ';
      text += piece;
    }
    // Add returns the line itself so that builders can chain pieces in their fixed order.
    return *this;
  }
};

// The LHA switches, byte and text ones interleaved in the fixed order.
void LhaSwitches(Line& l, const ArchiverOptions& o) {
  auto byteSwitch = [&](std::string_view name) {
    int v = o.Get(name);
    // A byte switch is written as "-", its name and its digit, and only when set: a = 1 gives "
    // -a1", and an unset a writes nothing.
    if (v >= 0) l.Add("-" + std::string(name) + std::to_string(v));
  };
  auto textSwitch = [&](std::string_view name, std::string_view text) {
    // A text switch is written as the name followed by the quoted text, for example -w"C:\tmp\";
    // empty text writes nothing.
    if (!text.empty()) l.Add("-" + std::string(name) + Quote(text));
  };
  // The byte switch names here are the same 57 names as kSwitchNames; entries starting with "#"
  // mark where each text switch goes between them.
  static constexpr std::string_view kOrder[] = {
      "a", "c", "e", "f", "h", "i", "l", "m", "n", "o", "p", "r", "s", "t", "u", "#w", "x", "y",
      "z", "jc", "jd", "je", "jf", "jh", "ji", "jm", "jn", "#jo", "#job", "jp", "jr", "jsb",
      "jsc", "jsd", "jse", "jsf", "jsl", "jso", "jss", "jst", "jsv", "jsz", "jw", "#jx", "jyc",
      "jyd", "jyk", "jyn", "jyo", "#jz", "ga", "gd", "ge", "gf", "gj", "gm", "gn", "go", "gp",
      "#gr", "gs", "gu", "gw"};
  for (std::string_view name : kOrder) {
    if (name[0] != '#') {
      byteSwitch(name);
    } else if (name == "#w") {
      // The work folder always gets a closing separator before it is quoted.
      textSwitch("w", o.w.empty() ? o.w : WithClosingSeparator(o.w));
    } else if (name == "#jo") {
      textSwitch("jo", o.jo);
    } else if (name == "#job") {
      textSwitch("job", o.job);
    } else if (name == "#jx") {
      // Each exclusion name gets its own -jx switch, in list order.
      for (const std::string& x : o.exclusions) textSwitch("jx", x);
    } else if (name == "#jz") {
      textSwitch("jz", o.jz);
    } else {
      textSwitch("gr", o.gr);
    }
  }
}

void FilesAndFolder(Line& l, const ArchiverOptions& o, std::string_view archive,
                    std::string_view folder, const std::vector<std::string>& files) {
  // The user options and user files are added as given, with no quotes, while the archive, folder
  // and files are each quoted.
  l.Add(o.userOptions, !o.userOptions.empty());
  l.Add(Quote(archive));
  l.Add(Quote(WithClosingSeparator(folder)), !folder.empty());
  for (const std::string& f : files) l.Add(Quote(f));
  l.Add(o.userFiles, !o.userFiles.empty());
}

std::string Lha(Operation op, const ArchiverOptions& o, std::string_view archive,
                std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  // The verb is u to pack, x to unpack and s for a self-extracting archive, always followed by
  // "-+"; a pack could read: u -+ -a1 "a.lzh" "C:\src\" "x.txt".
  l.Add(op == Operation::kPack ? "u" : op == Operation::kUnpack ? "x" : "s").Add("-+");
  LhaSwitches(l, o);
  FilesAndFolder(l, o, archive, folder, files);
  return l.text;
}

std::string Zip(Operation op, const ArchiverOptions& o, std::string_view archive,
                std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  if (op == Operation::kUnpack) {
    // Only an unpack writes -x; a self-extract operation takes the packing branch below.
    l.Add("-x").Add("-o", v("c") == 1).Add("--i", v("n") > 0).Add("-j", v("x") == 0);
  } else {
    // Unset switches read as -1, so -D is written when a is unset, 0 or 1, and left out only when
    // a is 2 or more.
    l.Add("-S", v("a") > 0).Add("-D", v("a") < 2).Add("-v", v("l") > 0).Add("-q", v("n") > 0);
    l.Add("-r", v("r") > 0).Add("-o", v("n") > 0).Add("-u", v("u") > 0).Add("-j", v("x") == 0);
    l.Add("-FF", v("jc") > 0).Add("-k", v("ji") > 0);
    // jm is written as a bare digit flag, so jm = 9 gives -9.
    l.Add("-" + std::to_string(v("jm")), v("jm") >= 0).Add("-J", v("gd") > 0);
  }
  FilesAndFolder(l, o, archive, folder, files);
  return l.text;
}

std::string Cab(Operation op, const ArchiverOptions& o, std::string_view archive,
                std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  l.Add(op == Operation::kPack ? "-a" : op == Operation::kUnpack ? "-x" : "-f");
  l.Add("-o", v("c") == 1).Add("-i", v("n") > 0).Add("-r", v("r") > 0);
  // The work folder is joined to -h with no blank and no quotes, unlike the other builders.
  l.Add("-h" + WithClosingSeparator(o.w), !o.w.empty()).Add("-j", v("x") == 0).Add("-q", v("ji") > 0);
  FilesAndFolder(l, o, archive, folder, files);
  return l.text;
}

std::string Tar(int type, Operation op, const ArchiverOptions& o, std::string_view archive,
                std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  // Both unpacking and self-extracting use x; only packing uses c.
  l.Add(op == Operation::kPack ? "c" : "x");
  l.Add("-AH", v("a") > 0).Add("-I", v("a") == 0).Add("--display-dialog=0", v("n") > 0);
  l.Add("-g", v("o") > 0);
  l.Add("--check-all-path=" + std::to_string(v("p")), v("p") >= 0);
  l.Add("--use-directory=" + std::to_string(v("x")), v("x") >= 0);
  int jm = v("jm");
  // A tgz archive always gets -z, with the level attached only when jm is above 0: jm = 6 gives
  // -z6, while 0 or unset gives a bare -z; bz2 handles -B the same way.
  if (type == kTgz) l.Add(jm > 0 ? "-z" + std::to_string(jm) : "-z");
  if (type == kBz2) l.Add(jm > 0 ? "-B" + std::to_string(jm) : "-B");
  l.Add(o.userOptions, !o.userOptions.empty());
  // The -f and -o prefixes go inside the quotes, which is why this builder does not use
  // FilesAndFolder.
  l.Add(Quote("-f" + std::string(archive)));
  l.Add(Quote("-o" + WithClosingSeparator(folder)), !folder.empty());
  for (const std::string& f : files) l.Add(Quote(f));
  l.Add(o.userFiles, !o.userFiles.empty());
  return l.text;
}

std::string Rar(const ArchiverOptions& o, std::string_view archive, std::string_view folder) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  // RAR takes no operation or file list: -e is written when x is 0, otherwise -x (unset included),
  // and -u is written when c is 0 or unset.
  l.Add(v("x") == 0 ? "-e" : "-x").Add("-u", v("c") <= 0).Add("-y", v("m") > 0).Add("-s", v("p") > 0);
  FilesAndFolder(l, o, archive, folder, {});
  return l.text;
}

std::string Bga(Operation op, const ArchiverOptions& o, std::string_view archive,
                std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  l.Add(op == Operation::kPack ? "a" : op == Operation::kUnpack ? "x" : "s");
  // Exactly one of -n (c is 0 or unset) or -o (c is 1 or more) is always written.
  l.Add("-a", v("a") > 0).Add(v("c") <= 0 ? "-n" : "-o").Add("-i", v("n") > 0);
  // -j is written when x is 0 or unset.
  l.Add("-r", v("r") > 0).Add("-j", v("x") <= 0);
  l.Add("-l" + std::to_string(v("jm")), v("jm") >= 0);
  FilesAndFolder(l, o, archive, folder, files);
  return l.text;
}

std::string SevenZip(Operation op, const ArchiverOptions& o, std::string_view archive,
                     std::string_view folder, const std::vector<std::string>& files) {
  Line l;
  auto v = [&](std::string_view n) { return o.Get(n); };
  bool unpack = op == Operation::kUnpack;
  // When unpacking, e is used if x is 0 and x in every other case, unset included; packing and
  // self-extract both use u.
  l.Add(unpack ? (v("x") == 0 ? "e" : "x") : "u");
  if (unpack) {
    // The first match picks one overwrite mode: m = 2 wins over jn, and jn wins over c; with none
    // of them set, no mode is written.
    if (v("m") == 2) l.Add("-aou");
    else if (v("jn") > 0) l.Add("-aos");
    else if (v("c") > 0) l.Add("-aoa");
  }
  // r = 0 writes -r-, r of 2 or more writes -r, and r = 1 or unset writes neither.
  l.Add("-hide", v("n") > 0).Add("-r-", v("r") == 0).Add("-r", v("r") > 1);
  l.Add("-w" + Quote(WithClosingSeparator(o.w)), !o.w.empty()).Add("-y", v("y") > 0);
  for (const std::string& x : o.exclusions) l.Add("-x!" + Quote(x));
  l.Add(o.userOptions, !o.userOptions.empty());
  // The output folder is written only when unpacking, and comes before the archive, which here
  // follows the user options rather than preceding them.
  l.Add("-o" + Quote(WithClosingSeparator(folder)), unpack && !folder.empty());
  l.Add(Quote(archive));
  for (const std::string& f : files) l.Add(Quote(f));
  l.Add(o.userFiles, !o.userFiles.empty());
  return l.text;
}

}  // namespace

int ArchiverOptions::Get(std::string_view name) const {
  int i = Index(name);
  // Gives -1 both for an unknown name and for a known switch that was never set.
  return i < 0 ? -1 : value[i];
}

void ArchiverOptions::Set(std::string_view name, int v) {
  int i = Index(name);
  // Unknown names are dropped without notice; Parse only ever passes values from 0 to 9.
  if (i >= 0) value[i] = static_cast<signed char>(v);
}

void ArchiverOptions::Parse(std::string_view text) {
  // Pieces split at blanks; a blank is never a trail byte.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    size_t start = i;
    // The scan advances by CharLen, so a multi-byte character is skipped whole instead of byte by
    // byte.
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      i += CharLen(text.data() + i, text.data() + text.size());
    std::string_view piece = text.substr(start, i - start);
    // Only one leading "-" is removed: "--a1" leaves "-a1", whose name "-a" is not in the list and
    // so is ignored.
    if (!piece.empty() && piece[0] == '-') piece.remove_prefix(1);
    // A piece must keep a name and a digit: "-x" leaves one character and is skipped, as is the
    // empty piece produced by trailing blanks.
    if (piece.size() < 2) continue;
    char digit = piece.back();
    if (digit < '0' || digit > '9') continue;
    // For example "-jm9" sets jm to 9; "-jm" ends in a letter and is skipped by the test above. A
    // later piece overwrites an earlier one.
    Set(piece.substr(0, piece.size() - 1), digit - '0');
  }
}

std::string CommandLine(int type, Operation op, const ArchiverOptions& o, std::string_view archive,
                        std::string_view folder, const std::vector<std::string>& files) {
  switch (type) {
    case kZip: return Zip(op, o, archive, folder, files);
    case kCab: return Cab(op, o, archive, folder, files);
    case kTar:
    case kTgz:
    case kBz2: return Tar(type, op, o, archive, folder, files);
    case kRar: return Rar(o, archive, folder);
    case kBga: return Bga(op, o, archive, folder, files);
    case kSevenZip: return SevenZip(op, o, archive, folder, files);
    // Every code not handled above, including kLha, kArj and unknown values, gets the LHA command
    // line.
    default: return Lha(op, o, archive, folder, files);  // LHA, and ARJ as LHA
  }
}

int TypeFromName(std::string_view name) {
  // Only ASCII letters are uppercased before an exact match against the table, so ".gz" matches
  // ".GZ" and yields kTgz.
  std::string ext = UpperAscii(ExtractFileExt(name));
  static const std::pair<std::string_view, int> kTypes[] = {
      {".LZH", kLha}, {".CAB", kCab}, {".JAR", kZip}, {".ZIP", kZip}, {".ARJ", kArj},
      {".RAR", kRar}, {".GCA", kGca}, {".GZA", kBga}, {".BZA", kBga}, {".BZ2", kBz2},
      {".A", kTar},   {".LIB", kTar}, {".TAR", kTar}, {".DEB", kTar}, {".RPM", kTar},
      {".CPIO", kTar}, {".Z", kTgz},  {".GZ", kTgz},  {".TGZ", kTgz}, {".TAZ", kTgz},
      {".7Z", kSevenZip}, {".EXE", kDetect}};
  for (auto [e, t] : kTypes)
    if (ext == e) return t;
  // An extension missing from the table, or a name with none, gives kUnknown.
  return kUnknown;
}

// Covers every code from kLha to kBga plus kSevenZip; kGca, kUnknown and kDetect give false.
bool HasArchiver(int type) { return (type >= 0 && type <= 8) || type == kSevenZip; }

std::string_view Description(int type) {
  switch (type) {
    case kLha: return SJ("LHA 形式書庫");
    case kCab: return SJ("CAB 形式書庫");
    case kArj: return SJ("ARJ 形式書庫");
    case kTar:
    case kTgz:
    case kBz2: return SJ("tar/tgz/taz/bz2 形式書庫");
    case kRar: return SJ("RAR 形式書庫");
    case kBga: return SJ("BGA 形式書庫");
    case kSevenZip: return SJ("7z 形式書庫");
    // kZip, and every code not listed, gives an empty view.
    default: return {};
  }
}

}  // namespace miro::arc
