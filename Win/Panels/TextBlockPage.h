#pragma once
// The text block page of the object inspector (TFBlkEd, class 392; aide
// TFBlkEdAide, 393): template 20228 with a button per sheet over three
// sheets nested in it, the frame (30025: border, position, size, insets,
// automatic sizing), columns and rows (30026) and copyfit (30027), the
// last two sharing the controls of the text attributes panel's pages.
//
// The page shows the block's tags in page units under its transform
// (TextFormatter::ApplyScaleToTags) and stores them back without it; every
// apply is one AssocCmd on a copy of the block (ElemEd::Apply, item 44)
// that ends with the block marked for recomposition (tag 4850). A block
// with a shape path edits its path insets and has no automatic sizing.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class KUISheet;
class TextFormatter;

inline constexpr int32_t kTextBlockPageTemplate = 20228;
inline constexpr int16_t kFrameSheet = 30025, kBlockColumnsSheet = 30026, kBlockCopyfitSheet = 30027;

namespace textblockpage {
inline constexpr uint32_t kBorder = 804, kLeft = 805, kTop = 806, kWidth = 807, kHeight = 808,
                          kInsetLeft = 809, kInsetTop = 810, kInsetRight = 811, kInsetBottom = 812,
                          kAutoWidth = 31200, kAutoHeight = 31201;
}  // namespace textblockpage

class TFBlkEd : public ElemEd {
    IW_OBJECT_CLASS(TFBlkEd, classid::kTFBlkEd)
public:
    TFBlkEd() = default;
    void SetElement(Element* element) override;
    // The sheet's values into the copy, its bounds invalidated, a text in
    // a path's shape rebuilt, tag 4850 set.
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override { return classid::kTFBlkEdAide; }
    // -108 when memory runs out; a half-built aide is freed.
    Object* CreateAide() override;
};

class TFBlkEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(TFBlkEdAide, classid::kTFBlkEdAide)
public:
    TFBlkEdAide() = default;
    // The sheets stop calling the aide before its sheet goes.
    ~TFBlkEdAide() override;
    // Loads template 20228 into the element switcher's sheet.
    VeltoAide* InitAide(int32_t classId) override;
    // Without a unit handler or a live window nothing happens.
    void LoadFromElement(TextFormatter* block);
    void StoreToElement(TextFormatter* block);
    // True when it switched; an id the page does not know changes nothing.
    bool ShowSheet(int16_t sheetId);
    // The fields of the sheet shown, read in the old unit, shown in the
    // new one.
    void SetTarget(Object* units) override;
    bool TakeDirtyFlag();
    int16_t ShownSheet() const { return sheet_; }
    // The window of the sheet shown (0 when none).
    plat::WindowId SheetWindow() const;
    intptr_t SubSheetEvent(int16_t sheetId, plat::Event& e);

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    void LoadSubSheets();
    void LoadFrame(plat::WindowId w, TextFormatter* block);
    void StoreFrame(plat::WindowId w, TextFormatter* block);
    void PaintToggles(plat::WindowId w);
    void Apply();

    int16_t sheet_ = -1;
    int32_t flowOrder_ = 30028;
    bool pending_ = false;
    TextFormatter* block_ = nullptr;  // not retained: the block shown
};

// The sheet the page shows first: the one shown last (the frame the first
// time).
int16_t LastTextBlockSheet();
// The process-wide automatic-sizing toggles (bit 1 width, bit 2 height).
int32_t TextBlockAutoToggles();
void ResetTextBlockPageForTesting();

}  // namespace iw
