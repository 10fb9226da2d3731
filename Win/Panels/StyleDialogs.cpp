#include "Win/Panels/StyleDialogs.h"

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/StyleListPanel.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace styledialogs_detail {

plat::WindowId& ShownChoice() {
    static plat::WindowId shown = 0;
    return shown;
}

intptr_t SendList(plat::WindowId w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(w, kChooseStyleList, plat::Ev::Control, message, wparam, lparam);
}

// Adds a style's name with its list index as the item's data; the item's
// position.
intptr_t AddStyleItem(plat::WindowId w, Object* style, int32_t index) {
    std::string name = ItemNameText(style);
    if (name.size() > kListNameLimit)
        name.resize(kListNameLimit);
    const intptr_t at = SendList(w, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    if (at >= 0)
        SendList(w, plat::LB_SETITEMDATA, uintptr_t(at), index);
    return at;
}

void Hide(plat::WindowId w, uint32_t control) {
    if (plat::WindowId item = plat::dlgItem(w, control))
        plat::show(item, plat::SW_HIDE);
}

void Init(plat::WindowId w, StyleLPAide* aide, int32_t kind) {
    const bool parent = kind == kChooseStyleParent;
    plat::setText(w, LoadListString(kChooseStyleTexts, parent ? 2 : 3));
    if (parent) {
        plat::setText(plat::dlgItem(w, kChooseStyleParentPrompt), LoadListString(kChooseStyleTexts, 4));
        Hide(w, kChooseStyleRedefinePrompt);
    } else {
        plat::setText(plat::dlgItem(w, kChooseStyleRedefinePrompt), LoadListString(kChooseStyleTexts, 5));
        Hide(w, kChooseStyleParentPrompt);
        Hide(w, kChooseStyleName);
    }
    CenterWindowOnFrame(w);
    StyleLP* manager = aide ? aide->GetStyleLP() : nullptr;
    ListView* view = aide ? aide->GetListView() : nullptr;
    MList* list = manager ? manager->GetList() : nullptr;
    if (!manager || !view || !list) {
        EndModalDialog(w, -1);
        return;
    }
    const int32_t row = view->GetCurrentRow();
    auto* current = ObjectCast<StylePropLst>(manager->ItemAt(row));
    intptr_t chosen = -1;
    if (!parent) {
        // Every style of the current one's kind (all of them without one).
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* style = ObjectCast<StylePropLst>(list->At(i));
            if (!style || (current && style->IsTextStyle() != current->IsTextStyle()))
                continue;
            const intptr_t at = AddStyleItem(w, style, i);
            if (style == current)
                chosen = at;
        }
        if (chosen < 0 && row >= 0)
            chosen = row;
    } else {
        plat::setText(plat::dlgItem(w, kChooseStyleName), ItemNameText(current));
        // A style never becomes its own ancestor: the style itself and the
        // styles based on it are not offered.
        for (int32_t i = 0; current && i < list->Count(); ++i) {
            auto* style = ObjectCast<StylePropLst>(list->At(i));
            if (!style || style == current || style->IsTextStyle() != current->IsTextStyle() ||
                style->IsBasedOn(current))
                continue;
            const intptr_t at = AddStyleItem(w, style, i);
            if (style == current->GetParent())
                chosen = at;
        }
        if (chosen < 0)
            chosen = 0;
    }
    if (chosen >= 0 && chosen < SendList(w, plat::LB_GETCOUNT, 0, 0))
        SendList(w, plat::LB_SETCURSEL, uintptr_t(chosen), 0);
    ModalDisableWindows(w, true);
}

void End(plat::WindowId w, bool ok) {
    intptr_t answer = -1;
    if (ok) {
        const intptr_t sel = SendList(w, plat::LB_GETCURSEL, 0, 0);
        if (sel >= 0)
            answer = SendList(w, plat::LB_GETITEMDATA, uintptr_t(sel), 0);
    }
    EndModalDialog(w, answer);
}

}  // namespace styledialogs_detail

plat::WindowId ShownChooseStyleDialog() { return styledialogs_detail::ShownChoice(); }

intptr_t ChooseStyleDialogProc(plat::Event& e, StyleLPAide* aide, int32_t kind) {
    namespace sd = styledialogs_detail;
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            sd::ShownChoice() = w;
            sd::Init(w, aide, kind);
            return 1;
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            if (id == plat::IDOK || (id == kChooseStyleList && plat::hiWord(e.wparam) == plat::LBN_DBLCLK)) {
                sd::End(w, true);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                sd::End(w, false);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            if (sd::ShownChoice() == w)
                sd::ShownChoice() = 0;
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void RunChooseStyleDialog(StyleLPAide* aide, int32_t kind) {
    // Without the template the dialog would answer 0, the first style.
    if (!aide || !aide->GetDialogWindow() || !aide->GetListView() || !aide->GetStyleLP() ||
        !HasResourceDialog(kChooseStyleDialog))
        return;
    ListView* view = aide->GetListView();
    StyleLP* manager = aide->GetStyleLP();
    const int32_t row = view->GetCurrentRow();
    const int32_t current = manager->IndexOf(manager->GetCurrentStyle());
    const intptr_t answer = RunResourceDialog(kChooseStyleDialog, aide->GetDialogWindow(), kind,
                                              [aide, kind](plat::Event& e) -> intptr_t {
                                                  return ChooseStyleDialogProc(e, aide, kind);
                                              });
    if (answer < 0 || answer >= manager->GetList()->Count())
        return;
    if (kind == kChooseStyleParent) {
        manager->SelectItem(row >= 0 ? row : 0);
        manager->SetStyleParent(int32_t(answer));
        if (current >= 0)
            manager->SelectItem(current);
    } else {
        manager->RedefineStyle(int32_t(answer));
        aide->DrawRow(int32_t(answer), kRowDrawNormal);
    }
}

}  // namespace iw
