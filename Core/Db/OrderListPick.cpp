// Picking and snapping of the order list: the element under a click (with
// prefer-below, repeated clicks reach the element under the selected one),
// the text under a point, and where a point snaps on guides or anchors.

#include <cstdlib>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace orderlist_pick_detail {

// A tolerance in view pixels in document units (absolute values).
FixedPoint ToDocument(Fixed pixels) {
    // With no port to convert through, the pixel values pass on unchanged as document units.
    FixedPoint out{pixels, pixels};
    if (PortIsInitialized() || GetCurrentPort())
        PortInverseTransformDelta(pixels, pixels, out);
    out.x = std::abs(out.x);
    out.y = std::abs(out.y);
    // At a high zoom the converted tolerance can round to 0 in both axes, which would leave only
    // exact hits, so the pixel count is used instead. A single zero axis is kept.
    if (out.x == 0 && out.y == 0)
        out = {std::abs(pixels), std::abs(pixels)};
    return out;
}

// Builds the square or oblong search area round a point; every search here that tests elements by
// request starts from it.
HitRequest MakeRequest(Fixed x, Fixed y, FixedPoint tol, int16_t mode, DocumentContext* context) {
    HitRequest r;
    r.x = x;
    r.y = y;
    // The sum is taken in 64 bits so that two large tolerances cannot overflow before the halving.
    // Tolerances of 4 and 6 give the single value 5, while the rectangle keeps both and reaches 4
    // to each side and 6 up and down.
    r.tolerance = static_cast<Fixed>((static_cast<int64_t>(tol.x) + tol.y) / 2);
    r.rect = FixedRect{x - tol.x, y - tol.y, x + tol.x, y + tol.y};
    r.mode = mode;
    r.context = context;
    return r;
}

// The request in the element's space (its matrix inverted), with the
// element's matrix concatenated to the port for the test.
template <class Test>
auto TestInSpace(Element* element, const HitRequest& request, Test test) {
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    HitRequest local = request;
    // An element without a matrix, or with the identity, gets the request as it came, and the port
    // is not touched.
    const bool mapped = element->GetMatrix(&toPage, &fromPage, false) != 0 && !MtxEqual(toPage, kIdentityMatrix);
    // The saver must be made before PortConcat and outlive the call of test, because the test runs
    // under the changed port.
    PortSaver saver(mapped);
    if (mapped) {
        const FixedPoint p = MtxTransformPoint(fromPage, request.x, request.y);
        const FixedPoint d = MtxTransformDelta(fromPage, request.tolerance, request.tolerance);
        local.x = p.x;
        local.y = p.y;
        // One tolerance has to serve both axes, so the larger component is taken. Under a matrix
        // that doubles sizes, a page tolerance of 4 becomes 2 here, which is the same distance on
        // the page.
        local.tolerance = std::max(std::abs(d.x), std::abs(d.y));
        local.rect = FixedRect{p.x - local.tolerance, p.y - local.tolerance, p.x + local.tolerance,
                               p.y + local.tolerance};
        PortConcat(toPage);
    }
    return test(local);
}

// Guides layers pass this test: PickAt searches them too, and FindTextAt leaves them out itself.
bool UsableLayer(Layer* layer) {
    return layer && !layer->IsPagesLayer() && layer->IsVisible() && !layer->IsLocked();
}

}  // namespace orderlist_pick_detail

// Two separate searches: with searchSelection only the selected elements are tried and preferBelow
// plays no part; otherwise the layers are walked from the top down. Substitute returns the member
// that FindHit answered instead of the element that was asked. The answer is null when nothing was
// hit.
Element* OrderList::PickAt(int16_t mode, Fixed x, Fixed y, Fixed tolerance, bool preferBelow, bool searchSelection,
                           bool substitute) {
    using namespace orderlist_pick_detail;
    using orderlist_walk::Step;
    DocMan* doc = document_;
    const HitRequest request = MakeRequest(x, y, ToDocument(tolerance), mode, doc);
    // Without a document every element belongs, but there are no layers either, so only the
    // selection search can then find something.
    auto belongs = [&](Element* e) { return !doc || doc->OwnsElement(e); };
    auto boxMeets = [&](Element* e) {
        FixedRect box;
        e->GetBBox(1, &box);
        return orderlist_walk::Meets(box, request.rect);
    };
    if (searchSelection) {
        for (int32_t i = selection_->Count() - 1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(selection_->At(i));
            if (!e || !belongs(e) || orderlist_walk::IsHiddenInChain(e) || !boxMeets(e))
                continue;
            // A fresh word for each element, since passing over a selected element has no meaning
            // in this search.
            int16_t word = 0;
            Element* answer = TestInSpace(e, request, [&](HitRequest& local) {
                return e->FindHit(local, false, mode, nullptr, &word);
            });
            if (answer && !orderlist_walk::IsHiddenInChain(answer))
                return substitute ? answer : e;
        }
        return nullptr;
    }
    Element* fallback = nullptr;
    Element* result = nullptr;
    // Shared by all layers of the walk: once it is 1, a selected element has been passed and the
    // next unselected hit below is the answer. Resetting it per layer would lose a selection that
    // lies in a higher layer.
    int16_t word = 0;
    MList* layers = doc ? doc->GetLayers() : nullptr;
    for (int32_t li = layers ? layers->Count() - 1 : -1; li >= 0 && !result; --li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!UsableLayer(layer))
            continue;
        // In ordinary layers only the direct members are asked, and FindHit answers for what they
        // contain. With a depth of 1 kDescend leads nowhere, so it differs from kSkip only in a
        // guides layer.
        const int32_t depth = layer->IsGuidesLayer() ? 32000 : 1;
        auto visit = [&](Element* e) {
            if (!belongs(e) || orderlist_walk::IsHiddenInChain(e) || !boxMeets(e))
                return Step::kSkip;
            // Kept to tell whether this very call of FindHit turned the word to 1, or whether it
            // was 1 already from an element higher up.
            const int16_t before = word;
            Element* answer = TestInSpace(e, request, [&](HitRequest& local) {
                return e->FindHit(local, false, mode, nullptr, &word);
            });
            const bool container = e->IsKindOf(classid::kCompositePath) || e->IsKindOf(classid::kClipGroup);
            // A hidden member answered for its group is no answer: hidden
            // elements are never picked.
            if (!answer || orderlist_walk::IsHiddenInChain(answer))
                return container ? Step::kSkip : Step::kDescend;
            // FindHit answered a member and set the word during this call: the answer is only
            // remembered, and the search goes on below this element.
            if (preferBelow && answer != e && word == 1 && before != 1) {
                if (!fallback)
                    fallback = answer;
                return Step::kSkip;
            }
            Element* found = substitute && !orderlist_walk::IsHiddenInChain(answer) ? answer : e;
            if (!preferBelow) {
                result = found;
                return Step::kStop;
            }
            // With A over B over C under the click and A selected, A sets the word and B is
            // returned. With B selected, A becomes the fallback, B sets the word and C is
            // returned. With C selected, A is the fallback and nothing follows C, so the click
            // comes round to A.
            if (IsSelected(found)) {
                word = 1;
                return Step::kSkip;
            }
            if (word != 0) {
                result = found;
                return Step::kStop;
            }
            // Only the first, topmost hit is kept, so with nothing selected the pick equals an
            // ordinary one.
            if (!fallback)
                fallback = found;
            return Step::kSkip;
        };
        orderlist_walk::Members(layer, depth, true, visit);
    }
    if (result)
        return result;
    return preferBelow ? fallback : nullptr;
}

// Finds the topmost text column at the point, among the selected elements or through all levels of
// the usable layers.
Element* OrderList::FindTextAt(Fixed x, Fixed y, Fixed tolerance, bool selectionOnly) {
    using namespace orderlist_pick_detail;
    using orderlist_walk::Step;
    DocMan* doc = document_;
    const HitRequest request = MakeRequest(x, y, ToDocument(tolerance), 3, doc);
    auto hits = [&](Element* e) {
        // An element whose hit test raises counts as missed, so that one failing element does not
        // end the whole search.
        try {
            return TestInSpace(e, request, [&](HitRequest& local) { return e->HitsPoint(local); }) != 0;
        } catch (const ExceptionRec&) {
            return false;
        }
    };
    if (selectionOnly) {
        for (int32_t i = selection_->Count() - 1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(selection_->At(i));
            if (!e || !e->IsKindOf(classid::kTextColumn))
                continue;
            if (orderlist_walk::Meets(orderlist_walk::VisualBox(e), request.rect) && hits(e))
                return e;
        }
        return nullptr;
    }
    Element* result = nullptr;
    MList* layers = doc ? doc->GetLayers() : nullptr;
    for (int32_t li = layers ? layers->Count() - 1 : -1; li >= 0 && !result; --li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!UsableLayer(layer) || layer->IsGuidesLayer())
            continue;
        auto visit = [&](Element* e) {
            // Other elements are passed through without any test of their own, so text inside
            // plain groups is reached whatever the group's box says. A clip group has to be hit
            // first: where the point misses it, its text is not looked at.
            const bool text = e->IsKindOf(classid::kTextColumn);
            if (!text && !e->IsKindOf(classid::kClipGroup))
                return Step::kDescend;
            if (orderlist_walk::IsHiddenInChain(e) ||
                !orderlist_walk::Meets(orderlist_walk::VisualBox(e), request.rect) || !hits(e))
                return Step::kSkip;
            if (text) {
                result = e;
                return Step::kStop;
            }
            return Step::kDescend;
        };
        orderlist_walk::Members(layer, 32000, true, visit);
    }
    return result;
}

bool OrderList::SnapToGuides(Fixed tolerance, FixedPoint* point, int32_t* kind) {
    using orderlist_walk::Step;
    DocMan* doc = document_;
    // Taken from the point as it came in, and not moved along when a guide shifts the point.
    const FixedRect search{point->x - tolerance, point->y - tolerance, point->x + tolerance, point->y + tolerance};
    bool snappedKind[3] = {false, false, false};
    bool any = false;
    MList* layers = doc ? doc->GetLayers() : nullptr;
    for (int32_t li = layers ? layers->Count() - 1 : -1; li >= 0; --li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!layer || !layer->IsGuidesLayer() || !layer->IsVisible())
            continue;
        auto visit = [&](Element* e) {
            // A container that is not itself a guide is only a way to its members; a guide with
            // members is tested as a whole.
            if (e->GetCount() > 0 && !(e->GetFlags() & kElemGuide))
                return Step::kDescend;
            if (doc && !doc->OwnsElement(e))
                return Step::kSkip;
            FixedRect box;
            e->GetBBox(1, &box);
            if (!orderlist_walk::Meets(box, search))
                return Step::kSkip;
            HitRequest request = orderlist_pick_detail::MakeRequest(point->x, point->y, {tolerance, tolerance}, 2,
                                                                    doc);
            FixedPoint snapped = *point;
            Element* hitElement = nullptr;
            const bool hit = orderlist_pick_detail::TestInSpace(e, request, [&](HitRequest& local) {
                return e->NearestOutlinePoint(local, tolerance, &snapped, &hitElement);
            });
            if (!hit)
                return Step::kSkip;
            // Type 2 stands for an element that gives no usable type. The range check also
            // protects the index into snappedKind.
            int32_t type = 2;
            GetGuideInfo(e, nullptr, nullptr, nullptr, &type);
            if (type < 0 || type > 2)
                type = 2;
            if (snappedKind[type])
                return Step::kSkip;
            snappedKind[type] = true;
            // The nearest point was found in the element's space and must return to page space
            // before it is mixed with the coordinates of point.
            FixedMatrix toPage = kIdentityMatrix;
            if (e->GetMatrix(&toPage, nullptr, false) != 0)
                snapped = MtxTransformPoint(toPage, snapped.x, snapped.y);
            // Type 0 changes x alone and type 1 y alone, so two guides can combine: from (100,
            // 200) a type 0 guide at x 103 gives (103, 200), and a type 1 guide at y 198 then
            // gives (103, 198). Kind reports the last snap made, here 1.
            if (type == 0)
                point->x = snapped.x;
            else if (type == 1)
                point->y = snapped.y;
            else
                *point = snapped;
            if (kind)
                *kind = type;
            any = true;
            return Step::kSkip;
        };
        orderlist_walk::Members(layer, 32000, true, visit);
    }
    return any;
}

namespace orderlist_pick_detail {

// Carries the search through the untyped user pointer of ForEachPoint; point is both the centre of
// the search and the place for the result.
struct AnchorSearch {
    FixedPoint* point;
    Fixed tolerance;
    bool found = false;
};

int32_t TakeAnchor(Fixed x, Fixed y, void* user) {
    auto* s = static_cast<AnchorSearch*>(user);
    // The differences are formed in 64 bits because coordinates far apart could overflow a Fixed.
    // Each axis is compared alone and the limit counts as inside: with a tolerance of 5, an x of
    // 100 accepts 95 to 105.
    if (std::abs(static_cast<int64_t>(x) - s->point->x) <= s->tolerance &&
        std::abs(static_cast<int64_t>(y) - s->point->y) <= s->tolerance) {
        *s->point = FixedPoint{x, y};
        s->found = true;
        return 1;
    }
    return 0;
}

}  // namespace orderlist_pick_detail

// Snaps to points of the elements in visible ordinary layers; guides are left to SnapToGuides, and
// locked layers take part.
bool OrderList::SnapToAnchors(DocumentView* view, Fixed tolerance, FixedPoint* point) {
    using orderlist_walk::Step;
    DocMan* doc = document_;
    FixedRect visible{};
    // Without a view, or when it has no visible rectangle, elements are not sorted out by
    // visibility.
    const bool haveVisible = view && view->GetVisibleDocRect(&visible);
    bool any = false;
    MList* layers = doc ? doc->GetLayers() : nullptr;
    for (int32_t li = layers ? layers->Count() - 1 : -1; li >= 0; --li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!layer || layer->IsPagesLayer() || !layer->IsVisible() || layer->IsGuidesLayer())
            continue;
        // Made anew for each layer, because a find in a higher layer has moved the point. The
        // kStop after a find ends the walk of that layer only.
        const FixedRect search{point->x - tolerance, point->y - tolerance, point->x + tolerance,
                               point->y + tolerance};
        auto visit = [&](Element* e) {
            if (doc && !doc->OwnsElement(e))
                return Step::kSkip;
            FixedRect box;
            e->GetBBox(0, &box);
            if (haveVisible && !orderlist_walk::Meets(box, visible))
                return Step::kSkip;
            // Points of an element may lie outside its box, so the box is widened by a quarter of
            // its shorter side: a box of 400 by 100 grows by 25 all round. The lower limit of 0
            // keeps an inverted box from being changed further.
            const Fixed quarter = std::min(box.x1 - box.x0, box.y1 - box.y0) / 4;
            const FixedRect grown = orderlist_walk::Grow(box, std::max<Fixed>(quarter, 0));
            if (!orderlist_walk::Meets(grown, search))
                return Step::kSkip;
            orderlist_pick_detail::AnchorSearch s{point, tolerance};
            FixedMatrix toPage = kIdentityMatrix;
            const bool mapped = e->GetMatrix(&toPage, nullptr, false) != 0;
            // The second argument is true when the search area meets only the widened margin and
            // not the box itself.
            e->ForEachPoint(mapped ? &toPage : nullptr, !orderlist_walk::Meets(box, search),
                            orderlist_pick_detail::TakeAnchor, &s);
            if (s.found) {
                any = true;
                return Step::kStop;
            }
            // No point of the element itself was near enough, so its members are tried next.
            return Step::kDescend;
        };
        orderlist_walk::Members(layer, 32000, true, visit);
    }
    return any;
}

}  // namespace iw
