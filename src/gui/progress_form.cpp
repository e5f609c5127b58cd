/*
 * Shows progress either as a small fixed-size Qt dialog or as one rewritten line on standard
 * error. Begin sets the range, label and stop callback and shows the form; Step moves the bar and
 * relabels only on change; End hides it. Each visible change is also reported to the watcher as a
 * text line. Positions are 64-bit and are scaled into the bar's int range when needed.
 */
#include "gui/progress_form.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

#include "gui/console_dialogs.h"
#include "gui/dialog_fonts.h"
#include "gui/dialog_frame.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// QProgressBar counts in int: large maxima are scaled down.
int Scaled(int64_t value, int64_t maximum) {
  // Example: maximum 4,000,000,000 and value 2,000,000,000 give about INT32_MAX / 2; maxima that
  // fit an int pass unchanged.
  if (maximum <= INT32_MAX) return static_cast<int>(value);
  return static_cast<int>(static_cast<long double>(value) * INT32_MAX / maximum);
}

}  // namespace

ProgressForm::ProgressForm(MainWindow& mainWindow) : QDialog(&mainWindow) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  // Closing the form does not count toward quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("進行度表示"));
  setFont(DialogProportionalFont(9));
  bar_ = new QProgressBar(this);
  bar_->setGeometry(8, 8, 257, 17);
  bar_->setTextVisible(false);
  stop_ = new QPushButton(QStringLiteral("中止"), this);
  stop_->setGeometry(272, 8, 41, 17);
  label_ = new QLabel(QStringLiteral("---"), this);
  label_->setTextFormat(Qt::PlainText);
  label_->setGeometry(8, 32, 302, 15);
  setFixedSize(318, 47 + 4);
  CentreOnScreen(*this);
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (onStop_) onStop_();
  });
}

void ProgressForm::Begin(const std::string& text, int64_t maximum, std::function<void()> onStop,
                         bool captionTitle) {
  onStop_ = std::move(onStop);
  setWindowTitle(captionTitle ? parentWidget()->windowTitle() : QStringLiteral("進行度表示"));
  // Stop is clickable only when a callback was given.
  stop_->setEnabled(static_cast<bool>(onStop_));
  maximum_ = maximum;
  bar_->setRange(0, Scaled(maximum, maximum));
  bar_->setValue(0);
  label_->setText(text.empty() ? QStringLiteral("---") : ToQString(text));
  Tell(QStringLiteral("title: ") + windowTitle());
  Tell(QStringLiteral("stop: ") + (stop_->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
  Tell(QStringLiteral("label: ") + label_->text());
  show();
  // This lets the form paint before the long command takes the thread back.
  QCoreApplication::processEvents();
}

void ProgressForm::Step(int64_t position, int64_t maximum, const std::string& text) {
  // The range is reset only when the maximum changes between steps.
  if (maximum != maximum_) {
    maximum_ = maximum;
    bar_->setRange(0, Scaled(maximum, maximum));
  }
  bar_->setValue(Scaled(position, maximum));
  // An empty text keeps the current label, and an unchanged one is not reported again.
  if (text.empty()) return;
  QString label = ToQString(text);
  if (label == label_->text()) return;
  label_->setText(label);
  Tell(QStringLiteral("label: ") + label);
}

void ProgressForm::End() {
  // With the callback dropped, a later click calls nothing.
  onStop_ = nullptr;
  hide();
  Tell(QStringLiteral("end"));
}

void ProgressForm::Tell(const QString& line) {
  if (watcher) watcher(line.toStdString());
}

void ConsoleProgress::Begin(const std::string& text, int64_t maximum) {
  // This is decided at Begin: when stderr is not a terminal, Step and End write nothing until the
  // next Begin.
  active_ = isatty(STDERR_FILENO);
  Step(0, maximum, text);
}

void ConsoleProgress::Step(int64_t position, int64_t maximum, const std::string& text) {
  if (!active_) return;
  // Example: position 50 of 200 prints 25%, and a maximum of 0 prints 0%.
  int percent = maximum > 0 ? static_cast<int>(static_cast<long double>(position) * 100 / maximum) : 0;
  // "\r" returns to the line start, and ESC[K erases whatever is left of a longer previous line.
  std::string line = "\r" + ConsoleText(text) + " " + std::to_string(percent) + "%\x1b[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ConsoleProgress::End() {
  if (active_) std::fputs("\n", stderr);
  active_ = false;
}

}  // namespace miro
