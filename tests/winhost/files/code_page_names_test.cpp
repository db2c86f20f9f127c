// File names in the process's ANSI code page: in the double-byte code pages
// (932, 936, 949, 950) a path is read by characters, so the second byte of a
// character never separates ("表", 95 5C in 932, is one folder) and is never
// folded ("ア" 83 41 and "ヂ" 83 61 are two files); in a single-byte code page
// every byte is a character, as before.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_tree.h"
#include "tests/winhost/files/folder_search.h"
#include "winhost/command_line.h"

namespace {

using files_test::Search;
using Names = std::vector<std::string>;

struct CodePageRow {
  const char* codepage;
  std::string table;  // a lead byte and 5C: "表" in 932
  char lead;          // a lead byte there, before the letter A or a
  bool double_byte;
};

void PrintTo(const CodePageRow& row, std::ostream* os) { *os << row.codepage; }

class CodePageNames : public SeamTest, public ::testing::WithParamInterface<CodePageRow> {
 protected:
  void SetUp() override {
    SeamTest::SetUp();
    tree.MapDrive();
    seam::SetEnv("WINHOST_CODEPAGE", GetParam().codepage);
    tree.File(tree.Host("src"), "new");
  }

  HostTree tree;
};

// "C:\表\a.txt": the folder "表" where the second byte is no separator, else
// the folder named by the lead byte alone. Both folders are on the host, each
// with a file of its own; only the one the path names is touched. A search of
// the drive lists that folder by its bytes, and only that one: "表" holds a
// backslash in a single-byte code page, the lone lead byte ends a name in a
// double-byte one.
TEST_P(CodePageNames, AFolderWhoseNameEndsInA5CByte) {
  const CodePageRow& row = GetParam();
  const std::string lone = row.table.substr(0, 1);
  const std::string named = row.double_byte ? row.table : lone;  // the folder the path names
  const std::string other = row.double_byte ? lone : row.table;
  for (const std::string& folder : {row.table, lone}) tree.File(tree.Host(folder + "/keep.txt"), "keep " + folder);
  const std::string folder = "C:\\" + row.table;

  EXPECT_EQ(winhost::HostPath(folder + "\\a.txt"), tree.Host(named + "/a.txt"));
  ASSERT_TRUE(CopyFileA("C:\\src", (folder + "\\a.txt").c_str(), TRUE));
  EXPECT_EQ(testsupport::ReadBytes(tree.Host(named + "/a.txt")), "new");
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA((folder + "\\KEEP.TXT").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Search("C:\\*"), (Names{"src", named}));
  EXPECT_EQ(Search("C:\\" + named + "*"), Names{named});

  // The uninstall's steps: list the folder, delete its files, remove it.
  const Names listed = Search(folder + "\\*.*");
  EXPECT_EQ(listed, (Names{".", "..", "a.txt", "keep.txt"}));
  for (const std::string& name : listed) {
    if (name == "." || name == "..") continue;
    EXPECT_TRUE(DeleteFileA((folder + "\\" + name).c_str())) << name;
  }
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
  EXPECT_FALSE(testsupport::Exists(tree.Host(named)));
  EXPECT_EQ(testsupport::ListDir(tree.Host(other)), Names{"keep.txt"});
  EXPECT_EQ(testsupport::ReadBytes(tree.Host(other + "/keep.txt")), "keep " + other);
}

// "ア" and "ヂ" differ in the second byte alone: two files in a double-byte
// code page, one name (two spellings of it) in a single-byte one.
TEST_P(CodePageNames, NamesThatDifferInASecondByte) {
  const CodePageRow& row = GetParam();
  const std::string upper = std::string(1, row.lead) + "A", lower = std::string(1, row.lead) + "a";
  tree.File(tree.Host("d/" + upper), "upper");
  ASSERT_TRUE(CopyFileA("C:\\src", ("C:\\d\\" + lower).c_str(), FALSE));
  if (row.double_byte) {
    EXPECT_EQ(testsupport::ReadBytes(tree.Host("d/" + upper)), "upper");
    EXPECT_EQ(testsupport::ReadBytes(tree.Host("d/" + lower)), "new");
    EXPECT_EQ(Search("C:\\d\\" + lower), Names{lower});
    // "?" is one character: both names, and not the two bytes of either.
    EXPECT_EQ(Search("C:\\d\\?"), (Names{".", upper, lower}));
    EXPECT_EQ(Search("C:\\d\\??"), (Names{".."}));
    EXPECT_TRUE(DeleteFileA(("C:\\d\\" + upper).c_str()));
    EXPECT_EQ(testsupport::ListDir(tree.Host("d")), Names{lower});
  } else {
    EXPECT_EQ(testsupport::ListDir(tree.Host("d")), Names{upper});
    EXPECT_EQ(testsupport::ReadBytes(tree.Host("d/" + upper)), "new");
    EXPECT_EQ(Search("C:\\d\\" + lower), Names{upper});
    EXPECT_EQ(Search("C:\\d\\?"), (Names{"."}));
    EXPECT_TRUE(DeleteFileA(("C:\\d\\" + lower).c_str()));
    EXPECT_TRUE(testsupport::ListDir(tree.Host("d")).empty());
  }
}

// Names on the host that no Windows name converts to are never listed: in a
// double-byte code page a lead byte at the end (a caller joining "\file" to
// it would make the backslash its second byte) and a second byte below 0x40;
// in a single-byte code page the marks and controls as before. A second
// byte 0x5C or 0x7C is part of its character.
TEST_P(CodePageNames, NamesWindowsCannotHoldAreNeverListed) {
  const CodePageRow& row = GetParam();
  const std::string l(1, row.lead);
  const std::string ends_in_lead = "a" + l, colon = l + ":", tab = l + "\t", dot = l + ".x", bar = l + "|";
  for (const std::string& name : {ends_in_lead, colon, tab, dot, bar, row.table + "x", std::string("a*")})
    tree.File(tree.Host("f/" + name));
  Names expected = row.double_byte ? Names{".", "..", bar, row.table + "x"} : Names{".", "..", ends_in_lead, dot};
  std::sort(expected.begin(), expected.end());
  Names found = Search("C:\\f\\*");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// A character whose second byte is '/' names no host file: the host would
// read that byte as a separator. Every call refuses it and nothing is made;
// in a single-byte code page it is a folder and a file, as before.
TEST_P(CodePageNames, ASecondByteSlashIsNeverASeparator) {
  const CodePageRow& row = GetParam();
  const std::string path = "C:\\" + std::string(1, row.lead) + "/x";
  const std::string host = tree.Host(std::string(1, row.lead) + "/x");
  tree.Dir(tree.Host(std::string(1, row.lead)));
  if (row.double_byte) {
    EXPECT_FALSE(CopyFileA("C:\\src", path.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_FALSE(testsupport::Exists(host));
    tree.File(host, "keep");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(testsupport::ReadBytes(host), "keep");
    EXPECT_EQ(winhost::HostPath(path), "");
    EXPECT_EQ(winhost::HostPath("\\tmp\\" + std::string(1, row.lead) + "/x"), "");
  } else {
    EXPECT_TRUE(CopyFileA("C:\\src", path.c_str(), FALSE));
    EXPECT_EQ(testsupport::ReadBytes(host), "new");
    EXPECT_EQ(winhost::HostPath(path), host);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageNames,
                         ::testing::Values(CodePageRow{"932", "\x95\x5C", '\x83', true},  // "表", "ア"
                                           CodePageRow{"936", "\x81\x5C", '\xA4', true},
                                           CodePageRow{"949", "\xA4\x5C", '\x81', true},
                                           CodePageRow{"950", "\xA5\x5C", '\xFE', true},  // "功"
                                           CodePageRow{"1252", "\x95\x5C", '\x83', false}),
                         [](const ::testing::TestParamInfo<CodePageRow>& info) {
                           return std::string("cp") + info.param.codepage;
                         });

}  // namespace
