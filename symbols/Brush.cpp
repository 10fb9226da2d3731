/*
 * Turns an element's outline into brush artwork by flattening the outline into a polyline, letting
 * each tip of the brush lay its symbol along it and gathering the results in a group. That group
 * is cached in a tag on the element and handed out again until it is cleared, which happens when a
 * symbol behind a tip changes. Brushes listen to their symbols and tell their own observers before
 * and after a redefinition, so use counts and listeners follow the tips the brush holds at that
 * moment. The rest answers where a brush or symbol is used, releases brushed elements into plain
 * groups, carries brushes to another document and installs the hooks through which brush lists and
 * drawing code reach all this.
 */
#include "symbols/Brush.h"

#include <algorithm>
#include <ctime>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "symbols/BrushPlacement.h"

namespace iw {

IW_REGISTER_CLASS(BrushTip);
IW_REGISTER_CLASS(Brush);

namespace brush_detail {

// Every preview of a brush is drawn from this seed, so it always looks the
// same.
constexpr int32_t kPreviewSeed = 681998;

}  // namespace brush_detail
using namespace brush_detail;

// --- BrushTip

BrushTip::BrushTip(const BrushTip& other)
    : Fileable(other),
      mode(other.mode),
      followPath(other.followPath),
      count(other.count),
      scaleMode(other.scaleMode),
      scaleFirst(other.scaleFirst),
      scaleSecond(other.scaleSecond),
      angleMode(other.angleMode),
      angleFirst(other.angleFirst),
      angleSecond(other.angleSecond),
      offsetMode(other.offsetMode),
      offsetFirst(other.offsetFirst),
      offsetSecond(other.offsetSecond),
      spacingMode(other.spacingMode),
      spacingFirst(other.spacingFirst),
      spacingSecond(other.spacingSecond),
      symbol_(static_cast<SymbolClass*>(RetainObj(other.symbol_))) {}

BrushTip::~BrushTip() {
    ReleaseObj(symbol_);
}

// Exchanges every field, including the symbol pointer. Each reference moves along with its
// pointer, so no retain or release is needed.
void BrushTip::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<BrushTip&>(other);
    std::swap(mode, o.mode);
    std::swap(followPath, o.followPath);
    std::swap(count, o.count);
    std::swap(scaleMode, o.scaleMode);
    std::swap(scaleFirst, o.scaleFirst);
    std::swap(scaleSecond, o.scaleSecond);
    std::swap(angleMode, o.angleMode);
    std::swap(angleFirst, o.angleFirst);
    std::swap(angleSecond, o.angleSecond);
    std::swap(offsetMode, o.offsetMode);
    std::swap(offsetFirst, o.offsetFirst);
    std::swap(offsetSecond, o.offsetSecond);
    std::swap(spacingMode, o.spacingMode);
    std::swap(spacingFirst, o.spacingFirst);
    std::swap(spacingSecond, o.spacingSecond);
    std::swap(symbol_, o.symbol_);
}

// Reads and writes through the same calls: the arrays are filled from the fields, the stream
// either stores or overwrites them, and only a read copies them back. The order of the words is
// the file format. followPath comes first and mode last, so moving an entry here means moving its
// index below as well.
void BrushTip::FileFields(NoteableStream& stream) {
    Fileable::FileFields(stream);
    stream.ObjectRefOf(&symbol_, true);
    int32_t words[7] = {followPath ? 1 : 0, count, scaleMode, angleMode, offsetMode, spacingMode, mode};
    stream.LongsB(7, words);
    Fixed values[8] = {scaleFirst, scaleSecond, angleFirst, angleSecond,
                       offsetFirst, offsetSecond, spacingFirst, spacingSecond};
    stream.Longs(8, values);
    if (!stream.IsReading())
        return;
    followPath = words[0] != 0;
    // A stretch row holds 1..500 copies; a damaged count would otherwise
    // make a row of billions of copies.
    count = std::clamp<int32_t>(words[1], 1, 500);
    scaleMode = words[2];
    angleMode = words[3];
    offsetMode = words[4];
    spacingMode = words[5];
    mode = words[6];
    scaleFirst = values[0];
    scaleSecond = values[1];
    angleFirst = values[2];
    angleSecond = values[3];
    offsetFirst = values[4];
    offsetSecond = values[5];
    spacingFirst = values[6];
    spacingSecond = values[7];
}

// Tests for equality only: every difference gives -1, so the result can't be used for sorting.
// Symbols are compared by identity, which means two tips with equal but separate symbols differ,
// while a clone, sharing its symbol, equals its source.
int32_t BrushTip::Compare(const Object* other) const {
    if (!other || !other->IsKindOf(classid::kBrushTip))
        return -1;
    if (other == this)
        return 0;
    const auto& o = *static_cast<const BrushTip*>(other);
    const bool equal = symbol_ == o.symbol_ && mode == o.mode && followPath == o.followPath && count == o.count &&
                       scaleMode == o.scaleMode && angleMode == o.angleMode && offsetMode == o.offsetMode &&
                       spacingMode == o.spacingMode && scaleFirst == o.scaleFirst &&
                       scaleSecond == o.scaleSecond && angleFirst == o.angleFirst &&
                       angleSecond == o.angleSecond && offsetFirst == o.offsetFirst &&
                       offsetSecond == o.offsetSecond && spacingFirst == o.spacingFirst &&
                       spacingSecond == o.spacingSecond;
    return equal ? 0 : -1;
}

void BrushTip::SetSymbol(SymbolClass* symbol) {
    // The new symbol is retained before the old one is released. Setting the same symbol again
    // would otherwise risk dropping its last reference in between.
    SymbolClass* old = std::exchange(symbol_, static_cast<SymbolClass*>(RetainObj(symbol)));
    ReleaseObj(old);
}

// Keeps one rule: the special variation belongs to the scale in stretch mode and to the offset in
// the other modes. A mode change moves it across. A tip with a special scale that leaves stretch
// mode gets a fixed scale and a special offset, and going back reverses this. The first and second
// values are left untouched.
void BrushTip::SetMode(int32_t value) {
    mode = value;
    if (value != kBrushTipStretch && scaleMode == kBrushVarySpecial) {
        scaleMode = kBrushVaryFixed;
        offsetMode = kBrushVarySpecial;
    } else if (value == kBrushTipStretch && offsetMode == kBrushVarySpecial) {
        offsetMode = kBrushVaryFixed;
        scaleMode = kBrushVarySpecial;
    }
}

// Turns followPath off when the symbol's art holds an import or an envelope anywhere inside. It
// never turns the flag on again, so a later symbol without such elements leaves it off. Tips that
// don't stretch, or have no art yet, are left as they are.
void BrushTip::CheckBendable() {
    if (mode != kBrushTipStretch || !followPath || !symbol_ || !symbol_->GetContents())
        return;
    ElemTraversal t(kTraverseSymbolArt | kTraverseContents | kTraverseMembers, kTraverseNoLimit);
    t.Push(symbol_->GetContents());
    while (t.depth > 0) {
        // A step that returns false has no element to look at, but the walk goes on until the
        // depth falls to 0.
        if (!t.current->TraverseStep(t))
            continue;
        if (t.current->IsKindOf(classid::kImport) || t.current->IsKindOf(classid::kEnvelope)) {
            followPath = false;
            return;
        }
    }
}

// Estimates how high the tip stands across the path, from the symbol's bounding box. Without a
// symbol or contents it answers one, so callers get a usable size even for an empty tip.
Fixed BrushTip::GetExtent() const {
    Element* contents = symbol_ ? symbol_->GetContents() : nullptr;
    if (!contents)
        return kFixedOne;
    FixedRect box{};
    contents->GetBBox(3, &box);
    const Fixed h0 = box.y1 - box.y0;
    FixedMatrix m = kIdentityMatrix;
    // Scales are percentages: a first scale of 80 and a second of 150 give a factor of 1.5, the
    // larger one deciding.
    const Fixed s = std::max(scaleFirst, scaleSecond) / 100;
    MtxSetScale(m, s, s);
    FixedMatrix r = kIdentityMatrix;
    MtxSetRotate(r, angleFirst);
    MtxConcat(m, r);
    FixedPoint corners[4] = {MtxTransformPoint(r, box.x0, box.y0), MtxTransformPoint(r, box.x1, box.y0),
                             MtxTransformPoint(r, box.x1, box.y1), MtxTransformPoint(r, box.x0, box.y1)};
    // A turned box is no longer upright, so its height is the span between the lowest and the
    // highest of its four corners.
    Fixed lo = corners[0].y, hi = corners[0].y;
    for (const FixedPoint& c : corners) {
        lo = std::min(lo, c.y);
        hi = std::max(hi, c.y);
    }
    // The offset is a percentage of the untransformed height h0. With h0 at 20 and a larger offset
    // of 50, this adds 10 to the span.
    return (hi - lo) + FixedMul(h0, std::max(offsetFirst, offsetSecond) / 100);
}

BrushTip* NewBrushTip(SymbolClass* symbol) {
    return NewObjectWith<BrushTip>([&](BrushTip& tip) {
        // The symbol has to be set first, since CheckBendable looks at its contents and does
        // nothing without them.
        tip.SetSymbol(symbol);
        tip.CheckBendable();
    });
}

// --- Brush

Brush::Brush(const Brush& other) : Fileable(other), ISymbolNotify() {
    // A copy gets its own name and its own tips, while the tips go on sharing their symbols with
    // the source. Observers are not copied, and the copy is not registered with the symbols: that
    // happens when it enters a brush list or is read from a file.
    if (other.name_)
        name_ = RetainObj(other.name_->Clone());
    MList* tips = NewMList(classid::kBrushTip);
    tips_ = static_cast<MList*>(RetainObj(tips));
    for (int32_t i = 0; other.tips_ && i < other.tips_->Count(); ++i)
        if (Object* tip = other.tips_->At(i)) {
            // The holder keeps the fresh clone alive until the list has taken it, and gives up its
            // own reference at the end of the turn.
            OPtr<Object> copy(tip->Clone());
            tips_->Append(copy.get());
        }
}

Brush::~Brush() {
    ReleaseObj(name_);
    ReleaseObj(tips_);
}

Object* Brush::Clone() const {
    return Fileable::Clone();
}

// Exchanges the contents without telling anyone. Swap is the variant for brushes that have
// observers.
void Brush::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<Brush&>(other);
    std::swap(name_, o.name_);
    std::swap(tips_, o.tips_);
}

// Redefines two brushes by exchanging name and tips. Observers stay with their brush, because they
// watch the object and not its contents. Another class of object, or the brush itself, is ignored
// without a notice.
void Brush::Swap(Object& other) {
    if (!other.IsKindOf(classid::kBrush) || &other == this)
        return;
    auto& o = static_cast<Brush&>(other);
    // Both will-change notices must come before the exchange and both did-change notices after it.
    // The observers of listed brushes walk the current tips to leave and join symbols, so with a
    // late notice they would leave the new symbols and stay registered with the old ones.
    NotifyWillChange();
    o.NotifyWillChange();
    std::swap(name_, o.name_);
    std::swap(tips_, o.tips_);
    NotifyDidChange();
    o.NotifyDidChange();
}

namespace brush_detail {
// The callback for a brush whose parts were read ahead of time: it does the registration
// FileFields had to put off.
void RegisterReadBrush(Object* object) {
    static_cast<Brush*>(object)->RegisterWithSymbols();
}
}  // namespace brush_detail
using namespace brush_detail;

void Brush::FileFields(NoteableStream& stream) {
    Fileable::FileFields(stream);
    stream.ObjectRef(&name_, true);
    stream.ObjectRefOf(&tips_, true);
    if (!stream.IsReading())
        return;
    // A stored brush without a tip list gets an empty one, because AddTip drops tips when there is
    // no list.
    if (!tips_)
        tips_ = static_cast<MList*>(RetainObj(NewMList(classid::kBrushTip)));
    // The tips and their symbols may still be unread: registration waits
    // for them.
    if (!stream.CheckWhenReadAhead(this, &RegisterReadBrush))
        RegisterWithSymbols();
}

// Compares the names first, then the tips in order, so the same tips in another order make a
// different brush. Observers don't count.
int32_t Brush::Compare(const Object* other) const {
    if (!other || !other->IsKindOf(classid::kBrush))
        return -1;
    if (other == this)
        return 0;
    const auto& o = *static_cast<const Brush*>(other);
    if (int32_t c = CompareObjects(name_, o.name_))
        return c;
    if (TipCount() != o.TipCount())
        return -1;
    for (int32_t i = 0; i < TipCount(); ++i)
        if (int32_t c = CompareObjects(TipAt(i), o.TipAt(i)))
            return c;
    return 0;
}

// Prepares a newly made brush. It runs once, before the first AddTip, and assumes there is no tip
// list yet, as it doesn't release one.
void Brush::Setup(Object* name) {
    SetName(name);
    tips_ = static_cast<MList*>(RetainObj(NewMList(classid::kBrushTip)));
}

void Brush::SetName(Object* name) {
    Object* old = std::exchange(name_, RetainObj(name));
    ReleaseObj(old);
}

int32_t Brush::TipCount() const {
    return tips_ ? tips_->Count() : 0;
}

// An index out of range gives null, as does a missing list. The loops over tips therefore test
// each result before using it.
BrushTip* Brush::TipAt(int32_t index) const {
    return tips_ && index >= 0 && index < tips_->Count() ? ObjectCast<BrushTip>(tips_->At(index)) : nullptr;
}

void Brush::AddTip(BrushTip* tip) {
    if (tip && tips_)
        tips_->Append(tip);
}

// Observers are kept as plain pointers without a reference, so each must remove itself before it
// goes away. Null is ignored, and an observer added twice is still told once.
void Brush::AddObserver(IBrushNotify* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Brush::RemoveObserver(IBrushNotify* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (observer && it != observers_.end())
        observers_.erase(it);
}

void Brush::NotifyWillChange() {
    // The round runs over a copy, since an observer may add or remove observers while being told,
    // which would invalidate the iterators of the member. One removed during the round is still
    // called in that round.
    const std::vector<IBrushNotify*> observers = observers_;
    for (IBrushNotify* o : observers)
        o->BrushWillChange(this);
}

void Brush::NotifyDidChange() {
    const std::vector<IBrushNotify*> observers = observers_;
    for (IBrushNotify* o : observers)
        o->BrushDidChange(this);
}

// Counts one use per tip, not per symbol: a brush with two tips on the same symbol adds two uses.
// Each call needs exactly one UnregisterFromSymbols while the tips are still the same, or the
// counts drift.
void Brush::RegisterWithSymbols() {
    for (int32_t i = 0; i < TipCount(); ++i)
        if (BrushTip* tip = TipAt(i); tip && tip->GetSymbol()) {
            tip->GetSymbol()->AddBrushUse();
            tip->GetSymbol()->AddListener(this);
        }
}

// Undoes RegisterWithSymbols for the tips the brush holds now, so it has to run before they are
// replaced. The result counts all tips, including those without a symbol.
int32_t Brush::UnregisterFromSymbols() {
    for (int32_t i = 0; i < TipCount(); ++i)
        if (BrushTip* tip = TipAt(i); tip && tip->GetSymbol()) {
            tip->GetSymbol()->RemoveBrushUse();
            tip->GetSymbol()->RemoveListener(this);
        }
    return TipCount();
}

// The result is never below one, even for a brush without tips, so a length derived from it is not
// zero.
Fixed Brush::GetMaxTipExtent() const {
    Fixed extent = kFixedOne;
    for (int32_t i = 0; i < TipCount(); ++i)
        if (BrushTip* tip = TipAt(i))
            extent = std::max(extent, tip->GetExtent());
    return extent;
}

// Returns null, not an empty group, when no tip produced anything. The seed comes from the
// element, so making the artwork again after the cache was cleared scatters the copies the same
// way.
OPtr<Group> Brush::GenerateArtwork(Element* element, Fixed scale) {
    if (!element)
        return {};
    // The artwork belongs to the brush's document, whatever document is
    // current; copies of brush strokes made meanwhile are made for it.
    CurrentDocContextScope scope;
    if (DocumentContext* own = GetDocContext()) {
        scope.Enter(own);
        SetBrushGenerationDocument(own);
    }
    const int32_t seed = GetRandomSeed(element);
    OPtr<Group> group(NewGroup());
    group->ReplaceTransform(nullptr);
    if (!GenerateForElement(element, group.get(), seed, scale))
        return {};
    return group;
}

// Sorts elements by class: outlines are brushed themselves, composite paths and groups pass the
// work down to their children, and other classes yield nothing. All children add to the same group
// and share one seed.
bool Brush::GenerateForElement(Element* element, Group* group, int32_t seed, Fixed scale) {
    switch (element->GetClassId()) {
    case classid::kPath:
    case classid::kOval:
    case classid::kRectFigure:
    case classid::kTFOnPath:
    case classid::kTextColumn:
    case classid::kTextInPath:
        return GenerateForOutline(element, group, seed, scale);
    case classid::kCompositePath:
    case classid::kGroup: {
        bool any = false;
        for (int16_t i = 0; i < element->GetCount(); ++i)
            if (Element* child = element->GetElem(i))
                any = GenerateForElement(child, group, seed, scale) || any;
        return any;
    }
    default:
        return false;
    }
}

namespace brush_detail {

// The element's outline flattened into a buffer of the path builder; null
// when the walk fails. A flattening already under way elsewhere is set
// aside and put back.
PathBuilderBuffer* BuildOutlinePolyline(Element* element) {
    PathBuilderState saved;
    PathBuilderSave(&saved);
    PathBuilderBuffer* buffer = nullptr;
    try {
        PathBuilderNew();
        PathBuilderSink sink;
        element->PathForAll(nullptr, sink);
        buffer = PathBuilderDetach();
    } catch (const ExceptionRec&) {
        PathBuilderDiscard();
        buffer = nullptr;
    }
    PathBuilderRestore(saved);
    return buffer;
}

}  // namespace brush_detail
using namespace brush_detail;

// Lays every tip along the flattened outline, in tip order, so a later tip is added to the group
// after the earlier ones. The result tells whether at least one tip produced artwork.
bool Brush::GenerateForOutline(Element* element, Group* group, int32_t seed, Fixed scale) {
    PathBuilderBuffer* buffer = BuildOutlinePolyline(element);
    if (!buffer)
        return false;
    bool any = false;
    try {
        // An outline needs at least two points and a length above zero to place anything along it.
        // A single point or a path collapsed onto one spot gives no artwork.
        if (buffer->count >= 2 && buffer->hasLengths && buffer->totalLength > 0) {
            for (int32_t i = 0; i < TipCount(); ++i) {
                BrushTip* tip = TipAt(i);
                if (!tip)
                    continue;
                // Each tip gets its own seed, four apart: with seed 100 the tips use 100, 104 and
                // 108. The sum is made unsigned because it may wrap, and signed overflow is
                // undefined.
                const int32_t tipSeed = static_cast<int32_t>(static_cast<uint32_t>(seed) + 4u * static_cast<uint32_t>(i));
                if (OPtr<Group> art = tip->Generate(*buffer, tipSeed, scale)) {
                    group->AddElem(art.get(), true);
                    any = true;
                }
            }
        }
    } catch (...) {
        // The buffer is a plain pointer owned by this method, so it has to be freed by hand before
        // the exception travels on.
        PathBuilderFree(buffer);
        throw;
    }
    PathBuilderFree(buffer);
    return any;
}

// For a change reported only once: runs both halves one after the other, with nothing happening in
// between.
void Brush::SymbolChanged(Object* symbol) {
    SymbolWillChange(symbol);
    SymbolDidChange(symbol);
}

namespace brush_detail {

// Marks the element's current bounds for redrawing in its own document, or in the current one when
// the element has none.
void InvalidateUser(Element* user) {
    FixedRect box{};
    user->GetBBox(1, &box);
    DocMan* doc = dynamic_cast<DocMan*>(user->GetDocContext());
    if (!doc)
        doc = GetCurrentDocMan();
    if (doc)
        doc->InvalidateRect(box);
}

}  // namespace brush_detail
using namespace brush_detail;

// Which symbol changes doesn't matter, since the artwork of a user mixes all tips of the brush.
void Brush::SymbolWillChange(Object*) {
    OPtr<MList> users = ElementsUsingBrush(this);
    for (int32_t i = 0; users && i < users->Count(); ++i)
        if (auto* user = ObjectCast<Element>(users->At(i))) {
            // The area is invalidated while the old artwork still exists. Clearing it also resets
            // the bounds, and the part covered only by the old artwork would then stay on screen.
            InvalidateUser(user);
            ClearBrushArtwork(user);
        }
}

void Brush::SymbolDidChange(Object*) {
    // The new contents may hold an import or an envelope, so the tips are checked before any
    // artwork is made from them.
    for (int32_t i = 0; i < TipCount(); ++i)
        if (BrushTip* tip = TipAt(i))
            tip->CheckBendable();
    OPtr<MList> users = ElementsUsingBrush(this);
    for (int32_t i = 0; users && i < users->Count(); ++i) {
        auto* user = ObjectCast<Element>(users->At(i));
        if (!user)
            continue;
        // A change in place arrives without the will-change notice: the
        // artwork made from the old contents goes here too.
        ClearBrushArtwork(user);
        // Here the order is the reverse of SymbolWillChange: the cache is cleared first, so that
        // the bounds taken now are those with the new contents.
        InvalidateUser(user);
        if (user->IsKindOf(classid::kEnvelope))
            user->ChildChanged(user);
        else if (Element* parent = user->GetParentElement())
            parent->ChildChanged(user);
    }
}

Brush* NewBrush(Object* name) {
    return NewObjectWith<Brush>([&](Brush& brush) { brush.Setup(name); });
}

// --- Element services

int32_t GetRandomSeed(Element* element) {
    TagValue value;
    element->GetTag(tag::kRandomSeed, &value);
    int32_t seed = value.AsInt();
    if (seed != 0)
        return seed;
    const auto ms = static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
    // The mask keeps the low 31 bits, so the seed is never negative.
    seed = static_cast<int32_t>(ms & 0x7FFFFFFF);
    // 0 means "no seed": a reading of 0 would be taken again next time.
    if (seed == 0)
        seed = 1;
    const TagValue stored = TagValue::Int(seed);
    element->PutTag(tag::kRandomSeed, &stored);
    return seed;
}

// Returns the cached artwork or makes and stores it. The cache records neither brush nor scale:
// whatever is stored is returned, so a change of either must go through ClearBrushArtwork first.
// When generation yields nothing, nothing is stored and the next call tries again.
OPtr<Element> GetBrushArtwork(Brush* brush, Element* element, Fixed scale) {
    if (!brush || !element)
        return {};
    TagValue cached;
    element->GetTag(tag::kCachedObject, &cached);
    if (auto* art = ObjectCast<Element>(cached.AsObject()))
        return OPtr<Element>(art);
    OPtr<Group> art = brush->GenerateArtwork(element, scale);
    if (!art)
        return {};
    const TagValue store = TagValue::Obj(art.get());
    element->PutTag(tag::kCachedObject, &store);
    return OPtr<Element>(art.get());
}

// Drops the cached artwork of an element, or of the members when it is a group, a clip group or a
// blend. The bounds are reset only if there was something to drop. Null is accepted, so missing
// members need no test in the loop.
void ClearBrushArtwork(Element* element) {
    if (!element)
        return;
    switch (element->GetClassId()) {
    case classid::kBlock:
        return;
    case classid::kClipGroup:
    case classid::kGroup:
    case classid::kNewBlend:
        for (int16_t i = 0; i < element->GetCount(); ++i)
            ClearBrushArtwork(element->GetElem(i));
        return;
    default: {
        TagValue cached;
        element->GetTag(tag::kCachedObject, &cached);
        if (!cached.AsObject())
            return;
        element->PutTag(tag::kCachedObject, nullptr);
        element->InvalidateBBox();
    }
    }
}

// Draws the brush on a straight horizontal path that exists only for this call. The artwork
// outlives the path through the reference returned.
OPtr<Element> MakeBrushPreview(Brush* brush) {
    if (!brush)
        return {};
    OPtr<Path> path(NewPath());
    path->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
    PathPoint p;
    p.handleModes = 27;
    path->AppendPoint(p);
    // The path is five times as long as the largest tip extent: an extent of 12 gives a length of
    // 60. The product is made in 64 bits and capped, as five times a large extent would overflow a
    // Fixed.
    const Fixed end = static_cast<Fixed>(std::min<int64_t>(5LL * brush->GetMaxTipExtent(), 0x7FFF0000));
    p.anchor = p.in = p.out = {end, 0};
    path->AppendPoint(p);
    const TagValue seed = TagValue::Int(kPreviewSeed);
    // The seed must be on the path before the artwork is asked for, or GetRandomSeed would take
    // one from the clock.
    path->PutTag(tag::kRandomSeed, &seed);
    return GetBrushArtwork(brush, path.get(), kFixedOne);
}

namespace brush_detail {

// Appends the elements that carry the brush, parents before children. An element that matches is
// not searched further, and symbol instances are not entered, so art inside symbols is not
// reported. The depth limit stops the recursion in very deep trees.
void CollectUsers(Element* element, Brush* brush, MList* out, int depth) {
    if (!element || depth > kTraverseNoLimit)
        return;
    if (ElementHasBrush(element, brush)) {
        out->Append(element);
        return;
    }
    if (element->IsKindOf(classid::kSymbolInstance))
        return;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        CollectUsers(element->GetElem(i), brush, out, depth + 1);
}

}  // namespace brush_detail
using namespace brush_detail;

// Searches the layers of the current document, whichever document the brush belongs to. Without a
// document the result is null, which callers must tell from an empty list.
OPtr<MList> ElementsUsingBrush(Brush* brush) {
    DocMan* doc = GetCurrentDocMan();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!block)
        return {};
    OPtr<MList> users(NewMList(classid::kElement));
    MList* layers = block->GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        CollectUsers(ObjectCast<Element>(layers->At(i)), brush, users.get(), 0);
    return users;
}

namespace brush_detail {

Block* CurrentBlock() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? doc->AccessBlock() : nullptr;
}

// Unlike CollectUsers, this walk also enters symbol art and tiles, and it stops at the first hit.
// Symbol class nodes are passed over as carriers, but their contents are still visited.
bool TreeHasBrush(Element* root, Brush* brush) {
    if (!root)
        return false;
    ElemTraversal t(kTraverseMembers | kTraverseContents | kTraverseSymbolArt | kTraverseTiles, kTraverseNoLimit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && !t.current->IsKindOf(classid::kSymbolClass) &&
            ElementHasBrush(t.current, brush))
            return true;
    return false;
}

}  // namespace brush_detail
using namespace brush_detail;

bool IsBrushUsedByStyle(Brush* brush) {
    Block* block = CurrentBlock();
    MList* styles = block ? block->GetStyles() : nullptr;
    // Only the stroke of a style is looked at, and the brush must be the same object, not an equal
    // one.
    for (int32_t i = 0; styles && i < styles->Count(); ++i)
        if (auto* style = ObjectCast<PropLst>(styles->At(i)))
            if (auto* stroke = ObjectCast<BrushStroke>(style->Get(PropKey(Key::kStroke))))
                if (stroke->GetBrush() == brush)
                    return true;
    return false;
}

bool IsBrushUsedOnLayers(Brush* brush) {
    Block* block = CurrentBlock();
    MList* layers = block ? block->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (TreeHasBrush(ObjectCast<Element>(layers->At(i)), brush))
            return true;
    return false;
}

// Searches the art of every symbol in the library, entering nested libraries. A null library
// counts as empty.
bool IsBrushUsedInLibrary(Brush* brush, MList* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (auto* inner = ObjectCast<SymbolLibrary>(item)) {
            if (IsBrushUsedInLibrary(brush, inner))
                return true;
        } else if (auto* symbol = ObjectCast<SymbolClass>(item)) {
            if (TreeHasBrush(symbol->GetContents(), brush))
                return true;
        }
    }
    return false;
}

// Looks in the styles if asked, then on the layers, then in the symbol library, and stops at the
// first use. With withStyles false, a brush held only by a style counts as unused.
bool IsBrushInUse(Brush* brush, bool withStyles) {
    if (withStyles && IsBrushUsedByStyle(brush))
        return true;
    if (IsBrushUsedOnLayers(brush))
        return true;
    Block* block = CurrentBlock();
    return block && IsBrushUsedInLibrary(brush, ObjectCast<MList>(block->GetSymbolLibrary()));
}

// Null means there is no brush list at all, while an empty list means that no brush has a tip with
// this symbol. Symbols nested deeper in the tips' art don't count here.
OPtr<MList> BrushesUsingSymbol(SymbolClass* symbol) {
    Block* block = CurrentBlock();
    auto* list = block ? ObjectCast<BrushList>(block->GetBrushList()) : nullptr;
    if (!list)
        return {};
    OPtr<MList> found(NewMList(classid::kBrush));
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* brush = ObjectCast<Brush>(list->At(i)); brush && BrushUsesSymbol(symbol, brush))
            found->Append(brush);
    return found;
}

// Joins the users of each brush found, in the order of the brush list. An ExceptionRec raised on
// the way also ends in null, so a caller can't tell failure from a missing document.
OPtr<MList> ElementsUsingSymbolBrushes(SymbolClass* symbol) {
    try {
        OPtr<MList> brushes = BrushesUsingSymbol(symbol);
        if (!brushes || !CurrentBlock())
            return {};
        OPtr<MList> users(NewMList(classid::kElement));
        if (!users)
            Raise(err::kMemory);
        for (int32_t i = 0; i < brushes->Count(); ++i) {
            OPtr<MList> some = ElementsUsingBrush(ObjectCast<Brush>(brushes->At(i)));
            for (int32_t j = 0; some && j < some->Count(); ++j)
                users->Append(some->At(j));
        }
        return users;
    } catch (const ExceptionRec&) {
        return {};
    }
}

// True when a style strokes with a brush that has one of the given symbols directly on a tip.
bool StylesUseBrushSymbols(MList* symbols) {
    Block* block = CurrentBlock();
    MList* styles = block ? block->GetStyles() : nullptr;
    for (int32_t i = 0; symbols && styles && i < styles->Count(); ++i) {
        auto* style = ObjectCast<PropLst>(styles->At(i));
        auto* stroke = style ? ObjectCast<BrushStroke>(style->Get(PropKey(Key::kStroke))) : nullptr;
        auto* brush = stroke ? ObjectCast<Brush>(stroke->GetBrush()) : nullptr;
        for (int32_t t = 0; brush && t < brush->TipCount(); ++t)
            if (BrushTip* tip = brush->TipAt(t); tip && tip->GetSymbol() && symbols->IndexOf(tip->GetSymbol()) != -1)
                return true;
    }
    return false;
}

bool LibraryHasSymbols(MList* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* item = library->At(i);
        if (item && item->GetClassId() == classid::kSymbolClass)
            return true;
        // The test against the library itself keeps a library that lists itself from recursing
        // without end.
        if (auto* inner = ObjectCast<SymbolLibrary>(item); inner && inner != library && LibraryHasSymbols(inner))
            return true;
    }
    return false;
}

// Refuses a stroke that would make a style depend on itself: the brush in other has a tip whose
// symbol art uses this very style. Styles are compared by identity. Null, or anything that is not
// a dictionary, is allowed, as there is no stroke to look up.
bool StyleAllowsStroke(Object* style, Object* other) {
    if (!style || !other || !style->IsKindOf(classid::kMDict) || !other->IsKindOf(classid::kMDict))
        return true;
    auto* stroke = ObjectCast<BrushStroke>(static_cast<MDict*>(other)->Lookup(PropKey(Key::kStroke)));
    auto* brush = stroke ? ObjectCast<Brush>(stroke->GetBrush()) : nullptr;
    for (int32_t i = 0; brush && i < brush->TipCount(); ++i) {
        BrushTip* tip = brush->TipAt(i);
        Element* contents = tip && tip->GetSymbol() ? tip->GetSymbol()->GetContents() : nullptr;
        if (!contents)
            continue;
        ElemTraversal t(kTraverseMembers | kTraverseContents | kTraverseSymbolArt | kTraverseTiles, kTraverseNoLimit);
        t.Push(contents);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && static_cast<Object*>(t.current->GetStyle(nullptr)) == style)
                return false;
    }
    return true;
}

namespace brush_detail {

// Looks for the symbol on the brush's tips, then inside the tips' art, and from there in the
// brushes used by that art. For example, a brush whose tip shows a path stroked with a second
// brush contains the symbols on the second brush's tips too.
bool ContainsSymbol(SymbolClass* symbol, Brush* brush, std::vector<Brush*>& asked) {
    // A brush already asked answers false, because its first visit has either finished without a
    // hit or is still running further up. Without this, a circle of brushes would recurse forever.
    if (!brush || std::find(asked.begin(), asked.end(), brush) != asked.end())
        return false;
    asked.push_back(brush);
    if (BrushUsesSymbol(symbol, brush))
        return true;
    for (int32_t i = 0; i < brush->TipCount(); ++i) {
        BrushTip* tip = brush->TipAt(i);
        Element* contents = tip && tip->GetSymbol() ? tip->GetSymbol()->GetContents() : nullptr;
        if (!contents)
            continue;
        ElemTraversal t(kTraverseMembers | kTraverseContents | kTraverseSymbolArt | kTraverseTiles, kTraverseNoLimit);
        t.Push(contents);
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            if (auto* instance = ObjectCast<SymbolInstance>(t.current); instance && instance->GetSymbol() == symbol)
                return true;
            if (ContainsSymbol(symbol, GetElementBrush(t.current), asked))
                return true;
        }
    }
    return false;
}

}  // namespace brush_detail
using namespace brush_detail;

// Matches by name and not by identity, so it also finds a different brush object with the same
// name. Brushes without a name never match.
bool TreeUsesBrushNamed(Element* tree, const Object* name) {
    if (!tree || !name)
        return false;
    ElemTraversal t(kTraverseMembers | kTraverseContents | kTraverseSymbolArt | kTraverseTiles, kTraverseNoLimit);
    t.Push(tree);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        Brush* brush = GetElementBrush(t.current);
        if (brush && brush->GetName() && brush->GetName()->Compare(name) == 0)
            return true;
    }
    return false;
}

bool BrushContainsSymbol(SymbolClass* symbol, Brush* brush) {
    // Each brush is asked once: damaged files may nest brushes in a circle.
    std::vector<Brush*> asked;
    return ContainsSymbol(symbol, brush, asked);
}

bool BrushUsesSymbol(SymbolClass* symbol, Brush* brush) {
    for (int32_t i = 0; brush && i < brush->TipCount(); ++i)
        if (BrushTip* tip = brush->TipAt(i); tip && tip->GetSymbol() == symbol)
            return true;
    return false;
}

namespace brush_detail {

OPtr<Element> CopyOf(Element* element) {
    OPtr<Element> copy(static_cast<Element*>(element->Clone()));
    if (!copy)
        Raise(err::kMemory);
    // The clone must not point to the source's parent, since it is going into another group.
    copy->SetParent(nullptr);
    return copy;
}

OPtr<Element> ArtworkCopy(Element* element) {
    auto* stroke = ObjectCast<BrushStroke>(element->GetAttr(PropKey(Key::kStroke)));
    if (!stroke)
        return {};
    OPtr<Element> art = GetBrushArtwork(ObjectCast<Brush>(stroke->GetBrush()), element, stroke->GetScale());
    // The artwork itself stays cached on the element, so the released group gets a copy of its own
    // and can be edited without touching the cache.
    return art ? CopyOf(art.get()) : OPtr<Element>();
}

// Always yields something for the new group: the released form where there is one, otherwise a
// plain copy.
OPtr<Element> ReleasedOrCopy(Element* member) {
    if (OPtr<Group> released = GenerateReleasedBrush(member))
        return OPtr<Element>(released.get());
    return CopyOf(member);
}

}  // namespace brush_detail
using namespace brush_detail;

Brush* GetElementBrush(Element* element) {
    auto* stroke = element ? ObjectCast<BrushStroke>(element->GetAttr(PropKey(Key::kStroke))) : nullptr;
    return stroke ? ObjectCast<Brush>(stroke->GetBrush()) : nullptr;
}

// Replaces brush strokes by ordinary elements: a copy without its stroke, followed by a copy of
// the artwork. The source keeps its stroke. Null means nothing was released, either because there
// is no brush or because an ExceptionRec was raised.
OPtr<Group> GenerateReleasedBrush(Element* element) {
    if (!element)
        return {};
    try {
        switch (element->GetClassId()) {
        case classid::kClipGroup: {
            // The first member of a clip group is its clipping path, and only a brush on that path
            // makes the clip group release.
            Element* clipPath = element->GetCount() > 0 ? element->GetElem(0) : nullptr;
            if (!clipPath || !GetElementBrush(clipPath))
                return {};
            OPtr<Group> result(NewGroup());
            OPtr<ClipGroup> clip(NewObject<ClipGroup>());
            OPtr<Element> bare = CopyOf(clipPath);
            bare->SetAttr(PropKey(Key::kStroke), nullptr);
            clip->AddElem(bare.get(), true);
            for (int16_t i = 1; i < element->GetCount(); ++i) {
                OPtr<Element> member = ReleasedOrCopy(element->GetElem(i));
                clip->AddElem(member.get(), true);
            }
            result->AddElem(clip.get(), true);
            // The artwork goes beside the new clip group, not into it, or the path would clip its
            // own stroke. A clip group of a path and two members becomes a group of two: the clip
            // group with the bare path and both members, then the artwork.
            if (OPtr<Element> art = ArtworkCopy(clipPath))
                result->AddElem(art.get(), true);
            return result;
        }
        case classid::kGroup: {
            // A group always releases, even if none of its members has a brush. The result is then
            // a group of plain copies.
            OPtr<Group> result(NewGroup());
            for (int16_t i = 0; i < element->GetCount(); ++i) {
                OPtr<Element> member = ReleasedOrCopy(element->GetElem(i));
                result->AddElem(member.get(), true);
            }
            return result;
        }
        case classid::kNewBlend:
        case classid::kMultiBlend: {
            // Every step must release, or the blend stays as it is. The
            // steps keep their stacking order.
            OPtr<Group> steps = static_cast<NewBlend*>(element)->ExpandToGroup();
            if (!steps)
                return {};
            OPtr<Group> result(NewGroup());
            for (int16_t i = 0; i < steps->GetCount(); ++i) {
                OPtr<Group> released = GenerateReleasedBrush(steps->GetElem(i));
                if (!released)
                    return {};
                result->AddElem(released.get(), true);
            }
            return result;
        }
        default: {
            if (!GetElementBrush(element))
                return {};
            OPtr<Group> result(NewGroup());
            OPtr<Element> bare = CopyOf(element);
            // Only the stroke is removed, so the copy keeps its other attributes and the brush is
            // not drawn a second time under the artwork.
            bare->SetAttr(PropKey(Key::kStroke), nullptr);
            result->AddElem(bare.get(), true);
            if (OPtr<Element> art = ArtworkCopy(element))
                result->AddElem(art.get(), true);
            return result;
        }
        }
    } catch (const ExceptionRec&) {
        return {};
    }
}

// --- Hooks

namespace brush_detail {

Element* ArtworkOfStroke(Object* stroke, Element* element) {
    auto* brushStroke = ObjectCast<BrushStroke>(stroke);
    if (!brushStroke)
        return nullptr;
    OPtr<Element> art = GetBrushArtwork(ObjectCast<Brush>(brushStroke->GetBrush()), element, brushStroke->GetScale());
    // The caller receives one reference of its own.
    return static_cast<Element*>(RetainObj(art.get()));
}

// The brush lists' observer of their brushes: a brush being redefined
// leaves the symbols it used and joins those it uses now.
class ListedBrushes final : public IBrushNotify {
public:
    void BrushWillChange(Brush* brush) override { brush->UnregisterFromSymbols(); }
    void BrushDidChange(Brush* brush) override { brush->RegisterWithSymbols(); }
};

// One observer serves all brush lists, as it holds no state. Since AddObserver skips duplicates, a
// brush is told through it once.
ListedBrushes& TheListedBrushes() {
    static ListedBrushes observer;
    return observer;
}

// The shared observer is added before the list, so on a redefinition the symbols are already up to
// date when the list hears of it.
void BrushEntered(BrushList* list, Object* object) {
    auto* brush = static_cast<Brush*>(object);
    brush->AddObserver(&TheListedBrushes());
    brush->AddObserver(list);
    brush->RegisterWithSymbols();
}

void BrushLeft(BrushList* list, Object* object) {
    auto* brush = static_cast<Brush*>(object);
    brush->RemoveObserver(&TheListedBrushes());
    brush->RemoveObserver(list);
    brush->UnregisterFromSymbols();
}

// Adds the observers as BrushEntered does, but leaves out the registration: Brush::FileFields
// takes care of that for brushes read from a file, and a second one would count each use twice.
void BrushRead(BrushList* list, Object* object) {
    static_cast<Brush*>(object)->AddObserver(&TheListedBrushes());
    static_cast<Brush*>(object)->AddObserver(list);
}

// Takes away only the list's own observer. The registration with the symbols and the shared
// observer stay, unlike in BrushLeft.
void BrushDetach(BrushList* list, Object* object) {
    static_cast<Brush*>(object)->RemoveObserver(list);
}

Object* BrushAsObject(Brush* brush) { return brush; }

// The brush for another document: tips cloned, each symbol replaced by
// the target's symbol of its name (made there when missing), as an
// instance of it would be carried over.
Object* BrushCopyFor(Object* object, Block* target, DocMan* document) {
    auto* brush = ObjectCast<Brush>(object);
    // Objects that are not brushes are simply cloned, and null stays null.
    if (!brush)
        return object ? object->Clone() : nullptr;
    NewGuard<Brush> copy(NewBrush(brush->GetName()));
    for (int32_t i = 0; i < brush->TipCount(); ++i) {
        BrushTip* tip = brush->TipAt(i);
        if (!tip)
            continue;
        OPtr<BrushTip> tipCopy(static_cast<BrushTip*>(tip->Clone()));
        if (SymbolClass* symbol = tip->GetSymbol()) {
            // A temporary instance is duplicated into the target, which finds or makes the symbol
            // there. Only the symbol of the duplicate is of interest.
            OPtr<SymbolInstance> probe(NewSymbolInstance(symbol));
            OPtr<Object> carried(probe->Duplicate(document, target, nullptr, document));
            if (auto* instance = ObjectCast<SymbolInstance>(carried.get())) {
                tipCopy->SetSymbol(instance->GetSymbol());
                if (instance->GetSymbol())
                    instance->GetSymbol()->UnregisterInstance(instance);
            }
        }
        copy->AddTip(tipCopy.get());
    }
    // Handed out with a count of 0, as a clone is.
    return copy.Hand();
}

// Gives one entry per tip with a symbol, so a symbol on two tips appears twice. The pointers carry
// no reference and hold only as long as the tips keep their symbols.
std::vector<SymbolClass*> BrushTipSymbols(Object* object) {
    std::vector<SymbolClass*> symbols;
    auto* brush = ObjectCast<Brush>(object);
    for (int32_t i = 0; brush && i < brush->TipCount(); ++i)
        if (BrushTip* tip = brush->TipAt(i); tip && tip->GetSymbol())
            symbols.push_back(tip->GetSymbol());
    return symbols;
}

// Compares names, not objects, so it can also be asked about a symbol from another document.
bool BrushUsesSymbolNamed(Object* object, Object* name) {
    auto* brush = ObjectCast<Brush>(object);
    for (int32_t i = 0; brush && i < brush->TipCount(); ++i)
        if (BrushTip* tip = brush->TipAt(i); tip && tip->GetSymbol() && CompareObjects(tip->GetSymbol()->GetName(), name) == 0)
            return true;
    return false;
}

Object* BrushNameOf(Object* object) {
    auto* brush = ObjectCast<Brush>(object);
    return brush ? brush->GetName() : nullptr;
}

}  // namespace brush_detail
using namespace brush_detail;

// Connects brush lists and drawing code to the functions above. The entered and left entries are
// what registers a brush with its symbols when it joins a list and takes it out again, so this has
// to run before lists are filled or documents read.
void InstallBrushHooks() {
    BrushHooks hooks;
    hooks.clearBrushCache = &ClearBrushArtwork;
    hooks.getBrushArtwork = &ArtworkOfStroke;
    SetBrushHooks(hooks);
    BrushListHooks list;
    list.entered = &BrushEntered;
    list.left = &BrushLeft;
    list.detach = &BrushDetach;
    list.objectOf = &BrushAsObject;
    list.read = &BrushRead;
    list.nameOf = &BrushNameOf;
    list.copyFor = &BrushCopyFor;
    list.usesSymbolNamed = &BrushUsesSymbolNamed;
    list.tipSymbols = &BrushTipSymbols;
    SetBrushListHooks(list);
}

}  // namespace iw
