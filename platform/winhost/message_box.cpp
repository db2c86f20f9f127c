// MessageBoxA: logs the question ($WINHOST_QUESTION_LOG) and asks whoever can
// answer, in this order: the test seam, the scripted answers
// ($WINHOST_ANSWERS), the desktop dialog, the terminal. SomeoneToAsk, which
// the window station reads, walks the same order without asking.
//
// Only an explicit Yes is Yes. A question that nobody can be asked fails the
// box (the programs take that as No), and winhost says so on standard error.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "trace.h"

namespace winhost {
namespace {

// How to answer without a display or terminal: said once per process (until
// the answers are reset), by the first question or station query that finds
// nobody.
bool g_hint_given = false;
const char kHowToAnswer[] =
    "answer without a display or terminal, set WINHOST_ANSWERS to the answers in the order the questions "
    "come, a comma list of yes, no or fail (for example WINHOST_ANSWERS=yes,no)";

// True the first time only, until the answers are reset.
bool FirstHint() {
  if (g_hint_given) return false;
  g_hint_given = true;
  return true;
}

const char* AnswerWord(int answer) { return answer == IDYES ? "yes" : answer == IDNO ? "no" : "none"; }

void Trace(const char* caption, unsigned style, const std::string& text, int answer, const char* from) {
  if (!trace::On()) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", style);
  trace::Line("MessageBoxA",
              "caption=" + trace::Quote(caption, std::strlen(caption)) + " style=" + hex +
                  " text=" + trace::Quote(text) + " answer=" + AnswerWord(answer) + " from=" + from,
              answer, answer == 0 ? GetLastError() : ERROR_SUCCESS);
}

Outcome Ask(const std::string& text, const char* caption) {
  if (AnswersScripted()) return NextScriptedAnswer(text, caption);
  Outcome desktop = AskDesktop(text, caption);
  if (desktop.answer != 0) return desktop;
  Outcome terminal = AskTerminal(text, caption);
  if (terminal.answer != 0) return terminal;
  Outcome none;
  none.from = "nowhere";
  Say("the question " + Asked(caption, text) + " could not be asked: " + desktop.reason + "; " + terminal.reason +
      ". It counts as No.");
  if (FirstHint()) Say(std::string("to ") + kHowToAnswer);
  return none;
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string EscapeLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void Say(const std::string& message) {
  const std::string line = "winhost: " + message + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

std::string Asked(const char* caption, const std::string& text) {
  return "\"" + EscapeLine(std::string(caption) + ": " + text) + "\"";
}

bool SomeoneToAsk() {
  if (AnswersScripted() || GetHooks().message_box) return true;
  const std::string desktop = NoDesktop();
  if (desktop.empty()) return true;
  const std::string terminal = NoTerminal();
  if (terminal.empty()) return true;
  if (FirstHint()) {
    Say("nobody can be asked here: " + desktop + "; " + terminal +
        ". The window station reads as invisible, and a question it keeps from being shown counts as No. To " +
        kHowToAnswer);
  }
  return false;
}

void ResetAnswers() {
  ResetScriptedAnswers();
  ResetQuestionLog();
  g_hint_given = false;
}

}  // namespace winhost

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  using namespace winhost;
  const std::string text = lpText ? lpText : "";
  const char* caption = lpCaption ? lpCaption : "Error";
  const long hooked = CallHook("MessageBoxA", text);
  if (hooked != 0) {
    SetLastError(static_cast<DWORD>(hooked));
    Trace(caption, uType, text, 0, "injected");
    return 0;
  }
  LogQuestion(caption, uType, text);
  Hooks& h = GetHooks();
  if (h.message_box) {
    const int answer = h.message_box(text.c_str(), caption, uType);
    Trace(caption, uType, text, answer, "test");
    return answer;
  }
  const Outcome o = Ask(text, caption);
  if (o.answer == 0) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  Trace(caption, uType, text, o.answer, o.from);
  return o.answer;
}
