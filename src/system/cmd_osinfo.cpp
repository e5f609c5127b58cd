// What the system tells about the user, the computer, hosts and drives.
#include "core/paths.h"
#include "core/sjis.h"
#include "system/families.h"
#include "system/fileops.h"
#include "system/lan.h"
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

std::string Lines(const std::vector<std::string>& items, const std::string& prefix) {
  std::string out;
  for (const std::string& item : items) out += prefix + Utf8ToSjis(item) + "\r\n";
  return out;
}

// The computers of domain D as "\\NAME" lines (D + "\\NAME" with the
// domain); for no domain, those of every domain.
std::string ComputerLines(TMiroBase& m, std::string domain, bool withDomain) {
  if (!domain.empty()) return Lines(lan::Computers(SjisToUtf8(domain)), (withDomain ? domain : "") + "\\\\");
  std::string all;
  for (const std::string& d : lan::Workgroups()) {
    std::string name = Utf8ToSjis(d);
    if (files::TrimControl(name).empty()) continue;
    all += std::string(files::TrimControl(ComputerLines(m, name, withDomain))) + "\r\n";
  }
  return std::string(files::TrimControl(all));
}

void Computers(TMiroBase& m, bool withDomain) {
  std::string domain = m.GetArgString();
  if (m.SoreInserted) domain.clear();
  m.SetResult(ComputerLines(m, domain, withDomain), "s");
}

void ListComputers(TMiroBase& m) { Computers(m, false); }
void ListComputersWithDomain(TMiroBase& m) { Computers(m, true); }

void ListDomains(TMiroBase& m) { m.SetResult(Lines(lan::Workgroups(), ""), "s"); }

void ListShares(TMiroBase& m) {
  std::string computer = m.GetArgString();
  if (computer.rfind("\\\\", 0) != 0) computer = "\\\\" + computer;
  m.SetResult(Lines(lan::Shares(SjisToUtf8(computer.substr(2))), computer + "\\"), "s");
}

constexpr CommandDef kCommands[] = {
    {"ユーザー名取得", "", 366, UserName, "Returns the name of the logged-on user."},
    {"コンピューター名取得", "", 367, ComputerName, "Returns the name of this computer."},
    {"IPアドレス取得", "?の", 368, IPAddress,
     "Returns the first IPv4 address of the host name の, or (N/A)."},
    {"ドライブ種類判定", "?の", 353, DriveType,
     "Returns the kind of the drive or path の: 固定, リムーバブルディスク, CD-ROM, リモート, RAMディスク, 存在しない ..."},
    {"ネットワークコンピューター列挙", "?の", 354, ListComputers,
     "Returns the computers of the network domain の (all domains when empty), one per line."},
    {"ネットワークコンピューター列挙ドメイン付き", "?の", 370, ListComputersWithDomain,
     "Returns the computers of the domain の, each preceded by its domain, one per line."},
    {"ネットワークドメイン列挙", "", 372, ListDomains,
     "Returns the domains and workgroups of the network, one per line."},
    {"共有フォルダ列挙", "?の", 355, ListShares,
     "Returns the shared folders of the computer の as \\\\COMPUTER\\share lines."},
};

}  // namespace

const CommandFamily kOsInfoFamily{"osinfo", kCommands, {}};

}  // namespace miro
