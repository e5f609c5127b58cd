// The arithmetic of printing, apart from the printer: fitting a picture to
// the page, the names of PDF files that stand in for a printer, and the
// line layout of plain text on pages.
#pragma once
#include <QString>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace miro {

// A rectangle as the drawing commands give one: left, top, right, bottom.
struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A picture of width x height scaled to the page by the smaller of the two
// page-to-picture ratios, so that it never runs past the page, placed at
// the top-left corner: (0, 0, w' - 1, h' - 1). Integer arithmetic; an empty
// picture or page gives (0, 0, -1, -1).
PrintRect FitToPage(int64_t width, int64_t height, int64_t pageWidth, int64_t pageHeight);

// The title of a job opened without one: "Mirosoka__yy_mm_dd__hh_mm_ss".
std::string DatedPrintTitle(const std::tm& time);

// A UTF-8 title made safe as a file name: "/", "\", ":", "*", "?", '"',
// "<", ">", "|" and control characters become "_", leading dots and
// spaces and trailing dots and spaces go, and it is cut (at a character)
// to 200 bytes. Nothing left gives "".
std::string SafeFileName(const std::string& utf8);

// Creates a new empty file "<folder>/<base>.pdf", or "<base>-1.pdf",
// "<base>-2.pdf" ... when that name is taken, never opening an existing
// file or following a link; folder and base are native UTF-8. The path
// made, or "" when the folder cannot take one (errno tells why).
std::string ReservePdfFile(const std::string& folder, const std::string& base);
// The path ReservePdfFile would make now (nothing is created).
std::string NextPdfFile(const std::string& folder, const std::string& base);

// Plain text on pages as a text printer lays it out: lines from the top-left
// corner, each ending with a line break; a line wider than the page breaks
// before the first character that does not fit (at least one character
// stays on each printed line); a tab advances to the next multiple of
// eight average character widths; a new page begins when less than two
// line heights remain below the next line.
struct TextMeasure {
  std::function<int(const QString& character)> width;
  int lineHeight = 1;
  int averageCharWidth = 1;
};
struct TextRun {
  int page = 0;
  int x = 0, y = 0;  // the top-left corner of the run
  QString text;
};
struct TextLayout {
  std::vector<TextRun> runs;
  int pages = 1;
};
TextLayout LayOutPlainText(const std::vector<QString>& lines, const TextMeasure& measure,
                           int pageWidth, int pageHeight);

}  // namespace miro
