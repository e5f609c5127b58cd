// One archive operation: naming the archive (its type from the extension,
// or from the contents), packing files into it, unpacking it into a folder,
// and making a self-extracting executable of an LZH archive. LZH is written
// by our own writer; everything else is read and (where it can be) written
// by libarchive. Failures throw ArchiveError with the reason in CP932; the
// last command line stays readable for the message around it.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/filelist.h"
#include "archive/options.h"

namespace miro::arc {

struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ArchiveFile {
 public:
  // `shown` is the name as the program wrote it (it goes into the command
  // line), `native` the file it stands for.
  void Name(const std::string& shown, const std::string& native);
  int Type() const { return type_; }

  ArchiverOptions options;
  const std::string& LastCommandLine() const { return lastCommandLine_; }

  // Packs what the lines name into a new archive, which replaces the old one
  // only once it is complete. Nothing happens when no file matches.
  void Pack(const FileLines& lines);
  // Unpacks everything into the folder (program path).
  void Unpack(const std::string& folder);
  // Writes the self-extracting executable `exe` (program path): the stub
  // (native path) followed by the archive and its trailer, with the run bit.
  void MakeSelfExtracting(const std::string& folder, const std::string& exe, const std::string& stub);

 private:
  void RequireArchiver() const;
  std::string shown_, native_;
  int type_ = kDetect;
  std::string lastCommandLine_;
};

// The type of an archive from its contents (kUnknown when nothing reads it).
int TypeFromContents(const std::string& native);

// Writes the LZH archive of the items at native; "" or the reason.
std::string WriteLzh(const std::string& native, const std::vector<PackItem>& items, bool store,
                     bool keepPaths, const std::string& shown);

}  // namespace miro::arc
