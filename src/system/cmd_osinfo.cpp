// What the system tells about the user, the computer, hosts and drives.
#include "core/paths.h"
#include "core/sjis.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/osinfo.h"

namespace miro {
namespace {

void SetText(TMiroBase& m, const std::string& utf8) { m.SetResult(Utf8ToSjis(utf8), "s"); }

void UserName(TMiroBase& m) { SetText(m, osinfo::UserName()); }

void ComputerName(TMiroBase& m) { SetText(m, osinfo::ComputerName()); }

void IPAddress(TMiroBase& m) {
  std::string address = osinfo::FirstIPv4(SjisToUtf8(m.GetArgString()));
  m.SetResult(address.empty() ? "(N/A)" : address, "s");
}

void DriveType(TMiroBase& m) {
  std::string drive(files::TrimControl(m.GetArgString()));
  if (drive.size() == 1) drive += ":\\";
  static const char* const kWords[] = {"存在しない", "リムーバブルディスク", "固定", "リモート",
                                       "CD-ROM", "RAMディスク", "判別不能"};
  auto kind = osinfo::KindOfDrive(OsPath(drive));
  m.SetResult(Utf8ToSjis(kWords[static_cast<int>(kind)]), "s");
}

constexpr CommandDef kCommands[] = {
    {"ユーザー名取得", "", 366, UserName},
    {"コンピューター名取得", "", 367, ComputerName},
    {"IPアドレス取得", "?の", 368, IPAddress},
    {"ドライブ種類判定", "?の", 353, DriveType},
};

}  // namespace

const CommandFamily kOsInfoFamily{"osinfo", kCommands, {}};

}  // namespace miro
