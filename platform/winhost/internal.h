// Pieces shared by the parts of winhost; not part of its Win32-shaped outside.
#ifndef QUILLON_WINHOST_SOURCE  // set for winhost's own files alone
#error "internal.h is internal to winhost; outside it include the winhost/ headers (target winhost_api)"
#endif
#ifndef QUILLON_WINHOST_INTERNAL_H
#define QUILLON_WINHOST_INTERNAL_H

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "owner.h"
#include "winapi.h"
#include "winhost/command_line.h"
#include "winhost/hooks.h"
#include "winhost/settings.h"

namespace winhost {

// The Windows error code for an errno value (ENOENT: ERROR_FILE_NOT_FOUND).
DWORD ErrorFromErrno(int err);

// Sets the last error and answers FALSE, as a failing call does.
inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Appends the components of the host path `text` (separated by '/') to
// `parts` as Windows reads them: empty ones and "." go, ".." takes the last
// one off and stays at the root.
void AddComponents(const std::string& text, std::vector<std::string>* parts);

// The folder that holds one folder per drive letter.
std::string DrivesRoot();

// Starts a command line as a new process, split by SplitCommandLine, with
// posix_spawn and never through a shell. A program name with a folder or
// drive is mapped with HostPath; one without is found by SearchProgram, and
// nothing is started when the search finds no plain file. A line that begins
// with a blank or tab starts nothing. Does not wait. The test seam's
// start_process hook, when set, receives the start instead. Returns 0 or the
// Windows error; *pid (optional) gets the child's pid, or 0 when the seam took
// the start.
DWORD StartProcess(const char* op, const std::string& command_line, int* pid);

// The append-only logs that settings name ($WINHOST_TRACE,
// $WINHOST_QUESTION_LOG). OpenLog opens `path` for appending, made when
// missing (0644), and never through a symbolic link in its place; a
// descriptor, or -1 after saying on standard error which setting named what,
// why it cannot be used and, in `otherwise`, what is lost ("nothing is
// traced"). AppendLine writes a whole line with one write(), so that the
// lines of several processes never mix.
int OpenLog(const char* variable, const std::string& path, const char* otherwise);
void AppendLine(int fd, const std::string& line);

// Descriptors and folder streams, closed when they go out of scope.
// Fd::close() returns close()'s result, so that a late write error shows.
using Fd = Owner<int, &::close, -1>;
using Dir = Owner<DIR*, &::closedir>;

// ASCII case folding: Windows names compare without regard to the case of
// the letters A-Z, and winhost folds nothing else. The one fold of winhost;
// FoldCase(std::string) lowers every byte A-Z, FoldName below only those
// that are characters of their own in the process's code page.
constexpr char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string FoldCase(std::string s) {
  for (char& c : s) c = FoldCase(c);
  return s;
}
// True when two file names are one to Windows: equal by the characters of
// the process's code page, the letters A-Z of their own without regard to
// case ("\x83\x41" and "\x83\x61" are two names in 932, one in 1252).
bool EqualIgnoringCase(const std::string& a, const std::string& b);

// The process's ANSI code page ($WINHOST_CODEPAGE, 1252 when unset), read
// once (code_page.cpp), and registry names read by its characters
// (platform/code_pages.h).
int ActiveCodePage();
// True for 932, 936, 949 and 950, whose lead bytes start two-byte characters.
bool DoubleByteCodePage();
// A name as registry and file names compare: A-Z lowered where they are
// characters of their own; the second byte of a double-byte character is
// never folded.
std::string FoldName(const std::string& name);
// The number of bytes (1 or 2) of the character that starts at text[i].
size_t CharLength(const std::string& text, size_t i);

// True when Windows could hold the name, read by the characters of the
// process's code page: none of \ / : * ? " < > | and no control character;
// in a double-byte code page no second byte below 0x40 and no lead byte at
// the end. A Linux name such as "a\..\..\x" would otherwise reach a caller
// that joins it to a folder and climbs out of it, and one that ends in a lead
// byte would take the separator joined after it as its second byte. A second
// byte 0x5C is part of its character ("表", 95 5C in 932, is listed).
bool WindowsCanHoldName(const std::string& name);

// The name of the first entry of the folder `folder_fd` that equals `name`
// as EqualIgnoringCase compares, or "" when there is none.
std::string EntryIgnoringCase(int folder_fd, const std::string& name);

// Which links a resolution may pass. Either way it never leaves the drive's
// folder: a link that leads out of it, or any absolute link, is refused.
enum class Links {
  kWithinDrive,  // links whose target lies beneath the drive's folder
  kNone,         // no link at all, anywhere on the path (calls that change)
};

// The current drive and folder, read the same way by every call that takes
// a relative path or searches the current folder (files, folder searches,
// attributes, copies, and the program search and program names of WinExec and
// CreateProcessA): the drive whose folder holds the process's current folder,
// and the folders below it; C:'s root when the current folder lies in no
// drive's folder (outside the drives' folder, or gone). Returns the letter
// (lower case); *parts gets the folders below the drive's root.
char CurrentFolder(std::vector<std::string>* parts);

// The Windows reading of a path: its drive letter and its components, with
// "." and ".." already applied. "X:\..." is on drive X; "\..." on the
// current drive; "X:name" below X's current folder (its root unless X is the
// current drive); other paths below the current folder. The path is read by
// the characters of the process's code page: only a '\' or '/' of its own
// separates, never the second byte of a double-byte character. 0, or
// ERROR_PATH_NOT_FOUND for an empty path, ERROR_BAD_PATHNAME for a network or
// device path ("\\server\share", "\\?\...") and ERROR_INVALID_NAME for a
// character whose second byte is '/' (no host name holds it).
DWORD ParsePath(const std::string& windows_path, char* letter, std::vector<std::string>* parts, bool* trailing);

// A Windows path resolved beneath its drive's folder. Windows rules first,
// on the text: "X:\..." is on drive X, "\..." on the current drive, other
// paths below the current folder; "." goes, ".." takes one component off and
// stays at the drive's root. Then the kernel walks the folders (openat2 with
// RESOLVE_BENEATH on the drive folder's descriptor), finding each component
// without regard to ASCII case (an exact match wins).
struct ResolvedPath {
  Fd drive;            // the drive's folder
  Fd parent;           // the folder that holds `name` (O_PATH)
  std::string folder;  // that folder's path beneath the drive, "" at its root
  std::string name;    // the last component; "" when the path is the drive's root
  bool trailing = false;  // the path ended in a separator
  // The whole path beneath the drive ("." for its root).
  std::string Beneath() const;
};

// Resolves `windows_path`; `last_case` says whether the last component is
// looked up without regard to case too (not for a search pattern). 0, or the
// Windows error: ERROR_PATH_NOT_FOUND when a folder on the way is missing,
// is no folder, or is a link the resolution may not pass.
DWORD ResolvePath(const std::string& windows_path, Links links, bool last_case, ResolvedPath* out);

// openat2 of `beneath` (a path without "..", "" or "." for the folder
// itself) below `drive`, never leaving it. A descriptor, or -1 with errno.
int OpenBeneath(int drive, const std::string& beneath, int flags, Links links);

// "/proc/self/fd/N": names exactly what the descriptor opened, so that
// calls taking a path act on that and on nothing a second lookup might find.
std::string DescriptorPath(int fd);

// True when a program name holds a folder or a drive ("\", "/", "X:").
bool NamesAFolder(const std::string& name);

// Finds a program named without a folder as Windows does: in the folder of
// this program's own file, the current folder, C:\Windows\System32 and
// C:\Windows (through the drive mapping), then each folder of $PATH. A name
// without an extension is looked for with ".exe" added in all of them first,
// then as it is; trailing dots are dropped. Names match without regard to
// ASCII case (the spelling given first). The first entry of a looked-for
// name ends the search, whatever it is; *host_path gets its host path.
bool SearchProgram(const std::string& name, std::string* host_path);

// Files: what a search or GetFileAttributesA reports for one entry. The
// entry itself is read (a link is never followed for its attributes).
struct FileInfo {
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME creation = {0, 0};
  FILETIME access = {0, 0};
  FILETIME write = {0, 0};
  uint32_t links = 1;   // hard links to it
  uint64_t volume = 0;  // its device
  uint64_t index = 0;   // its inode
};

// Reads the entry `name` of the folder `folder_fd` ("" for the folder
// itself); `folder` is that folder's path beneath `drive`, which tells
// whether a link leads to a folder there. A name starting with a dot reads
// as hidden. 0 or the Windows error (2 for a missing entry).
DWORD ReadFileInfo(int drive, int folder_fd, const std::string& folder, const std::string& name, FileInfo* info);

// The same for an entry already opened (O_PATH, the entry itself): `beneath`
// is its path beneath `drive`, `name` its last component.
DWORD ReadEntryInfo(int drive, int entry, const std::string& beneath, const std::string& name, FileInfo* info);

// Sets the attributes of what `entry` opened (O_PATH of the entry itself,
// never a link followed), as SetFileAttributesA does: a link can only be
// asked for nothing. 0 or the Windows error.
DWORD SetEntryAttributes(int entry, DWORD attributes);

// Open files (files_handles.cpp). A value in the files' handle range is a
// file handle, open or not; CloseHandle hands such a value to
// CloseFileHandle, which runs the hook and closes it.
bool IsFileHandle(HANDLE h);
BOOL CloseFileHandle(HANDLE h);
// The Windows path a file handle was opened with; false for no open file.
bool FileHandlePath(HANDLE h, std::string* path);

// True when the link `beneath` leads to a folder beneath `drive`; a link out
// of the drive leads nowhere.
bool LinkLeadsToFolder(int drive, const std::string& beneath);

// Handle counts of the parts of winhost, summed by OpenHandleCount(). Each
// part keeps its handles in a HandleTable of its own (winhost/handle_table.h).
int RegistryHandleCount();
int FindHandleCount();
int ProcessHandleCount();
int FileHandleCount();

// True when a question would reach someone: scripted answers
// ($WINHOST_ANSWERS, set), the test seam's message box, a desktop dialog or
// the terminal. The window station is visible exactly then. Says once on
// standard error why nobody can be asked, and how to answer anyway.
bool SomeoneToAsk();

// Message boxes. MessageBoxA (message_box.cpp) logs each question
// (question_log.cpp) and asks the scripted answers (scripted_answers.cpp),
// else the desktop dialog (desktop_dialog.cpp), else the terminal
// (terminal_prompt.cpp). What came of asking one of them:
struct Outcome {
  int answer = 0;      // IDYES, IDNO, or 0: not shown
  const char* from = nullptr;  // where the answer came from, for the trace
  std::string reason;  // when not shown: why
};

// Appends caption TAB 0xstyle TAB text to $WINHOST_QUESTION_LOG, opened at
// the first question (never through a symbolic link); nothing when unset.
void LogQuestion(const char* caption, unsigned style, const std::string& text);

// True when $WINHOST_ANSWERS is set (even to nothing): every box then takes
// the next of its answers, and nothing else is asked.
bool AnswersScripted();
// The next scripted answer; a word that is no answer, or none left, fails the
// box (answer 0) and is named on standard error.
Outcome NextScriptedAnswer(const std::string& text, const char* caption);

// The desktop dialog (zenity) and the terminal: Ask* asks, No* says why it
// could not be asked ("" when it could), without asking.
Outcome AskDesktop(const std::string& text, const char* caption);
std::string NoDesktop();
Outcome AskTerminal(const std::string& text, const char* caption);
std::string NoTerminal();

// What the askers share: blanks, tabs and carriage returns trimmed from both
// ends; a text on one line ('\' as "\\", a line feed as "\n"); a line
// "winhost: MESSAGE" on standard error; "caption: text" quoted on one line.
std::string TrimBlanks(const std::string& s);
std::string EscapeLine(const std::string& text);
void Say(const std::string& message);
std::string Asked(const char* caption, const std::string& text);

// The parts of ResetEnvironment().
void ResetAnswers();  // the answers left, the question log and the hint (message_box.cpp)
void ResetScriptedAnswers();
void ResetQuestionLog();
void ResetCodePage();

// Forgets every setting, so that each is read again when next asked for; part
// of ResetEnvironment() and ResetRegistry().
void ForgetSettings();

// The registry's part of ResetRegistry().
void CloseRegistryDatabase();

}  // namespace winhost

#endif  // QUILLON_WINHOST_INTERNAL_H
