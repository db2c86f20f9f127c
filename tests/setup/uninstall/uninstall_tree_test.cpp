// The built setup tool's uninstall on a real tree: it removes the product's
// named folders and files and nothing else. Everything around them (sibling
// folders, look-alike names, what links lead to) stays byte for byte, with
// its mode, attributes and link targets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/machines.h"
#include "tests/support/product_keys.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Tree;

class UninstallTree : public ::testing::Test {
 protected:
  void File(const std::string& rel, const std::string& content = "x", mode_t mode = 0644) {
    const std::string p = dir_.File(rel);
    fs::create_directories(fs::path(p).parent_path());
    testsupport::WriteBytes(p, content + " " + rel);
    chmod(p.c_str(), mode);
  }
  void Link(const std::string& rel, const std::string& target) {
    fs::create_directories(fs::path(dir_.File(rel)).parent_path());
    ASSERT_EQ(symlink(target.c_str(), dir_.File(rel).c_str()), 0) << rel;
  }
  void Registry(const std::string& installed = "C:\\Program Files\\Quillon",
                const std::string& desktop = "C:\\Users\\me\\Desktop",
                const std::string& programs = "C:\\Users\\me\\Start Menu\\Programs") {
    const std::string& reg = product_keys::kShellFolders;
    const std::vector<std::vector<std::string>> adds = {
        {product_keys::kProduct, "InstalledDir", installed},
        {reg, "Desktop", desktop},
        {reg, "Programs", programs},
    };
    for (const auto& a : adds)
      ASSERT_EQ(testsupport::RunProgram({WINHOST_REG_PROGRAM, "add", a[0], "/v", a[1], "/d", a[2], "/f"},
                                        {{"WINHOST_REGISTRY", registry_}}, scratch_.path())
                    .exit_code,
                0);
  }
  void Uninstall() {
    auto env = machines::RegistryEnv(registry_);
    env.push_back({"WINHOST_DRIVES", dir_.path()});
    EXPECT_EQ(testsupport::RunProgram({RAVMOSETUP_PROGRAM, "Uninstall /bin/true"}, env, scratch_.path()).exit_code,
              0);
  }

  testsupport::TempDir dir_;      // holds c/ (the drive C:) and outside/
  testsupport::TempDir scratch_;  // the registry and captured output
  std::string registry_ = scratch_.File("registry.db");
};

TEST_F(UninstallTree, RemovesOnlyTheNamedItems) {
  const std::string product = "c/Program Files/Quillon/";
  const std::string outside = dir_.File("outside");
  struct Row {
    const char* what;
    bool tempIsALink;  // "temp" a link to a folder outside instead of a folder
  };
  for (const Row row : {Row{"temp a folder", false}, Row{"temp a link to a folder outside", true}}) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir_.File("c"));
    fs::remove_all(outside);
    File("outside/folder/secret");
    File("outside/file.dat", "precious", 0444);
    File("outside/ravmodat.clt", "target of the data file link", 0444);
    if (row.tempIsALink) {
      Link(product + "temp", outside + "/folder");
    } else {
      File(product + "temp/session.tmp");
      File(product + "temp/plain");
      Link(product + "temp/escape", outside + "/folder");
    }
    File(product + "data/index.dat");
    Link(product + "data/outside.dat", outside + "/file.dat");
    File(product + "data/cache/keep");
    Link(product + "ravmodat.clt", outside + "/ravmodat.clt");
    File(product + "veskdata.clt", "x", 0444);
    // Look-alikes and neighbours.
    for (const char* kept : {"quillon.exe", "temp2/x", "data.bak/y", "ravmodat.clt.bak", "veskdata.clt2"})
      File(product + kept);
    File("c/Program Files/Other/temp/z");
    File("c/Program Files/Quillon2/data/w");
    File("c/Users/me/Desktop/Quillon.lnk");
    File("c/Users/me/Desktop/Quillon.lnk.bak");
    File("c/Users/me/Desktop/Other.lnk");
    File("c/Users/me/Start Menu/Programs/Quillon/Quillon.lnk");
    File("c/Users/me/Start Menu/Programs/Quillon Tools/Tools.lnk");
    Registry();
    const auto before = Tree(dir_.path());

    Uninstall();

    std::set<std::string> removed = {product + "data/index.dat",
                                     product + "ravmodat.clt",
                                     product + "veskdata.clt",
                                     "c/Users/me/Desktop/Quillon.lnk",
                                     "c/Users/me/Start Menu/Programs/Quillon",
                                     "c/Users/me/Start Menu/Programs/Quillon/Quillon.lnk"};
    if (!row.tempIsALink) removed.insert({product + "temp/session.tmp", product + "temp/plain"});
    auto expected = before;
    for (const std::string& r : removed) ASSERT_EQ(expected.erase(r), 1u) << r;
    const auto after = Tree(dir_.path());
    for (const auto& [path, d] : expected) {
      const auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == d) << path << (it == after.end() ? " is gone" : " changed");
    }
    for (const auto& [path, d] : after) EXPECT_TRUE(expected.count(path)) << path << " was not removed";
    fs::remove(registry_);
  }
}

// Folder values that climb above the drive or lead out of it through a link:
// ".." at the drive's root stays there, a leading separator is the current
// drive, and no link out of the drive is followed. Everything beside the
// drive's folder (the same names one level up, and in "outside") stays byte
// for byte; only the items the values name on C: itself go.
TEST_F(UninstallTree, FolderValuesNeverLeadOutOfTheDrive) {
  const std::vector<std::string> items = {"temp/x", "data/y", "ravmodat.clt", "veskdata.clt", "Quillon.lnk",
                                          "Quillon/z"};
  struct Row {
    const char* installed;
    const char* desktop;
    const char* programs;
    const char* lands;  // the folder on C: that the values name, or null for none
  };
  const Row rows[] = {
      {"C:\\..\\..", "C:\\..", "C:\\..\\..", "c/"},
      {"C:\\Quillon\\..\\..\\..\\outside", "C:/../../outside", "\\..\\outside", "c/outside/"},
      {"C:\\Link", "C:\\Link", "C:\\Link\\.", nullptr},
      {"C:\\RelLink", "C:\\RelLink", "C:\\RelLink", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.installed);
    for (const char* top : {"c", "outside", "temp", "data", "Quillon"}) fs::remove_all(dir_.File(top));
    for (const char* f : {"ravmodat.clt", "veskdata.clt", "Quillon.lnk"}) fs::remove(dir_.File(f));
    for (const char* base : {"", "outside/", "c/", "c/outside/"}) {
      for (const std::string& item : items) File(base + item, "x", item == "ravmodat.clt" ? 0444 : 0644);
    }
    Link("c/Link", dir_.File("outside"));
    Link("c/RelLink", "../outside");
    Registry(row.installed, row.desktop, row.programs);
    const auto before = Tree(dir_.path());

    Uninstall();

    const auto after = Tree(dir_.path());
    for (const auto& [path, d] : before) {
      if (path.compare(0, 2, "c/") == 0) continue;
      const auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == d) << path << (it == after.end() ? " is gone" : " changed");
    }
    for (const auto& [path, d] : after) EXPECT_TRUE(before.count(path)) << path << " appeared";
    if (row.lands) {
      for (const char* gone : {"temp", "data", "ravmodat.clt", "veskdata.clt", "Quillon.lnk", "Quillon"})
        EXPECT_FALSE(after.count(row.lands + std::string(gone))) << row.lands << gone;
    } else {
      EXPECT_EQ(after.count("c/Link") + after.count("c/RelLink"), 2u);
    }
    fs::remove(registry_);
  }
}

}  // namespace
