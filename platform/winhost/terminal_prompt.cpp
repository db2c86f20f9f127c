// The terminal of message boxes: the question on the controlling terminal
// (/dev/tty), answered y, yes, n or no in any letter case; end of input is No.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal.h"

namespace winhost {
namespace {

// The controlling terminal; when there is none, an empty owner and *reason
// saying why.
Fd OpenTerminal(std::string* reason) {
  Fd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty) *reason = std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")";
  return tty;
}

}  // namespace

std::string NoTerminal() {
  std::string reason;
  OpenTerminal(&reason);
  return reason;
}

Outcome AskTerminal(const std::string& text, const char* caption) {
  Outcome o;
  o.from = "terminal";
  const Fd tty = OpenTerminal(&o.reason);
  if (!tty) return o;
  const int fd = tty.get();
  auto put = [fd](const std::string& s) { return write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()); };
  const std::string prompt = std::string("[") + caption + "] " + text + " [y/n] ";
  if (!put(prompt)) {
    o.reason = std::string("the terminal cannot be written: ") + std::strerror(errno);
    return o;
  }
  for (;;) {
    std::string line;
    char c;
    ssize_t n;
    for (;;) {
      n = read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      line += c;
    }
    const std::string word = FoldCase(TrimBlanks(line));
    if (word == "y" || word == "yes") {
      o.answer = IDYES;
      break;
    }
    if (word == "n" || word == "no") {
      o.answer = IDNO;
      break;
    }
    if (n != 1) {
      // End of input (or a terminal gone): No, on a line of its own.
      put("\n");
      o.answer = IDNO;
      o.from = "terminal-end";
      break;
    }
    put((word.empty() ? std::string() : "\"" + TrimBlanks(line) + "\" is not an answer. ") +
        "Please answer y (yes) or n (no).\n" + prompt);
  }
  return o;
}

}  // namespace winhost
