/*
 * Turns clipboard or file contents into undoable edits of a document: placed at a point, in front
 * of or behind an element, inside a clip group, or as a linked group. The free functions near the
 * end gather contents, selection and position, choose a command or a text edit, and run it through
 * DoCommand. A command's Init does the checks, works out the matrix and builds a Paster; Do and
 * Undo then drive that same Paster, so Undo relies on an earlier Do. At a text caret the contents
 * become joined text or one inline graphic character instead.
 */
#include "Core/Command/PasteCmd.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LinkGroup.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Command/TextEditCmd.h"
#include "text/composition/TextEditOps.h"
#include "text/composition/TString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/Paster.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(PasteCmd);
IW_REGISTER_CLASS(PasteInsideCmd);
IW_REGISTER_CLASS(PasteLinkedCmd);

namespace paste_cmd_detail {

const PrefDefault kPasteRememberLayersDefault("RememberLayers", "Yes");
// The text of a text block.
constexpr TagId kBlockText = 5105;
// Context word of a paste-at-point failure posted to the main loop.
constexpr int32_t kPasteAtPointContext = 108;
// The layer filter of the contents' centre for paste in front, behind and
// inside.
constexpr int32_t kTextFrameFilter = 8;

// Kept in the runtime's state, so a hook set for a test lasts no longer than that state.
struct PasteCmdState : RuntimeState {
    VisibleCenterHook visibleCenter = nullptr;
};

PasteCmdState& ThePasteCmdState() {
    return Runtime::Get().State<PasteCmdState>();
}

// The shared Yes object is recognised by identity; otherwise the value must be a string that reads
// as yes. Null counts as no.
bool IsYes(Object* value) {
    return value && (value == SharedYes() || MStringIsYes(ObjectCast<MString>(value)));
}

bool RememberLayers(DocMan* document) {
    Object* value = document ? document->GetValue("RememberLayers") : nullptr;
    // A value on the document wins even when it says no; the preference is asked only when the
    // document has none.
    return value ? IsYes(value) : GetPrefBool("RememberLayers");
}

// A null block, or a box without width or height, gives exactly kEmptyRect, which PasteCmd::Init
// compares field by field. A box from (10, 20) to (50, 20) therefore counts as empty.
FixedRect ContentsBounds(Block* block, int32_t filter) {
    FixedRect bounds = kEmptyRect;
    if (block)
        block->UnionLayerBounds(filter, nullptr, &bounds);
    // Nothing on the layers: the empty rectangle as it stands.
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1)
        bounds = kEmptyRect;
    return bounds;
}

// The sums are taken in 64 bits because two large coordinates can overflow 32: 2000000000 twice
// makes 4000000000, which halves back to 2000000000.
FixedPoint Centre(const FixedRect& r) {
    return FixedPoint{static_cast<Fixed>((int64_t{r.x0} + r.x1) / 2), static_cast<Fixed>((int64_t{r.y0} + r.y1) / 2)};
}

// Touching edges count as inside, so contents exactly as large as the drawing still fit.
bool Inside(const FixedRect& r, const FixedRect& area) {
    return r.x0 >= area.x0 && r.y0 >= area.y0 && r.x1 <= area.x1 && r.y1 <= area.y1;
}

// PasteBd::ReadData sets this mark on data read from other programs. Callers use it to move such
// contents to the target or selection instead of leaving them where they lay.
bool HasDataPasteSource(Object* header) {
    auto* h = ObjectCast<IWDocHeader>(header);
    auto* props = h ? ObjectCast<Fileable>(h->GetPropDict()) : nullptr;
    return props && props->Lookup(HeaderKey("DataPasteSource")) != nullptr;
}

// A list of its own lets callers replace entries, and run commands that change the selection,
// without disturbing what they work from. Without a document or selection it is empty, not null.
OPtr<List> SelectionCopy(DocMan* document) {
    OPtr<List> copy(NewList(classid::kElement));
    List* selection = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        copy->Append(selection->At(i));
    return copy;
}

// Tries the hook, then the active view, then the middle of the drawing. A hook that returns false
// passes the question on. The document must not be null.
FixedPoint VisibleCentre(DocMan* document) {
    FixedPoint centre{0, 0};
    if (auto hook = ThePasteCmdState().visibleCenter; hook && hook(document, &centre))
        return centre;
    if (DocumentView* view = document->GetActiveGrafView()) {
        view->GetVisibleCenter(centre);
        return centre;
    }
    FixedRect drawing;
    document->GetBounds(&drawing);
    return Centre(drawing);
}

// The ancestors of an element below its layer: all of them, and the clip
// groups and groups with a transform of their own among them.
void CountAncestors(Element* element, int32_t* clipsAndTransformed, int32_t* all) {
    *clipsAndTransformed = 0;
    *all = 0;
    // The walk starts at the parent, so the element itself is not counted. A plain group inside a
    // clip group above it gives 1 and 2.
    for (Element* e = element->GetParentElement(); e && !e->IsKindOf(classid::kLayer); e = e->GetParentElement()) {
        ++*all;
        auto* group = ObjectCast<Group>(e);
        if (e->IsKindOf(classid::kClipGroup) || (group && group->GetXform()))
            ++*clipsAndTransformed;
    }
}

// The deepest nesting of clip and transformed groups, and of groups, in the
// contents' ordinary layers.
void ContentsNesting(Block* block, int32_t* clips, int32_t* groups) {
    *clips = 0;
    *groups = 0;
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer() || layer->IsGuidesLayer())
            continue;
        // The two maxima are taken independently and may come from different elements, so together
        // they describe the worst case rather than one real branch.
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            *clips = std::max<int32_t>(*clips, layer->GetElem(k)->GroupDepth(true));
            *groups = std::max<int32_t>(*groups, layer->GetElem(k)->GroupDepth(false));
        }
    }
}

// A null list is accepted, because the commands pass on whatever the Paster returns.
void NoteChanged(DocMan* document, List* elements) {
    for (int32_t i = 0; elements && i < elements->Count(); ++i)
        if (auto* e = ObjectCast<Element>(elements->At(i)))
            document->ElementChanged(e, 0, true);
}

OPtr<List> ListOf(Element* element) {
    OPtr<List> list(NewList(classid::kElement));
    list->Append(element);
    return list;
}

}  // namespace paste_cmd_detail

void SetVisibleCenterHookForTesting(VisibleCenterHook hook) {
    paste_cmd_detail::ThePasteCmdState().visibleCenter = hook;
}

// The matrix works in page space: PasteCmd::Init tests it against the drawing before converting it
// to a parent's space.
TransformRecord PastePlacement(int16_t kind, const FixedRect& bounds, FixedPoint point, const FixedRect& rect) {
    TransformRecord record;
    record.matrix = LinkPlacementMatrix(kind, bounds, point, rect);
    record.options = 15;
    return record;
}

// Bit 0x40 is tested first, so flags with both bits, such as 0x60, give 56 and not 40.
int32_t PasteBoundsFilter(int32_t flags) {
    if (flags & 0x40)
        return 56;
    if (flags & 0x20)
        return 40;
    return 24;
}

// --- PasteCmd

PasteCmd::PasteCmd(const PasteCmd& other) = default;
PasteCmd::~PasteCmd() = default;

void PasteCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<PasteCmd&>(other);
    std::swap(paster_, o.paster_);
    std::swap(anchor_, o.anchor_);
    std::swap(order_, o.order_);
    std::swap(placement_, o.placement_);
}

PasteCmd* PasteCmd::Create(DocMan* document, MName* name, MList* selection, Object* header, int16_t kind,
                           FixedPoint point, const FixedRect& rect, int16_t order, PasteBd* service,
                           bool rememberLayers, int32_t flags) {
    return CreateCommand<PasteCmd>(document, name, selection, header, kind, point, rect, order, service,
                                   rememberLayers, flags);
}

// The position checks come before the base Init, so a paste refused for its place has not yet set
// up the command.
void PasteCmd::Init(DocMan* document, MName* name, MList* selection, Object* header, int16_t kind,
                    FixedPoint point, const FixedRect& rect, int16_t order, PasteBd* service, bool rememberLayers,
                    int32_t flags) {
    using namespace paste_cmd_detail;
    Block* block = ClipboardBlock(header);
    const int32_t source = header ? GetTagInt(header, tag::kHeaderVersion) : 0;
    // Layer names are matched only for a header version of 2, 3 or 4. A missing header reads as 0
    // and switches the matching off.
    const bool layersByName = rememberLayers && source >= 2 && source <= 4;
    FixedRect bounds = ContentsBounds(block, PasteBoundsFilter(flags));
    // Empty contents have no box to place or test. Order none skips both the drawing check and the
    // search for an anchor below.
    if (bounds.x0 == kEmptyRect.x0 && bounds.y0 == kEmptyRect.y0 && bounds.x1 == kEmptyRect.x1 &&
        bounds.y1 == kEmptyRect.y1) {
        kind = 0;
        order = kPasteOrderNone;
    }
    TransformRecord placement = PastePlacement(kind, bounds, point, rect);
    if (order != kPasteOrderNone) {
        FixedRect drawing;
        document->GetBounds(&drawing);
        // The box is tested where it would land. A plain paste gives up at once; other orders get
        // a second try with the box's corner at the origin, so a box from (900, 900) to (1000,
        // 1000) is tried at (0, 0) to (100, 100).
        if (!Inside(RectTransform(placement.matrix, bounds), drawing)) {
            if (order == kPasteOrderPlain)
                Raise(err::kOutsideDocument);
            MtxSetTranslate(placement.matrix, -bounds.x0, -bounds.y0);
            if (!Inside(RectTransform(placement.matrix, bounds), drawing))
                Raise(err::kOutsideDocument);
        }
    }
    Element* parent = nullptr;
    // The first selected element is the anchor. If it has no parent it is ignored, and the Paster
    // is built without a parent.
    if ((order == kPasteOrderBehind || order == kPasteOrderInFront) && selection && selection->Count() > 0)
        if (auto* anchor = ObjectCast<Element>(selection->At(0)); anchor && anchor->GetParentElement()) {
            anchor_ = OPtr<Element>(anchor);
            parent = anchor->GetParentElement();
            FixedMatrix fromPage = kIdentityMatrix;
            parent->GetMatrix(nullptr, &fromPage, true);
            // MtxConcat leaves its result in the second matrix. The placement was worked out on
            // the page and must be expressed in the parent's space, or a scaled or rotated group
            // would add its own transform to the pasted elements.
            MtxConcat(placement.matrix, fromPage);
            placement.matrix = fromPage;
        }
    ShowCaseCmd::Init(classid::kPasteCmd, document, name, nullptr);
    placement_ = placement;
    (void)service;  // the desktop clipboard's reader, not needed in memory
    paster_ = NewPaster(document, block, parent, placement, nullptr, layersByName, flags);
    order_ = order;
}

// Changes to the document belong between the two Show calls. Do uses the first and fourth flags,
// Undo the second and third.
void PasteCmd::Do() {
    using namespace paste_cmd_detail;
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    paster_->Paste();
    List* pasted = paster_->PastedElements();
    if (anchor_ && pasted && (order_ == kPasteOrderBehind || order_ == kPasteOrderInFront)) {
        Element* parent = anchor_->GetParentElement();
        // The position is checked again when the command runs. If the anchor is no longer among
        // its parent's children, the elements stay where the Paster put them.
        if (parent && parent->IndexOfChild(anchor_.get()) >= 0) {
            if (order_ == kPasteOrderBehind) {
                // Last first at the anchor's index: they keep their order and
                // end just below the anchor.
                const int16_t at = parent->IndexOfChild(anchor_.get());
                for (int32_t i = pasted->Count() - 1; i >= 0; --i)
                    document->MoveElement(static_cast<Element*>(pasted->At(i)), parent, at);
            } else {
                // The anchor's index is read anew for each move, since taking an element out from
                // below the anchor would shift it. With the anchor at 3, two elements go to 4 and
                // 5.
                for (int32_t i = 0; i < pasted->Count(); ++i)
                    document->MoveElement(static_cast<Element*>(pasted->At(i)), parent,
                                          static_cast<int16_t>(parent->IndexOfChild(anchor_.get()) + 1 + i));
            }
        }
    }
    NoteChanged(document, pasted);
    // A nested command leaves the show list to the command that runs it.
    if (!IsNested())
        SetShowList(pasted);
    Show(false, false, false, true, false);
}

void PasteCmd::Undo() {
    using namespace paste_cmd_detail;
    Show(false, true, false, false, false);
    // The elements are reported while they still stand in the document; after the Paster's undo it
    // would be too late.
    NoteChanged(GetDocMan(), paster_->PastedElements());
    paster_->Undo();
    Show(false, false, true, false, false);
}

// --- PasteInsideCmd

PasteInsideCmd::PasteInsideCmd(const PasteInsideCmd& other) = default;
PasteInsideCmd::~PasteInsideCmd() = default;

void PasteInsideCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<PasteInsideCmd&>(other);
    std::swap(target_, o.target_);
    std::swap(clip_, o.clip_);
    std::swap(paster_, o.paster_);
}

PasteInsideCmd* PasteInsideCmd::Create(DocMan* document, MName* name, Object* header, Element* target,
                                       PasteBd* service) {
    return CreateCommand<PasteInsideCmd>(document, name, header, target, service);
}

void PasteInsideCmd::Init(DocMan* document, MName* name, Object* header, Element* target, PasteBd* service) {
    using namespace paste_cmd_detail;
    if (!target)
        Raise(err::kMemory);
    Block* block = ClipboardBlock(header);
    int32_t c = 0;
    int32_t n = 0;
    CountAncestors(target, &c, &n);
    int32_t dc = 0;
    int32_t dg = 0;
    ContentsNesting(block, &dc, &dg);
    // The added 1 is the clip group itself: CountAncestors leaves the target out, so it stands for
    // a target that is a clip group, or for the new wrapper otherwise. With 1 clip and 2 groups
    // above the target, and depths of 1 and 3 in the contents, 3 and 6 are tested against the
    // limits.
    if (dc + c + 1 > kMaxClipNesting || dg + n + 1 > kMaxGroupNesting)
        Raise(kPasteNestingError);
    Element* element = target;
    // An existing clip group is used as it is, which makes clip_ and target_ the same object. Do
    // and Undo read that as the sign that there is nothing to wrap or unwrap.
    if (auto* clip = ObjectCast<ClipGroup>(target)) {
        clip_ = OPtr<Element>(clip);
    } else {
        OPtr<ClipGroup> made(NewClipGroup());
        if (Block* own = document->AccessBlock())
            PutTagInt(made.get(), tag::kUserWord, own->NextSerial());
        clip_ = OPtr<Element>(made.get());
        // When the target's parent is a text block, the whole block is wrapped rather than the
        // element inside it.
        if (Element* parent = target->GetParentElement(); parent && parent->IsKindOf(classid::kTextFormatter))
            element = parent;
    }
    target_ = OPtr<Element>(element);
    TransformRecord record;
    record.options = 15;
    FixedMatrix m = kIdentityMatrix;
    // Contents copied in this program keep their page position; only marked data is moved.
    // Contents centred at (100, 100) and a target centred at (300, 250) give a shift of (200,
    // 150).
    if (HasDataPasteSource(header)) {
        const FixedPoint from = Centre(ContentsBounds(block, kTextFrameFilter));
        FixedRect box;
        element->GetBBox(1, &box);
        const FixedPoint to = Centre(box);
        MtxSetTranslate(m, to.x - from.x, to.y - from.y);
    }
    FixedMatrix own = kIdentityMatrix;
    // The result builds up in the second matrix: the clip group's own transform is combined with
    // the shift, then that with the element's matrix. Matrix products do not commute, so these
    // steps cannot trade places.
    if (clip_->AccessTransform(&own, true))
        MtxConcat(own, m);
    FixedMatrix fromPage = kIdentityMatrix;
    element->GetMatrix(nullptr, &fromPage, false);
    MtxConcat(m, fromPage);
    record.matrix = fromPage;
    ShowCaseCmd::Init(classid::kPasteInsideCmd, document, name, element);
    (void)service;
    // The Paster is bound to the clip group here, even when that group is new and not yet in the
    // document; Do inserts it before pasting.
    paster_ = NewPaster(document, block, clip_.get(), record, nullptr, false, kPasteFlags);
}

void PasteInsideCmd::Do() {
    using namespace paste_cmd_detail;
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    if (clip_.get() != target_.get()) {
        Element* parent = target_->GetParentElement();
        const int16_t at = parent ? parent->IndexOfChild(target_.get()) : kAppendIndex;
        if (parent) {
            // A group already standing under the parent is not inserted twice. A new one takes the
            // target's index first and the target then moves into it, so the group ends up in the
            // target's old place.
            if (clip_->GetParentElement() != parent || parent->IndexOfChild(clip_.get()) < 0)
                document->InsertElement(clip_.get(), parent, at);
            // PasteInsideSelection recognises a clip group's shape by its being child 0, so the
            // target has to go there, below what is pasted later.
            document->MoveElement(target_.get(), clip_.get(), 0);
        }
    }
    paster_->Paste();
    document->ElementChanged(clip_.get(), 0, true);
    SetShowList(clip_.get());
    Show(false, false, false, true, false);
}

void PasteInsideCmd::Undo() {
    DocMan* document = GetDocMan();
    Show(false, true, false, false, false);
    // The pasted elements leave first, so that a wrapper made by this command is back to holding
    // the target when it is taken apart.
    paster_->Undo();
    if (clip_.get() == target_.get()) {
        document->ElementChanged(clip_.get(), 0, true);
    } else if (Element* parent = clip_->GetParentElement()) {
        // The target goes back where the clip group stands; the emptied
        // group leaves with it, so the document is as before.
        const int16_t at = parent->IndexOfChild(clip_.get());
        document->MoveElement(target_.get(), parent, at);
        document->RemoveElement(clip_.get(), true, true);
    }
    SetBeforeList(target_.get());
    Show(false, false, true, false, false);
}

// --- PasteLinkedCmd

PasteLinkedCmd::PasteLinkedCmd(const PasteLinkedCmd& other) = default;
PasteLinkedCmd::~PasteLinkedCmd() = default;

void PasteLinkedCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<PasteLinkedCmd&>(other);
    std::swap(layer_, o.layer_);
    std::swap(group_, o.group_);
    std::swap(paster_, o.paster_);
}

PasteLinkedCmd* PasteLinkedCmd::Create(DocMan* document, MName* name, Object* source, Block* block,
                                       Element* layer, int16_t kind, FixedPoint point, const FixedRect& rect,
                                       bool rememberLayers) {
    return CreateCommand<PasteLinkedCmd>(document, name, source, block, layer, kind, point, rect,
                                         rememberLayers);
}

void PasteLinkedCmd::Init(DocMan* document, MName* name, Object* source, Block* block, Element* layer,
                          int16_t kind, FixedPoint point, const FixedRect& rect, bool rememberLayers) {
    Block* sourceBlock = ClipboardBlock(source);
    // Contents without a block end in a cancel here, while the copying path of PlaceFileCmd
    // returns quietly.
    if (!sourceBlock)
        Raise(err::kCancel);
    OPtr<LinkGroup> group(PasteLinked(sourceBlock, block, kind, point, rect));
    // PasteLinked may give back nothing. An empty group then takes its place, so that Do and Undo
    // have something to insert and remove.
    if (!group)
        group = OPtr<LinkGroup>(NewLinkGroup());
    ShowCaseCmd::Init(classid::kPasteLinkedCmd, document, name, group.get());
    // A null layer falls back to the document's default layer.
    layer_ = OPtr<Element>(layer ? layer : document->GetDefaultLayer());
    // The link group holds the copies; the paster brings the colours,
    // dash patterns, styles and brushes they use.
    TransformRecord identity;
    // The placement went into PasteLinked above, so no second one is given to the Paster.
    identity.options = 15;
    paster_ = NewPaster(document, sourceBlock, group.get(), identity, nullptr, rememberLayers, kPasteFlags & ~8);
    group_ = std::move(group);
}

void PasteLinkedCmd::Do() {
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    // The group must be in the document before the Paster runs with it as parent. Undo takes the
    // two steps back in reverse order.
    document->InsertElement(group_.get(), layer_.get(), kAppendIndex);
    paster_->Paste();
    document->ElementChanged(group_.get(), 0, true);
    Show(false, false, false, true, false);
}

void PasteLinkedCmd::Undo() {
    DocMan* document = GetDocMan();
    Show(false, true, false, false, false);
    paster_->Undo();
    document->RemoveElement(group_.get(), true, true);
    Show(false, false, true, false, false);
}

// --- Inline graphics

namespace paste_cmd_detail {

constexpr TagId kInlineGraphic = 5833;
constexpr TagId kGraphicAdvance = 6004;
constexpr TagId kGraphicSize = 6012;
constexpr TagId kCharFont = 5825;
constexpr TagId kFontSize = 3620;
constexpr TagId kLeadingValue = 5852;
constexpr TagId kLeadingMode = 5859;

}  // namespace paste_cmd_detail

// Moves the group itself so that its box starts at the origin. The caret's tags are cloned and
// stay as they were; without them the result starts from an empty record.
OPtr<Object> InlineGraphicTags(Element* group, Object* caretTags) {
    using namespace paste_cmd_detail;
    FixedRect box;
    group->GetBBox(2, &box);
    // A flat group gets the minimum height, because the size derived from it is the divisor of the
    // leading at the end.
    const Fixed height = std::max(box.y1 - box.y0, kMinInlineGraphicHeight);
    // 87381 / 65536 is four thirds, so a group 72 high gets size 96, and three quarters of the
    // size give the height back. The product needs 64 bits.
    Fixed size = static_cast<Fixed>(int64_t{height} * 87381 / 65536);
    TransformRecord toOrigin;
    toOrigin.options = 12;
    MtxSetTranslate(toOrigin.matrix, -box.x0, -box.y0);
    group->Transform(toOrigin, kPartWhole, 0);
    group->InvalidateBBox();
    OPtr<VMpObj> record(NewVMpObj());
    PutTagObject(record.get(), kInlineGraphic, group);
    // The advance is the group's width plus a twentieth of the size: 100 wide at size 96 gives
    // 104.8. Both tags depend on the size, so they are written together whenever it changes. The
    // box was read before the move, which leaves its width unchanged.
    const auto setSize = [&](Fixed t) {
        PutTagFixed(record.get(), kGraphicAdvance, t / 20 + (box.x1 - box.x0));
        PutTagFixed(record.get(), kGraphicSize, t);
    };
    setSize(size);
    OPtr<Object> tags(caretTags ? caretTags->Clone() : NewVMpObj());
    PutTagObject(tags.get(), kInlineGraphic, record.get());
    Object* font = GetTagObject(tags.get(), kCharFont);
    const Fixed w = font ? GetTagFixed(font, kFontSize) : 0;
    // A size within one per cent of the caret's font size takes that size exactly: with a font of
    // 100, 100.5 becomes 100. Without a font w is 0 and nothing is adjusted.
    if (w > 0 && std::abs(int64_t{size} - w) < w / 100) {
        size = w;
        setSize(size);
    }
    if (font) {
        // The font is cloned before its size changes, because other characters may share it.
        OPtr<Object> sized(font->Clone());
        PutTagFixed(sized.get(), kFontSize, size);
        PutTagObject(tags.get(), kCharFont, sized.get());
    }
    // The old leading as an absolute value, then proportional to the new
    // size.
    const Fixed value = GetTagFixed(tags.get(), kLeadingValue);
    Fixed absolute = value;
    // Mode 0 adds the value to the font size and mode 2 multiplies by it; other modes are taken as
    // absolute already. With a font of 12, a value of 2 in mode 0 gives 14, and 1.2 in mode 2
    // gives 14.4.
    switch (GetTagInt(tags.get(), kLeadingMode)) {
    case 0: absolute = value + w; break;
    case 2: absolute = FixedMul(value, w); break;
    default: break;
    }
    PutTagInt(tags.get(), kLeadingMode, 2);
    // Three quarters of the old size are exchanged for three quarters of the new. An absolute
    // leading of 14 with old size 12 and new size 96 gives 14 - 9 - 24 + 96 = 77, stored as 77 /
    // 96, about 0.8.
    PutTagFixed(tags.get(), kLeadingValue, FixedDiv(static_cast<Fixed>(int64_t{absolute} - int64_t{3} * w / 4 - size / 4 + size), size));
    return tags;
}

// --- Builders

namespace paste_cmd_detail {

// Text blocks of the contents' ordinary layers, their texts, and whether
// anything else was met. 10 for a text block inside a text block.
bool CollectPastedTexts(Block* block, std::vector<Object*>* texts) {
    bool textOnly = true;
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* e = layer->GetElem(k);
            if (!e->IsKindOf(classid::kTextFormatter)) {
                // The walk goes on after this, so a nested text block found later still raises.
                textOnly = false;
                continue;
            }
            for (int16_t m = 0; m < e->GetCount(); ++m)
                if (e->GetElem(m)->IsKindOf(classid::kTextFormatter))
                    Raise(kPasteNestingError);
            Object* text = GetTagObject(e, kBlockText);
            // Text blocks can share one text. It is collected once, or its characters would be
            // pasted once per block.
            if (text && std::find(texts->begin(), texts->end(), text) == texts->end())
                texts->push_back(text);
        }
    }
    // Contents without a text give false, so a caller that gets true can rely on texts[0].
    return textOnly && !texts->empty();
}

// Lens fills see through to what lies behind them, which an inline
// graphic does not have: they are taken off, at any depth.
void RemoveLensFills(Element* element) {
    if (orderlist_walk::HasLensFill(element))
        element->SetAttr(PropKey(Key::kFill), nullptr);
    // Children are visited whether or not their parent had a lens fill.
    for (int16_t i = 0; i < element->GetCount(); ++i)
        RemoveLensFills(element->GetElem(i));
}

// Contents that are not only text pasted at a text caret or over a range:
// one inline graphic character (0xF005) made of all the pasted elements
// replaces the selection in one text edit.
void PasteInlineGraphic(DocMan* document, MName* name, Object* text, int32_t start, Object* contents) {
    Block* block = ClipboardBlock(contents);
    if (!block)
        return;
    OPtr<Group> group;
    {
        // The document is current just while the group is made, so that the group is created in
        // its context.
        CurrentDocContextScope scope(document);
        group = OPtr<Group>(NewGroup());
    }
    TransformRecord identity;
    identity.options = 8;
    OPtr<Paster> paster(NewPaster(document, block, group.get(), identity, nullptr, false, kPasteFlags));
    // The elements go into a loose group, which reaches the document as part of the character that
    // the text edit inserts.
    paster->Paste();
    RemoveLensFills(group.get());
    auto* styled = ObjectCast<TString>(text);
    // A text that is not a TString yields no tags, which InlineGraphicTags accepts.
    VDict* caretTags = styled ? styled->CharTagsAt(start) : nullptr;
    OPtr<Object> tags = InlineGraphicTags(group.get(), caretTags);
    const char16_t graphic = kInlineGraphicChar;
    OPtr<TString> character(NewTStringFromWide(ObjectCast<VDict>(tags.get()), &graphic, 1));
    OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, character.get()));
    document->DoCommand(edit.get());
}

void RunPaste(DocMan* document, MName* name, Object* header, int16_t kind, FixedPoint point, int16_t order,
              PasteBd* service, int32_t flags, MList* selection) {
    // The rectangle is left empty, since these pastes are placed by kind and point.
    OPtr<PasteCmd> command(PasteCmd::Create(document, name, selection, header, kind, point, FixedRect{}, order,
                                            service, RememberLayers(document), flags));
    document->DoCommand(command.get());
}

}  // namespace paste_cmd_detail

void PasteSelection(DocMan* document, MName* name, PasteBd* service, Object* dataType) {
    using namespace paste_cmd_detail;
    if (!document)
        return;
    PasteBd* board = service ? service : &PasteBd::Get();
    const bool special = IsYes(document->GetValue("DoingCopyPasteSpecial"));
    OPtr<Object> remembered = special ? board->get() : OPtr<Object>();
    // Puts the remembered contents back on every way out, errors included. It points at the
    // remembered object, which is declared earlier and therefore destroyed later.
    struct PutBack {
        PasteBd* board;
        bool special;
        OPtr<Object>* remembered;
        ~PutBack() {
            if (special)
                board->put(remembered->get());
        }
    } putBack{board, special, &remembered};
    const FixedPoint centre = VisibleCentre(document);
    // Retained here because the board's contents may be replaced while the command runs.
    OPtr<Object> contents(board->GetContents(true, dataType));
    if (!contents)
        return;
    OPtr<List> selection = SelectionCopy(document);
    Object* first = selection->Count() > 0 ? selection->At(0) : nullptr;
    if (first && first->IsKindOf(classid::kTextFormatter)) {
        Object* text = GetTagObject(first, kBlockText);
        int32_t start = 0;
        int32_t length = 0;
        // Without a caret or range in the text this falls through to the ordinary paste at the
        // visible centre.
        if (text && GetTextEditOps().getSelection(text, &start, &length)) {
            std::vector<Object*> texts;
            if (CollectPastedTexts(ClipboardBlock(contents.get()), &texts)) {
                // The first text is copied before the others are appended to it, so the
                // clipboard's own texts stay unchanged for the next paste.
                OPtr<Object> joined(GetTextEditOps().copyRange(texts[0], 0, GetTextEditOps().length(texts[0])));
                for (size_t i = 1; i < texts.size(); ++i)
                    joined = OPtr<Object>(AppendTexts(joined.get(), texts[i]));
                OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, joined.get()));
                document->DoCommand(edit.get());
                return;
            }
            PasteInlineGraphic(document, name, text, start, contents.get());
            return;
        }
    }
    RunPaste(document, name, contents.get(), 1, centre, kPasteOrderPlain, nullptr, kPasteFlags, selection.get());
}

void PasteInFrontOrBehind(DocMan* document, MName* name, bool inFront) {
    using namespace paste_cmd_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionCopy(document);
    for (int32_t i = 0; i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        Element* parent = e ? e->GetParentElement() : nullptr;
        // A part of a blend, a composite path, or text in or on a path is replaced by the whole
        // object, so that the paste lands next to that object and not among its parts.
        if (parent && (parent->IsKindOf(classid::kNewBlend) || parent->IsKindOf(classid::kCompositePath) ||
                       parent->IsKindOf(classid::kTextInPath) || parent->IsKindOf(classid::kTFOnPath)))
            selection->SetAt(i, parent);
    }
    PasteBd* board = &PasteBd::Get();
    OPtr<Object> contents(board->GetContents(true, nullptr));
    if (!contents)
        return;
    // Contents copied in this program use their own centre and so keep their place. Marked data
    // goes to the centre of the selection's joint box: boxes (0, 0) to (10, 10) and (30, 10) to
    // (50, 30) give (25, 15).
    FixedPoint point = Centre(ContentsBounds(ClipboardBlock(contents.get()), kTextFrameFilter));
    if (HasDataPasteSource(contents.get()) && selection->Count() > 0) {
        FixedRect all = kEmptyRect;
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* e = ObjectCast<Element>(selection->At(i))) {
                FixedRect box;
                e->GetBBox(1, &box);
                all = FixedRect{std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
                                std::max(all.y1, box.y1)};
            }
        point = Centre(all);
    }
    RunPaste(document, name, contents.get(), 1, point, inFront ? kPasteOrderInFront : kPasteOrderBehind, board,
             kPasteFlags, selection.get());
}

void PasteInsideSelection(DocMan* document, MName* name) {
    using namespace paste_cmd_detail;
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return;
    auto* target = ObjectCast<Element>(selection->At(0));
    if (!target || target->IsLocked() || target->IsKindOf(classid::kEnvelope) ||
        !(target->IsKindOf(classid::kFigure) || target->IsKindOf(classid::kCompositePath) ||
          target->IsKindOf(classid::kTextFormatter) || target->IsKindOf(classid::kClipGroup)))
        return;
    if (orderlist_walk::HasLensFill(target))
        return;
    // Steps up to the object that does the clipping. A path in a composite path becomes that
    // composite, and if this is child 0 of a clip group, the group becomes the target. The
    // contents then join the existing group instead of a new one nested in it.
    if (!target->IsKindOf(classid::kClipGroup)) {
        Element* parent = target->GetParentElement();
        if (parent && parent->IsKindOf(classid::kCompositePath)) {
            target = parent;
            parent = target->GetParentElement();
        }
        if (parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == target)
            target = parent;
    }
    PasteBd* board = &PasteBd::Get();
    OPtr<Object> contents(board->GetContents(true, nullptr));
    if (!contents)
        return;
    OPtr<PasteInsideCmd> command(PasteInsideCmd::Create(document, name, contents.get(), target, board));
    document->DoCommand(command.get());
}

void PasteAtPoint(DocMan* document, MName* name, Object* header, int16_t kind, FixedPoint point) {
    using namespace paste_cmd_detail;
    if (!document || !header)
        return;
    // An error raised by the paste, such as contents landing outside the drawing, is posted
    // instead of reaching the caller. The selection can be null because a plain paste looks for no
    // anchor.
    try {
        RunPaste(document, name, header, kind, point, kPasteOrderPlain, nullptr, kPasteAtPointFlags, nullptr);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), kPasteAtPointContext, nullptr);
    }
}

void PlaceFileCmd(DocMan* document, MName* name, Object* source, int16_t kind, FixedPoint point,
                  const FixedRect& rect, bool link) {
    using namespace paste_cmd_detail;
    if (!document || !source)
        return;
    // Objects made while the commands are built, such as the link group, get this document as
    // their context.
    CurrentDocContextScope scope(document);
    if (link) {
        auto* layer = ObjectCast<Element>(document->GetValue("CurrentLayer"));
        OPtr<PasteLinkedCmd> command(PasteLinkedCmd::Create(document, name, source, document->AccessBlock(), layer,
                                                            kind, point, rect, RememberLayers(document)));
        document->DoCommand(command.get());
        return;
    }
    // Checked here because PasteCmd::Init treats a missing block as empty contents and would still
    // run as a command.
    if (!ClipboardBlock(source))
        return;
    OPtr<List> selection = SelectionCopy(document);
    OPtr<PasteCmd> command(PasteCmd::Create(document, name, selection.get(), source, kind, point, rect,
                                            kPasteOrderPlain, nullptr, RememberLayers(document), kPlaceFileFlags));
    document->DoCommand(command.get());
}

}  // namespace iw
