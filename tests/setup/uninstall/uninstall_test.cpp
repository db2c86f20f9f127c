// The uninstall sequence on real folders (a private C: drive) and a private
// registry, through the seam.
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "setup/change_journal.h"
#include "setup/registry_access.h"
#include "setup/registry_locations.h"
#include "setup/uninstall.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_tree.h"
#include "tests/support/registry_listing.h"
#include "tests/support/swapper.h"

namespace {

using regtest::KeyThere;

bool ValueIs(HKEY hive, const char* path, const char* name, const char* expected) {
  Text text;
  return QueryRegString(hive, path, name, text, false) && text == expected;
}

// The file-system calls recorded by the seam.
std::vector<seam::Call> FileCalls() {
  std::vector<seam::Call> out;
  for (const seam::Call& c : seam::Calls()) {
    if (c.first.compare(0, 3, "Reg") != 0 && c.first != "MessageBoxA") out.push_back(c);
  }
  return out;
}

class Uninstall : public SeamTest {
 protected:
  void SetUp() override {
    SeamTest::SetUp();
    tree.MapDrive();
  }

  // What an install leaves behind: the product key with its folder and a
  // journal entry, the removable-programs entry and the shell folders.
  void Installed(bool withInstalledDir = true) {
    if (withInstalledDir) WriteRegString(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "C:\\Program Files\\Quillon");
    WriteRegString(HKEY_CURRENT_USER, kProductKey, "Version", "1");
    WriteRegString(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi", "C:\\Program Files\\Quillon\\quillon.exe");
    WriteRegString(HKEY_CURRENT_USER, kChangeJournalKey,
                   FormatRegPath(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi"),
                   "C:\\old\\player.exe");
    WriteRegString(HKEY_LOCAL_MACHINE, kRemovableProgramsEntryKey, "DisplayName", "Quillon");
    WriteRegString(HKEY_CURRENT_USER, kShellFoldersKey, "Desktop", "C:\\Users\\me\\Desktop");
    WriteRegString(HKEY_CURRENT_USER, kShellFoldersKey, "Programs", "C:\\Users\\me\\Start Menu\\Programs");
    seam::ClearCalls();
  }

  std::string Product(const std::string& rel) const { return tree.Host("Program Files/Quillon/" + rel); }
  std::string Desktop(const std::string& rel) const { return tree.Host("Users/me/Desktop/" + rel); }
  std::string Programs(const std::string& rel) const { return tree.Host("Users/me/Start Menu/Programs/" + rel); }

  static void Run() { DoUninstall(nullptr, nullptr, "C:\\Program Files\\Quillon\\cleanup.exe", SW_SHOW); }

  // No file call may leave the drive: an empty folder text would have put
  // "\temp" or "\Quillon.lnk" at the root of the current drive.
  static void ExpectOnlyDriveC() {
    for (const seam::Call& c : FileCalls())
      EXPECT_EQ(c.second.compare(0, 3, "C:\\"), 0) << c.first << " " << c.second;
  }

  HostTree tree;
};

TEST_F(Uninstall, RemovesTheProductsFilesKeysAndShortcuts) {
  tree.File(Product("temp/session.tmp"));
  tree.File(Product("temp/LOCK"));
  tree.File(Product("data/index.dat"));
  tree.File(Product("data/cache/page1"));
  tree.File(Product("ravmodat.clt"), "x", 0444);
  tree.SetDos(Product("ravmodat.clt"), "0x2");
  tree.File(Product("veskdata.clt"));
  tree.File(Product("quillon.exe"));
  tree.File(Programs("Quillon/Quillon.lnk"));
  tree.File(Programs("Quillon/Uninstall.lnk"));
  tree.File(Desktop("Quillon.lnk"));
  tree.File(Desktop("notes.txt"));
  Installed();

  Run();

  EXPECT_FALSE(testsupport::Exists(Product("temp")));
  // "data" keeps its subfolder, untouched, and so stays itself.
  EXPECT_FALSE(testsupport::Exists(Product("data/index.dat")));
  EXPECT_TRUE(testsupport::Exists(Product("data/cache/page1")));
  // The data files go whatever their attributes.
  EXPECT_FALSE(testsupport::Exists(Product("ravmodat.clt")));
  EXPECT_FALSE(testsupport::Exists(Product("veskdata.clt")));
  EXPECT_TRUE(testsupport::Exists(Product("quillon.exe")));
  EXPECT_FALSE(testsupport::Exists(Programs("Quillon")));
  EXPECT_FALSE(testsupport::Exists(Desktop("Quillon.lnk")));
  EXPECT_TRUE(testsupport::Exists(Desktop("notes.txt")));

  EXPECT_TRUE(ValueIs(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi", "C:\\old\\player.exe"));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kChangeJournalKey));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kProductKey));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kCompanyKey));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kRemovableProgramsEntryKey));
  EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, kRemovableProgramsKey));
  EXPECT_TRUE(seam::Questions().empty());
}

TEST_F(Uninstall, ReplaysTheJournalBeforeAnythingElse) {
  tree.File(Product("temp/a"));
  Installed();
  Run();
  const auto& calls = seam::Calls();
  const auto restore = std::find(calls.begin(), calls.end(),
                                 seam::Call{"RegSetValueExA",
                                            Text("HKEY_CURRENT_USER\\") + kNetscapeViewersKey + "\\video/avi"});
  ASSERT_NE(restore, calls.end());
  // The replay opens the journal first of all, and has put the value back
  // before any file is touched or any key deleted.
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls.front().second.find(kChangeJournalKey), std::string::npos) << calls.front().second;
  for (auto it = calls.begin(); it != restore; ++it) {
    EXPECT_NE(it->first, "RegDeleteKeyA") << it->second;
    EXPECT_EQ(it->first.compare(0, 3, "Reg"), 0) << it->first << " " << it->second;
  }
}

TEST_F(Uninstall, KeptFilesKeepTheirFolder) {
  tree.File(tree.Outside("elsewhere"), "not ours");
  tree.File(Product("temp/plain.txt"));
  tree.File(Product("temp/plain"));
  tree.File(Product("temp/readonly.txt"), "x", 0444);
  tree.File(Product("temp/archhidden"));
  tree.SetDos(Product("temp/archhidden"), "0x22");
  tree.File(Product("temp/system"));
  tree.SetDos(Product("temp/system"), "0x4");
  tree.File(Product("temp/.dotfile"));  // reads as hidden
  tree.Link(Product("temp/link"), tree.Outside("elsewhere"));
  Installed();

  Run();

  EXPECT_FALSE(testsupport::Exists(Product("temp/plain.txt")));
  EXPECT_FALSE(testsupport::Exists(Product("temp/plain")));
  for (const char* kept : {"readonly.txt", "archhidden", "system", ".dotfile", "link"})
    EXPECT_TRUE(testsupport::Exists(Product(std::string("temp/") + kept))) << kept;
  EXPECT_EQ(HostTree::Mode(Product("temp/readonly.txt")), 0444u);
  EXPECT_EQ(HostTree::Dos(Product("temp/archhidden")).value_or(""), "0x22");
  EXPECT_TRUE(testsupport::Exists(tree.Outside("elsewhere")));
}

TEST_F(Uninstall, ReadOnlyShortcutIsNotMadeWritable) {
  tree.File(Desktop("Quillon.lnk"), "x", 0444);
  Installed();
  Run();
  EXPECT_TRUE(testsupport::Exists(Desktop("Quillon.lnk")));
  EXPECT_EQ(HostTree::Mode(Desktop("Quillon.lnk")), 0444u);
  for (const seam::Call& c : FileCalls()) {
    if (c.second.find("Quillon.lnk") != std::string::npos) {
      EXPECT_NE(c.first, "SetFileAttributesA");
    }
  }
  EXPECT_EQ(std::count(seam::Calls().begin(), seam::Calls().end(),
                       seam::Call{"DeleteFileA", "C:\\Users\\me\\Desktop\\Quillon.lnk"}),
            1);
}

// A data file with more than one hard link shares its contents, mode and
// stored attributes with another name, perhaps outside the product: the
// uninstall may unlink it, never make it writable. (A read-only one cannot be
// unlinked then and stays.)
TEST_F(Uninstall, AHardLinkedDataFileIsNeverChanged) {
  const struct {
    const char* what;
    mode_t mode;
    bool stays;
  } rows[] = {
      {"read-only, hidden", 0444, true},
      {"writable, hidden", 0644, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    seam::Reset();
    tree.MapDrive();
    const std::string outside = tree.Outside(std::string("precious-") + std::to_string(row.mode));
    tree.File(outside, "precious", row.mode);
    tree.SetDos(outside, "0x2");
    tree.Dir(Product(""));
    ASSERT_EQ(::link(outside.c_str(), Product("ravmodat.clt").c_str()), 0);
    tree.File(Product("veskdata.clt"), "x", 0444);
    Installed();

    Run();

    EXPECT_EQ(HostTree::Mode(outside), row.mode);
    EXPECT_EQ(HostTree::Dos(outside).value_or("<none>"), "0x2");
    EXPECT_EQ(testsupport::ReadBytes(outside), "precious");
    EXPECT_EQ(testsupport::Exists(Product("ravmodat.clt")), row.stays);
    // The product's own read-only data file, one link, goes as before.
    EXPECT_FALSE(testsupport::Exists(Product("veskdata.clt")));
    for (const seam::Call& c : FileCalls()) {
      if (c.second.find("ravmodat.clt") == std::string::npos) continue;
      EXPECT_NE(c.first, "SetFileInformationByHandle");
      EXPECT_NE(c.first, "SetFileAttributesA");
    }
    ::unlink(Product("ravmodat.clt").c_str());
  }
}

// The data file's name is exchanged over and over between the product's own
// read-only file and a hard link to a read-only file outside while the
// uninstall runs again and again: the file outside never changes, since the
// look at the links and the change go through one handle of one file.
TEST_F(Uninstall, ADataFileExchangedWithAHardLinkNeverChangesTheFileOutside) {
  tree.File(tree.Outside("precious"), "precious", 0444);
  tree.SetDos(tree.Outside("precious"), "0x2");
  tree.File(Product("ravmodat.clt"), "ours", 0444);
  ASSERT_EQ(::link(tree.Outside("precious").c_str(), Product("swap").c_str()), 0);
  // Both names stay, so that the exchange goes on through every run.
  seam::Fail("DeleteFileA", "ravmodat.clt", ERROR_SHARING_VIOLATION);
  Installed();
  int touched = 0;
  {
    SwapInLoop swapper(Product("ravmodat.clt"), Product("swap"));
    for (int i = 0; i < 1000; ++i) {
      WriteRegString(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "C:\\Program Files\\Quillon");
      Run();
      touched += HostTree::Mode(tree.Outside("precious")) != 0444u || HostTree::Dos(tree.Outside("precious")) != "0x2";
    }
    EXPECT_GT(swapper.Stop(), 0);
  }
  EXPECT_EQ(touched, 0);
  EXPECT_EQ(testsupport::ReadBytes(tree.Outside("precious")), "precious");
}

TEST_F(Uninstall, WithoutInstalledDirTheProductFolderIsUntouched) {
  tree.File(Product("temp/a"));
  tree.File(Product("veskdata.clt"));
  tree.File(Programs("Quillon/Quillon.lnk"));
  tree.File(Desktop("Quillon.lnk"));
  Installed(false);
  // No removable-programs entry either, as where the install wrote none.
  (void)DeleteRegSubKey(HKEY_LOCAL_MACHINE, kRemovableProgramsKey, kRemovableProgramsEntry);
  seam::ClearCalls();

  Run();

  EXPECT_TRUE(testsupport::Exists(Product("temp/a")));
  EXPECT_TRUE(testsupport::Exists(Product("veskdata.clt")));
  for (const seam::Call& c : FileCalls())
    EXPECT_EQ(c.second.find("Program Files"), std::string::npos) << c.first << " " << c.second;
  EXPECT_FALSE(testsupport::Exists(Programs("Quillon")));
  EXPECT_FALSE(testsupport::Exists(Desktop("Quillon.lnk")));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kProductKey));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kCompanyKey));
}

TEST_F(Uninstall, SecondRunFindsLittleAndBreaksNothing) {
  tree.File(Product("data/cache/page1"));
  tree.File(Product("quillon.exe"));
  tree.File(Desktop("notes.txt"));
  Installed();
  Run();
  seam::ClearCalls();

  Run();

  // No InstalledDir any more: only the shell folders' items are tried again.
  for (const seam::Call& c : FileCalls())
    EXPECT_EQ(c.second.find("Program Files"), std::string::npos) << c.first << " " << c.second;
  EXPECT_TRUE(testsupport::Exists(Product("data/cache/page1")));
  EXPECT_TRUE(testsupport::Exists(Product("quillon.exe")));
  EXPECT_TRUE(testsupport::Exists(Desktop("notes.txt")));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kProductKey));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kCompanyKey));
}

TEST_F(Uninstall, EmptyInstalledDirCountsAsMissing) {
  Installed();
  WriteRegString(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "");
  tree.File(Desktop("Quillon.lnk"));
  seam::ClearCalls();
  Run();
  ExpectOnlyDriveC();
  for (const seam::Call& c : FileCalls())
    EXPECT_EQ(c.second.find(".clt"), std::string::npos) << c.first << " " << c.second;
  EXPECT_FALSE(testsupport::Exists(Desktop("Quillon.lnk")));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kProductKey));
}

TEST_F(Uninstall, UnreadableOrEmptyShellFolderSkipsOnlyItsStep) {
  struct Case {
    const char* what;
    const char* value;  // the shell folder value that goes wrong
    bool empty;         // true: stored empty; false: its read fails
    bool desktopDone;
    bool programsDone;
  };
  const Case cases[] = {
      {"Desktop empty", "Desktop", true, false, true},
      {"Desktop unreadable", "Desktop", false, false, true},
      {"Programs empty", "Programs", true, true, false},
      {"Programs unreadable", "Programs", false, true, false},
  };
  for (const Case& c : cases) {
    seam::Reset();
    tree.MapDrive();
    tree.File(Desktop("Quillon.lnk"));
    tree.File(Programs("Quillon/Quillon.lnk"));
    Installed();
    if (c.empty) WriteRegString(HKEY_CURRENT_USER, kShellFoldersKey, c.value, "");
    else seam::Fail("RegQueryValueExA", std::string("Shell Folders\\") + c.value, ERROR_ACCESS_DENIED);
    seam::ClearCalls();

    Run();

    ExpectOnlyDriveC();
    EXPECT_EQ(!testsupport::Exists(Desktop("Quillon.lnk")), c.desktopDone) << c.what;
    EXPECT_EQ(!testsupport::Exists(Programs("Quillon")), c.programsDone) << c.what;
    EXPECT_EQ(seam::OpenHandles(), 0) << c.what;
  }
}

TEST_F(Uninstall, NeverDeletesThroughALink) {
  // Folders of the product that are links to somewhere else.
  tree.File(tree.Outside("shared_temp/keep.txt"));
  tree.File(tree.Outside("shared_data/keep.dat"));
  tree.File(tree.Outside("shared_menu/Other.lnk"));
  tree.Dir(tree.Host("Program Files/Quillon"));
  tree.Link(Product("temp"), tree.Outside("shared_temp"));
  tree.Link(Product("data"), tree.Outside("shared_data"));
  tree.Dir(tree.Host("Users/me/Start Menu/Programs"));
  tree.Link(Programs("Quillon"), tree.Outside("shared_menu"));
  // A data file that is a link: the link goes, the target keeps its mode.
  tree.File(tree.Outside("precious.clt"), "x", 0444);
  tree.Link(Product("ravmodat.clt"), tree.Outside("precious.clt"));
  Installed();

  Run();

  for (const char* kept : {"shared_temp/keep.txt", "shared_data/keep.dat", "shared_menu/Other.lnk"})
    EXPECT_TRUE(testsupport::Exists(tree.Outside(kept))) << kept;
  EXPECT_TRUE(testsupport::Exists(Product("temp")));
  EXPECT_TRUE(testsupport::Exists(Product("data")));
  EXPECT_TRUE(testsupport::Exists(Programs("Quillon")));
  EXPECT_FALSE(testsupport::Exists(Product("ravmodat.clt")));
  EXPECT_TRUE(testsupport::Exists(tree.Outside("precious.clt")));
  EXPECT_EQ(HostTree::Mode(tree.Outside("precious.clt")), 0444u);
}

TEST_F(Uninstall, LinksInsideTheFoldersStayWithTheirFolder) {
  tree.File(tree.Outside("outside_dir/keep"));
  tree.File(tree.Outside("outside_file"));
  tree.File(Product("data/plain.dat"));
  tree.Link(Product("data/linked_dir"), tree.Outside("outside_dir"));
  tree.File(Programs("Quillon/Quillon.lnk"));
  tree.Link(Programs("Quillon/linked_file"), tree.Outside("outside_file"));
  Installed();

  Run();

  EXPECT_FALSE(testsupport::Exists(Product("data/plain.dat")));
  EXPECT_TRUE(testsupport::Exists(Product("data/linked_dir")));
  EXPECT_TRUE(testsupport::Exists(tree.Outside("outside_dir/keep")));
  EXPECT_FALSE(testsupport::Exists(Programs("Quillon/Quillon.lnk")));
  EXPECT_TRUE(testsupport::Exists(Programs("Quillon/linked_file")));
  EXPECT_TRUE(testsupport::Exists(tree.Outside("outside_file")));
}

TEST_F(Uninstall, AFailedStepStopsNothing) {
  tree.File(Product("ravmodat.clt"));
  tree.File(Product("veskdata.clt"));
  tree.File(Desktop("Quillon.lnk"));
  Installed();
  seam::Fail("DeleteFileA", "ravmodat.clt", ERROR_SHARING_VIOLATION);
  seam::Fail("RegDeleteKeyA", kChangeJournalSubKey, ERROR_ACCESS_DENIED);

  Run();

  EXPECT_TRUE(testsupport::Exists(Product("ravmodat.clt")));
  EXPECT_FALSE(testsupport::Exists(Product("veskdata.clt")));
  // The product key still holds the journal key, so the registry refuses it.
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kChangeJournalKey));
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kProductKey));
  EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kRemovableProgramsEntryKey));
  EXPECT_FALSE(testsupport::Exists(Desktop("Quillon.lnk")));
}

// A value that could not be put back keeps its entry, and with it the journal
// key and the product key (with "InstalledDir"), on Windows NT and on Windows
// 95, where deleting the product key would take the journal with it, and the
// removable-programs entry, through which a Windows 95 user starts the next
// uninstall. The rest of the sequence runs all the same; the next uninstall
// finishes the job.
TEST_F(Uninstall, AJournalWithEntriesLeftKeepsItsKeyAndTheProductKey) {
  for (const char* platform : {"winnt", "win95"}) {
    SCOPED_TRACE(platform);
    seam::Reset();
    seam::SetEnv("WINHOST_PLATFORM", platform);
    tree.MapDrive();
    tree.File(Product("temp/a"));
    tree.File(Desktop("Quillon.lnk"));
    Installed();
    seam::Fail("RegSetValueExA", "Viewers\\video/avi", ERROR_ACCESS_DENIED);

    Run();

    EXPECT_TRUE(
        ValueIs(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi", "C:\\Program Files\\Quillon\\quillon.exe"));
    const Text entry = FormatRegPath(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi");
    EXPECT_TRUE(ValueIs(HKEY_CURRENT_USER, kChangeJournalKey, entry.c_str(), "C:\\old\\player.exe"));
    EXPECT_TRUE(ValueIs(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "C:\\Program Files\\Quillon"));
    EXPECT_FALSE(testsupport::Exists(Product("temp")));
    EXPECT_FALSE(testsupport::Exists(Desktop("Quillon.lnk")));
    EXPECT_TRUE(ValueIs(HKEY_LOCAL_MACHINE, kRemovableProgramsEntryKey, "DisplayName", "Quillon"));

    seam::ClearFailures();
    Run();

    EXPECT_TRUE(ValueIs(HKEY_CURRENT_USER, kNetscapeViewersKey, "video/avi", "C:\\old\\player.exe"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kChangeJournalKey));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, kProductKey));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, kCompanyKey));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kRemovableProgramsEntryKey));
  }
}

// The result tells whether the journal is empty afterwards: the entry point
// turns it into the exit code.
TEST_F(Uninstall, AnswersWhetherTheJournalEmptied) {
  struct Case {
    const char* what;
    bool withEntry;
    const char* failOp;  // nullptr: nothing fails
    const char* failMatch;
    bool empty;
  } cases[] = {
      {"no journal", false, nullptr, "", true},
      {"every entry put back", true, nullptr, "", true},
      {"an entry that cannot be put back", true, "RegSetValueExA", "Viewers\\video/avi", false},
      {"a journal that cannot be opened", true, "RegCreateKeyExA", kChangeJournalSubKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seam::Reset();
    tree.MapDrive();
    Installed();
    if (!c.withEntry) DeleteRegSubKey(HKEY_CURRENT_USER, kProductKey, kChangeJournalSubKey);
    if (c.failOp) seam::Fail(c.failOp, c.failMatch, ERROR_ACCESS_DENIED);
    EXPECT_EQ(DoUninstall(nullptr, nullptr, "", SW_SHOW), c.empty);
  }
}

// "temp" is exchanged for a link to a folder outside, holding files of the
// same names, at a chosen point of the uninstall's deletions there: right
// after its listing, or right after its first or fourth deletion (at the
// start of the next call). From then on the uninstall asks for no deletion
// at all, since it looks at the folder again before each one, and nothing
// outside is deleted. (That a deletion asked for through such a link never
// lands behind it is winhost's own guarantee, tested in paths_test.cpp.)
TEST_F(Uninstall, TempExchangedForALinkDuringItsDeletionsEndsThem) {
  constexpr int kFiles = 5;
  for (const int exchangeAfter : {0, 1, 4}) {
    SCOPED_TRACE("exchanged after deletion " + std::to_string(exchangeAfter));
    seam::Reset();
    tree.MapDrive();
    for (int i = 0; i < kFiles; ++i) {
      tree.File(Product("temp/f" + std::to_string(i)));
      tree.File(tree.Outside("away/f" + std::to_string(i)), "precious");
    }
    tree.Link(Product("swap"), tree.Outside("away"));
    Installed();
    const std::string temp = Product("temp");
    const std::string swap = Product("swap");
    int asked = 0;         // deletions asked for in "temp"
    int askedAfter = -1;   // of them, after the exchange
    bool due = false;
    seam::BeforeEachCall([&](const std::string& op, const std::string& subject) {
      if (due && askedAfter < 0) {
        ASSERT_EQ(renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
        askedAfter = 0;
      }
      const bool inTemp = subject.find("\\Quillon\\temp\\") != std::string::npos;
      if (inTemp && op == "FindFirstFileA" && exchangeAfter == 0) due = true;
      if (inTemp && op == "DeleteFileA") {
        ++asked;
        if (askedAfter >= 0) ++askedAfter;
        if (asked == exchangeAfter) due = true;
      }
    });

    Run();
    seam::BeforeEachCall(nullptr);

    ASSERT_EQ(askedAfter, 0) << "the exchange was made, and no deletion asked for after it";
    EXPECT_EQ(asked, exchangeAfter);
    int inside = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "f" + std::to_string(i);
      EXPECT_TRUE(testsupport::Exists(tree.Outside("away/" + name))) << name;
      inside += testsupport::Exists(swap + "/" + name);  // the product's own folder, now named "swap"
    }
    EXPECT_EQ(inside, kFiles - exchangeAfter);
    std::filesystem::remove_all(tree.Host("Program Files"));
    std::filesystem::remove_all(tree.Outside("away"));
  }
}

// InstalledDir in the process's code page: "C:\表" (a second byte 5C) is one
// folder in the double-byte code pages, and the folder named by its lead
// byte alone in a single-byte one. The product's items go from the folder
// the value names; the other folder, with the same items, stays entry for
// entry, and so does everything else on the drive.
TEST_F(Uninstall, InstalledDirReadByTheCharactersOfTheCodePage) {
  struct Row {
    const char* codepage;
    std::string table;  // a lead byte, then 5C
    bool double_byte;
  };
  const Row rows[] = {{"932", "\x95\x5C", true}, {"936", "\x81\x5C", true}, {"949", "\xA4\x5C", true},
                      {"950", "\xA5\x5C", true}, {"1252", "\x95\x5C", false}};
  const std::vector<std::string> items = {"temp/a.tmp", "temp/b", "data/index.dat", "ravmodat.clt", "veskdata.clt",
                                          "quillon.exe"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codepage);
    seam::Reset();
    tree.MapDrive();
    seam::SetEnv("WINHOST_CODEPAGE", row.codepage);
    std::filesystem::remove_all(tree.Host(""));
    const std::string lone = row.table.substr(0, 1);
    for (const std::string& folder : {row.table, lone}) {
      for (const std::string& item : items) tree.File(tree.Host(folder + "/" + item));
    }
    Installed();
    WriteRegString(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "C:\\" + row.table);
    const auto before = testsupport::Tree(tree.Outside("c"));

    Run();

    const std::string named = row.double_byte ? row.table : lone;
    auto expected = before;
    for (const char* gone : {"/temp", "/temp/a.tmp", "/temp/b", "/data", "/data/index.dat", "/ravmodat.clt",
                             "/veskdata.clt"})
      EXPECT_EQ(expected.erase(named + gone), 1u) << gone;
    EXPECT_EQ(testsupport::Tree(tree.Outside("c")), expected);
  }
}

// A folder value that ends in a lead byte without its trail byte ("C:\x95"
// in 932) counts as unreadable: the backslash the uninstall joins after it
// would become that trail byte, and "C:\x95\temp" would name the folder
// "表temp" beside it. In 1252 the same value is a folder like any other.
TEST_F(Uninstall, AFolderValueThatEndsInALeadByteCountsAsUnreadable) {
  const std::vector<std::string> items = {"temp/a.tmp", "data/index.dat", "ravmodat.clt", "veskdata.clt",
                                          "Quillon.lnk", "Quillon/Quillon.lnk"};
  for (const char* codepage : {"932", "1252"}) {
    SCOPED_TRACE(codepage);
    seam::Reset();
    tree.MapDrive();
    seam::SetEnv("WINHOST_CODEPAGE", codepage);
    std::filesystem::remove_all(tree.Host(""));
    for (const std::string& item : items) {
      tree.File(tree.Host("\x95/" + item));
      tree.File(tree.Host("\x95\x5C" + item));  // "表temp/a.tmp", "表ravmodat.clt", ...
    }
    Installed();
    WriteRegString(HKEY_CURRENT_USER, kProductKey, "InstalledDir", "C:\\\x95");
    WriteRegString(HKEY_CURRENT_USER, kShellFoldersKey, "Desktop", "C:\\\x95");
    WriteRegString(HKEY_CURRENT_USER, kShellFoldersKey, "Programs", "C:\\\x95");
    const auto before = testsupport::Tree(tree.Outside("c"));

    Run();

    auto expected = before;
    if (std::string(codepage) == "1252") {
      for (const char* gone : {"/temp", "/temp/a.tmp", "/data", "/data/index.dat", "/ravmodat.clt", "/veskdata.clt",
                               "/Quillon.lnk", "/Quillon", "/Quillon/Quillon.lnk"})
        EXPECT_EQ(expected.erase("\x95" + std::string(gone)), 1u) << gone;
    }
    EXPECT_EQ(testsupport::Tree(tree.Outside("c")), expected);
  }
}

}  // namespace
