#pragma once
// The document page of the object inspector (group 4's "DocInfo" tab): the
// size, orientation and bleed of the current page and the document's target
// printer resolution. DocInfo follows the current document's board and keeps
// what it last heard (the page shown, the resolution, the master state);
// every change goes into the document as one undoable command.

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "Core/Db/SymbolEvents.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Panels/FreeSpace.h"
#include "Core/Math/FixedMath.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class DocInfoAide;
class DocMan;
class MList;
class MasterPageSymbolClass;
class Object;

// Raised when a changed page would leave -36..16128 points.
inline constexpr int32_t kPageOutOfRange = 34;
inline constexpr Fixed kPageAreaMin = -36 * kFixedOne, kPageAreaMax = 16128 * kFixedOne;
inline constexpr int32_t kMinTargetResolution = 72, kMaxTargetResolution = 8000;

// The page-size list's position of a page kind (0..13); -1 for kind 11,
// which is found by its name.
int32_t DocPageListPosition(int32_t kind);
// The kind of a list position 0..10; 11 (a named size) beyond.
int32_t DocPageKindOfPosition(int32_t position);
Fixed ClampPageSide(Fixed side);
Fixed ClampPageBleed(Fixed bleed);
// A typed resolution ("300+50" is 350), limited to -32767..32767 and then
// kept within 72..8000.
int32_t ResolutionFromText(std::string_view text);
// The stored text of a named page size: width and height in points with six
// decimals, C-form whatever the locale, then the name.
std::string FormatCustomPageSize(double width, double height, std::string_view name);
// 0 without a document or when the current page uses no master page, 1 in a
// master-page document, 2 when the current page uses a master page.
int32_t PageMasterState(DocMan* document);

// The pages the master-page commands act on: the page tool's selected
// pages when the page tool is current and has any, else the current page.
// A new list (not retained by the caller's OPtr until adopted).
MList* CollectTargetPages(DocMan* document);
// False unless the document is its own main document; true when a target
// page uses a master page (flag true) or uses none (flag false).
bool TargetPagesHaveMaster(DocMan* document, bool flag);
// The area added and duplicated pages are placed in: from the current
// page's left and top edges a fifth of the document bounds to the right and
// down, within the bounds; outside overview mode 31007 also within the
// active view's visible rectangle (that rectangle alone when they do not
// meet). Without pages the visible rectangle.
FixedRect ComputePlacementArea(DocMan* document, int32_t overviewMode);
// The first of the rectangle's corners (lower-left, upper-right,
// upper-left, lower-right) that lies less than 36 points on both axes from
// the same-order corner list of a page (pages in list order, the dragged
// page skipped) moves the rectangle onto that corner. False when none did.
bool SnapToPageCorners(MList* pages, Object* dragged, FixedRect* rect);

class DocInfo : public DocPanel, public ISymbolNotify {
    IW_OBJECT_CLASS(DocInfo, classid::kDocInfo)
public:
    DocInfo() = default;
    ~DocInfo() override;
    int32_t GetAideClassId() override { return classid::kDocInfoAide; }
    // -108 when memory runs out; a half-made aide is released.
    Object* CreateAide() override;
    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;

    // Gives the current page the kind, orientation, sides and bleed as one
    // command. Standard kinds take their own sides; the own size (0) and a
    // named size (11) are ordered by the orientation. Errors (34 outside the
    // page area, 46 overlapping another page) are posted and the current
    // page is published again so that what is shown is what is stored.
    // False on an error or without a document.
    bool ApplyPageSetup(int32_t kind, bool landscape, Fixed width, Fixed height, Fixed bleed, Object* customSize);
    // Removes the current page as one command (with what lies on its bleed
    // rectangle). Only with at least two pages and not in a master-page or
    // symbol document; with `ask`, a page holding anything is removed only
    // after a Yes. False when nothing was removed.
    bool RemoveCurrentPage(bool ask);
    // Publishes the resolution (kept within 72..8000) as TargetResolution.
    void SetTargetResolution(int32_t dpi);

    // Adds count pages (item 83) placed within the area; nothing in a
    // master-page or symbol document. False when nothing was added (the
    // error is posted).
    bool AddPages(int32_t count, int32_t kind, Fixed bleed, bool landscape, Fixed width, Fixed height,
                  const FixedRect& area, Object* customSize, Object* masterPage);
    // A copy of the current page in a free place of the area (item 86);
    // the page that was current stays current.
    bool DuplicateCurrentPage(const FixedRect& area);
    // The master-page commands of the page's menu and master list.
    bool NewMasterPage();
    // Position 0 is none, n the document's n-th master page; target pages
    // that use it already are left alone.
    bool ApplyMasterPageAt(int32_t position);
    bool ReleaseMasterPages();
    bool ConvertToMasterPages();
    // Opens master page position-1 in its edit window; its edit document.
    DocMan* EditMasterPage(int32_t position);

    // The page overview's drag: the free-space map of every other page
    // (0..16092 points), the constraint of the dragged rectangle (grid,
    // free space, other pages' corners, free space again) and the end.
    void BeginPageDrag(Object* page);
    void ConstrainPageDrag(FixedRect* rect);
    void ClearFreeSpace();
    bool HasFreeSpace() const { return dragging_; }
    // Makes the page current when (x, y) is its lower-left corner, else
    // moves it there (item 85) with what lies on it; zoom then fits the
    // active view to the current page.
    bool MoveOrSelectPage(Object* page, Fixed x, Fixed y, bool withElements, bool zoom);

    // Master pages came, went or were renamed: the master list again.
    void SymbolAdded(Object* library, Object* item) override;
    void SymbolRenamed(Object* item) override;
    void LibraryChanged(Object* library, Object* item) override;

    // What the page shows (from the last CurrentPage, Units or
    // TargetResolution it heard).
    struct Shown {
        int32_t kind = 0;
        bool landscape = false;
        Fixed width = 0, height = 0, bleed = 0;
        Object* customSize = nullptr;  // not retained
        int32_t masterState = 0;
        int32_t listPosition = 6;
        int32_t resolution = 0;
        bool enabled = false;
        bool pageListStale = false;
    };
    const Shown& GetShown() const { return shown_; }
    // Reads the current page and resolution again and shows them on the
    // sheet (when the sheet is made after the page started listening).
    void ShowOnSheet(DocInfoAide* aide);

private:
    // The document of the panel's board, else the current document.
    DocMan* Document();
    void ShowCurrentPage(DocMan* document);
    void ListenToLibrary(DocMan* document);
    void MasterPagesChanged(Object* item);
    Shown shown_;
    FreeSpace freeSpace_;
    bool dragging_ = false;
    Object* draggedPage_ = nullptr;  // not retained; during a drag
    std::vector<Object*> libraries_;  // symbol libraries listened to (not retained)
};

// The window side: sheet 25001 in the inspector's tabbed panel. It shows
// what DocInfo heard and hands every edit back to it as one command.
class DocInfoAide : public DialogAide {
    IW_OBJECT_CLASS(DocInfoAide, classid::kDocInfoAide)
public:
    static constexpr int32_t kTemplate = 25001, kMenu = 25003, kMasterNames = 30208, kSheetTexts = 25222;
    static constexpr uint32_t kOptions = 104, kOverview = 105, kSizeList = 1202, kPortrait = 31100,
                              kLandscape = 31101, kWidth = 1204, kHeight = 1203, kBleed = 1207,
                              kResolution = 1210, kMasterList = 1211, kEditMaster = 1212;
    // Items of menu 25003.
    static constexpr uint32_t kAddPagesItem = 101, kDuplicatePageItem = 102, kRemovePageItem = 103,
                              kNewMasterItem = 106, kReleaseMasterItem = 107, kConvertToMasterItem = 108;
    static constexpr uint32_t kModeWhole = 31005, kModeFifth = 31006, kModeFifteenth = 31007;

    DocInfoAide() = default;
    ~DocInfoAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;
    void SetTarget(Object* units) override;
    // The application board's IW4CompatPagePlacement: the overview again.
    void OnSelector8(Object* key, Object* value) override;

    bool IsLandscape() const { return landscapeChoice_; }
    void SetLandscape(bool flag);
    void ShowPage(int32_t kind, bool landscape, Fixed width, Fixed height, Fixed bleed, Object* customSize,
                  int32_t masterState);
    void SetResolution(int32_t dpi);
    // Refills the size list (the standard entries, then the document's
    // named sizes) and selects the current page's entry.
    void DocumentChanged(DocMan* document);
    void PageListChanged();
    // Reads the sheet's fields and applies them as one page change, then
    // the resolution.
    void ApplyPageFields();
    // Menu 101: the add-pages dialog started from the page shown; OK adds
    // the pages as one command. False for Cancel or when nothing was added.
    bool RunAddPages();
    // The custom page sizes dialog (25055).
    void RunCustomSizes();
    // Fills the master list again and selects the current page's master.
    void FillMasterList(DocMan* document);
    // Greys the items of the page's menu by the document and target pages;
    // all six without a document or in a master-page or symbol document
    // when forGroupMenu.
    void PrepareMenu(plat::MenuId sub, bool forGroupMenu);
    // A command of the page's menu (from Options, the group menu or the
    // overview's context menu).
    bool MenuCommand(uint32_t id);
    // The page shown (for the custom sizes dialog's new entry).
    Fixed ShownWidth() const { return width_; }
    Fixed ShownHeight() const { return height_; }
    plat::MenuId OverviewMenu() const { return overviewMenu_; }

    plat::WindowId Window() const { return GetDialogWindow(); }
    intptr_t SheetEvent(plat::Event& e);

private:
    DocInfo* Page() const;
    void EnableCustomSizeEdits();
    void EnablePageControls();
    void ShowOrientation();
    int32_t kind_ = 0;
    bool landscape_ = false, landscapeChoice_ = false;
    Fixed width_ = 0, height_ = 0, bleed_ = 0;
    Object* customSize_ = nullptr;  // held by the document's list
    int32_t masterState_ = 0;
    int32_t sizeAtDrop_ = -1;
    bool showing_ = false, resolutionTyped_ = false, resolutionChanged_ = false;
    plat::MenuId menu_ = 0, overviewMenu_ = 0;
    plat::WindowId overviewWindow_ = 0;  // the overview whose procedure is installed
    bool listensToApp_ = false;
};

// -108 when memory runs out.
DocInfo* NewDocInfo();

}  // namespace iw
