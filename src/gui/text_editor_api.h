// The syntax-colouring editor behind the "Tエディタ" part, made by a library
// loaded on first use (libmiro_editor.so, on QScintilla), so that start-up
// does not load the editor component. Positions are QString positions.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>

namespace miro {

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
  // Called whenever the text changes, by a person or by the program.
  std::function<void()> onChanged;
};

// The editor library's entry point.
using MakeTextEditorFn = TextEditorApi* (*)(QWidget* parent);
inline constexpr const char kMakeTextEditorSymbol[] = "MiroMakeTextEditor";

// Loads the library on first use; null when it is not installed.
MakeTextEditorFn TextEditorFactory();

}  // namespace miro
