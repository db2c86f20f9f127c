#include <algorithm>
#include <string>
#include <vector>

#include "setup/entry.h"
#include "setup/questions.h"
#include "setup/registry_access.h"
#include "setup/registry_locations.h"
#include "tests/seam/seam.h"
#include "tests/support/child_process.h"
#include "tests/support/registry_listing.h"
#include "tests/support/setup_test.h"

namespace {

TEST(SplitVerbTest, SplitsAtTheFirstSpaceOnly) {
  const Text longRest = "\"C:\\Program Files\\Quillon\\q.exe\" " + Text(1000, 'a') + " end";
  struct Case {
    const char* why;
    Text line;
    bool found;
    Text verb;
    Text rest;
  } cases[] = {
      {"plain", "Install foo", true, "Install", "foo"},
      {"small letters", "install foo", true, "install", "foo"},
      {"longer word", "Installx foo", true, "Installx", "foo"},
      {"tab joins the words", "Install\tfoo bar", true, "Install\tfoo", "bar"},
      {"quoted path with arguments",
       "Install \"C:\\Program Files\\Quillon\\q.exe\" -open \"%1\"", true, "Install",
       "\"C:\\Program Files\\Quillon\\q.exe\" -open \"%1\""},
      {"two spaces", "Install  word", true, "Install", " word"},
      {"trailing spaces kept", "Install x  ", true, "Install", "x  "},
      {"verb alone", "Install", true, "Install", ""},
      {"verb and one space", "Install ", true, "Install", ""},
      {"leading spaces", "   Uninstall cmd /c x", true, "Uninstall", "cmd /c x"},
      {"empty", "", false, "", ""},
      {"spaces only", "     ", false, "", ""},
      {"tab is a word", "\t", true, "\t", ""},
      {"far longer than 259", "Install " + longRest, true, "Install", longRest},
  };
  for (const Case& c : cases) {
    Text verb = "old verb";
    Text rest = "old rest";
    EXPECT_EQ(SplitVerb(c.line, verb, rest), c.found) << c.why;
    EXPECT_EQ(verb, c.verb) << c.why;
    EXPECT_EQ(rest, c.rest) << c.why;
  }
}

class EntryTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    Fresh();
  }
  // A fresh seam and registry, within one test too.
  static void Fresh() {
    seam::Reset();
    PromptText.clear();
    // The uninstall sequence removes files at places read from the registry;
    // nothing here may touch the host's files.
    for (const char* op : {"FindFirstFileA", "CreateFileA", "SetFileAttributesA", "DeleteFileA", "RemoveDirectoryA"})
      seam::Fail(op, "", ERROR_ACCESS_DENIED);
  }

  static int CallsOf(const std::string& op) {
    int n = 0;
    for (const seam::Call& c : seam::Calls()) n += c.first == op;
    return n;
  }

  // The operations called since the last ClearCalls(), in order.
  static std::vector<std::string> Ops() {
    std::vector<std::string> ops;
    for (const seam::Call& c : seam::Calls()) ops.push_back(c.first);
    return ops;
  }

  // The calls of one question that is shown.
  const std::vector<std::string> kAskingOps = {"GetProcessWindowStation", "GetUserObjectInformationA",
                                               "MessageBoxA"};
};

TEST_F(EntryTest, LinesWithoutAKnownVerbDoNothing) {
  for (const Text line : {"", "     ", "Installx C:\\q.exe", "Install\tC:\\q.exe", "Instal x", "Uninstal x",
                          "Uninstall\tx", "Deinstall x", "x Install"}) {
    seam::ClearCalls();
    seam::Answers({IDYES});
    EXPECT_EQ(RunSetup(line), 0) << line;
    EXPECT_TRUE(seam::Calls().empty()) << line << ": " << seam::Calls().front().first;
  }
  EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
  EXPECT_TRUE(seam::Questions().empty());
  EXPECT_TRUE(seam::Starts().empty());
}

TEST_F(EntryTest, InstallAsksNothingAndStartsNothing) {
  for (const Text line : {"Install C:\\Quillon\\q.exe -x", "INSTALL q", "install  q", "  InStAlL  a"}) {
    Fresh();  // a second install would find values to ask about
    EXPECT_EQ(RunSetup(line), 0) << line;
    EXPECT_TRUE(seam::Questions().empty()) << line;
    EXPECT_EQ(CallsOf("WinExec"), 0) << line;
    EXPECT_FALSE(seam::RegistryCalls().empty()) << line << ": the install sequence did not run";
  }
  EXPECT_TRUE(seam::Starts().empty());
}

// The install sequence makes the whole rest the open command of the file
// types, and the part before its first space their browser viewer.
TEST_F(EntryTest, InstallHandsTheRestOnExactly) {
  struct Case {
    Text line;
    Text openCommand;
    const char* viewer;  // nullptr: not checked
  } cases[] = {
      {"Install \"C:\\Program Files\\Quillon\\q.exe\" -open \"%1\"",
       "\"C:\\Program Files\\Quillon\\q.exe\" -open \"%1\"", "C:\\Program Files\\Quillon\\q.exe"},
      {"install  C:\\q.exe", " C:\\q.exe", nullptr},
      {"INSTALL q", "q", nullptr},
      {"Install C:\\" + Text(400, 'q') + " \"%1\"", "C:\\" + Text(400, 'q') + " \"%1\"", nullptr},
      {"Install C:\\q.exe \"%1\"", "C:\\q.exe \"%1\"", "C:\\q.exe"},
  };
  for (const Case& c : cases) {
    Fresh();
    ASSERT_TRUE(WriteRegString(HKEY_CLASSES_ROOT, ".avi", "", "avifile"));
    ASSERT_TRUE(WriteRegString(HKEY_CLASSES_ROOT, "avifile", "", "Video Clip"));
    EXPECT_EQ(RunSetup(c.line), 0);
    HKEY key = nullptr;
    char data[1024] = "<missing>";
    DWORD size = sizeof data;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "avifile\\shell\\open\\command", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS)
        << c.line;
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Text(data), c.openCommand) << c.line;
    if (!c.viewer) continue;
    Text viewer = "<missing>";
    // A viewer that cannot be read stays "<missing>", which the check shows.
    (void)QueryRegString(HKEY_CURRENT_USER, kNetscapeViewersKey, "application/dsl", viewer, false);
    EXPECT_EQ(viewer, c.viewer) << c.line;
  }
}

TEST_F(EntryTest, UninstallAnsweredYesRunsTheFollowUpCommandLast) {
  seam::Answers({IDYES});
  EXPECT_EQ(RunSetup("Uninstall C:\\Quillon\\cleanup.exe /all \"C:\\a b\""), 0);
  ASSERT_EQ(seam::Questions().size(), 1u);
  EXPECT_EQ(seam::Questions()[0].text, kUninstallQuestion);
  EXPECT_EQ(seam::Questions()[0].caption, kQuestionCaption);
  EXPECT_EQ(seam::Questions()[0].style, 0x11024u);
  ASSERT_EQ(seam::Starts().size(), 1u);
  EXPECT_EQ(seam::Starts()[0].op, "WinExec");
  EXPECT_EQ(seam::Starts()[0].command_line, "C:\\Quillon\\cleanup.exe /all \"C:\\a b\"");
  // The uninstall sequence has run, and returned before the command starts.
  EXPECT_FALSE(seam::RegistryCalls().empty());
  ASSERT_FALSE(seam::Calls().empty());
  EXPECT_EQ(seam::Calls().back().first, "WinExec");
  EXPECT_EQ(CallsOf("WinExec"), 1);
}

TEST_F(EntryTest, UninstallHandsOnAFollowUpCommandOfAnyLength) {
  const Text command = "C:\\Quillon\\cleanup.exe " + Text(2000, 'z');
  seam::Answers({IDYES});
  EXPECT_EQ(RunSetup("uninstall " + command), 0);
  ASSERT_EQ(seam::Starts().size(), 1u);
  EXPECT_EQ(seam::Starts()[0].command_line, command);
}

TEST_F(EntryTest, UninstallAloneStartsTheEmptyCommand) {
  for (const Text line : {"Uninstall", "Uninstall "}) {
    seam::ClearCalls();
    seam::Answers({IDYES});
    EXPECT_EQ(RunSetup(line), 0);
    ASSERT_FALSE(seam::Calls().empty());
    EXPECT_EQ(seam::Calls().back(), seam::Call("WinExec", ""));
  }
  EXPECT_TRUE(seam::Starts().empty());
}

TEST_F(EntryTest, UninstallNotAnsweredYesChangesNothing) {
  for (int answer : {IDNO, 0, IDOK, IDCANCEL, -1}) {
    seam::ClearCalls();
    seam::Answers({answer});
    EXPECT_EQ(RunSetup("Uninstall C:\\cleanup.exe"), 0) << answer;
    // Only the question, after a look at the window station: no registry,
    // file or process call.
    EXPECT_EQ(Ops(), kAskingOps) << answer;
  }
  EXPECT_TRUE(seam::Starts().empty());
}

TEST_F(EntryTest, ConfirmUninstallIsYesOnlyForYes) {
  struct Case {
    int answer;
    bool yes;
  } cases[] = {{IDYES, true}, {IDNO, false}, {0, false}, {IDCANCEL, false}};
  for (const Case& c : cases) {
    seam::Answers({c.answer});
    EXPECT_EQ(ConfirmUninstall(), c.yes) << c.answer;
  }
  ASSERT_EQ(seam::Questions().size(), 4u);
  for (const seam::Question& q : seam::Questions()) {
    EXPECT_EQ(q.text, kUninstallQuestion);
    EXPECT_EQ(q.caption, kQuestionCaption);
    EXPECT_EQ(q.style, 0x11024u);
  }
}

TEST_F(EntryTest, ConfirmChangeWithoutAQuestionIsYesWithoutABox) {
  seam::Answers({IDNO});
  EXPECT_TRUE(ConfirmChange());
  EXPECT_TRUE(ConfirmChange());
  EXPECT_TRUE(seam::Questions().empty());
  EXPECT_TRUE(seam::Calls().empty());
}

TEST_F(EntryTest, ConfirmChangeAsksTheSameQuestionEachTime) {
  PromptText = "Would you like the Quillon to handle AVI files?";
  seam::Answers({IDYES, IDNO, 0});
  EXPECT_TRUE(ConfirmChange());
  EXPECT_FALSE(ConfirmChange());
  EXPECT_FALSE(ConfirmChange());  // a box that cannot be shown is No
  EXPECT_EQ(PromptText, "Would you like the Quillon to handle AVI files?");
  ASSERT_EQ(seam::Questions().size(), 3u);
  for (const seam::Question& q : seam::Questions()) {
    EXPECT_EQ(q.text, "Would you like the Quillon to handle AVI files?");
    EXPECT_EQ(q.caption, kQuestionCaption);
    EXPECT_EQ(q.style, 0x11024u);
  }
  PromptText.clear();
  EXPECT_TRUE(ConfirmChange());
  EXPECT_EQ(seam::Questions().size(), 3u);
}

// Switches before the verb: a table of lines and what is made of them.
TEST(SplitCommandLineTest, ReadsTheSwitchesBeforeTheVerb) {
  struct Case {
    const char* why;
    Text line;
    bool found;
    bool refused;
    int answer;  // checked only when the line is not refused
    bool exitCode;
    Text verb;
    Text rest;
  } cases[] = {
      {"no switch: as before", "Install C:\\q.exe /open", true, false, 0, false, "Install", "C:\\q.exe /open"},
      {"no switch, leading spaces", "  Uninstall  cmd", true, false, 0, false, "Uninstall", " cmd"},
      {"answer yes", "/answer:yes Install foo", true, false, IDYES, false, "Install", "foo"},
      {"answer no", "/answer:no Uninstall C:\\x.exe /y", true, false, IDNO, false, "Uninstall", "C:\\x.exe /y"},
      {"exit code", "/exitcode Uninstall", true, false, 0, true, "Uninstall", ""},
      {"any letter case", "/ANSWER:Yes /ExitCode install x", true, false, IDYES, true, "install", "x"},
      {"repeated alike", "/answer:no /exitcode /Answer:NO /EXITCODE Install", true, false, IDNO, true, "Install", ""},
      {"spaces around the switches", "  /exitcode   /answer:yes  Install  x", true, false, IDYES, true, "Install",
       " x"},
      {"slashes after the verb belong to the rest", "/exitcode Uninstall /answer:yes", true, false, 0, true,
       "Uninstall", "/answer:yes"},
      {"no switch where the line starts with the verb", "Install /answer:no", true, false, 0, false, "Install",
       "/answer:no"},
      {"tab after the verb: one word", "/exitcode Install\tx", true, false, 0, true, "Install\tx", ""},
      {"switches only", "/exitcode /answer:yes", false, false, IDYES, true, "", ""},
      {"switch and spaces only", "/exitcode   ", false, false, 0, true, "", ""},
      // Refused: the run does nothing.
      {"contradicting answers", "/answer:yes /answer:no Install x", true, true, 0, false, "Install", "x"},
      {"contradicting, exit code asked", "/exitcode /answer:NO /answer:Yes Uninstall", true, true, 0, true,
       "Uninstall", ""},
      {"tab joins a switch and the verb", "/answer:yes\tInstall x", true, true, 0, false, "x", ""},
      {"unknown switch", "/quiet Install x", true, true, 0, false, "Install", "x"},
      {"unknown switch after exit code", "/exitcode /S Uninstall", true, true, 0, true, "Uninstall", ""},
      {"answer without a value", "/answer Install", true, true, 0, false, "Install", ""},
      {"answer with an empty value", "/answer: Install", true, true, 0, false, "Install", ""},
      {"answer with another value", "/answer:maybe Install", true, true, 0, false, "Install", ""},
      {"answer with a longer value", "/answer:yess Install", true, true, 0, false, "Install", ""},
      {"exit code with a value", "/exitcode:1 Install", true, true, 0, false, "Install", ""},
      {"a slash alone", "/ Install", true, true, 0, false, "Install", ""},
      {"a verb written as a switch", "/Install x", true, true, 0, false, "x", ""},
  };
  for (const Case& c : cases) {
    RunSwitches switches = {IDNO, true, true};  // what was there before does not count
    Text verb = "old verb";
    Text rest = "old rest";
    EXPECT_EQ(SplitCommandLine(c.line, switches, verb, rest), c.found) << c.why;
    EXPECT_EQ(switches.refused, c.refused) << c.why;
    if (!c.refused) {
      EXPECT_EQ(switches.answer, c.answer) << c.why;
    }
    EXPECT_EQ(switches.exitCode, c.exitCode) << c.why;
    EXPECT_EQ(verb, c.verb) << c.why;
    EXPECT_EQ(rest, c.rest) << c.why;
  }
}

// What an install on kMachine asks about: .avi has a handler, .mov has none.
const char kMachine[] =
    "[HKCR\\.avi] @ = \"avifile\"\n"
    "[HKCR\\avifile] @ = \"Video Clip\"\n"
    "[HKCR\\avifile\\shell\\open\\command] @ = \"C:\\Player\\player.exe %1\"\n";

// Every run that /exitcode can report, and the same runs without it (0).
TEST_F(EntryTest, TheExitCodeTellsWhatHappened) {
  enum Effect { kChanges, kNothing, kNotChecked };
  struct Case {
    const char* line;
    int answer;  // of the first box
    int code;    // with /exitcode in front
    Effect effect;
  } cases[] = {
      {"Install C:\\q.exe", IDYES, kExitDone, kChanges},
      {"Install C:\\q.exe", IDNO, kExitDone, kChanges},
      {"Install", IDYES, kExitDone, kNotChecked},  // ran, and an empty install text changes nothing
      {"Uninstall C:\\done.exe", IDYES, kExitDone, kChanges},
      {"Uninstall C:\\done.exe", IDNO, kExitNothingDone, kNothing},
      {"Uninstall C:\\done.exe", 0, kExitNothingDone, kNothing},  // the box could not be shown
      {"", IDYES, kExitNothingDone, kNothing},
      {"   ", IDYES, kExitNothingDone, kNothing},
      {"Frobnicate C:\\q.exe", IDYES, kExitNothingDone, kNothing},
      {"/quiet Install C:\\q.exe", IDYES, kExitNothingDone, kNothing},
      {"/answer:yes /answer:no Uninstall C:\\done.exe", IDYES, kExitNothingDone, kNothing},
      {"/answer:no /ANSWER:YES Uninstall C:\\done.exe", IDYES, kExitNothingDone, kNothing},
  };
  for (const Case& c : cases) {
    for (const bool asked : {true, false}) {
      Fresh();
      listing::Load(kMachine);
      seam::ClearCalls();
      seam::Answers({c.answer});
      const Text line = asked ? "/exitcode " + Text(c.line) : Text(c.line);
      EXPECT_EQ(RunSetup(line), asked ? c.code : 0) << line;
      if (c.effect == kChanges) {
        EXPECT_FALSE(seam::RegistryCalls().empty()) << line;
      }
      if (c.effect != kNothing) continue;
      // At most the uninstall question was asked.
      for (const seam::Call& call : seam::Calls()) {
        EXPECT_NE(std::find(kAskingOps.begin(), kAskingOps.end(), call.first), kAskingOps.end())
            << line << ": " << call.first << " " << call.second;
      }
      EXPECT_TRUE(seam::Starts().empty()) << line;
    }
  }
}

// An uninstall that leaves entries in the journal says so with 2, and the
// follow-up command still runs.
TEST_F(EntryTest, AnUninstallThatLeavesJournalEntriesGivesTwo) {
  const Text entry = FormatRegPath(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi");
  for (const bool asked : {true, false}) {
    Fresh();
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kChangeJournalKey, entry, "C:\\old\\player.exe"));
    seam::Fail("RegSetValueExA", "Viewers\\video/avi", ERROR_ACCESS_DENIED);
    seam::Answers({IDYES});
    EXPECT_EQ(RunSetup(asked ? "/exitcode Uninstall C:\\done.exe" : "Uninstall C:\\done.exe"),
              asked ? kExitJournalLeft : 0);
    Text left;
    EXPECT_TRUE(QueryRegString(HKEY_CURRENT_USER, kChangeJournalKey, entry, left, false));
    ASSERT_EQ(seam::Starts().size(), 1u);
    EXPECT_EQ(seam::Starts()[0].command_line, "C:\\done.exe");
  }
}

// An answer on the command line answers every question without a box and
// without a look at the window station.
TEST_F(EntryTest, AGivenAnswerAnswersEveryQuestionUnasked) {
  seam::Answers({IDNO, IDNO, IDNO});  // what a box would have said
  EXPECT_EQ(RunSetup("/answer:yes /exitcode Uninstall C:\\done.exe"), kExitDone);
  EXPECT_TRUE(seam::Questions().empty());
  EXPECT_EQ(CallsOf("GetProcessWindowStation"), 0);
  ASSERT_EQ(seam::Starts().size(), 1u);

  Fresh();
  seam::Answers({IDYES});
  EXPECT_EQ(RunSetup("/ANSWER:NO /exitcode Uninstall C:\\done.exe"), kExitNothingDone);
  EXPECT_TRUE(seam::Calls().empty()) << seam::Calls().front().first;

  // The answer holds for that run only.
  Fresh();
  seam::Answers({IDNO});
  EXPECT_FALSE(ConfirmUninstall());
  EXPECT_EQ(seam::Questions().size(), 1u);
}

// Installs with an answer given: with No only the file types without an open
// command are taken over, with Yes every one; no question either way.
TEST_F(EntryTest, InstallWithAGivenAnswer) {
  struct Case {
    const char* line;
    const char* aviCommand;
  } cases[] = {
      {"/answer:no Install C:\\q.exe %1", "C:\\Player\\player.exe %1"},
      {"/answer:yes Install C:\\q.exe %1", "C:\\q.exe %1"},
  };
  for (const Case& c : cases) {
    Fresh();
    listing::Load(kMachine);
    seam::Answers({IDYES, IDNO});  // what boxes would have said
    EXPECT_EQ(RunSetup(c.line), 0);
    EXPECT_TRUE(seam::Questions().empty()) << c.line;
    EXPECT_EQ(CallsOf("GetProcessWindowStation"), 0) << c.line;
    Text command;
    EXPECT_TRUE(QueryRegString(HKEY_CLASSES_ROOT, "avifile\\shell\\open\\command", "", command, false));
    EXPECT_EQ(command, c.aviCommand) << c.line;
    EXPECT_TRUE(QueryRegString(HKEY_CLASSES_ROOT, ".mov\\shell\\open\\command", "", command, false));
    EXPECT_EQ(command, "C:\\q.exe %1") << c.line;
  }
}

// A window station that cannot be asked is taken as visible: the box is
// shown as before.
TEST_F(EntryTest, AStationThatCannotBeAskedStillGetsTheBox) {
  for (const char* op : {"GetProcessWindowStation", "GetUserObjectInformationA"}) {
    Fresh();
    seam::Fail(op, "", ERROR_ACCESS_DENIED);
    seam::Answers({IDYES});
    EXPECT_TRUE(ConfirmUninstall()) << op;
    EXPECT_EQ(seam::Questions().size(), 1u) << op;
  }
}

// On a window station that nobody sees (here: winhost with nobody to ask),
// each question is No at once, without a box.
TEST_F(EntryTest, AnInvisibleStationAnswersNoWithoutABox) {
  seam::RealMessageBox(true);
  seam::UnsetEnv("WINHOST_ANSWERS");
  seam::UnsetEnv("DISPLAY");
  seam::UnsetEnv("WAYLAND_DISPLAY");
  const int code = testsupport::RunWithoutTerminal([] {
    // winhost says on standard error why nobody can be asked.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    PromptText = "Would you like the Quillon to handle AVI files?";
    if (ConfirmChange()) return 1;
    if (ConfirmUninstall()) return 2;
    if (RunSetup("/exitcode Uninstall C:\\done.exe") != kExitNothingDone) return 3;
    for (const seam::Call& c : seam::Calls()) {
      if (c.first == "MessageBoxA") return 4;
    }
    return seam::Starts().empty() && seam::RegistryCalls().empty() ? 0 : 5;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
