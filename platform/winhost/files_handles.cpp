// File handles: CreateFileA for an existing file's attributes,
// GetFileInformationByHandle and SetFileInformationByHandle, and their part
// of CloseHandle.
//
// Only what the programs ask for is provided: OPEN_EXISTING with
// FILE_FLAG_OPEN_REPARSE_POINT, FILE_READ_ATTRIBUTES and
// FILE_WRITE_ATTRIBUTES access, and FileBasicInfo with its times left 0;
// anything else is refused with ERROR_INVALID_PARAMETER. The path is resolved
// like the other calls that change (no link passed anywhere on it), and the
// handle holds a descriptor of the entry itself (O_PATH, O_NOFOLLOW): what it
// reports and what it changes is what was opened, whatever happens to the
// name meanwhile. Linux has no share modes; the share bits are accepted and
// mean nothing here.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "winhost/handle_table.h"
#include "internal.h"
#include "trace.h"

namespace winhost {
namespace {

struct FileObject {
  Fd drive;            // the drive's folder
  Fd entry;            // the entry itself (O_PATH, not followed)
  std::string path;    // the Windows path as given, for hooks and the trace
  std::string beneath; // its path beneath the drive, for a link's kind
  std::string name;    // its last component, for the dot rule
  DWORD access = 0;
};

using FileTable = HandleTable<FileObject, HANDLE, kFileHandleBase>;

FileTable& Table() {
  static FileTable table;
  return table;
}

constexpr DWORD kAttributeAccess = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kShareBits = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

void Split(uint64_t value, DWORD* high, DWORD* low) {
  *high = static_cast<DWORD>(value >> 32);
  *low = static_cast<DWORD>(value & 0xFFFFFFFFu);
}

}  // namespace

int FileHandleCount() { return Table().open(); }

bool IsFileHandle(HANDLE h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= kFileHandleBase && v < kHandleRangeEnd;
}

bool FileHandlePath(HANDLE h, std::string* path) {
  const std::shared_ptr<FileObject> file = IsFileHandle(h) ? Table().Find(h) : nullptr;
  if (!file) return false;
  *path = file->path;
  return true;
}

BOOL CloseFileHandle(HANDLE h) {
  const std::shared_ptr<FileObject> found = Table().Find(h);
  if (const long hooked = CallHook("CloseHandle", found ? found->path : std::string()))
    return Fail(static_cast<DWORD>(hooked));
  if (!Table().Remove(h)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

}  // namespace winhost

using winhost::FileObject;

extern "C" HANDLE WINAPI WINHOST_TRACED(CreateFileA)(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                                     HANDLE hTemplateFile) {
  const std::string path = lpFileName ? lpFileName : "";
  if (const long hooked = winhost::CallHook("CreateFileA", path))
    return winhost::FailHandle(static_cast<DWORD>(hooked));
  if (!lpFileName || dwDesiredAccess == 0 || (dwDesiredAccess & ~winhost::kAttributeAccess) != 0 ||
      (dwShareMode & ~winhost::kShareBits) != 0 || lpSecurityAttributes || dwCreationDisposition != OPEN_EXISTING ||
      dwFlagsAndAttributes != FILE_FLAG_OPEN_REPARSE_POINT || hTemplateFile)
    return winhost::FailHandle(ERROR_INVALID_PARAMETER);

  auto file = std::make_shared<FileObject>();
  winhost::ResolvedPath p;
  if (const DWORD err = winhost::ResolvePath(path, winhost::Links::kNone, true, &p))
    return winhost::FailHandle(err);
  // A folder, the drive's root among them, is opened only with backup
  // semantics on Windows, which the programs never ask for.
  if (p.name.empty()) return winhost::FailHandle(ERROR_ACCESS_DENIED);
  file->entry = winhost::Fd(::openat(p.parent.get(), p.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!file->entry || ::fstat(file->entry.get(), &st) != 0)
    return winhost::FailHandle(winhost::ErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return winhost::FailHandle(ERROR_ACCESS_DENIED);
  if (p.trailing && !S_ISLNK(st.st_mode)) return winhost::FailHandle(ERROR_INVALID_NAME);
  file->drive = std::move(p.drive);
  file->path = path;
  file->beneath = p.Beneath();
  file->name = p.name;
  file->access = dwDesiredAccess;
  return winhost::Table().Add(std::move(file));
}

extern "C" BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  const std::shared_ptr<FileObject> file = winhost::IsFileHandle(hFile) ? winhost::Table().Find(hFile) : nullptr;
  if (const long hooked = winhost::CallHook("GetFileInformationByHandle", file ? file->path : std::string()))
    return winhost::Fail(static_cast<DWORD>(hooked));
  if (!file) return winhost::Fail(ERROR_INVALID_HANDLE);
  if (!lpFileInformation) return winhost::Fail(ERROR_INVALID_PARAMETER);
  if (!(file->access & FILE_READ_ATTRIBUTES)) return winhost::Fail(ERROR_ACCESS_DENIED);
  winhost::FileInfo info;
  if (const DWORD err = winhost::ReadEntryInfo(file->drive.get(), file->entry.get(), file->beneath, file->name, &info))
    return winhost::Fail(err);
  BY_HANDLE_FILE_INFORMATION out = {};
  out.dwFileAttributes = info.attributes;
  out.ftCreationTime = info.creation;
  out.ftLastAccessTime = info.access;
  out.ftLastWriteTime = info.write;
  out.dwVolumeSerialNumber = static_cast<DWORD>(info.volume ^ (info.volume >> 32));
  winhost::Split(info.size, &out.nFileSizeHigh, &out.nFileSizeLow);
  out.nNumberOfLinks = info.links;
  winhost::Split(info.index, &out.nFileIndexHigh, &out.nFileIndexLow);
  *lpFileInformation = out;
  return TRUE;
}

// FileBasicInfo only, its four times 0 (unchanged); attributes 0 change
// nothing, any others are set as SetFileAttributesA sets them, on what the
// handle opened.
extern "C" BOOL WINAPI WINHOST_TRACED(SetFileInformationByHandle)(HANDLE hFile,
                                                                  FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                                                  LPVOID lpFileInformation, DWORD dwBufferSize) {
  const std::shared_ptr<FileObject> file = winhost::IsFileHandle(hFile) ? winhost::Table().Find(hFile) : nullptr;
  if (const long hooked = winhost::CallHook("SetFileInformationByHandle", file ? file->path : std::string()))
    return winhost::Fail(static_cast<DWORD>(hooked));
  if (!file) return winhost::Fail(ERROR_INVALID_HANDLE);
  if (FileInformationClass != FileBasicInfo || !lpFileInformation || dwBufferSize < sizeof(FILE_BASIC_INFO))
    return winhost::Fail(ERROR_INVALID_PARAMETER);
  const FILE_BASIC_INFO* basic = static_cast<const FILE_BASIC_INFO*>(lpFileInformation);
  if (basic->CreationTime.QuadPart != 0 || basic->LastAccessTime.QuadPart != 0 ||
      basic->LastWriteTime.QuadPart != 0 || basic->ChangeTime.QuadPart != 0)
    return winhost::Fail(ERROR_INVALID_PARAMETER);
  if (!(file->access & FILE_WRITE_ATTRIBUTES)) return winhost::Fail(ERROR_ACCESS_DENIED);
  if (basic->FileAttributes == 0) return TRUE;
  if (const DWORD err = winhost::SetEntryAttributes(file->entry.get(), basic->FileAttributes))
    return winhost::Fail(err);
  return TRUE;
}
