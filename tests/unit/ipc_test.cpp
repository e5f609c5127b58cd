/*
 * Tests the local IPC layer: frame encoding and the incremental FrameReader, socket file names,
 * the private socket folder under XDG_RUNTIME_DIR, and live Server/Client exchanges over Unix
 * sockets. The live tests cover handler failures, broken clients, stop signals and stale socket
 * files. A frame is a 4-byte big-endian length followed by the body, as Frame builds by hand. The
 * IpcSockets fixture gives each test its own runtime folder. Serving runs a PollLoop on a
 * background thread, so a Client on the test thread can wait for replies.
 */
#include "net/ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/stopsignal.h"
#include "net/editor_link.h"

namespace miro::ipc {
namespace {

// The char cast keeps the low byte of each shift, e.g. a length of 5 gives 00 00 00 05.
std::string Frame(uint32_t length, std::string_view rest) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
  out += rest;
  return out;
}

TEST(IpcFrames, RoundTripWholeAndByteByByte) {
  const Message cases[] = {
      {Kind::kExecute, "", "line"},
      {Kind::kExecute, "", ""},
      {Kind::kRequest, "item", ""},
      {Kind::kPoke, "\x95\x5C", std::string("a\0b\r\n", 5)},  // CP932 and a NUL
      {Kind::kReply, "", std::string(70000, 'x')},
      {Kind::kFailure, "", "why"},
  };
  for (const Message& m : cases) {
    std::string frame = EncodeFrame(m);
    FrameReader whole;
    whole.Feed(frame);
    EXPECT_EQ(whole.Next(), m);
    EXPECT_FALSE(whole.Next());
    EXPECT_TRUE(whole.Empty());

    FrameReader pieces;
    std::optional<Message> got;
    // Feeding one byte at a time proves Next returns nothing until the frame's final byte arrives.
    for (size_t i = 0; i < frame.size(); ++i) {
      EXPECT_FALSE(got) << "message complete before its last byte";
      pieces.Feed(frame.substr(i, 1));
      got = pieces.Next();
    }
    EXPECT_EQ(got, m);
  }
}

TEST(IpcFrames, SeveralFramesInOneRead) {
  Message a{Kind::kExecute, "", "pause"}, b{Kind::kRequest, "x", ""};
  FrameReader r;
  // The trailing 6 bytes start a third frame, so Next yields nothing more but the reader is not
  // Empty.
  r.Feed(EncodeFrame(a) + EncodeFrame(b) + EncodeFrame(a).substr(0, 6));
  EXPECT_EQ(r.Next(), a);
  EXPECT_EQ(r.Next(), b);
  EXPECT_FALSE(r.Next());
  EXPECT_FALSE(r.Empty());
}

TEST(IpcFrames, MalformedFramesAreRejected) {
  const std::string cases[] = {
      Frame(kMaxFrame + 1, ""),                              // too long: refused before it arrives
      Frame(4, std::string("E\0\0\0", 4)),                   // shorter than kind and item length
      Frame(5, std::string("Z\0\0\0\0", 5)),                 // unknown kind
      Frame(6, std::string("E\0\0\0\x02" "a", 6)),           // item longer than the frame
  };
  for (const std::string& bytes : cases) {
    FrameReader r;
    r.Feed(bytes);
    EXPECT_THROW(r.Next(), IpcError);
  }
  // kMaxFrame bytes of data plus the frame's own fields exceed the limit, so encoding refuses.
  EXPECT_THROW(EncodeFrame(Message{Kind::kExecute, "", std::string(kMaxFrame, 'x')}), IpcError);
}

TEST(IpcNames, SocketFileNames) {
  struct Case {
    const char* service;
    const char* topic;
    const char* file;
  } cases[] = {
      {"mirosoka", "command", "mirosoka.command.sock"},
      {"VezerEd", "Command", "vezered.command.sock"},
      {"a.b", "c/d", "a%2Eb.c%2Fd.sock"},
      {"mirosoka-12_3", "x y", "mirosoka-12_3.x%20y.sock"},
      {"\x95\x5C", "..", "%95%5C.%2E%2E.sock"},
  };
  // Names are lowercased, and any byte other than a letter, digit, "-" or "_" becomes "%" and two
  // hex digits. A single "." joins service and topic.
  for (const Case& c : cases) EXPECT_EQ(SocketFileName(c.service, c.topic), c.file);
}

TEST(EditorLink, SplitMacro) {
  struct Case {
    const char* macro;
    const char* command;
    const char* argument;
  } cases[] = {
      {"line", "line", ""},
      {"line vezered", "line", "vezered"},
      {"break   vezered  ", "break", "vezered"},
      {"row 12", "row", "12"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    auto [command, argument] = SplitMacro(c.macro);
    EXPECT_EQ(command, c.command) << c.macro;
    EXPECT_EQ(argument, c.argument) << c.macro;
  }
}

// Each test gets its own XDG_RUNTIME_DIR.
class IpcSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ipc_test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    runtime_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // hadOld_ tells an unset variable apart from an empty one, so TearDown can restore either.
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime_);
  }
  // The folder SocketFolder is expected to create and return.
  std::string Folder() const { return runtime_ + "/mirosoka-dde"; }

  std::string runtime_, saved_;
  bool hadOld_ = false;
};

// Keeps the permission bits, setuid, setgid and sticky included; gives -1 if stat fails.
int ModeOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

TEST_F(IpcSockets, FolderIsPrivate) {
  EXPECT_EQ(SocketFolder(), Folder());
  EXPECT_EQ(ModeOf(Folder()), 0700);
  chmod(Folder().c_str(), 0755);
  SocketFolder();
  EXPECT_EQ(ModeOf(Folder()), 0700) << "a looser folder is tightened";

  std::filesystem::remove_all(Folder());
  // The link points at the runtime folder itself, which would otherwise pass as a folder.
  std::filesystem::create_directory_symlink(runtime_, Folder());
  EXPECT_THROW(SocketFolder(), IpcError) << "a symbolic link is not our folder";
  std::filesystem::remove(Folder());
  { FILE* f = fopen(Folder().c_str(), "w"); fclose(f); }
  EXPECT_THROW(SocketFolder(), IpcError) << "a file is not a folder";
}

// A server driven by a poll loop on its own thread.
class Serving {
 public:
  // The server is opened before the thread starts, so its socket already listens when a client
  // connects. The 20 ms poll timeout bounds how long stop_ goes unchecked.
  Serving(const char* service, Handler handler) {
    server.Open(service, "command", loop.AsWatcher(), std::move(handler));
    thread_ = std::thread([this] {
      while (!stop_) loop.RunOnce(20);
    });
  }
  // The thread is joined before Close, so the loop never runs while the server is closing.
  ~Serving() {
    stop_ = true;
    thread_.join();
    server.Close();
  }
  PollLoop loop;
  Server server;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(IpcSockets, ExecuteRequestPokeAndFailure) {
  std::atomic<int> thenRan{0};
  std::string received;
  Serving s("svc", [&](const Message& m) -> Reply {
    switch (m.kind) {
      case Kind::kExecute:
        received = m.data;
        // The third member is a callback run after the reply. thenRan counts how many times it
        // ran.
        return {true, "", [&] { ++thenRan; }};
      case Kind::kRequest:
        return {true, "value of " + m.item, nullptr};
      case Kind::kPoke:
        if (m.data.empty()) throw std::runtime_error("no data");
        return {};
      default:
        return {false, "?", nullptr};
    }
  });
  // The socket file is readable and writable only by its owner.
  EXPECT_EQ(ModeOf(s.server.Path()) & 0777, 0600);
  Client c;
  c.Connect("SVC", "command");  // names are compared without case
  c.Execute("row 3");
  EXPECT_EQ(c.Request("x"), "value of x");
  c.Poke("item", "data");
  // An empty poke makes the handler throw, and the client sees the negative reply as an IpcError.
  EXPECT_THROW(c.Poke("item", ""), IpcError) << "a handler's exception is a negative reply";
  ASSERT_TRUE(c.IsConnected()) << "a negative reply keeps the link";
  c.Execute("again");
  c.Close();
  EXPECT_EQ(received, "again");
  // Polls for up to about a second, because the callbacks run on the server thread after the
  // client already has its reply.
  for (int i = 0; i < 100 && thenRan < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(thenRan, 2);
}

TEST_F(IpcSockets, MissingServiceAndBrokenClient) {
  Client c;
  // Connect throws, while ConnectWithin gives up after 50 ms and returns false.
  EXPECT_THROW(c.Connect("nobody", "command"), IpcError);
  EXPECT_FALSE(c.ConnectWithin("nobody", "command", 50));

  // A client that sends garbage is dropped; the server goes on serving.
  Serving s("svc", [](const Message&) { return Reply{}; });
  int raw = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, s.server.Path().c_str());
  ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A length of 0xFFFFFFFF exceeds kMaxFrame, so the server rejects the frame.
  ASSERT_EQ(write(raw, "\xFF\xFF\xFF\xFF", 4), 4);
  char byte;
  // A read of 0 bytes is end of file: the server has closed this connection.
  EXPECT_EQ(read(raw, &byte, 1), 0) << "the server closes a broken link";
  close(raw);
  c.Connect("svc", "command");
  EXPECT_NO_THROW(c.Execute("line"));
}

TEST_F(IpcSockets, AStopSignalEndsTheWaitForAReply) {
  InstallStopSignals();
  ResetStopSignal();
  // Because this loop is never run, the request is never answered.
  PollLoop silent;  // never run: the request is never answered
  Server server;
  server.Open("svc", "command", silent.AsWatcher(), [](const Message&) { return Reply{}; });
  Client c;
  c.Connect("svc", "command");
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::raise(SIGTERM);
  });
  try {
    // The 60-second timeout must not be reached: SIGTERM at about 100 ms has to end the wait with
    // an error that mentions "signal".
    c.Execute("line", 60000);
    ADD_FAILURE() << "no reply came, yet Execute returned";
  } catch (const IpcError& e) {
    EXPECT_NE(std::string(e.what()).find("signal"), std::string::npos) << e.what();
  }
  signaller.join();
  EXPECT_FALSE(c.IsConnected());
  // Clears the stop state so later tests do not start already stopped.
  ResetStopSignal();
}

TEST_F(IpcSockets, StaleSocketIsReplacedLiveOneIsNot) {
  // A socket file whose server has gone.
  std::string path = SocketPath("svc", "command");
  int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  // bind creates the socket file, and close without unlink leaves it with nobody listening.
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(dead);
  ASSERT_TRUE(std::filesystem::is_socket(path));

  PollLoop loop;
  Server first;
  // The first Open replaces the stale file. A second Open of the same name fails while that server
  // is live.
  ASSERT_NO_THROW(first.Open("svc", "command", loop.AsWatcher(), [](const Message&) { return Reply{}; }));
  Server second;
  EXPECT_THROW(second.Open("svc", "command", loop.AsWatcher(), [](const Message&) { return Reply{}; }),
               IpcError);
  EXPECT_TRUE(std::filesystem::is_socket(path)) << "the live server keeps its file";
  auto listed = ListServices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], std::make_pair(std::string("svc"), std::string("command")));
  first.Close();
  EXPECT_FALSE(std::filesystem::exists(path)) << "closing removes the file";
}

TEST_F(IpcSockets, CloseKeepsAFileThatIsNoLongerOurs) {
  PollLoop loop;
  Server a;
  a.Open("svc", "command", loop.AsWatcher(), [](const Message&) { return Reply{}; });
  std::string path = a.Path();
  // After the removal, b binds a new socket at the same path. a.Close must see that the file is no
  // longer its own and leave it.
  std::filesystem::remove(path);  // someone took the name over
  Server b;
  b.Open("svc", "command", loop.AsWatcher(), [](const Message&) { return Reply{}; });
  a.Close();
  EXPECT_TRUE(std::filesystem::is_socket(path));
}

}  // namespace
}  // namespace miro::ipc
