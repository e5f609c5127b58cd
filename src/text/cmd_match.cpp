// "マッチ": a wildcard pattern matched against the beginning of a variable's
// text; the variable keeps what lies behind the match.
#include <optional>

#include "core/sjis.h"
#include "text/families.h"
#include "text/strcmd.h"
#include "text/wildcard.h"

namespace miro {
namespace {

using namespace strcmd;

// Bytes 0x00-0x20 off both ends.
std::string TrimControlBytes(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(b, e - b));
}

// それ := the matched part and every picked-up text, one per line.
void MatchWildcard(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  VariableArg var = VariableArg::Pop(m);
  if (pattern.empty()) return SetText(m, "");
  std::string value = var.Value();
  if (!var.IsWord() && value.empty()) ArgumentError(m);
  std::optional<wildcard::PrefixMatch> found;
  try {
    found = wildcard::MatchPrefix(pattern, value);
  } catch (const wildcard::WildcardError& e) {
    m.Raise(SJ("マッチでエラー。") + e.what());
  }
  if (!found) return SetText(m, "");
  std::string lines = found->matched + "\r\n";
  for (const std::string& p : found->pickups) lines += p + "\r\n";
  SetText(m, TrimControlBytes(lines));
  var.Store(std::move(found->rest));
}

constexpr CommandDef kCommands[] = {
    {"マッチ", "?を,?で", 374, MatchWildcard,
     "Returns the part of the を text that the wildcard pattern で matches at its start."},
};

}  // namespace

const CommandFamily kWildcardFamily{"patterns.wildcard", kCommands, {}};

}  // namespace miro
