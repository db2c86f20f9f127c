// The fixture of the setup tool's tests: a fresh seam, and PromptText empty
// before and after every test, since it is global and a test that sets it
// must not hand its question to the next one. Header only: it needs
// setup_core, which not every area links.
#ifndef QUILLON_TESTS_SUPPORT_SETUP_TEST_H
#define QUILLON_TESTS_SUPPORT_SETUP_TEST_H

#include <string>

#include "platform/winapi.h"
#include "setup/questions.h"
#include "tests/seam/seam.h"
#include "tests/support/machines.h"

class SetupTest : public SeamTest {
 protected:
  void SetUp() override {
    SeamTest::SetUp();
    PromptText.clear();
  }
  void TearDown() override {
    PromptText.clear();
    SeamTest::TearDown();
  }
};

// Runs the setup tool's entry point with `line` as the command line that
// Windows hands it; its exit code.
inline int RunSetup(const std::string& line) {
  std::string copy = line;
  return WinMain(nullptr, nullptr, &copy[0], SW_SHOWNORMAL);
}

// An install of machines::kInstallText that answers Yes to every question.
inline void InstallAnsweringYes() {
  seam::Answers({IDYES, IDYES, IDYES, IDYES, IDYES});
  RunSetup(std::string("Install ") + machines::kInstallText);
}

// An uninstall, answered Yes, with a follow-up command that the seam records.
inline void UninstallAnsweringYes() {
  seam::Answers({IDYES});
  RunSetup("Uninstall C:\\Program Files\\Quillon\\cleanup.exe");
}

#endif  // QUILLON_TESTS_SUPPORT_SETUP_TEST_H
