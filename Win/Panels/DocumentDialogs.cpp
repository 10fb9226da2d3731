/*
 * Connects dialogs to the code that opens them, by storing function pointers as hooks and then
 * calling the installers of the envelope, path operation, print, view and guide dialogs.
 */
#include "Win/Panels/DocumentDialogs.h"

#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/EnvelopeDialogs.h"
#include "Win/Panels/GuideDialogs.h"
#include "Win/Panels/LinksDialog.h"
#include "Win/Panels/OutputOptionsDialog.h"
#include "Win/Panels/PageSetupDialog.h"
#include "Win/Panels/PathOpDialogs.h"
#include "Win/Panels/PerspectiveGridDialog.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/Panels/ViewDialogs.h"
#include "Win/View/ViewCommands.h"
#include "tools/PageTool.h"

namespace iw {

void InstallDocumentDialogs() {
    // The current hooks are read first and written back whole, so those not assigned here keep
    // their values.
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    hooks.editUnits = &EditUnits;
    hooks.defineGrids = &RunDefineGridDialog;
    hooks.showLinks = &RunLinksDialog;
    hooks.mixerColor = &GetMixerColor;
    hooks.outputOptions = &RunOutputOptions;
    SetDocumentDialogHooks(hooks);
    SetPageSizeDialogHook(&RunPageSetupForTool);
    InstallEnvelopeDialogs();
    InstallPathOpDialogs();
    InstallPrintDialog();
    InstallViewDialogs();
    InstallGuidesDialog();
}

}  // namespace iw
