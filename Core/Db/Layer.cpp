/*
 * Implements an element list whose flags decide whether and how its members are drawn, redrawn,
 * copied and printed. The overrides test those flags first and leave the actual walk over the
 * members mostly to ElemList. Pages and guides layers get separate treatment: they stay out of
 * ordinary printing and copying, and page elements are written only while a print area is printed.
 * A layer also carries a name, by which CopyInto matches it in another block, and an edit colour
 * kept in its attribute list.
 */
#include "Core/Db/Layer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Guides.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/AppShell.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(Layer);

namespace layer_detail {

constexpr double kDefaultEditColor[3] = {0.0, 0.66, 1.0};

// Maps 0..1 onto 0..65535, rounding to nearest: 0.66 gives 43253. Values outside the range are
// clamped first.
uint16_t Fraction16(double v) {
    return static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
}

}  // namespace layer_detail

// The preference holds three numbers parted by blanks, tabs or commas, so "1,0.5 0" reads as 1,
// 0.5 and 0. A decimal comma would split a number in two. With fewer than three readable numbers
// the default colour is used whole, never mixed with what was parsed.
Color6* LayerEditColorFromPrefs() {
    double rgb[3] = {layer_detail::kDefaultEditColor[0], layer_detail::kDefaultEditColor[1],
                     layer_detail::kDefaultEditColor[2]};
    if (MString* value = GetPrefValue("LayerEditColor")) {
        const std::string text = value->GetString();
        const char* p = text.data();
        const char* end = p + text.size();
        double parsed[3];
        int n = 0;
        while (n < 3 && p < end) {
            // from_chars does not skip leading white space or commas itself, so they are stepped
            // over here.
            while (p < end && (*p == ' ' || *p == '\t' || *p == ','))
                ++p;
            const auto [next, ec] = std::from_chars(p, end, parsed[n]);
            if (ec != std::errc())
                break;
            p = next;
            ++n;
        }
        if (n == 3)
            std::copy(parsed, parsed + 3, rgb);
    }
    NewGuard<Color6> color(NewColor6());
    color->SetRGB(layer_detail::Fraction16(rgb[0]), layer_detail::Fraction16(rgb[1]),
                  layer_detail::Fraction16(rgb[2]));
    Color6* shared = Color6::Intern(color.get());
    // If Intern answers another object, the guard releases the new colour. If it answers this one,
    // the guard must let go of it, or the caller would get a released object.
    if (shared == color.get())
        color.Hand();
    return shared;
}

// The name is shared with the original, not copied; the extra hold taken here is the one the
// destructor gives back.
Layer::Layer(const Layer& other)
    : ElemList(other),
      name_(RetainObj(other.name_)),
      layerFlags_(other.layerFlags_),
      secondWord_(other.secondWord_),
      transient_(other.transient_) {}

Layer::~Layer() {
    ReleaseObj(std::exchange(name_, nullptr));
}

Object* Layer::Init(int32_t classId) {
    ElemList::Init(classId);
    // Has to come before the colour is set: SetEditColorFromPrefs stores nothing when there is no
    // attribute list.
    Attach(nullptr, nullptr);
    // A layer's member list is typed as after reading, so that a layer
    // writes the same record before and after a round trip.
    if (MList* members = GetElems())
        members->SetElemClass(classid::kFileable);
    layerFlags_ = kLayerVisible | kLayerForeground;
    SetEditColorFromPrefs();
    return this;
}

// The flags replace the defaults set by the plain Init. The new name is retained before the old
// one is released, so passing the present name is fine.
void Layer::Init(int32_t classId, uint16_t flags, Object* name) {
    Init(classId);
    layerFlags_ = flags;
    Object* old = std::exchange(name_, RetainObj(name));
    ReleaseObj(old);
}

Layer* Layer::Create(uint16_t flags, Object* name) {
    return NewLayer(flags, name);
}

void Layer::SetEditColorFromPrefs() {
    if (PropLst* list = GetAttrList()) {
        OPtr<Color6> color(LayerEditColorFromPrefs());
        // The qualified call runs MDict's own Set, whatever a derived class overrides.
        list->MDict::Set(PropKey(Key::kLayerEditColor), color.get());
    }
}

Color6* Layer::GetEditColor() {
    Object* value = nullptr;
    PropLst* list = GetAttrList();
    if (!list || !list->FindOwn(PropKey(Key::kLayerEditColor), &value))
        return nullptr;
    return ObjectCast<Color6>(value);
}

// Orders by flags, then by name; members and the second word do not count. The flags compare as
// signed, so 0x8000 sorts before 0.
int32_t Layer::Compare(const Object* other) const {
    const auto* o = ObjectCast<Layer>(other);
    if (!o)
        return ElemList::Compare(other);
    const auto a = static_cast<int16_t>(layerFlags_);
    const auto b = static_cast<int16_t>(o->layerFlags_);
    if (a != b)
        return a < b ? -1 : 1;
    return CompareObjects(name_, o->name_);
}

// One routine serves both directions, so the order of the calls is the record's layout: the list's
// fields, the name, the flags, the second word. The words pass through signed temporaries and are
// copied back only when reading.
void Layer::FileFields(NoteableStream& stream) {
    ElemList::FileFields(stream);
    stream.ObjectRef(&name_, true);
    int16_t words[2] = {static_cast<int16_t>(layerFlags_), static_cast<int16_t>(secondWord_)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        layerFlags_ = static_cast<uint16_t>(words[0]);
        secondWord_ = static_cast<uint16_t>(words[1]);
    }
}

Object* Layer::ResolveAfterRead(bool* keep) {
    Object* result = ElemList::ResolveAfterRead(keep);
    if (MList* members = GetElems())
        members->SetElemClass(classid::kFileable);
    PropLst* attrs = GetAttrList();
    // A layer read without an attribute list is given one, and then the edit colour, in the same
    // order as in Init.
    if (!attrs) {
        Attach(nullptr, nullptr);
        SetEditColorFromPrefs();
    } else if (!attrs->FindOwn(PropKey(Key::kLayerEditColor), nullptr) && IsPendingPropLst(attrs)) {
        // A list whose record is still to come (damaged data referring
        // ahead) gets its entries from that record, which would overwrite
        // a colour put in now without releasing it: the layer keeps the
        // list as that record reads it.
        SetEditColorFromPrefs();
    }
    return result;
}

void Layer::SwapMembers(Object& other) {
    ElemList::SwapMembers(other);
    auto& o = static_cast<Layer&>(other);
    std::swap(name_, o.name_);
    std::swap(layerFlags_, o.layerFlags_);
    std::swap(secondWord_, o.secondWord_);
    std::swap(transient_, o.transient_);
}

void Layer::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kName) {
        // A null value is accepted: the tag counts as handled and nothing is written.
        if (value)
            *value = TagValue::Obj(name_);
        return;
    }
    ElemList::GetTag(id, value);
}

void Layer::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kName) {
        // A null value clears the name. As in Init, the new object is retained before the old one
        // is released.
        Object* old = std::exchange(name_, RetainObj(value ? value->AsObject() : nullptr));
        ReleaseObj(old);
        return;
    }
    ElemList::PutTag(id, value);
}

// Dims layers that are neither foreground nor keyline. Modes up to 1 and the fast mode pass
// unchanged.
int16_t Layer::DrawModeFor(int16_t mode) {
    if (!IsForeground() && !IsKeyline() && mode > 1 && mode != kDrawFast)
        return kDrawDimmed;
    return mode;
}

// Hidden layers do print unless the emitter is set to visible layers only. Background, guides,
// pages and empty layers do not print under any flags.
bool Layer::PrintsWith(int32_t emitterFlags) {
    if (IsGuidesLayer() || IsPagesLayer() || !IsForeground() || GetCount() == 0)
        return false;
    return !(emitterFlags & kEmitVisibleLayersOnly) || IsVisible();
}

void Layer::Draw(DrawInfo& context) {
    // The members draw with a copy, so a dimmed mode does not carry over to whatever the caller
    // draws next. The pass rectangle and the count are handed back because they run on across
    // layers.
    DrawInfo local = context;
    local.drawMode = DrawModeFor(context.drawMode);
    if (IsVisible())
        ElemList::Draw(local);
    context.passRect = local.passRect;
    context.drawnCount = local.drawnCount;
}

// Unlike Draw, this does not look at the layer's visibility or adjust the draw mode.
void Layer::DrawPageOutlines(DrawInfo& context) {
    if (!IsPagesLayer())
        return;
    for (int16_t i = 0; i < GetCount(); ++i)
        if (Element* page = GetElem(i); page && page->IsKindOf(classid::kPageElem))
            page->Draw(context);
}

// Layers that take no part answer true without touching the request.
bool Layer::CopyIfInRect(Element* target, CopyRequest& request) {
    if (IsGuidesLayer() || IsPagesLayer() || GetCount() == 0 || !IsVisible())
        return true;
    return ElemList::CopyIfInRect(target, request);
}

void Layer::WritePSChildren(PSEmitter* emitter) {
    if (!emitter)
        return;
    // Pages layers must be dealt with before the PrintsWith test below, which turns them away.
    if (IsPagesLayer()) {
        // While the print area is printed, the page elements it meets are
        // written (they stand for the area's frame).
        DocMan* doc = GetCurrentDocMan();
        if (!doc || !MStringIsYes(ObjectCast<MString>(doc->GetValue("DoingPrintArea"))))
            return;
        for (int16_t i = 0; i < GetCount(); ++i) {
            Element* page = GetElem(i);
            if (!page || !page->IsKindOf(classid::kPageElem))
                continue;
            FixedRect box;
            page->GetBBoxXformed(true, nullptr, &box);
            if (!emitter->AcceptsBox(box))
                continue;
            page->WritePS(emitter);
            emitter->ElementWritten();
            emitter->SetState(kPSReclaimStep);
        }
        return;
    }
    if (PrintsWith(emitter->GetFlags()))
        ElemList::WritePSChildren(emitter);
}

bool Layer::WritePSUntil(PSEmitter* emitter, Element* stop) {
    if (!emitter || !PrintsWith(emitter->GetFlags()))
        return true;
    return ElemList::WritePSUntil(emitter, stop);
}

// Applies the same test as the writing methods, so usage is gathered for the layers that get
// printed. Without an emitter the flags count as 0, which takes in hidden layers too.
void Layer::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    if (!PrintsWith(emitter ? emitter->GetFlags() : 0))
        return;
    ElemList::CollectPSUsage(emitter, rect, flag);
}

void Layer::SetForeground(bool on) {
    if (on)
        layerFlags_ |= kLayerForeground;
    else
        layerFlags_ &= static_cast<uint16_t>(~kLayerForeground);
}

// The flag is flipped even without a document; only the redraw is left out then.
void Layer::ToggleVisible(DocMan* document) {
    layerFlags_ ^= kLayerVisible;
    if (!document)
        return;
    if (IsGuidesLayer()) {
        // Guides are thin: each one's box grown by a point is redrawn.
        for (int16_t i = 0; i < GetCount(); ++i)
            InvalidateGrownRect(GetElem(i), document);
        return;
    }
    InvalidateContents(document);
}

void Layer::InvalidateContents(DocMan* document) {
    for (int16_t i = 0; document && i < GetCount(); ++i)
        document->QueueRedraw(GetElem(i), 0);
}

// Copies the layer itself, not its members. A layer of equal name already in the block is answered
// as it stands, even if its flags differ, so repeated calls do not add duplicates. Without a block
// or a layer list the answer is null.
Layer* Layer::CopyInto(Block* block, DocMan* docMan) {
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return nullptr;
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && CompareObjects(layer->name_, name_) == 0)
            return layer;
    OPtr<Layer> copy(NewLayer(layerFlags_, name_));
    // The block the document is working on is changed through the document manager, other blocks
    // directly. Both ways put a foreground layer at the end and a background one at the front.
    if (docMan && docMan->AccessBlock() == block)
        docMan->AddToBlockList(layers, copy.get(), IsForeground() ? static_cast<int16_t>(layers->Count()) : 0);
    else if (IsForeground())
        layers->Append(copy.get());
    else
        layers->Prepend(copy.get());
    // The local hold ends on return, so the pointer relies on the list's hold on the layer.
    return copy.get();
}

// The answer may be a layer that was already in the block, so callers cannot count on a new
// object.
Object* Layer::Duplicate(DocumentContext*, Block* block, Object*, DocMan* docMan) {
    return CopyInto(block, docMan);
}

Layer* NewLayer(uint16_t flags, Object* name) {
    return NewObjectWith<Layer>([&](Layer& layer) {
        layer.layerFlags_ = flags;
        layer.name_ = RetainObj(name);
    });
}

}  // namespace iw
