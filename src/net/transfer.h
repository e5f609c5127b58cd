// The transfer engine behind HTTP, FTP and mail: one libcurl transfer runs
// to its end on the GUI thread while the event loop keeps running.
//
// The transfer is driven through libcurl's multi interface in short slices;
// between slices the host lets pending window messages run (timers keep
// firing, sockets are served, the window repaints; program events queue up
// and run at the next statement boundary, as during "待つ"). A transfer
// ends early when it is stopped ("中止" of the progress form, through
// StopRunningTransfer), when the program ends ("おわり", the window closed)
// or when a stop signal comes.
//
// Only one transfer command runs at a time: a second one started while the
// first is running (from anything the event loop runs) is refused with a
// clear error. Nothing here throws through a libcurl callback.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>

#include "core/interp.h"
#include "core/progress.h"

namespace miro::net {

// What became of one transfer.
struct TransferResult {
  CURLcode code = CURLE_OK;
  std::string error;     // libcurl's text for the failure, "" on success
  bool stopped = false;  // ended by a stop, not by the transfer itself
  bool ok() const { return code == CURLE_OK && !stopped; }
};

// A libcurl multi handle: it keeps the connections a session reuses (an FTP
// connection lives in its engine between commands).
class TransferEngine {
 public:
  TransferEngine();
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // Runs the easy handle to its end. Between slices of at most sliceMs
  // milliseconds `between` runs; when it returns false the transfer is
  // stopped (its connection is dropped).
  TransferResult Run(CURL* easy, const std::function<bool()>& between, int sliceMs = 20);

 private:
  CURLM* multi_;
};

// An easy handle with the settings every transfer shares: no proxy from the
// environment, no signals, the error buffer, a connect timeout.
struct EasyHandle {
  EasyHandle();
  ~EasyHandle();
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return easy; }
  // The error buffer's text, or libcurl's text for the code.
  std::string ErrorText(CURLcode code) const;

  CURL* easy;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

// The running transfer command of an interpreter: set up by each transfer
// command for its whole run and cleared when it ends, so that "中止" stops
// only the command that is running. Refuses to start while another runs.
class TransferCommand {
 public:
  explicit TransferCommand(TMiroBase& m);
  ~TransferCommand();
  TransferCommand(const TransferCommand&) = delete;
  TransferCommand& operator=(const TransferCommand&) = delete;

  // Runs one transfer of this command with the events running between its
  // slices; see TransferEngine::Run.
  TransferResult Run(TransferEngine& engine, CURL* easy);
  // Shows the progress form until the command ends, when the program wants
  // it (進行度表示ダイアログ); the bar follows the bytes of each transfer
  // that runs. With stoppable, its "中止" stops this command.
  void ShowProgress(const std::string& label, bool stoppable);
  // A new label (and bar position out of maximum) for the form, if shown.
  void Progress(const std::string& label, int64_t position = 0, int64_t maximum = 0);
  // The label the form takes once the next transfer's connection stands
  // (the server greeted, the login done), before its request is sent.
  void LabelWhenConnected(const std::string& label) { connectedLabel_ = label; }
  // Lets window messages run for ms milliseconds while the form shows, so
  // that its last label can be seen.
  void Linger(int ms);
  // True once the command was stopped or the program is ending.
  bool StopWanted() const;
  // True when the program is ending (a stop signal, "おわり"): the command
  // then gives up quietly, since nothing more of the program runs.
  bool ProgramEnding() const;

 private:
  void FollowTransfer(CURL* easy);
  void TakeConnectedLabel();

  TMiroBase& m_;
  std::string connectedLabel_;
  bool connected_ = false;
  std::unique_ptr<ProgressScope> progress_;
};

// What "中止" calls: stops the transfer command that is running, if any;
// false when none is running.
bool StopRunningTransfer(TMiroBase& m);

}  // namespace miro::net
