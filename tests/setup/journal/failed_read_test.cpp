// A read of the value an install would replace that fails for any reason but
// "not found" (access refused, the registry's read locks held by another
// process) must not count as "no value": the handler is left as it is, no
// question is asked, nothing is journalled for it, and the uninstall after
// the install leaves it in place.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>

#include "setup/entry.h"
#include "setup/questions.h"
#include "tests/seam/seam.h"
#include "tests/support/child_process.h"
#include "tests/support/machines.h"
#include "tests/support/registry_file_test.h"
#include "tests/support/product_keys.h"
#include "tests/support/registry_listing.h"
#include "tests/support/setup_test.h"

namespace {

using machines::Machine;

using product_keys::kJournal;
const char kMpgCommandKey[] = "HKCR\\mpegfile\\shell\\open\\command";
const char kMpgEntry[] = "HKEY_CLASSES_ROOT\\mpegfile\\shell\\open\\command\\";
// What the seam sees of the MPG command key (HKCR is HKLM\SOFTWARE\Classes).
const char kMpgSubject[] = "mpegfile\\shell\\open\\command";
const char kMpgQuestion[] = "Would you like the Quillon to handle MPG files?";

bool Asked(const char* text) {
  for (const seam::Question& q : seam::Questions()) {
    if (q.text == text) return true;
  }
  return false;
}

// After an install in which the MPG command could not be read: the other
// four types were asked about and taken over, MPG was not; then after the
// uninstall every location is as before.
void ExpectMpgLeftAloneThroughInstallAndUninstall(const std::map<std::string, std::string>& before,
                                                  const std::string& oldCommand) {
  EXPECT_EQ(listing::Get(kMpgCommandKey, ""), oldCommand) << "the handler is not replaced";
  EXPECT_FALSE(Asked(kMpgQuestion));
  EXPECT_EQ(seam::Questions().size(), 4u) << "AVI, MOV, PDF and ZIP are still asked about";
  EXPECT_EQ(listing::Get(kJournal, kMpgEntry), "<absent>") << "nothing journalled for it";
  EXPECT_EQ(listing::Get(kJournal, "HKEY_CLASSES_ROOT\\avifile\\shell\\open\\command\\"),
            before.at("HKCR\\avifile\\shell\\open\\command\\"))
      << "the others are journalled as usual";

  UninstallAnsweringYes();
  const auto after = machines::Snapshot(Machine::kHandlersPresent);
  EXPECT_TRUE(after == before) << machines::Differences(before, after);
  EXPECT_EQ(listing::Get(kMpgCommandKey, ""), oldCommand) << "the uninstall leaves it in place";
  EXPECT_FALSE(listing::KeyExists(kJournal));
}

class FailedReadTest : public RegistryFileTest {};

// Without administrator rights Windows refuses to open a command key under
// HKEY_CLASSES_ROOT with full access (error 5); the read itself may be
// refused too.
TEST_F(FailedReadTest, ARefusedReadOfTheOldCommandLeavesItAlone) {
  for (const char* op : {"RegOpenKeyExA", "RegQueryValueExA"}) {
    SCOPED_TRACE(op);
    seam::Reset();
    machines::LoadMachine(Machine::kHandlersPresent);
    const auto before = machines::Snapshot(Machine::kHandlersPresent);
    const std::string oldCommand = listing::Get(kMpgCommandKey, "");
    seam::Fail(op, kMpgSubject, ERROR_ACCESS_DENIED);

    InstallAnsweringYes();
    seam::ClearFailures();

    ExpectMpgLeftAloneThroughInstallAndUninstall(before, oldCommand);
    EXPECT_EQ(seam::OpenHandles(), 0);
  }
}

// Another process holds the registry file's read locks (the five read marks
// of its -shm file) while the install reads the MPG command, and lets them go
// at the install's next call. SQLite's unix VFS keeps the WAL locks as bytes
// 120 to 127 of the -shm file, the read marks at 123 to 127; a reader that
// finds them all held gives up after its own retries (some ten seconds;
// the busy time-out does not shorten them) with SQLITE_PROTOCOL.
TEST_F(FailedReadTest, AReadBlockedByTheRegistrysLocksLeavesTheOldCommandAlone) {
  UseFile(dir_.File("registry.db"));
  machines::LoadMachine(Machine::kHandlersPresent);
  const auto before = machines::Snapshot(Machine::kHandlersPresent);
  const std::string oldCommand = listing::Get(kMpgCommandKey, "");
  const std::string shm = dir_.File("registry.db-shm");
  ASSERT_EQ(access(shm.c_str(), F_OK), 0) << "the registry is in WAL mode";

  int toHolder[2], fromHolder[2];
  ASSERT_EQ(pipe(toHolder), 0);
  ASSERT_EQ(pipe(fromHolder), 0);
  const pid_t holder = testsupport::Fork([&] {
    const int fd = open(shm.c_str(), O_RDWR | O_CLOEXEC);
    char c = 0;
    // Waits for the word, takes the locks, says so, waits, lets them go.
    if (fd < 0 || read(toHolder[0], &c, 1) != 1) return 1;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 123;
    lock.l_len = 5;
    if (fcntl(fd, F_SETLK, &lock) != 0) return 2;
    if (write(fromHolder[1], "l", 1) != 1) return 3;
    if (read(toHolder[0], &c, 1) != 1) return 4;
    return 0;
  });
  ASSERT_GT(holder, 0);
  close(toHolder[0]);
  close(fromHolder[1]);

  enum { kNotYet, kHeld, kReleased } state = kNotYet;
  seam::BeforeEachCall([&](const std::string& op, const std::string& subject) {
    const bool mpg = subject.find(kMpgSubject) != std::string::npos;
    char c = 0;
    if (state == kNotYet && op == "RegOpenKeyExA" && mpg) {
      state = write(toHolder[1], "l", 1) == 1 && read(fromHolder[0], &c, 1) == 1 ? kHeld : kReleased;
    } else if (state == kHeld && !mpg) {
      state = write(toHolder[1], "u", 1) == 1 ? kReleased : kHeld;
    }
  });

  InstallAnsweringYes();
  seam::BeforeEachCall(nullptr);
  close(toHolder[1]);
  close(fromHolder[0]);
  EXPECT_EQ(testsupport::WaitAtMost(holder), 0);
  ASSERT_EQ(state, kReleased) << "the locks were held during the read and let go afterwards";

  ExpectMpgLeftAloneThroughInstallAndUninstall(before, oldCommand);
}

}  // namespace
