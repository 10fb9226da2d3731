#pragma once
// The panel library as the program reaches it: the library kui32 (window
// base, pointer arrays, floating panels, docking wedges, toolbar messages)
// and the sheets of tabbed panels.
#include "Win/Framework/PanelSheets.h"
#include "panel-library/kui32.h"
