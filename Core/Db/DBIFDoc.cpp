// The document-building interface's further paint (gradients, patterns,
// tiles, halftones, styles, arrowheads, colours of every kind), its layers,
// guides, pages and document settings, and its virtual operations, which
// the vector-import library calls through the class's table.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/ImageDraw.h"
#include "Core/Resources/AppResources.h"

namespace iw {

namespace {

// Shared by the whole program and replaced as a unit by SetDBIFTextServices. SetTabs tests the
// setTabs entry before calling it, so while that entry is empty tags come back unchanged.
DBIFTextServices gTextServices;
// Null until a hook is installed. PlaceGraphic then gives a placed EPS an empty bounding
// rectangle, just as it does when the hook answers false.
DBIFEpsBoundsHook gEpsBounds = nullptr;

// Rounds a 16.16 angle to the nearest whole degree, with halves going away from zero: 45.5 degrees
// (2981888) becomes 46 (3014656), and -45.5 becomes -46.
Fixed RoundWholeDegrees(Fixed angle) {
    return static_cast<Fixed>(std::lround(static_cast<double>(angle) / 65536.0)) * kFixedOne;
}

// Returns the tag's integer as stored, with no conversion, so it serves for the plain page kind as
// well as for 16.16 lengths.
Fixed PageFixed(const Object* page, TagId id) {
    TagValue v;
    page->GetTag(id, &v);
    return v.AsInt();
}

// An object that is not a Fileable is passed over without an error.
void PutPageValue(Object* page, TagId id, int32_t value) {
    const TagValue v = TagValue::Int(value);
    if (auto* record = ObjectCast<Fileable>(page))
        record->PutTag(id, &v);
}

void PutTagOn(Object* tags, TagId id, const TagValue& v) {
    if (auto* set = ObjectCast<Fileable>(tags))
        set->PutTag(id, &v);
}

// The children of every layer, the top layer first and each layer from its
// last child, until visit answers false.
template <class Visit>
void ScanLayers(Block* block, Visit visit) {
    MList* layers = block->GetLayerList();
    for (int32_t l = layers->Count() - 1; l >= 0; --l) {
        auto* layer = ObjectCast<Layer>(layers->At(l));
        if (!layer)
            continue;
        for (int16_t i = static_cast<int16_t>(layer->GetCount() - 1); i >= 0; --i) {
            // The count is read again on each step because visit is free to shrink the layer. An
            // index that has fallen past the end is skipped, not handed to GetElem.
            if (i >= layer->GetCount())
                continue;
            // A false answer ends the whole scan, not just this layer.
            if (!visit(layer, layer->GetElem(i)))
                return;
        }
    }
}

void TranslateElement(Element* element, double dx, double dy) {
    TransformRecord record;
    MtxSetValues(record.matrix, kFixedOne, 0, 0, kFixedOne, static_cast<Fixed>(std::lround(dx * 65536.0)),
                 static_cast<Fixed>(std::lround(dy * 65536.0)));
    record.options = 29;
    element->Transform(record, -1, 0);
}

// Walks the tree under element and answers true when it holds nothing but figures and groups.
// Empty groups pass, and so do null children, which are skipped.
bool OnlyFiguresAndGroups(Element* element, int depth) {
    // Nesting beyond this depth counts as a refusal, which bounds the recursion. MarkGuide has no
    // limit of its own and relies on MakeGuide having called this first.
    if (depth > 32001)
        return false;
    if (element->IsKindOf(classid::kFigure))
        return true;
    if (!element->IsKindOf(classid::kGroup))
        return false;
    for (int16_t i = 0; i < element->GetCount(); ++i) {
        Element* child = element->GetElem(i);
        if (child && !OnlyFiguresAndGroups(child, depth + 1))
            return false;
    }
    return true;
}

// Flags the element and, where it has an attribute list, stores the guide scale and type as text,
// not numbers. Groups are marked right down to their leaves, so each part carries the guide flag
// itself.
void MarkGuide(Element* element) {
    element->SetFlags(static_cast<uint16_t>(element->GetFlags() | kElemGuide));
    if (PropLst* attrs = element->GetAttrList()) {
        OPtr<UString> scale(NewUString("16"));
        OPtr<UString> type(NewUString("2"));
        attrs->Put(PropKey(Key::kGuideFigScale), scale.get());
        attrs->Put(PropKey(Key::kGuideFigType), type.get());
    }
    if (element->IsKindOf(classid::kGroup))
        for (int16_t i = 0; i < element->GetCount(); ++i)
            if (Element* child = element->GetElem(i))
                MarkGuide(child);
}

// Both callers make sure that name is not null, and treat a null result as a missing style.
StylePropLst* FindStyle(Block* block, const char* name) {
    OPtr<UString> key(NewUString(name));
    return block->FindStyleNamed(key.get());
}

}  // namespace

// The table is copied, so the caller's own structure need not outlive the call.
void SetDBIFTextServices(const DBIFTextServices& services) {
    gTextServices = services;
}

const DBIFTextServices& GetDBIFTextServices() {
    return gTextServices;
}

void SetDBIFEpsBoundsHook(DBIFEpsBoundsHook hook) {
    gEpsBounds = hook;
}

// --- Attributes

void DBIF::NewTaperedFill(Fixed angle, int16_t taper) {
    Block* block = GetBlock();
    // The one white serves for both ends of the fill. Without a block it is null, and Init
    // receives null for both colours.
    Color6* white = block ? block->FindColorOfKind(kColorKindWhite) : nullptr;
    // The iw:: is needed: inside the class the plain name finds this member function, which hides
    // the free function that makes the object.
    OPtr<TaperedFill> fill(iw::NewTaperedFill());
    fill->Init(white, white, RoundWholeDegrees(angle), taper);
    Push(fill.get());
}

void DBIF::NewRadialFill(int16_t a, Fixed centerX, Fixed centerY, int16_t b) {
    Block* block = GetBlock();
    Color6* white = block ? block->FindColorOfKind(kColorKindWhite) : nullptr;
    OPtr<RadialFill> fill(iw::NewRadialFill());
    fill->Init(white, white, a, centerX, centerY, b);
    Push(fill.get());
}

void DBIF::NewPatternFill(const uint8_t pattern[8]) {
    OPtr<PatternFill> fill(iw::NewPatternFill());
    fill->Set(nullptr, pattern);
    Push(fill.get());
}

void DBIF::NewTiledFill(Fixed scaleX, Fixed scaleY, Fixed offsetX, Fixed offsetY, Fixed angle) {
    OPtr<TileFill> fill(NewTileFill());
    fill->Init(scaleX, scaleY, offsetX, offsetY, angle);
    Push(fill.get());
}

// Expects the group on top of the stack and the tile fill beneath it. Only the group is popped, so
// the fill is on top afterwards.
void DBIF::SetTileContents() {
    auto* group = static_cast<Group*>(Peek(0, classid::kGroup));
    auto* fill = static_cast<TileFill*>(Peek(1, classid::kTileFill));
    if (fill) {
        TileProc::TileParams params;
        // The parameters are read, changed in one field and written back, so that the scale,
        // offset and angle given to NewTiledFill survive.
        fill->AccessTileParams(true, &params);
        params.tile = group;
        fill->AccessTileParams(false, &params);
    }
    Pop(1);
}

void DBIF::NewHalftone(const char* screen, Fixed angle, int16_t frequency) {
    OPtr<Halftone> halftone(iw::NewHalftone(MNameIntern(screen ? screen : ""), angle, frequency));
    Push(halftone.get());
}

// Expects the halftone on top and its target, an element or a style, beneath. A target of another
// kind raises before the Pop, so both objects are then still on the stack; otherwise the target is
// left on top.
void DBIF::ApplyHalftone() {
    Object* halftone = Peek(0, classid::kHalftone);
    Object* target = Peek(1, classid::kFileable);
    MName* key = PropKey(Key::kHalftone);
    if (auto* element = ObjectCast<Element>(target))
        element->SetAttr(key, halftone);
    else if (auto* style = ObjectCast<StylePropLst>(target))
        style->Put(key, halftone);
    else
        Raise(dbiferr::kWrongKind);
    Pop(1);
}

void DBIF::ApplyStyle() {
    auto* style = static_cast<StylePropLst*>(Peek(0, classid::kStylePropLst));
    auto* element = static_cast<Element*>(Peek(1, classid::kElement));
    if (element && style) {
        if (PropLst* attrs = element->GetAttrList()) {
            // The element's own fill, stroke and halftone would take precedence over those of the
            // style, so they go first and the values are then found through the parent.
            attrs->Remove(PropKey(Key::kFill));
            attrs->Remove(PropKey(Key::kStroke));
            attrs->Remove(PropKey(Key::kHalftone));
            if (attrs->GetParent() != style)
                attrs->SetParent(style);
        }
    }
    Pop(1);
}

// Expects the end arrowhead on top, the start arrowhead next and the line third. The two
// arrowheads are popped and the line stays.
void DBIF::ApplyArrowheads() {
    auto* end = static_cast<ArrowPath*>(Peek(0, classid::kArrowPath));
    auto* start = static_cast<ArrowPath*>(Peek(1, classid::kArrowPath));
    auto* line = static_cast<BasicLine*>(Peek(2, classid::kBasicLine));
    Block* block = GetBlock();
    // A null arrowhead leaves the line's property for that end as it was; it does not clear it.
    const auto give = [&](ArrowPath* arrow, const char* property) {
        if (!arrow || !line)
            return;
        // The line and the block's list both get the object that Intern returns, not the one on
        // the stack, and IndexOf keeps that object from being listed twice.
        ArrowPath* shared = arrow->Intern();
        if (MList* list = block ? block->GetArrowheads() : nullptr; list && list->IndexOf(shared) < 0)
            list->Append(shared);
        line->SetObjectProp(MNameIntern(property), 0, shared);
    };
    give(start, "arrow1");
    give(end, "arrow2");
    Pop(2);
}

void DBIF::SetArrowheadLineParams(uint8_t cap, uint8_t join, Fixed miterLimit, uint16_t flags) {
    auto* arrow = static_cast<ArrowPath*>(Peek(0, classid::kArrowPath));
    if (!arrow)
        return;
    // The final false makes this a write: the values travel by pointer from this function's own
    // parameters. The arrowhead stays on the stack.
    arrow->AccessLineParams(&cap, &join, &miterLimit, &flags, false);
    if (arrow->GetPointCount() > 0)
        arrow->RefreshAutoHandles();
}

// --- Colours

void DBIF::NewCMYKColor(int32_t, uint16_t c, uint16_t m, uint16_t y, uint16_t k, bool process) {
    // The ink values run from 0 to 65535 for 0 to 100 percent. The flag chooses only the class of
    // object; the inks are set the same way for both.
    OPtr<Color6> color(process ? NewColor6() : NewSpotColor6());
    color->SetCMYK(c, m, y, k);
    Push(color.get());
}

void DBIF::NewRGBColor(uint16_t r, uint16_t g, uint16_t b) {
    OPtr<Color6> color(NewColor6());
    color->SetRGB(r, g, b);
    Push(color.get());
}

void DBIF::NewSpotColorRGB(int16_t p1, uint16_t r, uint16_t g, uint16_t b, Fixed p2) {
    OPtr<SpotColor6> color(NewSpotColor6());
    const uint16_t rgb[3] = {r, g, b};
    color->InitRGB(rgb, p1, p2);
    Push(color.get());
}

// Returns normally only after pushing the first listed colour whose name matches exactly. A
// missing block, name, list or match raises kNamedMissing instead.
void DBIF::PushColorNamed(const char* name) {
    Block* block = GetBlock();
    if (!block || !name)
        Raise(dbiferr::kNamedMissing);
    MList* colors = block->GetColorList();
    for (int32_t i = 0; colors && i < colors->Count(); ++i)
        if (auto* color = ObjectCast<Color6>(colors->At(i)); color && color->GetNameText() == name) {
            Push(color);
            return;
        }
    Raise(dbiferr::kNamedMissing);
}

// Names the colour on top of the stack, enters it in the block's list and pops it. The Pop happens
// even when there is no block or list to enter it in.
void DBIF::AddNamedColor(const char* name) {
    auto* color = static_cast<Color6*>(Peek(0, classid::kColor6));
    Block* block = GetBlock();
    MList* colors = block ? block->GetColorList() : nullptr;
    if (color && colors) {
        OPtr<UString> text(NewUString(name ? name : ""));
        color->SetName(text.get());
        // The search leaves out the colour itself, since it may already be in the list and has
        // just been given this very name.
        Color6* existing = nullptr;
        for (int32_t i = 0; i < colors->Count() && !existing; ++i)
            if (auto* c = ObjectCast<Color6>(colors->At(i)); c && c != color && c->GetNameText() == (name ? name : ""))
                existing = c;
        if (existing) {
            // The list's object takes the new values, so that elements
            // already using it show them.
            color->SetNormalInk(existing->IsNormalInk());
            // The ink setting of the listed colour was copied to the new one just before, so the
            // exchange of contents does not alter it.
            existing->Swap(*color);
        } else if (colors->IndexOf(color) < 0) {
            // Intern may answer with another object than the one passed, or with null, in which
            // case the colour itself is listed.
            Color6* interned = Color6::Intern(color);
            colors->Append(interned ? interned : color);
        }
    }
    Pop(1);
}

// --- Styles

void DBIF::NewStyle(const char* name, const char* basedOn) {
    Block* block = GetBlock();
    if (!block)
        return;
    // A null basedOn means the default style. A name that is not found raises before anything has
    // been created or listed.
    StylePropLst* parent = basedOn ? FindStyle(block, basedOn) : block->GetDefaultStyle();
    if (!parent)
        Raise(dbiferr::kNamedMissing);
    OPtr<UString> text(NewUString(name ? name : ""));
    OPtr<StylePropLst> style(NewStylePropLst(text.get()));
    // The parent has to be set before AttachToParent, which takes no parent argument and so works
    // from the one already stored.
    style->SetParent(parent);
    style->AttachToParent(0);
    if (MList* styles = block->GetStyleList())
        styles->Append(style.get());
    Push(style.get());
}

// A null name asks for the default style. The call either pushes one style or raises.
void DBIF::PushStyleNamed(const char* name) {
    Block* block = GetBlock();
    StylePropLst* style = nullptr;
    if (block)
        style = name ? FindStyle(block, name) : block->GetDefaultStyle();
    if (!style)
        Raise(dbiferr::kNamedMissing);
    Push(style);
}

// --- Layers and guides

void DBIF::ReverseTopLayers(int16_t a, int16_t b) {
    Block* block = GetBlock();
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return;
    const int32_t count = layers->Count();
    // The run is the top a + b layers, held between none and all of them, so an excessive sum
    // reverses the whole list and a negative one does nothing.
    const int32_t n = std::min<int32_t>(count, std::max<int32_t>(0, a + b));
    // n - 1 moves: the lowest of the run goes to the top, the next below it...
    for (int32_t move = 0; move + 1 < n; ++move) {
        // The index stays the same for all moves, because each removal brings the next layer down
        // into it. With A B C D and n = 3, B goes to the end (A C D B), then C goes to index 2 (A
        // D C B).
        const int32_t from = count - n;
        // Holds the layer while it is in no list, so that its removal cannot destroy it before it
        // is put back.
        OPtr<Object> layer(layers->At(from));
        layers->RemoveAt(from);
        layers->InsertAt(count - 1 - move, layer.get());
    }
}

// The index is a position in the list as it stands after the layer has been taken out. With A B C,
// moving A to 2 gives B C A, and 9 is clamped to the same place. A layer that is not in the list
// is ignored.
void DBIF::MoveLayerTo(Object* layer, int16_t index) {
    Block* block = GetBlock();
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers || !layer)
        return;
    const int32_t at = layers->IndexOf(layer);
    if (at < 0)
        return;
    OPtr<Object> held(layer);
    layers->RemoveAt(at);
    layers->InsertAt(std::clamp<int32_t>(index, 0, layers->Count()), held.get());
}

// Takes the element on top of the stack as a guide for the current page. The wrong kind raises and
// leaves it on the stack; without a page it is simply popped and goes nowhere.
void DBIF::MakeGuide() {
    auto* element = static_cast<Element*>(Peek(0, classid::kElement));
    if (!element || !OnlyFiguresAndGroups(element, 0))
        Raise(dbiferr::kWrongKind);
    if (page_) {
        auto* instance = ObjectCast<Element>(PageGetGuideGroup(page_));
        if (instance) {
            MarkGuide(element);
            // The parent is set to the page's guide group before the element is added to that same
            // group.
            element->SetParent(instance);
            element->AddTo(instance, 0);
        }
    }
    Pop(1);
}

// The offset is measured from the page's own top or left edge, and the line spans the page. On a
// page whose y is 792 points, a horizontal guide at offset 36 lies at y = 828. Answers 0 without a
// page, before anything reaches the stack.
int16_t DBIF::AddGuide(bool horizontal, Fixed offset) {
    if (!page_)
        return 0;
    const Fixed x = PageFixed(page_, tag::kPageX), y = PageFixed(page_, tag::kPageY);
    const Fixed w = PageFixed(page_, tag::kPageWidth), h = PageFixed(page_, tag::kPageHeight);
    NewPath();
    if (horizontal) {
        PathMoveTo(x, y + offset);
        PathLineTo(x + w, y + offset);
    } else {
        PathMoveTo(x + offset, y);
        PathLineTo(x + offset, y + h);
    }
    // PathMoveTo dropped the empty path made first; the guide is on top.
    MakeGuide();
    return 1;
}

// --- Document and pages

void DBIF::SetPaper(const char* name, bool flag) {
    // The paper name and the header flag are stored independently, so either is written when the
    // other has no place to go. A null or empty name is replaced by standard name 15.
    if (PropLst* props = GetDocPropLst()) {
        // The name is kept whole: no fixed buffer limits it.
        const std::string text = name && *name ? std::string(name) : GetStandardFontName(15);
        OPtr<UString> paper(NewUString(text.c_str()));
        props->Put(PropKey(Key::kPaper), paper.get());
    }
    if (header_) {
        TagValue v;
        header_->GetTag(tag::kHeaderDocFlags, &v);
        int32_t word = v.AsInt();
        // Only bit 0x20 changes: 0x03 becomes 0x23 with the flag, and 0x23 becomes 0x03 without
        // it.
        word = flag ? (word | 0x20) : (word & ~0x20);
        // The word is cut to its low 16 bits and sign-extended when it is written back.
        const TagValue out = TagValue::Int(static_cast<int16_t>(word));
        header_->PutTag(tag::kHeaderDocFlags, &out);
    }
}

// The code goes as given into the header's kHeaderColourMode tag.
void DBIF::SetUnits(int16_t code) {
    if (!header_)
        return;
    const TagValue v = TagValue::Int(code);
    header_->PutTag(tag::kHeaderColourMode, &v);
}

void DBIF::GetPageSize(FixedPoint* size, int16_t* kind, bool* landscape) const {
    // US Letter in points, reported when there is no current page. Each of the three results is
    // optional and may be passed as null.
    Fixed w = 612 * kFixedOne, h = 792 * kFixedOne;
    int16_t k = 0;
    if (page_) {
        w = PageFixed(page_, tag::kPageWidth);
        h = PageFixed(page_, tag::kPageHeight);
        k = static_cast<int16_t>(PageFixed(page_, tag::kPageKind));
    }
    if (size)
        *size = FixedPoint{w, h};
    if (kind)
        *kind = k;
    // A square page does not count as landscape.
    if (landscape)
        *landscape = h < w;
}

// Always stores kind 0 with the size, replacing the kind the page had.
void DBIF::SetPageSize(Fixed width, Fixed height) {
    SetPageSizeKind(FixedPoint{width, height}, 0);
}

void DBIF::SetPageSizeKind(FixedPoint size, int16_t kind) {
    if (!page_)
        return;
    PutPageValue(page_, tag::kPageWidth, size.x);
    PutPageValue(page_, tag::kPageHeight, size.y);
    PutPageValue(page_, tag::kPageKind, kind);
}

// Kept in the placed-position tags, apart from kPageX and kPageY, so the page itself does not
// move.
void DBIF::SetRulerOrigin(Fixed x, Fixed y) {
    if (!page_)
        return;
    PutPageValue(page_, tag::kPagePlacedX, x);
    PutPageValue(page_, tag::kPagePlacedY, y);
}

// Works on the import on top of the stack and leaves it there. An object that is no MFile gives
// the import a descriptor with type 0 and no path, and no reload follows.
void DBIF::SetImportFile(Object* file) {
    auto* import = static_cast<Import*>(Peek(0, classid::kImport));
    if (!import)
        return;
    OPtr<FileDescriptor> desc(NewFileDescriptor());
    auto* mfile = ObjectCast<MFile>(file);
    if (mfile) {
        desc->SetFile(mfile);
        std::string path;
        mfile->GetPath(path);
        OPtr<UString> text(NewUString(path.c_str()));
        desc->SetPath(text.get());
        desc->SetFileType(mfile->GetFileType());
    } else {
        desc->SetFileType(0);
    }
    // GetSetFileDesc takes the address of a pointer because it works in both directions; false
    // selects storing.
    FileDescriptor* slot = desc.get();
    import->GetSetFileDesc(&slot, false);
    // The reload must come after the new descriptor is in place, since it is given no file of its
    // own.
    if (mfile)
        import->Reload(false);
}

void DBIF::SetImportData(Object* data) {
    auto* import = static_cast<Import*>(Peek(0, classid::kImport));
    if (!import)
        return;
    import->SetData(data);
}

// --- The virtual operations

void DBIF::FillElemCMYK(Element* element, int16_t c, int16_t m, int16_t y, int16_t k) {
    Block* block = GetBlock();
    if (!block || !element)
        return;
    // The layers are collected before anything changes, because the loop further down takes the
    // element out of one layer and adds it to another, which would upset a running scan. Only
    // direct children of layers are found; an element inside a group is left alone.
    std::vector<Layer*> found;
    ScanLayers(block, [&](Layer* layer, Element* child) {
        if (child == element)
            found.push_back(layer);
        return true;
    });
    // Percent to 16-bit ink, with the fraction dropped: 50 gives 32767, 100 gives 65535, and
    // values outside 0 to 100 are clamped.
    const auto ink = [](int16_t percent) { return static_cast<uint16_t>(std::clamp(percent * 655.35, 0.0, 65535.0)); };
    for (Layer* layer : found) {
        // Keeps the element alive between RemoveElem and the Push that follows.
        OPtr<Element> held(element);
        // Out of the layer it was found in first, so that it never has two
        // parents; EndElem puts it at the end of the default layer.
        if (layer->IndexOfChild(element) >= 0)
            layer->RemoveElem(element);
        // The order builds the stack that the apply calls work on: the element lowest, the fill
        // above it and the colour on top. EndElem then files the finished element.
        Push(element);
        NewBasicFill(1);
        NewProcessColor(ink(c), ink(m), ink(y), ink(k));
        ApplyColor(0);
        ApplyFill();
        EndElem(true, false);
    }
}

// Centres contents on clip and joins the two in a clip group. Nothing is changed unless both are
// found as direct children of layers.
void DBIF::PasteInside(Element* contents, Element* clip) {
    Block* block = GetBlock();
    if (!block || !contents || !clip)
        return;
    bool metContents = false, metClip = false;
    ScanLayers(block, [&](Layer*, Element* child) {
        metContents = metContents || child == contents;
        metClip = metClip || child == clip;
        return !(metContents && metClip);
    });
    if (!metContents || !metClip)
        return;
    // Both are about to leave their containers, which might have held the last reference to them.
    OPtr<Element> heldContents(contents), heldClip(clip);
    CenterOn(contents, clip);
    // Both leave the containers they were found in before the clip group
    // takes them.
    if (Element* parent = contents->GetParentElement())
        parent->RemoveElem(contents);
    if (Element* parent = clip->GetParentElement())
        parent->RemoveElem(clip);
    // Remembered so that a failure part of the way through can bring the stack back to its height
    // on entry before the exception is passed on.
    const int16_t depth = GetDepth();
    try {
        Push(clip);
        // A group is pushed as it is, while any other element is first wrapped in a new group, so
        // that MakeClipGroup meets a group above the clip either way.
        if (contents->IsKindOf(classid::kGroup)) {
            Push(contents);
        } else {
            NewGroup(true);
            Push(contents);
            EndElem(true, false);
        }
        MakeClipGroup();
        EndElem(true, false);
    } catch (...) {
        while (GetDepth() > depth)
            Pop(1);
        throw;
    }
}

void DBIF::NoOperation(int32_t, int32_t, int32_t, int32_t, int32_t) {}

// Shifts the object on top of the stack, drawn as if its page were at the origin, by the position
// of the given page. Pages count from 0, and an index out of range is ignored.
void DBIF::MoveTopToPage(int16_t page) {
    MList* pages = header_ ? header_->GetPageList() : nullptr;
    if (!pages || page < 0 || page >= pages->Count())
        return;
    Object* record = pages->At(page);
    const Fixed x = PageFixed(record, tag::kPageX), y = PageFixed(record, tag::kPageY);
    if (x != 0 || y != 0)
        ApplyTransform(kFixedOne, 0, 0, kFixedOne, x, y);
}

// Shifts whatever has been added to the layers since the previous call. The caller owns counts,
// which needs one entry for each layer, holding the index of the last child already dealt with (-1
// for none).
void DBIF::MoveNewToPage(int16_t page, int32_t* counts) {
    Block* block = GetBlock();
    MList* pages = header_ ? header_->GetPageList() : nullptr;
    if (!block || !pages || !counts || page < 0 || page >= pages->Count())
        return;
    Object* record = pages->At(page);
    const Fixed x = PageFixed(record, tag::kPageX), y = PageFixed(record, tag::kPageY);
    if (x == 0 && y == 0)
        return;
    MList* layers = block->GetLayerList();
    for (int32_t l = layers->Count() - 1; l >= 0; --l) {
        auto* layer = ObjectCast<Layer>(layers->At(l));
        if (!layer)
            continue;
        // With counts[l] = 2 and six children now in the layer, last is 5; children 5, 4 and 3 are
        // moved and counts[l] becomes 5, so none of them is moved twice.
        const int16_t last = static_cast<int16_t>(layer->GetCount() - 1);
        for (int32_t i = last; i > counts[l]; --i)
            if (Element* child = layer->GetElem(static_cast<int16_t>(i)))
                TranslateElement(child, x / 65536.0, y / 65536.0);
        counts[l] = last;
    }
}

void DBIF::CenterOn(Element* element, Element* reference) {
    if (!element || !reference)
        return;
    FixedRect e{}, r{};
    element->GetBBox(0, &e);
    reference->GetBBox(0, &r);
    const double el = e.x0 / 65536.0, et = e.y0 / 65536.0, er = e.x1 / 65536.0, eb = e.y1 / 65536.0;
    const double rl = r.x0 / 65536.0, rt = r.y0 / 65536.0, rr = r.x1 / 65536.0, rb = r.y1 / 65536.0;
    // Half the spare width is added to the left edge of the reference. An element from 10 to 30
    // and a reference from 100 to 200 give 100 + (100 - 20) / 2 - 10 = 130, so the element ends up
    // from 140 to 160. The spare width is negative for a larger element, which still centres it.
    const double dx = (rl + (rr - rl - (er - el)) / 2) - el;
    const double dy = (rt + (rb - rt - (eb - et)) / 2) - et;
    TranslateElement(element, dx, dy);
}

// A null element gives zeros, and any of the four results may be passed as null.
void DBIF::GetElemBounds(Element* element, Fixed* left, Fixed* top, Fixed* width, Fixed* height) {
    FixedRect box{};
    if (element)
        element->GetBBox(0, &box);
    if (left)
        *left = box.x0;
    if (top)
        *top = box.y0;
    if (width)
        *width = box.x1 - box.x0;
    if (height)
        *height = box.y1 - box.y0;
}

// The layer reported is the block's default layer, whichever layer holds the element. Either
// result may be null, since the top element is also the return value.
Element* DBIF::GetLayerAndTop(Object** layer, Element** element) {
    Block* block = GetBlock();
    if (layer)
        *layer = block ? block->GetDefaultLayer() : nullptr;
    auto* top = static_cast<Element*>(Peek(0, classid::kElement));
    if (element)
        *element = top;
    return top;
}

void DBIF::RemoveFirstPage() {
    MList* pages = header_ ? header_->GetPageList() : nullptr;
    if (!pages || pages->Count() == 0)
        return;
    // The current page moves on to the second page, or to none, before the removal, so page_ does
    // not go on naming a page that has left the list.
    if (pages->At(0) == page_)
        page_ = pages->Count() > 1 ? pages->At(1) : nullptr;
    pages->RemoveAt(0);
}

void DBIF::PlaceGraphic(const DBIFPlaceRecord& record, size_t available) {
    // A record that claims more bytes than the caller has, or bytes at address 0, is refused. An
    // empty record passes and gives an empty data list.
    if (record.size > available || (record.size > 0 && record.address == 0))
        Raise(14);
    // The bytes are copied whole into one data list: more than half the
    // available memory (or than a data list holds) is refused.
    const uint64_t budget = std::min<uint64_t>(ImgDrawAvailableMemory() / 2, 0x7FFFFFFF);
    // The budget never exceeds 0x7FFFFFFF, so past this test the casts of the size to int32_t lose
    // nothing.
    if (record.size > budget)
        Raise(err::kMemory);
    // The address comes as a plain integer. The memory behind it need only stay valid during the
    // call, because the import gets a copy.
    const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record.address));
    OPtr<DataList> data(NewDataList(static_cast<int32_t>(record.size)));
    if (record.size > 0)
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(record.size), bytes);
    OPtr<DataStream> stream(NewDataStream(data.get()));
    const int16_t depth = GetDepth();
    try {
        if (record.bitmap) {
            NewPlacedImage(0, FixedRect{});
        } else {
            FixedRect bounds{};
            // The rectangle is cleared again when the hook fails, as it may have been partly
            // filled in.
            if (!gEpsBounds || !gEpsBounds(bytes, record.size, &bounds))
                bounds = FixedRect{};
            NewPlacedEPS(bounds);
        }
        // This has to come while the placed object is on top of the stack, where SetImportData
        // looks for its import.
        SetImportData(stream.get());
        // The shift by the height comes before the record's matrix, so the matrix acts on it too.
        // With a height of 100 and a matrix that doubles y, the point at 100 goes to 0 and stays
        // there, while the point at 0 goes to -100 and then to -200.
        ApplyTransform(kFixedOne, 0, 0, kFixedOne, 0, -record.height);
        // The two middle terms change places because the record keeps them in the other order.
        ApplyTransform(record.m0, record.m2, record.m1, record.m3, record.tx, record.ty);
    } catch (...) {
        while (GetDepth() > depth)
            Pop(1);
        throw;
    }
}

// The service may answer with a different object, so the caller should go on with the result and
// not with the tags it passed in.
Object* DBIF::SetTabs(Object* tags, const DBIFTabEntry* entries, int16_t count) {
    if (!gTextServices.setTabs || !tags)
        return tags;
    return gTextServices.setTabs(tags, entries, count);
}

Object* DBIF::ResetTabChars(Object* tags, int16_t count) {
    if (!tags)
        return tags;
    // At most 255 characters (the stored string's limit).
    const int32_t n = std::clamp<int32_t>(count, 0, 255);
    // One U+FFFF for each character counted. A negative count gives an empty string, and 300 gives
    // 255 characters.
    const std::u16string chars(static_cast<size_t>(n), u'\xFFFF');
    OPtr<UString> text(NewUString());
    text->SetChars(chars);
    const TagValue v = TagValue::Obj(text.get());
    PutTagOn(tags, 5929, v);
    return tags;
}

Object* DBIF::SetParaIndents(Object* tags, int32_t a, int32_t b) {
    if (!tags)
        return tags;
    // Thousandths of an inch to whole points, dropping the fraction: 1000 gives 72, and 100 gives
    // 7, not 7.2.
    const auto points = [](double thousandths) {
        return static_cast<Fixed>(static_cast<int32_t>(thousandths * 0.001 * 72.0) * kFixedOne);
    };
    const TagValue first = TagValue::Fixed(points(b));
    // The second value is relative to the first: a = 500 and b = 250 store 18 and 18 points. The
    // subtraction is done in double, so it cannot overflow an int32_t.
    const TagValue second = TagValue::Fixed(points(static_cast<double>(a) - b));
    PutTagOn(tags, 5652, first);
    PutTagOn(tags, 5636, second);
    return tags;
}

// Leaves one colour on top of the stack where one was before: either a listed colour with the same
// four inks, which replaces it, or the colour itself, newly named and listed.
void DBIF::AddColorToList() {
    Block* block = GetBlock();
    if (!block)
        return;
    auto* color = ObjectCast<Color6>(PeekFileable(0));
    if (!color)
        Raise(dbiferr::kWrongKind);
    uint16_t inks[4];
    color->GetCMYK(inks);
    MList* colors = block->GetColorList();
    for (int32_t i = 0; colors && i < colors->Count(); ++i) {
        auto* c = ObjectCast<Color6>(colors->At(i));
        if (!c || c == color)
            continue;
        uint16_t other[4];
        c->GetCMYK(other);
        // The inks must agree exactly in all 16 bits; the names of the two colours play no part.
        if (std::equal(inks, inks + 4, other)) {
            OPtr<Color6> found(c);
            Pop(1);
            Push(found.get());
            return;
        }
    }
    // Pushed a second time because AddNamedColor pops what it adds, and the caller's own entry has
    // to remain.
    Push(color);
    // The display name of its inks, at most 259 characters.
    char name[64];
    // Each ink is shown as a rounded percentage, so inks of 65535, 0, 32768 and 0 give "C=100 M=0
    // Y=50 K=0".
    std::snprintf(name, sizeof name, "C=%u M=%u Y=%u K=%u", static_cast<unsigned>(std::lround(inks[0] / 655.35)),
                  static_cast<unsigned>(std::lround(inks[1] / 655.35)),
                  static_cast<unsigned>(std::lround(inks[2] / 655.35)),
                  static_cast<unsigned>(std::lround(inks[3] / 655.35)));
    AddNamedColor(name);
}

// Makes a page record, finds room for it among the existing pages, appends it and makes it the
// current page. On entry rect is the wanted area, and on success it receives the page's real
// rectangle. With strict set, only the first placement is tried.
bool DBIF::AddPage(int32_t, Fixed bleed, Fixed width, Fixed height, FixedRect* rect, bool strict) {
    IWDocHeader* header = header_;
    if (!header) {
        // The plug-in callbacks' document: the page command runs in the
        // callback frame's open command, which is not there yet, so nothing
        // is added whether or not a document is offered.
        return false;
    }
    try {
        MList* pages = header->GetPageList();
        if (!pages)
            return false;
        OPtr<VMpObj> record(NewPageRecord(0, bleed, false, width, height));
        // A record that goes into no list lets go of its guides, which
        // would otherwise keep the document alive.
        struct Unplaced {
            Object* record;
            bool kept = false;
            // Runs on every early return and on an exception. The guard is declared after the
            // record, so it is destroyed first and the record is still there to be changed.
            ~Unplaced() {
                if (!kept) {
                    PageSetGuideGroup(record, nullptr);
                    PageSetGuides(record, nullptr);
                }
            }
        } unplaced{record.get()};
        // The wanted area grows by 36 points, half an inch, on each side: 0 to 612 becomes -36 to
        // 648. Without a rect the widened area is not used, and PlacePage gets null.
        FixedRect area = rect ? *rect : FixedRect{};
        const Fixed margin = 36 * kFixedOne;
        area.x0 -= margin;
        area.y0 -= margin;
        area.x1 += margin;
        area.y1 += margin;
        bool placed = PlacePage(pages, record.get(), false, rect ? &area : nullptr);
        if (!placed) {
            if (strict)
                return false;
            if (pages->Count() > 0) {
                // The second attempt searches a strip that starts at the left edge of the last
                // page and reaches right to 16128 points, with its top at -36 and its bottom at
                // that of the last page.
                area = PageGetRect(pages->At(pages->Count() - 1));
                area.y0 = -36 * kFixedOne;
                area.x1 = 16128 * kFixedOne;
                placed = PlacePage(pages, record.get(), false, &area);
            }
            // The last attempt sets no area at all.
            if (!placed)
                placed = PlacePage(pages, record.get(), false, nullptr);
            if (!placed)
                return false;
        }
        pages->Append(record.get());
        // Set only after Append has returned, so that a failing Append still lets go of the
        // guides.
        unplaced.kept = true;
        page_ = record.get();
        if (rect)
            *rect = PageGetRect(record.get());
        return true;
    } catch (const ExceptionRec&) {
        // Only an ExceptionRec is turned into a plain refusal; other exceptions pass through to
        // the caller.
        return false;
    }
}

// Pages count from 0. An index out of range, or a missing header, gives an all-zero rectangle.
void DBIF::GetPageRect(int16_t page, FixedRect* out) {
    MList* pages = header_ ? header_->GetPageList() : nullptr;
    if (!out)
        return;
    *out = pages && page >= 0 && page < pages->Count() ? PageGetRect(pages->At(page)) : FixedRect{};
}

// The object stays on the stack, and one that is not an MpObject is left unchanged without an
// error.
void DBIF::SetTopTransparent() {
    Object* top = PeekFileable(0);
    if (auto* object = ObjectCast<MpObject>(top))
        object->SetShortProp(MNameIntern("transparent"), 0, 1);
}

}  // namespace iw
