// Deleting files and removing folders, with the refusals Windows makes where
// POSIX would go ahead: a read-only file is not deleted, a folder is never
// deleted as a file. A symbolic link is removed itself, never its target.
// No link on the way is passed, and the entry is removed from the folder
// that was opened, never by a second lookup of its path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"
#include "trace.h"

namespace {

using winhost::Fail;

// Resolves a path for a change: no link anywhere on the way, the folder that
// holds the entry opened, and the entry looked at there without following
// it. What follows acts on that folder's descriptor with the last name only.
BOOL Open(const std::string& path, winhost::ResolvedPath* p, struct stat* st) {
  if (const DWORD err = winhost::ResolvePath(path, winhost::Links::kNone, true, p)) return Fail(err);
  // The drive's root is never deleted or removed.
  if (p->name.empty()) return Fail(ERROR_ACCESS_DENIED);
  if (fstatat(p->parent.get(), p->name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(winhost::ErrorFromErrno(errno));
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI WINHOST_TRACED(DeleteFileA)(LPCSTR lpFileName) {
  const std::string path = lpFileName ? lpFileName : "";
  if (const long hooked = winhost::CallHook("DeleteFileA", path)) return Fail(static_cast<DWORD>(hooked));
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  winhost::ResolvedPath p;
  struct stat st;
  if (!Open(path, &p, &st)) return FALSE;
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder reads as a folder and is removed with
    // RemoveDirectoryA, as on Windows.
    if (winhost::LinkLeadsToFolder(p.drive.get(), p.Beneath())) return Fail(ERROR_ACCESS_DENIED);
  } else {
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (p.trailing) return Fail(ERROR_INVALID_NAME);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(ERROR_ACCESS_DENIED);
  }
  if (unlinkat(p.parent.get(), p.name.c_str(), 0) != 0) return Fail(winhost::ErrorFromErrno(errno));
  return TRUE;
}

extern "C" BOOL WINAPI WINHOST_TRACED(RemoveDirectoryA)(LPCSTR lpPathName) {
  const std::string path = lpPathName ? lpPathName : "";
  if (const long hooked = winhost::CallHook("RemoveDirectoryA", path)) return Fail(static_cast<DWORD>(hooked));
  if (!lpPathName) return Fail(ERROR_INVALID_PARAMETER);
  winhost::ResolvedPath p;
  struct stat st;
  if (!Open(path, &p, &st)) return FALSE;
  if (S_ISLNK(st.st_mode)) {
    // The link goes; the folder it leads to and its contents stay.
    if (!winhost::LinkLeadsToFolder(p.drive.get(), p.Beneath())) return Fail(ERROR_DIRECTORY);
    if (unlinkat(p.parent.get(), p.name.c_str(), 0) != 0) return Fail(winhost::ErrorFromErrno(errno));
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (unlinkat(p.parent.get(), p.name.c_str(), AT_REMOVEDIR) != 0) {
    const int err = errno;
    return Fail(err == ENOTEMPTY || err == EEXIST ? ERROR_DIR_NOT_EMPTY : winhost::ErrorFromErrno(err));
  }
  return TRUE;
}
