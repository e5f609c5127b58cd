// The command families of the files and system subsystem, each registered
// from the table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kFilesFamily;     // cmd_files.cpp
extern const CommandFamily kFileOpsFamily;   // cmd_fileops.cpp
extern const CommandFamily kFileInfoFamily;  // cmd_fileinfo.cpp
extern const CommandFamily kFoldersFamily;   // cmd_folders.cpp
extern const CommandFamily kListingFamily;   // cmd_listing.cpp
extern const CommandFamily kHandlesFamily;   // cmd_handles.cpp
extern const CommandFamily kPackedFamily;    // cmd_packed.cpp
extern const CommandFamily kIniFamily;       // cmd_ini.cpp
extern const CommandFamily kRegistryFamily;  // cmd_registry.cpp
extern const CommandFamily kProcessFamily;   // cmd_process.cpp
extern const CommandFamily kSharedMemoryFamily;  // cmd_shared.cpp
extern const CommandFamily kOsInfoFamily;    // cmd_osinfo.cpp
extern const CommandFamily kWindowsFamily;   // cmd_windows.cpp
extern const CommandFamily kAssociationFamily;  // cmd_assoc.cpp

}  // namespace miro
