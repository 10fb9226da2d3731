// The printer list from CUPS, through the library's public C functions
// cupsGetDests and cupsFreeDests, loaded at run time so that the program
// runs (without printers) where CUPS is not installed.
#include "platform/print.h"

#include <cstdint>
#include <mutex>

#include "platform/sys.h"

namespace plat {

namespace printers_detail {

// The destination records cupsGetDests returns.
struct CupsOption {
  char* name;
  char* value;
};
struct CupsDest {
  char* name;
  char* instance;
  int isDefault;
  int numOptions;
  CupsOption* options;
};
using GetDestsFn = int (*)(CupsDest**);
using FreeDestsFn = void (*)(int, CupsDest*);

struct CupsLibrary {
  DynLib lib;
  GetDestsFn getDests = nullptr;
  FreeDestsFn freeDests = nullptr;
};

// Loaded once and never unloaded: CUPS keeps per-process state (its
// connection, its cached destinations) in the library's own globals.
CupsLibrary& Cups() {
  static CupsLibrary& cups = *new CupsLibrary();
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* name : {"libcups.so.2", "libcups.so"}) {
      if (!cups.lib.open(name))
        continue;
      cups.getDests = cups.lib.function<GetDestsFn>("cupsGetDests");
      cups.freeDests = cups.lib.function<FreeDestsFn>("cupsFreeDests");
      if (cups.getDests && cups.freeDests)
        break;
      cups.getDests = nullptr;
      cups.freeDests = nullptr;
      cups.lib.close();
    }
  });
  return cups;
}

std::vector<PrinterInfo> (*gTestSource)() = nullptr;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace printers_detail

void setPrintersForTesting(std::vector<PrinterInfo> (*source)()) {
  printers_detail::gTestSource = source;
}

std::vector<PrinterInfo> printers() {
  if (printers_detail::gTestSource)
    return printers_detail::gTestSource();
  std::vector<PrinterInfo> list;
  printers_detail::CupsLibrary& cups = printers_detail::Cups();
  if (!cups.getDests)
    return list;
  printers_detail::CupsDest* dests = nullptr;
  int count = cups.getDests(&dests);
  for (int i = 0; i < count && dests; ++i) {
    const printers_detail::CupsDest& d = dests[i];
    if (!d.name)
      continue;
    bool known = false;
    for (PrinterInfo& p : list)
      if (p.name == d.name) {
        p.isDefault = p.isDefault || d.isDefault != 0;
        known = true;
      }
    if (!known)
      list.push_back({d.name, d.isDefault != 0});
  }
  if (dests)
    cups.freeDests(count, dests);
  return list;
}

std::string defaultPrinter() {
  for (const PrinterInfo& p : printers())
    if (p.isDefault)
      return p.name;
  return {};
}

std::string findPrinter(std::string_view name) {
  if (name.empty())
    return {};
  for (const PrinterInfo& p : printers())
    if (printers_detail::EqualIgnoringCase(p.name, name))
      return p.name;
  return {};
}

}  // namespace plat
