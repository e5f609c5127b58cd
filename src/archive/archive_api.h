// The libarchive functions the archive commands use, reached through one
// table. The runtime fills it on first use by opening the shared library
// (so start-up does not pay for libarchive and its compression libraries);
// the self-extracting stub, which always needs it, links the library and
// fills the table directly. Nothing else calls libarchive.
#pragma once
#include <archive.h>
#include <archive_entry.h>

namespace miro::arc {

#define MIRO_ARCHIVE_FUNCTIONS(X)         \
  X(archive_read_new)                     \
  X(archive_read_support_format_all)      \
  X(archive_read_support_filter_all)      \
  X(archive_read_support_format_raw)      \
  X(archive_read_set_options)             \
  X(archive_read_set_read_callback)       \
  X(archive_read_set_skip_callback)       \
  X(archive_read_set_seek_callback)       \
  X(archive_read_set_callback_data)       \
  X(archive_read_open1)                   \
  X(archive_read_open_memory)             \
  X(archive_read_support_format_zip)      \
  X(archive_read_next_header)             \
  X(archive_read_data_block)              \
  X(archive_read_free)                    \
  X(archive_format)                       \
  X(archive_filter_code)                  \
  X(archive_error_string)                 \
  X(archive_write_new)                    \
  X(archive_write_set_format_zip)         \
  X(archive_write_set_format_7zip)        \
  X(archive_write_set_format_pax_restricted) \
  X(archive_write_set_format_cpio_newc)   \
  X(archive_write_add_filter_gzip)        \
  X(archive_write_add_filter_bzip2)       \
  X(archive_write_set_options)            \
  X(archive_write_set_bytes_in_last_block) \
  X(archive_write_open_fd)                \
  X(archive_write_header)                 \
  X(archive_write_data)                   \
  X(archive_write_close)                  \
  X(archive_write_free)                   \
  X(archive_entry_new)                    \
  X(archive_entry_free)                   \
  X(archive_entry_pathname)               \
  X(archive_entry_pathname_utf8)          \
  X(archive_entry_set_pathname_utf8)      \
  X(archive_entry_filetype)               \
  X(archive_entry_set_filetype)           \
  X(archive_entry_perm)                   \
  X(archive_entry_set_perm)               \
  X(archive_entry_size)                   \
  X(archive_entry_set_size)               \
  X(archive_entry_mtime)                  \
  X(archive_entry_mtime_is_set)           \
  X(archive_entry_set_mtime)

struct ArchiveApi {
#define MIRO_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  MIRO_ARCHIVE_FUNCTIONS(MIRO_ARCHIVE_MEMBER)
#undef MIRO_ARCHIVE_MEMBER
};

// The table, or null when the library or one of its functions is missing
// (the library is opened once; a failure is remembered).
const ArchiveApi* Api();

// The library's file name, for the message when it is missing.
inline constexpr const char* kArchiveLibrary = "libarchive.so.13";

}  // namespace miro::arc
