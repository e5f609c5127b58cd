// Arrays in the line view: sorting, shuffling, inserting and deleting lines,
// and statistics over the lines.
#include <cmath>
#include <stdexcept>

#include "core/number.h"
#include "core/sjis.h"
#include "text/collate.h"
#include "text/families.h"
#include "text/numeric.h"
#include "text/strcmd.h"
#include "text/tablecmd.h"
#include "text/tablelib.h"
#include "text/tablesort.h"

namespace miro {
namespace {

using namespace strcmd;
using tables::JoinLines;
using tables::SplitLines;

// Builds one collate::SortKey per line before sorting, so each line is prepared once and not again
// on every comparison; the comparator hands QuickSort the result of Compare as a three-way value.
void SortLines(TMiroBase& m) {
  std::vector<std::pair<collate::SortKey, std::string>> items;
  for (std::string& line : SplitLines(m.GetArgString())) {
    collate::SortKey key(line);
    items.emplace_back(std::move(key), std::move(line));
  }
  tablesort::QuickSort(items, [](const auto& a, const auto& b) { return a.first.Compare(b.first); });
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (auto& item : items) lines.push_back(std::move(item.second));
  SetText(m, JoinLines(lines));
}

// The lines ordered by the numbers they read as; lines that read as equal
// numbers are left where the quicksort puts them.
void SortLinesByNumber(TMiroBase& m) {
  // Each line's numeric reading is taken once, up front, and carried beside the line so the sort
  // compares only the stored numbers.
  std::vector<std::pair<long double, std::string>> items;
  for (std::string& line : SplitLines(m.GetArgString())) {
    long double v = StrToValue(line);
    items.emplace_back(v, std::move(line));
  }
  // Three-way comparison: -1 when a sorts first, 1 when b does, and 0 for equal numbers.
  tablesort::QuickSort(items, [](const auto& a, const auto& b) {
    return a.first < b.first ? -1 : b.first < a.first ? 1 : 0;
  });
  std::vector<std::string> lines;
  for (auto& item : items) lines.push_back(std::move(item.second));
  SetText(m, JoinLines(lines));
}

void Shuffle(TMiroBase& m) {
  std::vector<std::string> lines = SplitLines(m.GetArgString());
  uint32_t n = static_cast<uint32_t>(lines.size());
  // Does n + 1 swaps of two independently drawn positions; a draw where a equals b swaps nothing.
  // For 3 lines that is 4 swaps. The n > 0 test keeps RandomBelow from being asked for a number
  // below 0 on an empty text.
  for (uint32_t k = 0; n > 0 && k <= n; ++k) {
    uint32_t a = RandomBelow(m, n);
    uint32_t b = RandomBelow(m, n);
    std::swap(lines[a], lines[b]);
  }
  SetKeepingTag(m, JoinLines(lines));
}

// Arguments are popped in reverse order: the inserted line first, then the index, then the lines
// it goes into.
void InsertLine(TMiroBase& m) {
  std::string line = m.GetArgString();
  int64_t index = GetArgCount(m);
  std::vector<std::string> lines = SplitLines(m.GetArgString());
  // A negative index returns before any result is set.
  if (index < 0) return;
  // The index is limited before the resize below, so a huge index cannot make the padding grow
  // without bound.
  if (index > kMaxTableIndex) throw std::out_of_range(SJ("表の添字が大きすぎます。"));
  auto at = static_cast<size_t>(index);
  if (at < lines.size()) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  } else {
    lines.resize(at + 1);
    lines[at] = std::move(line);
  }
  SetKeepingTag(m, JoinLines(lines));
}

void DeleteLine(TMiroBase& m) {
  int64_t index = GetArgCount(m);
  std::vector<std::string> lines = SplitLines(m.GetArgString());
  // An index outside the list returns before any result is set.
  if (index < 0 || index >= static_cast<int64_t>(lines.size())) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  SetKeepingTag(m, JoinLines(lines));
}

// ---- statistics ----

tables::Statistics StatisticsArg(TMiroBase& m) { return tables::ArrayStatistics(m.GetArgString()); }

// (sum of squares - square of the sum / n) / divisor
long double Deviation(TMiroBase& m, const tables::Statistics& s, long double divisor) {
  // For 1, 2, 3 there are 3 values, the squares sum to 14 and the values to 6, so spread = 14 -
  // 36/3 = 2. Variance divides this by 3 (0.667); the standard deviation divides by 2 and takes
  // the root (1).
  long double spread = s.squares - s.sum * s.sum / s.count;
  return tablecmd::Divide(m, spread, divisor);
}

void Sum(TMiroBase& m) { SetNumber(m, StatisticsArg(m).sum); }

void Average(TMiroBase& m) {
  auto s = StatisticsArg(m);
  SetNumber(m, s.sum / s.count);
}

void Variance(TMiroBase& m) {
  auto s = StatisticsArg(m);
  SetNumber(m, Deviation(m, s, s.count));
}

void StandardDeviation(TMiroBase& m) {
  auto s = StatisticsArg(m);
  long double v = Deviation(m, s, s.count - 1);
  if (v < 0) v = 0;  // rounding of equal values
  SetNumber(m, std::sqrt(v));
}

void Maximum(TMiroBase& m) { SetNumber(m, StatisticsArg(m).max); }
void Minimum(TMiroBase& m) { SetNumber(m, StatisticsArg(m).min); }

// Rows that share a number, such as 226 for 配列合計値 and SUM, point at the same function; the English
// alias rows carry no help text.
constexpr CommandDef kCommands[] = {
    {"ソート", "?を", 77, SortLines, "Returns the lines of を sorted as text, ignoring case."},
    {"数値ソート", "?を", 78, SortLinesByNumber, "Returns the lines of を sorted by their numbers."},
    {"配列シャッフル", "?を", 330, Shuffle, "Returns the lines of を in random order."},
    {"行挿入", "?の,?行目へ,?を", 105, InsertLine,
     "Returns the lines of の with を inserted as line 行目へ (counted from 0)."},
    {"行削除", "?の,?行目を", 106, DeleteLine,
     "Returns the lines of の without line 行目を (counted from 0)."},
    {"配列合計値", "?の", 226, Sum, "Returns the sum of the numbers on the lines."},
    {"SUM", "?", 226, Sum},
    {"配列平均値", "?の", 227, Average, "Returns the average of the numbers on the lines."},
    {"AVERAGE", "?", 227, Average},
    {"配列分散値", "?の", 228, Variance, "Returns the population variance of the numbers on the lines."},
    {"VAR", "?", 228, Variance},
    {"標準偏差値", "?の", 229, StandardDeviation,
     "Returns the sample standard deviation of the numbers on the lines."},
    {"STDEV", "?", 229, StandardDeviation},
    {"配列最大値", "?の", 239, Maximum, "Returns the largest number on the lines."},
    {"配列最小値", "?の", 240, Minimum, "Returns the smallest number on the lines."},
};

}  // namespace

const CommandFamily kArraysFamily{"arrays", kCommands, {}};

}  // namespace miro
