// The two sorting algorithms of the array and table commands. Both are
// reproduced step for step, because the order they leave equal keys in is
// part of what the commands give.
#pragma once
#include <utility>
#include <vector>

namespace miro::tablesort {

// The line sort: a quicksort whose pivot is the middle item of the range and
// follows that item through exchanges. cmp(a, b) is negative, zero or
// positive. The smaller part is sorted by recursion and the larger one by
// the loop, which orders exactly as sorting the left part first would.
template <class T, class Compare>
void QuickSort(std::vector<T>& v, int left, int right, Compare cmp) {
  while (left < right) {
    int i = left, j = right, pivot = (left + right) / 2;
    do {
      while (i < right && cmp(v[i], v[pivot]) < 0) ++i;
      while (j > left && cmp(v[j], v[pivot]) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(v[i], v[j]);
        if (pivot == i) pivot = j;
        else if (pivot == j) pivot = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      if (left < j) QuickSort(v, left, j, cmp);
      left = i;
    } else {
      if (i < right) QuickSort(v, i, right, cmp);
      right = j;
    }
  }
}

template <class T, class Compare>
void QuickSort(std::vector<T>& v, Compare cmp) {
  if (v.size() > 1) QuickSort(v, 0, static_cast<int>(v.size()) - 1, cmp);
}

// How the table sort treats equal keys. kRightFirst: a merge takes the right
// item only when it sorts strictly before, and the selection step keeps the
// first of equal minimums. kLeftStrict (the dictionary order): a merge takes
// the left item only when it sorts strictly before, and the selection step
// moves on to the last of equal minimums.
enum class Ties { kRightFirst, kLeftStrict };

// The table sort of items first..last (inclusive): ranges of 20 items or more
// are split at first/2 + last/2 and merged, shorter ones selection-sorted.
// before(a, b) is true when a sorts strictly before b.
template <class T, class Before>
class RangeSorter {
 public:
  RangeSorter(std::vector<T>& v, Before before, Ties ties) : v_(v), before_(before), ties_(ties) {}

  void Sort(int first, int last) {
    if (last - first < 20) return Select(first, last);
    int mid = first / 2 + last / 2;
    Sort(first, mid);
    Sort(mid + 1, last);
    Merge(first, mid, last);
  }

 private:
  bool TakeRight(const T& left, const T& right) const {
    return ties_ == Ties::kRightFirst ? before_(right, left) : !before_(left, right);
  }

  void Merge(int first, int mid, int last) {
    scratch_.clear();
    int i = first, j = mid + 1;
    while (i <= mid && j <= last) scratch_.push_back(std::move(TakeRight(v_[i], v_[j]) ? v_[j++] : v_[i++]));
    while (i <= mid) scratch_.push_back(std::move(v_[i++]));
    while (j <= last) scratch_.push_back(std::move(v_[j++]));
    for (int k = first; k <= last; ++k) v_[k] = std::move(scratch_[k - first]);
  }

  void Select(int first, int last) {
    for (int p = first; p < last; ++p) {
      int min = p;
      for (int q = p + 1; q <= last; ++q)
        if (TakeRight(v_[min], v_[q])) min = q;
      if (min != p) std::swap(v_[p], v_[min]);
    }
  }

  std::vector<T>& v_;
  Before before_;
  Ties ties_;
  std::vector<T> scratch_;
};

template <class T, class Before>
void SortRange(std::vector<T>& v, int first, int last, Before before, Ties ties) {
  if (first < last) RangeSorter<T, Before>(v, before, ties).Sort(first, last);
}

}  // namespace miro::tablesort
