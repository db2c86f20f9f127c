// The ANSI code page, chosen by $WINHOST_CODEPAGE: which bytes lead a
// double-byte character.
#include <cstdlib>

#include "internal.h"

namespace {
int g_codepage = -1;  // -1: not read yet
}

namespace winhost {
void ResetCodePage() { g_codepage = -1; }
}  // namespace winhost

// Lead bytes of the double-byte code pages; every other code page is
// single-byte.
extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE c) {
  if (g_codepage < 0) {
    const std::string cp = winhost::settings::CodePage();
    g_codepage = cp.empty() ? 1252 : std::atoi(cp.c_str());
  }
  switch (g_codepage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return FALSE;
  }
}
