// The question log ($WINHOST_QUESTION_LOG): one line per message box,
// caption TAB 0xstyle TAB text, appended whole like the trace's lines.
#include <cstdio>
#include <string>

#include "internal.h"

namespace winhost {
namespace {

// Opened at the first question and kept until the settings are read again.
struct QuestionLog {
  bool opened = false;
  Fd fd;
};
QuestionLog g_log;

}  // namespace

void LogQuestion(const char* caption, unsigned style, const std::string& text) {
  if (!g_log.opened) {
    g_log.opened = true;
    const std::string path = settings::QuestionLog();
    if (!path.empty()) g_log.fd.reset(OpenLog("WINHOST_QUESTION_LOG", path, "questions are not logged"));
  }
  if (!g_log.fd) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", style);
  AppendLine(g_log.fd.get(), std::string(caption) + "\t" + hex + "\t" + EscapeLine(text) + "\n");
}

void ResetQuestionLog() { g_log = QuestionLog(); }

}  // namespace winhost
