#include "Core/Db/GenerationConversions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Pages.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Object/MList.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/Xform.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/CharSet.h"
#include "Core/Props/Data.h"
#include "Core/Object/Filer.h"
#include "Core/Object/UString.h"
#include "Core/Db/LensFill.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Paint/LinePat.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace {

// The text-effect object of a tag dictionary: stored under kOldTextEffect by
// the oldest containers, under kTextEffect since.
constexpr TagId kOldTextEffect = 5993;
constexpr TagId kTextEffect = 5809;
// Text settings of the double-byte editions that their first-generation
// containers hold differently: both directions copy the value of kDbcsValue
// to kDbcsNewValue, and a dictionary holding kDbcsNewValue gets kDbcsFlag
// false.
constexpr TagId kDbcsValue = 5970;
constexpr TagId kDbcsNewValue = 5971;
constexpr TagId kDbcsFlag = 6090;

// Set by a step whose result has been through the whole chain already (the
// filer converted it as an object of its own): the steps after it leave
// that result as it is. One per conversion running; conversions nest when
// a step hands new artwork to the filer.
bool* g_chainFinished = nullptr;

void FinishChain() {
    if (g_chainFinished)
        *g_chainFinished = true;
}

// The object as an element: elements, and the element-like text kinds
// (classed as dictionaries in the class table, elements in memory).
Element* AsElement(Object* object) {
    if (auto* element = ObjectCast<Element>(object))
        return element;
    return object && object->IsKindOf(classid::kVElement) ? dynamic_cast<Element*>(object) : nullptr;
}

// A copy of the element with a copy of its attribute list, so that the
// copy's attributes change without touching the element's.
OPtr<Element> CloneWithOwnAttrs(Element* element) {
    OPtr<Element> copy(static_cast<Element*>(element->Clone()));
    if (PropLst* list = copy->GetAttrList()) {
        OPtr<PropLst> attrs(static_cast<PropLst*>(list->Clone()));
        copy->SetAttrList(attrs.get());
    }
    return copy;
}

GenerationTextOps& TextOps() {
    static GenerationTextOps ops;
    return ops;
}

// --- Reading

void MoveOldTextEffect(VDict& dict) {
    if (!dict.TagState(kOldTextEffect))
        return;
    TagValue value;
    dict.GetTag(kOldTextEffect, &value);
    if (value.AsObject())
        dict.PutTag(kTextEffect, &value);
    dict.RemoveTag(kOldTextEffect);
}

void SetDbcsFlagFalse(VDict& dict) {
    if (!dict.TagState(kDbcsNewValue))
        return;
    const TagValue off = TagValue::Bool(false);
    dict.PutTag(kDbcsFlag, &off);
}

// The double-byte editions' first-generation text settings and strings.
void ReadDbcsFirstGeneration(Object* object) {
    if (auto* dict = ObjectCast<VDict>(object)) {
        SetDbcsFlagFalse(*dict);
        if (dict->TagState(kDbcsValue)) {
            TagValue value;
            dict->GetTag(kDbcsValue, &value);
            dict->PutTag(kDbcsNewValue, &value);
        }
    } else if (auto* string = ObjectCast<UString>(object)) {
        string->RepairDbcs();
    } else if (object && object->IsKindOf(classid::kTextBlok) && TextOps().recodeChars) {
        TextOps().recodeChars(object, false);
    }
}

// --- Writing: one function per step, each given the result of the step
// after it (the object itself or a new copy) and the object as passed in.

// A page record's guides element or guide group as a copy without parent.
void DetachPageObject(Object* page, TagId id) {
    auto* element = ObjectCast<Element>(GetTagObject(page, id));
    if (!element)
        return;
    OPtr<Element> copy(static_cast<Element*>(element->Clone()));
    copy->SetParent(nullptr);
    PutTagObject(page, id, copy.get());
}

// Whether the object is of a kind that WriteStepContents converts (layers,
// page elements, page records; it looks further at these only): nearly
// every object of a document is not, and one look at its class record lets
// it pass.
bool ConvertedByContentsStep(const Object& object) {
    const MetaClass* record = object.GetMetaClass();
    const auto kindOf = [&](int32_t id) { return object.IsKindOf(id, record); };
    return kindOf(classid::kLayer) || kindOf(classid::kPageElem) || kindOf(classid::kVMpObj);
}

// Contents written differently in every generation: the pages layer without
// its page elements, a page element as an empty rectangle (pages are
// rebuilt from their records), and a page record with guides or a guide
// group with detached copies of them.
OPtr<Object> WriteStepContents(Filer&, Object* object, Object*) {
    if (!object || !ConvertedByContentsStep(*object))
        return OPtr<Object>(object);
    if (auto* layer = ObjectCast<Layer>(object); layer && layer->IsPagesLayer())
        return OPtr<Object>(layer->CloneEmpty());
    // The guides layer holds one new empty guides element in the file: the
    // pages' guides travel with their page records, and reading rebuilds
    // the layer from them.
    if (auto* layer = ObjectCast<Layer>(object); layer && layer->IsGuidesLayer()) {
        OPtr<Layer> copy(static_cast<Layer*>(layer->CloneEmpty()));
        OPtr<Guides> guides(NewGuides());
        copy->InsertElem(guides.get(), kAppendIndex);
        return OPtr<Object>(copy.get());
    }
    if (object && object->IsKindOf(classid::kPageElem))
        return OPtr<Object>(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{}, nullptr));
    if (auto* page = ObjectCast<VDict>(object); page && page->IsKindOf(classid::kVMpObj) && PageHasGuides(page)) {
        OPtr<VDict> copy(static_cast<VDict*>(page->Clone()));
        DetachPageObject(copy.get(), tag::kPageGuides);
        DetachPageObject(copy.get(), tag::kPageGuideGroup);
        return OPtr<Object>(copy.get());
    }
    return OPtr<Object>(object);
}

// Objects the third and older generations do not know: each is written as
// the plain artwork it shows.
OPtr<Object> WriteStepObjects(Filer& filer, Object* object, Object*) {
    const int32_t generation = filer.GetVersion();
    if (auto* image = ObjectCast<ImageImport>(object))
        return OPtr<Object>(image->ConvertForOldGenerations(generation));
    if (auto* blend = ObjectCast<MultiBlend>(object))
        return OPtr<Object>(blend->ExpandToGroup());
    if (auto* envelope = ObjectCast<Envelope>(object))
        return OPtr<Object>(envelope->WriteAsResult(generation));
    // An instance below the fourth generation is its expanded artwork, which
    // the filer has converted on its own.
    if (auto* instance = ObjectCast<SymbolInstance>(object)) {
        OPtr<Object> written = instance->WriteForOldFormat(filer);
        if (written.get() != object)
            FinishChain();
        return written;
    }
    if (auto* data = ObjectCast<DataList>(object))
        return OPtr<Object>(data->Rechunk());
    return OPtr<Object>(object);
}

// A clip group of the first generations is its clipping path carrying the
// other members, in a new group, as its "contents". A clip group with a
// transform keeps it on a new group around that path.
OPtr<Object> ClipGroupAsContents(ClipGroup& clipGroup) {
    Element* clip = clipGroup.GetClipPath();
    if (!clip)
        return OPtr<Object>(&clipGroup);
    OPtr<Element> path(static_cast<Element*>(clip->Clone()));
    OPtr<Group> contents(NewGroup());
    for (int16_t i = 1; i < clipGroup.GetCount(); ++i) {
        OPtr<Element> member(static_cast<Element*>(clipGroup.GetElem(i)->Clone()));
        contents->InsertElem(member.get(), kAppendIndex);
    }
    path->SetAttr(PropKey(Key::kContents), contents.get());
    FixedMatrix matrix;
    if (!clipGroup.GetTransform(&matrix)) {
        path->SetParent(clipGroup.GetParent());
        return OPtr<Object>(path.get());
    }
    OPtr<Group> holder(NewGroup());
    holder->ReplaceTransform(&matrix);
    holder->InsertElem(path.get(), kAppendIndex);
    holder->SetParent(clipGroup.GetParent());
    return OPtr<Object>(holder.get());
}

// The object a step may change: a result of an earlier step as it is, an
// object of the document as a new copy.
template <class T>
OPtr<T> Changeable(T* object, Object* passed) {
    return OPtr<T>(object == passed ? static_cast<T*>(object->Clone()) : object);
}

// The list every text container of the first generations holds under this
// tag; their readers expect it, so one without gets an empty one.
constexpr TagId kTextContainerList = 4857;

// The tags of a text container's place in a linked story.
constexpr TagId kStoryText = 5105, kNextContainer = 4977, kPreviousContainer = 5025, kFirstChar = 5123,
                kEndChar = 5115;

// The first generation knows no linked text containers: each is written as
// a container of its own part of the story, unlinked. Its part starts at
// its first character when it follows another container, else at 0, and
// ends at its end character when another follows it, else at the story's
// end (not cut at a fixed length).
OPtr<Object> UnlinkedTextPart(Object* object, Object* passed) {
    const GenerationTextOps& ops = TextOps();
    Object* previous = GetTagObject(object, kPreviousContainer);
    Object* next = GetTagObject(object, kNextContainer);
    Object* story = GetTagObject(object, kStoryText);
    if ((!previous && !next) || !story || !ops.copyRange || !ops.length)
        return OPtr<Object>(object);
    const int32_t total = std::max<int32_t>(0, ops.length(story));
    const int32_t start = previous ? std::clamp<int32_t>(GetTagInt(object, kFirstChar), 0, total) : 0;
    const int32_t end = next ? std::clamp<int32_t>(GetTagInt(object, kEndChar), start, total) : total;
    OPtr<Object> part(ops.copyRange(story, start, end - start));
    OPtr<Object> copy(object == passed ? object->Clone() : object);
    PutTagObject(copy.get(), kStoryText, part.get());
    PutTagObject(copy.get(), kPreviousContainer, nullptr);
    PutTagObject(copy.get(), kNextContainer, nullptr);
    PutTagInt(copy.get(), kFirstChar, 0);
    PutTagInt(copy.get(), kEndChar, end - start + (next ? 1 : 0));
    return copy;
}

// Tags of a text inside a path: the path it flows in, and whether the
// path keeps its own paint.
constexpr TagId kTextContentsPath = 5073, kTextPathPainted = 4866, kTextTransform = 4921;

// The first generations clip by paths only: a clip group clipped by a text
// inside a path becomes a group of the clip group clipped by a copy of the
// text's path (placed by the text's own transform; without the path's paint
// unless the text shows it) and, above it, the text with its path unpainted.
OPtr<Object> ClipGroupClippedByText(ClipGroup& clipGroup) {
    Element* text = clipGroup.GetClipPath();
    if (!text || !text->IsKindOf(classid::kTextInPath))
        return OPtr<Object>(&clipGroup);
    Element* contents = AsElement(GetTagObject(text, kTextContentsPath));
    if (!contents)
        return OPtr<Object>(&clipGroup);
    OPtr<Element> clip = CloneWithOwnAttrs(contents);
    clip->SetParent(nullptr);
    if (auto* own = ObjectCast<Xform>(GetTagObject(text, kTextTransform))) {
        FixedMatrix matrix = own->GetMatrix();
        if (MtxClassify(matrix) != kMtxKindIdentity) {
            TransformRecord transform;
            transform.matrix = matrix;
            transform.options = 15;
            clip->Transform(transform, kPartWhole, 0);
        }
    }
    if (GetTagInt(text, kTextPathPainted) == 0) {
        clip->RemoveAttr(PropKey(Key::kFill));
        clip->RemoveAttr(PropKey(Key::kStroke));
    }
    OPtr<ElemList> clipped(clipGroup.CloneEmpty());
    clipped->SetParent(nullptr);
    clipped->InsertElem(clip.get(), kAppendIndex);
    for (int16_t i = 1; i < clipGroup.GetCount(); ++i) {
        OPtr<Element> member(static_cast<Element*>(clipGroup.GetElem(i)->Clone()));
        clipped->InsertElem(member.get(), kAppendIndex);
    }
    OPtr<Element> shown(static_cast<Element*>(text->Clone()));
    PutTagInt(shown.get(), kTextPathPainted, 0);
    OPtr<Group> group(NewGroup());
    group->InsertElem(clipped.get(), kAppendIndex);
    group->InsertElem(shown.get(), kAppendIndex);
    group->SetParent(clipGroup.GetParent());
    return OPtr<Object>(group.get());
}

// Text settings of the double-byte editions for the first generations.
OPtr<Object> WriteStepText(Filer& filer, Object* object, Object* passed) {
    if (auto* clipGroup = ObjectCast<ClipGroup>(object))
        if (OPtr<Object> split = ClipGroupClippedByText(*clipGroup); split.get() != object)
            return split;
    if (object && object->IsKindOf(classid::kTextFormatter) && filer.GetVersion() == 1) {
        OPtr<Object> part = UnlinkedTextPart(object, passed);
        if (part.get() != object)
            return part;
    }
    if (object && object->IsKindOf(classid::kTextFormatter)) {
        if (!GetTagObject(object, kTextContainerList)) {
            OPtr<MList> empty(NewMList(classid::kObject));
            PutTagObject(object, kTextContainerList, empty.get());
        }
    }
    auto* dict = ObjectCast<VDict>(object);
    if (!IsDoubleByteMode() || !dict || !dict->TagState(kDbcsNewValue))
        return OPtr<Object>(object);
    OPtr<VDict> copy = Changeable(dict, passed);
    SetDbcsFlagFalse(*copy);
    return OPtr<Object>(copy.get());
}

OPtr<Object> GradientForFirstGenerations(Element* element, Object* passed, bool pointKindTest);
OPtr<Object> GradientListForFirstGenerations(PropLst* list, Object* passed);
OPtr<Object> TextEffectForFirstGenerations(Object* object, Object* passed);
OPtr<Object> GradientOlderFormat(Procedure* fill, Element* element);

// Blends and clip groups of the first generations; in the double-byte
// editions, text settings and strings the way their older readers take them.
OPtr<Object> WriteStepFills(Filer& filer, Object* object, Object* passed) {
    // The first generation knows only the older colour classes.
    if (auto* color = ObjectCast<Color6>(object); color && filer.GetVersion() == 1)
        return OPtr<Object>(color->ToOldColor());
    if (auto* blend = ObjectCast<NewBlend>(object))
        return OPtr<Object>(blend->ExpandToGroup());
    // Their readers take at most 1000 points per path: a path in a document
    // is cut into pieces, a loose one limited to its first 800 points.
    if (auto* path = ObjectCast<Path>(object); path && path->GetPointCount() > 1000) {
        if (path->GetParent()) {
            Group* pieces = path->SplitLongPath();
            OPtr<Object> result(pieces);
            pieces->Release();
            return result;
        }
        OPtr<Path> copy = Changeable(path, passed);
        copy->TruncatePoints(800);
        return OPtr<Object>(copy.get());
    }
    // Their readers cannot take dashes shorter than half a point.
    if (auto* pattern = ObjectCast<LinePat>(object))
        return OPtr<Object>(pattern->WithMinimumDash());
    // Lens fills: the first two generations take an element's lens in its
    // older form (the paper seen through the lens and the objects under it
    // as "contents"); an attribute list of theirs loses its lens "fill".
    if (auto* element = AsElement(object); element && filer.GetVersion() <= 2)
        if (auto* lens = ObjectCast<LensFill>(element->GetAttr(PropKey(Key::kFill))))
            return GradientOlderFormat(lens, element);
    if (auto* list = ObjectCast<PropLst>(object); list && filer.GetVersion() <= 2)
        if (ObjectCast<LensFill>(list->Get(PropKey(Key::kFill)))) {
            OPtr<PropLst> copy = Changeable(list, passed);
            copy->PutValue(PropKey(Key::kFill), nullptr);
            return OPtr<Object>(copy.get());
        }
    if (auto* clipGroup = ObjectCast<ClipGroup>(object)) {
        OPtr<Object> path = ClipGroupAsContents(*clipGroup);
        if (auto* element = ObjectCast<Element>(path.get()); element && element != clipGroup)
            return GradientForFirstGenerations(element, nullptr, ObjectCast<Path>(element) != nullptr);
        return path;
    }
    if (auto* element = AsElement(object); element && element->GetAttr(PropKey(Key::kFill)))
        if (OPtr<Object> converted =
                GradientForFirstGenerations(element, passed, ObjectCast<Path>(element) != nullptr);
            converted.get() != object)
            return converted;
    if (auto* list = ObjectCast<PropLst>(object))
        if (OPtr<Object> converted = GradientListForFirstGenerations(list, passed); converted.get() != object)
            return converted;
    if (OPtr<Object> converted = TextEffectForFirstGenerations(object, passed); converted.get() != object)
        return converted;
    if (!IsDoubleByteMode())
        return OPtr<Object>(object);
    if (auto* dict = ObjectCast<VDict>(object); dict && dict->TagState(kDbcsValue)) {
        OPtr<VDict> copy = Changeable(dict, passed);
        TagValue value;
        copy->GetTag(kDbcsValue, &value);
        copy->PutTag(kDbcsNewValue, &value);
        return OPtr<Object>(copy.get());
    }
    if (auto* string = ObjectCast<UString>(object)) {
        OPtr<UString> copy = Changeable(string, passed);
        copy->ToBytePerUnit();
        return OPtr<Object>(copy.get());
    }
    if (object && object->IsKindOf(classid::kTextBlok) && TextOps().recodeChars) {
        OPtr<Object> copy(object == passed ? object->Clone() : object);
        TextOps().recodeChars(copy.get(), true);
        return copy;
    }
    return OPtr<Object>(object);
}

// --- Gradient fills for older readers

// The older-format conversion of an element's extended or contour fill: the
// element with the fill's look built from plain elements and fills.
OPtr<Object> GradientOlderFormat(Procedure* fill, Element* element) {
    Element* parent = nullptr;
    Element* converted = fill->Expand(element, &parent, 0, false);
    if (!converted)
        return OPtr<Object>(element);
    OPtr<Object> result(converted);
    converted->SetParent(element->GetParent());
    return result;
}

// The fill rules of the first generations for an element: extended linear
// and radial fills become their older form; a plain one whose colours
// cannot blend directly gets process copies of its colours.
// Whether a plain linear or radial fill has colours that cannot blend
// directly (the first generations blend only colours of one kind).
bool IsIncompatibleGradient(Object* fill) {
    if (!fill || !(fill->IsClass(classid::kTaperedFill) || fill->IsClass(classid::kRadialFill)))
        return false;
    auto* gradient = AsGradientFill(ObjectCast<Procedure>(fill));
    if (!gradient)
        return false;
    auto* a = ObjectCast<Color6>(gradient->GetColor());
    auto* b = ObjectCast<Color6>(gradient->GetColor2());
    return a && b && !a->CanBlendWith(b, true);
}

OPtr<Object> GradientForFirstGenerations(Element* element, Object* passed, bool pointKindTest) {
    auto* fill = ObjectCast<Procedure>(element->GetAttr(PropKey(Key::kFill)));
    if (!fill)
        return OPtr<Object>(element);
    if (fill->IsClass(classid::kTaperedFillX) || fill->IsClass(classid::kRadialFillX)) {
        // A path whose point-kind word lacks bit 0 has no area to show the
        // fill in: it is written without fill.
        if (auto* path = ObjectCast<Path>(element); path && pointKindTest) {
            uint16_t word = 0;
            path->PointKindAccess(&word, true);
            if ((word & 1) == 0) {
                OPtr<Element> copy = CloneWithOwnAttrs(element);
                copy->SetAttr(PropKey(Key::kFill), nullptr);
                return OPtr<Object>(copy.get());
            }
        }
        return GradientOlderFormat(fill, element);
    }
    if (!IsIncompatibleGradient(fill))
        return OPtr<Object>(element);
    auto* gradient = AsGradientFill(fill);
    auto* a = ObjectCast<Color6>(gradient->GetColor());
    auto* b = ObjectCast<Color6>(gradient->GetColor2());
    OPtr<Element> copy = Changeable(element, passed);
    if (PropLst* list = copy->GetAttrList()) {
        OPtr<PropLst> attrs(static_cast<PropLst*>(list->Clone()));
        copy->SetAttrList(attrs.get());
    }
    OPtr<Procedure> plain;
    if (auto* tapered = ObjectCast<TaperedFill>(fill)) {
        OPtr<TaperedFill> made(NewTaperedFill());
        made->InitProcess(a, b, tapered->GetAngle(), tapered->GetRampKind());
        plain = made.get();
    } else {
        auto* radial = static_cast<RadialFill*>(fill);
        OPtr<RadialFill> made(NewRadialFill());
        made->InitProcess(a, b, radial->GetRampKind(), radial->GetCenterX(), radial->GetCenterY(),
                          radial->GetRadialMode());
        plain = made.get();
    }
    copy->SetAttr(PropKey(Key::kFill), InternProcedure(plain.get()));
    return OPtr<Object>(copy.get());
}

// An attribute list whose extended gradient fill older readers cannot take
// loses its "fill".
// An attribute list whose extended gradient or lens fill older readers
// cannot take, or whose plain gradient has colours they cannot blend, loses
// its "fill" (a copy keeping the parent list of the list passed in).
OPtr<Object> GradientListForFirstGenerations(PropLst* list, Object* passed) {
    Object* fill = list->Get(PropKey(Key::kFill));
    const bool extended = fill && (fill->IsClass(classid::kTaperedFillX) || fill->IsClass(classid::kRadialFillX) ||
                                   fill->IsClass(classid::kLensFill));
    if (!extended && !IsIncompatibleGradient(fill))
        return OPtr<Object>(list);
    OPtr<PropLst> copy = Changeable(list, passed);
    copy->PutValue(PropKey(Key::kFill), nullptr);
    return OPtr<Object>(copy.get());
}

// The text-effect tags of the first generations: a character style whose
// effect is not one of the character effects they know holds it under the
// older tag instead.
OPtr<Object> TextEffectForFirstGenerations(Object* object, Object* passed) {
    auto* dict = ObjectCast<VDict>(object);
    if (!dict || !dict->TagState(kTextEffect) || !TextOps().isCharEffect)
        return OPtr<Object>(object);
    TagValue value;
    dict->GetTag(kTextEffect, &value);
    if (TextOps().isCharEffect(value.AsObject()))
        return OPtr<Object>(object);
    OPtr<VDict> copy = Changeable(dict, passed);
    copy->PutTag(kOldTextEffect, &value);
    copy->RemoveTag(kTextEffect);
    return OPtr<Object>(copy.get());
}

// The contour fill of a text as a clip group: the bands along the text's
// own outline; a text that answers no outline (not composed, no glyphs) is
// clipped by itself over the bands of the path it flows in.
OPtr<Element> ContourClipForText(ContourFill* fill, Element* text) {
    if (Element* contours = fill->BuildContours(text, true, true, false, false, nullptr, false)) {
        OPtr<Element> held(contours);
        contours->Release();
        return held;
    }
    Element* area = AsElement(GetTagObject(text, kTextContentsPath));
    if (!area)
        return {};
    OPtr<ClipGroup> clipped(NewClipGroup());
    OPtr<Element> clip = CloneWithOwnAttrs(text);
    clip->RemoveAttr(PropKey(Key::kFill));
    clipped->InsertElem(clip.get(), kAppendIndex);
    if (Element* made = fill->BuildContours(area, true, true, false, false, clipped.get(), false))
        made->Release();
    return OPtr<Element>(clipped.get());
}

// A text inside a path filled with a contour fill: a group of the fill
// drawn clipped to the text (a clip group) and, above it, the text without
// fill.
OPtr<Object> ContourFilledText(ContourFill* fill, Element* text) {
    OPtr<Group> group(NewGroup());
    if (OPtr<Element> contours = ContourClipForText(fill, text)) {
        contours->SetParent(nullptr);
        group->InsertElem(contours.get(), kAppendIndex);
    }
    OPtr<Element> shown = CloneWithOwnAttrs(text);
    shown->RemoveAttr(PropKey(Key::kFill));
    group->InsertElem(shown.get(), kAppendIndex);
    group->SetParent(text->GetParent());
    return OPtr<Object>(group.get());
}

// Contour fills for the fourth and older generations, judged on the object
// as it was passed in: the fill itself is not written; an element it fills
// is written as the fill's older form (a clip group first as its clipping
// path carrying the other members as "contents").
OPtr<Object> WriteStepContourFill(Filer&, Object* object, Object* passed) {
    if (passed && passed->IsClass(classid::kContourFill))
        return OPtr<Object>();
    Element* examined = AsElement(passed);
    if (auto* clipGroup = ObjectCast<ClipGroup>(passed))
        examined = clipGroup->GetClipPath();
    const auto contourOf = [](Element* e) {
        return e ? ObjectCast<ContourFill>(e->GetAttr(PropKey(Key::kFill))) : nullptr;
    };
    ContourFill* fill = nullptr;
    if (auto* blend = ObjectCast<NewBlend>(passed)) {
        // A blend is judged by its first key object's fill, else its last
        // one's.
        const int32_t keys = blend->KeyCount();
        fill = keys > 0 ? contourOf(blend->KeyAt(0)) : nullptr;
        if (!fill && keys > 1)
            fill = contourOf(blend->KeyAt(keys - 1));
    } else if (examined) {
        fill = contourOf(examined);
    } else if (passed && passed->IsKindOf(classid::kTextFormatter)) {
        // The element-like text kinds (dictionaries by their class records,
        // elements in memory) answer their fill like elements.
        examined = static_cast<Element*>(passed);
        fill = contourOf(examined);
    }
    if (!fill)
        return OPtr<Object>(object);
    if (auto* clipGroup = ObjectCast<ClipGroup>(passed)) {
        OPtr<Object> path = ClipGroupAsContents(*clipGroup);
        if (auto* element = ObjectCast<Element>(path.get()))
            if (element->GetAttr(PropKey(Key::kFill)) == fill)
                return GradientOlderFormat(fill, element);
        return path;
    }
    if (auto* blend = ObjectCast<NewBlend>(passed))
        return OPtr<Object>(blend->ExpandToGroup());
    if (passed->IsKindOf(classid::kTextInPath))
        return ContourFilledText(fill, examined);
    return GradientOlderFormat(fill, examined);
}

// A symbol library without the master pages, which older generations store
// with their pages; each symbol listed names the library as its holder.
OPtr<Object> LibraryWithoutMasterPages(SymbolLibrary& library, Object* passed) {
    bool hasMasterPage = false;
    for (int32_t i = 0; i < library.Count() && !hasMasterPage; ++i)
        hasMasterPage = library.At(i) && library.At(i)->IsKindOf(classid::kMasterPageSymbolClass);
    // The clone is empty; the items are listed plainly (not as the copy's
    // own: they keep the document's library as their holder and listener).
    OPtr<SymbolLibrary> copy(hasMasterPage ? static_cast<SymbolLibrary*>(library.Clone()) : &library);
    if (hasMasterPage)
        for (int32_t i = 0; i < library.Count(); ++i)
            if (Object* item = library.At(i); !item || !item->IsKindOf(classid::kMasterPageSymbolClass))
                copy->MList::InsertAt(copy->Count(), item);
    Object* holder = passed ? passed : &library;
    for (int32_t i = 0; i < copy->Count(); ++i)
        if (auto* symbol = ObjectCast<SymbolClass>(copy->At(i)); symbol && symbol->GetLibrary() != holder) {
            const TagValue parent = TagValue::Obj(holder);
            symbol->PutTag(tag::kParent, &parent);
        }
    return OPtr<Object>(copy.get());
}

// A layer that carries master-page artwork: written without the master
// pages' per-layer symbols and with only the elements of the layer's own
// document (the master pages' artwork placed on it is not written). The
// layer itself is written, its attribute list and member list replaced for
// this write by copies: a copy of the layer holding its members would take
// them as its own while it is written.
OPtr<Object> LayerWithoutMasterPageArt(Filer& filer, Layer& layer) {
    if (PropLst* list = layer.GetAttrList()) {
        OPtr<PropLst> attrs(static_cast<PropLst*>(list->Clone()));
        attrs->MDict::Remove(PropKey(Key::kLayerSymbolClassDict));
        filer.RegisterSubstitute(list, attrs.get());
    }
    MList* members = layer.GetElems();
    const DocumentContext* context = layer.GetDocContext();
    if (!members || !context)
        return OPtr<Object>(&layer);
    std::vector<Object*> owned;
    for (int32_t i = members->Count() - 1; i >= 0; --i) {
        Object* member = members->At(i);
        const auto* fileable = dynamic_cast<const Fileable*>(member);
        if (fileable && context->OwnsElement(fileable))
            owned.push_back(member);
    }
    if (static_cast<int32_t>(owned.size()) != members->Count()) {
        OPtr<MList> kept(NewMList(members->GetElemClass()));
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            kept->Append(*it);
        filer.RegisterSubstitute(members, kept.get());
    }
    return OPtr<Object>(&layer);
}

// An element stroked by a brush, as plain artwork: a group of the element
// without its stroke and a copy of the brush's artwork, converted by the
// filer as an object of its own.
OPtr<Object> ReleasedBrush(Filer& filer, Element& element) {
    auto* stroke = ObjectCast<BrushStroke>(element.GetAttr(PropKey(Key::kStroke)));
    if (!stroke || !ElementHasBrush(&element, nullptr))
        return OPtr<Object>(&element);
    OPtr<Group> released(NewGroup());
    OPtr<Element> plain = CloneWithOwnAttrs(&element);
    plain->SetAttr(PropKey(Key::kStroke), nullptr);
    released->InsertElem(plain.get(), kAppendIndex);
    if (auto getArt = GetBrushHooks().getBrushArtwork) {
        // The hook hands its artwork out retained.
        OPtr<Element> art(getArt(stroke, &element));
        if (art)
            art->Release();
        if (art) {
            OPtr<Element> copy(static_cast<Element*>(art->Clone()));
            released->InsertElem(copy.get(), kAppendIndex);
        }
    }
    released->SetParent(element.GetParent());
    return OPtr<Object>(filer.WriteSubstitute(released.get()));
}

// The page kind the fourth and older generations do not know.
constexpr int32_t kNewPageKind = 12;

// Symbols, brushes and master pages for the fourth and older generations:
// a page record with guides and the page kind they do not know is written
// with kind 0, an attribute list stroked by a brush without its "stroke";
// then the contour fills.
OPtr<Object> WriteStepSymbols(Filer& filer, Object* object, Object* passed) {
    if (auto* page = ObjectCast<VDict>(object); page && page->IsKindOf(classid::kVMpObj) && PageHasGuides(page)) {
        TagValue kind;
        page->GetTag(tag::kPageKind, &kind);
        if (page->TagState(tag::kPageKind) && kind.AsInt() == kNewPageKind) {
            OPtr<VDict> copy = Changeable(page, passed);
            const TagValue plain = TagValue::Int(0);
            copy->PutTag(tag::kPageKind, &plain);
            return OPtr<Object>(copy.get());
        }
    }
    if (auto* library = ObjectCast<SymbolLibrary>(object))
        return LibraryWithoutMasterPages(*library, passed);
    if (auto* layer = ObjectCast<Layer>(object); layer && layer->GetAttr(PropKey(Key::kLayerSymbolClassDict)))
        return LayerWithoutMasterPageArt(filer, *layer);
    if (auto* instance = ObjectCast<MasterPageLayerInstance>(object)) {
        OPtr<Object> written = instance->WriteForOldFormat(filer);
        if (written.get() != object)
            FinishChain();
        return written;
    }
    if (auto* element = AsElement(object); element && !element->IsKindOf(classid::kBlock))
        if (OPtr<Object> released = ReleasedBrush(filer, *element); released.get() != object) {
            FinishChain();
            return released;
        }
    if (auto* list = ObjectCast<PropLst>(object); list && ObjectCast<BrushStroke>(list->Get(PropKey(Key::kStroke)))) {
        OPtr<PropLst> copy = Changeable(list, passed);
        copy->PutValue(PropKey(Key::kStroke), nullptr);
        return OPtr<Object>(copy.get());
    }
    return WriteStepContourFill(filer, object, passed);
}

// object: the result of the step after; passed: the object of the document.
using WriteStep = OPtr<Object> (*)(Filer& filer, Object* object, Object* passed);

// Step 4 converts page kinds, brush strokes of attribute lists and contour
// fills.
WriteStep StepFunction(int32_t step) {
    switch (step) {
    case 1:
        return WriteStepFills;
    case 2:
        return WriteStepText;
    case 3:
        return WriteStepObjects;
    case 4:
        return WriteStepSymbols;
    case 5:
        return WriteStepContents;
    default:
        return nullptr;
    }
}

constexpr int32_t kLastStep = 5;

}  // namespace

Object* ReadGenerationConversion(Filer& filer, Object* object, bool*) {
    if (filer.GetVersion() == 1 && IsDoubleByteMode())
        ReadDbcsFirstGeneration(object);
    if (!object)
        return object;
    // Every object read comes through here: its kinds are answered from its
    // record, fetched once.
    const MetaClass* record = object->GetMetaClass();
    const auto kindOf = [&](int32_t id) { return object->IsKindOf(id, record); };
    // As ObjectCast<VDict> answers: the element-like text kinds are no
    // dictionaries in memory.
    if (kindOf(classid::kVDict) && !kindOf(classid::kVElement))
        MoveOldTextEffect(*static_cast<VDict*>(object));
    if (kindOf(classid::kFigure) || kindOf(classid::kCompositePath) || kindOf(classid::kTextFormatter))
        return ContentsToClipGroup(static_cast<Element*>(object));
    return object;
}

void SetGenerationTextOps(const GenerationTextOps& ops) {
    TextOps() = ops;
}

bool WriteGenerationConversionNeeded(const Object& object, int32_t firstStep) {
    // The newest generation runs the last step alone, which leaves every
    // object but those it converts as it is.
    return firstStep < kLastStep || ConvertedByContentsStep(object);
}

OPtr<Object> WriteGenerationConversion(Filer& filer, Object* object, int32_t firstStep) {
    if (object && !WriteGenerationConversionNeeded(*object, firstStep))
        return OPtr<Object>(object);
    OPtr<Object> result(object);
    bool finished = false;
    bool* const outer = std::exchange(g_chainFinished, &finished);
    struct Restore {
        bool* outer;
        ~Restore() { g_chainFinished = outer; }
    } restore{outer};
    for (int32_t step = kLastStep; step >= firstStep && result && !finished; --step)
        if (WriteStep convert = StepFunction(step))
            result = convert(filer, result.get(), object);
    return result;
}

namespace {

// The end of every write of a generation filer: the symbol instances forget
// the filer they remembered.
void ForgetOldFormatFiler(Filer&) {
    ClearOldFormatFiler();
}

}  // namespace

// The filter answers from the class record alone (the contents step's kinds
// for the newest generation, true for the others).
const GenerationConversionProvider kGenerationConversions(ReadGenerationConversion, WriteGenerationConversion,
                                                           WriteGenerationConversionNeeded, ForgetOldFormatFiler,
                                                           true);

}  // namespace iw
