// The search for a program named without a folder (WinExec, CreateProcessA):
// the folders Windows looks in, in its order, and the names it looks for.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "internal.h"

namespace winhost {
namespace {

// The folder of this program's own file, or "" when it cannot be read.
std::string OwnFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  const std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0;
}

// The names looked for, in order: a name without an extension is looked for
// with ".exe" added in every folder first, then as it is; trailing dots are
// dropped (Windows ignores them) and then nothing is added.
std::vector<std::string> CandidateNames(const std::string& name) {
  if (!name.empty() && name.back() == '.') {
    const size_t end = name.find_last_not_of('.');
    if (end == std::string::npos) return {};
    return {name.substr(0, end + 1)};
  }
  if (name.find('.') == std::string::npos) return {name + ".exe", name};
  return {name};
}

}  // namespace

bool NamesAFolder(const std::string& name) {
  return name.find_first_of("\\/") != std::string::npos ||
         (name.size() >= 2 && name[1] == ':' &&
          ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
}

bool SearchProgram(const std::string& name, std::string* host_path) {
  const std::vector<std::string> names = CandidateNames(name);
  if (names.empty()) return false;

  // Host folders first and last; the two system folders lie on drive C: and
  // are found without regard to case, like every drive path.
  const std::string own = OwnFolder();
  const std::string current = CurrentFolder();
  std::vector<std::string> path_folders;
  const std::string path = GetEnv("PATH");
  for (size_t i = 0; i <= path.size();) {
    size_t end = path.find(':', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) path_folders.push_back(path.substr(i, end - i));  // an empty entry adds nothing
    i = end + 1;
  }

  for (const std::string& n : names) {
    std::vector<std::string> tries;
    if (!own.empty()) tries.push_back(Join(own, n));
    if (!current.empty()) tries.push_back(Join(current, n));
    tries.push_back(HostPath("C:\\Windows\\System32\\" + n));
    tries.push_back(HostPath("C:\\Windows\\" + n));
    for (const std::string& folder : path_folders) tries.push_back(Join(folder, n));
    // The first entry of that name ends the search, whatever it is: a folder
    // or a file that cannot run there is not passed over for a later one.
    for (const std::string& t : tries) {
      if (Exists(t)) {
        *host_path = t;
        return true;
      }
    }
  }
  return false;
}

}  // namespace winhost
