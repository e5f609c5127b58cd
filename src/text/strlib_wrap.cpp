// Line wrapping by byte width with the forbidden line-start characters.
#include <algorithm>

#include "core/sjis.h"
#include "text/strlib.h"

namespace miro::strlib {
namespace {

constexpr int64_t kColumnLimit = int64_t{1} << 62;

class Wrapper {
 public:
  Wrapper(std::string_view text, int64_t width, int64_t tabWidth, std::string_view forbidden)
      : p_(text.data()), end_(text.data() + text.size()), width_(width),
        tab_(std::clamp(tabWidth, -kColumnLimit / 2, kColumnLimit / 2)),
        forbidden_(forbidden) {}

  std::string Run() {
    while (p_ < end_) {
      if (CharLen(p_, end_) == 2) DoubleByte();
      else SingleByte();
    }
    return std::move(out_);
  }

 private:
  void DoubleByte() {
    if (column_ + 2 > width_ && Break()) return;
    out_.append(p_, 2);
    p_ += 2;
    column_ += 2;
  }

  void SingleByte() {
    if (column_ >= width_ && Break()) return;
    char c = *p_++;
    if (c == '\t') {
      out_ += c;
      // Saturating, so that absurd tab widths cannot overflow the column.
      column_ = std::clamp(column_ + tab_, -kColumnLimit, kColumnLimit);
    } else if (c == '\r' || c == '\n') {
      if (p_ < end_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
      Break();
    } else {
      out_ += c;
      ++column_;
    }
  }

  // Ends the line. A forbidden line-start character under the cursor is
  // pulled onto the line first; true when that consumed it.
  bool Break() {
    bool pulled = false;
    if (p_ < end_ && !forbidden_.empty()) {
      int len = CharLen(p_, end_);
      if (Find(forbidden_, std::string_view(p_, len)) != 0) {
        out_.append(p_, len);
        p_ += len;
        pulled = true;
      }
    }
    out_ += "\r\n";
    column_ = 0;
    return pulled;
  }

  const char* p_;
  const char* end_;
  int64_t width_, tab_;
  std::string_view forbidden_;
  int64_t column_ = 0;
  std::string out_;
};

}  // namespace

std::string WrapLines(std::string_view text, int64_t width, int64_t tabWidth,
                      std::string_view forbidden) {
  if (width <= 0) return std::string(text);
  return Wrapper(text, width, tabWidth, forbidden).Run();
}

}  // namespace miro::strlib
