#include "questions.h"

Text PromptText;

const char kQuestionCaption[] = "Quillon";
const char kUninstallQuestion[] =
    "Are you sure you want to uninstall the Quillon?\n"
    "If so, make sure all applications are closed for a complete uninstallation of \n"
    "the Quillon.";

static bool Ask(const Text& question) {
  return MessageBoxA(nullptr, question.c_str(), kQuestionCaption, kQuestionStyle) == IDYES;
}

bool ConfirmUninstall() { return Ask(kUninstallQuestion); }

bool ConfirmChange() {
  if (Length(PromptText) == 0) return true;
  return Ask(PromptText);
}
