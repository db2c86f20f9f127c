// The settings that winhost takes from the environment. Every WINHOST_*
// variable, and the other variables winhost reads, is read here and nowhere
// else in winhost.
//
// The rule: a setting is read from the environment the first time it is
// asked for and kept until ResetEnvironment() or ResetRegistry() forgets
// every setting. A process therefore sees one value of each for its whole
// run, as the scripted answers, the code page and the trace always have
// been; tests that change a variable do it through the seam, which resets.
// Safe to call from any thread.
#ifndef QUILLON_WINHOST_SETTINGS_H
#define QUILLON_WINHOST_SETTINGS_H

#include <string>

namespace winhost {
namespace settings {

// $WINHOST_REGISTRY: the registry file, ":memory:" for a private registry;
// "" when unset (the default file below DataHome()).
std::string Registry();

// $WINHOST_DRIVES: the folder that holds one folder per drive letter; ""
// when unset (DataHome()/winhost/drives).
std::string Drives();

// ${XDG_DATA_HOME:-$HOME/.local/share}: where the default registry and drives
// lie.
std::string DataHome();

// $WINHOST_PLATFORM: "win95", "winnt", "fail", or "" (the NT family).
std::string Platform();

// $WINHOST_CODEPAGE: the ANSI code page as its number in text; "" when unset
// (1252).
std::string CodePage();

// $WINHOST_ANSWERS: false when unset (nothing is scripted); else true with
// the comma list in *answers, which may be empty (every box fails).
bool Answers(std::string* answers);

// $WINHOST_QUESTION_LOG: the file every question is appended to; "" for none.
std::string QuestionLog();

// $WINHOST_TRACE: the file the call trace is appended to, "-" for standard
// error; "" for none.
std::string Trace();

// $PATH, for the program search and for finding the dialog program.
std::string Path();

// True when $DISPLAY or $WAYLAND_DISPLAY names a display.
bool HasDisplay();

}  // namespace settings
}  // namespace winhost

#endif  // QUILLON_WINHOST_SETTINGS_H
