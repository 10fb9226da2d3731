// The kernel's version through uname.

#include <sys/utsname.h>

#include <cstdlib>

#include "platform/sys.h"

namespace plat {

// Returns false only for a null out or a failed uname, leaving *out untouched; a release that
// parses partly still gives true.
bool systemVersion(SystemVersion* out) {
  if (!out)
    return false;
  struct utsname names {};
  if (::uname(&names) != 0)
    return false;
  *out = SystemVersion{};
  out->release = names.release;
  const char* p = names.release;
  char* end = nullptr;
  const long major = std::strtol(p, &end, 10);
  if (end == p)
    return true;  // a release without numbers: 0.0
  out->major = int(major);
  // With "6.8.0-45", major is 6, end stops at the dot, and minor reads 8 up to the next dot.
  if (*end == '.') {
    p = end + 1;
    const long minor = std::strtol(p, &end, 10);
    if (end != p)
      out->minor = int(minor);
  }
  return true;
}

}  // namespace plat
