#pragma once
// MouseStillDown: whether the mouse button is still held, a service the maths
// library has carried since its origins and that the plug-in interface hands
// on. The library cannot see the mouse itself, so the program installs the
// query at start-up; until then no button counts as held.

namespace iw {

using MouseStillDownQuery = bool (*)();

// Installs the query (null removes it).
void SetMouseStillDownQuery(MouseStillDownQuery query);
// True while the mouse button is held, as the installed query answers.
bool MouseStillDown();

}  // namespace iw
