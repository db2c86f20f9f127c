// The program's two questions: the uninstall question, and the question the
// install asks before it replaces an existing value.
#ifndef QUILLON_SETUP_QUESTIONS_H
#define QUILLON_SETUP_QUESTIONS_H

#include "text.h"
#include "winapi.h"

// The question that ConfirmChange shows; empty means "ask nothing, answer yes".
// Only the install sequence assigns it.
extern Text PromptText;

// Caption and styles of both questions.
extern const char kQuestionCaption[];                         // "Quillon"
constexpr UINT kQuestionBaseStyle = MB_SYSTEMMODAL | MB_SETFOREGROUND;  // 0x11000
constexpr UINT kQuestionStyle = kQuestionBaseStyle | MB_YESNO | MB_ICONQUESTION;  // 0x11024
extern const char kUninstallQuestion[];

// Shows the uninstall question; true only when the user chose Yes.
bool ConfirmUninstall();

// True at once when PromptText is empty; otherwise shows PromptText and is
// true only when the user chose Yes. PromptText is left as it was.
bool ConfirmChange();

#endif  // QUILLON_SETUP_QUESTIONS_H
