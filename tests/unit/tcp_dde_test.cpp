/*
 * Checks three things: peer lookup in a table of "address,host" lines, service and host-name
 * lookups that find nothing, and the splitting of a command line into arguments. Each case pairs
 * an input with its expected result, so a changed rule shows up as the failing input.
 */
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "net/dde.h"
#include "net/tcp.h"

namespace miro {
namespace {

TEST(TcpPeers, AddressExactlyOrHostWithoutCaseFirstMatchWins) {
  // Entries keep blanks around one host, and the last has an empty host. The third repeats
  // localhost, so the case LOCALHOST, answered with index 0, shows that the first match wins.
  std::vector<std::string> table{"127.0.0.1,localhost", "127.0.0.2, Other.Host ",
                                 "127.0.0.3,localhost", "10.0.0.1,"};
  struct Case {
    const char* peer;
    int index;
  } cases[] = {
      {"127.0.0.1", 0},  {"LOCALHOST", 0},  {"other.host", 1}, {"127.0.0.3", 2},
      {"127.0.0.", -1},  {"10.0.0.1", 3},   {"", -1},          {"localhost,", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(tcp::FindPeer(table, c.peer), c.index) << c.peer;
  EXPECT_EQ(tcp::FindPeer({}, "x"), -1);
  // Only ASCII letters change case: the trail byte of a two-byte character
  // stays as it is.
  std::string host = SJ("ソフトa");
  EXPECT_EQ(tcp::FindPeer({"1.2.3.4," + host}, SJ("ソフトA")), 0);
}

TEST(TcpNames, UnknownServicesAndAddresses) {
  EXPECT_EQ(tcp::ServicePort("no-such-service-here"), 0);
  EXPECT_EQ(tcp::HostNameOf("not an address"), "");
}

TEST(DdeCommandLine, QuotesGroupBlanksSeparate) {
  using V = std::vector<std::string>;
  EXPECT_EQ(dde::SplitCommandLine(R"("/a b/prog" -x  "y z" w)"), (V{"/a b/prog", "-x", "y z", "w"}));
  EXPECT_EQ(dde::SplitCommandLine("  "), V{});
  EXPECT_EQ(dde::SplitCommandLine(R"(a "" b)"), (V{"a", "", "b"}));
  EXPECT_EQ(dde::SplitCommandLine(SJ("表 示")), (V{SJ("表"), SJ("示")}));
}

}  // namespace
}  // namespace miro
