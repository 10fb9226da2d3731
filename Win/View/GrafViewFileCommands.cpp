// The document view's text conversions (convert to outlines, text columns,
// text on and inside a path, the font manager's font), the document's
// files (Save, Save As, Export, Revert), the modal dialog of the File menu
// and the text editors' Select All.
#include <cstdint>
#include <functional>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextWndw.h"
#include "Win/View/ViewCommands.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "text/composition/TString.h"

namespace iw {

namespace grafview_file_detail {

// Command names (items of the command-name list).
constexpr int32_t kFontFromManagerItem = 40;
constexpr int32_t kConvertToPathsItem = 57;
constexpr int32_t kAttachToPathItem = 68;
constexpr int32_t kFlowInsidePathItem = 69;
// The detail code the file commands' errors are posted with.
constexpr int32_t kFileErrorDetail = 109;
// The File menu's modal dialog.

// Runs the builder under the command name; its error is posted with that
// name (and goes no further), unless it is code 0 and quiet.
void RunNamed(int32_t item, bool quietZero, const std::function<void(MName*)>& builder) {
    MName* name = GetCommandName(item);
    try {
        builder(name);
    } catch (const ExceptionRec& e) {
        if (!(quietZero && e.code() == 0))
            PostError(e.code(), 0, name);
    }
}

// A file command on the view's document. From a master page's or symbol's
// editing window it runs with the main document's window in front and that
// document as the current document context (the file is the main
// document's); the editing window comes forward again afterwards, whether
// or not the command failed.
void RunFileCommand(DocMan* doc, const std::function<void()>& command) {
    if (!doc)
        return;
    try {
        SubDocWindowScope window(doc);
        try {
            CurrentDocContextScope scope(doc->GetMainDocMan());
            command();
        } catch (const ExceptionRec& e) {
            PostError(e.code(), kFileErrorDetail, nullptr);
        }
        window.Leave();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), kFileErrorDetail, nullptr);
    }
}

}  // namespace grafview_file_detail

void GrafView::ConvertTextToPaths() {
    using namespace grafview_file_detail;
    RunNamed(kConvertToPathsItem, true, [&](MName* name) { ::iw::ConvertTextToPaths(GetDocMan(), name); });
}

void GrafView::TextColumnCommand(int32_t nameItem) {
    grafview_file_detail::RunNamed(nameItem, false, [&](MName* name) { TextColumnCmd(GetDocMan(), name); });
}

void GrafView::AttachTextToPath() {
    using namespace grafview_file_detail;
    RunNamed(kAttachToPathItem, false, [&](MName* name) { ::iw::AttachTextToPath(GetDocMan(), name); });
}

void GrafView::ApplyManagerFont() {
    using namespace grafview_file_detail;
    RunNamed(kFontFromManagerItem, false, [&](MName* name) {
        if (DocMan* doc = GetDocMan())
            ApplyFontFromManager(doc, name);
    });
}

void GrafView::RunDocCommand() {
    using namespace grafview_file_detail;
    RunNamed(kFlowInsidePathItem, false, [&](MName* name) { FlowTextInsidePath(GetDocMan(), name); });
}

void GrafView::Save() {
    DocMan* doc = GetDocMan();
    grafview_file_detail::RunFileCommand(doc, [&] { doc->GetMainDocMan()->Save(); });
}

void GrafView::SaveAs() {
    DocMan* doc = GetDocMan();
    grafview_file_detail::RunFileCommand(doc, [&] {
        if (const auto saveAs = GetViewFileCommandHooks().saveAs)
            saveAs(doc);
        else
            doc->GetMainDocMan()->SaveAsDefault();
    });
}

void GrafView::Export(int32_t kind, bool again) {
    DocMan* doc = GetDocMan();
    grafview_file_detail::RunFileCommand(doc, [&] {
        if (const auto exportDocument = GetViewFileCommandHooks().exportDocument)
            exportDocument(doc, kind, again);
        else
            doc->GetMainDocMan()->Export(kind);
    });
}

void GrafView::Revert() {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    try {
        if (const auto revert = GetViewFileCommandHooks().revert)
            revert(doc);
        else
            doc->GetMainDocMan()->Revert();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
    // The reverted document's keys are published again, failed or not.
    Deactivate();
    Activate();
}

bool SelectAllInTextEditor(GrafView* view) {
    if (!view)
        return false;
    if (auto* text = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))))
        if (text->SelectWholeText())
            return true;
    DocMan* doc = view->GetDocMan();
    auto* dialog = doc ? ObjectCast<TextWndw>(doc->GetValue("ModalTextDialog")) : nullptr;
    TString* current = dialog && dialog->IsOpen() ? dialog->GetCurrentText() : nullptr;
    if (!current)
        return false;
    int32_t start = 0, length = 0;
    current->ClearSelection();
    current->GetSelection(&start, &length);
    dialog->SetSelection(0, length);
    return true;
}

}  // namespace iw
