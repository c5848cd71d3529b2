// A row indexed by extremity, -K..K, over storage of 2K + 1 entries. Entry x is read as row[x];
// builds with ANCESTRAL_CHECK_BOUNDS (Debug and the sanitizer builds) check every index.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ancestral {

template <class T>
struct SignedRow {
  T* middle = nullptr;  // entry 0
  int geneCount = 0;    // K

  T& operator[](int x) const {
#ifdef ANCESTRAL_CHECK_BOUNDS
    if (x < -geneCount || x > geneCount) {
      std::fprintf(stderr, "extremity %d outside -%d..%d\n", x, geneCount, geneCount);
      std::abort();
    }
#endif
    return middle[x];
  }
  T* begin() const {
    return middle - geneCount;
  }
  T* end() const {
    return middle + geneCount + 1;
  }
  operator SignedRow<const T>() const {
    return {middle, geneCount};
  }
};

// The view of `storage` (2K + 1 entries) as a row -K..K.
template <class T>
SignedRow<T> SignedRowOf(std::vector<T>& storage, int geneCount) {
  return {storage.data() + geneCount, geneCount};
}
template <class T>
SignedRow<const T> SignedRowOf(const std::vector<T>& storage, int geneCount) {
  return {storage.data() + geneCount, geneCount};
}

}  // namespace ancestral
