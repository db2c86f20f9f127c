// Text outside Windows-1252: $WINHOST_CODEPAGE chooses the ANSI code page
// that the registry stores, for the command line and for .reg files.
#include <gtest/gtest.h>

#include "ansi_codepage.h"
#include "cli_fixture.h"
#include "regfile_parse.h"
#include "regfile_write.h"
#include "tools_test_util.h"
#include "winapi.h"

namespace {

class CodePage : public ::testing::Test {
 protected:
  void Use(const char* cp) {
    std::string error;
    ASSERT_TRUE(regfile::SelectCodePage(cp, &error)) << error;
  }
  void TearDown() override { Use(""); }
};

TEST_F(CodePage, ShiftJisFilesKeepTheirSecondBytes) {
  Use("932");
  // In REGEDIT4 the file is the code page's bytes: 0x95 0x5C is one
  // character, not a backslash escaping the closing quote.
  const std::string ansi = "REGEDIT4\r\n[HKEY_CURRENT_USER\\\x93\xFA\x96\x7B]\r\n\"\x95\x5C\"=\"\x83\x5C\x83\x74\x83\x67\"\r\n";
  std::vector<regfile::Entry> entries;
  regfile::ParseError error;
  ASSERT_TRUE(regfile::ParseRegFile(ansi, &entries, &error)) << error.line << ": " << error.message;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].subkey, "\x93\xFA\x96\x7B");
  EXPECT_EQ(entries[1].name, "\x95\x5C");
  EXPECT_EQ(entries[1].data, std::string("\x83\x5C\x83\x74\x83\x67", 6) + '\0');
  // The Unicode form of the same content gives the same bytes.
  std::vector<regfile::Entry> unicode;
  ASSERT_TRUE(regfile::ParseRegFile(tools_test::Utf16WithBom("Windows Registry Editor Version 5.00\r\n"
                                                             "[HKEY_CURRENT_USER\\日本]\r\n\"表\"=\"ソフト\"\r\n"),
                                    &unicode, &error))
      << error.message;
  ASSERT_EQ(unicode.size(), 2u);
  EXPECT_EQ(unicode[0].subkey, entries[0].subkey);
  EXPECT_EQ(unicode[1].name, entries[1].name);
  EXPECT_EQ(unicode[1].data, entries[1].data);
  // Written out and read back, byte for byte.
  std::string bytes, why;
  ASSERT_TRUE(regfile::WriteRegFile({{"HKEY_CURRENT_USER\\\x93\xFA\x96\x7B", {{"\x95\x5C", 1, entries[1].data}}}},
                                    &bytes, &why))
      << why;
  std::vector<regfile::Entry> again;
  ASSERT_TRUE(regfile::ParseRegFile(bytes, &again, &error)) << error.message;
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].name, entries[1].name);
  EXPECT_EQ(again[1].data, entries[1].data);
}

TEST_F(CodePage, WhatTheCodePageCannotCarryIsRefused) {
  Use("932");
  const struct {
    const char* what;
    std::string bytes;
    int line;
    const char* message;
  } cases[] = {
      {"a key whose second byte is a backslash",
       "Windows Registry Editor Version 5.00\n[HKCU\\表]\n", 2, "backslash byte"},
      {"a character that 932 lacks", "Windows Registry Editor Version 5.00\n[HKCU\\a]\n\"\xC3\xA9\"=\"x\"\n", 3,
       "U+00E9"},
      {"a lone lead byte in REGEDIT4", "REGEDIT4\n[HKCU\\a]\n\"x\"=\"\x81\"\n", 3, "ANSI code page (932)"},
  };
  for (const auto& c : cases) {
    std::vector<regfile::Entry> entries;
    regfile::ParseError error;
    EXPECT_FALSE(regfile::ParseRegFile(c.bytes, &entries, &error)) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
  }
  // Stored strings that would not come back from a file byte for byte are
  // not written as if they would; as binary data they are only bytes.
  const struct {
    uint32_t type;
    std::string data;
    bool written;
  } values[] = {
      {REG_SZ, std::string("\x81\0", 2), false},          // a lead byte without its second byte
      {REG_MULTI_SZ, std::string("a\0\xA0\0\0", 5), false},  // a byte that 932 does not assign
      {REG_SZ, std::string("\xED\x40\0", 3), false},      // a character whose other form is 0xFA 0x5C
      {REG_SZ, std::string("\xFA\x5C\0", 3), true},
      {REG_BINARY, "\x81", true},
  };
  for (const auto& v : values) {
    std::string bytes, why;
    EXPECT_EQ(regfile::WriteRegFile({{"HKEY_CURRENT_USER\\a", {{"s", v.type, v.data}}}}, &bytes, &why), v.written)
        << tools_test::Dump({{"", {{"s", v.type, v.data}}}});
    if (!v.written) {
      EXPECT_NE(why.find("\"s\""), std::string::npos) << why;
    }
  }
}

class CodePageCli : public tools_test::Cli {};

TEST_F(CodePageCli, TheRegistryHoldsTheChosenCodePagesBytes) {
  const struct {
    const char* codepage;
    const char* text;   // UTF-8
    const char* bytes;  // what the registry must hold
  } cases[] = {
      {"932", "日本", "\x93\xFA\x96\x7B"},
      {"936", "中文", "\xD6\xD0\xCE\xC4"},
      {"949", "한", "\xC7\xD1"},
      {"950", "中", "\xA4\xA4"},
      {"1251", "Ж", "\xC6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    const std::vector<testsupport::Env> env{{"WINHOST_CODEPAGE", c.codepage}};
    const std::string key = std::string("HKCU\\Software\\") + c.text;
    Ok({"add", key, "/v", c.text, "/d", c.text}, env);
    const std::string shown = std::string("    ") + c.text + "    REG_SZ    " + c.text + "\n";
    EXPECT_NE(Run({"query", key}, env).out.find(shown), std::string::npos);
    // Seen through 1252, the same bytes.
    const std::string as1252 = regfile::AnsiToUtf8(c.bytes);
    EXPECT_NE(Run({"query", "HKCU\\Software\\" + as1252}).out.find("    " + as1252 + "    REG_SZ    " + as1252 + "\n"),
              std::string::npos);
    // Export and import carry it as Unicode.
    const std::string file = dir_.File(std::string(c.codepage) + ".reg");
    Ok({"export", key, file}, env);
    Ok({"delete", key, "/f"}, env);
    Ok({"import", file}, env);
    EXPECT_NE(Run({"query", key}, env).out.find(shown), std::string::npos);
  }
}

TEST_F(CodePageCli, UnknownCodePagesAndUnstorableNamesChangeNothing) {
  Ok({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "old"});
  const std::string before = Snapshot();
  for (const char* cp : {"1234", "utf8", "65001", "932x"}) {
    SCOPED_TRACE(cp);
    Refused({"add", "HKCU\\Software\\Keep", "/v", "v", "/d", "new", "/f"},
            std::string("unknown code page \"") + cp + "\"", {{"WINHOST_CODEPAGE", cp}});
  }
  Refused({"add", "HKCU\\Software\\表"}, "second byte is a backslash", {{"WINHOST_CODEPAGE", "932"}});
  Refused({"add", "HKCU\\Software\\Keep", "/v", "中"}, "ANSI code page (1252) lacks");
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
