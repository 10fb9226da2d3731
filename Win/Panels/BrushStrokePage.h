#pragma once
// The stroke page of brush strokes (editor class 518, the stroke switcher's
// page whenever the selection's stroke is a brush stroke). BrushLineEdit is
// its model side: it shows a brush stroke and builds one from the page.
// BrushLineEditAide (519) is its window side, template 20525 (20575 inside
// the graphic-style dialog): the options button (100, menu 20259), the
// document's brushes in combo 101, the chosen brush's preview (102) and the
// scale in whole percent (103). The options menu duplicates (202), deletes
// (201), imports (204) and exports (205) brushes; new and edit (200, 203)
// open the brush editing dialog (BrushEditDialog.h).

#include <cstdint>
#include <string>

#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/Object.h"
#include "Win/Panels/InspectorPages.h"

namespace iw {

class Brush;
class Element;
class MList;

inline constexpr int32_t kBrushStrokeTemplate = 20525, kBrushStrokeStyleTemplate = 20575, kBrushStrokeMenu = 20259;
inline constexpr uint32_t kBrushPageOptions = 100, kBrushPageCombo = 101, kBrushPagePreview = 102,
                          kBrushPageScale = 103;
inline constexpr uint32_t kBrushMenuNew = 200, kBrushMenuDelete = 201, kBrushMenuDuplicate = 202,
                          kBrushMenuEdit = 203, kBrushMenuImport = 204, kBrushMenuExport = 205;

// The brush file dialogs of the shell (Win/Shell/BrushFileDialogs.h), which
// the page's menu opens; each answers whether something was written or
// imported. Installed at start-up.
struct BrushFileHooks {
    bool (*exportBrushes)(MList* brushes) = nullptr;
    bool (*importBrushes)(MList* target, const std::string& path) = nullptr;
};
void SetBrushFileHooks(const BrushFileHooks& hooks);
const BrushFileHooks& GetBrushFileHooks();

// The scale typed as whole percent: 0 is 1 %, more than 400 is 400 %; the
// 16.16 factor (n / 100, rounded up by half a unit).
Fixed BrushScaleFromPercent(uint32_t percent);

class BrushLineEdit : public LineEd {
    IW_OBJECT_CLASS(BrushLineEdit, classid::kBrushLineEdit)
public:
    BrushLineEdit() = default;
    // A brush stroke: its brush chosen in the combo and its scale shown;
    // anything else changes nothing.
    void SetAttribute(Object* stroke) override;
    // A brush stroke of the chosen brush and scale; null without a brush.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kBrushLineEditAide; }
    Object* CreateAide() override;
};

// While shown the page observes the document's brush list, so a brush
// added, removed or renamed anywhere (a dialog, undo, an import) is in the
// combo at once.
class BrushLineEditAide : public LineEdAide, public IBrushListNotify {
    IW_OBJECT_CLASS(BrushLineEditAide, classid::kBrushLineEditAide)
public:
    BrushLineEditAide() = default;
    ~BrushLineEditAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void Shown() override;
    void Hidden() override;

    // An item of the brush's name appended; the item of the brush deleted;
    // the item of the brush given its current name in place.
    void BrushAdded(Object* brush) override;
    void BrushRemoved(Object* brush) override;
    void BrushChanged(Object* brush) override;
    BrushList* ObservedList() const { return observed_.get(); }

    Brush* GetSelectedBrush() const;
    Fixed GetScale() const;
    // The combo holds the current document's brushes again, the first (or
    // the one chosen before) selected.
    void FillBrushCombo();
    void ShowStroke(Object* stroke);
    void UpdatePreview();
    // Runs a command of the options menu; false for other ids.
    bool RunMenuCommand(uint32_t id);
    void PrepareMenu(plat::MenuId menu);
    Element* Preview() const { return preview_.get(); }

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override;

private:
    MList* BrushListOf() const;
    void Observe(BrushList* list);
    intptr_t ItemOf(Object* brush) const;
    OPtr<BrushList> observed_;  // the list observed (retained)
    OPtr<Element> preview_;
    plat::MenuId menu_ = 0;
};

}  // namespace iw
