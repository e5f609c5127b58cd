// The command families of the Internet transfers, each registered from the
// table in its own file.
#pragma once
#include "core/interp.h"

namespace miro {

extern const CommandFamily kHttpFamily;  // cmd_http.cpp
extern const CommandFamily kFtpFamily;   // cmd_ftp.cpp
extern const CommandFamily kMailFamily;  // cmd_mail.cpp
extern const CommandFamily kTcpFamily;   // cmd_tcp.cpp
extern const CommandFamily kDdeFamily;   // cmd_dde.cpp

}  // namespace miro
