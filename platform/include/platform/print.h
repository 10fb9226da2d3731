#pragma once
// Printers: the print queues of the local CUPS service. The CUPS library is
// loaded at run time (libcups.so.2); without it, or without a running
// service, there are no printers and no default printer.

#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct PrinterInfo {
  std::string name;        // the queue name
  bool isDefault = false;
};

// Every queue, in the order CUPS lists them (an instance "name/inst" is
// listed once under its name).
std::vector<PrinterInfo> printers();
// The default queue, or empty.
std::string defaultPrinter();
// The queue whose name equals name ignoring ASCII case (documents store
// upper-case names); empty when none.
std::string findPrinter(std::string_view name);

// Tests replace the list CUPS gives (an empty function restores CUPS).
void setPrintersForTesting(std::vector<PrinterInfo> (*source)());

}  // namespace plat
