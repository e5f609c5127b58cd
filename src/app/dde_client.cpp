// mirosoka-dde: talks to a running program, or to anything else that offers
// a service and topic over the runtime's local sockets (docs/ipc.md).
//
//   mirosoka-dde [options] SERVICE TOPIC MACRO...      execute a macro
//   mirosoka-dde [options] -request SERVICE TOPIC ITEM print an item's value
//   mirosoka-dde [options] -poke SERVICE TOPIC ITEM DATA
//   mirosoka-dde [options] -listen SERVICE TOPIC       offer a topic, print what comes
//   mirosoka-dde -list                                 the services and topics offered
//
// Options: -wait S (wait up to S seconds for the service to appear),
// -timeout S (wait up to S seconds for a reply, default 5; with -listen, the
// time to listen), -count N (with -listen: end after N messages), -raw (send
// and print bytes as they are; by default the command line and the output
// are UTF-8 and the wire carries CP932).
//
// Exit status: 0 done, 1 the other side said no, 2 bad usage or a broken
// link, 3 no such service.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "net/ipc.h"

namespace {

using namespace miro;

struct Options {
  std::string mode = "execute";
  double waitSeconds = 0;
  double timeoutSeconds = -1;
  long count = -1;
  bool raw = false;
  std::vector<std::string> words;
};

const char kUsage[] =
    "usage: mirosoka-dde [-wait S] [-timeout S] [-raw] SERVICE TOPIC MACRO...\n"
    "       mirosoka-dde [options] -request SERVICE TOPIC ITEM\n"
    "       mirosoka-dde [options] -poke SERVICE TOPIC ITEM DATA\n"
    "       mirosoka-dde [-timeout S] [-count N] [-raw] -listen SERVICE TOPIC\n"
    "       mirosoka-dde -list\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "-wait" && hasValue) {
      if (!ParseNumber(argv[++i], o.waitSeconds)) return false;
    } else if (a == "-timeout" && hasValue) {
      if (!ParseNumber(argv[++i], o.timeoutSeconds)) return false;
    } else if (a == "-count" && hasValue) {
      double n;
      if (!ParseNumber(argv[++i], n)) return false;
      o.count = static_cast<long>(n);
    } else if (a == "-raw") {
      o.raw = true;
    } else if (a == "-request" || a == "-poke" || a == "-listen" || a == "-list") {
      o.mode = a.substr(1);
    } else if (a == "--") {
      for (++i; i < argc; ++i) o.words.push_back(argv[i]);
    } else {
      o.words.push_back(a);
    }
  }
  size_t need = o.mode == "list" ? 0 : o.mode == "listen" ? 2 : o.mode == "poke" ? 4 : 3;
  if (o.mode == "execute") return o.words.size() >= need;
  return o.words.size() == need;
}

std::string ToWire(const Options& o, const std::string& text) {
  return o.raw ? text : Utf8ToSjis(text);
}

std::string FromWire(const Options& o, const std::string& bytes) {
  return o.raw ? bytes : SjisToUtf8(bytes);
}

void PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int List() {
  for (auto& [service, topic] : ipc::ListServices()) PrintLine(service + " " + topic);
  return 0;
}

int Listen(const Options& o) {
  ipc::PollLoop loop;
  ipc::Server server;
  long received = 0;
  server.Open(ToWire(o, o.words[0]), ToWire(o, o.words[1]), loop.AsWatcher(),
              [&](const ipc::Message& m) {
                ++received;
                switch (m.kind) {
                  case ipc::Kind::kExecute:
                    PrintLine("execute: " + FromWire(o, m.data));
                    break;
                  case ipc::Kind::kRequest:
                    PrintLine("request: " + FromWire(o, m.item));
                    break;
                  default:
                    PrintLine("poke: " + FromWire(o, m.item) + ": " + FromWire(o, m.data));
                }
                return ipc::Reply{};
              });
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(
                                     static_cast<int64_t>(o.timeoutSeconds * 1000));
  while (o.count < 0 || received < o.count) {
    int wait = 1000;
    if (o.timeoutSeconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      wait = static_cast<int>(std::min<int64_t>(left.count(), 1000));
    }
    loop.RunOnce(wait);
  }
  return 0;
}

int Talk(const Options& o) {
  ipc::Client client;
  const std::string service = ToWire(o, o.words[0]);
  const std::string topic = ToWire(o, o.words[1]);
  if (!client.ConnectWithin(service, topic, static_cast<int>(o.waitSeconds * 1000))) {
    std::fprintf(stderr, "mirosoka-dde: no server offers %s %s\n", o.words[0].c_str(),
                 o.words[1].c_str());
    return 3;
  }
  int timeoutMs = o.timeoutSeconds < 0 ? 5000 : static_cast<int>(o.timeoutSeconds * 1000);
  ipc::Message request;
  if (o.mode == "request") {
    request = {ipc::Kind::kRequest, ToWire(o, o.words[2]), {}};
  } else if (o.mode == "poke") {
    request = {ipc::Kind::kPoke, ToWire(o, o.words[2]), ToWire(o, o.words[3])};
  } else {
    std::string macro;
    for (size_t i = 2; i < o.words.size(); ++i) macro += (i > 2 ? " " : "") + o.words[i];
    request = {ipc::Kind::kExecute, {}, ToWire(o, macro)};
  }
  ipc::Message reply = client.Send(request, timeoutMs);
  if (reply.kind == ipc::Kind::kFailure) {
    std::fprintf(stderr, "mirosoka-dde: %s\n", FromWire(o, reply.data).c_str());
    return 1;
  }
  if (!reply.data.empty()) PrintLine(FromWire(o, reply.data));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) return Usage();
  try {
    if (o.mode == "list") return List();
    if (o.mode == "listen") return Listen(o);
    return Talk(o);
  } catch (const ipc::IpcError& e) {
    std::fprintf(stderr, "mirosoka-dde: %s\n", e.what());
    return 2;
  }
}
