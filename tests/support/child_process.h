// Child processes for tests: programs started directly (no shell) with their
// output captured, bodies of code run in a forked child, waits with or
// without a bound, and the small scripts that tests start to see what
// arrived.
#ifndef QUILLON_TESTS_SUPPORT_CHILD_PROCESS_H
#define QUILLON_TESTS_SUPPORT_CHILD_PROCESS_H

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct Env {
  std::string name;
  std::string value;
};

// The test's environment less every WINHOST_* variable (those belong to the
// seam, not to a child), plus `env`, as NAME=value strings.
std::vector<std::string> ChildEnvironment(const std::vector<Env>& env);

// Starts a program with ChildEnvironment(env); stdin is /dev/null, stdout and
// stderr go to the given files ("" for /dev/null). Returns the pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::vector<Env>& env, const std::string& out = "",
            const std::string& err = "");

// Starts a program with the test's whole environment and its own standard
// files, in a process group of its own when `own_group` is set (the child
// leads it). Returns the pid, or -1.
pid_t StartAsIs(const std::vector<std::string>& argv, bool own_group = false);

// Runs `body` in a forked child, which exits with what it returns. Returns the
// child's pid, or -1. Buffered output is flushed first so that the child does
// not write it a second time.
template <typename Body>
pid_t Fork(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for a child; its exit code, 128 + the signal that ended it, or -1.
int Wait(pid_t pid);

// What WaitAtMost answers when the bound passed.
constexpr int kTimedOut = -2;
// Waits for a child at most `bound`, so that a fault cannot hang the run: its
// exit code or 128 + its signal, -1 when it cannot be waited for, or
// kTimedOut, after which the child has been killed and reaped.
int WaitAtMost(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(60));

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Start + Wait, with stdout and stderr captured through files in `scratch`.
Result RunProgram(const std::vector<std::string>& argv, const std::vector<Env>& env, const std::string& scratch);

// Waits until every child process of this process has ended.
inline void WaitForAllChildren() {
  int status = 0;
  while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
  }
}

// The pid of a process that has ended and been reaped.
pid_t EndedPid();

// Runs `body` in a forked child that has no controlling terminal and no
// standard input, and returns its exit code (-1 when it did not exit).
template <typename Body>
int RunWithoutTerminal(Body body) {
  const pid_t pid = Fork([&body] {
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    return body();
  });
  const int code = Wait(pid);
  return code >= 128 ? -1 : code;
}

// A /bin/sh script that writes `tag`, its $0 and its arguments, one a line,
// into `marker` (atomically, so a marker that exists is complete).
void WriteMarkerScript(const std::string& path, const std::string& tag, const std::string& marker);

// A /bin/sh script that writes its arguments, each ended by a zero byte, to
// "args" beside itself (atomically, so a file that exists is complete).
void WriteArgsRecorder(const std::string& path);

}  // namespace testsupport

#endif  // QUILLON_TESTS_SUPPORT_CHILD_PROCESS_H
