// ASCII case folding for tests, as the registry compares key and value names
// and winhost compares file names: A to Z fold to a to z, every other byte
// stays as it is, whatever the locale.
#ifndef QUILLON_TESTS_SUPPORT_CASE_FOLD_H
#define QUILLON_TESTS_SUPPORT_CASE_FOLD_H

#include <string>

namespace testsupport {

inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string FoldCase(std::string s) {
  for (char& c : s) c = FoldCase(c);
  return s;
}

inline bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
  }
  return true;
}

}  // namespace testsupport

#endif  // QUILLON_TESTS_SUPPORT_CASE_FOLD_H
