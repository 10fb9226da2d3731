/*
 * Works out, when the command is created, how far each selected element or selected path point
 * must travel, and afterwards only replays those moves forward or backward. Init gathers items in
 * two passes, elements and single points first, then one point list per path, so the lists form
 * the tail of items_ and stay out of the spacing arithmetic. ComputeAxis turns anchors into page
 * deltas, and ToLocalDeltas converts them to each element's own space. Sequence numbers tie the
 * single points to the path lists: collection hands them out and MovePoints counts through them
 * again. The Run functions build the command from per-axis choices, which a runtime state
 * remembers for a repeat.
 */
#include "Core/Command/AlignCmd.h"

#include <algorithm>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/RectHelpers.h"
#include "text/composition/TextFormatter.h"

namespace iw {

IW_REGISTER_CLASS(AlignCmd);

namespace align_cmd_detail {

// Command name item 41: "Align".
constexpr int32_t kAlignName = 41;
// The empty box of the items and of the reference: minima at 32767.0,
// maxima at -32767.0.
constexpr FixedRect kEmptyAlignBox{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};

// Held by the runtime and not by a document, so a repeat in another document uses the same
// choices. The starting zeros mean no action on either axis, and RunAlign then returns without
// making a command.
struct AlignChoiceState : RuntimeState {
    int16_t horizontal = 0;
    int16_t vertical = 0;
    bool page = false;
};
AlignChoiceState& TheAlignChoiceState() {
    return Runtime::Get().State<AlignChoiceState>();
}

// The quotient rounded to the nearest, halves away from zero.
int64_t DivRound(int64_t n, int64_t d) {
    // Needs a positive d. 7 / 2 becomes (7 + 1) / 2 = 4 and -7 / 2 becomes (-7 - 1) / 2 = -4,
    // where plain integer division would cut both towards zero.
    const int64_t half = d / 2;
    return (n >= 0 ? n + half : n - half) / d;
}

Fixed Saturate(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Starting from the empty box, the first widening yields r itself, because the inverted limits
// lose every comparison against ordinary coordinates.
void Widen(FixedRect& box, const FixedRect& r) {
    box.x0 = std::min(box.x0, r.x0);
    box.y0 = std::min(box.y0, r.y0);
    box.x1 = std::max(box.x1, r.x1);
    box.y1 = std::max(box.y1, r.y1);
}

// Mode 3 (equal gaps) is placed by the left edge, so it shares the default with mode 0. The centre
// is summed in 64 bits and the shift rounds down, exactly as the middle in ComputeAxis does: edges
// 1 and 4 give 2 in both places, so a lone item aligned to itself gets a delta of 0.
Fixed HorizontalAnchor(const FixedRect& box, int16_t mode) {
    switch (mode) {
        case 1: return static_cast<Fixed>((int64_t{box.x0} + box.x1) >> 1);
        case 2: return box.x1;
        default: return box.x0;
    }
}

// y grows upwards here, so mode 0 (top) takes y1 and mode 2 (bottom) takes y0, the reverse of the
// horizontal order. Mode 3 is placed by the bottom edge.
Fixed VerticalAnchor(const FixedRect& box, int16_t mode) {
    switch (mode) {
        case 0: return box.y1;
        case 1: return static_cast<Fixed>((int64_t{box.y0} + box.y1) >> 1);
        default: return box.y0;
    }
}

// The selected point indices of the path, in index order.
std::vector<int16_t> SelectedPoints(Path* path) {
    std::vector<int16_t> out;
    // -1 asks for the first selected point; a negative answer ends the walk.
    for (int16_t i = path->NextSelectedPoint(-1); i >= 0; i = path->NextSelectedPoint(i))
        out.push_back(i);
    return out;
}

// The step matrix of a path that is a key object of a blend on a path.
bool BlendStep(Path* path, FixedMatrix* out) {
    Element* parent = path->GetParentElement();
    if (!parent || !parent->IsKindOf(classid::kNewBlend))
        return false;
    return parent->GetStepMatrix(path, out);
}

// A clip group is represented by its first member, so points selected on that path are treated
// like those of a plain path. Null for an empty clip group and for objects that are no path.
Path* PathOf(Object* object) {
    if (auto* clip = ObjectCast<ClipGroup>(object))
        return clip->GetCount() > 0 ? ObjectCast<Path>(clip->GetElem(0)) : nullptr;
    return ObjectCast<Path>(object);
}

}  // namespace align_cmd_detail

AlignCmd::~AlignCmd() = default;

AlignCmd* AlignCmd::Create(DocMan* document, MName* name, MList* selection, int16_t hKind, int16_t hMode,
                           int16_t vKind, int16_t vMode, bool relativeToPage) {
    return CreateCommand<AlignCmd>(document, name, selection, hKind, hMode, vKind, vMode, relativeToPage);
}

void AlignCmd::Init(DocMan* document, MName* name, MList* selection, int16_t hKind, int16_t hMode, int16_t vKind,
                    int16_t vMode, bool relativeToPage) {
    using namespace align_cmd_detail;
    Command::Init(classid::kAlignCmd, document, name);
    FixedRect page{};
    if (Object* current = document ? document->GetValue("CurrentPage") : nullptr;
        current && current->IsKindOf(classid::kVMpObj))
        page = PageGetRect(current);
    // The modes must be stored before anything is collected, since AddItem picks each item's
    // anchor by hMode_ and vMode_.
    hKind_ = hKind;
    hMode_ = hMode;
    vKind_ = vKind;
    vMode_ = vMode;
    itemsBox_ = kEmptyAlignBox;
    referenceBox_ = kEmptyAlignBox;
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        CollectElement(selection->At(i));
    // A separate pass keeps all lists behind the items that are spaced. Two paths with 3 and 2
    // selected points, and nothing else selected, give the points as items 0 to 4 and the lists as
    // items 5 and 6.
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        CollectPointList(selection->At(i));
    if (items_.empty())
        return;
    relativeToPage_ = relativeToPage;
    // The page takes the place of both boxes, so the union of locked elements no longer counts as
    // the reference. The width and height sums are untouched and still describe the items.
    if (relativeToPage) {
        itemsBox_ = page;
        referenceBox_ = page;
    }
    // Both axes are finished before the conversion to local space, because a rotated element mixes
    // dx and dy: its local x move depends on both page deltas.
    ComputeAxis(true);
    ComputeAxis(false);
    ToLocalDeltas();
}

void AlignCmd::CollectElement(Object* object) {
    using namespace align_cmd_detail;
    auto* element = ObjectCast<Element>(object);
    if (!element)
        return;
    FixedRect box{};
    element->GetBBox(2, &box);
    // A text container lines up by its text, not by its frame; one without
    // composed lines keeps its frame.
    if (auto* text = ObjectCast<TextFormatter>(element)) {
        FixedRect lines{};
        text->GetTextBounds(&lines, false);
        if (lines.x1 > lines.x0 || lines.y1 > lines.y0) {
            FixedMatrix toPage = kIdentityMatrix;
            // The text bounds are in the container's own space, while the boxes compared with each
            // other are in page space.
            element->GetMatrix(&toPage, nullptr, true);
            box = RectTransform(toPage, lines);
        }
    }
    // An element without an outline (a group whose members were all taken
    // out) answers the empty box: it has no edges to line up and widens
    // nothing, and its inverted extent would spoil the widths the items
    // are spaced by.
    if (box.x1 < box.x0 || box.y1 < box.y0)
        return;
    // A locked element only widens the reference. It gets no item, so it is neither moved nor
    // counted among the widths that equal gaps are worked from.
    if (element->IsLocked()) {
        Widen(referenceBox_, box);
        return;
    }
    // As soon as one point is selected, the path takes part through its points only; its whole box
    // is not added as an item.
    if (Path* path = PathOf(element); path && path->NextSelectedPoint(-1) >= 0) {
        AddPointItems(path);
        return;
    }
    AddItem(element, box, 0, 0);
}

void AlignCmd::AddPointItems(Path* path) {
    using namespace align_cmd_detail;
    // Numbering continues after the highest number in use, so a number names one point across all
    // paths. If the first path used 1 to 3, the next path starts at 4.
    int16_t sequence = 0;
    for (const Item& item : items_)
        sequence = std::max(sequence, item.sequence);
    FixedMatrix step = kIdentityMatrix;
    const bool onBlend = BlendStep(path, &step);
    for (int16_t index : SelectedPoints(path)) {
        PathPoint point = path->Points()[index];
        // A key of a blend on a path is shown through its step matrix, so the point is mapped to
        // where it appears before it is compared with others. The handles are collapsed onto the
        // anchor, as only the anchor is lined up.
        if (onBlend) {
            point.anchor = MtxTransformPoint(step, point.anchor.x, point.anchor.y);
            point.in = point.anchor;
            point.out = point.anchor;
        }
        OPtr<Path> single;
        {
            // The one-point path is made in the context of the path it comes from. It only carries
            // the point's position and its computed move and is not itself moved by ApplyMoves.
            CurrentDocContextScope scope(path->GetDocContext());
            single = NewObjectWith<Path>([&](Path& p) {
                p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
                p.AppendPoint(point);
            });
        }
        // A box without extent: points add nothing to the sums, so equal gaps between points are
        // worked from the span alone.
        const FixedRect at{point.anchor.x, point.anchor.y, point.anchor.x, point.anchor.y};
        AddItem(single.get(), at, ++sequence, 0);
    }
}

void AlignCmd::CollectPointList(Object* object) {
    using namespace align_cmd_detail;
    auto* element = ObjectCast<Element>(object);
    if (!element || element->IsLocked())
        return;
    Path* path = PathOf(element);
    if (!path)
        return;
    // Runs over the same paths in the same order as the first pass. MovePoints depends on this,
    // since it finds a point's move by counting and not by a stored link.
    const std::vector<int16_t> points = SelectedPoints(path);
    if (points.empty())
        return;
    // The list needs some box for AddItem. The first point's position, mapped as in AddPointItems,
    // has no extent and so leaves the sums as they are.
    FixedPoint first = path->Points()[points.front()].anchor;
    FixedMatrix step = kIdentityMatrix;
    if (BlendStep(path, &step))
        first = MtxTransformPoint(step, first.x, first.y);
    AddItem(path, FixedRect{first.x, first.y, first.x, first.y}, 0, static_cast<int16_t>(points.size()));
    ++pointLists_;
}

void AlignCmd::AddItem(Object* element, const FixedRect& box, int16_t sequence, int16_t count) {
    using namespace align_cmd_detail;
    Item item;
    item.element = element;
    // The anchors come from the box as it is now; later steps use only these stored numbers. The
    // sums add the saturated extents, the same ones ComputeAxis advances by.
    item.width = Saturate(int64_t{box.x1} - box.x0);
    item.height = Saturate(int64_t{box.y1} - box.y0);
    widthSum_ += item.width;
    heightSum_ += item.height;
    Widen(itemsBox_, box);
    item.anchorX = HorizontalAnchor(box, hMode_);
    item.anchorY = VerticalAnchor(box, vMode_);
    item.sequence = sequence;
    // A positive count marks a point list. The indices are stored here so that Do and Undo touch
    // these points even if the path's selection changes later.
    if (count > 0)
        if (Path* path = ObjectCast<Path>(element))
            item.indices = SelectedPoints(path);
    items_.push_back(std::move(item));
}

void AlignCmd::ComputeAxis(bool horizontal) {
    const int16_t kind = horizontal ? hKind_ : vKind_;
    const int16_t mode = horizontal ? hMode_ : vMode_;
    // An axis with kind -1 is left alone, so its deltas keep their initial 0 and the other axis
    // can still act.
    if (kind < 0)
        return;
    const auto n = static_cast<int32_t>(items_.size()) - pointLists_;
    if (n <= 0)
        return;
    auto anchor = [&](const Item& item) { return horizontal ? item.anchorX : item.anchorY; };
    auto extent = [&](const Item& item) { return horizontal ? item.width : item.height; };
    std::vector<int32_t> order(static_cast<size_t>(n));
    // The sort works on indices, not on items_, because the point lists must stay at the tail.
    // Aligning keeps the collected order, which makes no difference to it.
    for (int32_t j = 0; j < n; ++j)
        order[static_cast<size_t>(j)] = j;
    // Distributing goes along the anchors; equal anchors keep their order.
    if (kind == 1)
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return anchor(items_[static_cast<size_t>(a)]) < anchor(items_[static_cast<size_t>(b)]);
        });
    const Item& head = items_[static_cast<size_t>(order.front())];
    const Item& tail = items_[static_cast<size_t>(order.back())];
    const Fixed low = horizontal ? itemsBox_.x0 : itemsBox_.y0;
    const Fixed high = horizontal ? itemsBox_.x1 : itemsBox_.y1;
    int64_t first = anchor(head);
    int64_t last = anchor(tail);
    if (relativeToPage_) {
        // Relative to the page: the outermost items sit inside its edges.
        if (horizontal) {
            // The anchor, not the edge, is what gets placed. On a page from 0 to 600 with centres
            // distributed, a first item 100 wide starts at 50 and a last item 60 wide ends at 570,
            // so both touch the page edges from inside.
            first = int64_t{low} + (mode == 1 ? extent(head) / 2 : mode == 2 ? extent(head) : 0);
            last = int64_t{high} - (mode == 0 || mode == 3 ? extent(tail) : mode == 1 ? extent(tail) / 2 : 0);
        } else {
            first = int64_t{low} + (mode == 0 ? extent(head) : mode == 1 ? extent(head) / 2 : 0);
            last = int64_t{high} - (mode == 1 ? extent(tail) / 2 : mode >= 2 ? extent(tail) : 0);
        }
    }
    // Sums of many widths, spans and gaps leave the 16.16 range: they are
    // worked in 64 bits and only the positions are brought back.
    const int64_t sum = horizontal ? widthSum_ : heightSum_;
    // For a box from 0 to 100 and widths 10, 20 and 30 the gap is (100 - 60) / 2 = 20. It turns
    // negative when the items are wider than the box together, and they then overlap evenly. A
    // single item has no gap, which also avoids dividing by 0.
    const int64_t gap = n > 1 ? align_cmd_detail::DivRound(int64_t{high} - low - sum, n - 1) : 0;
    if (kind == 0) {
        const Fixed refLow = horizontal ? referenceBox_.x0 : referenceBox_.y0;
        const Fixed refHigh = horizontal ? referenceBox_.x1 : referenceBox_.y1;
        // The reference is still inverted when no locked element widened it; the common box of the
        // items then serves as reference.
        if (refHigh >= refLow) {
            first = refLow;
            last = refHigh;
        } else {
            first = low;
            last = high;
        }
    }
    // Used by mode 3 alone: each item starts where the one before it ended, plus the gap. With the
    // widths 10, 20, 30 and gap 20 the starts are 0, 30 and 70, and the last item ends at 100.
    int64_t running = low;
    for (int32_t j = 0; j < n; ++j) {
        Item& item = items_[static_cast<size_t>(order[static_cast<size_t>(j)])];
        int64_t target = anchor(item);
        if (kind == 0) {
            const int64_t middle = (first + last) >> 1;
            if (horizontal)
                target = mode == 0 ? first : mode == 1 ? middle : last;
            else
                target = mode == 0 ? last : mode == 1 ? middle : first;
        } else if (mode == 3) {
            target = running;
            running += extent(item) + gap;
        } else {
            // Each position is measured from the first and not from its neighbour, so rounding
            // does not add up. Anchors 0, 10 and 100 become 0, 50 and 100. With one item only j ==
            // 0 occurs and the division by n - 1 = 0 is never reached.
            target = j == 0 ? first : first + align_cmd_detail::DivRound((int64_t{last} - first) * j, n - 1);
        }
        (horizontal ? item.dx : item.dy) = align_cmd_detail::Saturate(target - anchor(item));
    }
    // A point list has no move of its own; its points take theirs from the single point items.
    for (size_t k = static_cast<size_t>(n); k < items_.size(); ++k)
        (horizontal ? items_[k].dx : items_[k].dy) = 0;
}

void AlignCmd::ToLocalDeltas() {
    for (Item& item : items_) {
        auto* element = ObjectCast<Element>(item.element.get());
        if (!element)
            continue;
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        element->GetMatrix(&toPage, &fromPage, false);
        if (fromPage.flags & kMtxIdentity)
            continue;
        // A delta is a difference of positions, so the translation must not take part. With a
        // scale of 0.5 and an offset of 10, a move of 8 has to become 4, not 14. The matrix is
        // classified again because its entries were changed by hand.
        FixedMatrix linear = fromPage;
        linear.tx = 0;
        linear.ty = 0;
        MtxClassify(linear);
        const FixedPoint local = MtxTransformPoint(linear, item.dx, item.dy);
        item.dx = local.x;
        item.dy = local.y;
    }
}

bool AlignCmd::IsEmpty() const {
    // The point lists at the end move by the moves of their point items.
    const auto n = static_cast<int32_t>(items_.size()) - pointLists_;
    // Also true when nothing was collected. RunAlign hands the command to DoCommandUnlessEmpty, so
    // this answer decides whether it is run.
    for (int32_t j = 0; j < n; ++j)
        if (items_[static_cast<size_t>(j)].dx != 0 || items_[static_cast<size_t>(j)].dy != 0)
            return false;
    return true;
}

void AlignCmd::Do() {
    ApplyMoves(true);
}

void AlignCmd::Undo() {
    ApplyMoves(false);
}

void AlignCmd::MovePoints(Item& record, bool forward, int16_t* counter) {
    using namespace align_cmd_detail;
    auto* path = ObjectCast<Path>(record.element.get());
    if (!path)
        return;
    FixedMatrix step = kIdentityMatrix, inverse = kIdentityMatrix;
    const bool onBlend = BlendStep(path, &step) && MtxInvert(step, inverse);
    for (int16_t index : record.indices) {
        // Counted before any check, so a point that is skipped below still uses up its number and
        // the points after it keep theirs.
        ++*counter;
        Item* pointItem = nullptr;
        if (*counter > 0 && static_cast<size_t>(*counter) < bySequence_.size() && bySequence_[*counter] >= 0)
            pointItem = &items_[static_cast<size_t>(bySequence_[*counter])];
        if (index < 0 || index >= path->GetPointCount())
            continue;
        PathPoint& point = path->Points()[index];
        Fixed mx = pointItem ? pointItem->dx : 0;
        Fixed my = pointItem ? pointItem->dy : 0;
        if (onBlend && pointItem) {
            // The page move is added to the mapped position and taken back through the inverse
            // matrix. The resulting path delta is stored, and Undo subtracts that same number
            // instead of mapping again from the moved point, which could round differently.
            if (forward) {
                const FixedPoint mapped = MtxTransformPoint(step, point.anchor.x, point.anchor.y);
                const FixedPoint back = MtxTransformPoint(inverse, mapped.x + mx, mapped.y + my);
                pointItem->pathDx = back.x - point.anchor.x;
                pointItem->pathDy = back.y - point.anchor.y;
            }
            mx = pointItem->pathDx;
            my = pointItem->pathDy;
        }
        if (!forward) {
            mx = -mx;
            my = -my;
        }
        // Both handles travel with the anchor, so the curve keeps its shape around the point.
        point.anchor.x += mx;
        point.anchor.y += my;
        point.in.x += mx;
        point.in.y += my;
        point.out.x += mx;
        point.out.y += my;
    }
    // Points with automatic curvature take their handles from their
    // neighbours again.
    MName* automatic = PropName(Prop::kAutocurvature);
    // A second loop, because a handle depends on the neighbouring anchors, and these may be in the
    // same list. All of them must have reached their new place first.
    for (int16_t index : record.indices)
        if (index >= 0 && index < path->GetPointCount() && path->GetShortProp(automatic, index) != 0)
            path->Points()[index] =
                path->EditPoint(index, path->PrevPointIndex(index), path->NextPointIndex(index), true, true, nullptr);
}

void AlignCmd::ApplyMoves(bool forward) {
    DocMan* document = GetDocMan();
    // The document is told before and after each change; the redraw is queued only afterwards.
    // Every change in this method stands between the two calls.
    auto before = [&](Element* element) {
        if (document)
            document->ElementChanged(element, 0, true);
    };
    auto after = [&](Element* element) {
        if (!document)
            return;
        document->ElementChanged(element, 1, false);
        document->QueueRedraw(element, 0x8000);
    };
    const auto n = static_cast<int32_t>(items_.size()) - pointLists_;
    // The point items by their sequence numbers (the first of equal ones),
    // so that each listed point finds its move at once.
    bySequence_.assign(1, -1);
    // The table is rebuilt on each run. Slot 0 stays -1, since number 0 stands for whole elements
    // and lists, and -1 marks numbers without an item.
    for (int32_t j = 0; j < n; ++j)
        if (const int16_t sequence = items_[static_cast<size_t>(j)].sequence; sequence > 0) {
            if (static_cast<size_t>(sequence) >= bySequence_.size())
                bySequence_.resize(static_cast<size_t>(sequence) + 1, -1);
            if (bySequence_[static_cast<size_t>(sequence)] < 0)
                bySequence_[static_cast<size_t>(sequence)] = j;
        }
    int16_t counter = 0;
    for (size_t k = static_cast<size_t>(std::max(n, 0)); k < items_.size(); ++k) {
        auto* path = ObjectCast<Path>(items_[k].element.get());
        if (!path)
            continue;
        Element* parent = path->GetParentElement();
        Element* blend = parent && parent->IsKindOf(classid::kNewBlend) ? parent : nullptr;
        before(path);
        // Moving a key changes the blend that holds it, so the blend is announced too and is told
        // about its child after the path's box has been invalidated.
        if (blend)
            before(blend);
        MovePoints(items_[k], forward, &counter);
        path->InvalidateBBox();
        after(path);
        if (blend) {
            blend->ChildChanged(path);
            after(blend);
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        Item& item = items_[static_cast<size_t>(j)];
        auto* element = ObjectCast<Element>(item.element.get());
        if (!element || item.sequence != 0 || (item.dx == 0 && item.dy == 0))
            continue;
        before(element);
        TransformRecord move;
        // Undo applies the opposite translation, so it relies on dx and dy staying as Init left
        // them.
        MtxSetTranslate(move.matrix, forward ? item.dx : -item.dx, forward ? item.dy : -item.dy);
        move.options = 15;
        element->Transform(move, kPartWhole, 0);
        after(element);
    }
}

void AlignChoiceToKind(int32_t choice, int16_t* kind, int16_t* mode) {
    // Choice 3 gives kind 0, mode 2 (align right or bottom); choice 7 gives kind 1, mode 3 (equal
    // gaps).
    if (choice >= 1 && choice <= 3) {
        *kind = 0;
        *mode = static_cast<int16_t>(choice - 1);
    } else if (choice >= 4 && choice <= 7) {
        *kind = 1;
        *mode = static_cast<int16_t>(choice - 4);
    } else {
        *kind = -1;
        *mode = -1;
    }
}

void RunAlign(DocMan* document, int32_t hChoice, int32_t vChoice, bool relativeToPage) {
    using namespace align_cmd_detail;
    if (!document)
        return;
    int16_t hKind = -1, hMode = -1, vKind = -1, vMode = -1;
    AlignChoiceToKind(hChoice, &hKind, &hMode);
    AlignChoiceToKind(vChoice, &vKind, &vMode);
    if (hKind < 0 && vKind < 0)
        return;
    // A document without a selection list has nothing selected: there is
    // nothing to line up and no command.
    MList* selection = document->GetSelection();
    if (!selection)
        return;
    MName* name = GetCommandName(kAlignName);
    try {
        OPtr<AlignCmd> command(
            AlignCmd::Create(document, name, selection, hKind, hMode, vKind, vMode, relativeToPage));
        DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, name);
    }
}

void RepeatAlign(DocMan* document) {
    if (!document)
        return;
    const auto& state = align_cmd_detail::TheAlignChoiceState();
    RunAlign(document, state.horizontal, state.vertical, state.page);
}

bool SetAlignChoices(int32_t hChoice, int32_t vChoice, bool relativeToPage) {
    auto& state = align_cmd_detail::TheAlignChoiceState();
    // 0 is stored like any other choice; only negative values leave the remembered one in place.
    if (hChoice >= 0)
        state.horizontal = static_cast<int16_t>(hChoice);
    if (vChoice >= 0)
        state.vertical = static_cast<int16_t>(vChoice);
    if (state.page == relativeToPage)
        return false;
    state.page = relativeToPage;
    return true;
}

void GetAlignChoices(int32_t* hChoice, int32_t* vChoice, bool* relativeToPage) {
    const auto& state = align_cmd_detail::TheAlignChoiceState();
    *hChoice = state.horizontal;
    *vChoice = state.vertical;
    *relativeToPage = state.page;
}

void RunAlignService(DocMan* document, int32_t hChoice, int32_t vChoice) {
    // RunAlign posts an ExceptionRec itself instead of passing it on, so after such an error, or
    // when there was nothing to align, the choices are still remembered.
    RunAlign(document, hChoice, vChoice, false);
    SetAlignChoices(hChoice, vChoice, false);
}

}  // namespace iw
