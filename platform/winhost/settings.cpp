// The settings that winhost takes from the environment, each read once and
// kept until the next reset (see winhost/settings.h).
#include <cstdlib>
#include <mutex>
#include <optional>

#include "internal.h"

namespace winhost {
namespace {

enum Variable {
  kRegistry,
  kDrives,
  kPlatform,
  kCodePage,
  kAnswers,
  kQuestionLog,
  kTrace,
  kPath,
  kXdgDataHome,
  kHome,
  kDisplay,
  kWaylandDisplay,
  kVariables
};

const char* const kNames[kVariables] = {
    "WINHOST_REGISTRY", "WINHOST_DRIVES", "WINHOST_PLATFORM", "WINHOST_CODEPAGE",
    "WINHOST_ANSWERS",  "WINHOST_QUESTION_LOG", "WINHOST_TRACE", "PATH",
    "XDG_DATA_HOME",    "HOME",           "DISPLAY",          "WAYLAND_DISPLAY"};

struct Setting {
  bool read = false;
  std::optional<std::string> value;  // nullopt: unset
};

std::mutex g_mutex;
Setting g_settings[kVariables];

std::optional<std::string> Read(Variable v) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  Setting& s = g_settings[v];
  if (!s.read) {
    const char* value = std::getenv(kNames[v]);
    s.value = value ? std::optional<std::string>(value) : std::nullopt;
    s.read = true;
  }
  return s.value;
}

std::string Text(Variable v) { return Read(v).value_or(std::string()); }

}  // namespace

void ForgetSettings() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (Setting& s : g_settings) s = Setting();
}

namespace settings {

std::string Registry() { return Text(kRegistry); }
std::string Drives() { return Text(kDrives); }

std::string DataHome() {
  const std::string data = Text(kXdgDataHome);
  return data.empty() ? Text(kHome) + "/.local/share" : data;
}

std::string Platform() { return Text(kPlatform); }
std::string CodePage() { return Text(kCodePage); }

bool Answers(std::string* answers) {
  const std::optional<std::string> value = Read(kAnswers);
  if (!value) return false;
  *answers = *value;
  return true;
}

std::string QuestionLog() { return Text(kQuestionLog); }
std::string Trace() { return Text(kTrace); }
std::string Path() { return Text(kPath); }
bool HasDisplay() { return !Text(kDisplay).empty() || !Text(kWaylandDisplay).empty(); }

}  // namespace settings
}  // namespace winhost
