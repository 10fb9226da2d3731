#pragma once
// The document page of the object inspector (group 4's "DocInfo" tab): the
// size, orientation and bleed of the current page and the document's target
// printer resolution. DocInfo follows the current document's board and keeps
// what it last heard (the page shown, the resolution, the master state);
// every change goes into the document as one undoable command.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class DocInfoAide;
class DocMan;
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

class DocInfo : public DocPanel {
    IW_OBJECT_CLASS(DocInfo, classid::kDocInfo)
public:
    DocInfo() = default;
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
    Shown shown_;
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
    static constexpr uint32_t kAddPagesItem = 101, kDuplicatePageItem = 102, kRemovePageItem = 103;

    DocInfoAide() = default;
    ~DocInfoAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override;
    void SetTarget(Object* units) override;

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

    plat::WindowId Window() const { return GetDialogWindow(); }
    intptr_t SheetEvent(plat::Event& e);

private:
    DocInfo* Page() const;
    void EnableCustomSizeEdits();
    void EnablePageControls();
    void ShowOrientation();
    void FillMasterList(DocMan* document);
    int32_t kind_ = 0;
    bool landscape_ = false, landscapeChoice_ = false;
    Fixed width_ = 0, height_ = 0, bleed_ = 0;
    Object* customSize_ = nullptr;  // held by the document's list
    int32_t masterState_ = 0;
    int32_t sizeAtDrop_ = -1;
    bool showing_ = false, resolutionTyped_ = false, resolutionChanged_ = false;
    plat::MenuId menu_ = 0;
};

// -108 when memory runs out.
DocInfo* NewDocInfo();

}  // namespace iw
