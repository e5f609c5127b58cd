/*
 * Computes printing geometry and names without touching a printer: FitToPage scales a picture into
 * the page, DatedPrintTitle and SafeFileName build titles and file names, and NextPdfFile and
 * ReservePdfFile pick numbered PDF paths in a folder. LayOutPlainText feeds each line to a
 * PlainTextLayout, which places runs of characters by measured width, wrapping lines and starting
 * pages, and returns the runs with the page count.
 */
#include "gui/print_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace miro {

PrintRect FitToPage(int64_t width, int64_t height, int64_t pageWidth, int64_t pageHeight) {
  if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0) return {0, 0, -1, -1};
  // pageWidth / width <= pageHeight / height: the width fills the page.
  int64_t w, h;
  // Cross-multiplying compares the ratios without division: a 400x200 picture on a 1000x1000 page
  // gives 1000*200 <= 1000*400, so w is 1000 and h is 500, returned as right 999 and bottom 499.
  if (pageWidth * height <= pageHeight * width) {
    w = pageWidth;
    h = height * pageWidth / width;
  } else {
    h = pageHeight;
    w = width * pageHeight / height;
  }
  return {0, 0, static_cast<int>(w - 1), static_cast<int>(h - 1)};
}

std::string DatedPrintTitle(const std::tm& t) {
  char text[64];
  // tm_year counts from 1900, so % 100 gives the two-digit year (124 gives 24); tm_mon counts from
  // 0.
  std::snprintf(text, sizeof text, "Mirosoka__%02d_%02d_%02d__%02d_%02d_%02d", t.tm_year % 100,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string SafeFileName(const std::string& utf8) {
  constexpr size_t kMaxBytes = 200;
  std::string name;
  for (unsigned char c : utf8) {
    bool bad = c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += bad ? '_' : static_cast<char>(c);
  }
  // Only dots and spaces are trimmed at the start; a name made of nothing else gives "".
  size_t begin = name.find_first_not_of(". ");
  if (begin == std::string::npos) return {};
  name.erase(0, begin);
  if (name.size() > kMaxBytes) {
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  // Trailing dots and spaces are trimmed after the cut, which can leave new ones at the end.
  name.erase(name.find_last_not_of(". ") + 1);
  return name;
}

namespace {

constexpr int kMaxTries = 100000;

std::string NumberedPdf(const std::string& folder, const std::string& base, int n) {
  std::string dir = folder.empty() ? std::string("./") : folder;
  if (dir.back() != '/') dir += '/';
  // n 0 gives "<base>.pdf" and n 3 gives "<base>-3.pdf"; an empty folder means the current
  // directory.
  return dir + base + (n ? "-" + std::to_string(n) : std::string()) + ".pdf";
}

}  // namespace

std::string NextPdfFile(const std::string& folder, const std::string& base) {
  struct stat st;
  for (int n = 0; n < kMaxTries; ++n) {
    std::string path = NumberedPdf(folder, base, n);
    // Any lstat failure counts as a free name, not only a missing one; lstat does not follow
    // links, so a dangling link counts as taken.
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
  // When every name is taken the unnumbered name comes back.
  return NumberedPdf(folder, base, 0);
}

std::string ReservePdfFile(const std::string& folder, const std::string& base) {
  for (int n = 0; n < kMaxTries; ++n) {
    std::string path = NumberedPdf(folder, base, n);
    // O_EXCL makes creation fail on any existing name, links included, so a returned path was
    // created by this call.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Any error other than an existing name ends the search with "" and errno as open left it.
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

namespace {

class PlainTextLayout {
 public:
  PlainTextLayout(const TextMeasure& m, int pageWidth, int pageHeight)
      : m_(m), pageWidth_(pageWidth), pageHeight_(pageHeight) {
    // Zero or negative metrics become 1, so the line and tab steps always advance.
    lineHeight_ = m.lineHeight > 0 ? m.lineHeight : 1;
    tabWidth_ = 8 * (m.averageCharWidth > 0 ? m.averageCharWidth : 1);
  }

  void Line(const QString& line) {
    // Each line after the first starts with a line break; the first starts at the top.
    if (started_) NextLine();
    started_ = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
      // A surrogate pair is measured and placed as one character.
      qsizetype n = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
      QString c = line.mid(i, n);
      i += n - 1;
      if (c == QStringLiteral("\t")) {
        Flush();
        // Advances to the next multiple of tabWidth_: with 64, x 70 gives 128 and x 64 also gives
        // 128.
        int stop = (x_ / tabWidth_ + 1) * tabWidth_;
        // A stop past the right edge starts a new line at x 0 instead, unless nothing is on the
        // line yet.
        if (stop > pageWidth_ && x_ > 0) {
          NextLine();
        } else {
          x_ = stop;
        }
        runX_ = x_;
        continue;
      }
      int w = m_.width(c);
      // A character that does not fit goes to the next line, but the first one on a line always
      // stays, however wide.
      if (x_ + w > pageWidth_ && x_ > 0) {
        Flush();
        NextLine();
      }
      run_ += c;
      x_ += w;
    }
    Flush();
  }

  TextLayout Result() {
    // page_ counts from 0, so pages is one more; no lines give 1 page and no runs.
    out_.pages = page_ + 1;
    return std::move(out_);
  }

 private:
  void Flush() {
    if (!run_.isEmpty()) out_.runs.push_back({page_, runX_, y_, run_});
    run_.clear();
    // The next run starts where the pen now stands.
    runX_ = x_;
  }
  void NextLine() {
    x_ = runX_ = 0;
    y_ += lineHeight_;
    // With page height 100 and line height 30, y 30 leaves 70 and stays; y 60 leaves 40, less than
    // 60, and the next page begins at y 0.
    if (pageHeight_ - y_ < 2 * lineHeight_) {
      ++page_;
      y_ = 0;
    }
  }

  const TextMeasure& m_;
  int pageWidth_, pageHeight_, lineHeight_, tabWidth_;
  int page_ = 0, x_ = 0, y_ = 0, runX_ = 0;
  bool started_ = false;
  QString run_;
  TextLayout out_;
};

}  // namespace

TextLayout LayOutPlainText(const std::vector<QString>& lines, const TextMeasure& measure,
                           int pageWidth, int pageHeight) {
  PlainTextLayout layout(measure, pageWidth, pageHeight);
  for (const QString& line : lines) layout.Line(line);
  return layout.Result();
}

}  // namespace miro
