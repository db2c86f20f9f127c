// The scripted answers of message boxes ($WINHOST_ANSWERS): a comma list of
// yes, no and fail, read at the first question and used in order.
#include <string>
#include <vector>

#include "internal.h"

namespace winhost {
namespace {

// One word of $WINHOST_ANSWERS: IDYES, IDNO, 0 for "fail", or -1 for a word
// that is none of them (kept to be named when its question comes).
struct Answer {
  int code;
  std::string word;
};

struct Answers {
  bool loaded = false;
  bool scripted = false;
  std::vector<Answer> list;
  size_t next = 0;
};
Answers g_answers;

void LoadAnswers() {
  if (g_answers.loaded) return;
  g_answers.loaded = true;
  std::string all;
  if (!settings::Answers(&all)) return;
  g_answers.scripted = true;
  if (all.empty()) return;  // no answers: every box fails
  size_t start = 0;
  for (;;) {
    const size_t comma = all.find(',', start);
    const std::string word = TrimBlanks(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const std::string folded = FoldCase(word);
    const int code = folded == "yes" ? IDYES : folded == "no" ? IDNO : folded == "fail" ? 0 : -1;
    g_answers.list.push_back({code, word});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace

bool AnswersScripted() {
  LoadAnswers();
  return g_answers.scripted;
}

Outcome NextScriptedAnswer(const std::string& text, const char* caption) {
  LoadAnswers();
  Outcome o;
  o.from = "answers";
  const size_t index = g_answers.next;
  if (index >= g_answers.list.size()) {
    o.from = "answers-used-up";
    Say("WINHOST_ANSWERS has no answer left for question " + std::to_string(index + 1) + ", " +
        Asked(caption, text) + "; the box fails (counts as No)");
    return o;
  }
  const Answer& a = g_answers.list[g_answers.next++];
  if (a.code >= 0) {
    o.answer = a.code;
    return o;
  }
  o.from = "answers-unknown";
  Say("WINHOST_ANSWERS answer " + std::to_string(index + 1) + " " +
      (a.word.empty() ? std::string("is empty") : "\"" + a.word + "\" is not yes, no or fail") + "; the box for " +
      Asked(caption, text) + " fails (counts as No)");
  return o;
}

void ResetScriptedAnswers() { g_answers = Answers(); }

}  // namespace winhost
