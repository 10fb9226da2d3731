#pragma once
// Tiled fills: a piece of artwork, the tile, repeated over the inside of a
// figure. TileProc holds the tile (owned) and its placement: a matrix,
// scales, an offset and an angle; TileFill is the concrete fill. The tile's
// bounds, scaled and rotated, define a grid of copies that covers the
// figure, clipped to it. On paper the tile is defined once before the pages
// as a PostScript pattern named by the emitter's tile index
// (PSEmitter::AddTileFill); under a colour-changing lens every copy is
// written out instead.
//
// A tile whose artwork holds the same tiled fill again (possible in a file)
// is drawn and written once: met again inside itself it draws and writes
// nothing.

#include <cstdint>

#include "Core/Paint/Procedure.h"

namespace iw {

class Xform;

// The layout of the tile grid for one drawing or output.
struct TileLayout {
    Element* tile = nullptr;
    Fixed scaleX = kFixedOne, scaleY = kFixedOne;
    Fixed offsetX = 0, offsetY = 0;
    Fixed angle = 0;                      // normalised
    FixedMatrix matrix = kIdentityMatrix;  // tile space to page space
    Fixed width = 0, height = 0;          // of the tile's bounds
    int16_t columns = 0, rows = 0;
    FixedRect bounds{};                   // the tile's bounds
    FixedRect figureBounds{};             // the figure's bounds in tile space
    Fixed stepX = 0, stepY = 0;           // page-space steps (at least 1.0)
    Fixed cellX = 0, cellY = 0;           // the steps in tile space
};

// The angle rounded to tenths of a degree and reduced into 0 .. 359.9.
Fixed NormalizeTileAngle(Fixed angle);

class TileProc : public Procedure {
    IW_OBJECT_CLASS(TileProc, classid::kTileProc)
    IW_CLONEABLE(TileProc)
public:
    TileProc() = default;
    // Releases the tile and the placement.
    ~TileProc() override;

    // Placement and tile, word 1 and word 2 (one-element arrays each), then
    // the scales, offsets and angle as one array of five. A tile read that
    // a holder other than fills has is refused (4, ClaimReadElement).
    void FileFields(NoteableStream& stream) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The tile duplicated for the target document and registered there.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // The tile's inks over the whole page; with resources, the pattern
    // resource and the fill registered for a tile definition.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    // The tile painted columns x rows times on the grid, clipped to the shape.
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    // The tile pattern defined before the pages, or (under a colour lens,
    // or when no definition was written) every copy of the tile.
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    // Reads give "MultiValued"; writes are ignored.
    void AccessColor(Object** slot, int16_t index, bool read) override;
    void Reset() override;
    // A copy whose tile is a recomputed copy of the tile.
    Procedure* CloneAdjusted() override;
    // A copy with the transform added to the placement (itself for the
    // identity).
    Procedure* Transformed(const TransformRecord& transform) override;

    int32_t GetIntProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // The tile's PostScript pattern definition (written before the pages).
    virtual void RenderTile(PSEmitter* emitter);
    // The tile, the five values and the placement matrix. Writing a new tile
    // unregisters the old one from its document unless another tiled fill
    // of the procedure table holds it, and registers the new one.
    struct TileParams {
        Element* tile = nullptr;
        Fixed scaleX = kFixedOne, scaleY = kFixedOne, offsetX = 0, offsetY = 0, angle = 0;
        FixedMatrix placement = kIdentityMatrix;
    };
    virtual void AccessTileParams(bool read, TileParams* record);

    using Procedure::Init;
    // The values, no tile, identity placement.
    void Init(Fixed scaleX, Fixed scaleY, Fixed offsetX, Fixed offsetY, Fixed angle);
    FixedMatrix GetMatrix() const;
    Element* GetTile() const { return tile_; }
    // The grid for the figure (or, without one, the tile alone).
    TileLayout ComputeLayout(Element* figure) const;

protected:
    TileProc(const TileProc& other);
    void SwapMembers(Object& other) override;
    // Every copy of the tile written with the moves of template 31.
    void WriteEveryTile(PSEmitter* emitter, Element* figure, const TileLayout& layout);

    Xform* placement_ = nullptr;  // retained; null: identity
    Element* tile_ = nullptr;     // retained
    int32_t word1_ = 0, word2_ = 0;
    Fixed scaleX_ = kFixedOne, scaleY_ = kFixedOne;
    Fixed offsetX_ = 0, offsetY_ = 0;
    Fixed angle_ = 0;
};

class TileFill : public TileProc {
    IW_OBJECT_CLASS(TileFill, classid::kTileFill)
    IW_CLONEABLE(TileFill)
public:
    TileFill() = default;
    int16_t GetEditorId() override { return 417; }

protected:
    TileFill(const TileFill& other) = default;
};

// A new tiled fill (class id 419); -108 when memory runs out.
TileFill* NewTileFill();

// The drawing port's tile grid: the tile painted columns x rows times, cell
// (c, r) under the layout matrix moved by (c, r) tile-space steps, clipped
// to the shape.
void DrawTileGrid(DrawInfo& request, const FigureShape& shape, const TileLayout& layout);

// The PostScript name index of a tiled fill's pattern: its index with the
// emitter, as eight hexadecimal digits.
std::string TilePatternName(int32_t index);

}  // namespace iw
