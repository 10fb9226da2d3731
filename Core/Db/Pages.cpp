#include "Core/Db/Pages.h"

#include <algorithm>
#include <utility>

#include "Core/Db/ContainerServices.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "text/VMpObj.h"

namespace iw {

namespace {

// Millimetres to 16.16 points at 72 / 25.4 points per millimetre, nearest.
constexpr Fixed Mm(int32_t mm) {
    return static_cast<Fixed>((int64_t{mm} * 72 * 65536 * 10 + 127) / 254);
}

constexpr Fixed Pt(int32_t pt) {
    return pt * kFixedOne;
}

bool JapaneseEdition() {
    return Runtime::Get().editionCode == 1;
}

}  // namespace

void PaperSize(int32_t kind, bool landscape, Fixed* width, Fixed* height) {
    Fixed w = *width;
    Fixed h = *height;
    switch (kind) {
    case kPaperCallersSize:
    case kPaperCustom:
        return;
    case 3:
    case 4:
        w = Mm(210), h = Mm(297);
        break;
    case 5:
        w = JapaneseEdition() ? Mm(182) : Mm(176);
        h = JapaneseEdition() ? Mm(257) : Mm(250);
        break;
    case 6:
        w = Pt(612), h = Pt(1008);
        break;
    case 7:
        w = Mm(297), h = Mm(420);
        break;
    case 8:
        w = Mm(148), h = Mm(210);
        break;
    case 9:
        w = JapaneseEdition() ? Mm(257) : Mm(250);
        h = JapaneseEdition() ? Mm(364) : Mm(353);
        break;
    case 10:
        w = Pt(792), h = Pt(1224);
        break;
    case 12:
        w = Pt(400), h = Pt(550);
        break;
    default:
        w = Pt(612), h = Pt(792);
        break;
    }
    if (landscape)
        std::swap(w, h);
    *width = w;
    *height = h;
}

VMpObj* NewPageRecord(int32_t kind, Fixed bleed, bool landscape, Fixed width, Fixed height, Object* customPaper) {
    return NewObjectWith<VMpObj>([&](VMpObj& page) {
        Fixed w = width;
        Fixed h = height;
        PaperSize(kind, landscape, &w, &h);
        for (TagId id : {tag::kPageX, tag::kPageY, tag::kPagePrintX, tag::kPagePrintY, tag::kPagePlacementX,
                         tag::kPagePlacementY, tag::kPagePlacedX, tag::kPagePlacedY})
            PutTagFixed(&page, id, 0);
        PutTagFixed(&page, tag::kPageWidth, w);
        PutTagFixed(&page, tag::kPageHeight, h);
        PutTagInt(&page, tag::kPageKind, kind);
        PutTagFixed(&page, tag::kPageBleed, bleed);
        if (kind == kPaperCustom && customPaper)
            PutTagObject(&page, tag::kPageCustomPaper, customPaper);
        if (const auto createGuides = GetContainerServices().createPageGuides)
            createGuides(&page);
    });
}

FixedRect PageGetRect(const Object* page) {
    const Fixed x = GetTagFixed(page, tag::kPageX);
    const Fixed y = GetTagFixed(page, tag::kPageY);
    return FixedRect{x, y, x + GetTagFixed(page, tag::kPageWidth), y + GetTagFixed(page, tag::kPageHeight)};
}

void PageBoundRect(Object* page) {
    if (!page)
        return;
    for (TagId id : {tag::kPageX, tag::kPageY, tag::kPageWidth, tag::kPageHeight}) {
        const Fixed value = GetTagFixed(page, id);
        const Fixed bounded = std::clamp(value, -kMaxPageCoordinate, kMaxPageCoordinate);
        if (bounded != value)
            PutTagFixed(page, id, bounded);
    }
}

FixedRect PageListBounds(const MList* pages) {
    FixedRect bounds{};
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        const FixedRect r = PageGetRect(pages->At(i));
        if (i == 0) {
            bounds = r;
            continue;
        }
        bounds.x0 = std::min(bounds.x0, r.x0);
        bounds.y0 = std::min(bounds.y0, r.y0);
        bounds.x1 = std::max(bounds.x1, r.x1);
        bounds.y1 = std::max(bounds.y1, r.y1);
    }
    return bounds;
}

void PageSetMasterInstance(Object* page, Object* instance) {
    PutTagObject(page, tag::kPageGuideGroup, instance);
}

}  // namespace iw
