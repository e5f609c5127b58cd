/*
 * Appends one line per dialog to the file named by MIROSOKA_DIALOG_LOG and does nothing when that
 * variable is unset or empty. The prompt text is converted to UTF-8 and flattened to one line
 * before the suffix is added.
 */
#include "gui/dialog_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/sjis.h"

namespace miro {
namespace {

std::string OneLine(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    // CRLF, a lone CR and a lone LF each become one \n.
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

}  // namespace

void LogDialog(std::string_view kind, std::string_view cp932Text,
               std::string_view utf8Suffix) {
  const char* path = std::getenv("MIROSOKA_DIALOG_LOG");
  if (!path || !*path) return;
  std::string line(kind);
  line += ": ";
  line += OneLine(SjisToUtf8(cp932Text));
  line += utf8Suffix;
  line += '\n';
  if (FILE* f = std::fopen(path, "ae")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace miro
