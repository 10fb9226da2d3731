#pragma once
// The start-up steps of the object runtime, in the order the application
// runs them before anything else: the out-of-memory handler, then the module
// initialisers (the sorted class table first, the name table among them);
// the application's own keys ("Yes" and "No", the shared flag values); the
// edition code read from the language resources.

#include <string_view>

namespace iw {

class MName;

// Installs the out-of-memory handler, then sorts the class table and creates
// the name table. A failure that carries context 0 is passed on with context
// 0xC80001 (err::kStartUpContext).
void StartUpModules();

// The application keys of the object runtime, interned and retained.
struct AppKeys {
    MName* yes = nullptr;
    MName* no = nullptr;
};
// Interns "Yes" and "No" once (retained for the life of the process state).
void InternAppKeys();
// The keys, interned on first use.
const AppKeys& GetAppKeys();

// Item 1 of string list 9999 as an integer (0 when empty or not a number);
// values outside 0..4 count as 0. Stores the edition code, sets the system
// character set of a double-byte edition (1 Shift-JIS, 2 Big5, 3 GB2312,
// 4 Hangul) and prepares the double-byte tables.
void ReadEditionCode(std::string_view itemText);

}  // namespace iw
