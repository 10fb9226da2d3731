// The document page's sheet: the size list, orientation, width, height,
// bleed, resolution and master-page list of the current page, and the
// options menu. What the fields hold goes back to DocInfo, which makes one
// page change of it.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Block.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/CustomPageSizesDialog.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/PageOverview.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PanelMenus.h"
#include "Win/Panels/PageSetupDialog.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

// Puts the current page's size, orientation, bleed, resolution and master page into the sheet's
// controls and turns the user's edits into calls on DocInfo. Values come in through ShowPage and
// SetResolution, are kept in members and written to the fields. Control events arrive in
// SheetEvent, and ApplyPageFields reads the fields back and passes them on together. While
// showing_ is set, SheetEvent ignores commands, so that filling a control is not taken for an
// edit. The size list has to be filled by DocumentChanged before ShowPage can find a named size in
// it.
IW_REGISTER_CLASS(DocInfoAide);

namespace docinfo_aide_detail {
constexpr int32_t kStandardEntries = 10;   // positions 0..9 from the size names
// The size list has a fixed layout: 0..9 standard sizes, 10 and 11 two entries that are no sizes,
// and from 12 on the document's named sizes. DocumentChanged has to add the strings in just this
// order, because the other methods tell the entries apart by position.
constexpr int32_t kSeparator = 10, kCustomSizesEntry = 11, kFirstNamed = 12;
constexpr int32_t kCustomPosition = 9, kWebPagePosition = 8;
// Axis 2: plain lengths, no ruler origin.
constexpr int32_t kLength = 2;

void AddComboString(plat::WindowId w, uint32_t id, const std::string& text) {
    plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

std::string ComboEntryText(plat::WindowId w, uint32_t id, int32_t index) {
    // The length comes back without the terminator, and negative for a bad index such as -1 when
    // nothing is selected. A two-letter entry gives n = 2, a buffer of 3 and, once cut at the
    // terminator, a text of 2.
    const intptr_t n = plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(index), 0);
    if (n < 0)
        return {};
    std::string text(size_t(n) + 1, '\0');
    plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(index),
                      reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string StoredText(Object* size) {
    // An object that is no MString reads as empty text, so callers need no type check of their own
    // before parsing.
    auto* text = ObjectCast<MString>(size);
    return text ? std::string(text->GetText()) : std::string();
}

MList* CustomSizes(DocMan* document) {
    // Null without a document, a block or a list, so callers test the result before they count its
    // entries.
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? block->GetCustomPageSizes() : nullptr;
}

}  // namespace docinfo_aide_detail

namespace dad = docinfo_aide_detail;

namespace docinfo_aide_detail {
// The name of a stored named size; empty when the text is no named size.
std::string NameOf(Object* size) {
    Fixed width = 0, height = 0;
    std::string name;
    // The sides are parsed only because the parser delivers them along with the name; they are
    // dropped here. ApplyPageFields parses the text again when it needs them.
    return ParseNamedPageSize(StoredText(size), &width, &height, &name) ? name : std::string();
}
}  // namespace docinfo_aide_detail

Object* DocInfo::CreateAide() { return MakePageAide<DocInfoAide>(this, classid::kDocInfoAide); }

DocInfoAide::~DocInfoAide() {
    // Stops listening first, so that no change of the board's value can reach a half-destroyed
    // aide. The flag is set only where InitAide really registered.
    if (listensToApp_)
        if (BlackBoard* app = GetAppBoard())
            app->RemoveListener(MNameIntern("IW4CompatPagePlacement"), this);
    if (menu_)
        FreePanelMenu(menu_);
    if (overviewMenu_)
        FreePanelMenu(overviewMenu_);
    menu_ = overviewMenu_ = 0;
    // The sheet is fetched before SetSheet(nullptr) makes the aide forget it. It may be gone
    // already, hence the live test before it is touched.
    KUISheet* sheet = GetSheet();
    SetSheet(nullptr);
    if (sheet && KUISheetIsLive(sheet)) {
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->RemovePanelSheet(sheet);
        // The sheet leaves its tab panel before its window goes. A sheet that still has a window
        // is ended through that window, and only one without a window is deleted directly.
        if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
            plat::destroy(w);
        else
            delete sheet;
    }
    SetDialogWindow(0);
}

// Null when the manager is not a DocInfo, so callers test the result before using it.
DocInfo* DocInfoAide::Page() const { return ObjectCast<DocInfo>(GetManager()); }

void DocInfoAide::OnSelector8(Object* key, Object* value) {
    // The old page placement frames its area in the overview.
    if (key == MNameIntern("IW4CompatPagePlacement"))
        PageListChanged();
    DialogAide::OnSelector8(key, value);
}

VeltoAide* DocInfoAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    if (BlackBoard* app = GetAppBoard()) {
        // Registered with 8, a change of this value arrives in OnSelector8. The flag set next
        // tells the destructor that there is a listener to remove.
        app->AddListener(MNameIntern("IW4CompatPagePlacement"), this, 8);
        listensToApp_ = true;
    }
    KUITabPanel* panel = LoadPanelSheet(kTemplate, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    // Without a sheet the aide is still returned. It then has no dialog window, a case the methods
    // that work on the controls test for and leave early.
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kDocInfo);
    // The procedure the sheet already had is kept and called after ours. A non-zero result of
    // SheetEvent ends the event there; zero passes it on.
    plat::WndProc groups = sheet->GetSheetWndProc();
    DocInfoAide* self = this;
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        // The lambda holds a bare pointer and may be called after the aide is gone, so the object
        // is checked on each event. Once it is invalid, only the earlier procedure answers.
        if (IsValidObject(self))
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    if (plat::WindowId w = sheet->GetHandle()) {
        // The window already exists when our procedure is installed, so it is sent its own
        // InitDialog here. SheetEvent's handling of it can run more than once: menus, overview
        // procedure and resolution list are each set up only if that has not been done.
        plat::Event init{};
        init.window = w;
        init.kind = plat::Ev::InitDialog;
        SheetEvent(init);
    }
    return this;
}

void DocInfoAide::EnableCustomSizeEdits() {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    // Width and height can be typed only for the own size at position 9. A page that uses a master
    // page (state 2) keeps them off even then.
    const bool on = GetDlgComboSel(w, kSizeList) == dad::kCustomPosition && masterState_ != 2 && document &&
                    document->AcceptsElements();
    for (uint32_t id : {kWidth, kHeight, 201u, 202u})
        plat::enable(plat::dlgItem(w, id), on);
}

void DocInfoAide::EnablePageControls() {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    const bool accepts = document && document->AcceptsElements();
    // A master-page document has no overview or master list; a page that
    // uses a master page takes its size from it.
    for (uint32_t id : {kOptions, 31005u, 31006u, 31007u, kOverview, kMasterList, kResolution, 1217u})
        plat::enable(plat::dlgItem(w, id), accepts && masterState_ != 1);
    for (uint32_t id : {kSizeList, kPortrait, kLandscape, 201u, kWidth, 202u, kHeight, 1216u, kBleed})
        plat::enable(plat::dlgItem(w, id), accepts && masterState_ != 2);
    plat::enable(plat::dlgItem(w, kEditMaster), accepts && masterState_ == 2);
    // This has to come last: the loop above turned width and height on for any size, and this
    // narrows them to the own size. With a standard size and master state 0 they are switched on
    // by the loop and off again here.
    EnableCustomSizeEdits();
}

void DocInfoAide::Enable(bool flag) {
    plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    // With flag true this enables the whole tree, including controls the page does not allow, so
    // EnablePageControls has to narrow it afterwards. The sheet window itself stays enabled in
    // both cases.
    EnableWindowTree(w, flag);
    plat::enable(w, true);
    if (flag)
        EnablePageControls();
    else
        EnableCustomSizeEdits();
}

void DocInfoAide::SetTarget(Object* units) {
    plat::WindowId w = GetDialogWindow();
    auto* before = ObjectCast<UnitHandler>(GetTarget());
    auto* after = ObjectCast<UnitHandler>(units);
    // Each length is read in the old units and written back in the new ones, so the measure stays
    // and only its text changes: 8.5 inches is read as 612 points and shown as 215.9 mm. It has to
    // happen before the base class replaces the target, which is where the old units come from.
    if (w && before && after && before != after) {
        for (uint32_t id : {kBleed, kWidth, kHeight}) {
            const Fixed v = GetDlgItemMeasure(w, id, before, dad::kLength);
            SetDlgItemMeasure(w, id, v, after, dad::kLength);
        }
    }
    DialogAide::SetTarget(units);
}

void DocInfoAide::ShowOrientation() {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    // Checking a button may report a click; that is no choice of the user.
    // Owner-drawn: the chosen one is drawn pressed.
    for (uint32_t id : {kPortrait, kLandscape})
        if (plat::WindowId button = plat::dlgItem(w, id))
            plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), true);
}

void DocInfoAide::SetLandscape(bool flag) {
    // landscapeChoice_ is what the buttons show and what ApplyPageFields sends. landscape_ stays
    // what the page was last reported to have, and RunAddPages starts from that one.
    landscapeChoice_ = flag;
    ShowOrientation();
}

void DocInfoAide::ShowPage(int32_t kind, bool landscape, Fixed width, Fixed height, Fixed bleed,
                           Object* customSize, int32_t masterState) {
    // The values are stored before the window is looked at, so they are there for DocumentChanged
    // and RunAddPages even if nothing can be shown yet.
    kind_ = kind;
    landscape_ = landscape;
    width_ = width;
    height_ = height;
    bleed_ = bleed;
    customSize_ = customSize;
    masterState_ = masterState;
    plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    // Writing to the fields can raise change notes. Until the flag is cleared below, SheetEvent
    // drops them, so that showing a page does not apply it again.
    showing_ = true;
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    EnablePageControls();
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // If no units have been set yet, the document's own are taken. The base method is called
    // directly because there is nothing to convert: the fields are written just below.
    if (!units && document) {
        units = ObjectCast<UnitHandler>(document->GetValue("Units"));
        DialogAide::SetTarget(units);
    }
    int32_t position = DocPageListPosition(kind);
    if (kind == kPaperCustom) {
        const std::string name = dad::NameOf(customSize);
        // The search begins after the given index, so 11 makes 12 the first entry tried. It then
        // wraps to the top, where a standard size of the same name may match. Such a hit, or -1
        // for none, is below 12 and falls back to the own size at 9.
        position = int32_t(plat::sendDlgItem(w, kSizeList, plat::Ev::Control, plat::CB_FINDSTRINGEXACT,
                                             uintptr_t(dad::kFirstNamed - 1), reinterpret_cast<intptr_t>(name.c_str())));
        if (position < dad::kFirstNamed)
            position = dad::kCustomPosition;
    }
    SetDlgComboSel(w, kSizeList, position);
    SetDlgItemMeasure(w, kHeight, ClampPageSide(height), units, dad::kLength);
    SetDlgItemMeasure(w, kWidth, ClampPageSide(width), units, dad::kLength);
    SetDlgItemMeasure(w, kBleed, ClampPageBleed(bleed), units, dad::kLength);
    // Asked a second time because EnablePageControls ran while the list still had its previous
    // selection, and width and height depend on that selection.
    EnableCustomSizeEdits();
    SetLandscape(landscape);
    FillMasterList(document);
    showing_ = false;
    // The overview is repainted after the flag is cleared and all members hold the new page.
    PageListChanged();
}

void DocInfoAide::SetResolution(int32_t dpi) {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    // A document without a resolution reports 0, which shows as 72. That is display only: the
    // changed flag is cleared below, so 72 is not written to the document by applying other
    // fields.
    dpi = std::clamp(dpi, kMinTargetResolution, kMaxTargetResolution);
    const std::string text = std::to_string(dpi);
    showing_ = true;
    // Starting at -1 searches the whole list. A value that is offered there is selected; any
    // other, such as 350 when the list lacks it, is put into the edit part as text.
    const intptr_t at = plat::sendDlgItem(w, kResolution, plat::Ev::Control, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                          reinterpret_cast<intptr_t>(text.c_str()));
    if (at >= 0)
        SetDlgComboSel(w, kResolution, int32_t(at));
    else
        plat::setDlgItemText(w, kResolution, text);
    // What is shown now came from the document, so an edit that was typed but not yet applied is
    // forgotten here.
    resolutionTyped_ = resolutionChanged_ = false;
    showing_ = false;
}

void DocInfoAide::DocumentChanged(DocMan* document) {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    showing_ = true;
    plat::sendDlgItem(w, kSizeList, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    // The fixed positions rely on all ten names being present, since an empty text ends the loop
    // and the entries after it would move up.
    for (int32_t item = 1; item <= dad::kStandardEntries; ++item) {
        const std::string text = LoadLanguageListString(kPageSizeNames, item);
        if (text.empty())
            break;
        dad::AddComboString(w, kSizeList, text);
    }
    // These two take positions 10 and 11, the entries SheetEvent refuses as sizes.
    dad::AddComboString(w, kSizeList, LoadLanguageListString(kSheetTexts, 4));
    dad::AddComboString(w, kSizeList, LoadLanguageListString(kSheetTexts, 5));
    if (MList* sizes = dad::CustomSizes(document))
        for (int32_t i = 0; i < sizes->Count(); ++i)
            dad::AddComboString(w, kSizeList, dad::NameOf(sizes->At(i)));
    // The selection is restored from the page last shown, because refilling the list lost it.
    // Without a document position 6 is used, the same default as in DocInfo::Shown.
    int32_t position = document ? DocPageListPosition(kind_) : 6;
    if (document && kind_ == kPaperCustom) {
        const std::string name = dad::NameOf(customSize_);
        position = int32_t(plat::sendDlgItem(w, kSizeList, plat::Ev::Control, plat::CB_FINDSTRINGEXACT,
                                             uintptr_t(dad::kFirstNamed - 1), reinterpret_cast<intptr_t>(name.c_str())));
        if (position < dad::kFirstNamed)
            position = dad::kCustomPosition;
    }
    SetDlgComboSel(w, kSizeList, position);
    showing_ = false;
}

void DocInfoAide::FillMasterList(DocMan* document) {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    plat::sendDlgItem(w, kMasterList, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    // Position 0 stands for no master page, so the n-th master page is at position n.
    // ApplyMasterPageAt and EditMasterPage count the same way.
    dad::AddComboString(w, kMasterList, LoadLanguageListString(kMasterNames, 1));
    int32_t selected = 0;
    // In a master-page document the list holds nothing but the first entry.
    if (document && document->GetClassId() != classid::kMasterPageDocMan) {
        OPtr<MList> masters(NewMList());
        document->CollectMasterPages(masters.get());
        Object* current = document->GetValue("CurrentPage");
        for (int32_t i = 0; i < masters->Count(); ++i) {
            // An object that is no master page still adds an empty entry. Leaving it out would
            // shift the ones behind it, and a chosen position would then name the wrong master
            // page.
            auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(i));
            // The name is a string or a name object.
            dad::AddComboString(w, kMasterList, master ? ObjectNameText(master->GetName()) : std::string());
            if (master && current && master->FindInstanceForPage(current))
                selected = i + 1;
        }
    }
    SetDlgComboSel(w, kMasterList, selected);
}

void DocInfoAide::PageListChanged() {
    plat::WindowId w = GetDialogWindow();
    if (plat::WindowId overview = w ? plat::dlgItem(w, kOverview) : 0) {
        plat::invalidate(overview, static_cast<const plat::Rect*>(nullptr), true);
        // Updating at once paints the overview before this returns instead of leaving it to a
        // later paint event.
        plat::update(overview);
    }
}

bool DocInfoAide::RunAddPages() {
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    if (!document)
        return false;
    // The dialog runs its own event loop, in which the page could be released, so it is held until
    // the pages are added.
    OPtr<DocInfo> hold(page);
    PageSetupValues values;
    // The dialog starts from the page as last reported, not from text typed into the sheet and not
    // yet applied. A named size is passed only for the kind that uses one.
    values.sizeCode = int16_t(kind_);
    values.landscape = landscape_;
    values.width = width_;
    values.height = height_;
    values.bleed = bleed_;
    values.customSize = kind_ == kPaperCustom ? customSize_ : nullptr;
    if (!RunAddPagesDialog(document, document->GetValue("CurrentPage"), &values))
        return false;
    // Worked out after the dialog closes, so it fits the view and overview mode of that moment.
    FixedRect area = ComputePlacementArea(document, GetOverviewMode());
    FixedRect bounds{};
    document->GetBounds(&bounds);
    // The placement area can be the visible rectangle, which may reach past the document, so it is
    // cut to what both share: 100..900 against bounds 0..612 leaves 100..612.
    area = FixedRect{std::max(area.x0, bounds.x0), std::max(area.y0, bounds.y0), std::min(area.x1, bounds.x1),
                     std::min(area.y1, bounds.y1)};
    return page->AddPages(values.count, values.sizeCode, values.bleed, values.landscape, values.width, values.height,
                          area, values.customSize, values.master);
}

void DocInfoAide::RunCustomSizes() {
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    if (!document)
        document = GetCurrentDocMan();
    if (document)
        RunCustomPageSizesDialog(document, this);
}

void DocInfoAide::PrepareMenu(plat::MenuId sub, bool forGroupMenu) {
    if (!sub)
        return;
    DocInfo* page = Page();
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    if (!document)
        document = GetCurrentDocMan();
    // The document's kind matters only for the group menu. Opened from the Options button, a
    // symbol or master-page document goes on to the tests below.
    const bool none = !document || (forGroupMenu && (document->GetClassId() == classid::kSymbolDocMan ||
                                                     document->GetClassId() == classid::kMasterPageDocMan));
    if (none) {
        for (uint32_t item : {kAddPagesItem, kDuplicatePageItem, kRemovePageItem, kNewMasterItem, kReleaseMasterItem,
                              kConvertToMasterItem})
            plat::enableMenuItem(sub, item, plat::MF_GRAYED);
        return;
    }
    // The menu is kept between uses, so items greyed last time have to be enabled explicitly.
    for (uint32_t item : {kAddPagesItem, kDuplicatePageItem, kNewMasterItem})
        plat::enableMenuItem(sub, item, plat::MF_ENABLED);
    auto* pages = ObjectCast<MList>(document->GetValue("PageList"));
    // A missing page list counts as a single page. The limit is the one RemoveCurrentPage keeps:
    // the last page cannot be removed.
    const bool single = !pages || pages->Count() < 2;
    plat::enableMenuItem(sub, kRemovePageItem, single ? plat::MF_GRAYED : plat::MF_ENABLED);
    // Both master items can be enabled together: with two target pages of which one uses a master
    // page, the first can be released and the other converted.
    plat::enableMenuItem(sub, kReleaseMasterItem,
                         TargetPagesHaveMaster(document, true) ? plat::MF_ENABLED : plat::MF_GRAYED);
    plat::enableMenuItem(sub, kConvertToMasterItem,
                         TargetPagesHaveMaster(document, false) ? plat::MF_ENABLED : plat::MF_GRAYED);
}

// True means that the id is one of the six commands, not that the command changed anything. A
// cancelled dialog also gives true.
bool DocInfoAide::MenuCommand(uint32_t id) {
    DocInfo* page = Page();
    if (!page)
        return false;
    OPtr<DocInfo> hold(page);
    DocMan* document = DocManFromManager(page);
    switch (id) {
    case kAddPagesItem:
        RunAddPages();
        return true;
    case kDuplicatePageItem:
        if (document) {
            FixedRect area = ComputePlacementArea(document, GetOverviewMode());
            page->DuplicateCurrentPage(area);
        }
        return true;
    case kRemovePageItem:
        // The page marks are cleared only after a page has really gone. If the user declines, they
        // stay.
        if (page->RemoveCurrentPage(true))
            ClearPageMarks();
        return true;
    case kNewMasterItem:
        page->NewMasterPage();
        return true;
    case kReleaseMasterItem:
        page->ReleaseMasterPages();
        return true;
    case kConvertToMasterItem:
        page->ConvertToMasterPages();
        return true;
    default:
        return false;
    }
}

void DocInfoAide::ApplyPageFields() {
    plat::WindowId w = GetDialogWindow();
    DocInfo* page = Page();
    if (!w || !page)
        return;
    OPtr<DocInfo> hold(page);
    DocMan* document = DocManFromManager(page);
    const int32_t position = GetDlgComboSel(w, kSizeList);
    int32_t kind = DocPageKindOfPosition(position);
    Object* custom = nullptr;
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // A named size is identified by the text of its entry, not by its position, and the first
    // stored size with that name is taken.
    if (position > dad::kSeparator) {
        const std::string name = dad::ComboEntryText(w, kSizeList, position);
        if (MList* sizes = dad::CustomSizes(document))
            for (int32_t i = 0; i < sizes->Count() && !custom; ++i)
                if (dad::NameOf(sizes->At(i)) == name)
                    custom = sizes->At(i);
        Fixed cw = 0, ch = 0;
        std::string stored;
        // If the document no longer has a size of that name, or its text cannot be parsed, nothing
        // is applied, the resolution included.
        if (!custom || !ParseNamedPageSize(dad::StoredText(custom), &cw, &ch, &stored))
            return;
        // The stored sides go into the fields first, so the reads below take the same path for a
        // named size as for a typed one.
        SetDlgItemMeasure(w, kWidth, ClampPageSide(cw), units, dad::kLength);
        SetDlgItemMeasure(w, kHeight, ClampPageSide(ch), units, dad::kLength);
    }
    const Fixed bleed = ClampPageBleed(GetDlgItemMeasure(w, kBleed, units, dad::kLength));
    const Fixed height = ClampPageSide(GetDlgItemMeasure(w, kHeight, units, dad::kLength));
    const Fixed width = ClampPageSide(GetDlgItemMeasure(w, kWidth, units, dad::kLength));
    // The result is not needed: on an error DocInfo posts it and publishes the stored page again,
    // which puts the fields back.
    page->ApplyPageSetup(kind, IsLandscape(), width, height, bleed, custom);
    // The resolution goes with the fields only when the user touched it:
    // a document without one keeps none until it is chosen or typed.
    if (resolutionChanged_) {
        std::string typed;
        // While a selection is being reported, the edit part can still hold the former text, so a
        // chosen value is read from the list entry. The edit text is used when the user typed or
        // nothing is selected.
        if (resolutionTyped_ || GetDlgComboSel(w, kResolution) < 0)
            typed = plat::dlgItemText(w, kResolution);
        else
            typed = dad::ComboEntryText(w, kResolution, GetDlgComboSel(w, kResolution));
        // Cleared before the value is published, so it is handed over once. Typed text passes
        // through ResolutionFromText, where "300+50" gives 350 and 9000 ends at 8000. An empty
        // field changes nothing.
        resolutionChanged_ = resolutionTyped_ = false;
        if (!typed.empty())
            page->SetTargetResolution(ResolutionFromText(typed));
    }
}

// Returns non-zero for an event that is finished here; zero lets the procedure installed before
// ours see it too.
intptr_t DocInfoAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            // The window is recorded first because DocumentChanged and ShowOnSheet, called at the
            // end of this case, reach the controls through GetDialogWindow.
            SetWindowObject(e.window, this);
            SetDialogWindow(e.window);
            if (!menu_)
                menu_ = LoadPanelMenu(e.window, kOptions, kMenu);
            if (!overviewMenu_)
                overviewMenu_ = LoadPanelMenu(e.window, 0, kMenu);
            if (plat::WindowId overview = plat::dlgItem(e.window, kOverview); overview != overviewWindow_) {
                InstallPageOverview(this, overview);
                overviewWindow_ = overview;
            }
            showing_ = true;
            // Filled only while empty, so a repeated InitDialog does not double the entries. Texts
            // are numbered from 1 and the first empty one ends the list.
            if (plat::sendDlgItem(e.window, kResolution, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0) <= 0)
                for (int32_t item = 1;; ++item) {
                    const std::string text = LoadLanguageListString(20232, item);
                    if (text.empty())
                        break;
                    // The list is shared with the screen rulings; only
                    // resolutions a printer can have are offered.
                    int32_t value = 0;
                    // Only the leading digits are read, so text after the number does not matter.
                    // An entry of 60 is left out, one of 300 is kept.
                    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                    (void)end;
                    if (ec == std::errc() && value >= kMinTargetResolution && value <= kMaxTargetResolution)
                        dad::AddComboString(e.window, kResolution, text);
                }
            showing_ = false;
            DocInfo* page = Page();
            DocMan* document = page ? DocManFromManager(page) : nullptr;
            if (!document)
                document = GetCurrentDocMan();
            // The list needs the document's named sizes before ShowOnSheet selects one of them by
            // name.
            DocumentChanged(document);
            if (page)
                page->ShowOnSheet(this);
            return 0;
        }
        case plat::Ev::Destroy:
            // The window is forgotten only if it is the one being destroyed, so a late event of an
            // earlier window cannot detach the present one.
            if (GetDialogWindow() == e.window)
                SetDialogWindow(0);
            return 0;
        case plat::Ev::ShowWindow:
            // The tab shown follows the current document and shows its page
            // again; hidden, it stops following.
            if (e.window == GetDialogWindow())
                if (DocInfo* page = Page()) {
                    OPtr<DocInfo> hold(page);
                    if (e.wparam) {
                        // Attaching comes first so that the page shown next is that of the
                        // document now current.
                        page->AttachDocument();
                        page->ShowOnSheet(this);
                        // The tab brought forward in the active panel hands
                        // the keyboard to the overview, so arrow keys and the
                        // space bar reach it; a panel shown behind another
                        // window (restored at start, or opened from a menu)
                        // leaves the keyboard where it is.
                        const plat::WindowId active = plat::activeWindow();
                        if (active && (active == e.window || plat::isChild(active, e.window)))
                            if (plat::WindowId overview = plat::dlgItem(e.window, kOverview))
                                plat::setFocus(overview);
                    } else {
                        page->Hide();
                    }
                }
            return 0;
        case plat::Ev::DrawItem:
            if (auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam)) {
                const uint32_t id = item->ctlId;
                if (id == kModeWhole || id == kModeFifth || id == kModeFifteenth) {
                    // The overview modes have the same numbers as their buttons, so the current
                    // mode names the button to draw pressed.
                    DrawIconButton(*item, 13, 13, uint32_t(GetOverviewMode()), false);
                    return 1;
                }
                if (id == kPortrait || id == kLandscape) {
                    DrawIconButton(*item, 13, 13, IsLandscape() ? kLandscape : kPortrait, false);
                    return 1;
                }
            }
            return 0;
        case plat::Ev::User:
            if (e.code == kMsgPanelHelpRequest) {
                ShowHelpTopic(119);
                return 1;
            }
            if (e.code == kMsgSheetGroupMenu) {
                DocInfo* page = Page();
                DocMan* document = page ? DocManFromManager(page) : nullptr;
                if (!document)
                    document = GetCurrentDocMan();
                // Without a document or a loaded menu this is 0. PrepareMenu then does nothing,
                // and the group menu is tracked without the page's items.
                plat::MenuId sub = document && menu_ ? plat::subMenu(menu_, 0) : 0;
                PrepareMenu(sub, true);
                TrackSheetGroupMenu(GetSheet(), e.window, sub, plat::cursorPos());
                return 1;
            }
            if (e.code == kMsgSheetWarning) {
                ShowSheetWarning(GetSheet());
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            // Notes caused by the sheet's own filling end here. Each place that fills controls
            // sets the flag before and clears it after.
            if (showing_)
                return 0;
            const uint32_t note = plat::hiWord(e.wparam);
            plat::WindowId w = e.window;
            switch (e.code) {
            case kOptions:
                if (note == plat::BN_CLICKED) {
                    PrepareMenu(menu_ ? plat::subMenu(menu_, 0) : 0, false);
                    TrackPanelMenu(w, kOptions, menu_, 0);
                }
                return 1;
            case kSizeList:
                if (note == plat::CBN_DROPDOWN) {
                    // Remembered when the list opens, because by the time a choice is reported the
                    // former selection is gone. With a page at position 3, choosing entry 11 sets
                    // the list back to 3 and then opens the custom sizes dialog.
                    sizeAtDrop_ = GetDlgComboSel(w, kSizeList);
                } else if (note == plat::CBN_SELCHANGE) {
                    const int32_t chosen = GetDlgComboSel(w, kSizeList);
                    if (chosen == dad::kSeparator || chosen == dad::kCustomSizesEntry) {
                        // Neither is a size: the list goes back to the page's.
                        const int32_t back = sizeAtDrop_ >= 0 ? sizeAtDrop_ : DocPageListPosition(kind_);
                        showing_ = true;
                        SetDlgComboSel(w, kSizeList, back);
                        showing_ = false;
                        if (chosen == dad::kCustomSizesEntry) {
                            RunCustomSizes();
                            // The list was filled again; the choice stays.
                            showing_ = true;
                            // The dialog may have removed named sizes and made the list shorter,
                            // so the former position is selected only if it still exists.
                            if (back < plat::sendDlgItem(w, kSizeList, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0))
                                SetDlgComboSel(w, kSizeList, back);
                            showing_ = false;
                        }
                        return 1;
                    }
                    EnableCustomSizeEdits();
                    // The web-page size is a screen: it turns landscape,
                    // which applies as the landscape button does. Other
                    // sizes apply when chosen from the list itself, not
                    // while it is stepped through from elsewhere.
                    if (chosen == dad::kWebPagePosition) {
                        SetLandscape(true);
                        ApplyPageFields();
                    } else if (plat::focus() == plat::dlgItem(w, kSizeList)) {
                        ApplyPageFields();
                    }
                }
                return 1;
            case kPortrait:
            case kLandscape:
                if (note == plat::BN_CLICKED) {
                    SetLandscape(e.code == kLandscape);
                    ApplyPageFields();
                }
                return 1;
            case kWidth:
            case kHeight:
                // The focus test tells typing from values written by the program. A size typed
                // over a listed one is no longer that size, so the list moves to the own size; the
                // page itself does not change until the fields are applied.
                if (note == plat::EN_CHANGE && plat::focus() == plat::dlgItem(w, e.code) &&
                    GetDlgComboSel(w, kSizeList) != dad::kCustomPosition) {
                    showing_ = true;
                    SetDlgComboSel(w, kSizeList, dad::kCustomPosition);
                    showing_ = false;
                    EnableCustomSizeEdits();
                }
                return 1;
            case kResolution:
                if (note == plat::CBN_EDITCHANGE) {
                    // Typing only marks the resolution. It goes to the document with the next
                    // ApplyPageFields, so half a number such as 30 on the way to 300 is not
                    // applied by itself.
                    resolutionTyped_ = resolutionChanged_ = true;
                } else if (note == plat::CBN_SELCHANGE) {
                    // A value picked from the list is complete, so it is applied at once and read
                    // from the entry instead of the edit text.
                    resolutionTyped_ = false;
                    resolutionChanged_ = true;
                    ApplyPageFields();
                }
                return 1;
            case kAddPagesItem:
            case kDuplicatePageItem:
            case kRemovePageItem:
            case kNewMasterItem:
            case kReleaseMasterItem:
            case kConvertToMasterItem:
                MenuCommand(e.code);
                return 1;
            case kMasterList:
                // Opened, the list names the document's master pages as
                // they are now.
                if (note == plat::CBN_DROPDOWN) {
                    DocInfo* page = Page();
                    DocMan* document = page ? DocManFromManager(page) : nullptr;
                    showing_ = true;
                    // Filled under the flag, and from the current document when the page follows
                    // none.
                    FillMasterList(document ? document : GetCurrentDocMan());
                    showing_ = false;
                }
                if (note == plat::CBN_SELCHANGE)
                    if (DocInfo* page = Page()) {
                        OPtr<DocInfo> hold(page);
                        const int32_t position = GetDlgComboSel(w, kMasterList);
                        // False also covers a master page the target pages already use, so filling
                        // the list again shows the real state instead of the failed choice.
                        if (!page->ApplyMasterPageAt(position)) {
                            // Nothing changed: the list shows the page's own.
                            DocMan* document = DocManFromManager(page);
                            FillMasterList(document ? document : GetCurrentDocMan());
                        }
                    }
                return 1;
            case kEditMaster:
                if (note == plat::BN_CLICKED)
                    if (DocInfo* page = Page()) {
                        OPtr<DocInfo> hold(page);
                        page->EditMasterPage(GetDlgComboSel(w, kMasterList));
                    }
                return 1;
            case kModeWhole:
            case kModeFifth:
            case kModeFifteenth:
                if (note == plat::BN_CLICKED) {
                    DocInfo* page = Page();
                    DocMan* document = page ? DocManFromManager(page) : nullptr;
                    // The button's id is passed on as the mode itself. The three buttons are
                    // redrawn afterwards because DrawItem asks for the mode.
                    SetOverviewMode(int32_t(e.code), document);
                    for (uint32_t id : {kModeWhole, kModeFifth, kModeFifteenth})
                        plat::invalidate(plat::dlgItem(w, id), static_cast<const plat::Rect*>(nullptr), true);
                    PageListChanged();
                    // The two closer modes hand the keyboard to the overview; the whole view
                    // leaves it where it is.
                    if (e.code != kModeWhole)
                        plat::setFocus(plat::dlgItem(w, kOverview));
                }
                return 1;
            case plat::IDOK:
                // Enter in a field arrives as IDOK. It applies what was typed, resolution
                // included, and then returns to the frame window.
                ApplyPageFields();
                ActivateFrameWindow();
                return 1;
            default:
                return 0;
            }
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // An exception must not travel through the window procedure that called us. The event
        // counts as not handled and goes on to the earlier procedure.
        return 0;
    }
}

}  // namespace iw
