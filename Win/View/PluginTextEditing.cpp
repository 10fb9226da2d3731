// What the plug-in text operations need of the editing view: following the
// user's in-place editing in the active document view, scrolling its
// selection into view, and the text editor window. Installed with the
// document views.

#include "Win/View/PluginTextEditing.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "Win/View/TextWndw.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace plugin_text_detail {

constexpr int32_t kTextEditorPanel = 416;

GrafView* ActiveView(DocMan* document) {
    return document ? dynamic_cast<GrafView*>(document->GetActiveGrafView()) : nullptr;
}

OnscreenTextMgr* ViewTextManager(GrafView* view) {
    return view ? ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))) : nullptr;
}

bool Select(DocMan* document, Element* element, int32_t start, int32_t length) {
    auto* formatter = ObjectCast<TextFormatter>(element);
    GrafView* view = ActiveView(document);
    if (!formatter || !formatter->GetText() || !view)
        return false;
    OPtr<TextFormatter> hold(formatter);
    TString* text = formatter->GetText();
    OnscreenTextMgr* manager = EnsureTextManager(view);
    if (!manager)
        return false;
    OPtr<OnscreenTextMgr> holdManager(manager);
    const bool editedBefore = manager->GetEditedText() == text;
    if (!editedBefore)
        manager->BeginEditing(formatter);
    text->SetSelection(start, length, true);
    // The text and its chain take the selection as a click into it would.
    OPtr<List> selection(NewList(classid::kElement));
    selection->Append(formatter);
    document->SetSelection(selection.get(), false);
    if (TextPresenter* presenter = manager->GetPresenter())
        presenter->InvalidateSelection(false);
    if (!editedBefore)
        document->ElementChanged(formatter, 0, true);
    return true;
}

bool ScrollToSelection(DocMan* document) {
    OnscreenTextMgr* manager = ViewTextManager(ActiveView(document));
    TextPresenter* presenter = manager ? manager->GetPresenter() : nullptr;
    if (!presenter)
        return false;
    presenter->InvalidateSelection(true);
    return true;
}

bool OpenEditor(DocMan* document, Element* element) {
    auto* formatter = ObjectCast<TextFormatter>(element);
    if (!document || !formatter || !formatter->GetText())
        return false;
    auto* window = ObjectCast<TextWndw>(ShowAppPanel(kTextEditorPanel, true, false, true));
    if (!window)
        return false;
    if (!window->IsOpen())
        window->Open(document, formatter->GetText(), formatter, nullptr);
    return window->IsOpen();
}

// The modal text window's own selection takes the change, as its own
// attribute changes do: one undo step of the window.
bool ApplyToDialog(Object* dialog, VDict* (*callback)(VDict* runTags, Object* block)) {
    auto* window = ObjectCast<TextWndw>(dialog);
    if (!window || !window->IsOpen() || !callback)
        return false;
    int32_t start = 0, length = 0;
    window->GetSelection(&start, &length);
    if (length <= 0)
        return true;
    TString* text = window->PushUndo(false, start, length);
    if (text)
        text->ApplyToRange(start, length, nullptr, 1, callback, nullptr);
    return true;
}

}  // namespace plugin_text_detail

void InstallPluginTextEditing() {
    using namespace plugin_text_detail;
    PluginTextEditing hooks;
    hooks.select = Select;
    hooks.scrollToSelection = ScrollToSelection;
    hooks.openEditor = OpenEditor;
    hooks.applyToDialog = ApplyToDialog;
    SetPluginTextEditing(hooks);
}

}  // namespace iw
