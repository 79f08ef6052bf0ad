// Sorting of sequences that are mostly a few monotone runs, such as the points of outlines in
// drawing order (a circle of 20,000 vertices is two or three runs along X).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace runsort {

// Sorts v by `less` into the same order of values as std::sort (elements that compare equal
// may come in another order). Ascending runs are kept, descending ones (starting with a strict
// step) reversed, and the runs merged pairwise: linear for a few runs; with many runs it falls back to std::sort.
template <class T, class Less>
void SortByRuns(std::vector<T>& v, Less less) {
  const std::size_t n = v.size();
  if (n < 64) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  const std::size_t maxRuns = std::max<std::size_t>(8, n / 64);
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    if (j < n && less(v[j], v[i])) {
      while (j < n && !less(v[j - 1], v[j])) ++j;
      std::reverse(v.begin() + static_cast<std::ptrdiff_t>(i),
                   v.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      while (j < n && !less(v[j], v[j - 1])) ++j;
    }
    bounds.push_back(j);
    if (bounds.size() > maxRuns + 1) {
      std::sort(v.begin(), v.end(), less);
      return;
    }
    i = j;
  }
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
      if (k + 2 < bounds.size()) {
        std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                           v.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                           v.begin() + static_cast<std::ptrdiff_t>(bounds[k + 2]), less);
        merged.push_back(bounds[k + 2]);
      } else {
        merged.push_back(bounds[k + 1]);
      }
    }
    bounds = std::move(merged);
  }
}

}  // namespace runsort
