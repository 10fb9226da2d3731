/*
 * Builds drawing objects by stack operations: objects are pushed, paints and colours on top are
 * applied to the entry beneath and popped, and finished elements are moved into the container
 * below or the default layer. A second group of calls draws paths with a pen, from PenBegin
 * through moves, lines, curves and closes to PenEnd, gathering them in a container that also lies
 * on the stack. Each segment is held back until the next pen call, so that a close can still fold
 * it into the first point. SetDoc supplies the header through which layers, dash patterns and
 * document colours are reached. The free functions at the end forward to a DBIF passed by pointer.
 */
#include "Core/Db/DBIF.h"

#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "Core/Resources/AppResources.h"

namespace iw {

DBIF::DBIF(DocumentContext* document) : document_(document), stack_(NewMList(classid::kElement)) {}

namespace {

// A linked text block that leaves the stack outside any container would
// keep the blocks of its chain alive through their links (and they it):
// it gives up its links.
void ReleaseLooseTextLinks(Object* entry) {
    auto* element = ObjectCast<Element>(entry);
    if (!element || !element->IsKindOf(classid::kTextFormatter))
        return;
    Element* parent = element->GetParentElement();
    // A parent pointer alone does not count as being held: the parent must also list the block
    // among its children.
    if (!parent || parent->IndexOfChild(element) < 0)
        Block::ReleaseTextLinks(element);
}

}  // namespace

// Links are cut on the entries while the stack still holds them all; emptying it first could leave
// linked blocks that nothing else can reach.
DBIF::~DBIF() {
    for (int32_t i = 0; i < stack_->Count(); ++i)
        ReleaseLooseTextLinks(stack_->At(i));
    stack_->RemoveAll();
}

void DBIF::ClosePath(Path* path) {
    path->SetClosed(true, false);
}

void DBIF::PenBegin(bool compound) {
    CurrentDocContextScope scope(document_);
    ElemList* container = compound ? static_cast<ElemList*>(iw::NewCompositePath()) : static_cast<ElemList*>(iw::NewGroup());
    container_ = container;
    // The stack's reference keeps the container alive after PenEnd clears container_.
    stack_->Append(container);
    // Clearing the held segment and the open path keeps leftovers of an unfinished figure out of
    // the new container.
    pending_ = Pending{};
    path_.reset();
}

// Turns the held segment into a point on the open path. A curve's two handles go to different
// points: from (0,0) with handles (10,0) and (20,10) to (20,20), the existing point gets out =
// (10,0) and the new point (20,20) gets in = (20,10).
void DBIF::WritePending() {
    if (!pending_.active || !path_)
        return;
    const int16_t count = path_->GetPointCount();
    if (pending_.curve && count > 0) {
        PathPoint last;
        // With true AccessPoint reads the point into last, with false it writes last back, so both
        // calls are needed to change one handle.
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        last.out = pending_.c1;
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
    }
    PathPoint p = MakeCornerPoint(pending_.end.x, pending_.end.y);
    if (pending_.curve)
        p.in = pending_.c2;
    path_->AppendPoint(p);
    pending_.active = false;
}

void DBIF::EndOpenPath() {
    if (!path_)
        return;
    // The local reference keeps the path alive once path_ is cleared. With no container to take
    // it, the path is let go when this function returns.
    OPtr<Path> path = path_;
    path_.reset();
    if (container_)
        container_->InsertElem(path.get(), kAppendIndex);
}

// A path still open at this point goes into the container unclosed. The held segment has to be
// written first, while path_ still names the path it belongs to.
void DBIF::PenMoveTo(Fixed x, Fixed y) {
    WritePending();
    EndOpenPath();
    path_ = MakeLoosePath();
    path_->AppendPoint(MakeCornerPoint(x, y));
    // Kept so that PenClose can tell whether the last segment returns to the start.
    start_ = FixedPoint{x, y};
}

// Writes the segment held before and holds this one in its place; the path gains the new end point
// at the next pen call.
void DBIF::PenLineTo(Fixed x, Fixed y) {
    WritePending();
    pending_ = Pending{true, false, {}, {}, FixedPoint{x, y}};
}

void DBIF::PenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    WritePending();
    pending_ = Pending{true, true, FixedPoint{c1x, c1y}, FixedPoint{c2x, c2y}, FixedPoint{x, y}};
}

void DBIF::PenClose() {
    if (!path_)
        return;
    // A final segment that ends on the start closes the path: its curve
    // handle goes to the first point instead of a repeated point.
    if (pending_.active && pending_.end == start_ && path_->GetPointCount() > 1) {
        const int16_t count = path_->GetPointCount();
        PathPoint last, first;
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        path_->AccessPoint(0, &first, true);
        if (pending_.curve) {
            last.out = pending_.c1;
            first.in = pending_.c2;
            path_->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
            path_->AccessPoint(0, &first, false);
        }
        // Left active, the folded segment would turn up as a stray point in the next path.
        pending_.active = false;
    } else {
        WritePending();
    }
    // Closing comes first because EndOpenPath clears path_.
    ClosePath(path_.get());
    EndOpenPath();
}

Element* DBIF::PenEnd() {
    // A last path that was not closed is added as an open one. Without a PenBegin before it, the
    // result is null.
    WritePending();
    EndOpenPath();
    // The container stays on the stack (alive) until the interface is
    // destroyed; a caller that keeps it retains it.
    Element* container = container_.get();
    container_.reset();
    return container;
}

// Depth 0 is the top entry. Unlike Peek, a depth out of range or an entry of another kind gives
// null and raises nothing.
Element* DBIF::PeekGroup(int16_t depth) {
    const int32_t count = stack_->Count();
    if (depth < 0 || depth >= count)
        return nullptr;
    Object* entry = stack_->At(count - 1 - depth);
    return entry && entry->IsKindOf(classid::kElement) ? static_cast<Element*>(entry) : nullptr;
}

// --- The document

void DBIF::SetDoc(IWDocHeader* header) {
    header_ = header;
    MList* pages = header ? header->GetPageList() : nullptr;
    // A null header or an empty page list leaves no current page.
    page_ = pages && pages->Count() > 0 ? pages->At(0) : nullptr;
}

PropLst* DBIF::GetDocPropLst() const {
    return header_ ? dynamic_cast<PropLst*>(header_->GetPropDict()) : nullptr;
}

// Null without a header or when the header holds no Block; callers take that as having no document
// to work on.
Block* DBIF::GetBlock() const {
    return header_ ? ObjectCast<Block>(header_->GetBlock()) : nullptr;
}

MList* DBIF::GetDashPatterns() const {
    Block* block = GetBlock();
    return block ? block->GetDashPatterns() : nullptr;
}

// --- The stack

void DBIF::Push(Object* object) {
    // Tested before the append, so a full stack is unchanged when the error is raised.
    if (stack_->Count() >= kDBIFStackCapacity)
        Raise(dbiferr::kStackFull);
    stack_->Append(object);
}

// Entries go one at a time, so a count larger than the stack empties it before the error is
// raised: Pop(3) on two entries removes both first.
void DBIF::Pop(int16_t n) {
    for (int16_t i = 0; i < n; ++i) {
        if (stack_->Count() == 0)
            Raise(dbiferr::kStackShallow);
        // This must precede the removal, which may drop the last reference to the entry.
        ReleaseLooseTextLinks(stack_->At(stack_->Count() - 1));
        stack_->RemoveAt(stack_->Count() - 1);
    }
}

// Returns the entry depth places below the top; with three entries, depth 0 is index 2. A null
// entry passes whatever kind is asked for, so callers must test the result. The entry stays on the
// stack and is not retained for the caller.
Object* DBIF::Peek(int16_t depth, int32_t classId) {
    const int32_t index = stack_->Count() - 1 - depth;
    if (depth < 0 || index < 0)
        Raise(dbiferr::kStackShallow);
    Object* entry = stack_->At(index);
    if (!entry || entry->IsKindOf(classId))
        return entry;
    if (classId == classid::kElement && entry->IsKindOf(classid::kVElement))
        return entry;
    if (classId == classid::kMpObject && entry->IsKindOf(classid::kVMpObj))
        return entry;
    Raise(dbiferr::kWrongKind);
}

Object* DBIF::PeekFileable(int16_t depth, Object** out) {
    Object* entry = Peek(depth, classid::kFileable);
    if (out)
        *out = entry;
    return entry;
}

void DBIF::SwapTop() {
    const int32_t count = stack_->Count();
    if (count < 2)
        Raise(dbiferr::kStackShallow);
    // Both objects need a reference of their own: after the first SetAt the upper one is no longer
    // in the list and could be destroyed before it is put back.
    OPtr<Object> top(stack_->At(count - 1));
    OPtr<Object> below(stack_->At(count - 2));
    stack_->SetAt(count - 1, below.get());
    stack_->SetAt(count - 2, top.get());
}

int16_t DBIF::GetDepth(int16_t* out) const {
    const auto depth = static_cast<int16_t>(stack_->Count());
    if (out)
        *out = depth;
    return depth;
}

// Files the top element where it belongs and pops it. Alone on the stack it goes to the default
// layer, and above a collector or layer it goes into that. Above an entry that fits no case it is
// popped without being placed. An empty stack raises in Peek.
void DBIF::EndElem(bool atEnd, bool locked) {
    Block* block = GetBlock();
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    auto* element = static_cast<Element*>(Peek(0, classid::kElement));
    const int16_t index = atEnd ? kAppendIndex : 0;
    const auto isContainer = [](Object* o) {
        return o && (o->IsKindOf(classid::kCollector) || o->IsKindOf(classid::kLayer));
    };
    if (element) {
        element->SetLocked(locked);
        if (stack_->Count() < 2) {
            if (layer)
                element->AddTo(layer, index);
        } else if (Object* below = Peek(1, classid::kObject); isContainer(below)) {
            element->AddTo(static_cast<Element*>(below), index);
        } else if (below && below->IsKindOf(classid::kTextFormatter) && element->IsKindOf(classid::kTextFormatter)) {
            // A text block over a text block: the lower one's text flows on
            // into the upper one, the lower one goes into the container
            // below both (or the layer), and the upper one stays on top.
            auto* previous = static_cast<Element*>(below);
            // The linking service is optional; without it the blocks stay unlinked but are filed
            // in the same way.
            if (const DBIFTextServices& text = GetDBIFTextServices(); text.linkBlocks)
                text.linkBlocks(previous, element);
            // Swapping lets the Pop at the end remove the lower block. With a group, A and B on
            // the stack, B on top, the order becomes group, B, A; A goes into the group and is
            // popped, leaving group and B, ready for the next text block to follow B.
            SwapTop();
            // After the swap depth 2 is still the entry below both blocks. The count is tested
            // first because Peek raises on a shallow stack.
            Object* container = stack_->Count() >= 3 ? Peek(2, classid::kObject) : nullptr;
            if (isContainer(container))
                previous->AddTo(static_cast<Element*>(container), kAppendIndex);
            else if (layer)
                // Below the two blocks lies no container: the lower block
                // goes to the layer rather than being dropped with text of
                // the story in it.
                previous->AddTo(layer, kAppendIndex);
            else
                // Nowhere to keep it: its links are cut, so that the two
                // blocks do not keep each other alive.
                Block::ReleaseTextLinks(previous);
        }
    }
    // Popping comes after the element has been added to its parent. Before that, Pop would take a
    // text block for a loose one and cut its links.
    Pop(1);
}

void DBIF::UseLayer(const char* name, bool foreground, bool abovePages, bool visible, bool locked) {
    Block* block = GetBlock();
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return;
    const std::string wanted = name ? name : "";
    const auto findNamed = [layers](const std::string& text) -> Layer* {
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && ObjectNameText(layer->GetName()) == text)
                return layer;
        return nullptr;
    };
    // An existing layer of that name becomes the default as it is; the flag arguments count for
    // new layers.
    if (!wanted.empty())
        if (Layer* existing = findNamed(wanted)) {
            block->SetDefaultLayer(existing);
            return;
        }
    std::string text = wanted;
    if (text.empty()) {
        // The numbered names of the standard names' format text 9.
        const std::string format = GetStandardFontName(9);
        // Takes the first free number: with 1 and 2 in use it gives 3. The candidates differ from
        // each other, so the loop ends after at most one try more than there are layers.
        for (int32_t n = 1;; ++n) {
            std::string candidate;
            if (const size_t at = format.find("%d"); at != std::string::npos)
                candidate = format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
            else
                candidate = format + std::to_string(n);
            if (!findNamed(candidate)) {
                text = candidate;
                break;
            }
        }
    }
    OPtr<UString> layerName(NewUString(text.c_str()));
    uint16_t flags = 0;
    if (visible)
        flags |= kLayerVisible;
    if (foreground)
        flags |= kLayerForeground;
    OPtr<Layer> layer(Layer::Create(flags, layerName.get()));
    layer->SetLocked(locked);
    // Index 0 is the back of the list. With a background layer, the pages layer and a foreground
    // layer, a new background layer goes to 0, one just above the pages to 2 and another
    // foreground one to 3. Without a pages layer, abovePages has no effect.
    int32_t index = layers->Count();
    if (!foreground) {
        index = 0;
    } else if (abovePages) {
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && l->IsPagesLayer()) {
                index = i + 1;
                break;
            }
    }
    layers->InsertAt(index, layer.get());
    block->SetDefaultLayer(layer.get());
}

// --- Attributes and colours

void DBIF::NewBasicFill(uint16_t flags) {
    // The iw:: prefix is needed because the member function of the same name hides the free one.
    // The fill starts with a null colour, which ApplyColor can set once the fill lies beneath a
    // colour.
    OPtr<BasicFill> fill(iw::NewBasicFill());
    fill->SetColorAndFlags(nullptr, flags);
    Push(fill.get());
}

void DBIF::NewBasicStroke(uint16_t flags, Fixed width, Fixed miterLimit, uint8_t join, uint8_t cap) {
    OPtr<BasicLine> line(iw::NewBasicLine());
    // Set takes join and cap before the miter limit, unlike this function's own parameters.
    line->Set(nullptr, nullptr, width, join, cap, miterLimit, flags);
    Push(line.get());
}

void DBIF::NewProcessColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(c, m, y, k);
    Push(color.get());
}

void DBIF::NewTint(uint16_t tint) {
    OPtr<TintColor6> color(NewTintColor6());
    // The tint has no base colour yet; ApplyColor sets it when a colour lies above the tint.
    color->Init(nullptr, tint);
    Push(color.get());
}

// When the document has no such colour nothing is pushed, so the stack depth does not tell of
// success unless it is compared.
void DBIF::PushBlack() {
    if (Block* block = GetBlock(); block && block->GetBlack())
        Push(block->GetBlack());
}

void DBIF::PushWhite() {
    if (Block* block = GetBlock(); block && block->FindColorOfKind(kColorKindWhite))
        Push(block->FindColorOfKind(kColorKindWhite));
}

// Gives the colour on top to the entry beneath it. The index matters for procedures; a tint takes
// the colour as its base, and an element takes it in both of its slots, 1 and then 0.
void DBIF::ApplyColor(int16_t index) {
    Object* color = Peek(0, classid::kColor6);
    Object* target = Peek(1, classid::kFileable);
    if (auto* procedure = ObjectCast<Procedure>(target)) {
        Object* slot = color;
        try {
            procedure->AccessColor(&slot, index, false);
        } catch (const ExceptionRec& e) {
            Block* block = GetBlock();
            // Error 27 from a procedure is answered by setting the document's white in the same
            // slot; other errors, or having no block, pass on to the caller.
            if (e.code() != 27 || !block)
                throw;
            Object* white = block->FindColorOfKind(kColorKindWhite);
            procedure->AccessColor(&white, index, false);
        }
    } else if (auto* tint = ObjectCast<TintColor6>(target)) {
        tint->SetBaseColor(static_cast<Color6*>(color));
    } else if (auto* element = ObjectCast<Element>(target)) {
        Object* slot = color;
        element->AccessColor(1, &slot, false);
        // AccessColor gets the address of slot and could change it, so the colour is set again for
        // the second call.
        slot = color;
        element->AccessColor(0, &slot, false);
    } else {
        Raise(dbiferr::kWrongKind);
    }
    // The pop comes last, so an error raised above leaves both entries on the stack.
    Pop(1);
}

void DBIF::ApplyPaint(bool stroke) {
    Object* procedure = Peek(0, classid::kProcedure);
    Object* target = Peek(1, classid::kFileable);
    MName* key = PropKey(stroke ? Key::kStroke : Key::kFill);
    // A stroke for text in a path goes to the path held in its tag, while a fill stays with the
    // text.
    if (stroke && target && target->IsKindOf(classid::kTextInPath)) {
        TagValue path;
        target->GetTag(tag::kTextPath, &path);
        target = path.AsObject();
    }
    // This follows the path lookup, so a path that is itself a clip group is resolved as well. The
    // group's first element takes the paint; a null target ends in the error below.
    if (target && target->IsKindOf(classid::kClipGroup))
        target = static_cast<Element*>(target)->GetElem(0);
    if (target && (target->IsKindOf(classid::kFigure) || target->IsKindOf(classid::kCollector)))
        static_cast<Element*>(target)->SetAttr(key, procedure);
    else if (auto* style = ObjectCast<StylePropLst>(target))
        style->PutValue(key, procedure);
    else
        Raise(dbiferr::kWrongKind);
    Pop(1);
}

void DBIF::ApplyFill() {
    ApplyPaint(false);
}

void DBIF::ApplyStroke() {
    ApplyPaint(true);
}

void DBIF::SetStrokeDash(Fixed phase, int16_t count, const Fixed* dashes) {
    auto* line = static_cast<BasicLine*>(Peek(0, classid::kBasicLine));
    OPtr<LinePat> pattern(NewLinePat());
    pattern->Init(phase, count, dashes);
    // The document's equal pattern (added to its list when new).
    OPtr<Object> shared(pattern->Duplicate(nullptr, GetBlock(), nullptr, nullptr));
    if (!line)
        return;
    LineParams params;
    // All the line's parameters are read first and written back with just the dash changed, so its
    // width, join and the rest are kept.
    line->GetLineParams(&params, true);
    params.dash = shared.get();
    line->GetLineParams(&params, false);
}

// The caller owns the result and ends it with DBIFDestroy, which also drops the stack and whatever
// it alone keeps alive.
DBIF* DBIFCreate(DocumentContext* document) {
    return new DBIF(document);
}

void DBIFDestroy(DBIF* dbif) {
    delete dbif;
}

void DBIFPenBegin(DBIF* dbif, bool compound) {
    dbif->PenBegin(compound);
}

// The unnamed integer is ignored, here and in the line, curve and close functions below.
void DBIFPenMoveTo(Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenMoveTo(x, y);
}

void DBIFPenLineTo(Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenLineTo(x, y);
}

void DBIFPenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenCurveTo(c1x, c1y, c2x, c2y, x, y);
}

void DBIFPenClose(int32_t, DBIF* dbif) {
    dbif->PenClose();
}

// The element is held by the DBIF's stack, so a caller must retain it or put it in a container
// before DBIFDestroy.
Element* DBIFPenEnd(DBIF* dbif) {
    return dbif->PenEnd();
}

}  // namespace iw
