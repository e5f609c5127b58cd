/*
 * Extracts the wanted members of an in-memory zip through the dynamically loaded libarchive
 * interface, into a map keyed by member name. Every header counts against the member limit,
 * including skipped members. A wanted member's data is gathered block by block, and both size
 * limits are checked before each append. Any format error, gap between blocks or limit breach
 * throws.
 */
#include "automation/zip_reader.h"

#include "archive/archive_api.h"
#include "automation/object.h"
#include "core/sjis.h"

namespace miro::office {
namespace {

[[noreturn]] void Broken(const char* why) {
  throw ole::AutomationError(SJ("ファイルが壊れています(") + Utf8ToSjis(why) + ")");
}

}  // namespace

std::map<std::string, std::string> ReadZip(std::string_view bytes, bool (*wanted)(std::string_view name)) {
  const arc::ArchiveApi* a = arc::Api();
  if (!a) throw ole::AutomationError(SJ("ライブラリ") + arc::kArchiveLibrary + SJ("が読み込めません。"));
  struct archive* ar = a->archive_read_new();
  if (!ar) Broken("zip");
  struct Free {
    const arc::ArchiveApi* a;
    struct archive* ar;
    ~Free() { a->archive_read_free(ar); }
  } free{a, ar};
  a->archive_read_support_format_zip(ar);
  if (a->archive_read_open_memory(ar, bytes.data(), bytes.size()) != ARCHIVE_OK) Broken("zipではありません");
  std::map<std::string, std::string> members;
  size_t count = 0, total = 0;
  struct archive_entry* entry = nullptr;
  for (;;) {
    int rc = a->archive_read_next_header(ar, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) Broken("zipの見出し");
    if (++count > kMaxZipMembers) Broken("要素が多すぎます");
    const char* name = a->archive_entry_pathname(entry);
    if (!name || !wanted(name)) continue;
    std::string data;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while ((rc = a->archive_read_data_block(ar, &block, &size, &offset)) == ARCHIVE_OK) {
      // Blocks must follow one another with no gap; a sparse or out-of-order offset is refused.
      if (offset < 0 || static_cast<size_t>(offset) != data.size()) Broken("zipの位置");
      if (data.size() + size > kMaxZipMember || total + size > kMaxZipTotal) Broken("大きすぎます");
      data.append(static_cast<const char*>(block), size);
      total += size;
    }
    if (rc != ARCHIVE_EOF) Broken("zipの中身");
    // A repeated member name keeps its last copy.
    members[name] = std::move(data);
  }
  return members;
}

}  // namespace miro::office
