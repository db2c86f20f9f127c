// Key handles: HKEY values of this process (in a HandleTable), each naming a
// key and carrying the enumeration cursors of that handle.
#include "registry_internal.h"

namespace winhost {
namespace reg {
namespace {

// The predefined keys this registry serves: the root each lies on and the
// path below that root. HKEY_CLASSES_ROOT is the Classes key of
// HKEY_LOCAL_MACHINE; HKEY_PERFORMANCE_DATA (0x80000004) is not served.
struct Predefined {
  uintptr_t handle;
  int root;               // index of root_id()
  const char* root_name;  // the root's full name
  const char* prefix;     // the path below the root, "" for the root itself
};
constexpr Predefined kPredefined[] = {
    {0x80000000u, 0, "HKEY_LOCAL_MACHINE", "SOFTWARE\\Classes"},
    {0x80000001u, 2, "HKEY_CURRENT_USER", ""},
    {0x80000002u, 0, "HKEY_LOCAL_MACHINE", ""},
    {0x80000003u, 1, "HKEY_USERS", ""},
    {0x80000005u, 3, "HKEY_CURRENT_CONFIG", ""},
};

const Predefined* FindPredefined(HKEY h) {
  for (const Predefined& p : kPredefined) {
    if (p.handle == reinterpret_cast<uintptr_t>(h)) return &p;
  }
  return nullptr;
}

}  // namespace

HKEY Registry::NewHandle(Id key, std::string path) {
  auto slot = std::make_shared<Slot>();
  slot->key = key;
  slot->path = std::move(path);
  return handles_.Add(std::move(slot));
}

LONG Resolve(HKEY h, KeyRef* ref, std::string* prefix) {
  Registry& r = Reg();
  prefix->clear();
  if (const Predefined* p = FindPredefined(h)) {
    const size_t index = reinterpret_cast<uintptr_t>(h) - 0x80000000u;
    ref->values = r.RootValues(index);
    ref->subkeys = r.RootSubkeys(index);
    ref->id = r.root_id(p->root);
    ref->path = p->root_name;
    *prefix = p->prefix;
    return ERROR_SUCCESS;
  }
  std::shared_ptr<Slot> s = r.FindSlot(h);
  if (!s) return ERROR_INVALID_HANDLE;
  ref->id = s->key;
  ref->path = s->path;
  ref->values = &s->values;
  ref->subkeys = &s->subkeys;
  ref->opened = true;
  ref->slot = std::move(s);
  return ERROR_SUCCESS;
}

std::string HandlePath(HKEY h) {
  if (const Predefined* p = FindPredefined(h)) {
    return *p->prefix ? std::string(p->root_name) + "\\" + p->prefix : p->root_name;
  }
  const std::shared_ptr<Slot> s = Reg().FindSlot(h);
  return s ? s->path : std::string();
}

LONG CheckKey(const KeyRef& ref) { return ref.opened ? KeyExists(ref.id) : ERROR_SUCCESS; }

EnumSnapshot::EnumSnapshot(HKEY h, Cursor* KeyRef::*kind) {
  Registry& r = Reg();
  error_ = r.Ready();
  if (error_ != ERROR_SUCCESS) return;
  rtx_.emplace(r);
  error_ = rtx_->began();
  if (error_ == ERROR_SUCCESS) error_ = ValueKey(h, &ref_);
  if (error_ == ERROR_SUCCESS) error_ = KeyExists(ref_.id);
  if (error_ != ERROR_SUCCESS) return;
  cursor_ = ref_.*kind;
  const unsigned long long stamp = r.Stamp();
  if (cursor_->valid && cursor_->stamp != stamp) cursor_->valid = false;
  cursor_->stamp = stamp;
}

LONG EnumSnapshot::Step(sqlite3_stmt* s, DWORD index) const {
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return Registry::ErrorFromSqlite(rc);
  cursor_->valid = true;
  cursor_->index = index;
  return ERROR_SUCCESS;
}

}  // namespace reg

int RegistryHandleCount() { return reg::Reg().open_handles(); }

}  // namespace winhost

extern "C" LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(hKey);
  if (v >= 0x80000000u && v <= 0x80000006u) return ERROR_SUCCESS;
  return winhost::reg::Reg().CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
