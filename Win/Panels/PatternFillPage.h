#pragma once
// The pattern fill page PatFlEd and the pattern editor: an enlarged 8 by 8
// grid (204) painted with the mouse (a drag from a white cell paints ink,
// from an ink cell white), a 1:1 preview (205), six swatches (210 ... 215)
// of the stock library ("DATA" 1000 of the language resources: byte 0 the
// count, byte 1 unused, 8 bytes a pattern) paged by scroll bar 206, clear
// (202), invert (203) and the colour well (201). The editor's state is
// process-wide, one grid and one saved copy per variant (fill and stroke);
// the pattern stroke page (PatternStrokePage.h) runs the stroke variant.
//
// Pattern bytes: one per row from the top, bit 7 the leftmost pixel, a set
// bit ink.

#include <array>
#include <cstdint>
#include <vector>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class PatternFill;

inline constexpr int32_t kMaxStockPatterns = 66;
using PatternBytes = std::array<uint8_t, 8>;

// The stock library read from the bytes of the resource (a count beyond the
// room or the data is cut to the whole patterns present); empty for fewer
// than two bytes.
std::vector<PatternBytes> ParseStockPatterns(const uint8_t* data, size_t size);
// The library of the language resources (reloaded at every sheet start).
const std::vector<PatternBytes>& StockPatterns();
// The pattern bytes the fill variant last saved.
PatternBytes FillPatternBytes();
PatternBytes StrokePatternBytes();

// What the pattern editor needs of the page aide whose sheet it runs on:
// the fill page's aide and the pattern stroke page's aide implement it
// alike. The colour and the shown attribute are retained by the aide.
class PatternEditorHost {
public:
    virtual Object* GetPatternColor() const = 0;
    virtual void SetPatternColor(Object* color) = 0;
    virtual Object* GetShownPatternAttribute() const = 0;
    virtual void SetShownPatternAttribute(Object* attribute) = 0;
    // The aide itself (its sheet window, its validity).
    virtual InspectorAide* EditorAide() = 0;
    // The stroke variant keeps its own copy and first visible pattern.
    virtual bool IsStrokeEditor() const = 0;
    // The page applies what the editor shows.
    virtual void ApplyEditedPattern() = 0;

protected:
    ~PatternEditorHost() = default;
};

// The items of the editor, the same in both variants' sheets.
namespace pattern_editor {
inline constexpr uint32_t kWell = 201, kClear = 202, kInvert = 203, kGrid = 204, kPreview = 205, kBar = 206,
                          kFirstSwatch = 210;
}

// Editor operations. A colour replaces the aide's colour, an attribute the
// shown one; with a sheet the well is refreshed and a given attribute's
// pattern loaded into the grid.
void SetShownPattern(PatternEditorHost* host, Object* color, Object* attribute);
// Well 201 takes the aide's colour when it has one.
void RefreshPatternWell(PatternEditorHost* host);
// Index -1 (or any outside the library): the shown attribute's pattern;
// the grid is then saved as the variant's copy.
void LoadPatternIntoEditor(PatternEditorHost* host, int32_t index);
void DrawStockSwatches(PatternEditorHost* host, int32_t first);
int32_t FirstVisibleStock(const PatternEditorHost* host);
// The cell at a point of the grid (false outside the 8 by 8 cells).
bool PatternCellAt(plat::Point at, int32_t* row, int32_t* column);
// The grid's window procedure: -1 for the events it leaves to the control.
intptr_t PatternGridEvent(PatternEditorHost* host, plat::Event& e);
// The sheet's start-up: the grid sized to whole cells, the preview and
// swatch clicks, the stock library, the scroll bar.
void StartPatternEditor(PatternEditorHost* host);
// The library's scroll bar; 0 for other events.
intptr_t PatternEditorScroll(PatternEditorHost* host, plat::Event& e);
// The well (201), clear (202) and invert (203); 0 for other items.
intptr_t PatternEditorCommand(PatternEditorHost* host, uint32_t id, uint32_t note);

class PatFlEd : public FillEd {
    IW_OBJECT_CLASS(PatFlEd, classid::kPatFlEd)
public:
    PatFlEd() = default;
    // With a fill the aide shows it; with none the page keeps what it shows.
    void SetAttribute(Object* fill) override;
    // A new PatternFill of the colour and the edited pattern.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kPatFlEdAide; }
    Object* CreateAide() override;
};

// The aide's colour and shown attribute, kept for the editor.
class PatternEditorState {
public:
    ~PatternEditorState();
    Object* Color() const { return color_; }
    void SetColor(Object* color);
    Object* Shown() const { return shown_; }
    void SetShown(Object* attribute);

private:
    Object* color_ = nullptr;  // retained
    Object* shown_ = nullptr;  // retained
};

class PatFlEdAide : public FillEdAide, public PatternEditorHost {
    IW_OBJECT_CLASS(PatFlEdAide, classid::kPatFlEdAide)
public:
    static constexpr int32_t kTemplate = 20508, kStyleTemplate = 20568;
    static constexpr uint32_t kWell = pattern_editor::kWell, kClear = pattern_editor::kClear,
                              kInvert = pattern_editor::kInvert, kGrid = pattern_editor::kGrid,
                              kPreview = pattern_editor::kPreview, kBar = pattern_editor::kBar,
                              kFirstSwatch = pattern_editor::kFirstSwatch;

    PatFlEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void WritePatternFill(PatternFill* fill);
    void ShowPatternFill(Object* fill);
    void SetShownPattern(Object* color, Object* attribute) { iw::SetShownPattern(this, color, attribute); }
    Object* GetPatternColor() const override { return state_.Color(); }
    void SetPatternColor(Object* color) override { state_.SetColor(color); }
    Object* GetShownPatternAttribute() const override { return state_.Shown(); }
    void SetShownPatternAttribute(Object* attribute) override { state_.SetShown(attribute); }
    InspectorAide* EditorAide() override { return this; }
    bool IsStrokeEditor() const override { return false; }
    void ApplyEditedPattern() override;
    void OnColorChanged(Object* color) override;
    void LoadPatternIntoEditor(int32_t index) { iw::LoadPatternIntoEditor(this, index); }
    void DrawStockSwatches(int32_t first) { iw::DrawStockSwatches(this, first); }
    int32_t FirstVisibleStock() const { return iw::FirstVisibleStock(this); }
    intptr_t GridEvent(plat::Event& e) { return PatternGridEvent(this, e); }
    bool CellAt(plat::Point at, int32_t* row, int32_t* column) const { return PatternCellAt(at, row, column); }

protected:
    void OnSheetInit() override { StartPatternEditor(this); }
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override { return PatternEditorScroll(this, e); }

private:
    PatternEditorState state_;
};

}  // namespace iw
