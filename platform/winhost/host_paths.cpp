// Windows names on the host: where the drives lie, ASCII case folding, the
// names Windows can hold, finding an entry without regard to case, and
// HostPath, a Windows path as a host path string for starting programs and
// for the trace.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "code_pages.h"
#include "internal.h"

namespace winhost {

std::string DrivesRoot() {
  const std::string root = settings::Drives();
  return root.empty() ? settings::DataHome() + "/winhost/drives" : root;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // By characters: the letters A-Z of their own fold, both bytes of a
  // double-byte character must be the same. Where they are, the character of
  // `b` that starts there is that same double-byte character.
  for (size_t i = 0; i < a.size();) {
    const size_t n = CharLength(a, i);
    if (n == 1 ? FoldCase(a[i]) != FoldCase(b[i]) : a.compare(i, n, b, i, n) != 0) return false;
    i += n;
  }
  return true;
}

bool WindowsCanHoldName(const std::string& name) {
  for (size_t i = 0; i < name.size();) {
    const size_t n = CharLength(name, i);
    const unsigned char c = static_cast<unsigned char>(name[i + n - 1]);
    if (n == 2) {
      // No character of a double-byte code page has a second byte below
      // 0x40 ('/', ':', '*', '?', '"', '<', '>', the control characters).
      if (c < codepages::kLowestSecondByte) return false;
    } else if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) {
      return false;
    } else if (i + 1 == name.size() && codepages::IsLeadByte(ActiveCodePage(), c)) {
      // A lead byte at the end would take the separator that a caller joins
      // after the name ("name\file") as its second byte.
      return false;
    }
    i += n;
  }
  return true;
}

std::string EntryIgnoringCase(int folder_fd, const std::string& name) {
  Fd listing(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Dir dir(listing ? ::fdopendir(listing.get()) : nullptr);
  if (!dir) return std::string();
  listing.release();  // the stream closes it
  while (const struct dirent* e = ::readdir(dir.get())) {
    if (EqualIgnoringCase(name, e->d_name)) return e->d_name;
  }
  return std::string();
}

namespace {

// Windows file names compare without regard to case, so "C:\QUILLON\temp"
// names the folder laid out as "Quillon/temp". A component that exists as
// spelled is kept (so two entries differing only in case stay apart); one
// that does not is looked up among its folder's entries. Below the first
// component found nowhere the rest is kept as given (a file to be created).
std::string ResolveCase(const std::string& base, const std::vector<std::string>& parts, bool trailing) {
  std::string out = base;
  bool resolving = true;
  for (const std::string& part : parts) {
    std::string chosen = part;
    if (resolving) {
      struct stat st;
      if (::lstat((out + "/" + part).c_str(), &st) != 0) {
        const Fd folder(errno == ENOENT ? ::open(out.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
        const std::string other = folder ? EntryIgnoringCase(folder.get(), part) : std::string();
        if (other.empty()) resolving = false;
        else chosen = other;
      }
    }
    out += "/" + chosen;
  }
  return trailing ? out + "/" : out;  // a trailing separator stays
}

}  // namespace

std::string HostPath(const std::string& windows_path) {
  const std::string& p = windows_path;
  // A path that starts with a separator keeps its host meaning, so that a
  // program can be started by its host path: its separators become '/'. They
  // are read by characters, as every path is; a character whose second byte
  // is '/' would be a separator to the host, so such a path leads nowhere.
  if (p.empty()) return p;
  if (p[0] == '\\' || p[0] == '/') {
    std::string host;
    for (size_t i = 0; i < p.size();) {
      const size_t n = CharLength(p, i);
      if (n == 2 && p[i + 1] == '/') return std::string();
      host += n == 1 && p[i] == '\\' ? std::string("/") : p.substr(i, n);
      i += n;
    }
    return host;
  }
  // Drive paths and relative ones are read as every file call reads them.
  // A name that no host name can hold leads nowhere.
  char letter = 'c';
  std::vector<std::string> parts;
  bool trailing = false;
  if (ParsePath(p, &letter, &parts, &trailing) != ERROR_SUCCESS) return std::string();
  const std::string drive = DrivesRoot() + "/" + letter;
  if (parts.empty()) return drive + (p.size() > 2 ? "/" : "");
  return ResolveCase(drive, parts, trailing);
}

}  // namespace winhost
