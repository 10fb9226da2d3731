#pragma once
// Rectangles of the row (RowRect) filled with artwork of their own: a tiled
// fill's tile and a lens's snapshot, which the damaged-document tests
// exchange with the elements of other holders.

#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/TileFill.h"
#include "ElemTestUtil.h"
#include "OneLayerDocument.h"
#include "Core/Render/LensEffects.h"

namespace iw::test {

// The i-th rectangle of the row, filled with a tiled fill of the tile.
inline OPtr<Path> TileFilledRect(int i, Element* tile) {
    OPtr<TileFill> fill(NewTileFill());
    fill->SetObjectProp(PropName(Prop::kTile), 0, tile);
    OPtr<Path> rect = RowRect(i);
    SetFill(rect.get(), fill.get());
    return rect;
}

// The i-th rectangle of the row, filled with a half-transparent red lens
// showing a snapshot of the group.
inline OPtr<Path> LensFilledRect(int i, Group* snapshot) {
    OPtr<LensFill> lens(NewLensFill());
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    lens->InitNew(kLensTransparency, red.get(), kFixedOne / 2, 0, 0, kLensSnapshot, false);
    lens->SetSnapshot(snapshot);
    OPtr<Path> rect = RowRect(i);
    SetFill(rect.get(), lens.get());
    return rect;
}

}  // namespace iw::test
