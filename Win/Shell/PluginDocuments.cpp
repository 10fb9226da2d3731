/*
 * Fills a table of functions with thin wrappers around the shell's document operations and hands
 * it to the plug-in callback layer, which reaches them through that table alone.
 */
#include "Win/Shell/PluginDocuments.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Shell/DocCommands.h"
#include "Win/View/IWWindow.h"

namespace iw {

namespace {

DocMan* OpenBinding(IWDoc* binding, bool withWindow) {
    DocMan* open = nullptr;
    Object* window = nullptr;
    // A document open already comes forward through its window; one that
    // has none (or a second, windowless open of an open file) is refused.
    if (FindOpenDocument(binding, &open, &window) && (!withWindow || !window)) {
        // The alert depends on the user interface mode, but the cancel is raised in every mode, so
        // a plug-in running without alerts still learns of the refusal.
        if (CbkGetUiMode() == 0)
            ShowErrorAlert(kErrAlreadyOpenAsSource, 0, nullptr);
        Raise(err::kCancel);
    }
    return OpenDocumentFile(binding, withWindow, false);
}

OPtr<IWFile> MakeSaveFile(MFile* opened, MName* dataType) {
    // A document without a file yet passes null for both the directory and the file.
    return MakeDocumentFile(opened ? opened->GetDirectory() : nullptr, opened, dataType);
}

OPtr<IWFile> NewDocumentTemplate() {
    MString* pref = GetPrefValue("NewDocumentTemplate");
    // A missing or empty preference falls back to the default name, looked up in the user folder.
    // Null is returned if the file does not exist.
    const std::string name(pref && !pref->GetText().empty() ? pref->GetText() : "Inkwright Defaults");
    OPtr<IWFile> file = NewIWFile(name, GetUserFolder());
    return file->Exists() ? file : nullptr;
}

bool ShowWindow(Object* window) {
    auto* w = ObjectCast<IWWindow>(window);
    IWWindowAide* aide = w ? w->GetWindowAide() : nullptr;
    // An object that is no window, or one without an aide, gives false.
    if (!aide)
        return false;
    aide->Show();
    aide->Select();
    return true;
}

bool CloseWindows(DocMan* document, bool ask) {
    return CloseDocumentWindows(document, ask);
}

}  // namespace

void InstallPluginDocumentServices() {
    PluginDocumentServices services;
    services.openBinding = OpenBinding;
    services.makeSaveFile = MakeSaveFile;
    services.newDocumentTemplate = NewDocumentTemplate;
    services.showWindow = ShowWindow;
    services.closeWindows = CloseWindows;
    SetPluginDocumentServices(services);
}

}  // namespace iw
