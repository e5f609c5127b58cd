// The command families of the text and data subsystem, each registered from
// the table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kArithFamily;   // cmd_arith.cpp
extern const CommandFamily kMathFamily;    // cmd_math.cpp
extern const CommandFamily kDatesFamily;   // cmd_dates.cpp
extern const CommandFamily kDigestFamily;  // cmd_digest.cpp
extern const CommandFamily kArraysFamily;        // cmd_arrays.cpp
extern const CommandFamily kTablesFamily;        // cmd_tables.cpp
extern const CommandFamily kTableColumnsFamily;  // cmd_tablecols.cpp
extern const CommandFamily kTableFindFamily;     // cmd_tablefind.cpp
extern const CommandFamily kDictionariesFamily;  // cmd_dicts.cpp
extern const CommandFamily kStrMeasureFamily;  // cmd_measure.cpp
extern const CommandFamily kStrCutFamily;      // cmd_cut.cpp
extern const CommandFamily kStrCutBackFamily;  // cmd_cutback.cpp
extern const CommandFamily kStrReplaceFamily;  // cmd_replace.cpp
extern const CommandFamily kStrFormatFamily;   // cmd_format.cpp
extern const CommandFamily kStrCharsFamily;    // cmd_chars.cpp
extern const CommandFamily kStrTagsFamily;     // cmd_tags.cpp
extern const CommandFamily kStrPathsFamily;    // cmd_paths.cpp
extern const CommandFamily kStrBinaryFamily;   // cmd_binary.cpp
extern const CommandFamily kCodesWidthFamily;  // cmd_widths.cpp
extern const CommandFamily kCodesFamily;       // cmd_codes.cpp
extern const CommandFamily kXmlFamily;         // cmd_xml.cpp
extern const CommandFamily kWildcardFamily;    // cmd_match.cpp
extern const CommandFamily kRegexFamily;       // cmd_regex.cpp

}  // namespace miro
