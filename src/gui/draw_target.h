// The pictures that drawing and image commands change: the main window's
// image, the picture of an イメージ part and the image of a フォーム part.
// Each is a QImage of Format_RGB32 with a nominal depth (see
// picture_files.h), kept by the widget that shows it.
#pragma once
#include <QImage>
#include <QWidget>
#include <optional>
#include <string>

#include "core/interp.h"

namespace miro {

struct Part;

struct DrawTarget {
  QImage* image = nullptr;
  int* depth = nullptr;
  QWidget* view = nullptr;  // repainted after a change
  Part* part = nullptr;     // null for the main window
  bool isMain = false;
  bool isImagePart = false;
  // Repaints the view.
  void Changed() const;
  // Gives an empty picture the size of its part (white), and a picture of
  // another format Format_RGB32.
  void Prepare() const;
  // Replaces the picture (an イメージ part takes its size when sized is set).
  void Replace(QImage picture, int depth, bool sized = false) const;
};

DrawTarget MainTarget(TMiroBase& m);
// The picture of a part: the main window, an イメージ or a フォーム part;
// nothing for other kinds.
std::optional<DrawTarget> PictureOf(TMiroBase& m, Part& p);
// A part argument as written (a name, a literal, or a variable holding a
// name), popped from the value stack; null when no part has that name.
Part* PopPartArg(TMiroBase& m, std::string* name = nullptr);
// An image argument: raises "部品"%s"は、作成されていません。" and
// ""%s"は、イメージではありません。". The picture is prepared.
DrawTarget PopImageArg(TMiroBase& m);
// The same, but the main window when the argument was omitted (filled
// with それ).
DrawTarget PopImageArgOrMain(TMiroBase& m, bool omitted);

}  // namespace miro
