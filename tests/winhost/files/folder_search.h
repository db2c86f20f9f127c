// A folder search through winhost, as the file tests read its results.
#ifndef QUILLON_TESTS_WINHOST_FILES_FOLDER_SEARCH_H
#define QUILLON_TESTS_WINHOST_FILES_FOLDER_SEARCH_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winapi.h"

namespace files_test {

// Every name that a search for `pattern` yields, in order; *end gets the
// error that ended it.
inline std::vector<std::string> Search(const std::string& pattern, DWORD* end = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (end) *end = GetLastError();
    return names;
  }
  do names.push_back(data.cFileName);
  while (FindNextFileA(h, &data));
  if (end) *end = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

}  // namespace files_test

#endif  // QUILLON_TESTS_WINHOST_FILES_FOLDER_SEARCH_H
