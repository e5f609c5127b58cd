// The debug dialog of GUI mode ("デバッグダイアログ"): the current line, the
// run-control list, the variable grid with its filters and find box, the
// program text, and the buttons that decide how the program goes on. It is
// made once and reused, so the filters and the find box keep their state
// from one showing to the next.
#pragma once
#include <QDialog>

#include "core/debug_view.h"
#include "core/host.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace miro {

class MainWindow;

class DebugDialog : public QDialog {
 public:
  explicit DebugDialog(MainWindow& mainWindow);
  // Shows the picture modally; how the user left the dialog.
  DebugChoice Run(const DebugView& view);

 private:
  void Build();
  DebugFilter Filter() const;
  void FillGrid();
  void ApplyFind();
  void ShowCode();
  void ShowSelectedValue();
  void SystemTicked(bool on);
  void Finish(DebugChoice choice);
  void Clear();

  MainWindow& mainWindow_;
  const DebugView* view_ = nullptr;
  DebugChoice choice_ = DebugChoice::kClosed;
  QLabel* lineLabel_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QCheckBox* locals_ = nullptr;
  QCheckBox* parts_ = nullptr;
  QCheckBox* system_ = nullptr;
  QLineEdit* level_ = nullptr;
  QLineEdit* find_ = nullptr;
  QListWidget* runControl_ = nullptr;
  QPlainTextEdit* code_ = nullptr;
};

}  // namespace miro
