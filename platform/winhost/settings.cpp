// The environment as winhost reads it.
#include <cstdlib>

#include "internal.h"

namespace winhost {

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace winhost
