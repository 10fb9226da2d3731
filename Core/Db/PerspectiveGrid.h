#pragma once
// PerspectiveGrid: a one-, two- or three-point perspective drawing aid laid
// over a page: a horizon with vanishing points, a ground line, and three
// planes of grid lines (a floor, a left and a right wall) that converge on
// the vanishing points. Positions are kept relative to the page's left and
// bottom edges, so the grid moves with its page. Drawing and snapping work
// on the geometry computed for a page (PageGridRec) and on one line cache
// shared by every view and tool (GridLineCache).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Fileable.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class MList;
struct DrawInfo;

inline constexpr int32_t kGridNameSize = 260;
inline constexpr int32_t kGridNameDialogMax = 50;
inline constexpr Fixed kGridCellMin = 10 * kFixedOne;
inline constexpr Fixed kGridCellMax = 720 * kFixedOne;
inline constexpr uint16_t kGridLeftHidden = 0x1;
inline constexpr uint16_t kGridRightHidden = 0x2;
inline constexpr uint16_t kGridFloorHidden = 0x4;

// The grid's geometry on one page (computed, never stored).
struct PageGridRec {
    int16_t count = 1;
    int16_t flags = 0;
    Fixed cell = 108 * kFixedOne;
    FixedPoint vp1{}, vp2{}, vp3{};
    Fixed horizonY = 0;
    Fixed groundY = 0;
    FixedPoint leftFoot{}, rightFoot{};
    FixedRect bounds{};

    // 4 floor, 1 left wall, 2 right wall (see the grid's rules).
    int32_t VisibleParts() const;
    // Every value equal.
    bool SameAs(const PageGridRec& other) const;
};

class PerspectiveGrid : public Fileable {
    IW_OBJECT_CLASS(PerspectiveGrid, classid::kPerspectiveGrid)
    IW_CLONEABLE(PerspectiveGrid)
public:
    // One vanishing point, cell 108, the three default colours, no name,
    // positions zero.
    PerspectiveGrid();

    // The name (NUL-terminated, reading refuses (4) a name without NUL in
    // its 260 bytes), eleven 16-bit values (count, flags, the nine colour
    // components), nine 32-bit values (the positions, then the cell).
    void FileFields(NoteableStream& stream) override;

    void GetGeometry(const FixedRect& page, PageGridRec* out) const;
    // The geometry's bounds with VP1, widened by 8 margins on every side.
    void GetDrawBounds(const FixedRect& page, Fixed margin, FixedRect* out) const;
    void Draw(DrawInfo& context, const FixedRect& page) const;
    // Names, flags, counts, cells and colours equal (not the positions).
    bool SameSettings(const PerspectiveGrid* other) const;
    // The settings and the positions equal: every field the grid files.
    bool SameFields(const PerspectiveGrid* other) const;

    const char* GetName() const { return name_; }
    // Cut to 259 characters.
    void SetName(const std::string& name);
    int16_t GetCount() const { return count_; }
    void SetCount(int16_t count) { count_ = count; }
    int16_t GetFlags() const { return flags_; }
    void SetFlags(int16_t flags) { flags_ = flags; }
    Fixed GetCell() const { return cell_; }
    void SetCell(Fixed cell) { cell_ = cell; }
    // 0 left, 1 right, 2 floor.
    const uint16_t* GetColor(int32_t which) const { return colors_[which]; }
    void SetColor(int32_t which, const uint16_t rgb[3]);

    // Positions relative to the page (x from the left, y from the bottom).
    Fixed vp1x = 0, vp2x = 0, vp3x = 0, vp3y = 0;
    Fixed horizon = 0, ground = 0, leftFootX = 0, rightFootX = 0;

protected:
    PerspectiveGrid(const PerspectiveGrid& other) = default;
    void SwapMembers(Object& other) override;

private:
    char name_[kGridNameSize]{};
    int16_t count_ = 1;
    int16_t flags_ = 0;
    Fixed cell_ = 108 * kFixedOne;
    uint16_t colors_[3][3]{};
};

// A default grid with the name, placed on the page (-108 when memory runs
// out).
PerspectiveGrid* NewPerspectiveGrid(const std::string& name, const FixedRect& page);

// --- Line geometry
// x on the line through a and b at y (a's x for a horizontal line).
Fixed LineXAtY(FixedPoint a, FixedPoint b, Fixed y);
Fixed LineYAtX(FixedPoint a, FixedPoint b, Fixed x);
// The intersection, in doubles; false when parallel or 17000 points or
// more from the origin.
bool IntersectLines(FixedPoint a1, FixedPoint a2, FixedPoint b1, FixedPoint b2, FixedPoint* out);
// Values from b towards c: evenly spaced ground lines seen in perspective
// with the horizon at c.
std::vector<Fixed> PerspectiveSeries(Fixed cell, Fixed start, Fixed limit);

// The program's line cache.
struct GridLineCache {
    PageGridRec geometry;
    Fixed tolerance = 0;
    std::vector<FixedPoint> floorA, floorB;
    std::vector<FixedPoint> leftLines, leftFeet;
    std::vector<FixedPoint> rightLines, rightFeet;

    void Build(int32_t mask);
    // Moves the point to the nearest grid intersection of the first plane
    // (left wall, right wall, floor) holding it. With near given nothing
    // moves: near tells whether the point lies within the tolerance of a
    // line, and the answer is false.
    bool Snap(FixedPoint* point, bool* near = nullptr) const;
};

// Keeps the cache when built for an equal geometry (storing the
// tolerance), else rebuilds it; the cache.
GridLineCache& EnsureGridLineCache(const PageGridRec& geometry, Fixed tolerance);
void FreeGridLineCache();
// The cache when one exists, else null.
GridLineCache* PeekGridLineCache();

// Grids shown and "SnapToGrid" yes.
bool PerspectiveSnapEnabled(DocMan* document);

// The base name (standard name 78) followed by the first number no grid of
// the list has.
std::string MakeNewGridName(MList* grids);
// The copy prefix (standard name 12) and the source's name, then "(2)",
// "(3)" ... until unique; stored in copy.
void MakeGridCopyName(PerspectiveGrid* copy, const PerspectiveGrid* source, MList* grids);

}  // namespace iw
