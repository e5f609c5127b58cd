/*
 * Gets an editor's settings either from a console answer or from a Qt form, then logs the outcome.
 * In console mode the answer is a settings text, applied to a copy of the current settings by
 * Applied. In window mode RunDialog builds a form from the current values. A scripted answer
 * delivered through AnswerWhenShown goes down the same text path and bypasses the widgets. Its
 * error is caught inside the callback and rethrown only after exec returns, so no exception leaves
 * the dialog's event loop.
 */
#include "gui/editor_settings_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <stdexcept>

#include "core/sjis.h"
#include "gui/console_dialogs.h"
#include "gui/dialog_answers.h"
#include "gui/dialog_log.h"
#include "gui/editor_settings.h"

namespace miro {
namespace {

// Splits 0xRRGGBB into its channels; QColor::name gives "#rrggbb", upper-cased here, so 0x1E90FF
// becomes "#1E90FF", the form the colour keys of a settings text take.
QString ColorText(uint32_t v) { return QColor(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF).name().toUpper(); }

// Only the logged form: selection and margin colours are left out of it.
std::string SettingsText(const EditorSettings& s) {
  QString t = QStringLiteral("font=%1;size=%2;tab=%3;wrap=%4;numbers=%5;braces=%6;spaces=%7;fore=%8;back=%9")
                  .arg(QString::fromStdString(s.fontFamily)).arg(s.fontSize).arg(s.tabWidth)
                  .arg(int(s.wrap)).arg(int(s.lineNumbers)).arg(int(s.braceMatching)).arg(int(s.showWhitespace))
                  .arg(ColorText(s.foreColor), ColorText(s.backColor));
  return t.toStdString();
}

// Works on a copy, so a failing text leaves the caller's settings untouched; the UTF-8 error is
// converted to CP932 behind a CP932 prefix.
EditorSettings Applied(const EditorSettings& current, const std::string& utf8Answer) {
  EditorSettings s = current;
  std::string error;
  if (!ApplySettingsText(s, utf8Answer, &error))
    throw std::runtime_error(SJ("エディタの設定に誤りがあります。") + Utf8ToSjis(error));
  return s;
}

std::optional<EditorSettings> RunDialog(QWidget& owner, const EditorSettings& current) {
  QDialog dialog(&owner);
  dialog.setWindowTitle(QStringLiteral("エディタの設定"));
  auto* form = new QFormLayout(&dialog);
  auto* font = new QFontComboBox(&dialog);
  font->setCurrentFont(QFont(QString::fromStdString(current.fontFamily)));
  auto* size = new QSpinBox(&dialog);
  // QSpinBox clamps a current value outside these ranges, so a size of 0 is shown and returned as
  // 1.
  size->setRange(1, 400);
  size->setValue(current.fontSize);
  auto* tab = new QSpinBox(&dialog);
  tab->setRange(1, 64);
  tab->setValue(current.tabWidth);
  auto check = [&](const char* label, bool on) {
    auto* box = new QCheckBox(QString::fromUtf8(label), &dialog);
    box->setChecked(on);
    form->addRow(box);
    return box;
  };
  form->addRow(QStringLiteral("書体"), font);
  form->addRow(QStringLiteral("文字サイズ"), size);
  form->addRow(QStringLiteral("タブ幅"), tab);
  QCheckBox* wrap = check("折り返す", current.wrap);
  QCheckBox* numbers = check("行番号を表示する", current.lineNumbers);
  QCheckBox* braces = check("対応する括弧を強調する", current.braceMatching);
  QCheckBox* spaces = check("空白を表示する", current.showWhitespace);
  auto* fore = new QLineEdit(ColorText(current.foreColor), &dialog);
  auto* back = new QLineEdit(ColorText(current.backColor), &dialog);
  form->addRow(QStringLiteral("文字色"), fore);
  form->addRow(QStringLiteral("背景色"), back);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  std::optional<EditorSettings> scripted;
  std::string scriptedError;
  // Without an answer the dialog is cancelled; an answer that fails is kept as text and the dialog
  // is ended as rejected, so the error reaches the caller after exec.
  AnswerWhenShown(dialog, [&](const std::optional<QString>& answer) {
    if (!answer) return dialog.reject();
    try {
      scripted = Applied(current, answer->toStdString());
    } catch (const std::exception& e) {
      scriptedError = e.what();
    }
    dialog.done(scripted ? QDialog::Accepted : QDialog::Rejected);
  });
  bool ok = dialog.exec() == QDialog::Accepted;
  // A stored error takes precedence over the rejected result it caused.
  if (!scriptedError.empty()) throw std::runtime_error(scriptedError);
  if (!ok) return std::nullopt;
  if (scripted) return scripted;
  EditorSettings s = current;
  s.fontFamily = font->currentFont().family().toStdString();
  s.fontSize = size->value();
  s.tabWidth = tab->value();
  s.wrap = wrap->isChecked();
  s.lineNumbers = numbers->isChecked();
  s.braceMatching = braces->isChecked();
  s.showWhitespace = spaces->isChecked();
  // Both colour fields are applied together on a copy and kept only if the whole text is accepted,
  // so one bad field leaves both colours as they were.
  std::string colors = "fore=" + fore->text().toStdString() + ";back=" + back->text().toStdString();
  EditorSettings withColors = s;
  if (ApplySettingsText(withColors, colors, nullptr)) s = withColors;
  return s;
}

}  // namespace

// In console mode a missing answer counts as a cancel, and an answer that Applied rejects throws
// before anything is logged.
std::optional<EditorSettings> AskEditorSettings(QtHost& host, const EditorSettings& current) {
  std::optional<EditorSettings> chosen;
  if (host.IsConsole()) {
    ConsolePrompt(SJ("エディタの設定"), {});
    std::optional<std::string> answer = ConsoleAnswer();
    if (answer) chosen = Applied(current, *answer);
  } else {
    chosen = RunDialog(host.mainWindow(), current);
  }
  std::string logged = chosen ? " -> " + SettingsText(*chosen) : " -> (cancel)";
  LogDialog("editor-settings", {}, logged);
  return chosen;
}

}  // namespace miro
