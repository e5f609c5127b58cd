/*
 * Carries out archive commands through ArchiveFile, which keeps the shown and native names and a
 * type that Name takes from the extension or, failing that, from the contents. Pack and Unpack
 * require a type with an archiver, and all three operations record a command line before acting.
 * LZH is written by WriteLzh from whole files in memory, other writable types go through the
 * libarchive table file by file, and unpacking goes to Extract, starting past a self-extracting
 * stub. Output is written through replacing writers, and helpers return reason strings that the
 * class methods throw as ArchiveError.
 */
#include "archive/archiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/archive_api.h"
#include "archive/extract.h"
#include "archive/lzh.h"
#include "core/paths.h"
#include "core/sjis.h"
#include "core/wholefile.h"

namespace miro::arc {
namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

[[noreturn]] void Fail(const std::string& reason) { throw ArchiveError(reason); }

// Uses the type's description, or the ZIP wording when Description gives none, followed by the
// library's file name.
std::string MissingLibrary(int type, std::string_view library) {
  std::string description(Description(type));
  if (description.empty()) description = SJ("ZIP 形式書庫");
  return description + SJ(" を扱うには ") + std::string(library) + SJ(" が 必要です。");
}

std::string CannotWrite(std::string_view shown) {
  return SJ("書庫") + Quoted(shown) + SJ("を書き込めませんでした。");
}

int64_t ModifiedTime(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// The libarchive writer for a type, set up on an open file.
struct WriteCloser {
  const ArchiveApi* api;
  // Deleter for the unique_ptr, so the writer is freed through the same table on every return path
  // of WriteWithLibarchive.
  void operator()(archive* a) const { api->archive_write_free(a); }
};

// Only ZIP, 7-Zip, the gzip and bzip2 tar types and plain tar are writable here; any other type
// returns false, which the caller reports as a write failure.
bool SetFormat(const ArchiveApi& api, archive* a, int type, const std::string& native) {
  std::string ext = UpperAscii(ExtractFileExt(native));
  switch (type) {
    case kZip: return api.archive_write_set_format_zip(a) == ARCHIVE_OK;
    case kSevenZip: return api.archive_write_set_format_7zip(a) == ARCHIVE_OK;
    case kTgz:
      return api.archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
             api.archive_write_add_filter_gzip(a) == ARCHIVE_OK;
    case kBz2:
      return api.archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
             api.archive_write_add_filter_bzip2(a) == ARCHIVE_OK;
    case kTar:
      // A kTar archive whose extension is .CPIO, in any letter case since the extension is
      // upper-cased, is written as cpio newc; every other kTar name gets a pax tar.
      if (ext == ".CPIO") return api.archive_write_set_format_cpio_newc(a) == ARCHIVE_OK;
      return api.archive_write_set_format_pax_restricted(a) == ARCHIVE_OK;
    default: return false;
  }
}

// Writes one file's entry and data; "" or the reason.
std::string AddFile(const ArchiveApi& api, archive* a, const PackItem& item, bool keepPaths) {
  int fd = ::open(item.native.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return SJ("ファイル") + Quoted(item.name) + SJ("を読めません。");
  }
  std::string name = SjisToUtf8(StoredName(item.name, keepPaths));
  // Stored names use forward slashes, so "dir\a.txt" is written as "dir/a.txt".
  for (char& c : name)
    if (c == '\\') c = '/';
  archive_entry* e = api.archive_entry_new();
  api.archive_entry_set_pathname_utf8(e, name.c_str());
  api.archive_entry_set_filetype(e, AE_IFREG);
  // Only the permission bits are kept; the type is the regular-file type set above.
  api.archive_entry_set_perm(e, st.st_mode & 0777);
  api.archive_entry_set_size(e, st.st_size);
  api.archive_entry_set_mtime(e, st.st_mtime, 0);
  std::string why;
  // A warning from the header write is tolerated; only results below ARCHIVE_WARN stop this file.
  if (api.archive_write_header(a, e) < ARCHIVE_WARN) why = api.archive_error_string(a);
  char buf[65536];
  // Copies 64 KiB at a time until end of file (read returns 0), a read error or a write error; an
  // interrupted read is retried.
  while (why.empty()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = SJ("ファイル") + Quoted(item.name) + SJ("を読めません。");
    if (n <= 0) break;
    if (api.archive_write_data(a, buf, static_cast<size_t>(n)) < 0) why = api.archive_error_string(a);
  }
  api.archive_entry_free(e);
  ::close(fd);
  return why;
}

std::string WriteWithLibarchive(int type, const std::string& native, const std::string& shown,
                                const std::vector<PackItem>& items, bool keepPaths) {
  const ArchiveApi* api = Api();
  if (!api) return MissingLibrary(type, kArchiveLibrary);
  Utf8Scope utf8;
  TFileReplacer out;
  if (!out.Open(native)) return CannotWrite(shown);
  std::unique_ptr<archive, WriteCloser> a(api->archive_write_new(), WriteCloser{api});
  if (!a || !SetFormat(*api, a.get(), type, native)) return CannotWrite(shown);
  // With 1, libarchive does not pad the last block to its full block size, so the file ends where
  // the data does.
  api->archive_write_set_bytes_in_last_block(a.get(), 1);
  if (api->archive_write_open_fd(a.get(), out.fd()) != ARCHIVE_OK) return CannotWrite(shown);
  for (const PackItem& item : items) {
    std::string why = AddFile(*api, a.get(), item, keepPaths);
    if (!why.empty()) return why;
  }
  // Close writes the format's trailing data, so it must succeed before Commit lets the new file
  // replace the old one.
  if (api->archive_write_close(a.get()) != ARCHIVE_OK) return CannotWrite(shown);
  if (!out.Commit()) return CannotWrite(shown);
  return {};
}

// The folders an archive goes into are made when missing.
void MakeParentFolders(const std::string& native) {
  // For "/a/b/x.zip" the folder is "/a/b" and mkdir runs on "/a" then "/a/b"; a folder that
  // already exists only makes mkdir fail, which is ignored. A name with no slash, or only a
  // leading one, needs no folder.
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string folder = native.substr(0, slash);
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0777);
}

std::string ReadReason(const std::string& shown, const std::string& why) {
  return SJ("書庫") + Quoted(shown) + SJ("を読めませんでした。(") + Utf8ToSjis(why) + ")";
}

}  // namespace

// Each file is read whole, then written as one header followed by its body; a single end byte
// closes the archive before the replacer commits it.
std::string WriteLzh(const std::string& native, const std::vector<PackItem>& items, bool store,
                     bool keepPaths, const std::string& shown) {
  TFileReplacer out;
  if (!out.Open(native)) return CannotWrite(shown);
  for (const PackItem& item : items) {
    auto data = ReadWholeFile(item.native);
    // Sizes above 0xFFFFFFFF are refused because the header takes the packed and original sizes as
    // 32-bit values.
    if (!data || data->size() > 0xFFFFFFFFu) return SJ("ファイル") + Quoted(item.name) + SJ("を読めません。");
    std::string packed = store ? std::string() : Lh5Compress(*data);
    // Compression that does not shrink the data is dropped: a 100-byte file that packs to 120
    // bytes is stored as -lh0- with its raw bytes. The CRC is always taken over the original data.
    bool stored = store || packed.size() >= data->size();
    std::string_view body = stored ? std::string_view(*data) : std::string_view(packed);
    std::string header = LzhHeader(StoredName(item.name, keepPaths), stored ? "-lh0-" : "-lh5-",
                                   static_cast<uint32_t>(body.size()), static_cast<uint32_t>(data->size()),
                                   ModifiedTime(item.native), Crc16(*data));
    if (header.empty()) return SJ("ファイル名") + Quoted(item.name) + SJ("が長すぎます。");
    if (!out.Write(header) || !out.Write(body)) return CannotWrite(shown);
  }
  if (!out.Write(std::string_view(&kLzhEnd, 1)) || !out.Commit()) return CannotWrite(shown);
  return {};
}

int TypeFromContents(const std::string& native) {
  // For a self-extracting file, only an LHA archive past the stub is recognised; any other format
  // there gives kUnknown.
  if (auto offset = SfxArchiveOffset(native)) {
    auto f = ProbeFormat(native, *offset);
    return f && (f->first & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA ? kLha : kUnknown;
  }
  auto f = ProbeFormat(native, 0);
  if (!f) return kUnknown;
  switch (f->first & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_LHA: return kLha;
    case ARCHIVE_FORMAT_CAB: return kCab;
    case ARCHIVE_FORMAT_ZIP: return kZip;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return kRar;
    case ARCHIVE_FORMAT_7ZIP: return kSevenZip;
    // Tar, cpio and ar are told apart only by their compression filter: gzip or compress gives
    // kTgz, bzip2 gives kBz2, and anything else gives kTar.
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
      switch (f->second) {
        case ARCHIVE_FILTER_GZIP:
        case ARCHIVE_FILTER_COMPRESS: return kTgz;
        case ARCHIVE_FILTER_BZIP2: return kBz2;
        default: return kTar;
      }
    default: return kUnknown;
  }
}

void ArchiveFile::Name(const std::string& shown, const std::string& native) {
  shown_ = shown;
  native_ = native;
  int type = TypeFromName(shown);
  if (type == kDetect) type = TypeFromContents(native);
  if (type == kUnknown || type == kDetect) return;  // the type stays as it was
  if (!HasArchiver(type)) Fail(SJ("書庫の形式を特定できませんでした。"));
  type_ = type;
}

void ArchiveFile::RequireArchiver() const {
  if (!HasArchiver(type_)) Fail(SJ("書庫の形式を判別できません。"));
}

void ArchiveFile::Pack(const FileLines& lines) {
  // A type still undecided after Name is looked up again from the file's contents and kept only
  // when an archiver handles it.
  if (type_ == kDetect) {
    int found = TypeFromContents(native_);
    if (HasArchiver(found)) type_ = found;
  }
  RequireArchiver();
  std::vector<PackItem> items = ExpandFiles(lines, options);
  std::vector<std::string> names;
  for (const PackItem& i : items) names.push_back(i.name);
  // The command line is recorded before any failure or early return, so the caller's message can
  // show it.
  lastCommandLine_ = CommandLine(type_, Operation::kPack, options, shown_, lines.base, names);
  // With no matching file nothing is written, even for the types refused below.
  if (items.empty()) return;
  if (type_ == kArj || type_ == kRar) Fail(SJ("この形式では書庫ファイルの作成をサポートしておりません。"));
  if (type_ == kCab) Fail(MissingLibrary(kCab, "CAB32.DLL"));
  if (type_ == kBga) Fail(MissingLibrary(kBga, "BGA32.DLL"));
  bool keepPaths = options.Get("x") != 0;
  MakeParentFolders(native_);
  std::string why = type_ == kLha ? WriteLzh(native_, items, options.Get("z") > 0, keepPaths, shown_)
                                  : WriteWithLibarchive(type_, native_, shown_, items, keepPaths);
  if (!why.empty()) Fail(why);
}

void ArchiveFile::Unpack(const std::string& folder) {
  RequireArchiver();
  lastCommandLine_ = CommandLine(type_, Operation::kUnpack, options, shown_, folder, {});
  if (type_ == kArj) Fail(MissingLibrary(kArj, "UNARJ32J.DLL"));
  if (type_ == kBga) Fail(MissingLibrary(kBga, "BGA32.DLL"));
  if (!Api()) Fail(MissingLibrary(type_, kArchiveLibrary));
  struct stat st;
  if (::stat(native_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    Fail(SJ("ファイル") + Quoted(shown_) + SJ("が、ありません。"));
  // Extraction starts past the stub of a self-extracting file, or at 0 for a plain archive.
  uint64_t offset = SfxArchiveOffset(native_).value_or(0);
  ExtractReport r = Extract(native_, offset, OsPathForCreate(folder), options.Get("x") != 0);
  if (!r.error.empty()) Fail(ReadReason(shown_, r.error));
  if (!r.refused.empty()) {
    std::string names;
    for (const std::string& n : r.refused) names += (names.empty() ? "" : ", ") + Quoted(Utf8ToSjis(n));
    Fail(SJ("解凍先の外を指す名前やリンクは展開しませんでした: ") + names);
  }
}

void ArchiveFile::MakeSelfExtracting(const std::string& folder, const std::string& exe,
                                     const std::string& stub) {
  // The type is forced to LHA and no archiver check runs; the contents check below runs only when
  // the libarchive table loads.
  type_ = kLha;
  lastCommandLine_ = CommandLine(kLha, Operation::kSelfExtract, options, shown_, folder, {});
  auto archiveBytes = ReadWholeFile(native_);
  if (!archiveBytes) Fail(SJ("ファイル") + Quoted(shown_) + SJ("が、ありません。"));
  if (TypeFromContents(native_) != kLha && Api())
    Fail(SJ("書庫") + Quoted(shown_) + SJ("は LHA 形式書庫ではありません。"));
  auto stubBytes = stub.empty() ? std::nullopt : ReadWholeFile(stub);
  if (!stubBytes) Fail(SJ("自己解凍書庫の展開プログラム miro_sfx が見つかりません。"));
  std::string image = std::move(*stubBytes);
  uint64_t offset = image.size();
  image += *archiveBytes;
  // The trailer is the archive's offset as eight little-endian bytes, then the mark: with a
  // 40000-byte stub the offset bytes are 0x40, 0x9C, 0, 0, 0, 0, 0, 0.
  for (int i = 0; i < 8; ++i) image += static_cast<char>((offset >> (8 * i)) & 0xFF);
  image += kSfxMark;
  std::string target = OsPathForCreate(exe);
  MakeParentFolders(target);
  // The result gets mode 0755 so it can run; a failed write or chmod reports the executable by its
  // program name.
  if (!WriteFileReplacing(target, image) || ::chmod(target.c_str(), 0755) != 0)
    Fail(CannotWrite(exe));
}

}  // namespace miro::arc
