/*
 * Runs the modal page setup dialog and turns its result into document changes. RunPageSetup and
 * RunAddPagesDialog fill a Run on their own stack from the page and the document and publish it
 * through gRun; the dialog procedure reads and writes it there until OK calls Commit. After OK,
 * RunPageSetup passes the values on to EditPage or AddPages, while RunAddPagesDialog only hands
 * them back to its caller. As gRun is one pointer for the whole program, one such dialog can be up
 * at a time.
 */
#include "Win/Panels/PageSetupDialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tools/PageTool.h"

namespace iw {

namespace pagesetup_detail {

constexpr int32_t kModifyPageName = 82, kAddPagesName = 83;
// For the ten list rows the tables are inverses: row 0 gives code 7 and code 7 gives row 0. There
// are more codes than rows, so codes 1 and 2 share row 6, 3 and 4 share row 1, and 11 and 12 share
// row 8. A row changed in one table needs the matching change in the other.
constexpr int32_t kIndexToCode[10] = {7, 4, 8, 9, 5, 6, 2, 10, 12, 0};
constexpr int32_t kCodeToIndex[13] = {9, 6, 6, 1, 1, 4, 5, 0, 2, 3, 7, 8, 8};
constexpr size_t kMaxSizeName = 128;
// The size list: the standard sizes and the own size (0..9), a separator
// (10), then the named sizes.
constexpr int32_t kSeparatorIndex = 10, kFirstNamedIndex = 11, kWebPageIndex = 8;
constexpr int32_t kSheetTexts = 25222, kSeparatorText = 4;

// A named size of the document, listed after the standard sizes.
struct NamedSize {
    std::string name;
    Fixed width = 0, height = 0;
    Object* entry = nullptr;  // not retained: the document holds it
};

// State of one dialog run. The list rows and the item data are indexes into sizes and masters, so
// neither may change in order or length while the dialog is up.
struct Run {
    PageSetupValues values;
    DocMan* document = nullptr;
    Object* page = nullptr;
    std::vector<NamedSize> sizes;
    OPtr<MList> masters;
    int32_t pageMaster = -1;   // index in masters, -1 none
    int32_t remembered = 0;    // the size item when the list dropped down
};
// Points to the caller's Run only while the dialog is up; it is set before the dialog starts and
// cleared before that Run goes out of scope.
Run* gRun = nullptr;
// A copy of the values of the last run, taken after Cancel as well as after OK.
PageSetupValues gLast;

intptr_t Send(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

// An object that is no string gives the empty text, which ParseNamedPageSize rejects.
std::string TextOf(Object* o) {
    auto* s = ObjectCast<MString>(o);
    return s ? s->GetString() : std::string();
}

// The document's named sizes in their stored order, then any a page uses
// that the list lacks (a page keeps its size record in tag 7249).
void CollectNamedSizes(Run& run) {
    std::vector<Object*> entries;
    Block* block = run.document ? run.document->AccessBlock() : nullptr;
    if (MList* list = block ? block->GetCustomPageSizes() : nullptr)
        for (int32_t i = 0; i < list->Count(); ++i)
            entries.push_back(list->At(i));
    MList* pages = run.document ? run.document->GetPageList() : nullptr;
    for (int32_t i = 0; pages && i < pages->Count(); ++i)
        entries.push_back(GetTagObject(pages->At(i), tag::kPageCustomPaper));
    for (Object* entry : entries) {
        NamedSize size;
        if (!entry || !ParseNamedPageSize(TextOf(entry), &size.width, &size.height, &size.name))
            continue;
        size.entry = entry;
        // Sizes count as the same by name alone, and the first one met wins. The document's list
        // is read before the pages, so a page's "600 800 Card" is dropped when the list already
        // has "612 792 Card".
        const bool known = std::any_of(run.sizes.begin(), run.sizes.end(),
                                       [&](const NamedSize& s) { return s.name == size.name; });
        if (!known)
            run.sizes.push_back(size);
    }
}

bool MasterInUse(plat::WindowId dialog) {
    return IsDlgItemChecked(dialog, kPageUseMasterItem);
}

// Step 5 of the opening: what the master page choice leaves enabled.
void EnableControls(plat::WindowId dialog) {
    const bool master = MasterInUse(dialog);
    for (uint32_t id : {kPageSizeItem, kPagePortraitItem, kPageLandscapeItem, kPageBleedLabel, kPageBleedItem})
        plat::enable(plat::dlgItem(dialog, id), !master);
    // Width and height can be typed only for the own size, row 9; for other rows they just show
    // the chosen size. This reads the controls, so the list and the boxes must be set before the
    // call.
    const bool own = !master && GetDlgComboSel(dialog, kPageSizeItem) == kOwnSizeIndex;
    for (uint32_t id : {kPageWidthItem, kPageHeightItem, kPageWidthLabel, kPageHeightLabel})
        plat::enable(plat::dlgItem(dialog, id), own);
    plat::enable(plat::dlgItem(dialog, kPageMasterItem), master);
}

void ShowSize(plat::WindowId dialog, Fixed width, Fixed height) {
    SetDlgItemLength(dialog, kPageWidthItem, width, 4);
    SetDlgItemLength(dialog, kPageHeightItem, height, 4);
}

// The buttons are owner drawn from values.landscape, so the flag must be set before this call; the
// repaint then arrives as DrawItem messages.
void RedrawOrientation(plat::WindowId dialog) {
    for (uint32_t id : {kPagePortraitItem, kPageLandscapeItem})
        plat::invalidate(plat::dlgItem(dialog, id), static_cast<const plat::Rect*>(nullptr), true);
}

// Fills the controls from the Run. The size list has to be complete before a row is selected, and
// EnableControls comes after the selection and the master boxes because it reads both back.
void Open(plat::WindowId dialog, Run& run) {
    CenterWindowOnFrame(dialog);
    const PageSetupValues& v = run.values;
    FillComboFromStrings(dialog, kPageSizeItem, kPageSizeNames, -1);
    // The string list's own row 10 makes way for the separator, and the named sizes are appended
    // behind it. SizeChosen and Commit rely on run.sizes[i] being row 11 + i, so the third named
    // size is row 13; the strings must therefore fill exactly rows 0 to 9 after the deletion.
    Send(dialog, kPageSizeItem, plat::CB_DELETESTRING, kSeparatorIndex);
    const std::string separator = LoadLanguageListString(kSheetTexts, kSeparatorText);
    Send(dialog, kPageSizeItem, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(separator.c_str()));
    for (const NamedSize& s : run.sizes)
        Send(dialog, kPageSizeItem, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s.name.c_str()));
    ShowSize(dialog, v.width, v.height);
    SetDlgItemLength(dialog, kPageBleedItem, v.bleed, 4);
    if (!v.edit)
        SetDlgItemLong(dialog, kPageCountItem, v.count);
    int32_t index = PageSizeIndexOfCode(v.sizeCode);
    // The size code says only that the size is a named one, so the row is found by name. A record
    // that does not parse leaves the name empty and matches nothing, since a parsed name has at
    // least one character.
    if (v.sizeCode == kPaperCustom) {
        const std::string name = TextOf(v.customSize).empty() ? std::string() : [&] {
            Fixed w = 0, h = 0;
            std::string n;
            ParseNamedPageSize(TextOf(v.customSize), &w, &h, &n);
            return n;
        }();
        for (size_t i = 0; i < run.sizes.size(); ++i)
            if (run.sizes[i].name == name)
                index = kFirstNamedIndex + int32_t(i);
    }
    SetDlgComboSel(dialog, kPageSizeItem, index);
    run.remembered = index;
    const int32_t masterCount = run.masters ? run.masters->Count() : 0;
    for (int32_t i = 0; i < masterCount; ++i) {
        auto* master = ObjectCast<SymbolClass>(run.masters->At(i));
        const std::string name = master ? ObjectNameText(master->GetName()) : std::string();
        const intptr_t at = Send(dialog, kPageMasterItem, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        // The item data is the index in masters plus one. Commit looks the master up by this
        // number and takes anything below 1 as no master.
        Send(dialog, kPageMasterItem, plat::CB_SETITEMDATA, uintptr_t(at), i + 1);
    }
    plat::enable(plat::dlgItem(dialog, kPageUseMasterItem), masterCount > 0);
    CheckDlgItem(dialog, kPageUseMasterItem, run.pageMaster >= 0);
    CheckDlgItem(dialog, kPageNoMasterItem, run.pageMaster < 0);
    SetDlgComboSel(dialog, kPageMasterItem, run.pageMaster >= 0 ? run.pageMaster : 0);
    EnableControls(dialog);
    // Undone when the Destroy message arrives, so it holds for OK and Cancel alike.
    ModalDisableWindows(dialog, true);
    if (!v.edit)
        SelectDlgItemText(dialog, kPageCountItem, 0, -1);
}


// Follows a new choice in the size list: it settles the row, then the orientation, then which
// fields are open, and last the width and height shown. Nothing is stored as the size here; Commit
// reads the list and the fields again on OK.
void SizeChosen(plat::WindowId dialog, Run& run) {
    int32_t index = GetDlgComboSel(dialog, kPageSizeItem);
    // The separator is no size: the list goes back to what it showed.
    if (index == kSeparatorIndex) {
        index = run.remembered;
        SetDlgComboSel(dialog, kPageSizeItem, index);
    }
    // The web page is a screen, landscape.
    if (index == kWebPageIndex && !run.values.landscape) {
        run.values.landscape = true;
        RedrawOrientation(dialog);
    }
    EnableControls(dialog);
    // The own size stays chosen (size code 0) with its fields open, so
    // that what OK stores is what the list shows.
    if (index == kOwnSizeIndex)
        return;
    Fixed w = 0, h = 0;
    if (index >= 0 && index < kOwnSizeIndex) {
        // PaperSize takes the orientation as an argument, which is why the web page's switch to
        // landscape has to come first.
        PaperSize(PageSizeCodeOfIndex(index), run.values.landscape, &w, &h);
    } else if (index >= kFirstNamedIndex && size_t(index - kFirstNamedIndex) < run.sizes.size()) {
        w = run.sizes[size_t(index - kFirstNamedIndex)].width;
        h = run.sizes[size_t(index - kFirstNamedIndex)].height;
        // Named sizes are stored one way round and turned to fit the orientation. For 612 by 792
        // with landscape on, height is not below width, so the sides are swapped to 792 by 612.
        if (run.values.landscape != (h < w))
            std::swap(w, h);
    } else {
        // With no selection, or a row beyond the named sizes, the fields keep what they show.
        return;
    }
    ShowSize(dialog, w, h);
}

// Sorts the two sides instead of swapping them, so a second click on the same button changes
// nothing: 612 and 792 give 792 by 612 for landscape however often it is pressed. The lower limit
// is 0 here; the minimum page side applies only in Commit.
void Orientation(plat::WindowId dialog, Run& run, bool landscape) {
    run.values.landscape = landscape;
    RedrawOrientation(dialog);
    const Fixed a = ReadMeasuredField(dialog, kPageWidthItem, 0, kMaxPageSide);
    const Fixed b = ReadMeasuredField(dialog, kPageHeightItem, 0, kMaxPageSide);
    const Fixed large = std::max(a, b), small = std::min(a, b);
    ShowSize(dialog, landscape ? large : small, landscape ? small : large);
}

// Copies the controls into run.values on OK. The orientation is not read here, since the buttons
// have already written it to values.landscape.
void Commit(plat::WindowId dialog, Run& run) {
    PageSetupValues& v = run.values;
    const int32_t index = GetDlgComboSel(dialog, kPageSizeItem);
    if (index >= kFirstNamedIndex && size_t(index - kFirstNamedIndex) < run.sizes.size()) {
        // A named size comes from its stored record and not from the fields, which are closed for
        // it. The sides are then turned by the same rule as in SizeChosen.
        const NamedSize& s = run.sizes[size_t(index - kFirstNamedIndex)];
        v.sizeCode = kPaperCustom;
        v.customSize = s.entry;
        v.width = s.width;
        v.height = s.height;
        if (v.landscape != (v.height < v.width))
            std::swap(v.width, v.height);
    } else {
        // The clamp keeps the table lookup in range: no selection (-1) becomes row 0, and the
        // separator (10) becomes row 9, the own size with code 0.
        v.sizeCode = int16_t(PageSizeCodeOfIndex(std::clamp(index, 0, kOwnSizeIndex)));
        v.customSize = nullptr;
        v.width = ReadMeasuredField(dialog, kPageWidthItem, kMinPageSide, kMaxPageSide);
        v.height = ReadMeasuredField(dialog, kPageHeightItem, kMinPageSide, kMaxPageSide);
    }
    v.bleed = ReadMeasuredField(dialog, kPageBleedItem, 0, kMaxPageBleed);
    if (!v.edit)
        v.count = int16_t(ClampWholeField(dialog, kPageCountItem, 1, kMaxAddedPages, 1));
    // Cleared first, so that a master from the starting values does not survive when the no-master
    // box is checked or the list has no valid choice.
    v.master = nullptr;
    if (!IsDlgItemChecked(dialog, kPageNoMasterItem) && run.masters) {
        const intptr_t data = GetDlgComboItemData(dialog, kPageMasterItem);
        if (data >= 1 && data <= run.masters->Count())
            v.master = run.masters->At(int32_t(data - 1));
    }
}

// The dialog procedure; it returns 1 for what it handled. Without a Run it does nothing, so the
// cases below may use run freely.
intptr_t PageSetupDlg(plat::Event& e) {
    Run* run = gRun;
    if (!run)
        return 0;
    if (HelpHookMessage(e, true))
        return 1;
    switch (e.kind) {
        case plat::Ev::InitDialog:
            Open(e.window, *run);
            return 0;
        case plat::Ev::DrawItem:
            if (auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam)) {
                // Both buttons come through here, and each is given the item of the orientation
                // now in force.
                DrawIconButton(*item, 13, 13, run->values.landscape ? kPageLandscapeItem : kPagePortraitItem, false);
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
                case plat::IDOK:
                    Commit(e.window, *run);
                    EndModalDialog(e.window, plat::IDOK);
                    return 1;
                case plat::IDCANCEL:
                    EndModalDialog(e.window, plat::IDCANCEL);
                    return 1;
                case kPageSizeItem:
                    // The row is noted as the list opens, before a selection can change it, so
                    // that SizeChosen can go back to it when the separator is picked.
                    if (note == plat::CBN_DROPDOWN)
                        run->remembered = GetDlgComboSel(e.window, kPageSizeItem);
                    else if (note == plat::CBN_SELCHANGE)
                        SizeChosen(e.window, *run);
                    return 1;
                case kPageUseMasterItem:
                case kPageNoMasterItem: {
                    // The two boxes act as one switch. The clicked box has already changed, so its
                    // state decides both: clearing the no-master box checks the use-master box,
                    // and the other way round.
                    const bool use = e.code == kPageUseMasterItem ? IsDlgItemChecked(e.window, kPageUseMasterItem)
                                                                  : !IsDlgItemChecked(e.window, kPageNoMasterItem);
                    CheckDlgItem(e.window, kPageUseMasterItem, use);
                    CheckDlgItem(e.window, kPageNoMasterItem, !use);
                    EnableControls(e.window);
                    return 1;
                }
                case kPagePortraitItem:
                case kPageLandscapeItem:
                    Orientation(e.window, *run, e.code == kPageLandscapeItem);
                    return 1;
                default:
                    return 0;
            }
        }
        case plat::Ev::Destroy:
            ModalDisableWindows(e.window, false, false);
            return 0;
        default:
            return 0;
    }
}

// Widens the document's bounds to hold the rectangle.
void FitPageArea(DocMan* document, const FixedRect& rect) {
    FixedRect area{};
    document->GetBounds(&area);
    // Each side can only move outwards. Bounds from 0 to 1000 and a page that ends at 1200 give 0
    // to 1200; a page already inside changes nothing.
    area.x0 = std::min(area.x0, rect.x0);
    area.y0 = std::min(area.y0, rect.y0);
    area.x1 = std::max(area.x1, rect.x1);
    area.y1 = std::max(area.y1, rect.y1);
    document->SetBounds(area);
}

// Gives the page the chosen master as a single command. An object that is no master page symbol
// leaves the page as it is.
void AssignMaster(DocMan* document, Object* page, Object* masterObject) {
    auto* master = ObjectCast<MasterPageSymbolClass>(masterObject);
    if (!master)
        return;
    OPtr<MasterPageCmd> command(NewMasterPageCmd(document, GetCommandName(kModifyPageName)));
    OPtr<MList> pages(NewMList());
    pages->Append(page);
    command->AddLayerInstances(pages.get(), master, true);
    // The detach goes into the command ahead of the attach, so that it deals with the earlier
    // masters before the new one is tied to the page.
    command->DetachPageMasters(document, pages.get());
    command->AttachPageMaster(master, page);
    document->DoCommand(command.get());
}

// A chosen master takes the place of the size edit: the size, orientation and bleed controls are
// disabled in that case, and their values are not applied.
void EditPage(DocMan* document, Object* page, const PageSetupValues& v) {
    if (v.master) {
        AssignMaster(document, page, v.master);
        return;
    }
    // The new attributes go to a clone, and the command is made from the page and the clone. The
    // page itself is not written here, which leaves the change to the command.
    OPtr<Object> copy(page->Clone());
    PutTagInt(copy.get(), tag::kPageKind, v.sizeCode);
    PutTagFixed(copy.get(), tag::kPageWidth, v.width);
    PutTagFixed(copy.get(), tag::kPageHeight, v.height);
    PutTagFixed(copy.get(), tag::kPageBleed, v.bleed);
    // For any other size code the record is cleared; otherwise the page would keep its old named
    // size, and CollectNamedSizes would go on listing it.
    PutTagObject(copy.get(), tag::kPageCustomPaper, v.sizeCode == kPaperCustom ? v.customSize : nullptr);
    // Done before the command, so that the bounds already hold the new rectangle when the page
    // changes.
    FitPageArea(document, PageGetRect(copy.get()));
    OPtr<AssocCmd> command = ModifyPageCmd(document, GetCommandName(kModifyPageName), page, copy.get(), false);
    if (command)
        DoCommandUnlessEmpty(document, command.get());
}

void AddPages(DocMan* document, Object* page, const PageSetupValues& v) {
    FixedRect r = PageGetRect(page);
    FixedRect area{};
    document->GetBounds(&area);
    // The new pages go below and to the right of the current one, within a
    // fifth of the area's extent.
    FixedRect place{r.x0, r.y0, r.x1, r.y1};
    // The place keeps the page's left and top edges. With bounds from 0 to 1000, a page top at 900
    // gives a bottom of 700; a top at 100 would give -100 and is held at 0. The right edge is
    // limited in the same way.
    place.y0 = std::max(area.y0, r.y1 - (area.y1 - area.y0) / 5);
    place.x1 = std::min(area.x1, r.x0 + (area.x1 - area.x0) / 5);
    AddPagesCmd(document, GetCommandName(kAddPagesName), v.count, v.sizeCode, v.width, v.height, v.bleed, v.landscape,
                &place, v.master, v.sizeCode == kPaperCustom ? v.customSize : nullptr);
}

}  // namespace pagesetup_detail

// A row outside the ten standard ones gives 0, the code of the own size.
int32_t PageSizeCodeOfIndex(int32_t index) {
    return index >= 0 && index < 10 ? pagesetup_detail::kIndexToCode[index] : 0;
}

// An unknown code falls back to the own size's row, so that the page's width and height stay open
// to edit.
int32_t PageSizeIndexOfCode(int32_t code) {
    return code >= 0 && code < 13 ? pagesetup_detail::kCodeToIndex[code] : kOwnSizeIndex;
}

// Reads "612 792 My Card" as 612 by 792 with the name "My Card". The outputs are written only when
// the whole text fits the form, so on false they keep their old values.
bool ParseNamedPageSize(std::string_view text, Fixed* width, Fixed* height, std::string* name) {
    double numbers[2] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (double& n : numbers) {
        while (p < end && *p == ' ')
            ++p;
        auto [stop, ec] = std::from_chars(p, end, n);
        // The finite test is needed besides the range: from_chars accepts "nan", and a NaN passes
        // both comparisons.
        if (ec != std::errc() || !std::isfinite(n) || n <= 0 || n > 32767)
            return false;
        p = stop;
        // Each number must be followed by a space, so "612x792 Card" and a bare "612 792" are both
        // refused.
        if (p >= end || *p != ' ')
            return false;
    }
    while (p < end && *p == ' ')
        ++p;
    if (p >= end)
        return false;
    *width = DoubleToFixed(numbers[0]);
    *height = DoubleToFixed(numbers[1]);
    // The rest of the text is the name, inner spaces included, cut to kMaxSizeName bytes.
    name->assign(p, std::min<size_t>(size_t(end - p), pagesetup_detail::kMaxSizeName));
    return true;
}

const PageSetupValues& LastPageSetupValues() {
    return pagesetup_detail::gLast;
}

// Runs the dialog on the page's own attributes, then carries out the result. The Run stays alive
// to the end of the function, so the masters list is still there while the command is built from
// v.master.
bool RunPageSetup(DocMan* document, const UnitHandler* units, Object* page, bool edit) {
    using namespace pagesetup_detail;
    (void)units;  // the fields show the current document's unit (CurrentDocUnits)
    if (!document || !page)
        return false;
    Run run;
    run.document = document;
    run.page = page;
    PageSetupValues& v = run.values;
    v.edit = edit;
    v.sizeCode = int16_t(GetTagInt(page, tag::kPageKind));
    v.width = GetTagFixed(page, tag::kPageWidth);
    v.height = GetTagFixed(page, tag::kPageHeight);
    v.bleed = GetTagFixed(page, tag::kPageBleed);
    // The orientation is not stored but derived from the sides; a square page counts as portrait.
    v.landscape = v.height < v.width;
    v.customSize = v.sizeCode == kPaperCustom ? GetTagObject(page, tag::kPageCustomPaper) : nullptr;
    CollectNamedSizes(run);
    run.masters = NewMList();
    document->CollectMasterPages(run.masters.get());
    // Preselects the master that has an instance for this page; if several do, the last one in the
    // list is taken.
    for (int32_t i = 0; i < run.masters->Count(); ++i)
        if (auto* master = ObjectCast<MasterPageSymbolClass>(run.masters->At(i)); master && master->FindInstanceForPage(page))
            run.pageMaster = i;
    gRun = &run;
    // Stays 0 when the dialog throws, so a failed start is treated like Cancel after its error is
    // posted, and gRun is still cleared below.
    intptr_t end = 0;
    try {
        end = RunResourceDialog(edit ? kEditPageDialog : kAddPagesDialog, OptionDialogOwner(), 0, PageSetupDlg);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), error.context(), nullptr);
    }
    gRun = nullptr;
    gLast = v;
    if (end != plat::IDOK)
        return false;
    try {
        if (edit)
            EditPage(document, page, v);
        else
            AddPages(document, page, v);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, GetCommandName(edit ? kModifyPageName : kAddPagesName));
        // The edited page is made current after a failed command too, as it is after a successful
        // one.
        if (edit)
            document->SetValue("CurrentPage", page);
        return false;
    }
    if (edit)
        document->SetValue("CurrentPage", page);
    return true;
}

// Only gathers values; building the command is left to the caller. The page may be null, in which
// case no master is preselected. On Cancel or an error the caller's values stay untouched.
bool RunAddPagesDialog(DocMan* document, Object* page, PageSetupValues* values) {
    using namespace pagesetup_detail;
    if (!document || !values)
        return false;
    Run run;
    run.document = document;
    run.page = page;
    run.values = *values;
    // Set after the copy, so that whatever the caller passed, the count field is filled and read,
    // and starts at 1.
    run.values.edit = false;
    run.values.count = 1;
    CollectNamedSizes(run);
    run.masters = NewMList();
    document->CollectMasterPages(run.masters.get());
    for (int32_t i = 0; page && i < run.masters->Count(); ++i)
        if (auto* master = ObjectCast<MasterPageSymbolClass>(run.masters->At(i)); master && master->FindInstanceForPage(page))
            run.pageMaster = i;
    gRun = &run;
    intptr_t end = 0;
    try {
        end = RunResourceDialog(kAddPagesDialog, OptionDialogOwner(), 0, PageSetupDlg);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), error.context(), nullptr);
    }
    gRun = nullptr;
    gLast = run.values;
    if (end != plat::IDOK)
        return false;
    *values = run.values;
    return true;
}

void RunPageSetupForTool(DocMan* document, int32_t dialogId) {
    if (!document)
        return;
    Object* page = document->GetValue("CurrentPage");
    // Without a current page the first page stands in. If the document has none, page stays null
    // and RunPageSetup returns false.
    if (!page)
        if (MList* pages = document->GetPageList(); pages && pages->Count() > 0)
            page = pages->At(0);
    RunPageSetup(document, CurrentDocUnits(), page, dialogId == kEditPageDialog);
}

}  // namespace iw
