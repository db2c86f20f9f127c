// Several processes on one registry file: writers never fail each other, and
// a walk in one process stays exact while another process changes the key.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/seam/seam.h"
#include "tests/support/child_process.h"
#include "tests/support/registry_file_test.h"
#include "tests/support/registry_listing.h"
#include "tests/support/temp_dir.h"
#include "winhost/hooks.h"

using testsupport::Fork;
using testsupport::Wait;

namespace {

constexpr int kChildren = 4;
constexpr int kWritesPerChild = 2000;
constexpr int kKeysPerChild = 20;

std::string KeyPath(int child, int i) {
  return "Software\\Shared\\C" + std::to_string(child) + "\\K" + std::to_string(i % kKeysPerChild);
}
std::string ValueName(int i) { return "V" + std::to_string(i); }
std::string ValueData(int child, int i) { return std::to_string(child) + ":" + std::to_string(i); }

// The body of one child; its exit code tells the first failure.
int Writer(int child) {
  winhost::ResetRegistry();  // never use the parent's connection
  for (int i = 0; i < kWritesPerChild; ++i) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(child, i).c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &k, &disposition);
    if (created != ERROR_SUCCESS) {
      std::fprintf(stderr, "child %d, write %d: RegCreateKeyExA gave %ld\n", child, i, static_cast<long>(created));
      return 10;
    }
    const std::string data = ValueData(child, i);
    const LONG err = RegSetValueExA(k, ValueName(i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>(data.size() + 1));
    RegCloseKey(k);
    if (err != ERROR_SUCCESS) {
      std::fprintf(stderr, "child %d, write %d: RegSetValueExA gave %ld\n", child, i, static_cast<long>(err));
      return 11;
    }
  }
  winhost::ResetRegistry();
  return 0;
}

class SharedFile : public RegistryFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RegistryFileTest::SetUp();
    path_ = dir_.File("shared.db");
    seam::SetEnv("WINHOST_REGISTRY", path_);
  }
  std::string path_;
};

// false: the children find no file and race to make it; true: the file
// exists and this process keeps it open meanwhile.
TEST_P(SharedFile, WritersNeverFailEachOther) {
  OwnedKey mine;
  if (GetParam()) {
    winhost::ResetRegistry();
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Software\\Shared", &mine), 0);
  }
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) pids.push_back(Fork([c] { return Writer(c); }));
  for (int c = 0; c < kChildren; ++c) EXPECT_EQ(Wait(pids[c]), 0) << "child " << c;
  mine.close();

  winhost::ResetRegistry();
  int missing = 0;
  for (int c = 0; c < kChildren; ++c) {
    for (int i = 0; i < kWritesPerChild; ++i) {
      const std::string got = regtest::ValueOf(HKEY_CURRENT_USER, KeyPath(c, i).c_str(), ValueName(i).c_str());
      if (got != ValueData(c, i) + '\0' && ++missing <= 5)
        ADD_FAILURE() << KeyPath(c, i) << "\\" << ValueName(i) << ": " << got;
    }
  }
  EXPECT_EQ(missing, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFile,
                         ::testing::Values(
                             // A registry file made by the racing children.
                             false,
                             // An existing file held open by this process.
                             true));

// Changes by another process between two calls of a walk.
TEST_F(SeamTest, WalkStaysExactWhileAnotherProcessChangesTheKey) {
  testsupport::TempDir dir;
  seam::SetEnv("WINHOST_REGISTRY", dir.File("walk.db"));
  winhost::ResetRegistry();
  {
    OwnedKey k;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Software\\Walk", &k), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(regtest::SetString(k.get(), ValueName(i).c_str(), "x"), 0);
    auto name_at = [&k](DWORD index) {
      char name[32];
      DWORD len = sizeof name;
      const LONG err = RegEnumValueA(k.get(), index, name, &len, nullptr, nullptr, nullptr, nullptr);
      return err == ERROR_SUCCESS ? std::string(name, len) : "<error " + std::to_string(err) + ">";
    };
    EXPECT_EQ(name_at(0), "V0");
    EXPECT_EQ(name_at(1), "V1");
    EXPECT_EQ(name_at(2), "V2");
    // Another process takes two values before the cursor away and adds one.
    const pid_t pid = Fork([] {
      winhost::ResetRegistry();
      HKEY h = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Walk", 0, KEY_ALL_ACCESS, &h) != 0) return 1;
      LONG err = RegDeleteValueA(h, "V0");
      if (err == 0) err = RegDeleteValueA(h, "V1");
      if (err == 0) err = regtest::SetString(h, "V9", "x");
      RegCloseKey(h);
      winhost::ResetRegistry();
      return err == 0 ? 0 : 2;
    });
    ASSERT_EQ(Wait(pid), 0);
    // Now V2 V3 V4 V5 V9.
    EXPECT_EQ(name_at(3), "V5");
    EXPECT_EQ(name_at(4), "V9");
    EXPECT_EQ(name_at(4), "V9");
    EXPECT_EQ(name_at(5), "<error 259>");
  }
  winhost::ResetRegistry();
}

// A change by another process lands inside one RegEnumValueA call, between
// its first look at the key and the row it returns (the seam's hook runs at
// that point). The answer must belong to one state of the key, before or after
// the change, never to a mix of both.
TEST_F(SeamTest, WalkNeverMixesTwoStatesOfTheKey) {
  testsupport::TempDir dir;
  seam::SetEnv("WINHOST_REGISTRY", dir.File("mix.db"));
  winhost::ResetRegistry();
  {
    OwnedKey k;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Software\\Walk", &k), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(regtest::SetString(k.get(), ValueName(i).c_str(), "x"), 0);
    char name[32];
    for (DWORD i = 0; i < 3; ++i) {
      DWORD len = sizeof name;
      ASSERT_EQ(RegEnumValueA(k.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
    }
    bool armed = true;
    seam::BeforeEachCall([&armed](const std::string& op, const std::string&) {
      if (!armed || op != "RegEnumValueA") return;
      armed = false;
      const pid_t pid = Fork([] {
        winhost::ResetRegistry();
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Walk", 0, KEY_ALL_ACCESS, &h) != 0) return 1;
        LONG err = RegDeleteValueA(h, "V0");
        if (err == 0) err = RegDeleteValueA(h, "V3");
        RegCloseKey(h);
        winhost::ResetRegistry();
        return err == 0 ? 0 : 2;
      });
      if (Wait(pid) != 0) ADD_FAILURE() << "the changing process failed";
    });
    DWORD len = sizeof name;
    const LONG err = RegEnumValueA(k.get(), 3, name, &len, nullptr, nullptr, nullptr, nullptr);
    seam::BeforeEachCall(nullptr);
    ASSERT_EQ(err, 0);
    // Index 3 is V3 before the change (V0..V5) and V5 after it (V1 V2 V4 V5).
    const std::string got(name, len);
    EXPECT_TRUE(got == "V3" || got == "V5") << got;
    // The next call sees the new state.
    len = sizeof name;
    EXPECT_EQ(RegEnumValueA(k.get(), 3, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(name, len), "V5");
  }
  winhost::ResetRegistry();
}

}  // namespace
