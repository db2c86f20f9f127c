// An install that dies after any of its registry writes, followed by a
// complete uninstall, leaves every journalled value as it was before the
// install; so does an uninstall that dies part-way and is run again. Death is
// the seam's: after the k-th write every call fails, as if the process had
// ended there.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "setup/entry.h"
#include "tests/seam/seam.h"
#include "tests/support/machines.h"
#include "tests/support/product_keys.h"
#include "tests/support/registry_listing.h"
#include "tests/support/setup_test.h"

namespace {

using machines::Machine;

using product_keys::kProduct;
using product_keys::kRemovableEntry;

struct Case {
  Machine machine;
  bool win95;            // the platform on which the install writes the removable-programs entry
  bool installedBefore;  // a complete install ran first; the crash hits a repeated one
};

std::string Name(const Case& c) {
  return std::string(c.machine == Machine::kClean ? "Clean" : "HandlersPresent") + (c.win95 ? "Win95" : "WinNT") +
         (c.installedBefore ? "Repeated" : "First");
}

class CrashSweep : public SeamTest, public ::testing::WithParamInterface<Case> {
 protected:
  // A fresh registry holding the machine, and, where the case says so, a
  // first install. Returns the journalled values as they were before any install.
  std::map<std::string, std::string> Prepare() {
    seam::Reset();
    if (GetParam().win95) seam::SetEnv("WINHOST_PLATFORM", "win95");
    machines::LoadMachine(GetParam().machine);
    const auto before = machines::Snapshot(GetParam().machine);
    if (GetParam().installedBefore) InstallAnsweringYes();
    return before;
  }

  // Writes made by one complete run of `step` after Prepare().
  template <typename Step>
  int CountWrites(Step step) {
    Prepare();
    const int start = seam::Writes();
    step();
    return seam::Writes() - start;
  }

  // After an uninstall that could not finish: while the journal holds
  // entries, the removable-programs entry that the Windows 95 install wrote
  // stays, since through it the user starts the uninstall that finishes.
  void ExpectResumable(const std::string& where) {
    if (!GetParam().win95) return;
    if (regtest::ValueCount(HKEY_CURRENT_USER, kChangeJournalKey) > 0) {
      EXPECT_TRUE(listing::KeyExists(kRemovableEntry)) << where << ": the way to the next uninstall is gone";
    }
  }

  void ExpectRestored(const std::map<std::string, std::string>& before, const std::string& where) {
    const auto after = machines::Snapshot(GetParam().machine);
    EXPECT_TRUE(after == before) << where << ", values that differ:\n" << machines::Differences(before, after);
    EXPECT_FALSE(listing::KeyExists(kProduct)) << where;
    EXPECT_FALSE(listing::KeyExists(kRemovableEntry)) << where;
    EXPECT_EQ(seam::OpenHandles(), 0) << where;
  }
};

TEST_P(CrashSweep, InstallDyingAfterAnyWriteIsUndoneByUninstall) {
  const int writes = CountWrites(InstallAnsweringYes);
  ASSERT_GT(writes, 12) << "an install journals and writes at least twelve values";
  for (int k = 0; k <= writes; ++k) {
    const std::string where = Name(GetParam()) + ", install dead after write " + std::to_string(k);
    const auto before = Prepare();
    seam::DieAfterWrites(k);
    InstallAnsweringYes();
    seam::DieAfterWrites(-1);
    // The product's uninstall command is never lost on the way from the
    // installer's hand-over value into the removable-programs entry.
    if (GetParam().win95 && !GetParam().installedBefore) {
      const std::string handedOver = "\"" + std::string(machines::kDerPutText) + "\"";
      EXPECT_TRUE(listing::Get(kProduct, "DerPut") == handedOver ||
                  listing::Get(kRemovableEntry, "UninstallString") == handedOver)
          << where << ": the uninstall command was lost";
    }
    UninstallAnsweringYes();
    ExpectRestored(before, where);
    if (HasFailure()) return;  // the first failing k says it all
  }
  std::printf("[ crash    ] %s: install killed at %d points\n", Name(GetParam()).c_str(), writes + 1);
}

TEST_P(CrashSweep, UninstallDyingAfterAnyWriteIsCompletedByTheNextOne) {
  Prepare();
  InstallAnsweringYes();
  const int start = seam::Writes();
  UninstallAnsweringYes();
  const int uninstallWrites = seam::Writes() - start;
  ASSERT_GT(uninstallWrites, 12);
  for (int k = 0; k < uninstallWrites; ++k) {
    const std::string where = Name(GetParam()) + ", uninstall dead after write " + std::to_string(k);
    const auto before = Prepare();
    InstallAnsweringYes();
    seam::DieAfterWrites(k);
    UninstallAnsweringYes();
    seam::DieAfterWrites(-1);
    ExpectResumable(where);
    UninstallAnsweringYes();
    ExpectRestored(before, where);
    if (HasFailure()) return;
  }
  std::printf("[ crash    ] %s: uninstall killed at %d points\n", Name(GetParam()).c_str(), uninstallWrites);
}

// One write that the registry refuses, the install going on after it: the
// value it would have journalled is never replaced without its old content.
TEST_P(CrashSweep, InstallWithAnyOneWriteRefusedIsUndoneByUninstall) {
  int swept = 0;
  for (const char* op : {"RegCreateKeyExA", "RegSetValueExA", "RegDeleteValueA"}) {
    Prepare();
    seam::ClearCalls();
    InstallAnsweringYes();
    int calls = 0;
    for (const seam::Call& c : seam::Calls()) calls += c.first == op;
    for (int k = 1; k <= calls; ++k, ++swept) {
      const std::string where = Name(GetParam()) + ", " + op + " number " + std::to_string(k) + " refused";
      const auto before = Prepare();
      seam::Fail(op, "", ERROR_ACCESS_DENIED, k);
      InstallAnsweringYes();
      seam::ClearFailures();
      UninstallAnsweringYes();
      ExpectRestored(before, where);
      if (HasFailure()) return;
    }
  }
  std::printf("[ refuse   ] %s: %d single refused writes\n", Name(GetParam()).c_str(), swept);
}

// One write of the uninstall that the registry refuses (a restore without
// the rights to write, a registry locked beyond its busy time-out), the
// uninstall going on after it, then a second uninstall: the value whose
// restore was refused kept its journal entry, so every value is back and the
// journal and the product key are gone.
TEST_P(CrashSweep, UninstallWithAnyOneWriteRefusedIsCompletedByTheNextOne) {
  int swept = 0;
  for (const char* op : {"RegCreateKeyExA", "RegSetValueExA", "RegDeleteValueA", "RegDeleteKeyA"}) {
    Prepare();
    InstallAnsweringYes();
    seam::ClearCalls();
    UninstallAnsweringYes();
    int calls = 0;
    for (const seam::Call& c : seam::Calls()) calls += c.first == op;
    for (int k = 1; k <= calls; ++k, ++swept) {
      const std::string where = Name(GetParam()) + ", uninstall " + op + " number " + std::to_string(k) + " refused";
      const auto before = Prepare();
      InstallAnsweringYes();
      seam::Fail(op, "", ERROR_ACCESS_DENIED, k);
      UninstallAnsweringYes();
      seam::ClearFailures();
      ExpectResumable(where);
      UninstallAnsweringYes();
      ExpectRestored(before, where);
      if (HasFailure()) return;
    }
  }
  std::printf("[ refuse   ] %s: %d single refused uninstall writes\n", Name(GetParam()).c_str(), swept);
}

INSTANTIATE_TEST_SUITE_P(Machines, CrashSweep,
                         ::testing::Values(Case{Machine::kClean, false, false}, Case{Machine::kClean, true, false},
                                           Case{Machine::kHandlersPresent, false, false},
                                           Case{Machine::kHandlersPresent, true, false},
                                           Case{Machine::kHandlersPresent, false, true},
                                           Case{Machine::kClean, true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

// The locations the sweep compares are exactly those an install journals.
class SweptLocations : public SeamTest {};

TEST_F(SweptLocations, AreWhatAnInstallJournals) {
  for (Machine machine : {Machine::kClean, Machine::kHandlersPresent}) {
    seam::Reset();
    machines::LoadMachine(machine);
    InstallAnsweringYes();
    std::vector<std::string> journalled;
    std::stringstream dump(listing::Dump());
    // The dump spells the journal's parent as the product key was first
    // written, by the machine's "DerPut".
    const std::string prefix = product_keys::Line(kProduct + "\\" + kChangeJournalSubKey) + " \"";
    for (std::string line; std::getline(dump, line);) {
      // The entry's name, up to the listing's separator before its data.
      if (line.compare(0, prefix.size(), prefix) == 0)
        journalled.push_back(line.substr(prefix.size(), line.find("\" = ") - prefix.size()));
    }
    std::vector<std::string> expected;
    for (const auto& l : machines::JournalledLocations(machine)) {
      std::string full = l.key;
      full.replace(0, 4, l.key.compare(0, 4, "HKCR") == 0 ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER");
      expected.push_back(full + "\\" + l.value);
    }
    std::sort(journalled.begin(), journalled.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(journalled, expected) << machines::MachineName(machine);
  }
}

}  // namespace
