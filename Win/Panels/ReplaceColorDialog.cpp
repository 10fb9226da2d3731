/*
 * Replaces the colours selected in the colour list by one other colour, as one undoable command.
 * RunReplaceColorDialog puts the aide and a copy of the selection in a static state and runs the
 * modal dialog; its procedure fills the choices and, on OK, hands the chosen row to one of two
 * replace functions. Both collect the colours first, then move their uses and take them off the
 * list, gathering the parts in a MultiCmd that the document runs at the end. The state is cleared
 * when the dialog returns or throws, so the helpers have meaning only while it is open.
 */
#include "Win/Panels/ReplaceColorDialog.h"

#include <algorithm>
#include <vector>

#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ColorListPanel.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/PanelGroups.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace replacecolor_detail {

constexpr int32_t kUndoColorChange = 22;

// The colours of the list, others than `by`, that leave it.
std::vector<OPtr<Color6>> ColorsToReplace(MList* selected, Color6* by) {
    // The result holds its own references, so the colours can be taken off the list while the
    // caller walks through them. Items that are not Color6 are skipped, and a null list gives an
    // empty result.
    std::vector<OPtr<Color6>> colors;
    for (int32_t i = 0; selected && i < selected->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(selected->At(i)); c && c != by)
            colors.emplace_back(c);
    return colors;
}

void MakeBlackCurrent(DocMan* document) {
    if (Block* block = document->AccessBlock())
        if (Color6* black = block->FindColorOfKind(kColorKindBlack))
            document->SetCurrent("CurrentColor", black);
}

struct DialogState {
    ColorLPAide* aide = nullptr;
    OPtr<MList> selected;
    bool replaced = false;
};

DialogState& TheState() {
    static DialogState state;
    return state;
}

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// Found again through the aide at each call, because the aide can go away while the dialog is
// open; the answer is then null and OK does nothing.
DocMan* Document() {
    ColorLPAide* aide = TheState().aide;
    ColorLP* manager = aide && IsValidObject(aide) ? aide->GetColorLP() : nullptr;
    return manager ? manager->GetDocument() : nullptr;
}

void FillColorChoice(plat::WindowId dialog) {
    plat::WindowId choice = plat::dlgItem(dialog, kReplaceColorChoice);
    DocMan* document = Document();
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    if (!choice)
        return;
    plat::send(choice, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    // Accept uses the chosen row as an index into this same list, so every item must give one row,
    // in list order. Skipping an unnamed one at index 2 would make row 2 stand for item 3.
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        std::string name = ItemNameText(list->At(i));
        if (name.empty())
            name = "(unnamed)";
        plat::send(choice, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    }
    plat::send(choice, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
}

void Choose(plat::WindowId dialog, uint32_t radio) {
    plat::checkDlgButton(dialog, kReplaceByLibraryItem,
                         radio == kReplaceByLibraryItem ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    plat::checkDlgButton(dialog, kReplaceByDocumentItem,
                         radio == kReplaceByDocumentItem ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

int32_t Selection(plat::WindowId dialog, uint32_t item) {
    plat::WindowId control = plat::dlgItem(dialog, item);
    return control ? int32_t(plat::send(control, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0)) : -1;
}

// Closes the dialog only after a replacement succeeded; a bad row or a replace function that
// returns false leaves it open for another choice.
void Accept(plat::WindowId dialog) {
    DialogState& st = TheState();
    DocMan* document = Document();
    if (!document)
        return;
    if (plat::isDlgButtonChecked(dialog, kReplaceByDocumentItem) == plat::BST_CHECKED) {
        Block* block = document->AccessBlock();
        MList* list = block ? block->GetColorList() : nullptr;
        const int32_t at = Selection(dialog, kReplaceColorChoice);
        auto* by = list && at >= 0 && at < list->Count() ? ObjectCast<Color6>(list->At(at)) : nullptr;
        // Without colours to replace the dialog stays.
        if (!by || !ReplaceColorsWithDocumentColor(document, st.selected.get(), by))
            return;
        st.replaced = true;
        EndModalDialog(dialog, plat::IDOK);
        return;
    }
    if (plat::isDlgButtonChecked(dialog, kReplaceByLibraryItem) == plat::BST_CHECKED) {
        const int32_t library = Selection(dialog, kReplaceLibraryChoice);
        if (library < 0 || !ReplaceWithLibraryColor(document, library, "", "", st.selected.get()))
            return;
        st.replaced = true;
        EndModalDialog(dialog, plat::IDOK);
    }
}

}  // namespace replacecolor_detail

namespace rcd = replacecolor_detail;

bool ReplaceColorsWithDocumentColor(DocMan* document, MList* selected, Color6* by) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    if (!list || !by)
        return false;
    // If `by` is the only colour selected, nothing is left to replace and the function returns
    // before any command is made.
    std::vector<OPtr<Color6>> colors = rcd::ColorsToReplace(selected, by);
    if (colors.empty())
        return false;
    MName* name = CommandName(rcd::kUndoColorChange);
    try {
        OPtr<MultiCmd> multi(MultiCmd::Create(document, name));
        OPtr<Color6> target(by);
        // Tag 801 is where the new name is put below, so an empty one marks a colour without a
        // name.
        TagValue present;
        by->GetTag(801, &present);
        if (!present.AsObject()) {
            // An unnamed colour is listed first as a named process copy.
            OPtr<Color6> named(by->IsSpot(nullptr) || by->IsTint() ? by->ToProcessCopy()
                                                                    : OPtr<Color6>(static_cast<Color6*>(by->Clone())));
            named->SetFromEPS(false);
            OPtr<UString> text(MakeColorName(list, named.get(), "", nullptr));
            const TagValue v = TagValue::Obj(text.get());
            named->PutTag(801, &v);
            OPtr<AddColorsCmd> add(AddColorsCmd::Create(document, CommandName(kUndoNewItem), list, named.get(), -1));
            add->SetResultColor(named.get());
            // Done at once, so that the copy is in the list before any use is pointed at it;
            // adding the command to the multi makes it part of the same undo step.
            add->Do();
            multi->Add(add.get());
            target = named;
        }
        // Uses are moved before the colour leaves the list, so that they do not point at an
        // unlisted colour in between.
        for (const OPtr<Color6>& color : colors) {
            ReplaceColorUses(document, color.get(), target.get(), multi.get());
            RemoveListColor(document, color.get(), multi.get(), rcd::kUndoColorChange);
        }
        document->DoCommand(multi.get());
        rcd::MakeBlackCurrent(document);
        return true;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
        return false;
    }
}

bool ReplaceWithLibraryColor(DocMan* document, int32_t index, const std::string& folder, const std::string& file,
                             MList* selected) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    // No replacement is known yet, so no colour is excluded here; the loop below skips the
    // replacement if it turns out to be among them.
    std::vector<OPtr<Color6>> colors = rcd::ColorsToReplace(selected, nullptr);
    if (!list || colors.empty())
        return false;
    MName* name = CommandName(rcd::kUndoColorChange);
    try {
        OPtr<MList> read(NewMList(classid::kColor6));
        if (!ReadLibraryColors(index, folder, file, nullptr, read.get())) {
            ListPanelWarning(-1, "");
            return false;
        }
        auto* first = read->Count() > 0 ? ObjectCast<Color6>(read->At(0)) : nullptr;
        if (!first)
            return false;
        // A colour of that name in the document is the replacement itself.
        OPtr<Color6> by(first);
        bool listed = false;
        // The first item with the library colour's name ends the search. If that item is not a
        // Color6, the cast gives null and the function gives up with nothing changed.
        for (int32_t i = 0; i < list->Count(); ++i)
            if (ItemNameText(list->At(i)) == ItemNameText(first)) {
                by = ObjectCast<Color6>(list->At(i));
                listed = by.get() != nullptr;
                break;
            }
        if (!by)
            return false;
        OPtr<MultiCmd> multi(MultiCmd::Create(document, name));
        int32_t at = -1;
        for (const OPtr<Color6>& color : colors) {
            // Happens when the selection includes the document colour that has the library
            // colour's name; it must keep its uses and its place.
            if (color.get() == by.get())
                continue;
            // Taken before the removal, while the colour still has an index. Later passes
            // overwrite it, so the last replaced colour decides the place.
            at = list->IndexOf(color.get());
            ReplaceColorUses(document, color.get(), by.get(), multi.get());
            RemoveListColor(document, color.get(), multi.get(), rcd::kUndoColorChange);
        }
        if (!listed) {
            // The cap keeps the index within the list: if the last replaced colour stood at index
            // 2 and two colours remain, the new one goes in at 2, the end. A negative index also
            // becomes the end.
            at = std::min(at < 0 ? list->Count() : at, list->Count());
            OPtr<AddColorsCmd> add(AddColorsCmd::Create(document, CommandName(kUndoNewItem), list, by.get(), at));
            add->SetResultColor(by.get());
            add->Do();
            multi->Add(add.get());
        }
        // Empty when the selection held only the document colour that is the replacement: nothing
        // was replaced and nothing added.
        if (!multi->HasParts())
            return false;
        document->DoCommand(multi.get());
        document->SetCurrent("CurrentColor", by.get());
        return true;
    } catch (const ExceptionRec&) {
        ListPanelWarning(-1, "");
        return false;
    }
}

intptr_t ReplaceColorDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            RestoreWindowPos(e.window, "ReplaceColor");
            FillLibraryChoice(plat::dlgItem(e.window, kReplaceLibraryChoice));
            rcd::FillColorChoice(e.window);
            rcd::Choose(e.window, kReplaceByLibraryItem);
            // The other windows wait, but for the colour panels, from which
            // colours can still be taken.
            ModalDisableWindows(e.window, true);
            // Has to follow the call that disables the windows, which would otherwise switch the
            // panel off again.
            EnableColorMixerPanel(true);
            return 1;
        case plat::Ev::Command: {
            // The control id is the low word of wparam; when that is 0, the event's code is taken
            // instead.
            const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
            const uint32_t notice = plat::hiWord(e.wparam);
            if (id == plat::IDOK) {
                rcd::Accept(e.window);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                EndModalDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            if (id == kReplaceByLibraryItem || id == kReplaceByDocumentItem) {
                rcd::Choose(e.window, id);
                return 1;
            }
            // Choosing in a list checks its radio button.
            if ((id == kReplaceColorChoice || id == kReplaceLibraryChoice) && notice == plat::CBN_SELCHANGE) {
                rcd::Choose(e.window, id == kReplaceColorChoice ? kReplaceByDocumentItem : kReplaceByLibraryItem);
                return 1;
            }
            return 0;
        }
        case plat::Ev::User:
            if (e.code == kMsgPanelHelpRequest) {
                ShowHelpTopic(kReplaceColorHelpTopic);
                return 1;
            }
            return 0;
        // Counterpart of InitDialog, whichever button closed the dialog: the position is kept and
        // the other windows are enabled again.
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, "ReplaceColor");
            ModalDisableWindows(e.window, false);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec& ex) {
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

bool RunReplaceColorDialog(ColorLPAide* aide) {
    ListView* view = aide ? aide->GetListView() : nullptr;
    // An aide with its dialog open is turned away, as a second run would overwrite the shared
    // state of the first.
    if (!view || view->GetSelectionCount() == 0 || aide->IsReplaceDialogOpen())
        return false;
    rcd::DialogState& st = rcd::TheState();
    st.aide = aide;
    // A copy, so that later changes of the selection in the list do not alter what gets replaced.
    st.selected = view->CopySelection();
    st.replaced = false;
    aide->SetReplaceDialogOpen(true);
    try {
        RunResourceDialog(kReplaceColorDialog, rcd::Frame(), 0, ReplaceColorDialogProc);
    } catch (...) {
        // The aide may have been destroyed while the dialog ran, so it is checked before being
        // touched.
        if (IsValidObject(aide))
            aide->SetReplaceDialogOpen(false);
        st = {};
        throw;
    }
    if (IsValidObject(aide))
        aide->SetReplaceDialogOpen(false);
    // Read out before the reset, which sets the flag back to false and lets go of the copied
    // selection.
    const bool replaced = st.replaced;
    st = {};
    return replaced;
}

}  // namespace iw
