/*
 * Keeps a single global callback and answers false for as long as none is installed.
 */
#include "Core/Math/MouseState.h"

namespace iw {

namespace {
MouseStillDownQuery gQuery = nullptr;
}  // namespace

void SetMouseStillDownQuery(MouseStillDownQuery query) { gQuery = query; }

bool MouseStillDown() { return gQuery != nullptr && gQuery(); }

}  // namespace iw
