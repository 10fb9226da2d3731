/*
 * Fills a toolbar combo box with the application's document windows and shows the one the user
 * picks. Rebuild reads the window list from the application's board and gives each entry its text
 * and, as item data, a plain pointer to its aide. Drawing derives the icon from that pointer,
 * while a selection passes through WindowAt, which checks it against the current list. Messages
 * reach Handle, which offers them to the ToolbarCombo base before its own cases.
 */
#include "Win/Framework/WindowCombo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowAides.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace windowcombo_detail {

constexpr int32_t kDataTypeList = 20120;
constexpr int32_t kDocumentWindowsItem = 20;
constexpr uint32_t kCommandString = 825;
constexpr int32_t kDroppedHeight = 180;
constexpr int32_t kFieldHeight = 15;

// An object that is neither of the two string classes gives an empty text, which WindowEntryText
// takes as having no name.
std::string TextOf(Object* o) {
    if (auto* u = ObjectCast<UString>(o))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(o))
        return m->GetString();
    return {};
}

// The list is found on the board under a name that is itself a language string. No board, a string
// that fails to load or is empty, or an entry that is not an MList gives null, which the callers
// treat as no windows.
MList* DocumentWindows() {
    BlackBoard* board = GetAppBoard();
    if (!board)
        return nullptr;
    std::string key;
    try {
        key = LoadLanguageListString(kDataTypeList, kDocumentWindowsItem);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
    return key.empty() ? nullptr : ObjectCast<MList>(board->Lookup(MNameIntern(key)));
}

DocMan* DocumentOf(Object* aide) {
    auto* windowAide = dynamic_cast<AWindowAide*>(aide);
    return windowAide ? DocManFromManager(windowAide->GetManager()) : nullptr;
}

plat::IconId KindIcon(int32_t kind) {
    static std::map<int32_t, plat::IconId> made;
    if (kind < 0 || kind >= kWindowKindNone)
        return 0;
    if (auto it = made.find(kind); it != made.end())
        return it->second;
    const plat::Module* language = GetLanguageModule();
    plat::Bitmap image = language ? language->icon(plat::ResId(kWindowKindIconFirst + uint32_t(kind)), 16) : plat::Bitmap();
    const plat::IconId icon = image.empty() ? 0 : plat::createIcon(image);
    // Icons are cached by kind for the life of the process. A failure is not cached, so the next
    // draw tries again. Kind 2 loads resource 31204 + 2 = 31206.
    if (icon)
        made.emplace(kind, icon);
    return icon;
}

}  // namespace windowcombo_detail

namespace wc = windowcombo_detail;

std::string WindowComboTooltip(const std::string& command) { return ToolbarComboTooltip(command); }

int32_t WindowKindOf(Object* aide) {
    if (!aide)
        return kWindowKindNone;
    // The two class ids are tested before the MWindow cast, so these aides get their kind even if
    // they are not MWindows.
    if (aide->GetClassId() == kSwfViewerAideClass)
        return kWindowKindSwf;
    if (aide->GetClassId() == kSymbolWindowAideClass)
        return kWindowKindSymbol;
    if (!dynamic_cast<MWindow*>(aide))
        return kWindowKindNone;
    // A window without a document fails this test and counts as a plain document window.
    if (DocMan* doc = wc::DocumentOf(aide); doc && doc->IsKindOf(classid::kMasterPageDocMan))
        return kWindowKindMasterPage;
    return kWindowKindDocument;
}

std::string WindowEntryText(MWindow* window) {
    if (!window)
        return {};
    if (DocMan* doc = wc::DocumentOf(window))
        if (IWDocHeader* header = doc->GetHeader()) {
            // A non-empty text in header tag 801 takes precedence over the window's title.
            TagValue v;
            header->GetTag(801, &v);
            if (std::string name = wc::TextOf(v.AsObject()); !name.empty())
                return name;
        }
    std::string title = window->GetTitle();
    if (WindowKindOf(window) == kWindowKindSwf) {
        // The cut is at the last colon, which is dropped too: "movie:2" becomes "movie(SWF)", and
        // a title without a colon just gets the suffix.
        const size_t colon = title.rfind(':');
        if (colon != std::string::npos)
            title.resize(colon);
        return title + "(SWF)";
    }
    // One mark at most is removed: "Report*" becomes "Report".
    if (!title.empty() && title.back() == '*')
        title.pop_back();
    return title;
}

CWindowCombo::CWindowCombo(plat::WindowId window, int32_t width) : ToolbarCombo(window, kWindowComboProcProp) {
    // CBS_HASSTRINGS matters for an owner-drawn box: with it the control keeps its own copy of
    // each text, leaving the item data free for the aide pointer. Without it the text pointer
    // would itself become the item data.
    MakeComboBox(plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_VSCROLL | plat::WS_TABSTOP |
                     plat::CBS_HASSTRINGS | plat::CBS_OWNERDRAWFIXED | plat::CBS_DROPDOWNLIST,
                 width, wc::kDroppedHeight, kWindowComboBoxId);
    // Index -1 addresses the closed selection field; the height of the list rows comes from the
    // MeasureItem answer.
    plat::send(combo_, plat::Ev::Control, plat::CB_SETITEMHEIGHT, uintptr_t(-1), wc::kFieldHeight);
    MakeTooltip(wc::kCommandString);
    // Comes last because it sends its messages to combo_, which must exist by then.
    Rebuild();
}

MWindow* CWindowCombo::WindowAt(int32_t index) const {
    if (index < 0)
        return nullptr;
    auto* aide = reinterpret_cast<Object*>(plat::send(combo_, plat::Ev::Control, plat::CB_GETITEMDATA, uintptr_t(index), 0));
    // The entries do not hold their aides: one whose window closed since the
    // last rebuild is no longer listed and is not shown.
    MList* windows = wc::DocumentWindows();
    // The list is searched before the dynamic_cast, because the cast reads the object and a closed
    // window's aide may be gone. CB_ERR is what the control answers for an index it does not have.
    if (!aide || intptr_t(aide) == plat::CB_ERR || !windows || windows->IndexOf(aide) < 0)
        return nullptr;
    return dynamic_cast<MWindow*>(aide);
}

void CWindowCombo::Rebuild() {
    plat::send(combo_, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    MList* windows = wc::DocumentWindows();
    if (!windows || windows->Count() == 0) {
        plat::enable(combo_, false);
        return;
    }
    int32_t active = -1;
    MWindow* activeAide = GetActiveWindowAide();
    for (int32_t i = 0; i < windows->Count(); ++i) {
        // Entries that are not MWindows are skipped, so a position in the box can differ from the
        // position in the list. The code below therefore uses the index the control returns, not
        // i.
        auto* window = dynamic_cast<MWindow*>(windows->At(i));
        if (!window)
            continue;
        const std::string text = WindowEntryText(window);
        const intptr_t at = plat::send(combo_, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        if (at < 0)
            continue;
        plat::send(combo_, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(window));
        if (window == activeAide)
            active = int32_t(at);
    }
    // If the active window is not among the entries, this sends -1, which clears the selection.
    plat::send(combo_, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(intptr_t(active)), 0);
    plat::enable(combo_, true);
}

void CWindowCombo::DrawEntry(const plat::DrawItemStruct* draw) {
    // The item id is negative when the box asks for its field to be drawn with nothing selected.
    if (!draw || !draw->dc || draw->itemId < 0)
        return;
    plat::DC& dc = *draw->dc;
    const plat::Rect r = draw->rect;
    const bool selected = (draw->itemState & plat::ODS_SELECTED) != 0;
    dc.setBkColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc.setFont(GetDialogFont(1));
    std::string text;
    const intptr_t length = plat::send(combo_, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(draw->itemId), 0);
    if (length > 0) {
        // The reported length leaves out the terminating zero, so the buffer gets one more:
        // "Report" has length 6 and needs 7. The resize afterwards trims the string back to its
        // text.
        text.assign(size_t(length) + 1, '\0');
        plat::send(combo_, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(draw->itemId), reinterpret_cast<intptr_t>(text.data()));
        text.resize(std::strlen(text.c_str()));
    }
    // ETO_OPAQUE fills the whole row with the background colour, including the 16 pixels left free
    // for the icon, so the icon has to be drawn after the text.
    dc.extTextOut({r.left + 16, r.top}, plat::ETO_CLIPPED | plat::ETO_OPAQUE, &r, text);
    auto* aide = reinterpret_cast<Object*>(draw->itemData);
    if (intptr_t(draw->itemData) == plat::CB_ERR)
        aide = nullptr;
    if (const plat::IconId icon = wc::KindIcon(WindowKindOf(aide)))
        plat::drawIcon(dc, {r.left, r.top + 1}, icon, {16, 16});
    if (draw->itemState & plat::ODS_FOCUS)
        plat::drawFocusRect(dc, r);
}

bool CWindowCombo::Handle(plat::Event& e, intptr_t* result) {
    if (HandleComboMessage(e, result))
        return true;
    switch (e.kind) {
    case plat::Ev::MeasureItem:
        if (e.wparam == kWindowComboBoxId) {
            if (auto* m = reinterpret_cast<plat::MeasureItemStruct*>(e.lparam)) {
                // Measures with the font DrawEntry uses, on a screen context. combo_ is not
                // needed, which matters because Windows asks for this height while the box is
                // still being created.
                std::unique_ptr<plat::DC> dc = plat::DC::screenInfo();
                dc->setFont(GetDialogFont(1));
                m->itemHeight = uint32_t(dc->textMetrics().height + 1);
            }
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::DrawItem:
        if (e.wparam == kWindowComboBoxId) {
            DrawEntry(reinterpret_cast<const plat::DrawItemStruct*>(e.lparam));
            *result = 1;
            return true;
        }
        return false;
    case plat::Ev::Command:
        if (plat::loWord(e.wparam) == kWindowComboBoxId && plat::hiWord(e.wparam) == plat::CBN_SELENDOK) {
            const int32_t sel = int32_t(plat::send(combo_, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0));
            // A choice whose window has closed since the last rebuild shows nothing, but the
            // notification still counts as handled.
            if (MWindow* window = WindowAt(sel))
                window->Show();
            *result = 0;
            return true;
        }
        return false;
    case plat::Ev::User:
        if (e.code == kMsgRefresh) {
            Rebuild();
            *result = 0;
            return true;
        }
        return false;
    default:
        // Mouse events are relayed but not consumed; returning false leaves them to further
        // handling.
        if (IsMouseEvent(e.kind))
            Relay(e);
        return false;
    }
}

}  // namespace iw
