/*
 * Collects the command families from the core, text, system, network, archive, automation, media
 * and window headers into one list for the interpreter. The fuzz target for program text builds a
 * shorter list of the same kind, keeping this relative order but leaving out the families that
 * reach windows, files, processes or the network.
 */
#include "app/families.h"

#include "archive/families.h"
#include "automation/families.h"
#include "core/families.h"
#include "core/sysvars.h"
#include "gui/families.h"
#include "media/families.h"
#include "net/families.h"
#include "system/families.h"
#include "text/families.h"

namespace miro {

// Each call returns a new vector of pointers to static family objects, so callers may reorder or
// trim it but must never free the families themselves.
std::vector<const CommandFamily*> AllFamilies() {
  // The order is the registration order the header states; the fuzz target puts its quiet "output"
  // family where kOutputFamily stands here.
  return {
      &kSystemVariablesFamily,
      &kWordsFamily,
      &kCalcFamily,
      &kBranchFamily,
      &kLoopFamily,
      &kLabelFamily,
      &kTimerFamily,
      &kErrorFamily,
      &kDllFamily,
      &kDebugFamily,
      &kOutputFamily,
      &kDialogFamily,
      &kClipboardFamily,
      &kPartsFamily,
      &kImageFormatFamily,
      &kMenuFamily,
      &kPartKindsFamily,
      &kEditingFamily,
      &kTrayFamily,
      &kDrawFamily,
      &kImageFamily,
      &kPrintFamily,
      &kBrowserFamily,
      &kArithFamily,
      &kMathFamily,
      &kDatesFamily,
      &kDigestFamily,
      &kArraysFamily,
      &kTablesFamily,
      &kTableColumnsFamily,
      &kTableFindFamily,
      &kDictionariesFamily,
      &kStrMeasureFamily,
      &kStrCutFamily,
      &kStrCutBackFamily,
      &kStrReplaceFamily,
      &kStrFormatFamily,
      &kStrCharsFamily,
      &kStrTagsFamily,
      &kStrPathsFamily,
      &kStrBinaryFamily,
      &kCodesWidthFamily,
      &kCodesFamily,
      &kXmlFamily,
      &kWildcardFamily,
      &kRegexFamily,
      &kFilesFamily,
      &kFileOpsFamily,
      &kFileInfoFamily,
      &kFoldersFamily,
      &kListingFamily,
      &kHandlesFamily,
      &kPackedFamily,
      &kIniFamily,
      &kRegistryFamily,
      &kProcessFamily,
      &kSharedMemoryFamily,
      &kOsInfoFamily,
      &kWindowsFamily,
      &kAssociationFamily,
      &kArchiveFamily,
      &kHttpFamily,
      &kFtpFamily,
      &kMailFamily,
      &kDatabaseFamily,
      &kExcelFamily,
      &kWordFamily,
      &kTcpFamily,
      &kDdeFamily,
      &kMediaFamily,
  };
}

}  // namespace miro
