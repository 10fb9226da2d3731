/*
 * Paints a gradient that follows the outline of its figure, by stacking strokes of falling width
 * over a base shape in the centre colour. BuildContours does the work and returns a retained
 * group, or null when the figure has no radius; drawing, PostScript output, colour picking and
 * expansion all call it and then use the group in their own way. The group is rebuilt on each call
 * and the fill itself is not changed by it. A band is a stroke centred on the outline, so half its
 * width reaches inward, and narrower bands laid on top leave just the inner rim of the wider ones
 * showing.
 */
#include "Core/Db/ContourFill.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Paint/GradientDrawing.h"
#include "Core/Render/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(ContourFill);

namespace contourfill_detail {

// Bands wider than this are replaced by OutlineWideStroke, provided their ring also starts wider
// than this.
inline constexpr Fixed kWideStroke = 288 * kFixedOne;
inline constexpr Fixed kVeryWideStroke = 2800 * kFixedOne;
inline constexpr Fixed kWideMiter = 4 * kFixedOne;
// When set in the emitter's flags, WritePS does not ask for bands split by ink.
inline constexpr int32_t kPSNeverSeparateBit = 0x40000;

// Keeps the last picked colour alive after the temporary group it came from is gone.
struct ContourPickState : RuntimeState {
    OPtr<Object> cached;
};

// White and the black plate do not count as spot colours here, nor does null or an object of
// another class.
bool IsSeparationSpotColor(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    SpotRecord record;
    return c && c->IsSpot(&record) && record.kind != kSpotBlackPlate && !c->IsWhite();
}

// A stroke of one colour and width (not interned: a band's own).
BasicLine* BandLine(Object* color, Fixed width, bool overprint) {
    NewGuard<BasicLine> line(NewBasicLine());
    line->Set(color, nullptr, width, 0, 0, kDefaultMiterLimit, overprint ? 1 : 0);
    return static_cast<BasicLine*>(InternOrDrop(line.Hand()));
}

// Takes over a reference already counted for the caller. The holder retains first and the given
// reference is released second; the other order could destroy the object in between.
template <class T>
OPtr<T> AdoptContourRef(T* object) {
    OPtr<T> held(object);
    if (object)
        object->Release();
    return held;
}

// A colour interned, retained for the caller.
Object* InternNewContourColor(Color6* candidate) {
    OPtr<Color6> hold(candidate);
    return RetainObj(InternColor(candidate));
}

// The colour's ink at fraction of its tint (retained for the caller).
Object* TintOfBase(Object* color, Fixed fraction) {
    // A colour without a base colour comes back as it is and the fraction has no effect. Otherwise
    // the fraction scales the present tint: 40000 at one half gives 20000.
    auto* c = ObjectCast<Color6>(color);
    Color6* base = c ? c->GetBaseColor() : nullptr;
    if (!base)
        return RetainObj(color);
    TintColor6* tint = NewTintColor6();
    OPtr<Color6> hold(tint);
    const int64_t full = static_cast<int64_t>(c->GetTint()) * fraction / kFixedOne;
    tint->Init(base, static_cast<uint16_t>(std::clamp<int64_t>(full, 0, 65535)));
    return RetainObj(InternColor(tint));
}

Element* CloneElement(Element* source) {
    return static_cast<Element*>(source->Clone());
}

void AddTo(Element* container, Element* piece) {
    container->InsertElem(piece, kAppendIndex);
}

}  // namespace contourfill_detail

// --- Helpers of the build

Object* SubstituteOverprintWhite(Object* color, bool postscript, bool overprint) {
    // Overprinted white would leave the ink below it showing, so in PostScript output it becomes a
    // colour of its own: plain RGB white, or CMYK with the smallest step of black, 1 of 65535.
    // Each path returns a retained object, which the callers adopt.
    auto* c = ObjectCast<Color6>(color);
    if (!postscript || !overprint || !c || !c->IsWhite())
        return RetainObj(color);
    Color6* made = NewColor6();
    if (c->GetModel() & kColorModelRGB)
        made->SetRGB(65535, 65535, 65535);
    else
        made->SetCMYK(0, 0, 0, 1);
    return contourfill_detail::InternNewContourColor(made);
}

// Replaces a very wide stroke by a shape that looks the same where it shows. The result is either
// the given copy, not retained, or a new element retained for the caller, so the caller must
// compare the two before releasing. A missing stroke, an empty result or an exception gives back
// the copy.
Element* OutlineWideStroke(Element* copy, Fixed width, Fixed step) {
    using namespace contourfill_detail;
    auto* stroke = ObjectCast<BasicLine>(copy->GetAttr(PropKey(Key::kStroke)));
    if (!stroke)
        return copy;
    const bool composite = copy->IsKindOf(classid::kCompositePath);
    PHandle* outline = nullptr;
    PHandle* result = nullptr;
    try {
        outline = ElemToPHandlePlain(copy, nullptr);
        OPtr<Element> made;
        // Extreme widths, large steps and composites become a filled outline of the whole stroke,
        // which takes over the stroke's colour and overprint bit.
        if (width > kVeryWideStroke || step >= kWideStroke || composite) {
            result = PHandleExpandStroke(outline, width, kJoinMiter, kWideMiter, kCapButt);
            made = PHandleToElems(result, nullptr);
            if (made) {
                made->Release();  // PHandleToElems retained it for us; the holder keeps one
                made->SetAttr(PropKey(Key::kFill), MakeBasicFill(stroke->GetColor(), (stroke->AccessFlags(nullptr) & 1) != 0));
                made->RemoveAttr(PropKey(Key::kStroke));
            }
        } else {
            // Otherwise a narrower stroke runs along a shifted outline. With width 400 and step
            // 20, b is 70 and the shift is 165 points; 165 plus half of 70 is 200, as far as half
            // the old stroke reached. The 50 points beyond the step make it overlap the next band.
            const Fixed b = std::min(step + 50 * kFixedOne, kWideStroke);
            result = PHandleInset(outline, (b - width) / 2, kJoinMiter, kWideMiter, false);
            made = PHandleToElems(result, nullptr);
            if (made) {
                made->Release();
                made->SetAttr(PropKey(Key::kStroke),
                              BandLine(stroke->GetColor(), b, (stroke->AccessFlags(nullptr) & 1) != 0));
                made->RemoveAttr(PropKey(Key::kFill));
            }
        }
        PHandleFree(outline);
        PHandleFree(result);
        if (!made)
            return copy;
        // The holder gives up its reference on return, so the caller's is added first.
        made->Retain();
        return made.get();
    } catch (const ExceptionRec&) {
        PHandleFree(outline);
        PHandleFree(result);
        return copy;
    }
}

// --- ContourFill

void ContourFill::SwapMembers(Object& other) {
    RadialFillX::SwapMembers(other);
    std::swap(amount_, static_cast<ContourFill&>(other).amount_);
}

void ContourFill::FileFields(NoteableStream& stream) {
    RadialFillX::FileFields(stream);
    // The amount follows the inherited fields in the stream; changing this order would make
    // existing data unreadable.
    stream.Short(&amount_);
}

int16_t ContourFill::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kTaper))
        return amount_;
    return RadialFillX::GetShortProp(name, index);
}

void ContourFill::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == PropName(Prop::kTaper))
        amount_ = value;
    else
        RadialFillX::SetShortProp(name, index, value);
}

int32_t ContourFill::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = RadialFillX::CompareFields(other, deep, ignoreWidth))
        return c;
    // The cast is unchecked, so the other procedure must be a ContourFill as well. The amount
    // decides only when the inherited fields are equal.
    const int16_t o = static_cast<const ContourFill*>(other)->amount_;
    return amount_ < o ? -1 : amount_ > o ? 1 : 0;
}

Object* ContourFill::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<ContourFill>(other);
    if (!o)
        Raise(kErrCannotBlend);
    // A check fills in the difference and creates nothing.
    if (checkOnly) {
        InterpolateRadial(*o, t, checkOnly, difference, nullptr);
        return nullptr;
    }
    NewGuard<ContourFill> result(NewContourFill());
    InterpolateRadial(*o, t, 0, difference, result.get());
    // The product is formed in 64 bits and shifted back: from 20 to 80 at one half gives 20 + 30 =
    // 50.
    result->amount_ = static_cast<int16_t>(amount_ + ((static_cast<int64_t>(t) * (o->amount_ - amount_)) >> 16));
    return result.Hand();
}

// Builds base shape and bands, in the given container or in a new clip group. Without output, the
// bare outline is added first, so members are clip, base, then bands from widest to narrowest;
// GetColorAt relies on these positions. With output there is no outline member, and the copy keeps
// the figure's stroke until a band replaces it. The result carries the element's parent but is not
// inserted there, and it is retained for the caller.
Element* ContourFill::BuildContours(Element* element, bool quality, bool output, bool postscript, bool separate,
                                    Element* container, bool halving) {
    using namespace contourfill_detail;
    if (!element)
        return nullptr;
    // 1. The centre moved toward the middle by the amount, on a copy of the
    // centre fields: the fill itself is shared and stays as it is.
    const Fixed p = static_cast<Fixed>(static_cast<int64_t>(amount_) * kFixedOne / 100);
    // A throwaway radial fill without colours, used for its geometry. With amount 50 a centre at
    // 0.8 moves to 0.5 + 0.3 * 0.5 = 0.65; with 100 it stays, with 0 it lands in the middle.
    NewGuard<RadialFill> centred(NewRadialFill());
    centred->Init(nullptr, nullptr, 0, kFixedHalf + FixedMul(centerX_ - kFixedHalf, p),
                  kFixedHalf + FixedMul(centerY_ - kFixedHalf, p), radMode_);
    FixedPoint c{0, 0}, b{0, 0};
    Fixed r = 0;
    centred->GetCenterAndRadius(element, &c, &r, &b);
    if (r <= 0)
        return nullptr;
    // 2. Offset mode: a centre more than a point away from the middle.
    const bool offset = std::abs(c.x - b.x) > kFixedOne || std::abs(c.y - b.y) > kFixedOne;
    // Stroke widths are measured from the middle of the figure, so a moved centre needs a second
    // radius taken there.
    Fixed r0 = r;
    if (offset) {
        NewGuard<RadialFill> middle(NewRadialFill());
        middle->Init(nullptr, nullptr, 0, kFixedHalf, kFixedHalf, 0);
        middle->GetCenterAndRadius(element, nullptr, &r0, &b);
    }
    // 3. The colour-step scale of a transformed element.
    Fixed k = kFixedOne;
    FixedMatrix toPage;
    element->GetMatrix(&toPage, nullptr, false);
    // Step counts should suit the size on the page: an element scaled to twice its size gives k =
    // 2, and its rings are counted as twice as wide.
    if (output && MtxClassify(toPage) != kMtxKindIdentity) {
        Fixed scaled = 0;
        centred->GetCenterAndRadiusXformed(element, &toPage, nullptr, &scaled, nullptr);
        k = FixedDiv(scaled, r);
    }
    // 4. Widths and spans.
    const Fixed w0 = 2 * FixedMul(p, r0 + kFixedOne);
    // The part of the radius left to the plain centre colour: with r = 100 and amount 40 it is 60,
    // and the bands share the other 40.
    const Fixed s0 = FixedMul(kFixedOne - p, r);
    const Fixed span = r - s0;
    // 5. The result and the outline copy.
    OPtr<Element> result;
    if (container) {
        result = container;
    } else {
        result = NewClipGroup();
        result->Attach(nullptr, nullptr);
    }
    // Keeps the path made from an oval alive while source points to it.
    OPtr<Object> converted;
    Element* source = element;
    if (element->IsKindOf(classid::kOval)) {
        converted = element->ConvertToPath(nullptr);
        if (auto* path = ObjectCast<Element>(converted.get()))
            source = path;
    }
    OPtr<Element> copy(CloneElement(source));
    copy->SetParent(nullptr);
    // The copy gets its own attribute list, so the removals below do not reach the figure's list.
    if (PropLst* list = source->GetAttrList()) {
        OPtr<PropLst> attrs(static_cast<PropLst*>(list->Clone()));
        copy->SetAttrList(attrs.get());
    }
    copy->RemoveAttr(PropKey(Key::kFill));
    copy->RemoveAttr(PropKey(Key::kContents));
    if (!output) {
        copy->RemoveAttr(PropKey(Key::kStroke));
        AddTo(result.get(), copy.get());
    }
    // The stops, edge first: the list, or the end colours.
    MultiColorList* list = GetList();
    const int16_t count = list ? list->GetCount() : 2;
    // Stop 0 lies on the outline at position 0 and the last stop at the centre; without a list the
    // two end colours take these places.
    auto stopColor = [&](int16_t i) { return list ? list->GetColor(i) : (i == 0 ? color_ : color2_); };
    auto stopPosition = [&](int16_t i) { return list ? list->GetPosition(i) : (i == 0 ? 0 : kFixedOne); };
    const bool overprint = Overprints();
    // 6. The base shape in the centre colour.
    {
        OPtr<Element> base(CloneElement(copy.get()));
        base->RemoveAttr(PropKey(Key::kStroke));
        OPtr<Object> centre =
            AdoptContourRef(SubstituteOverprintWhite(stopColor(static_cast<int16_t>(count - 1)), postscript, overprint));
        base->SetAttr(PropKey(Key::kFill), MakeBasicFill(centre.get(), overprint));
        AddTo(result.get(), base.get());
    }
    if (amount_ == 0 && output && !container)
        AddTo(result.get(), copy.get());
    // Without an amount there are no bands and the base shape is the whole fill.
    if (amount_ <= 0) {
        result->SetParent(element->GetParent());
        return static_cast<Element*>(RetainObj(result.get()));
    }
    // 7. Bands need a closed outline: close the copy, not the element.
    if (auto* path = ObjectCast<Path>(copy.get()); path && !path->IsClosed()) {
        // A clone is closed because the copy may already be in the result as its clip member.
        OPtr<Path> closed(static_cast<Path*>(path->Clone()));
        closed->SetPathFlags(static_cast<uint16_t>(closed->GetPathFlags() | 1));
        copy = closed.get();
    }
    // 8. The bands, from the centre outward.
    Fixed previous = s0;
    Fixed innerWidth = w0;
    for (int16_t i = static_cast<int16_t>(count - 1); i >= 1; --i) {
        const Fixed pi = stopPosition(i);
        const Fixed po = stopPosition(static_cast<int16_t>(i - 1));
        OPtr<Object> a = AdoptContourRef(SubstituteOverprintWhite(stopColor(i), postscript, overprint));
        OPtr<Object> z =
            AdoptContourRef(SubstituteOverprintWhite(stopColor(static_cast<int16_t>(i - 1)), postscript, overprint));
        // Radius reached at the outer stop, used just for counting steps. With s0 = 60, span 40
        // and stops at 1, 0.25 and 0, the rings end at 90 and 100 and are 30 and 10 wide.
        const Fixed ring = s0 + FixedMul(span, kFixedOne - po);
        const Fixed ringWidth = ring - previous;
        int32_t n;
        if (output && quality) {
            n = GradientStepsByColor(a.get(), z.get(), FixedMul(ringWidth, k));
            if (halving)
                n = std::max(1, n / 2);
        } else {
            n = GradientStepCountForDistance(quality, ringWidth);
        }
        // The innermost ring starts at the full width even if its stop lies short of position 1.
        const Fixed wi = i == count - 1 ? w0 : FixedMul(w0, pi);
        const Fixed wo = FixedMul(w0, po);
        innerWidth = wi;
        int16_t ink = 0;
        // Two different inks, at least one a spot colour, cannot be blended into one colour for
        // separation, so their bands are laid down as two layers.
        const bool split = separate &&
                           (IsSeparationSpotColor(a.get()) || IsSeparationSpotColor(z.get())) &&
                           !SameInkForBlend(a.get(), z.get(), &ink);
        const FixedPoint shift{c.x - b.x, c.y - b.y};
        for (int32_t j = 1; j <= n; ++j) {
            const Fixed t = static_cast<Fixed>(static_cast<int64_t>(j) * kFixedOne / n);
            // Widths shrink toward the outer stop: from 100 to 0 in 4 steps they are 75, 50, 25
            // and 0. Later bands cover earlier ones, so the order must stay from wide to narrow.
            const Fixed width = wi + FixedMul(wo - wi, t);
            auto place = [&](Element* band) {
                if (!offset)
                    return;
                // The shift toward the moved centre fades with the position: a shift of 20 is 5 at
                // position 0.25 and nothing at the outline.
                const Fixed along = FixedMul(pi, kFixedOne - t) + FixedMul(po, t);
                TransformRecord move;
                MtxSetTranslate(move.matrix, FixedMul(shift.x, along), FixedMul(shift.y, along));
                band->Transform(move, kPartWhole, 0);
            };
            auto addBand = [&](Object* color, bool overprintBand) {
                OPtr<Element> band(CloneElement(copy.get()));
                band->SetAttr(PropKey(Key::kStroke), BandLine(color, width, overprintBand));
                place(band.get());
                // Done after placing, since the replacement is built from the band's own moved
                // outline.
                if (innerWidth > kWideStroke && width > kWideStroke) {
                    OPtr<Element> wide(OutlineWideStroke(band.get(), width, (wi - wo) / n));
                    // A replacement comes retained and the unchanged band does not, so just the
                    // replacement gives up a reference.
                    if (wide.get() != band.get())
                        wide->Release();
                    band = wide.get();
                }
                AddTo(result.get(), band.get());
            };
            if (!split) {
                int16_t status = 0;
                OPtr<Object> color(InterpolateAttr(a.get(), z.get(), t, 0, &status));
                addBand(color.get(), overprint);
                continue;
            }
            // The inks trade places across the ring: with 4 steps, step 1 has three quarters of
            // the inner ink and just under one quarter of the outer.
            const Fixed forA = static_cast<Fixed>(static_cast<int64_t>(n - j) * kFixedOne / n);
            const Fixed forZ = static_cast<Fixed>(static_cast<int64_t>(j) * kFixedOne / n) - 1;
            const bool zSpot = IsSeparationSpotColor(z.get());
            // The second layer comes from a spot colour in both cases: the outer one if it is a
            // spot, otherwise the inner one, which must then be. It overprints whatever the fill's
            // own setting, so the first layer shows through.
            OPtr<Object> first = AdoptContourRef(zSpot ? TintOfBase(a.get(), forA) : TintOfBase(z.get(), forZ));
            OPtr<Object> second = AdoptContourRef(zSpot ? TintOfBase(z.get(), forZ) : TintOfBase(a.get(), forA));
            auto* f = ObjectCast<Color6>(first.get());
            auto* s = ObjectCast<Color6>(second.get());
            // A layer that came out white adds no ink and is left out.
            if (!f || !f->IsWhite())
                addBand(first.get(), overprint);
            if (!s || !s->IsWhite())
                addBand(second.get(), true);
        }
        previous = ring;
    }
    result->SetParent(element->GetParent());
    return static_cast<Element*>(RetainObj(result.get()));
}

void ContourFill::Draw(DrawInfo& request, const FigureShape& shape) {
    OPtr<Element> group(BuildContours(shape.element, HighQualityGradients(), false, false, false, nullptr, false));
    if (!group)
        return;
    group->Release();  // BuildContours retained it for the caller
    group->Draw(request);
}

void ContourFill::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    if (!emitter || !figure)
        return;
    const int32_t flags = emitter->GetFlags();
    // Splitting by ink needs one of two emitter flags, and the never-separate bit overrides both.
    const bool separate =
        !(flags & contourfill_detail::kPSNeverSeparateBit) && (flags & (0x10 | kPSEps)) != 0;
    OPtr<Element> group(BuildContours(figure, true, true, true, separate, nullptr, false));
    if (!group)
        return;
    group->Release();
    emitter->SetState(kPSGsave);
    emitter->WriteTemplate(30);
    emitter->WriteTemplate(29);
    // The members are written directly, without the group's own output around them.
    if (auto* list = ObjectCast<ElemList>(group.get()))
        list->WritePSChildren(emitter);
    // The restore also brings back the path current at the save, so it has to be dropped unless
    // the caller wants it.
    emitter->SetState(kPSGrestore);
    if (!keepPath)
        emitter->WriteTemplate(29);
}

Object* ContourFill::GetColorAt(Fixed x, Fixed y, Fixed, Fixed, Element* figure) {
    auto& cache = Runtime::Get().State<contourfill_detail::ContourPickState>().cached;
    // The pointer returned by an earlier call is no longer held from here on.
    cache.reset();
    OPtr<Element> group(BuildContours(figure, HighQualityGradients(), false, false, false, nullptr, false));
    if (!group)
        return nullptr;
    group->Release();
    HitRequest request = MakeHitRequest(x, y, 0);
    // From the topmost band down to the base at index 1; index 0 is the clip outline and is not
    // asked. The first member hit decides the answer.
    for (int16_t i = static_cast<int16_t>(group->GetCount() - 1); i >= 1; --i) {
        Element* child = group->GetElem(i);
        if (!child || !child->HitsPoint(request))
            continue;
        Object* color = nullptr;
        if (i == 1) {
            if (auto* fill = ObjectCast<BasicFill>(child->GetAttr(PropKey(Key::kFill))))
                color = fill->GetColor();
        } else if (auto* stroke = ObjectCast<BasicLine>(child->GetAttr(PropKey(Key::kStroke)))) {
            color = stroke->GetColor();
        }
        if (color)
            cache = color->Clone();
        return cache.get();
    }
    return nullptr;
}

Element* ContourFill::Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) {
    (void)addedAngle;
    return ExpandHalving(element, outParent, force, false);
}

// Turns the fill into real elements, placed as contents in an expansion base that is handed to the
// caller. Bands use blended colours without splitting by ink, and halving cuts their number to
// half but not below one. The parent is passed out without a reference.
Element* ContourFill::ExpandHalving(Element* element, Element** outParent, bool force, bool halving) {
    if (!element)
        return nullptr;
    if (outParent)
        *outParent = static_cast<Element*>(element->GetParent());
    OPtr<Group> contents;
    NewGuard<Element> base(MakeExpansionBase(element, &contents));
    // Forced, the pieces arrive in a clip group of their own; otherwise they are collected in a
    // plain group passed in as the container.
    if (force) {
        OPtr<Element> pieces(BuildContours(element, true, true, false, false, nullptr, halving));
        if (pieces) {
            pieces->Release();
            contents->InsertElem(pieces.get(), 0);
        }
    } else {
        OPtr<Group> pieces(NewGroup());
        OPtr<Element> built(BuildContours(element, true, true, false, false, pieces.get(), halving));
        // The container itself comes back with one more reference, which is dropped here; pieces
        // still holds it.
        if (built)
            built->Release();
        contents->InsertElem(pieces.get(), 0);
    }
    base->SetAttr(PropKey(Key::kContents), contents.get());
    return base.Hand();
}

ContourFill* NewContourFill() {
    return NewObject<ContourFill>();
}

}  // namespace iw
