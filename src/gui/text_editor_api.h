// The syntax-colouring editor behind the "Tエディタ" part, made by a library
// loaded on first use (libmiro_editor.so, on QScintilla), so that start-up
// does not load the editor component. Positions are QString positions.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace miro {

// The settings of an editor that a program saves to and loads from an INI
// file ("Tエディタ設定を保存" / "Tエディタ設定を読込"). Colours are 0xRRGGBB.
struct EditorSettings {
  std::string fontFamily;  // UTF-8
  int fontSize = 10;       // points, 1..400
  int tabWidth = 4;        // columns, 1..64
  bool wrap = false;
  bool lineNumbers = true;
  bool braceMatching = true;
  bool showWhitespace = false;
  uint32_t foreColor = 0x000000, backColor = 0xFFFFFF;
  uint32_t selectionBack = 0xC0C0FF;
  uint32_t marginFore = 0x808080, marginBack = 0xF0F0F0;
  bool operator==(const EditorSettings&) const = default;
};

class TextEditorApi {
 public:
  virtual ~TextEditorApi() = default;
  virtual QWidget* widget() = 0;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
  virtual void selection(int& start, int& end) const = 0;
  virtual void setSelection(int start, int end) = 0;
  virtual QString selectedText() const = 0;
  virtual void replaceSelection(const QString& text) = 0;
  virtual void cursor(int& line, int& column) const = 0;
  virtual void setCursor(int line, int column) = 0;
  virtual bool readOnly() const = 0;
  virtual void setReadOnly(bool on) = 0;
  virtual bool wraps() const = 0;
  virtual void setWraps(bool on) = 0;
  virtual void undo() = 0;
  virtual void cut() = 0;
  virtual void copy() = 0;
  virtual void paste() = 0;
  virtual void selectAll() = 0;
  virtual EditorSettings settings() const = 0;
  virtual void applySettings(const EditorSettings& s) = 0;
  // Called whenever the text changes, by a person or by the program.
  std::function<void()> onChanged;
};

// The editor library's entry point.
using MakeTextEditorFn = TextEditorApi* (*)(QWidget* parent);
inline constexpr const char kMakeTextEditorSymbol[] = "MiroMakeTextEditor";

// Loads the library on first use; null when it is not installed.
MakeTextEditorFn TextEditorFactory();

}  // namespace miro
