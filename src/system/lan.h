// The local network as Windows networking lists it, through libsmbclient
// (opened on first use; without it every listing is empty): workgroups
// and domains, the computers of one, and the shared folders of a computer.
//
// Workgroups and computers come from the network's browse service (a
// master browser found by NetBIOS, as Samba's nmbd provides); where no
// browse service answers, as on most networks of today, both lists are
// empty. Shared folders are asked of the computer itself and need no
// browse service. The client reads the user's ~/.smb/smb.conf (then the
// system's smb.conf) and logs on anonymously. Names are UTF-8.
#pragma once
#include <string>
#include <vector>

namespace miro::lan {

std::vector<std::string> Workgroups();
std::vector<std::string> Computers(const std::string& workgroup);
// The disk shares of a computer (a host name or address), without
// printers and the IPC share.
std::vector<std::string> Shares(const std::string& computer);

}  // namespace miro::lan
