// Starting processes: WinExec, and the start shared with CreateProcessA.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "internal.h"
#include "trace.h"

extern char** environ;

namespace winhost {

static std::string ProgramHostPath(const std::string& name) {
  return NamesAFolder(name) ? HostPath(name) : name;
}

static bool IsFile(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where one possible program name leads: a name with a folder or drive is
// taken as it is and counts when it names a file; a name without one is
// searched for, and counts when the search finds an entry of that name.
static bool Locate(const std::string& name, std::string* program) {
  if (NamesAFolder(name)) {
    *program = ProgramHostPath(name);
    return IsFile(*program);
  }
  return SearchProgram(name, program);
}

// Sets args[0] to the host path of the program. An unquoted program name may
// hold blanks ("C:\Quillon Tools\x.exe now"): as Windows does, when the first
// word leads nowhere, the text up to each later blank is tried in turn; the
// first that leads to a program is the program, and what follows it is split
// into the arguments. When none does, a name with a folder stays the program
// (its start fails if it is missing); a name without one has no program.
static bool LocateProgram(const std::string& command_line, std::vector<std::string>& args) {
  // Only a plain file is ever started: a folder that the search met first
  // ends the search without a program.
  std::string program;
  if (Locate(args[0], &program)) {
    args[0] = program;
    return IsFile(program);
  }
  if (command_line[0] != '"') {
    for (size_t end = command_line.find_first_of(" \t"); end != std::string::npos;) {
      end = command_line.find_first_of(" \t", command_line.find_first_not_of(" \t", end));
      if (Locate(command_line.substr(0, end), &program)) {
        // A stand-in first word, so that the rest splits as arguments.
        args = SplitCommandLine("x" + (end == std::string::npos ? std::string() : command_line.substr(end)));
        args[0] = program;
        return IsFile(program);
      }
    }
  }
  if (!NamesAFolder(args[0])) return false;
  args[0] = ProgramHostPath(args[0]);
  return true;
}

DWORD StartProcess(const char* op, const std::string& command_line, int* pid) {
  if (pid) *pid = 0;
  // The program's name starts the line: a line that begins with a blank
  // names none, and nothing is started (Wine refuses it the same way).
  if (command_line.empty() || command_line[0] == ' ' || command_line[0] == '\t') return ERROR_FILE_NOT_FOUND;
  std::vector<std::string> args = SplitCommandLine(command_line);
  if (args.empty() || args[0].empty()) return ERROR_FILE_NOT_FOUND;
  if (!LocateProgram(command_line, args)) return ERROR_FILE_NOT_FOUND;
  trace::NoteStart(args);
  Hooks& h = GetHooks();
  if (h.start_process) return h.start_process(op, command_line, args) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t child = 0;
  // The program is always a path, so nothing searches PATH again here.
  const int err = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err != 0) return ErrorFromErrno(err);
  if (pid) *pid = static_cast<int>(child);
  return ERROR_SUCCESS;
}

}  // namespace winhost

// Returns a value above 31 on success, as Windows does; 2 when the program
// cannot be found (an empty command line included).
extern "C" UINT WINAPI WINHOST_TRACED(WinExec)(LPCSTR lpCmdLine, UINT uCmdShow) {
  const std::string line = lpCmdLine ? lpCmdLine : "";
  const long hooked = winhost::CallHook("WinExec", line);
  if (hooked != 0) {
    SetLastError(static_cast<DWORD>(hooked));
    return 0;
  }
  const DWORD err = winhost::StartProcess("WinExec", line, nullptr);
  if (err == ERROR_SUCCESS) return 33;
  SetLastError(err);
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return static_cast<UINT>(err);
  return 0;
}
