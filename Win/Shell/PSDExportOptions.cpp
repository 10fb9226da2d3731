/*
 * Connects the export writer to its options dialog. The installed hook, RunPSDOptionsDialog,
 * publishes the writer in gPsdEdited for as long as the dialog runs, because the dialog procedure
 * receives only an event. The procedure fills the controls from the writer when the dialog opens;
 * on OK it passes their values to ApplyPSDOptions, which limits them and stores them in the
 * writer. Cancel never reaches that step.
 */
#include "Win/Shell/PSDExportOptions.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "import/PSDWriter.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {
namespace {

constexpr uint32_t kPsdResolutionItem = 101, kPsdSupersampleItem = 102, kPsdColorModeItem = 3, kPsdLayersItem = 4;

intptr_t PsdOptSend(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

// Items 2, 3 ... of the list until an empty one, then item 1 at the top:
// the list's items in their order. Only an empty box is filled.
void PsdOptFillOnce(plat::WindowId dialog, uint32_t item, int32_t list) {
    if (PsdOptSend(dialog, item, plat::CB_GETCOUNT, 0, 0) > 0)
        return;
    // The first empty string ends the list, so a gap in the numbering would hide the items behind
    // it.
    for (int32_t i = 2;; ++i) {
        const std::string text = LoadListString(list, i);
        if (text.empty())
            break;
        PsdOptSend(dialog, item, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    const std::string first = LoadListString(list, 1);
    // Items 2 and 3 were added at indexes 0 and 1; inserting item 1 at index 0 moves them to 1 and
    // 2. In an unsorted box an index is therefore the list item minus one, and the supersampling
    // and colour mode choices depend on that.
    PsdOptSend(dialog, item, plat::CB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(first.c_str()));
    PsdOptSend(dialog, item, plat::CB_SETCURSEL, 0, 0);
}

PSDWrt* gPsdEdited = nullptr;

intptr_t PsdOptionsProc(plat::Event& e) {
    PSDWrt* writer = gPsdEdited;
    if (!writer)
        return 0;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            RestoreWindowPos(e.window, "Photoshop5ExportObjects");
            ModalDisableWindows(e.window, true);
            PsdOptFillOnce(e.window, kPsdResolutionItem, kPSDResolutionList);
            PsdOptFillOnce(e.window, kPsdSupersampleItem, kPSDSupersampleList);
            PsdOptFillOnce(e.window, kPsdColorModeItem, kPSDColorModeList);
            const std::string resolution = std::to_string(writer->resolution);
            // Starting at -1 searches from the top of the box. A resolution without an entry is
            // written as text instead, so a typed number shows again the next time.
            const intptr_t found = PsdOptSend(e.window, kPsdResolutionItem, plat::CB_FINDSTRING, uintptr_t(-1),
                                        reinterpret_cast<intptr_t>(resolution.c_str()));
            if (found >= 0)
                PsdOptSend(e.window, kPsdResolutionItem, plat::CB_SETCURSEL, uintptr_t(found), 0);
            else
                plat::setDlgItemText(e.window, kPsdResolutionItem, resolution);
            // The inverse of the index + 1 in ApplyPSDOptions: a factor of 3 selects index 2, and
            // a stored 0 still selects the first entry.
            PsdOptSend(e.window, kPsdSupersampleItem, plat::CB_SETCURSEL, uintptr_t(std::max(0, writer->supersample - 1)), 0);
            PsdOptSend(e.window, kPsdColorModeItem, plat::CB_SETCURSEL, uintptr_t(writer->GetColorMode()), 0);
            plat::checkDlgButton(e.window, kPsdLayersItem, writer->writeLayers ? plat::BST_CHECKED : 0);
            return 0;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                // All four controls are read into locals before the dialog ends, since the writer
                // is changed only afterwards.
                const std::string text = plat::dlgItemText(e.window, kPsdResolutionItem);
                const auto super = static_cast<int32_t>(PsdOptSend(e.window, kPsdSupersampleItem, plat::CB_GETCURSEL, 0, 0));
                const auto mode = static_cast<int32_t>(PsdOptSend(e.window, kPsdColorModeItem, plat::CB_GETCURSEL, 0, 0));
                const bool layers = plat::isDlgButtonChecked(e.window, kPsdLayersItem) == plat::BST_CHECKED;
                EndModalDialog(e.window, plat::IDOK);
                ApplyPSDOptions(writer, text, super, mode, layers);
                return 0;
            }
            if (e.code == plat::IDCANCEL) {
                EndModalDialog(e.window, plat::IDCANCEL);
                return 0;
            }
            return 0;
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, "Photoshop5ExportObjects");
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace

void ApplyPSDOptions(PSDWrt* writer, std::string_view resolutionText, int32_t supersampleIndex,
                     int32_t colorModeIndex, bool layers) {
    if (!writer)
        return;
    // strtol needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string text(resolutionText);
    // Reading stops at the first character that is not a digit: "150 dpi" gives 150. Empty text
    // gives 0, which the clamp raises to 72.
    const long typed = std::strtol(text.c_str(), nullptr, 10);
    const auto asShort = static_cast<int16_t>(typed);
    writer->resolution = std::clamp<int16_t>(asShort, kPSDMinResolution, kPSDMaxResolution);
    // A box without a selection reports -1, and the old factor then stays. Index 1 stores 2;
    // indexes above 3 store 4.
    if (supersampleIndex >= 0)
        writer->supersample = static_cast<int16_t>(std::clamp(supersampleIndex + 1, 1, 4));
    // An index outside 0..2, such as -1 for no selection, leaves the colour mode alone.
    if (colorModeIndex >= 0 && colorModeIndex <= 2)
        writer->SetColorMode(colorModeIndex);
    writer->writeLayers = layers;
}

void RunPSDOptionsDialog(PSDWrt* writer) {
    if (!writer)
        return;
    MApp* app = GetCurrentAide();
    const plat::WindowId owner = app ? app->GetFrameWindow() : 0;
    // The previous writer is put back on return and on an exception alike, so an outer run would
    // find its own writer again and no pointer stays behind.
    PSDWrt* before = gPsdEdited;
    gPsdEdited = writer;
    try {
        RunResourceDialog(kPSDOptionsDialog, owner, 0, &PsdOptionsProc);
    } catch (...) {
        gPsdEdited = before;
        throw;
    }
    gPsdEdited = before;
}

void InstallPSDExportOptions() { SetPSDOptionsDialog(&RunPSDOptionsDialog); }

}  // namespace iw
