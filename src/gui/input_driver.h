// Simulated user input (MIROSOKA_EVENTS): a UTF-8 file of actions, one per
// line, performed as real Qt input each time the program is idle (its main
// text has ended, or it waits in 待機 or 待つ, or a modal window of its own
// is open) and the events of the previous action have run:
//
//   click PART [X Y] | dblclick PART | rclick PART   mouse clicks
//   type PART TEXT       focus and type (non-ASCII as input-method text)
//   key PART KEY         one key in Qt's key-sequence names (Ctrl+A, F5)
//   select PART N        choose item N (1 = first) as a click would
//   menu PART            choose a menu item
//   drop PART F[;F...]   drop files
//   tray click|rclick    click the task-tray icon (left or right button)
//   close [PART]         close the main window (or a form) as its close box would
//   dialogtype TEXT      type into the focused field of the open modal dialog
//   dialogkey KEY        one key there
//   dialogdump FILE      write what the open modal dialog (else a dialog shown
//                        without being modal, such as the progress form)
//                        shows: its title, client size, labels, fields, list
//                        items ("item*" when selected) and buttons, one per
//                        line, UTF-8
//   button TEXT          click the button with that caption ("&" and a
//                        trailing "(&X)" left out) in a window that is no
//                        part, such as "中止" of the progress form
//   progresslog FILE     from now on write to FILE each change of what the
//                        progress form shows ("title: T", "stop: on|off",
//                        "label: L", "end"; see ProgressForm::watcher)
//   wait MS              let MS milliseconds pass
//   shot PART FILE       save what the part shows as a PNG file
//
// Blank lines and lines starting with "#" are ignored; 母艦 is the main
// window. While actions remain the program has an event source. A line that
// cannot be performed ends the run: a message naming the line on standard
// error and exit status 2.
#pragma once
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/interp.h"

namespace miro {

class InputApi;
class QtHost;
struct Part;

class InputDriver : public QObject {
 public:
  // Reads the file named by MIROSOKA_EVENTS; nothing to do when unset.
  InputDriver(TMiroBase& m, QtHost& host);
  ~InputDriver() override;
  bool active() const { return active_; }

 private:
  struct Line {
    int number;
    std::string text;  // UTF-8
  };
  void ScheduleTick();
  void Tick();
  bool Idle() const;
  void Perform(const Line& line);
  [[noreturn]] void Fail(const Line& line, const std::string& why);
  Part& PartNamed(const Line& line, const std::string& utf8Name);
  void Finish();

  TMiroBase& m_;
  QtHost& host_;
  std::unique_ptr<InputApi> input_;  // from libmiro_input.so
  std::vector<Line> lines_;
  size_t next_ = 0;
  bool active_ = false;
  bool performing_ = false;
  int performLevel_ = 0;  // event-loop level of the action being performed
  qint64 waitUntil_ = 0;
  bool tickPending_ = false;
};

}  // namespace miro
