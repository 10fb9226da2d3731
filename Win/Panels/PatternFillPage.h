#pragma once
// The pattern fill page PatFlEd and the pattern editor: an enlarged 8 by 8
// grid (204) painted with the mouse (a drag from a white cell paints ink,
// from an ink cell white), a 1:1 preview (205), six swatches (210 ... 215)
// of the stock library ("DATA" 1000 of the language resources: byte 0 the
// count, byte 1 unused, 8 bytes a pattern) paged by scroll bar 206, clear
// (202), invert (203) and the colour well (201). The editor's state is
// process-wide, one grid and one saved copy per variant (fill and stroke).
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

class PatFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(PatFlEdAide, classid::kPatFlEdAide)
public:
    static constexpr int32_t kTemplate = 20508, kStyleTemplate = 20568;
    static constexpr uint32_t kWell = 201, kClear = 202, kInvert = 203, kGrid = 204, kPreview = 205, kBar = 206,
                              kFirstSwatch = 210;

    PatFlEdAide() = default;
    ~PatFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void WritePatternFill(PatternFill* fill);
    void ShowPatternFill(Object* fill);
    void SetShownPattern(Object* color, Object* attribute);
    Object* GetPatternColor() const { return color_; }
    Object* GetShownPatternAttribute() const { return shown_; }
    void OnColorChanged(Object* color) override;
    // Index -1 (or any outside the library): the shown attribute's pattern.
    void LoadPatternIntoEditor(int32_t index);
    void DrawStockSwatches(int32_t first);
    int32_t FirstVisibleStock() const;
    intptr_t GridEvent(plat::Event& e);
    // The cell at a point of the grid (false outside the 8 by 8 cells).
    bool CellAt(plat::Point at, int32_t* row, int32_t* column) const;

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override;

private:
    void RefreshWell();
    void DrawPreview();
    void PaintGrid(plat::WindowId grid);
    void ApplyPage();
    Object* color_ = nullptr;  // retained
    Object* shown_ = nullptr;  // retained
};

}  // namespace iw
