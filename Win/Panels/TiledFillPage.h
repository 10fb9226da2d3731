#pragma once
// The tiled fill page TilFlEd (417): the tile (a group of elements) shown
// in a preview (201), copied to the clipboard (202) and replaced by the
// clipboard's elements (203); the x and y scale in per cent (206, 207,
// 1 % ... 1000 %), the x and y offset (208, 209) in the document's units
// and the angle (2201, 0 ... 360) with its dial (2202). Each apply builds a
// new TileFill that the fill page base gives to the selection as one step.
//
// A copy, a paste and a turn of the dial apply; a typed scale, offset or
// angle takes effect with the next of those (leaving a field applies
// nothing). A paste refuses a selection holding a tiled fill (19), a lens
// fill (61), a placed EPS graphic (9) or a placed image (11), symbol
// instances checked through their symbols, and one whose box has no width
// or height (25); the page then keeps its tile.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class Element;

// The five numbers of a tiled fill.
struct TileValues {
    Fixed scaleX = kFixedOne, scaleY = kFixedOne;
    Fixed offsetX = 0, offsetY = 0;
    Fixed angle = 0;
};

// The error a paste of the element as a tile is refused with (the
// element's members first), 0 when none.
int32_t TilePasteRefusal(Element* element);

class TilFlEd : public FillEd {
    IW_OBJECT_CLASS(TilFlEd, classid::kTilFlEd)
public:
    TilFlEd() = default;
    // A tiled fill's tile and numbers; anything else: no tile, scales 1,
    // offsets 0, angle 0.
    void SetAttribute(Object* fill) override;
    // A new TileFill of the page's tile and numbers.
    OPtr<Object> BuildAttribute() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kTilFlEdAide; }
    Object* CreateAide() override;
    // The buttons: the tile to the clipboard; the clipboard's elements as
    // the tile. Each reports its errors and keeps the page as it was.
    void CopyTile();
    void PasteTile();
};

class TilFlEdAide : public FillEdAide {
    IW_OBJECT_CLASS(TilFlEdAide, classid::kTilFlEdAide)
public:
    static constexpr int32_t kTemplate = 20507, kStyleTemplate = 20567, kHelpTopic = 138;
    static constexpr uint32_t kPreview = 201, kCopy = 202, kPaste = 203, kScaleX = 206, kScaleY = 207,
                              kOffsetX = 208, kOffsetY = 209, kAngle = 2201, kDial = 2202;

    TilFlEdAide() = default;
    TilFlEdAide(const TilFlEdAide& other);
    ~TilFlEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    Element* GetTile() const { return tile_; }
    // Holds the tile (retained; null for none); the copy button follows.
    void SetTile(Element* tile);
    // False (values untouched) without a window.
    bool GetValues(TileValues* values);
    void ShowValues(const TileValues& values);
    // Whether the clipboard holds elements: the paste button follows.
    void SetPasteAvailable(bool available);
    bool IsPasteAvailable() const { return pasteAvailable_; }

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    void PaintPreview(plat::WindowId preview);

    Element* tile_ = nullptr;  // retained
    bool pasteAvailable_ = false;
};

// Whether the application's clipboard holds elements.
bool PasteboardHoldsElements();

}  // namespace iw
