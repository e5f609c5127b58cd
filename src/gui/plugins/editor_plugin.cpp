// The "Tエディタ" part's editor on QScintilla, built as a library that the
// runtime loads when a program first creates such a part.
#include <Qsci/qsciscintilla.h>

#include "gui/text_editor_api.h"

namespace miro {
namespace {

// Wraps a QsciScintilla created under parent; positions given to and taken from the runtime are
// QString positions, converted from and to the UTF-8 byte offsets Scintilla works in.
class ScintillaEditor : public TextEditorApi {
 public:
  explicit ScintillaEditor(QWidget* parent) : editor_(new QsciScintilla(parent)) {
    editor_->setUtf8(true);
    // The margin is sized to the width of five digits, the same width applySettings restores when
    // line numbers are turned back on.
    editor_->setMarginWidth(0, QStringLiteral("00000"));
    editor_->setMarginLineNumbers(0, true);
    editor_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor_->setWrapMode(QsciScintilla::WrapNone);
    settings_.fontFamily = editor_->font().family().toStdString();
    // A font set in pixels reports a point size of -1; 10 is recorded as the setting then.
    settings_.fontSize = editor_->font().pointSize() > 0 ? editor_->font().pointSize() : 10;
    settings_.tabWidth = editor_->tabWidth();
    editor_->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 1);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 1);
    QObject::connect(editor_, &QsciScintilla::textChanged, editor_, [this] {
      if (onChanged) onChanged();
    });
    // The widget owns this object: both go together.
    QObject::connect(editor_, &QObject::destroyed, [this] { delete this; });
  }
  QWidget* widget() override { return editor_; }
  QString text() const override { return editor_->text(); }
  void setText(const QString& t) override { editor_->setText(t); }
  // Scintilla counts UTF-8 bytes; the runtime counts QString positions.
  int ToChars(long bytes) const {
    QByteArray all = editor_->text().toUtf8();
    // Takes the first bytes of the UTF-8 text and counts the QString units they decode to: in "aé"
    // a byte offset of 3 gives 2.
    return static_cast<int>(QString::fromUtf8(all.left(static_cast<int>(bytes))).size());
  }
  // The reverse of ToChars: the UTF-8 length of the first chars units, so 2 in "aé" gives 3.
  long ToBytes(int chars) const { return editor_->text().left(chars).toUtf8().size(); }
  void selection(int& start, int& end) const override {
    start = ToChars(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    end = ToChars(editor_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  }
  void setSelection(int start, int end) override {
    editor_->SendScintilla(QsciScintillaBase::SCI_SETSEL, ToBytes(start), ToBytes(end));
  }
  QString selectedText() const override { return editor_->selectedText(); }
  void replaceSelection(const QString& t) override { editor_->replaceSelectedText(t); }
  void cursor(int& line, int& column) const override {
    // The column from getCursorPosition is treated as a UTF-8 byte count within the line and
    // turned into QString units, as ToChars does for the whole text.
    int l = 0, i = 0;
    editor_->getCursorPosition(&l, &i);
    line = l;
    QString lineText = editor_->text(l);
    column = static_cast<int>(QString::fromUtf8(lineText.toUtf8().left(i)).size());
  }
  void setCursor(int line, int column) override {
    QString lineText = editor_->text(line);
    // column counts QString units of that line and becomes the line's byte offset before it is
    // passed to Scintilla.
    editor_->setCursorPosition(line, static_cast<int>(lineText.left(column).toUtf8().size()));
  }
  bool readOnly() const override { return editor_->isReadOnly(); }
  void setReadOnly(bool on) override { editor_->setReadOnly(on); }
  void undo() override { editor_->undo(); }
  void cut() override { editor_->cut(); }
  void copy() override { editor_->copy(); }
  void paste() override { editor_->paste(); }
  void selectAll() override { editor_->selectAll(true); }
  EditorSettings settings() const override { return settings_; }
  void applySettings(const EditorSettings& s) override {
    // The settings are stored as given, so settings() returns them even where a field changed
    // nothing, such as an empty font family, which keeps the current family.
    settings_ = s;
    QFont font = editor_->font();
    if (!s.fontFamily.empty()) font.setFamily(QString::fromStdString(s.fontFamily));
    font.setPointSize(s.fontSize);
    editor_->setFont(font);
    editor_->setMarginsFont(font);
    editor_->setTabWidth(s.tabWidth);
    // Wrapping also hides the horizontal scroll bar, and ending it shows the bar again.
    setWraps(s.wrap);
    editor_->setMarginLineNumbers(0, s.lineNumbers);
    if (s.lineNumbers) editor_->setMarginWidth(0, QStringLiteral("00000"));
    else editor_->setMarginWidth(0, 0);
    editor_->setBraceMatching(s.braceMatching ? QsciScintilla::SloppyBraceMatch : QsciScintilla::NoBraceMatch);
    editor_->setWhitespaceVisibility(s.showWhitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    editor_->setColor(Rgb(s.foreColor));
    editor_->setPaper(Rgb(s.backColor));
    editor_->setSelectionBackgroundColor(Rgb(s.selectionBack));
    editor_->setMarginsForegroundColor(Rgb(s.marginFore));
    editor_->setMarginsBackgroundColor(Rgb(s.marginBack));
  }
  // Reads 0xRRGGBB: 0x336699 gives red 0x33, green 0x66, blue 0x99; bits above the low 24 are
  // ignored.
  static QColor Rgb(uint32_t v) { return QColor(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF); }
  // Asks the widget, not settings_, so it also reflects setWraps calls made outside applySettings.
  bool wraps() const override { return editor_->wrapMode() != QsciScintilla::WrapNone; }
  void setWraps(bool on) override {
    editor_->setWrapMode(on ? QsciScintilla::WrapCharacter : QsciScintilla::WrapNone);
    editor_->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, on ? 0 : 1);
  }

 private:
  QsciScintilla* editor_;
  EditorSettings settings_;
};

}  // namespace
}  // namespace miro

extern "C" __attribute__((visibility("default"))) miro::TextEditorApi* MiroMakeTextEditor(
    QWidget* parent) {
  // The object's lifetime follows the widget it creates under parent.
  return new miro::ScintillaEditor(parent);
}
