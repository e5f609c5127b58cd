// The transfer engine against a trickling HTTP server on a loopback
// address: "中止" stops only the running command, a second transfer command
// is refused while one runs, and a stopped download leaves no file.
#include "net/transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/host.h"
#include "core/interp.h"
#include "net/ftp.h"
#include "net/http.h"

namespace miro {
namespace {

// Counts the calls to ProcessEvents and runs a hook on each one. This lets a test act at a chosen
// round while a transfer waits on the network.
class EventHost : public SilentHost {
 public:
  void ProcessEvents() override {
    ++rounds;
    if (onEvents) onEvents();
  }
  int rounds = 0;
  std::function<void()> onEvents;
};

// Answers one request on 127.0.0.9 with a body that trickles for seconds.
class TrickleServer {
 public:
  TrickleServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.9", &a.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // done_ is set before join so that both the poll loop and the send loop end within one step of
  // 50 or 20 ms.
  ~TrickleServer() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Url() const { return "http://127.0.0.9:" + std::to_string(port_) + "/slow"; }

 private:
  // Polls with a 50 ms timeout instead of blocking in accept, so the thread sees done_ even when
  // no client connects. It then sends 250 chunks of 100 bytes, one every 20 ms: 25000 of the
  // announced 100000 bytes over about five seconds.
  void Serve() {
    pollfd p{fd_, POLLIN, 0};
    while (!done_ && ::poll(&p, 1, 50) == 0) {}
    if (done_) return;
    int c = ::accept(fd_, nullptr, nullptr);
    char buf[4096];
    ::recv(c, buf, sizeof buf, 0);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    std::string chunk(100, 'x');
    for (int i = 0; i < 250 && !done_; ++i) {
      if (::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// At round 3 a second TransferCommand must throw EMiro, and at round 10 the running command is
// stopped. The three-second bound is below the roughly five seconds the server trickles, so
// passing shows the stop cut the download short.
TEST(TransferTest, StopEndsOnlyTheRunningCommandAndLeavesNoFile) {
  EventHost host;
  TMiroBase m(host, {});
  EXPECT_FALSE(net::StopRunningTransfer(m));  // nothing runs: nothing to stop
  TrickleServer server;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "mirosoka-transfer-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string target = (dir / "slow.txt").string();
  bool refused = false;
  host.onEvents = [&] {
    if (host.rounds == 3) {
      try {
        net::TransferCommand second(m);
      } catch (const EMiro&) {
        refused = true;
      }
    }
    if (host.rounds == 10) {
      EXPECT_TRUE(net::StopRunningTransfer(m));
    }
  };
  auto start = std::chrono::steady_clock::now();
  {
    net::TransferCommand command(m);
    net::TransferResult r = net::http::Download(command, server.Url(), target);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.ok());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  // The stop was cleared with its command.
  EXPECT_FALSE(net::StopRunningTransfer(m));
  std::filesystem::remove_all(dir);
}

// Lines split at CRLF, LF or CR each become one field. In the values, & = and ~ are
// percent-encoded and a blank becomes +.
TEST(TransferTest, FormBodyEncodesEachLineAsOneField) {
  const std::pair<std::string, std::string> cases[] = {
      {"a=1\r\nb=x y", "a=1&b=x+y"},
      {"k=a&b=c\n", "k=a%26b%3Dc"},
      {"plain\rz=~", "plain&z=%7E"},
      {"", ""},
  };
  for (const auto& [lines, body] : cases) EXPECT_EQ(net::http::FormBody(lines), body) << lines;
}

TEST(TransferTest, WireUrlEncodesOnlyWhatCannotTravel) {
  EXPECT_EQ(net::http::WireUrl("http://h/a b%20c"), "http://h/a%20b%20c");
  EXPECT_EQ(net::http::WireUrl("http://h/\x96\xbc"), "http://h/%E5%90%8D");  // 名
}

TEST(TransferTest, PwdReplyGivesThePathWithDoubledQuotesMadeSingle) {
  const std::pair<std::string, std::string> cases[] = {
      {"257 \"/a/b\" is the current directory", "/a/b"},
      {"257 \"/say \"\"hi\"\"\" created", "/say \"hi\""},
      {"257 no quotes", ""},
      {"257 \"/unterminated", ""},
  };
  for (const auto& [reply, path] : cases) EXPECT_EQ(net::PathOfPwdReply(reply), path) << reply;
}

}  // namespace
}  // namespace miro
