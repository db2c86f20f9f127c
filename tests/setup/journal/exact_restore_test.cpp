// An old value of any type, taken over by an install and put back by the
// uninstall, comes back byte for byte and with its own type: as an open
// command and as a browser viewer.
#include <cstdio>
#include <string>

#include "setup/change_journal.h"
#include "setup/entry.h"
#include "tests/seam/seam.h"
#include "tests/support/product_keys.h"
#include "tests/support/registry_listing.h"
#include "tests/support/setup_test.h"

using listing::Get;

namespace {

using product_keys::kJournal;
const char kCommandKey[] = "HKCR\\CompressedFolder\\shell\\open\\command";
const char kCommandEntry[] = "HKEY_CLASSES_ROOT\\CompressedFolder\\shell\\open\\command\\";
const std::string kViewersKey = product_keys::kViewers;
const std::string kViewerEntry = product_keys::ViewerEntry("application/zip");
const char kInstallText[] = "C:\\Quillon\\quillon.exe /open \"%1\"";

// Listing data "hex(TYPE):.." of the given bytes.
std::string Hex(unsigned type, const std::string& bytes) {
  char head[32];
  std::snprintf(head, sizeof head, "hex(%x):", type);
  std::string out = head;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "%s%02x", i ? "," : "", static_cast<unsigned char>(bytes[i]));
    out += b;
  }
  return out;
}

class ExactRestoreTest : public SetupTest {};

struct OldValue {
  const char* what;
  std::string data;  // listing data of the old value
};

TEST_F(ExactRestoreTest, TheUninstallPutsBackTypeAndBytes) {
  std::string longExpand = "%ProgramFiles%\\Player\\";
  longExpand += std::string(2048 - longExpand.size() - 10, 'p') + "\\p.exe %1";
  longExpand += '\0';
  const OldValue cases[] = {
      {"REG_SZ", "\"C:\\Zip\\zip.exe \"%1\"\""},
      {"REG_SZ, a zero byte first", Hex(REG_SZ, std::string("\0ABC\0", 5))},
      {"REG_EXPAND_SZ", Hex(REG_EXPAND_SZ, std::string("%SystemRoot%\\Explorer.exe /idlist,%I,%L") + '\0')},
      {"REG_MULTI_SZ", Hex(REG_MULTI_SZ, std::string("first\0second\0\0", 14))},
      {"REG_BINARY, zero bytes inside", Hex(REG_BINARY, std::string("ab\0\0cd\0", 7))},
      {"REG_BINARY, a zero byte first", Hex(REG_BINARY, std::string("\0\x01\xff", 3))},
      {"REG_DWORD 7", "dword:7"},
      {"REG_DWORD 0", "dword:0"},
      {"REG_NONE", Hex(REG_NONE, "")},
      {"REG_EXPAND_SZ of 2 KiB", Hex(REG_EXPAND_SZ, longExpand)},
  };
  for (const OldValue& c : cases) {
    SCOPED_TRACE(c.what);
    seam::Reset();
    listing::Load("[HKCR\\.zip] @ = \"CompressedFolder\"\n"
                  "[HKCR\\CompressedFolder] @ = \"Compressed Folder\"\n"
                  "[" + std::string(kCommandKey) + "] @ = " + c.data + "\n" +
                  "[" + kViewersKey + "] \"application/zip\" = " + c.data + "\n");
    const std::string command = Get(kCommandKey, "");
    const std::string viewer = Get(kViewersKey, "application/zip");
    ASSERT_EQ(command, viewer);

    seam::Answers({IDYES, IDYES, IDYES, IDYES, IDYES});
    EXPECT_EQ(RunSetup(std::string("Install ") + kInstallText), 0);
    ASSERT_EQ(Get(kCommandKey, ""), listing::Sz(kInstallText)) << "taken over";
    ASSERT_EQ(Get(kViewersKey, "application/zip"), listing::Sz("C:\\Quillon\\quillon.exe")) << "taken over";
    EXPECT_EQ(Get(kJournal, kCommandEntry), command);
    EXPECT_EQ(Get(kJournal, kViewerEntry), viewer);

    seam::Answers({IDYES});
    EXPECT_EQ(RunSetup("Uninstall C:\\Quillon\\cleanup.exe"), 0);
    EXPECT_EQ(Get(kCommandKey, ""), command);
    EXPECT_EQ(Get(kViewersKey, "application/zip"), viewer);
    EXPECT_FALSE(listing::KeyExists(kJournal));
    EXPECT_FALSE(listing::KeyExists(product_keys::kProduct));
  }
}

}  // namespace
