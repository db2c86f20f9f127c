// The desktop dialog of message boxes: zenity, asked when there is a display
// and zenity is on PATH, with its buttons labelled Yes and No.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

extern char** environ;

namespace winhost {
namespace {

bool OnPath(const char* program) {
  const std::string path = settings::Path();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Reads both pipes of the dialog to their ends.
void ReadAll(int out_fd, int err_fd, std::string* out, std::string* err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[512];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        // Only the first bytes matter; the rest is drained so that the
        // dialog never blocks on a full pipe.
        if (into[i]->size() < 4096) into[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// The dialog runs with its buttons labelled Yes and No instead of its own
// OK and Cancel; a click prints the button's label. Its exit status cannot
// tell a No from a window closed by other means: zenity 3.44 exits 1 when
// the window is closed through the window manager, on Escape and when its X
// connection is killed, 0 when its window is destroyed from outside, and it
// dies of a signal that ends it. So only "Yes" printed is Yes; a dialog that
// printed nothing was closed without an answer and counts as No, unless it
// never came up: it could not open the display, or zenity refused the call
// (exit 255, e.g. a version without these options).
int DialogAnswer(bool exited, int exit_code, const std::string& out, const std::string& err,
                 std::string* reason) {
  const std::string first = out.substr(0, out.find('\n'));
  if (exited && first == "Yes") return IDYES;
  if (exited && first == "No") return IDNO;
  if (exited && err.find("cannot open display") != std::string::npos) {
    *reason = "zenity cannot open the display";
    return 0;
  }
  if (exited && exit_code == 255) {
    *reason = "zenity failed (exit 255)";
    return 0;
  }
  return IDNO;
}

// A pipe whose two ends close themselves; false with errno on failure.
bool MakePipe(Fd* read_end, Fd* write_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end->reset(ends[0]);
  write_end->reset(ends[1]);
  return true;
}

}  // namespace

std::string NoDesktop() {
  if (!settings::HasDisplay()) return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
  if (!OnPath("zenity")) return "no dialog program (zenity is not on PATH)";
  return "";
}

Outcome AskDesktop(const std::string& text, const char* caption) {
  Outcome o;
  o.from = "desktop";
  o.reason = NoDesktop();
  if (!o.reason.empty()) return o;
  std::string title = std::string("--title=") + caption;
  std::string body = "--text=" + text;
  std::vector<char*> argv = {const_cast<char*>("zenity"),         const_cast<char*>("--question"),
                             const_cast<char*>("--switch"),       const_cast<char*>("--extra-button=Yes"),
                             const_cast<char*>("--extra-button=No"), const_cast<char*>("--no-markup"),
                             &title[0],                            &body[0],
                             nullptr};
  Fd out_read, out_write, err_read, err_write;
  if (!MakePipe(&out_read, &out_write) || !MakePipe(&err_read, &err_write)) {
    o.reason = std::string("zenity could not be started: ") + std::strerror(errno);
    return o;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out_write.reset();
  err_write.reset();
  std::string out, err;
  if (spawned == 0) ReadAll(out_read.get(), err_read.get(), &out, &err);
  out_read.reset();
  err_read.reset();
  if (spawned != 0) {
    o.reason = std::string("zenity could not be started: ") + std::strerror(spawned);
    return o;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      o.reason = std::string("zenity could not be waited for: ") + std::strerror(errno);
      return o;
    }
  }
  o.answer = DialogAnswer(WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err, &o.reason);
  if (o.answer == IDNO && out.empty()) o.from = "desktop-closed";
  return o;
}

}  // namespace winhost
