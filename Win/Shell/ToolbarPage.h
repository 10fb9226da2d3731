#pragma once
// The toolbar page of the customisation sheet (template 30850), in its
// first form: the page keeps every toolbar's layout as it opens, so that
// Reset (control 1015) can return to it; while the page is shown the
// toolbars are customised (the frame enabled, every control enabled) and
// leaving it gives them back their states; the sheet's OK saves the
// layouts. The command tree and the category panels (the command palette)
// grow on this page.

#include <cstdint>

#include "platform/event.h"

namespace iw {

inline constexpr uint32_t kToolbarPageTemplate = 30850;
inline constexpr uint32_t kToolbarPageReset = 1015;

// The page's dialog procedure (installed with SetToolbarPageProc).
intptr_t ToolbarPageProc(plat::Event& e);
// Installs ToolbarPageProc on the customisation sheet.
void InstallToolbarPage();

}  // namespace iw
