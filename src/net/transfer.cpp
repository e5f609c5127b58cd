/*
 * Runs one libcurl transfer at a time per interpreter through a multi handle, letting window
 * messages run between short poll slices. TransferCommand marks its interpreter's RunState as
 * running for its whole lifetime. StopRunningTransfer only sets a flag, which the between-slices
 * callback reads, so a stop takes effect at the next slice boundary. TransferCommand::Run adds a
 * pre-request hook when a connected label waits. It then hands TransferEngine::Run a callback that
 * applies that label, moves the bar or processes events, and answers whether to go on. EasyHandle
 * gives each transfer the shared options and the error buffer that ErrorText reads.
 */
#include "net/transfer.h"

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "core/sjis.h"
#include "net/curl_api.h"

namespace miro::net {
namespace {

// Per-interpreter flags: running while a TransferCommand lives; stopRequested is set by
// StopRunningTransfer and reset whenever a command starts or ends.
struct RunState {
  bool running = false;
  bool stopRequested = false;
};

// Keyed by interpreter: tests and the fuzzer run several in one process.
RunState& RunStateOf(TMiroBase& m) {
  // operator[] makes a zeroed entry on an interpreter's first lookup, so a new interpreter starts
  // not running and not stopped.
  static std::map<const TMiroBase*, RunState> states;
  return states[&m];
}

// libcurl calls this once the connection stands, just before the request goes out; it only sets
// the bool given as CURLOPT_PREREQDATA and lets the request proceed.
int OnRequestReady(void* connected, char*, char*, int, int) {
  *static_cast<bool*>(connected) = true;
  return CURL_PREREQFUNC_OK;
}

}  // namespace

TransferEngine::TransferEngine() {
  multi_ = Curl().multi_init();
  if (!multi_) throw std::runtime_error("curl_multi_init failed");
}

TransferEngine::~TransferEngine() { Curl().multi_cleanup(multi_); }

TransferResult TransferEngine::Run(CURL* easy, const std::function<bool()>& between, int sliceMs) {
  TransferResult result;
  // A handle that cannot be added never runs; the failure is reported as CURLE_FAILED_INIT with
  // the multi handle's error text.
  CURLMcode added = Curl().multi_add_handle(multi_, easy);
  if (added != CURLM_OK) {
    result.code = CURLE_FAILED_INIT;
    result.error = Curl().multi_strerror(added);
    return result;
  }
  bool finished = false;
  while (!finished) {
    int running = 0;
    CURLMcode mc = Curl().multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
      result.code = CURLE_FAILED_INIT;
      result.error = Curl().multi_strerror(mc);
      break;
    }
    int left = 0;
    // Drains every queued message; only the completion of this easy handle ends the loop, and its
    // CURLcode becomes the result.
    while (CURLMsg* msg = Curl().multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        result.code = msg->data.result;
        finished = true;
      }
    }
    if (finished) break;
    // Waits up to sliceMs for socket activity before calling between; a false answer leaves code
    // at CURLE_OK but sets stopped, so ok() is false.
    Curl().multi_poll(multi_, nullptr, 0, sliceMs, nullptr);
    if (!between()) {
      result.stopped = true;
      break;
    }
  }
  // Runs on every exit path, so the multi handle never keeps a finished or stopped transfer.
  Curl().multi_remove_handle(multi_, easy);
  return result;
}

EasyHandle::EasyHandle() {
  easy = Curl().easy_init();
  if (!easy) throw std::runtime_error("curl_easy_init failed");
  Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  // Keeps libcurl from using signals for its timeouts.
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Proxy settings of the environment are not the program's: never used.
  Curl().easy_setopt(easy, CURLOPT_PROXY, "");
  // "*" exempts every host from proxying, so a proxy named in the environment is never used
  // either.
  Curl().easy_setopt(easy, CURLOPT_NOPROXY, "*");
  Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  // A mail or FTP server that stops answering ends the command.
  Curl().easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
}

EasyHandle::~EasyHandle() { Curl().easy_cleanup(easy); }

std::string EasyHandle::ErrorText(CURLcode code) const {
  // libcurl's detailed message wins when it wrote one; otherwise the generic text for the code.
  if (errorBuffer[0]) return errorBuffer;
  return Curl().easy_strerror(code);
}

TransferCommand::TransferCommand(TMiroBase& m) : m_(m) {
  RunState& s = RunStateOf(m);
  // Refuses a command started while another runs, for instance from a handler that the event loop
  // runs between slices.
  if (s.running) m.Raise(SJ("通信中です。通信の命令が終わるまで、別の通信の命令は実行できません。"));
  s.running = true;
  s.stopRequested = false;
}

TransferCommand::~TransferCommand() {
  RunState& s = RunStateOf(m_);
  s.running = false;
  s.stopRequested = false;
}

bool TransferCommand::ProgramEnding() const { return m_.Stop || g_stopSignal; }

bool TransferCommand::StopWanted() const { return RunStateOf(m_).stopRequested || ProgramEnding(); }

TransferResult TransferCommand::Run(TransferEngine& engine, CURL* easy) {
  // Errors never leave the event loop's callbacks; a failure of the event
  // loop itself stops the transfer rather than unwinding through libcurl.
  connected_ = false;
  // connected_ is reset first so the flag from an earlier transfer of this command cannot apply
  // the new label; the hook is installed only when a label waits.
  if (!connectedLabel_.empty()) {
    Curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnRequestReady);
    Curl().easy_setopt(easy, CURLOPT_PREREQDATA, &connected_);
  }
  TransferResult r = engine.Run(easy, [this, easy] {
    try {
      TakeConnectedLabel();
      // With a form shown, FollowTransfer moves the bar, which lets messages run; otherwise events
      // are processed directly. Any exception stops the transfer instead of propagating.
      if (progress_ && progress_->Shown()) FollowTransfer(easy);
      else m_.host.ProcessEvents();
    } catch (...) {
      return false;
    }
    return !StopWanted();
  });
  TakeConnectedLabel();  // a transfer done within its first slice
  return r;
}

void TransferCommand::TakeConnectedLabel() {
  if (!connected_ || connectedLabel_.empty()) return;
  // The label is moved out and cleared, so each LabelWhenConnected applies once; Progress ignores
  // it when no form shows.
  std::string label = std::move(connectedLabel_);
  connectedLabel_.clear();
  Progress(label);
}

void TransferCommand::Linger(int ms) {
  if (!progress_) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Polls events every 5 ms until the time is up, so Linger(500) makes about 100 passes; it ends
  // early when the program is ending.
  while (!ProgramEnding() && std::chrono::steady_clock::now() < until) {
    m_.host.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TransferCommand::ShowProgress(const std::string& label, bool stoppable) {
  std::function<void()> stop;
  // The button only sets the flag through StopRunningTransfer; the running loop notices it after
  // its current slice.
  if (stoppable) stop = [&m = m_] { StopRunningTransfer(m); };
  progress_ = std::make_unique<ProgressScope>(m_, label, 0, std::move(stop));
  // When no form appears, progress_ is dropped so later Progress, Linger and FollowTransfer calls
  // do nothing.
  if (!progress_->Shown()) progress_.reset();
}

void TransferCommand::Progress(const std::string& label, int64_t position, int64_t maximum) {
  if (!progress_) return;
  progress_->SetMaximum(maximum);
  progress_->Step(position, label);
}

// The bar: bytes moved out of those expected (downloads, else uploads);
// moving it lets pending window messages run.
void TransferCommand::FollowTransfer(CURL* easy) {
  curl_off_t done = 0, total = 0, sent = 0, toSend = 0;
  Curl().easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &done);
  Curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  Curl().easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
  Curl().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &toSend);
  // Upload counts stand in only when nothing was downloaded and no download length is known; an
  // upload of 1000 bytes with 400 sent gives done 400 and total 1000.
  if (done == 0 && total <= 0 && (sent > 0 || toSend > 0)) {
    done = sent;
    total = toSend;
  }
  // An unknown length (libcurl reports -1) gives maximum 0.
  progress_->SetMaximum(total > 0 ? total : 0);
  progress_->Step(done);
}

bool StopRunningTransfer(TMiroBase& m) {
  RunState& s = RunStateOf(m);
  // Nothing changes when no command runs.
  if (!s.running) return false;
  s.stopRequested = true;
  return true;
}

}  // namespace miro::net
