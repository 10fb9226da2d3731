// What a lens shows: the objects beneath it gathered as copies relative to
// the lens centre, snapshots that freeze them, the services of the plug-in
// document walk (the magnify list and the transformed-contents cache) and
// the colour of an image pixel under a point.

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/AppShell.h"
#include "Core/Paint/LensEffects.h"

namespace iw {

namespace lenscontents_detail {

// The document's whole pasteboard: a lens area outside it gathers nothing.
constexpr Fixed kPasteboardLimit = 32000 * kFixedOne;

// Process state of the runtime object, so that a reset of the runtime
// also lets go of the frozen copies the cache holds.
struct LensContentsState : RuntimeState {
    // The area of the latest gathering, after any shift to the lens centre; CollectObjectsUnder
    // writes it even when the gathering then comes out empty.
    FixedRect lensArea{};
    // Borrowed pointers to the callers' amounts, outermost first. An amount must stay alive until
    // its pop, and its value is read when the matrix is asked for, not when it is pushed.
    std::vector<const Fixed*> magnify;
    // Pairs of a frozen copy and its contents, both held. Holding the copy keeps its address from
    // being reused, so comparing pointers is enough to find an entry.
    std::vector<std::pair<OPtr<Element>, OPtr<Object>>> cache;
};

LensContentsState& TheLensContentsState() {
    return Runtime::Get().State<LensContentsState>();
}

FixedRect VisualBox(Element* e) {
    FixedRect b{};
    e->GetBBox(1 | 2, &b);
    return b;
}

// The upright box around the four mapped corners. A quarter turn takes (0,0)-(2,1) to corners
// spanning (-1,0)-(0,2). The result starts from the first corner, because starting from zero would
// pull the origin into each box.
FixedRect MappedRect(const FixedMatrix& m, const FixedRect& r) {
    FixedPoint corners[4];
    MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners);
    FixedRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& p : corners) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

// The sum is formed in 64 bits: two 16.16 coordinates of 20000 add up to 40000, which a Fixed
// cannot hold.
FixedPoint MidPoint(const FixedRect& b) {
    return {static_cast<Fixed>((int64_t{b.x0} + b.x1) / 2), static_cast<Fixed>((int64_t{b.y0} + b.y1) / 2)};
}

}  // namespace lenscontents_detail

// --- Gathering

OPtr<Group> LensFill::CollectObjectsUnder(Element* element, const FixedMatrix* matrix, Element* only) {
    using namespace lenscontents_detail;
    // The result is always a group, never null; a null element, a used-up nesting limit or an area
    // off the pasteboard gives an empty one.
    OPtr<Group> group(NewGroup());
    if (!element)
        return group;
    FixedRect area = VisualBox(element);
    if (matrix)
        area = MappedRect(*matrix, area);
    // With a centre point the area keeps its size and moves so that its middle falls on that
    // point. A box (0,0)-(100,50) with the centre (300,200) has its middle at (50,25), moves by
    // (250,175) and becomes (250,175)-(350,225).
    FixedPoint c = MidPoint(area);
    if (flags_ & kLensCenterPoint) {
        const FixedPoint to = GetCenter();
        const Fixed dx = to.x - c.x, dy = to.y - c.y;
        area = {area.x0 + dx, area.y0 + dy, area.x1 + dx, area.y1 + dy};
        c = to;
    }
    TheLensContentsState().lensArea = area;
    CopyRequest request;
    request.rect = area;
    // The copies end up relative to the middle of the viewed area: an object at (310,200) seen
    // around (300,200) lands at (10,0). GetContents and the snapshot drawing count on this when
    // they place the contents by the lens box alone.
    MtxSetTranslate(request.transform.matrix, -c.x, -c.y);
    request.transform.options = kXformFills | kXformStrokes | kXformContents | kXformLensCenters;
    // The lens itself ends the gathering: only what lies beneath it is seen.
    request.excluded = element;
    const FixedRect pasteboard{-kPasteboardLimit, -kPasteboardLimit, kPasteboardLimit, kPasteboardLimit};
    FixedRect common{};
    if (GetLensNestingLimit() < 1 || !FixedRectIntersect(area, pasteboard, common))
        return group;
    // With a single element given, the layers are not walked at all.
    if (only) {
        only->CopyIfInRect(group.get(), request);
        return group;
    }
    DocMan* doc = GetCurrentDocMan();
    MList* layers = doc ? doc->GetLayers() : nullptr;
    // The layers run bottom to top, so the copies keep their stacking order. A layer that answers
    // false ends the walk, and the layers above it are not asked.
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (layer && !layer->CopyIfInRect(group.get(), request))
            break;
    }
    return group;
}

OPtr<Group> LensFill::GetContents(Element* element, const FixedMatrix* matrix, Element* only) {
    OPtr<Group> contents;
    // The snapshot may be shared by several lenses, and the contents are transformed below, so its
    // members are cloned first. Gathered contents are fresh copies already and need no second
    // cloning.
    if (Group* snapshot = GetSnapshot()) {
        contents = OPtr<Group>(NewGroup());
        for (int16_t i = 0; i < snapshot->GetCount(); ++i) {
            OPtr<Element> child(static_cast<Element*>(snapshot->GetElem(i)->Clone()));
            contents->InsertElem(child.get(), kAppendIndex);
        }
    } else {
        contents = CollectObjectsUnder(element, matrix, only);
    }
    FixedMatrix lensMatrix;
    // The contents are relative to the view centre, hence the free matrix: scale first, then move
    // to the middle of the box. With an amount of 2 and a box centred on (50,25), the point (10,0)
    // goes to (70,25).
    if (element && GetLensMatrix(lenscontents_detail::VisualBox(element), &lensMatrix, true)) {
        TransformRecord move;
        move.matrix = lensMatrix;
        move.options = kXformFills | kXformStrokes | kXformContents;
        contents->Transform(move, kPartWhole, 0);
    }
    return contents;
}

// The contents and the matrix come apart here, and the caller combines them. A snapshot is handed
// out itself, not as a copy, so changing it would change each lens that shares it. Either pointer
// may be null when only the other result is wanted.
void LensFill::GetContentsAndMatrix(Element* element, OPtr<Group>* contents, FixedMatrix* matrix) {
    if (contents)
        *contents = GetSnapshot() ? OPtr<Group>(GetSnapshot()) : CollectObjectsUnder(element, nullptr, nullptr);
    if (matrix && !(element && GetLensMatrix(lenscontents_detail::VisualBox(element), matrix, true)))
        *matrix = kIdentityMatrix;
}

// Gives the area the lens looks at, with the same shift to the centre point as
// CollectObjectsUnder; the magnification plays no part. Without a lens fill the answer is false
// and out stays untouched.
bool GetLensOutputBounds(Element* element, FixedRect* out) {
    auto* lens = element ? ObjectCast<LensFill>(element->GetFill()) : nullptr;
    if (!lens)
        return false;
    FixedRect box = lenscontents_detail::VisualBox(element);
    if (lens->GetLensFlags() & kLensCenterPoint) {
        const FixedPoint mid = lenscontents_detail::MidPoint(box);
        const FixedPoint to = lens->GetCenter();
        box = {box.x0 + to.x - mid.x, box.y0 + to.y - mid.y, box.x1 + to.x - mid.x, box.y1 + to.y - mid.y};
    }
    if (out)
        *out = box;
    return true;
}

// The caller owns one reference to the result, whereas NewBackgroundFill returns an object nobody
// holds yet.
Procedure* LensFill::MakeBackgroundFill(bool throughLens, bool innermostOnly) const {
    return static_cast<Procedure*>(RetainObj(NewBackgroundFill(throughLens, innermostOnly)));
}

Procedure* LensFill::NewBackgroundFill(bool throughLens, bool innermostOnly) const {
    if (flags_ & kLensObjectsOnly)
        return nullptr;
    uint16_t inks[4] = {0, 0, 0, 0};
    // Zero inks are bare paper. They run through the effects active at this moment, so a caller
    // that wants this lens included must have pushed its effect before.
    if (throughLens) {
        if (innermostOnly) {
            const uint16_t white[4] = {0, 0, 0, 0};
            ApplyTopLensEffectCMYK(inks, white);
        } else {
            ApplyLensEffectsCMYK(inks, 0, 0, 0, 0);
        }
    }
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(inks[0], inks[1], inks[2], inks[3]);
    NewGuard<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(color.get(), 0);
    return fill.Hand();
}

Procedure* LensFill::MakeBackgroundAndContents(Element* element, OPtr<Group>* contents) {
    Procedure* background = nullptr;
    // The effect stays pushed while the contents are gathered as well, and each way out of this
    // branch pops it once.
    if (PushEffect(element, 0)) {
        try {
            background = MakeBackgroundFill(true, false);
            if (contents)
                *contents = GetContents(element, nullptr, nullptr);
        } catch (...) {
            PopLensEffect();
            ReleaseObj(background);
            throw;
        }
        PopLensEffect();
    } else {
        // A lens whose effect cannot be pushed gets a background but no
        // contents.
        background = MakeBackgroundFill(true, false);
    }
    // An objects-only lens has no background, so null may come back although contents has been
    // filled.
    if (!background)
        return nullptr;
    // Interning may give back an equal fill made earlier or this very one, so the shared fill is
    // retained before the own reference is dropped.
    Procedure* shared = InternProcedure(background);
    RetainObj(shared);
    ReleaseObj(background);
    return shared;
}

// --- Snapshots

OPtr<Element> FreezeLensCopy(Element* element) {
    if (!element)
        return {};
    OPtr<Element> copy(static_cast<Element*>(element->Clone()));
    auto* lens = ObjectCast<LensFill>(element->GetFill());
    if (!lens)
        return copy;
    // A live lens is frozen by gathering for the original element, the one the layer walk can
    // meet. The fill is cloned first, since other elements may share it. A lens that is already a
    // snapshot needs neither a gathering nor a cache entry.
    if (!(lens->GetLensFlags() & kLensSnapshot)) {
        OPtr<Group> gathered = lens->CollectObjectsUnder(element, nullptr, nullptr);
        NewGuard<LensFill> frozen(static_cast<LensFill*>(lens->Clone()));
        frozen->SetSnapshot(gathered.get());
        frozen->SetLensFlags(static_cast<uint16_t>(frozen->GetLensFlags() | kLensSnapshot));
        copy->SetParent(nullptr);
        Procedure* shared = InternOrDrop(frozen.Hand());
        copy->SetAttr(PropKey(Key::kFill), shared);
        CacheTransformedContents(copy.get(), gathered.get());
    }
    // Named after the fill is set: a composite path takes a new fill from
    // its subpaths, whose lists do not carry the name.
    const TagValue original = TagValue::Obj(element);
    copy->PutTag(kOriginalLensTag, &original);
    return copy;
}

// Brings the snapshot into line with the flag: a live lens loses its snapshot, a frozen one gets
// one.
void RefreshLensSnapshot(LensFill* lens, Element* element) {
    if (!lens)
        return;
    if (!(lens->GetLensFlags() & kLensSnapshot)) {
        lens->SetSnapshot(nullptr);
        return;
    }
    // When the element already shows another frozen lens, its snapshot is shared. Gathering again
    // would replace the frozen view by what lies beneath the element now.
    auto* current = element ? ObjectCast<LensFill>(element->GetFill()) : nullptr;
    if (current && current != lens && (current->GetLensFlags() & kLensSnapshot) && current->GetSnapshot()) {
        lens->SetSnapshot(current->GetSnapshot());
        return;
    }
    OPtr<Group> gathered = lens->CollectObjectsUnder(element, nullptr, nullptr);
    lens->SetSnapshot(gathered.get());
}

// Answers whether the fill was replaced. The centre-point flag is cleared together with the
// snapshot, so the lens looks straight down again.
bool UnfreezeLens(Element* holder, bool clone) {
    auto* lens = holder ? ObjectCast<LensFill>(holder->GetFill()) : nullptr;
    if (!lens)
        return false;
    const uint16_t flags = lens->GetLensFlags();
    if (!(flags & (kLensCenterPoint | kLensSnapshot)) && !lens->GetSnapshot())
        return false;
    NewGuard<LensFill> thawed(clone ? static_cast<LensFill*>(lens->Clone()) : static_cast<LensFill*>(lens->Clone()));
    thawed->SetSnapshot(nullptr);
    thawed->SetLensFlags(static_cast<uint16_t>(flags & ~(kLensCenterPoint | kLensSnapshot)));
    Procedure* shared = InternOrDrop(thawed.Hand());
    holder->SetAttr(PropKey(Key::kFill), shared);
    return true;
}

// Both paths return a reference the caller must release, whether the lens is the same or a moved
// one. The given lens is not altered, as it may be shared.
LensFill* TransformLensCenter(LensFill* lens, const FixedMatrix& matrix) {
    if (!lens || !(lens->GetLensFlags() & kLensCenterPoint))
        return static_cast<LensFill*>(RetainObj(lens));
    NewGuard<LensFill> moved(static_cast<LensFill*>(lens->Clone()));
    const FixedPoint c = lens->GetCenter();
    moved->SetCenter(MtxTransformPoint(matrix, c.x, c.y));
    return static_cast<LensFill*>(RetainObj(InternOrDrop(moved.Hand())));
}

// --- The plug-in document walk

void PushMagnifyAmount(const Fixed* amount) {
    // A null amount keeps its place in the list, so it still needs its own pop.
    lenscontents_detail::TheLensContentsState().magnify.push_back(amount);
}

void PopMagnifyAmount() {
    auto& list = lenscontents_detail::TheLensContentsState().magnify;
    if (!list.empty())
        list.pop_back();
}

bool GetNestedMagnifyMatrix(FixedMatrix* out) {
    const auto& list = lenscontents_detail::TheLensContentsState().magnify;
    FixedMatrix m = kIdentityMatrix;
    // The amounts multiply: 2 and 1.5 give a scale of 3. MtxConcat leaves the product in its
    // second argument, hence the copy back into m.
    for (const Fixed* amount : list) {
        if (!amount)
            continue;
        FixedMatrix scale;
        MtxSetScale(scale, *amount, *amount);
        MtxConcat(m, scale);
        m = scale;
    }
    if (out)
        *out = m;
    // Tells whether anything is pushed, even if all entries are null and the matrix is the
    // identity.
    return !list.empty();
}

// There is one entry per copy; caching again for the same copy replaces its contents.
void CacheTransformedContents(Element* copy, Object* contents) {
    if (!copy)
        return;
    auto& cache = lenscontents_detail::TheLensContentsState().cache;
    for (auto& entry : cache)
        if (entry.first.get() == copy) {
            entry.second = OPtr<Object>(contents);
            return;
        }
    cache.emplace_back(OPtr<Element>(copy), OPtr<Object>(contents));
}

// The result is borrowed and lasts until its entry is replaced or cleared. Null means either no
// entry or an entry without contents.
Object* FindTransformedContents(Element* copy) {
    for (auto& entry : lenscontents_detail::TheLensContentsState().cache)
        if (entry.first.get() == copy)
            return entry.second.get();
    return nullptr;
}

void ClearTransformedContentsCache() {
    // The list is taken out of the state first, so code run by the tag removal or the releases
    // finds an empty cache and cannot disturb this loop. The held objects are let go when the
    // local list ends.
    auto cache = std::move(lenscontents_detail::TheLensContentsState().cache);
    lenscontents_detail::TheLensContentsState().cache.clear();
    for (auto& entry : cache)
        if (entry.first)
            entry.first->RemoveTag(kOriginalLensTag);
}

// Zero means hit and 1 means missed, the reverse of a truth value.
int16_t HitElementAtPoint(Fixed pickSize, Fixed x, Fixed y, Element* element) {
    if (!element)
        return 1;
    HitRequest request = MakeHitRequest(x, y, pickSize / 2, 2);
    FixedMatrix fromPage = kIdentityMatrix;
    // The point is taken into the element's own coordinates, but the pick square keeps its size
    // there: a pick size of 6 reaches 3 units to each side of the mapped point.
    element->GetMatrix(nullptr, &fromPage, true);
    const FixedPoint local = MtxTransformPoint(fromPage, x, y);
    request.x = local.x;
    request.y = local.y;
    request.rect = {local.x - pickSize / 2, local.y - pickSize / 2, local.x + pickSize / 2, local.y + pickSize / 2};
    return element->HitsPoint(request) == 3 ? 0 : 1;
}

// --- Image pixels

bool SamplePixelInks(const ImagePixels& image, int32_t column, int32_t row, uint16_t inks[4]) {
    // The inks are written only when the answer is true.
    if (!image.data || image.columns <= 0 || image.rows <= 0 || image.bits < 1 || image.bits > 31 ||
        image.samples < 1 || image.rowBytes <= 0)
        return false;
    // Positions outside the image take the nearest edge pixel, so column -1 reads column 0.
    column = std::clamp(column, 0, image.columns - 1);
    row = std::clamp(row, 0, image.rows - 1);
    const uint32_t max = image.bits >= 31 ? 0x7FFFFFFFu : (1u << image.bits) - 1u;
    // Sample s of the pixel (chunky: interleaved; planar: plane s).
    const auto sampleAt = [&](int32_t s) -> uint32_t {
        const int64_t planeOffset = image.planar ? int64_t{s} * image.rowBytes * image.rows : 0;
        // With 4 bits and 3 interleaved samples, sample 1 of column 2 has index 7 and starts at
        // bit 28, which is the low half of byte 3.
        const int64_t index = image.planar ? column : int64_t{column} * image.samples + s;
        const int64_t bit = index * image.bits;
        const uint8_t* rowStart = image.data + planeOffset + int64_t{row} * image.rowBytes;
        uint32_t value = 0;
        for (int32_t b = 0; b < image.bits; ++b) {
            const int64_t at = bit + b;
            // A row too short for its columns gives a sample of 0 instead of bits from the next
            // row.
            if (at / 8 >= image.rowBytes)
                return 0;
            value = (value << 1) | ((rowStart[at / 8] >> (7 - at % 8)) & 1u);
        }
        return value;
    };
    // Stretches a sample to 0..65535: of 4 bits, 5 gives 5 * 65535 / 15 = 21845. The 64-bit
    // product leaves room for 31-bit samples.
    const auto fraction = [&](uint32_t v) { return static_cast<uint16_t>((uint64_t{v} * 65535) / max); };
    switch (image.kind) {
    case 0:
    case 1: {
        if (image.samples != 1 || image.planar)
            return false;
        const uint32_t sample = sampleAt(0);
        // The level is an amount of ink: in kind 0 a sample of 0 is full ink, in kind 1 it is
        // none.
        uint32_t level = image.kind == 0 ? max - sample : sample;
        if (image.lookup && image.bits <= 8) {
            // The table is indexed by brightness on an 8-bit scale. A 4-bit sample 5 of kind 0
            // looks up entry 80; if that holds 160, the value is 10 and the level 15 - 10 = 5.
            // Kind 1 turns its sample round first.
            const uint32_t index = (image.kind == 0 ? sample : max - sample) << (8 - image.bits);
            const uint32_t value = image.lookup[std::min<uint32_t>(index, 255)] >> (8 - image.bits);
            level = max - std::min(value, max);
        }
        const uint16_t f = fraction(level);
        // With colour inks the level acts as a tint of that colour; otherwise it goes to black
        // alone. The product of two 16-bit values still fits 32 unsigned bits.
        if (image.colorInks) {
            for (int i = 0; i < 4; ++i)
                inks[i] = static_cast<uint16_t>((uint32_t{image.colorInks[i]} * f) / 65535);
        } else {
            inks[0] = inks[1] = inks[2] = 0;
            inks[3] = f;
        }
        return true;
    }
    // Red, green and blue become their complements in cyan, magenta and yellow, with no black;
    // further samples are ignored.
    case 2:
        if (image.samples < 3)
            return false;
        for (int i = 0; i < 3; ++i)
            inks[i] = static_cast<uint16_t>(65535 - fraction(sampleAt(i)));
        inks[3] = 0;
        return true;
    case 3:
        if (image.samples < 4)
            return false;
        for (int i = 0; i < 4; ++i)
            inks[i] = fraction(sampleAt(i));
        return true;
    default:
        return false;
    }
}

bool SampleImageColorAt(const ImagePixels& image, const FixedRect& bounds, Fixed sx, Fixed sy, Fixed x, Fixed y,
                        uint16_t inks[4]) {
    if (!image.data || x < bounds.x0 || x > bounds.x1 || y < bounds.y0 || y > bounds.y1)
        return false;
    // Here sx and sy are pixels per unit, and rows count down from the top edge y1. A point 10
    // units from the left at a scale of 2 gives 19.5 after the half-pixel step; the left edge
    // gives -0.5, which the clamping turns into column 0.
    const Fixed column = static_cast<Fixed>(((int64_t{x} - bounds.x0) * sx >> 16) - kFixedOne / 2);
    const Fixed row = static_cast<Fixed>(((int64_t{bounds.y1} - y) * sy >> 16) - kFixedOne / 2);
    return SamplePixelInks(image, FixedToInt(column), FixedToInt(row), inks);
}

}  // namespace iw
