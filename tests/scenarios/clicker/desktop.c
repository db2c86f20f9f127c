/* desktop.exe READYFILE: takes the Wine desktop for the scenario runner and
 * holds it while a scenario runs; the runner ends it with the prefix.
 *
 * Wine starts its desktop process (explorer.exe) for the first process that
 * needs the desktop, and that process, as it starts, writes the user's
 * Desktop folder into HKCU\...\Explorer\Shell Folders. Started before the
 * scenario's registry goes in, and kept, it cannot overwrite the scenario's
 * own value at some moment of the run. READYFILE is made once the desktop
 * process is idle, that is, done starting. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance, (void)previous, (void)command_line, (void)show;
  if (__argc != 2) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(GetDesktopWindow(), &pid);
  if (pid && pid != GetCurrentProcessId()) {
    HANDLE shell = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (shell) {
      WaitForInputIdle(shell, 120000);
      CloseHandle(shell);
    }
  }
  HANDLE ready = CreateFileA(__argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
