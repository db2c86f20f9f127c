// Key handles: HKEY values of this process (in a HandleTable), each naming a
// key and carrying the enumeration cursors of that handle.
#include "registry_internal.h"

namespace winhost {
namespace reg {

HKEY Registry::NewHandle(Id key, std::string path) {
  auto slot = std::make_shared<Slot>();
  slot->key = key;
  slot->path = std::move(path);
  return handles_.Add(std::move(slot));
}

LONG Resolve(HKEY h, KeyRef* ref, std::string* prefix) {
  Registry& r = Reg();
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  prefix->clear();
  if (v >= 0x80000000u && v <= 0x80000005u && v != 0x80000004u) {
    ref->values = r.RootValues(v - 0x80000000u);
    ref->subkeys = r.RootSubkeys(v - 0x80000000u);
  }
  switch (v) {
    case 0x80000000u:
      ref->id = r.root_id(0);
      *prefix = "SOFTWARE\\Classes";
      ref->path = "HKEY_LOCAL_MACHINE";
      return ERROR_SUCCESS;
    case 0x80000001u: ref->id = r.root_id(2); ref->path = "HKEY_CURRENT_USER"; return ERROR_SUCCESS;
    case 0x80000002u: ref->id = r.root_id(0); ref->path = "HKEY_LOCAL_MACHINE"; return ERROR_SUCCESS;
    case 0x80000003u: ref->id = r.root_id(1); ref->path = "HKEY_USERS"; return ERROR_SUCCESS;
    case 0x80000005u: ref->id = r.root_id(3); ref->path = "HKEY_CURRENT_CONFIG"; return ERROR_SUCCESS;
    default: break;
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
  switch (reinterpret_cast<uintptr_t>(h)) {
    case 0x80000000u: return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
    case 0x80000005u: return "HKEY_CURRENT_CONFIG";
    default: break;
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
