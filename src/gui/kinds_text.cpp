// Text kinds: エディタ (QLineEdit), メモ (QPlainTextEdit), リッチエディタ
// (QTextEdit), コンボ (editable QComboBox) and Tエディタ (a plain-text
// editor with both scroll bars). Setting the text from the program fires
// 変更した時 as typing does. Selection positions and lengths are CP932 byte
// offsets, a line break counting as CR LF.
#include <QComboBox>
#include <algorithm>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include "gui/editor_settings.h"
#include "gui/parts.h"
#include "gui/qt_text.h"
#include "gui/text_editor_api.h"
#include "gui/text_lines.h"

namespace miro {
namespace {

// Byte offset of a position in a multi-line text (line breaks count 2).
int LinesByteOffset(const QString& text, int pos) {
  // Maps the text kinds onto Qt editors and converts caret and selection positions between QString
  // indexes and byte offsets. LinesByteOffset and LinesPositionOf do this for multi-line text,
  // while EditKind and ComboKind use ByteOffsetOf and PositionOfByteOffset directly. MultiLineKind
  // holds the logic shared by the plain and rich editors. TextEditorKind routes each member to a
  // TextEditorApi stored on its widget as the miroEditor property and falls back to that shared
  // logic without one. The free functions at the end read and apply editor settings and run edit
  // commands, choosing their path by the part's kind.
  pos = std::clamp(pos, 0, static_cast<int>(text.size()));
  // A pos outside the text is clamped first; each '\n' before pos then adds one more byte to what
  // ByteOffsetOf gives.
  return ByteOffsetOf(text, pos) + static_cast<int>(text.left(pos).count(QChar('\n')));
}

int LinesPositionOf(const QString& text, int bytes) {
  int at = 0;
  for (int i = 0; i < text.size(); ++i) {
    // A line break counts 2 bytes, any other character what ByteOffsetOf gives for it alone.
    int len = text.at(i) == QChar('\n') ? 2 : ByteOffsetOf(text.mid(i, 1), 1);
    // The first character whose bytes would pass the count is returned, so an offset inside a
    // character or a line break rounds down to its start: the second byte of a CR LF maps to the
    // '\n' itself.
    if (at + len > bytes) return i;
    at += len;
  }
  // Offsets at or beyond the end give the end of the text.
  return static_cast<int>(text.size());
}

class EditKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* e = new QLineEdit(parent);
    int id = p.id;
    QObject::connect(e, &QLineEdit::textChanged, e, [id] { PartsEvent(id, kSlotChange); });
    return e;
  }
  static QLineEdit* E(Part& p) { return static_cast<QLineEdit*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override { return FromQString(E(p)->text()); }
  bool SetText(Part& p, const std::string& t) override {
    E(p)->setText(ToQString(t));
    return true;
  }
  std::optional<std::string> SelText(Part& p) override { return FromQString(E(p)->selectedText()); }
  bool SetSelText(Part& p, const std::string& t) override {
    // insert replaces the selected text, or inserts at the caret when nothing is selected.
    E(p)->insert(ToQString(t));
    return true;
  }
  std::optional<int> SelStart(Part& p) override {
    QLineEdit* e = E(p);
    // With a selection its start is reported, otherwise the caret.
    int pos = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    return ByteOffsetOf(e->text(), pos);
  }
  bool SetSelStart(Part& p, int bytes) override {
    // Moving the caret drops any selection.
    E(p)->setCursorPosition(PositionOfByteOffset(E(p)->text(), bytes));
    return true;
  }
  std::optional<int> SelLength(Part& p) override {
    QLineEdit* e = E(p);
    if (!e->hasSelectedText()) return 0;
    // Both ends are converted separately, so the length is in bytes rather than characters.
    return ByteOffsetOf(e->text(), e->selectionEnd()) - ByteOffsetOf(e->text(), e->selectionStart());
  }
  bool SetSelLength(Part& p, int bytes) override {
    QLineEdit* e = E(p);
    // The new selection starts where the old one began, or at the caret; its end is found by
    // adding the byte length and mapping back, and a negative length selects nothing.
    int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    int startBytes = ByteOffsetOf(e->text(), start);
    int end = PositionOfByteOffset(e->text(), startBytes + std::max(bytes, 0));
    e->setSelection(start, end - start);
    return true;
  }
  std::optional<int> Editable(Part& p) override { return E(p)->isReadOnly() ? 0 : 1; }
  bool SetEditable(Part& p, int v) override {
    // Only 0 makes it read-only; any other value makes it editable.
    E(p)->setReadOnly(v == 0);
    return true;
  }
  void Clear(Part& p) override { E(p)->clear(); }
  bool TakesFont() const override { return true; }
};

// The multi-line kinds share their selection and caret logic.
template <class W>
class MultiLineKind : public KindImpl {
 public:
  // W is QPlainTextEdit or QTextEdit here; both offer every member used below.
  static W* E(Part& p) { return static_cast<W*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override { return FromQStringLines(E(p)->toPlainText()); }
  bool SetText(Part& p, const std::string& t) override {
    E(p)->setPlainText(ToQStringLines(t));
    return true;
  }
  std::optional<std::string> SelText(Part& p) override {
    return FromQStringLines(E(p)->textCursor().selectedText());
  }
  bool SetSelText(Part& p, const std::string& t) override {
    // The cursor copy works on the widget's own document, so the insert replaces the widget's
    // selection.
    E(p)->textCursor().insertText(ToQStringLines(t));
    return true;
  }
  std::optional<int> SelStart(Part& p) override {
    // selectionStart is the lower end whichever way the selection was made.
    return LinesByteOffset(E(p)->toPlainText(), E(p)->textCursor().selectionStart());
  }
  bool SetSelStart(Part& p, int bytes) override {
    QTextCursor c = E(p)->textCursor();
    // Setting a position without KeepAnchor also drops the selection.
    c.setPosition(LinesPositionOf(E(p)->toPlainText(), bytes));
    E(p)->setTextCursor(c);
    return true;
  }
  std::optional<int> SelLength(Part& p) override {
    QTextCursor c = E(p)->textCursor();
    QString text = E(p)->toPlainText();
    return LinesByteOffset(text, c.selectionEnd()) - LinesByteOffset(text, c.selectionStart());
  }
  bool SetSelLength(Part& p, int bytes) override {
    QTextCursor c = E(p)->textCursor();
    QString text = E(p)->toPlainText();
    int start = c.selectionStart();
    // The end comes from the start's byte offset plus the byte length mapped back, so it rounds
    // down inside a character.
    int end = LinesPositionOf(text, LinesByteOffset(text, start) + std::max(bytes, 0));
    c.setPosition(start);
    // The anchor sits at the start and the caret at the end of the new selection.
    c.setPosition(end, QTextCursor::KeepAnchor);
    E(p)->setTextCursor(c);
    return true;
  }
  std::optional<int> Editable(Part& p) override { return E(p)->isReadOnly() ? 0 : 1; }
  bool SetEditable(Part& p, int v) override {
    E(p)->setReadOnly(v == 0);
    return true;
  }
  // Rows are 0-based block numbers and columns character positions within the block.
  std::optional<int> Row(Part& p) override { return E(p)->textCursor().blockNumber(); }
  std::optional<int> Column(Part& p) override { return E(p)->textCursor().positionInBlock(); }
  bool SetRow(Part& p, int row) override {
    QTextCursor c = E(p)->textCursor();
    int column = c.positionInBlock();
    // The column is kept across rows but capped at the target line's end; block length counts the
    // line's separator, hence the -1. Column 5 moved onto the line "ab" lands at column 2, and
    // rows past the end go to the last line.
    QTextBlock b = E(p)->document()->findBlockByNumber(std::max(row, 0));
    if (!b.isValid()) b = E(p)->document()->lastBlock();
    c.setPosition(b.position() + std::min(column, b.length() - 1));
    E(p)->setTextCursor(c);
    return true;
  }
  bool SetColumn(Part& p, int column) override {
    QTextCursor c = E(p)->textCursor();
    QTextBlock b = c.block();
    // Columns are clamped to the range from 0 to the end of the current line.
    c.setPosition(b.position() + std::clamp(column, 0, b.length() - 1));
    E(p)->setTextCursor(c);
    return true;
  }
  void Clear(Part& p) override { E(p)->clear(); }
  bool TakesFont() const override { return true; }

 protected:
  void Wire(Part& p, W* w) {
    int id = p.id;
    // textChanged also fires for setPlainText, which makes SetText raise the change event as
    // typing does.
    QObject::connect(w, &W::textChanged, w, [id] { PartsEvent(id, kSlotChange); });
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No wrapping, so the always-on horizontal bar scrolls long lines.
    w->setLineWrapMode(W::NoWrap);
  }
};

class MemoKind : public MultiLineKind<QPlainTextEdit> {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* e = new QPlainTextEdit(parent);
    Wire(p, e);
    return e;
  }
};

// Tエディタ: the editor library when it is installed, else a plain-text
// editor with the same properties.
class TextEditorKind : public MultiLineKind<QPlainTextEdit> {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string&) override {
    int id = p.id;
    // A null factory means the editor library is absent and the plain fallback is built.
    if (MakeTextEditorFn make = TextEditorFactory()) {
      TextEditorApi* api = make(parent);
      // The library widget reports changes through onChanged rather than a Qt signal.
      api->onChanged = [id] { PartsEvent(id, kSlotChange); };
      QWidget* w = api->widget();
      // The API pointer rides on the widget as a property so every member can find it again from
      // the part alone.
      w->setProperty("miroEditor", QVariant::fromValue(static_cast<void*>(api)));
      return w;
    }
    auto* e = new QPlainTextEdit(parent);
    // The fallback puts tab stops four space widths apart in its font.
    e->setTabStopDistance(e->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    Wire(p, e);
    return e;
  }
  static TextEditorApi* Api(Part& p) {
    // Without the property the QVariant is invalid and yields a null pointer, which sends each
    // member to the fallback.
    return static_cast<TextEditorApi*>(p.widget()->property("miroEditor").value<void*>());
  }
  std::optional<std::string> Text(Part& p) override {
    if (auto* a = Api(p)) return FromQStringLines(a->text());
    return MultiLineKind::Text(p);
  }
  bool SetText(Part& p, const std::string& t) override {
    if (auto* a = Api(p)) a->setText(ToQStringLines(t));
    else MultiLineKind::SetText(p, t);
    return true;
  }
  std::optional<std::string> SelText(Part& p) override {
    if (auto* a = Api(p)) return FromQStringLines(a->selectedText());
    return MultiLineKind::SelText(p);
  }
  bool SetSelText(Part& p, const std::string& t) override {
    if (auto* a = Api(p)) a->replaceSelection(ToQStringLines(t));
    else MultiLineKind::SetSelText(p, t);
    return true;
  }
  std::optional<int> SelStart(Part& p) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SelStart(p);
    int start = 0, end = 0;
    // selection fills start and end as character positions; only the one needed is converted to
    // bytes.
    a->selection(start, end);
    return LinesByteOffset(a->text(), start);
  }
  bool SetSelStart(Part& p, int bytes) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SetSelStart(p, bytes);
    int at = LinesPositionOf(a->text(), bytes);
    // Equal start and end collapse the selection to a caret at that position.
    a->setSelection(at, at);
    return true;
  }
  std::optional<int> SelLength(Part& p) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SelLength(p);
    int start = 0, end = 0;
    a->selection(start, end);
    return LinesByteOffset(a->text(), end) - LinesByteOffset(a->text(), start);
  }
  bool SetSelLength(Part& p, int bytes) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SetSelLength(p, bytes);
    int start = 0, end = 0;
    a->selection(start, end);
    QString text = a->text();
    // Keeps the start and computes the end from the byte length, as the fallback does.
    a->setSelection(start, LinesPositionOf(text, LinesByteOffset(text, start) + std::max(bytes, 0)));
    return true;
  }
  std::optional<int> Editable(Part& p) override {
    if (auto* a = Api(p)) return a->readOnly() ? 0 : 1;
    return MultiLineKind::Editable(p);
  }
  bool SetEditable(Part& p, int v) override {
    if (auto* a = Api(p)) a->setReadOnly(v == 0);
    else MultiLineKind::SetEditable(p, v);
    return true;
  }
  std::optional<int> Row(Part& p) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::Row(p);
    int line = 0, column = 0;
    a->cursor(line, column);
    return line;
  }
  std::optional<int> Column(Part& p) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::Column(p);
    int line = 0, column = 0;
    a->cursor(line, column);
    return column;
  }
  bool SetRow(Part& p, int row) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SetRow(p, row);
    int line = 0, column = 0;
    a->cursor(line, column);
    // Negative rows become 0, and the current column is kept.
    a->setCursor(std::max(row, 0), column);
    return true;
  }
  bool SetColumn(Part& p, int c) override {
    auto* a = Api(p);
    if (!a) return MultiLineKind::SetColumn(p, c);
    int line = 0, column = 0;
    a->cursor(line, column);
    // Negative columns become 0, and the current line is kept.
    a->setCursor(line, std::max(c, 0));
    return true;
  }
  void Clear(Part& p) override {
    // Clearing the library editor means setting its text empty.
    if (auto* a = Api(p)) a->setText({});
    else MultiLineKind::Clear(p);
  }
};

class RichEditKind : public MultiLineKind<QTextEdit> {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* e = new QTextEdit(parent);
    // Pasted or dropped rich text is taken as plain text, so toPlainText covers all content.
    e->setAcceptRichText(false);
    Wire(p, e);
    return e;
  }
  bool SetColumn(Part& p, int n) override {
    // The caret moves forward by that many characters.
    QTextCursor c = E(p)->textCursor();
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, std::max(n, 0));
    E(p)->setTextCursor(c);
    return true;
  }
};

class ComboKind : public KindImpl {
 public:
  QObject* Create(Part& p, QWidget* parent, const std::string& caption) override {
    auto* c = new QComboBox(parent);
    // Editable from the start, with NoInsert so Return does not add the typed text to the list.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    int id = p.id;
    // currentTextChanged covers both typing and choosing an item; activated fires only for user
    // choices and Choose.
    QObject::connect(c, &QComboBox::currentTextChanged, c, [id] { PartsEvent(id, kSlotChange); });
    QObject::connect(c, &QComboBox::activated, c, [id] { PartsEvent(id, kSlotClick); });
    return c;
  }
  static QComboBox* C(Part& p) { return static_cast<QComboBox*>(p.widget()); }
  std::optional<std::string> Text(Part& p) override { return FromQString(C(p)->currentText()); }
  bool SetText(Part& p, const std::string& t) override {
    QComboBox* c = C(p);
    // A non-editable combo selects the matching item instead; no match gives index -1 and an empty
    // selection.
    if (c->isEditable()) c->setEditText(ToQString(t));
    else c->setCurrentIndex(c->findText(ToQString(t)));
    return true;
  }
  std::optional<std::string> Items(Part& p) override {
    std::string out;
    for (int i = 0; i < C(p)->count(); ++i) out += FromQString(C(p)->itemText(i)) + "\r\n";
    return out;
  }
  bool SetItems(Part& p, const std::string& text) override {
    QComboBox* c = C(p);
    // The typed text is saved before clear and put back, so rebuilding the list keeps what is in
    // the edit field.
    QString keep = c->currentText();
    QSignalBlocker block(c);
    c->clear();
    // Empty lines are skipped, so they never become items.
    for (auto& line : SplitLines(text))
      if (!line.empty()) c->addItem(ToQString(line));
    if (c->isEditable()) c->setEditText(keep);
    // The miroSort mark left by SetSorted keeps each new item set sorted too.
    if (c->property("miroSort").toBool()) c->model()->sort(0);
    return true;
  }
  // Reads -1 when no item is current.
  std::optional<int> Value(Part& p) override { return C(p)->currentIndex(); }
  bool SetValue(Part& p, int v) override {
    if (v >= 0 && v < C(p)->count()) C(p)->setCurrentIndex(v);
    return true;
  }
  std::optional<std::string> SelText(Part& p) override {
    // lineEdit is null while the combo is not editable, which is why each selection member checks
    // it.
    QLineEdit* e = C(p)->lineEdit();
    return e ? FromQString(e->selectedText()) : std::string();
  }
  bool SetSelText(Part& p, const std::string& t) override {
    if (QLineEdit* e = C(p)->lineEdit()) e->insert(ToQString(t));
    return true;
  }
  std::optional<int> SelStart(Part& p) override {
    QLineEdit* e = C(p)->lineEdit();
    if (!e) return 0;
    return ByteOffsetOf(e->text(), e->hasSelectedText() ? e->selectionStart() : e->cursorPosition());
  }
  bool SetSelStart(Part& p, int bytes) override {
    if (QLineEdit* e = C(p)->lineEdit()) e->setCursorPosition(PositionOfByteOffset(e->text(), bytes));
    return true;
  }
  std::optional<int> SelLength(Part& p) override {
    QLineEdit* e = C(p)->lineEdit();
    if (!e || !e->hasSelectedText()) return 0;
    return ByteOffsetOf(e->text(), e->selectionEnd()) - ByteOffsetOf(e->text(), e->selectionStart());
  }
  bool SetSelLength(Part& p, int bytes) override {
    QLineEdit* e = C(p)->lineEdit();
    if (!e) return true;
    int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    int end = PositionOfByteOffset(e->text(), ByteOffsetOf(e->text(), start) + std::max(bytes, 0));
    e->setSelection(start, end - start);
    return true;
  }
  std::optional<int> Editable(Part& p) override { return C(p)->isEditable() ? 1 : 0; }
  bool SetEditable(Part& p, int v) override {
    // setEditable creates or removes the inner line edit, so WatchNewChildren is called once that
    // child exists.
    C(p)->setEditable(v != 0);
    WatchNewChildren(p);
    return true;
  }
  void Clear(Part& p) override { C(p)->clear(); }
  bool Choose(Part& p, int i) override {
    QComboBox* c = C(p);
    if (i < 0 || i >= c->count()) return false;
    c->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, so it is emitted by hand to raise the click event.
    emit c->activated(i);
    return true;
  }
  bool TakesFont() const override { return true; }
  bool SetSorted(Part& p, bool on) override {
    C(p)->setProperty("miroSort", on);
    // Sorts the current items at once; SetItems sorts the ones set later.
    if (on) C(p)->model()->sort(0);
    return true;
  }
};

// Unpacks 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor Rgb(uint32_t v) { return QColor(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF); }
// Packs back to 0xRRGGBB with the alpha byte masked off.
uint32_t RgbOf(const QColor& c) { return static_cast<uint32_t>(c.rgb() & 0xFFFFFFu); }

template <class W>
bool EditOn(W* e, EditAction action) {
  switch (action) {
    case EditAction::kUndo: e->undo(); break;
    case EditAction::kCut: e->cut(); break;
    case EditAction::kCopy: e->copy(); break;
    case EditAction::kPaste: e->paste(); break;
    case EditAction::kSelectAll: e->selectAll(); break;
  }
  return true;
}

}  // namespace

EditorSettings EditorSettingsOf(Part& p) {
  // The library editor supplies its own settings when present.
  if (p.kind == kPartTextEditor)
    if (auto* api = TextEditorKind::Api(p)) return api->settings();
  EditorSettings s;
  auto* e = qobject_cast<QPlainTextEdit*>(p.widget());
  // Parts whose widget is not a QPlainTextEdit get default settings.
  if (!e) return s;
  s.fontFamily = e->font().family().toStdString();
  // pointSize is -1 for pixel-sized fonts, which the clamp turns into 1.
  s.fontSize = std::clamp(e->font().pointSize(), 1, 400);
  int space = std::max(e->fontMetrics().horizontalAdvance(QLatin1Char(' ')), 1);
  // Tab width is the tab stop in space widths, rounded: 32 pixels with 8-pixel spaces gives 4, and
  // the result stays within 1 to 64.
  s.tabWidth = std::clamp(static_cast<int>(e->tabStopDistance() / space + 0.5), 1, 64);
  s.wrap = e->lineWrapMode() != QPlainTextEdit::NoWrap;
  // The fallback editor has neither feature, so both read false.
  s.lineNumbers = false;
  s.braceMatching = false;
  s.foreColor = RgbOf(e->palette().color(QPalette::Text));
  s.backColor = RgbOf(e->palette().color(QPalette::Base));
  s.selectionBack = RgbOf(e->palette().color(QPalette::Highlight));
  return s;
}

void ApplyEditorSettings(Part& p, const EditorSettings& s) {
  if (p.kind == kPartTextEditor)
    if (auto* api = TextEditorKind::Api(p)) return api->applySettings(s);
  auto* e = qobject_cast<QPlainTextEdit*>(p.widget());
  if (!e) return;
  QFont font = e->font();
  // An empty family leaves the current family in place.
  if (!s.fontFamily.empty()) font.setFamily(QString::fromStdString(s.fontFamily));
  font.setPointSize(s.fontSize);
  // The font is applied before the tab stop is measured, so tabs follow the new space width.
  e->setFont(font);
  e->setTabStopDistance(e->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * s.tabWidth);
  // When on, lines wrap at the widget's width.
  e->setLineWrapMode(s.wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  QPalette pal = e->palette();
  pal.setColor(QPalette::Text, Rgb(s.foreColor));
  pal.setColor(QPalette::Base, Rgb(s.backColor));
  pal.setColor(QPalette::Highlight, Rgb(s.selectionBack));
  e->setPalette(pal);
}

bool RunEditAction(Part& p, EditAction action) {
  QWidget* w = p.widget();
  if (!w) return false;
  switch (p.kind) {
    // Each kind is cast to the widget its Create made; the combo and every other kind have no edit
    // actions here and give false.
    case kPartEdit: return EditOn(static_cast<QLineEdit*>(w), action);
    case kPartMemo: return EditOn(static_cast<QPlainTextEdit*>(w), action);
    case kPartRichEdit: return EditOn(static_cast<QTextEdit*>(w), action);
    case kPartTextEditor:
      if (auto* api = TextEditorKind::Api(p)) return EditOn(api, action);
      return EditOn(static_cast<QPlainTextEdit*>(w), action);
    default: return false;
  }
}

KindImpl* TextKinds(PartKind kind) {
  // One shared instance per kind; other kinds yield nullptr.
  static EditKind edit;
  static MemoKind memo;
  static RichEditKind rich;
  static ComboKind combo;
  static TextEditorKind editor;
  switch (kind) {
    case kPartEdit: return &edit;
    case kPartMemo: return &memo;
    case kPartRichEdit: return &rich;
    case kPartCombo: return &combo;
    case kPartTextEditor: return &editor;
    default: return nullptr;
  }
}

}  // namespace miro
