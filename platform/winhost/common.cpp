// Last error, hooks, environment, path mapping and the command-line splitter.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "internal.h"
#include "trace.h"

namespace {
thread_local DWORD g_last_error = 0;
}

extern "C" DWORD WINAPI GetLastError(void) { return g_last_error; }
extern "C" void WINAPI SetLastError(DWORD code) { g_last_error = code; }

namespace winhost {

Hooks& GetHooks() {
  static Hooks hooks;
  return hooks;
}

long CallHook(const char* op, const std::string& subject) {
  Hooks& h = GetHooks();
  return h.before_call ? h.before_call(op, subject) : 0;
}

int OpenHandleCount() { return RegistryHandleCount() + FindHandleCount() + ProcessHandleCount(); }

void ResetRegistry() { CloseRegistryDatabase(); }

void ResetEnvironment() {
  ResetAnswers();
  ResetCodePage();
  trace::Reset();
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
    case EEXIST: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_ACCESS_DENIED;
  }
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string DrivesRoot() {
  std::string root = GetEnv("WINHOST_DRIVES");
  if (!root.empty()) return root;
  std::string data = GetEnv("XDG_DATA_HOME");
  if (data.empty()) data = GetEnv("HOME") + "/.local/share";
  return data + "/winhost/drives";
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool WindowsCanHoldName(const std::string& name) {
  for (const unsigned char c : name) {
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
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
std::string ResolveCase(const std::string& base, const std::string& rest) {
  std::string out = base;
  size_t i = 0;
  bool resolving = true;
  while (i < rest.size()) {
    const size_t slash = rest.find('/', i);
    const size_t end = slash == std::string::npos ? rest.size() : slash;
    const std::string part = rest.substr(i, end - i);
    std::string chosen = part;
    if (resolving && !part.empty() && part != "." && part != "..") {
      struct stat st;
      if (::lstat((out + "/" + part).c_str(), &st) != 0) {
        const Fd folder(errno == ENOENT ? ::open(out.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
        const std::string other = folder ? EntryIgnoringCase(folder.get(), part) : std::string();
        if (other.empty()) resolving = false;
        else chosen = other;
      }
    }
    out += "/" + chosen;
    i = end + 1;
    if (slash == std::string::npos) break;
    if (i == rest.size()) out += "/";  // a trailing separator stays
  }
  return out;
}

// `rest` as Windows reads it: "." and empty components dropped, ".." taking
// the one before it off and staying at the root; a trailing separator stays.
std::string ClampToRoot(const std::string& rest) {
  std::vector<std::string> parts;
  AddComponents(rest, &parts);
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  if (!out.empty() && rest.back() == '/') out += '/';
  return out;
}

}  // namespace

std::string HostPath(const std::string& windows_path) {
  std::string p = windows_path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  const bool drive = p.size() >= 2 && p[1] == ':' &&
                     ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (!drive) return p;
  const char letter = static_cast<char>(p[0] >= 'A' && p[0] <= 'Z' ? p[0] - 'A' + 'a' : p[0]);
  std::string rest = ClampToRoot(p.substr(2));
  if (rest.empty()) return DrivesRoot() + "/" + letter + (p.size() > 2 ? "/" : "");
  return ResolveCase(DrivesRoot() + "/" + letter, rest);
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  auto blank = [&](size_t k) { return line[k] == ' ' || line[k] == '\t'; };

  while (i < n && blank(i)) ++i;
  if (i >= n) return args;

  // Program name: no backslash processing.
  std::string name;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') name += line[i++];
    if (i < n) ++i;  // closing quote
  }
  while (i < n && !blank(i)) name += line[i++];
  args.push_back(name);

  for (;;) {
    while (i < n && blank(i)) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        size_t backslashes = 0;
        while (i < n && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to be handled below.
        } else {
          arg.append(backslashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace winhost
