#pragma once
// The panel library kui32: everything the host uses of it.
#include "panel-library/ControlBar.h"
#include "panel-library/DockWedge.h"
#include "panel-library/FloatingPanel.h"
#include "panel-library/LibraryFrame.h"
#include "panel-library/PointerArrays.h"
#include "panel-library/SheetManager.h"
#include "panel-library/TabbedPanel.h"
#include "panel-library/ToolBarMessages.h"
