/*
 * Runs two modal dialogs from templates in the language module: alerts, which answer a result
 * code, and warnings, which the user can silence. ShowAlertDialog passes its request to
 * AlertDialogProc, which fills the controls from the flags and gives each button its result code
 * as control id, so a command's id is already the answer. RunWarningDialog first checks for
 * suppression, then WarningDialogProc fits the dialog to its text and records the tick when it is
 * destroyed. The handles of the open dialogs sit in one shared state that the getters read.
 */
#include "Win/Framework/Alerts.h"

#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Framework/UISettings.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <memory>

namespace iw {

namespace alerts_detail {

// One row of the lookup table: the flag bit that selects it and the three buttons, left to right
// as controls 103 to 105.
struct SetRow {
    uint32_t bit;
    AlertButtonSet set;
};

// The button sets in the order they are tried; the first whose bit is set
// wins.
constexpr SetRow kSets[] = {
    {0x200, {{{0, 0}, {3, 1}, {4, 2}}}},
    {0x400, {{{0, 0}, {10, 4}, {4, 2}}}},
    {0x800, {{{9, 3}, {10, 4}, {4, 2}}}},
    {0x1000, {{{0, 0}, {1, 6}, {2, 7}}}},
    {0x2000, {{{1, 6}, {2, 7}, {4, 2}}}},
    {0x80000, {{{16, 6}, {15, 7}, {4, 2}}}},
    {0x100000, {{{0, 0}, {4, 2}, {17, 6}}}},
    {0x4000, {{{5, 6}, {6, 7}, {4, 2}}}},
    {0x8000, {{{8, 7}, {3, 6}, {4, 2}}}},
    {0x10000, {{{0, 0}, {3, 2}, {12, 6}}}},
    {0x20000, {{{0, 0}, {13, 6}, {4, 2}}}},
    {0x40000, {{{0, 0}, {14, 6}, {4, 7}}}},
    {0x200000, {{{18, 6}, {19, 7}, {4, 2}}}},
    {0x400000, {{{20, 6}, {21, 7}, {4, 2}}}},
    {0x800000, {{{0, 0}, {22, 6}, {23, 7}}}},
};
// Every set, this one included, has a text item in the middle place; AlertDefaultButton relies on
// it when it falls back to index 1.
constexpr AlertButtonSet kSingleOk{{{0, 0}, {3, 1}, {0, 0}}};
constexpr AlertButtonSet kFinalSet{{{24, 6}, {25, 7}, {4, 2}}};
constexpr uint32_t kFinalBit = 0x1000000;

// Lives on the stack of ShowAlertDialog for the whole modal run. The dialog procedure writes the
// icon back into it so that the caller can destroy it afterwards.
struct AlertRequest {
    std::string text;
    uint32_t flags = 0;
    plat::IconId icon = 0;
};

struct AlertState {
    plat::WindowId openAlert = 0;
    plat::WindowId openWarning = 0;
};

AlertState& TheAlertState() {
    static AlertState state;
    return state;
}

// The icon id has no influence: all alerts make the same sound.
void Beep(uint32_t) { plat::beep(); }

intptr_t AlertDialogProc(plat::Event& e) {
    using plat::Ev;
    try {
        switch (e.kind) {
            case Ev::InitDialog: {
                auto* request = reinterpret_cast<AlertRequest*>(e.lparam);
                if (!request || request->flags == 0 || request->text.empty()) {
                    plat::endDialog(e.window, 0);
                    return 1;
                }
                plat::setProp(e.window, "AlertRequest", e.lparam);
                const AlertButtonSet set = AlertButtonSetFor(request->flags);
                // All texts are checked before the icon is loaded or a button changed, so this
                // exit leaves nothing to undo or free.
                for (const AlertButton& b : set)
                    if (b.item != 0 && LoadListString(kAlertButtonList, b.item).empty()) {
                        plat::endDialog(e.window, plat::IDCANCEL);
                        return 1;
                    }
                request->icon = plat::loadIcon(AlertIconFor(request->flags));
                plat::send(plat::dlgItem(e.window, kAlertIconItem), Ev::Control, plat::STM_SETICON,
                           uintptr_t(request->icon), 0);
                const int32_t def = AlertDefaultButton(request->flags, set);
                plat::WindowId defButton = 0;
                // The handles are fetched before any button is renumbered, because the loop below
                // replaces the ids 103 to 105 by which they are found.
                std::array<plat::WindowId, 3> buttons{};
                for (uint32_t i = 0; i < 3; ++i)
                    buttons[i] = plat::dlgItem(e.window, kAlertFirstButton + i);
                for (uint32_t i = 0; i < 3; ++i) {
                    const plat::WindowId button = buttons[i];
                    if (!button)
                        continue;
                    if (set[i].item == 0) {
                        plat::setText(button, "");
                        plat::show(button, plat::SW_HIDE);
                        continue;
                    }
                    plat::setText(button, LoadListString(kAlertButtonList, set[i].item));
                    // The result code becomes the control id. A set row {2, 7}, for example, makes
                    // a button with text item 2 whose press arrives below as command 7 and ends
                    // the dialog with 7.
                    plat::setWindowLong(button, plat::GWL_ID, set[i].result);
                    if (int32_t(i) == def)
                        defButton = button;
                }
                if (defButton) {
                    plat::post(defButton, Ev::Control, plat::BM_SETSTYLE, plat::BS_DEFPUSHBUTTON, 1);
                    // Read back from the button, since its id is now the result code and no longer
                    // 103 to 105.
                    plat::setDefId(e.window, uint32_t(plat::windowLong(defButton, plat::GWL_ID)));
                    plat::setFocus(defButton);
                }
                plat::setDlgItemText(e.window, kAlertTextItem, request->text);
                Beep(AlertIconFor(request->flags));
                CenterWindowOnFrame(e.window);
                TheAlertState().openAlert = e.window;
                // As in Win32 dialogs, 0 says that the focus was set here; 1 would let the dialog
                // manager choose the control.
                return 0;
            }
            case Ev::Command:
                TheAlertState().openAlert = 0;
                plat::endDialog(e.window, intptr_t(plat::loWord(e.wparam)));
                return 1;
            case Ev::Destroy:
                // Compared first, so that the end of one alert does not clear the handle of
                // another that has taken its place.
                if (TheAlertState().openAlert == e.window)
                    TheAlertState().openAlert = 0;
                return 0;
            default:
                return 0;
        }
    } catch (...) {
        // Exceptions stop here and do not pass into the platform's dialog loop; the event then
        // counts as not handled.
        return 0;
    }
}

intptr_t WarningDialogProc(plat::Event& e) {
    using plat::Ev;
    try {
        switch (e.kind) {
            case Ev::InitDialog: {
                // Title and message belong to RunWarningDialog, which stays on the stack until the
                // modal run ends.
                const auto* texts = reinterpret_cast<const std::pair<std::string, std::string>*>(e.lparam);
                plat::send(plat::dlgItem(e.window, kWarningIconItem), Ev::Control, plat::STM_SETICON,
                           uintptr_t(plat::loadIcon(plat::IDI_WARNING)), 0);
                plat::setText(e.window, texts->first);
                const plat::WindowId text = plat::dlgItem(e.window, kWarningTextItem);
                if (text) {
                    // Grow the text (and the dialog) to the height the words need.
                    plat::Rect box = plat::clientRect(text);
                    std::unique_ptr<plat::DC> dc = plat::DC::window(text);
                    // The control's own font must be selected before measuring, or the height
                    // would be worked out for the font the DC starts with.
                    const auto* font = reinterpret_cast<const plat::Font*>(plat::send(text, Ev::GetFont, 0, 0, 0));
                    if (dc && font)
                        dc->setFont(*font);
                    // Starts from the present box so that the words break at the control's real
                    // width; the measuring call draws nothing and only adjusts this copy.
                    plat::Rect need = box;
                    if (dc)
                        plat::drawText(*dc, texts->second, need, plat::DT_WORDBREAK | plat::DT_CALCRECT);
                    // A box 30 high whose text needs 52 gives 22. Zero or less means the text
                    // fits, and the layout stays as designed; without a DC nothing was measured.
                    const int32_t grow = dc ? need.height() - box.height() : 0;
                    if (grow > 0) {
                        auto growWindow = [&](plat::WindowId w, bool moveDown) {
                            if (!w)
                                return;
                            plat::Rect r = plat::windowRect(w);
                            const plat::WindowId parent = plat::parent(w);
                            // windowRect answers screen coordinates, while a window with a parent
                            // is placed in its parent's coordinates, so both corners are converted
                            // before the move.
                            if (parent) {
                                const plat::Point tl = plat::fromScreen(parent, {r.left, r.top});
                                const plat::Point br = plat::fromScreen(parent, {r.right, r.bottom});
                                r = {tl.x, tl.y, br.x, br.y};
                            }
                            if (moveDown) {
                                r.top += grow;
                                r.bottom += grow;
                            } else {
                                r.bottom += grow;
                            }
                            plat::setPos(w, 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                        };
                        // The text and the dialog keep their top edge and gain height; the check
                        // box and the button below the text move down by the same amount, so the
                        // spacing stays.
                        growWindow(text, false);
                        growWindow(e.window, false);
                        growWindow(plat::dlgItem(e.window, kWarningCheckItem), true);
                        growWindow(plat::dlgItem(e.window, kWarningOkItem), true);
                    }
                }
                plat::setDlgItemText(e.window, kWarningTextItem, texts->second);
                CenterWindowOnFrame(e.window);
                TheAlertState().openWarning = e.window;
                return 1;
            }
            case Ev::Command:
                if (plat::loWord(e.wparam) == kWarningOkItem || plat::loWord(e.wparam) == plat::IDCANCEL) {
                    plat::endDialog(e.window, plat::IDOK);
                    return 1;
                }
                return 0;
            case Ev::Destroy: {
                if (TheAlertState().openWarning == e.window)
                    TheAlertState().openWarning = 0;
                // The pair is unpacked as RunWarningDialog packed it: title 3 and message 12 are
                // stored as 196620, and give 3 from the high part and 12 from the low 16 bits.
                // This runs however the dialog was closed, so a tick counts with Cancel as well.
                const intptr_t pair = plat::prop(e.window, "WarningPair");
                if (plat::isDlgButtonChecked(e.window, kWarningCheckItem) == plat::BST_CHECKED)
                    SuppressWarning(int32_t(pair >> 16), int32_t(pair & 0xFFFF));
                return 0;
            }
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace alerts_detail

// Table order decides, not the value of the bit: 0x84000 holds both 0x80000 and 0x4000 and gets
// the 0x80000 set, which stands earlier. The final bit is looked at only when no row matches, and
// flags without a set bit get the single OK.
AlertButtonSet AlertButtonSetFor(uint32_t flags) {
    for (const alerts_detail::SetRow& row : alerts_detail::kSets)
        if (flags & row.bit)
            return row.set;
    return (flags & alerts_detail::kFinalBit) ? alerts_detail::kFinalSet : alerts_detail::kSingleOk;
}

// A wish for a hidden button is ignored. Flags 0x210 ask for the first button, but the 0x200 set
// has none there, so the answer is 1, its OK button.
int32_t AlertDefaultButton(uint32_t flags, const AlertButtonSet& set) {
    if ((flags & kAlertDefaultFirst) && set[0].item != 0)
        return 0;
    if ((flags & kAlertDefaultThird) && set[2].item != 0)
        return 2;
    return 1;
}

uint32_t AlertIconFor(uint32_t flags) {
    if (flags & kAlertQuestion)
        return plat::IDI_QUESTION;
    if (flags & kAlertError)
        return plat::IDI_ERROR;
    if (flags & kAlertWarning)
        return plat::IDI_WARNING;
    return plat::IDI_INFORMATION;
}

int32_t ShowAlertDialog(std::string_view text, uint32_t flags, plat::WindowId owner) {
    alerts_detail::AlertRequest request{std::string(text), flags, 0};
    if (flags == 0 || text.empty())
        return 0;
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kAlertDialog))) : nullptr;
    // Without a template the caller gets the same answer as for a pressed Cancel.
    if (!tmpl)
        return plat::IDCANCEL;
    if (!owner)
        owner = plat::activeWindow();
    const intptr_t result =
        plat::dialogBox(*tmpl, owner, alerts_detail::AlertDialogProc, reinterpret_cast<intptr_t>(&request));
    // Cleared here as well, so no stale handle remains after the run, however the dialog ended.
    alerts_detail::TheAlertState().openAlert = 0;
    if (request.icon)
        plat::destroyIcon(request.icon);
    return int32_t(result);
}

plat::WindowId GetOpenAlert() { return alerts_detail::TheAlertState().openAlert; }
plat::WindowId GetOpenWarning() { return alerts_detail::TheAlertState().openWarning; }

bool IsWarningShown(int32_t titleItem, int32_t messageItem) {
    return !IsWarningPairSuppressed(titleItem, messageItem);
}

void SuppressWarning(int32_t titleItem, int32_t messageItem) {
    SuppressWarningPair(titleItem, messageItem);
}

void RunWarningDialog(int32_t titleItem, int32_t messageItem, std::string_view argument) {
    if (!IsWarningShown(titleItem, messageItem))
        return;
    std::pair<std::string, std::string> texts;
    texts.first = LoadListString(kWarningList, titleItem);
    texts.second = LoadListString(kWarningList, messageItem);
    // With an empty argument the message is shown just as it was loaded.
    if (!argument.empty())
        texts.second = FillMessageTemplate(texts.second, {argument});
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl = module ? module->dialog(plat::ResId(uint32_t(kWarningTemplate))) : nullptr;
    if (!tmpl)
        return;
    plat::DlgTemplate copy = *tmpl;
    plat::dialogBox(
        copy, plat::activeWindow(),
        [titleItem, messageItem](plat::Event& e) -> intptr_t {
            // The pair is attached before the shared procedure runs, because the procedure knows
            // only the texts and needs the item numbers when the dialog is destroyed. The message
            // item must fit into 16 bits.
            if (e.kind == plat::Ev::InitDialog)
                plat::setProp(e.window, "WarningPair", intptr_t(titleItem) << 16 | (messageItem & 0xFFFF));
            return alerts_detail::WarningDialogProc(e);
        },
        reinterpret_cast<intptr_t>(&texts));
}

void ShowSuppressibleWarning(int32_t titleItem, int32_t messageItem) {
    RunWarningDialog(titleItem, messageItem, {});
}

}  // namespace iw
