/*
 * Resolves font names given by programs to installed families through a table built once, on first
 * use, from fontconfig, from Qt's font database and from a fixed set of Windows Japanese names
 * aliased to IPA families. Names on both sides go through the same normalisation before lookup.
 * FontFromText parses a "name｜style｜size" text, resolves the name through that table and falls
 * back to a gothic family.
 */
#include "gui/font_names.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "gui/parts.h"
#include "gui/qt_text.h"

namespace miro {
namespace {

// Upper case, full width, every space (half or full width) removed.
QString Normalised(const QString& name) {
  // Half-width printable ASCII (0x21 to 0x7E) is shifted by 0xFEE0 into the full-width block, so
  // "ms Gothic" becomes "ＭＳＧＯＴＨＩＣ" and matches "ＭＳ ゴシック"-style spellings in either width.
  QString out;
  for (QChar c : name.toUpper()) {
    char16_t u = c.unicode();
    if (u == 0x20 || u == 0x3000) continue;
    out += u > 0x20 && u < 0x7F ? QChar(char16_t(u + 0xFEE0)) : c;
  }
  return out;
}

struct FontTable {
  // Key is a normalised name; value is the family name to hand to QFont.
  std::map<QString, QString> byNormalisedName;  // every name -> primary family
  QStringList families;                         // primary families
};

const FontTable& Table() {
  static const FontTable table = [] {
    FontTable t;
    std::set<QString> seen;
    // An empty pattern lists every font, with only the family property requested. Name 0 is taken
    // as the primary family, and every name of the font, localised ones included, maps to it.
    // emplace keeps the first mapping, so a name shared by two fonts points to the one listed
    // first.
    if (FcInit()) {
      FcPattern* pattern = FcPatternCreate();
      FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
      FcFontSet* set = FcFontList(nullptr, pattern, objects);
      for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* first = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &first) != FcResultMatch) continue;
        QString primary = QString::fromUtf8(reinterpret_cast<const char*>(first));
        if (seen.insert(primary).second) t.families << primary;
        FcChar8* name = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
          t.byNormalisedName.emplace(Normalised(QString::fromUtf8(reinterpret_cast<const char*>(name))), primary);
      }
      if (set) FcFontSetDestroy(set);
      FcObjectSetDestroy(objects);
      FcPatternDestroy(pattern);
    }
    // Qt's own list, for families fontconfig did not report.
    for (const QString& f : QFontDatabase::families()) {
      // Qt's families never replace a mapping fontconfig already made.
      if (seen.insert(f).second) t.families << f;
      t.byNormalisedName.emplace(Normalised(f), f);
    }
    // The classic Japanese names of Windows, for the IPA fonts installed.
    static const char16_t* const kClassic[][2] = {
        {u"ＭＳ ゴシック", u"IPAGothic"},   {u"ＭＳ Ｐゴシック", u"IPAPGothic"},
        {u"ＭＳ 明朝", u"IPAMincho"},       {u"ＭＳ Ｐ明朝", u"IPAPMincho"},
        {u"MS UI Gothic", u"IPAPGothic"},   {u"MS Gothic", u"IPAGothic"},
        {u"MS PGothic", u"IPAPGothic"},     {u"MS Mincho", u"IPAMincho"},
        {u"MS PMincho", u"IPAPMincho"},     {u"メイリオ", u"IPAPGothic"},
        {u"Meiryo", u"IPAPGothic"},         {u"Meiryo UI", u"IPAPGothic"},
        {u"ＭＳ ＵＩ Ｇｏｔｈｉｃ", u"IPAPGothic"}};
    // An alias is added only when its IPA target is installed, and it maps to that target's
    // primary family. It joins the list only if both the mapping and the name are new.
    for (const auto& [classic, ipa] : kClassic) {
      auto target = t.byNormalisedName.find(Normalised(QString::fromUtf16(ipa)));
      if (target == t.byNormalisedName.end()) continue;
      QString name = QString::fromUtf16(classic);
      if (t.byNormalisedName.emplace(Normalised(name), target->second).second && seen.insert(name).second)
        t.families << name;
    }
    std::sort(t.families.begin(), t.families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return t;
  }();
  return table;
}

}  // namespace

QString InstalledFontFamily(const QString& name) {
  const FontTable& t = Table();
  auto it = t.byNormalisedName.find(Normalised(name));
  return it == t.byNormalisedName.end() ? QString() : it->second;
}

QStringList FontFamilyList() {
  // "Default" stays first, outside the sorted families.
  QStringList list{QStringLiteral("Default")};
  list << Table().families;
  return list;
}

// 文字書体: name | style | size, upper-cased and made full width first.
QFont FontFromText(const std::string& text, int defaultSize) {
  // The whole text is made full width, so a half-width "|" (0x7C) also becomes the separator "｜"
  // (0xFF5C).
  QString all;
  for (QChar c : ToQString(text).toUpper()) {
    char16_t u = c.unicode();
    all += u > 0x20 && u < 0x7F ? QChar(char16_t(u + 0xFEE0)) : c;
  }
  QStringList parts = all.split(QChar(u'｜'));
  // Spaces inside a name remain here but are dropped later by Normalised.
  auto clean = [](QString s) { return s.replace(QChar(0x3000), QChar(' ')).trimmed(); };
  QString name = clean(parts.value(0));
  QString style = clean(parts.value(1));
  int size = 0;
  if (parts.size() > 2) {
    QString half;
    for (QChar c : parts.mid(2).join(QChar(u'｜')).trimmed()) {
      char16_t u = c.unicode();
      half += u >= 0xFF01 && u <= 0xFF5E ? QChar(char16_t(u - 0xFEE0)) : u == 0x3000 ? QChar(' ') : c;
    }
    bool ok = false;
    double v = half.trimmed().toDouble(&ok);
    if (ok) size = static_cast<int>(std::nearbyint(v));
  }
  // Zero, negative or unreadable sizes take the caller's default.
  if (size <= 0) size = defaultSize;
  QString family = InstalledFontFamily(name);
  if (family.isEmpty()) family = InstalledFontFamily(QStringLiteral("ＭＳ ゴシック"));
  if (family.isEmpty()) family = QStringLiteral("IPAGothic");
  QFont font(family);
  font.setPointSize(size);
  // Style words are matched as substrings anywhere in the style part, so one style may set bold,
  // italic and underline together.
  font.setBold(style.contains(QStringLiteral("ボールド")) || style.contains(QStringLiteral("太字")));
  font.setItalic(style.contains(QStringLiteral("イタリック")) || style.contains(QStringLiteral("傾斜")) ||
                 style.contains(QStringLiteral("斜体")));
  font.setUnderline(style.contains(QStringLiteral("罫線")) || style.contains(QStringLiteral("下線")) ||
                    style.contains(QStringLiteral("アンダーライン")));
  return font;
}

}  // namespace miro
