#include "Win/Shell/PrintJobUi.h"

#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Object/MName.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/MenuManager.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/StatusText.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Shell/PrintColorDialog.h"
#include "Win/View/DocPrinterDialogs.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "print/EPSWriters.h"
#include "print/PrintJob.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace {

bool AskPrintPath(const std::string& key, const std::string& title, const std::string& defaultName,
                  std::string* path) {
    (void)key;  // the dialog keeps no position of its own yet
    plat::FileDialogSpec spec;
    spec.owner = plat::activeWindow();
    spec.title = title;
    spec.file = defaultName;
    spec.defExt = "ps";
    spec.filter = std::string("PostScript (*.ps)\0*.ps\0", 23) + std::string("\0", 1);
    spec.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_PATHMUSTEXIST;
    if (!ChooseFileToSave(spec))
        return false;
    *path = spec.file;
    return !path->empty();
}

void ShowJobError(const std::string& text) {
    ShowAlertDialog(text, kErrorAlertStyle, plat::activeWindow());
}

bool AskPrintAnyway() {
    return AskYesNo(3, nullptr, false);
}

void StatusText(const std::string& text) {
    SetToolbarStatusText(text);
}

bool ChooseTarget(DocMan* document) {
    return ChoosePrinterForDocument(document, nullptr);
}

// The EPS export's question about fonts a printer without PostScript
// cannot take (item 1 of list 25105).
// After a job that printed: the menu bar is worked out again for the
// document (Save and Save As among the items a job can change).
void RefreshMenus() {
    VeltoApp* app = PeekAppObject();
    if (auto* menus = ObjectCast<MenuMgr>(app ? app->GetValue(MNameIntern("MenuManager")) : nullptr))
        menus->UpdateEnabling();
}

bool AskEpsFonts() {
    return ShowAlertDialog(LoadLanguageListString(25105, 1), kYesNoStyle, plat::activeWindow()) == plat::IDYES;
}

}  // namespace

void InstallPrintJobUi() {
    SetEpsFontQuestion(&AskEpsFonts);
    // The print dialog itself comes with the document dialogs; whatever was
    // installed already is kept.
    PrintJobUi ui = GetPrintJobUi();
    ui.askSavePath = &AskPrintPath;
    ui.showError = &ShowJobError;
    ui.askPrintAnyway = &AskPrintAnyway;
    ui.statusText = &StatusText;
    ui.chooseTargetPrinter = &ChooseTarget;
    ui.refreshMenus = &RefreshMenus;
    SetPrintJobUi(ui);
    SetPrintColorDialogRunner(&RunPrintColorDialog);
}

}  // namespace iw
