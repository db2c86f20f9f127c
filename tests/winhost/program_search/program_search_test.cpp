// How WinExec and CreateProcessA find a program named without a folder: the
// folders in Windows' order, the names looked for, and what is never started.
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/seam/seam.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The folder of the test program itself, where the search looks first.
std::string OwnFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string() : std::string();
}

// Moves into a folder for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& to) : from_(fs::current_path()) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(from_); }

 private:
  fs::path from_;
};

// A layout of folders for one case: drive C: ("root") with the current
// folder ("cwd", C:\cwd) and the two system folders, a folder outside every
// drive ("outside"), and two PATH folders ("path1" before "path2"). Files
// laid in "own/" go into the test program's own folder under a name of this
// process's own and are removed again.
class SearchLayout {
 public:
  SearchLayout() {
    for (const char* f : {"drives/c/cwd", "drives/c/Windows/System32", "outside", "path1", "path2"})
      fs::create_directories(dir_.File(f));
    seam::SetEnv("WINHOST_DRIVES", dir_.File("drives"));
    seam::SetEnv("PATH", dir_.File("path1") + ":" + dir_.File("path2"));
  }
  ~SearchLayout() {
    for (const std::string& f : own_files_) ::unlink(f.c_str());
  }

  // Where a layout name lands on the host.
  std::string Host(const std::string& where) const {
    const std::string w = Expand(where);
    const size_t slash = w.find('/');
    const std::string top = w.substr(0, slash), rest = w.substr(slash + 1);
    if (top == "own") return OwnFolder() + "/" + rest;
    if (top == "root") return dir_.File("drives/c/" + rest);
    if (top == "cwd") return dir_.File("drives/c/cwd/" + rest);
    if (top == "sys32") return dir_.File("drives/c/Windows/System32/" + rest);
    if (top == "win") return dir_.File("drives/c/Windows/" + rest);
    return dir_.File(w);
  }

  // A file ("name"), or a folder ("name/"), at a layout name.
  void Lay(const std::string& where) {
    const std::string host = Host(where);
    if (where.compare(0, 4, "own/") == 0) own_files_.push_back(host);
    if (host.back() == '/') {
      fs::create_directories(host);
    } else {
      fs::create_directories(fs::path(host).parent_path());
      testsupport::WriteNewFile(host, "#!/bin/sh\n", 0755);
    }
  }

  // "@" stands for a prefix of this process's own, so that a name in the own
  // folder is never another test's file.
  static std::string Expand(std::string s) {
    const size_t at = s.find('@');
    if (at != std::string::npos) s.replace(at, 1, "search-" + std::to_string(::getpid()) + "-");
    return s;
  }

  std::string Cwd() const { return Host("cwd/"); }

 private:
  testsupport::TempDir dir_;
  std::vector<std::string> own_files_;
};

// Runs `line` through WinExec and checks what started: nothing when `found`
// is empty (WinExec answers 2), else the program at the layout name `found`,
// with `args` after it.
void ExpectStart(const SearchLayout& layout, const std::string& line, const std::string& found,
                 const std::vector<std::string>& args = {}) {
  const UINT result = WinExec(line.c_str(), SW_SHOW);
  if (found.empty()) {
    EXPECT_EQ(result, 2u);
    EXPECT_TRUE(seam::Starts().empty());
    return;
  }
  EXPECT_GT(result, 31u);
  EXPECT_EQ(seam::Starts().size(), 1u);
  std::vector<std::string> argv = {layout.Host(found)};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(seam::Starts().empty() ? std::vector<std::string>() : seam::Starts()[0].argv, argv);
}

class ProgramSearch : public SeamTest {};

TEST_F(ProgramSearch, FindsANameWithoutAFolderAsWindowsDoes) {
  const struct {
    const char* why;
    std::vector<std::string> laid;
    std::string line;
    std::string found;   // layout name of the program, "" for nothing started
    std::vector<std::string> args;  // after the program
  } cases[] = {
      {"the current folder", {"cwd/a.exe"}, "a.exe /all", "cwd/a.exe", {"/all"}},
      {"the own folder before the current one", {"own/@b.exe", "cwd/@b.exe"}, "@b.exe", "own/@b.exe", {}},
      {"the current folder before System32", {"sys32/c.exe", "cwd/c.exe"}, "c.exe", "cwd/c.exe", {}},
      {"System32 before Windows", {"win/d.exe", "sys32/d.exe"}, "d.exe", "sys32/d.exe", {}},
      {"Windows before PATH", {"path1/e.exe", "win/e.exe"}, "e.exe", "win/e.exe", {}},
      {"PATH in its order", {"path2/f.exe", "path1/f.exe"}, "f.exe", "path1/f.exe", {}},
      {"the last PATH folder", {"path2/g.exe"}, "g.exe x", "path2/g.exe", {"x"}},
      {"a system folder without regard to case", {"sys32/h.exe"}, "H.EXE", "sys32/h.exe", {}},
      {"the current folder without regard to case", {"cwd/Hh.exe"}, "hH.EXE", "cwd/Hh.exe", {}},
      {"the exact spelling first",
       {"cwd/HI.exe", "cwd/hI.exe", "cwd/hi.exe", "cwd/Hi.exe"}, "hi.exe", "cwd/hi.exe", {}},
      {".exe added to a name without an extension", {"cwd/i.exe"}, "i /q", "cwd/i.exe", {"/q"}},
      {"with .exe in every folder before the bare name", {"cwd/j", "path2/j.exe"}, "j", "path2/j.exe", {}},
      {"the bare name when no folder has it with .exe", {"cwd/k"}, "k", "cwd/k", {}},
      {"another extension is taken as it is", {"cwd/l.txt"}, "l.txt", "cwd/l.txt", {}},
      {"nothing added to a name with an extension", {"cwd/m.txt.exe"}, "m.txt", "", {}},
      {"a trailing dot dropped, nothing added", {"cwd/n"}, "n.", "cwd/n", {}},
      {"a trailing dot: no .exe", {"cwd/o.exe"}, "o.", "", {}},
      {"only dots", {"cwd/p.exe"}, "..", "", {}},
      {"a folder met first ends the search", {"cwd/q.exe/", "path1/q.exe"}, "q.exe", "", {}},
      {"found nowhere", {"cwd/r.exe"}, "nowhere.exe", "", {}},
      {"a name Windows cannot hold: a wildcard", {"cwd/r*s.exe"}, "r*s.exe", "", {}},
      {"a name Windows cannot hold: a colon", {"cwd/rr:s.exe"}, "rr:s.exe", "", {}},
      {"a name Windows cannot hold: a control character", {"cwd/r\ns.exe"}, "\"r\ns.exe\"", "", {}},
      {"a quoted name", {"cwd/s t.exe"}, "\"s t\" y", "cwd/s t.exe", {"y"}},
      {"an unquoted name with a blank", {"cwd/u v.exe"}, "u v w", "cwd/u v.exe", {"w"}},
      {"an unquoted name: the shortest that is found", {"cwd/x.exe", "cwd/x y.exe"}, "x y", "cwd/x.exe", {"y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    seam::Reset();
    SearchLayout layout;
    for (const std::string& f : c.laid) layout.Lay(f);
    const std::string line = SearchLayout::Expand(c.line);
    ScopedCwd cwd(layout.Cwd());
    ExpectStart(layout, line, c.found, c.args);
  }
}

// A name with a folder is taken as it is, relative to the current folder:
// no search and no ".exe", and its start is attempted as before.
TEST_F(ProgramSearch, ANameWithAFolderIsNotSearched) {
  SearchLayout layout;
  layout.Lay("cwd/sub/t.exe");
  layout.Lay("path1/sub/u.exe");
  ScopedCwd cwd(layout.Cwd());
  for (const char* line : {"sub\\t", "sub/t", "sub\\u.exe"}) {
    EXPECT_GT(WinExec(line, SW_SHOW), 31u) << line;
  }
  ASSERT_EQ(seam::Starts().size(), 3u);
  EXPECT_EQ(seam::Starts()[0].argv, std::vector<std::string>{layout.Host("cwd/sub/t")});
  EXPECT_EQ(seam::Starts()[1].argv, std::vector<std::string>{layout.Host("cwd/sub/t")});
  EXPECT_EQ(seam::Starts()[2].argv, std::vector<std::string>{layout.Host("cwd/sub/u.exe")});
}

// The search and a program name with a folder read the current folder as
// the file calls do: a process whose folder lies on no drive looks in C:'s
// root, where CopyFileA("new.exe", "prog.exe") leads too, and never in the
// host folder it runs in.
TEST_F(ProgramSearch, ACurrentFolderOnNoDriveIsCsRoot) {
  const struct {
    const char* why;
    const char* cwd;  // layout name of the process's folder
    std::vector<std::string> laid;
    std::string line;
    std::string found;  // layout name of the program, "" for nothing started
  } cases[] = {
      {"outside the drives: C:'s root, not the folder itself", "outside/", {"outside/a.exe", "root/a.exe"}, "a.exe",
       "root/a.exe"},
      {"outside the drives: found only there, so not found", "outside/", {"outside/b.exe"}, "b.exe", ""},
      {"the drives' folder itself is on no drive", "drives/", {"drives/c.exe", "root/c.exe"}, "c.exe",
       "root/c.exe"},
      {"a name with a folder, outside the drives", "outside/", {"outside/sub/d.exe", "root/sub/d.exe"},
       "sub\\d.exe", "root/sub/d.exe"},
      {"a name with a folder, in a folder on C:", "cwd/", {"cwd/sub/e.exe", "root/sub/e.exe"}, "sub\\E.EXE",
       "cwd/sub/e.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    seam::Reset();
    SearchLayout layout;
    for (const std::string& f : c.laid) layout.Lay(f);
    ScopedCwd cwd(layout.Host(c.cwd));
    ExpectStart(layout, c.line, c.found);
  }
}

// Program names are read by the characters of the code page: the second
// byte of "表" (95 5C in 932) names no folder, so "表.exe" is searched for;
// "ヂ" (83 61) does not find "ア" (83 41); a character whose second byte is
// '/' names nothing. In 1252 every byte is a character, as before.
TEST_F(ProgramSearch, NamesAreReadByTheCharactersOfTheCodePage) {
  const struct {
    const char* codepage;
    std::vector<std::string> laid;
    std::string line;
    std::string found;  // layout name of the program, "" for nothing started
  } cases[] = {
      {"932", {"cwd/\x95\\.exe", "cwd/\x95/.exe"}, "\x95\\.exe", "cwd/\x95\\.exe"},
      {"1252", {"cwd/\x95\\.exe", "cwd/\x95/.exe"}, "\x95\\.exe", "cwd/\x95/.exe"},
      {"932", {"path1/\x83\x41.exe", "path2/\x83\x61.exe"}, "\x83\x61", "path2/\x83\x61.exe"},
      {"1252", {"path1/\x83\x41.exe", "path2/\x83\x61.exe"}, "\x83\x61", "path1/\x83\x41.exe"},
      {"932", {"cwd/\x95/x.exe"}, "\x95/x.exe", ""},
      {"1252", {"cwd/\x95/x.exe"}, "\x95/x.exe", "cwd/\x95/x.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.line);
    seam::Reset();
    seam::SetEnv("WINHOST_CODEPAGE", c.codepage);
    SearchLayout layout;
    for (const std::string& f : c.laid) layout.Lay(f);
    ScopedCwd cwd(layout.Cwd());
    ExpectStart(layout, c.line, c.found);
  }
}

// A line that begins with a blank names no program: nothing starts, from
// either call, even when the rest names one.
TEST_F(ProgramSearch, ALineThatBeginsWithABlankStartsNothing) {
  SearchLayout layout;
  layout.Lay("cwd/a.exe");
  ScopedCwd cwd(layout.Cwd());
  for (std::string line : std::vector<std::string>{" a.exe", "\ta.exe x", "  a.exe", " " + layout.Host("cwd/a.exe")}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(WinExec(line.c_str(), SW_SHOW), 2u);
    STARTUPINFOA si = {};
    PROCESS_INFORMATION pi = {};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                                nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_TRUE(seam::Starts().empty());
}

// A real start of a program found in the current folder, by its full path.
TEST_F(ProgramSearch, StartsTheProgramFoundInTheCurrentFolder) {
  SearchLayout layout;
  testsupport::WriteNewFile(layout.Host("cwd/mark.exe"), "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$1\" > marker\n", 0755);
  ScopedCwd cwd(layout.Cwd());
  seam::RecordStarts(false);
  std::string line = "mark arg";
  STARTUPINFOA si = {};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                             &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(testsupport::ReadBytes(layout.Host("cwd/marker")), layout.Host("cwd/mark.exe") + "|arg");
}

}  // namespace
