/*
 * Lets the user pick some of a document's colours and passes them to the library export.
 * RunExportColorsDialog filters the document's list into offered, runs the modal dialog over it
 * and returns what OK left in chosen. Both lists sit in one process-wide state, which is how the
 * dialog procedure reaches them. A row number in the list box is a position in offered, so that
 * list must not change while the dialog is open. The state is emptied when the run ends, also by
 * an exception, so no colours are held between runs.
 */
#include "Win/Panels/ExportColorsDialog.h"

#include <algorithm>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/PanelGroups.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace exportcolors_detail {

struct DialogState {
    OPtr<MList> offered;
    OPtr<MList> chosen;
};

DialogState& TheState() {
    static DialogState state;
    return state;
}

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// A row as the colour list shows it in list mode: the swatch square, the
// name after it, the selection in the highlight colours.
void DrawRow(const plat::DrawItemStruct& item) {
    DialogState& st = TheState();
    // An empty owner-drawn list can ask for row -1, and a row past the end has no colour behind
    // it; neither is drawn.
    if (!item.dc || item.itemId < 0 || !st.offered || item.itemId >= st.offered->Count())
        return;
    auto* color = ObjectCast<Color6>(st.offered->At(item.itemId));
    plat::DC& dc = *item.dc;
    const plat::Rect r = item.rect;
    const bool selected = (item.itemState & plat::ODS_SELECTED) != 0;
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW)));
    // The swatch is a square taken from the row height. A row 17 high gets a swatch 13 on a side,
    // inset by 2, and its name starts 19 from the left edge.
    const int32_t h = r.bottom - r.top;
    const plat::Rect swatch{r.left + 2, r.top + 2, r.left + h - 2, r.bottom - 2};
    // Starts as black, so an entry that is not a Color6 still gets a defined swatch.
    uint16_t rgb[3] = {};
    if (color)
        color->GetDrawRGB(rgb, 0);
    dc.fillRect(swatch, plat::Brush::solid(plat::Color(ColorRefFromRGB48(rgb) & 0xFFFFFF)));
    dc.frameRect(swatch, plat::Brush::solid(plat::rgb(0, 0, 0)));
    plat::Rect text{r.left + h + 2, r.top, r.right, r.bottom};
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    // Spot colours are told apart by font 1; all other rows, also those without a colour, use font
    // 2.
    dc.setFont(GetDialogFont(color && color->IsSpot(nullptr) ? 1 : 2));
    plat::drawText(dc, ItemNameText(color), text,
                   plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
}

void Fill(plat::WindowId dialog) {
    DialogState& st = TheState();
    plat::WindowId list = plat::dlgItem(dialog, kExportColorsList);
    if (!list || !st.offered)
        return;
    // The height is set before the rows go in: the dialog font's height, at least 13, plus 4. A
    // font 11 high gives rows of 17.
    plat::send(list, plat::Ev::Control, plat::LB_SETITEMHEIGHT, 0, std::max(GetDialogFontHeight(), 13) + 4);
    for (int32_t i = 0; i < st.offered->Count(); ++i) {
        const std::string name = ItemNameText(st.offered->At(i));
        plat::send(list, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    }
}

void Accept(plat::WindowId dialog) {
    DialogState& st = TheState();
    plat::WindowId list = plat::dlgItem(dialog, kExportColorsList);
    OPtr<MList> chosen(NewMList(classid::kColor6));
    // Rows are read in list order, so the chosen colours keep the order of the document's list. A
    // missing list control yields no choice at all.
    for (int32_t i = 0; list && st.offered && i < st.offered->Count(); ++i)
        if (plat::send(list, plat::Ev::Control, plat::LB_GETSEL, uintptr_t(i), 0) > 0)
            if (auto* c = ObjectCast<Color6>(st.offered->At(i)); c && !(c->GetModelFlags() & kColorModelSixInk))
                chosen->Append(c);
    // OK with nothing selected is stored as null, so the caller sees the same as after Cancel and
    // exports nothing.
    st.chosen = chosen->Count() > 0 ? chosen : OPtr<MList>();
    EndModalDialog(dialog, plat::IDOK);
}

}  // namespace exportcolors_detail

namespace ecd = exportcolors_detail;

OPtr<MList> ExportableColors(MList* colors) {
    OPtr<MList> out(NewMList(classid::kColor6));
    for (int32_t i = 0; colors && i < colors->Count(); ++i) {
        auto* c = ObjectCast<Color6>(colors->At(i));
        if (!c || !c->IsNormalInk() || (c->GetModelFlags() & kColorModelSixInk))
            continue;
        // A kind-5 spot colour (a tint answers as its base) stays home.
        Color6* base = c->IsTint() ? c->GetBaseColor() : c;
        // For a tint it is the base colour that decides here: the tint itself may have passed the
        // ink test above while its base is a spot colour that is not a normal ink.
        if (base && base->IsSpot(nullptr) && !base->IsNormalInk())
            continue;
        out->Append(c);
    }
    return out;
}

intptr_t ExportColorsDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            RestoreWindowPos(e.window, "ExportColors");
            ecd::Fill(e.window);
            ModalDisableWindows(e.window, true);
            return 1;
        case plat::Ev::DrawItem:
            if (const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
                item && item->ctlId == kExportColorsList) {
                ecd::DrawRow(*item);
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            // The command id is the low word of wparam; when that is 0, the event's code is used
            // instead.
            const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
            if (id == plat::IDOK) {
                ecd::Accept(e.window);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                ecd::TheState().chosen = nullptr;
                EndModalDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        case plat::Ev::User:
            if (e.code == kMsgPanelHelpRequest) {
                ShowHelpTopic(kExportColorsHelpTopic);
                return 1;
            }
            return 0;
        case plat::Ev::Destroy:
            // Done on Destroy rather than in the OK and Cancel branches, so the position is kept
            // and the windows disabled at InitDialog come back whichever way the dialog closes.
            SaveWindowPos(e.window, "ExportColors");
            ModalDisableWindows(e.window, false);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec& ex) {
        // The error is posted here and the event counts as not handled, so an ExceptionRec does
        // not travel up through the dialog's event handling.
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

OPtr<MList> RunExportColorsDialog(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* colors = block ? block->GetColorList() : nullptr;
    if (!colors || colors->Count() == 0)
        return {};
    ecd::DialogState& st = ecd::TheState();
    st.offered = ExportableColors(colors);
    st.chosen = nullptr;
    // Without a colour to offer the dialog is not opened, and the result is null as for Cancel.
    if (st.offered->Count() == 0) {
        st = {};
        return {};
    }
    intptr_t result = 0;
    try {
        result = RunResourceDialog(kExportColorsDialog, ecd::Frame(), 0, ExportColorsDialogProc);
    } catch (...) {
        st = {};
        throw;
    }
    // chosen takes its own reference before the state is cleared; the other way round the list
    // would be gone. It is read just for OK.
    OPtr<MList> chosen = result == plat::IDOK ? st.chosen : OPtr<MList>();
    st = {};
    return chosen;
}

void ExportColorsCommand(DocMan* document) {
    if (OPtr<MList> chosen = RunExportColorsDialog(document))
        ExportDocumentColors(document, chosen.get());
}

}  // namespace iw
