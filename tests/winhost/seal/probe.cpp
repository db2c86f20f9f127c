// A file outside winhost that includes winhost's internal headers, with the
// winhost folder on its include path. The seal makes every one of them refuse
// it; without the seal this file builds.
#include "internal.h"
#include "registry_internal.h"
#include "trace.h"

int WinhostSealProbe() {
  const bool traced = winhost::trace::On();
  return static_cast<int>(winhost::ErrorFromErrno(0)) + static_cast<int>(winhost::reg::kMaxKeyLevel) + traced;
}
