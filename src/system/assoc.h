// File associations on the desktop: what stands beside the registry keys
// of an association so that file managers open the files with the program.
//
// For an extension EXT (CP932, without its dot) the association is
//   - $XDG_DATA_HOME/applications/mirosoka-ID.desktop, a hidden entry that
//     runs the program with the file;
//   - the file's MIME type: the one the shared MIME database gives "*.EXT",
//     or else application/x-mirosoka-ID, declared in
//     $XDG_DATA_HOME/mime/packages/mirosoka-ID.xml;
//   - that entry as the type's default in $XDG_CONFIG_HOME/mimeapps.list
//     ("Default Applications", and listed under "Added Associations");
//   - the desktop and MIME databases brought up to date when
//     update-desktop-database and update-mime-database exist.
// ID is EXT in lower case with every byte other than a-z, 0-9, "-" and "+"
// written as "_" and two hexadecimal digits. Removing undoes
// exactly these; other entries of mimeapps.list stay as they were.
#pragma once
#include <string>

namespace miro::assoc {

struct Association {
  std::string extension;    // CP932, no dot
  std::string description;  // CP932
  std::string program;      // native path of the program
  std::string runtime;      // native path of this runtime, for program files (.mrk)
};

std::string IdOf(const std::string& extension);

// The MIME type files "*.EXT" have in the shared MIME database, or "".
std::string KnownMimeType(const std::string& extension);

// False when a file could not be written.
bool Install(const Association& a);
void Remove(const std::string& extension);

}  // namespace miro::assoc
