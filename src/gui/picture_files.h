// Pictures and their files. A picture is a QImage of 32 bits per pixel
// (Format_RGB32) together with its nominal colour depth (1, 4, 8, 16, 24 or
// 32 bits per pixel): the depth a file gave it or "画像ビット数変更" set,
// which decides how it is saved. Drawing always happens on the 32-bit
// pixels.
//
// Loading by name (LoadPicture) tries, in this order: a member of the
// resource container, "クリップボード", a name without extension that names
// an イメージ or フォーム part, and then the file, whose lower-cased
// extension picks the reader (DecodePictureFile): BMP, ICO, JPEG, PNG,
// MAG, the first icon of an executable, and for any other extension the
// image plug-ins. Saving (SavePicture) picks the writer by extension
// (EncodePicture): BMP, ICO, JPEG, PNG, MAG. Texts are CP932.
#pragma once
#include <QImage>
#include <string>

#include "core/interp.h"
#include "gui/picture_writers.h"

namespace miro {

struct Picture {
  QImage image;  // Format_RGB32, or null for no picture
  int depth = 24;
};

// ---- codecs (no interpreter) ----

// The picture in the bytes of a file whose lower-cased extension (with its
// dot) is ext. Throws std::runtime_error with the reason; an extension no
// reader takes throws UnsupportedPictureFormat.
struct UnsupportedPictureFormat : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A plug-in took the file but failed to decode it.
struct PluginPictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
Picture DecodePictureFile(const std::string& bytes, const std::string& ext);
// Whether a writer takes the lower-cased extension.
bool CanEncodePicture(const std::string& ext);
// The file bytes of the picture for the extension; jpegQuality 1..100.
// Throws std::runtime_error with the reason.
std::string EncodePicture(const Picture& picture, const std::string& ext, int jpegQuality);

// ---- by name, for the commands ----

// Raises the loading errors: "画像ファイル"%s"が読込めません。" (with the
// reason after it when the file opened but did not decode), ""%s"が読込め
// ません。未対応のファイル形式です。", and for a part of another kind the
// name between "画像として、" and "を読み込めません。".
Picture LoadPicture(TMiroBase& m, const std::string& name);
// "クリップボード" puts the picture on the clipboard; any other name asks
// the confirmation ("イメージを"…"へ保存します。"; a refusal saves nothing)
// and writes the file by its extension. Raises ""%s"は、未対応の画像ファイル
// です。" and "ファイル"%s"の、読み込みか書き込みに、失敗しました。" + reason.
void SavePicture(TMiroBase& m, const Picture& picture, const std::string& fileName);

}  // namespace miro
