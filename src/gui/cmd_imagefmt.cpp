// The commands of the picture formats: "アイコン抽出" (an icon of an
// executable, library or icon file into an image part) and "画像対応形式取得"
// (the file patterns of every picture format that can be read).
#include <cmath>
#include <span>

#include "core/paths.h"
#include "core/sjis.h"
#include "core/startup.h"
#include "core/wholefile.h"
#include "gui/families.h"
#include "gui/image_formats.h"
#include "gui/part_widgets.h"
#include "gui/parts.h"
#include "text/numeric.h"

namespace miro {
namespace {

// The image part named as written: a name, or a literal naming it.
Part& NamedImagePart(TMiroBase& m, const std::string& token) {
  std::string name = !token.empty() && (token[0] == '"' || token[0] == '`') ? m.EvaluateValue(token) : token;
  THashNode* w = m.Lookup(name, false);
  if (!w) m.Raise(SJ("部品\"") + name + SJ("\"が特定できません。"));
  Part* p = w->Kind == kPart ? PartsOf(m).Of(w) : nullptr;
  if (!p) m.Raise("\"" + name + SJ("\"は、部品ではありません。"));
  if (p->kind != kPartImage) m.Raise("\"" + name + SJ("\"は、部品ではありません。イメージを指定します。"));
  return *p;
}

std::string ReadPictureFile(TMiroBase& m, const std::string& name) {
  std::string path = ExtractResource(m, name);
  if (path.empty()) path = ResolveFileName(m, name);
  std::optional<std::string> bytes = ReadWholeFile(OsPath(path));
  if (!bytes) m.Raise(SJ("画像ファイル\"") + name + SJ("\"が読込めません。"));
  return *bytes;
}

void ExtractIconCommand(TMiroBase& m) {
  std::string target = m.PopRawArg();
  long double number = std::trunc(m.GetArgNumber());
  std::string file = m.GetArgString();
  Part& part = NamedImagePart(m, target);
  if (number < 0 || number > 65535) ThrowRangeError();
  std::string bytes = ReadPictureFile(m, file);
  auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  imagefmt::Loaded icon = imagefmt::ExtractIcon(data, int(number));
  if (icon.image.isNull())
    m.Raise(SJ("画像ファイル\"") + file + SJ("\"が読込めません。") + SJ("アイコンがありません。"));
  static_cast<ImageBox*>(part.widget())->setImage(icon.image);
}

void SupportedFormats(TMiroBase& m) { m.SetResult(imagefmt::SupportedPatterns(), "s"); }

constexpr CommandDef kCommands[] = {
    {"アイコン抽出", "?の,?を,?に", 425, ExtractIconCommand,
     "Puts icon number を (from 0) of the Windows executable, library or icon file の into the image part に."},
    {"画像対応形式取得", "", 531, SupportedFormats,
     "Returns the file patterns of every picture format that can be read (*.BMP;*.PNG;... and the plug-ins')."},
};

}  // namespace

const CommandFamily kImageFormatFamily{"imageformats", kCommands, {}};

}  // namespace miro
