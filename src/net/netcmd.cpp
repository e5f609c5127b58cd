/*
 * Two helpers for the transfer commands: reading a system variable, giving "" when it is absent,
 * and wrapping text in double quotes.
 */
#include "net/netcmd.h"

namespace miro::net {

std::string Setting(TMiroBase& m, const std::string& cp932Name) {
  THashNode* w = m.Lookup(cp932Name, false);
  return w ? w->GetValue() : std::string();
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

}  // namespace miro::net
