/*
 * Keeps the document-wide lists of a drawing (colours, inks, layers, styles, grids, symbols,
 * brushes) as counted references and keeps them consistent. A block is filled in one of two ways:
 * Init builds the defaults, or FileFields reads the references and ResolveAfterRead then checks
 * and completes them. Attributes such as fill and stroke live in a property list whose parent, in
 * a new block, is the default style, so reads through it can inherit. Grids, symbol library and
 * brush list are made when first asked for. The service table at the end lets container code run
 * the style, layer and link passes without knowing the class.
 */
#include "Core/Db/Block.h"
#include "Core/Paint/PSEmitter.h"

#include <string>
#include <utility>

#include "Core/Db/AddressSet.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/BlockLists.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Resources/AppResources.h"
#include "Core/Paint/ColorListFind.h"
#include "fonts/KVXFont.h"
#include "Core/Paint/ProcessInks.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(Block);

namespace block_detail {

// The new value is retained before the old one is released, so assigning the object the slot
// already holds cannot destroy it. The slot is also updated first, so anything that runs during
// the release sees the new value.
template <class T>
void AssignRef(T*& slot, T* value) {
    RetainObj(value);
    T* old = std::exchange(slot, value);
    ReleaseObj(old);
}

// Tags of a text element that link it to other text (threads and links).
constexpr TagId kTextThreadNext = 5025;
constexpr TagId kTextThreadPrev = 4977;
constexpr TagId kTextLink = 4857;
constexpr TagId kTextLinked = 5073;
// The fill tag of a text-attributes object.
constexpr TagId kTextFill = 5817;
constexpr TagId kTextFont = 5825;
// The perspective grid class (its code comes with the perspective grids).
constexpr int32_t kPerspectiveGridClass = classid::kPerspectiveGrid;
constexpr Fixed kScreenUnset = -kFixedOne;

UString* NewName(const std::string& text) {
    return NewUString(text.c_str());
}

// A name can be held by either string class; an object of neither gives empty text.
std::string NameText(const Object* name) {
    if (const auto* u = ObjectCast<UString>(name))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(name))
        return m->GetString();
    return {};
}

Color6* NewStandardColor(uint16_t level, int16_t spotKind, int32_t nameItem) {
    // One level goes into all three components: 65535 gives white, 0 black. The name is set before
    // interning, so the result is this named colour and not a shared unnamed one.
    NewGuard<SpotColor6> color(NewSpotColor6());
    const uint16_t rgb[3] = {level, level, level};
    color->InitRGB(rgb, spotKind, kScreenUnset);
    color->SetNormalInk(false);
    OPtr<UString> name(NewName(GetStandardFontName(nameItem)));
    color->SetName(name.get());
    // A named colour is its own shared form.
    return Color6::Intern(color.Hand());
}

// Reads a reference of a class known only by id; 4 for another class.
template <class T>
void RefOfClass(NoteableStream& stream, T** member, int32_t classId) {
    Object* raw = *member;
    const bool reading = stream.IsReading();
    stream.ObjectRef(&raw, !reading);
    // The class is tested before the reference is taken and before the member is written, so a
    // wrong object leaves the member as it was. Null is accepted. The member's former value is not
    // released here, so reading expects it to be empty.
    if (reading) {
        if (raw && !raw->IsKindOf(classId))
            Raise(err::kBadData);
        RetainObj(raw);
    }
    *member = static_cast<T*>(raw);
}

// A true answer also proves the class, which is why callers cast the object to StylePropLst
// without a further test.
bool IsRootTextStyle(Object* object) {
    auto* style = ObjectCast<StylePropLst>(object);
    return style && style->IsTextStyle() && !style->GetParent();
}

void CopyOwnMultiples(PropLst* from, PropLst* to) {
    // FindOwn skips inherited values. Copying an inherited one would turn it into the target's own
    // entry and cut it off from later changes of the parent.
    for (Key key : {Key::kFillMultiple, Key::kStrokeMultiple}) {
        Object* value = nullptr;
        if (from->FindOwn(PropKey(key), &value))
            to->Put(PropKey(key), value);
    }
}

// The contents element of an element's attributes (its own list and its
// style chain), or null.
Element* ContentsOf(Element* element, MName* contents) {
    PropLst* attrs = element->GetAttrList();
    return attrs ? ObjectCast<Element>(attrs->Get(contents)) : nullptr;
}

// Whether the walk has anything to do at an element: it is text or a list,
// or it has contents.
bool LeadsOn(Element* element, MName* contents) {
    const MetaClass* record = element->GetMetaClass();
    return element->IsKindOf(classid::kTextFormatter, record) || element->IsKindOf(classid::kElemList, record) ||
           ContentsOf(element, contents) != nullptr;
}

// The walk of ReleaseTextLinks; contents is the "contents" key, looked up
// once for the whole walk.
//
// The set of elements met ends rings and keeps shared members from being
// walked twice. An element that is neither text nor a list and has no
// contents leads nowhere and changes nothing, so meeting it again costs one
// more look and cannot loop: such elements (most of a drawing) stay out of
// the set, which then holds the few that lead on. Whether an element leads
// on is read before it enters the set; clearing a text's link tags changes
// no element's contents, so the answer is the one the walk would read after.
void ReleaseTextLinksOf(Element* element, AddressSet& seen, MName* contents, int32_t depth) {
    // Contents are followed by looping and only linked texts and list members by recursion, so a
    // long chain of contents uses no stack. Depth counts both kinds of step, which also bounds the
    // recursion.
    while (element && depth < 32001) {
        // Both kind tests from the element's record, fetched once; a class
        // without a record is kind of its own id only.
        const MetaClass* record = element->GetMetaClass();
        const auto kindOf = [&](int32_t id) { return element->IsKindOf(id, record); };
        const bool text = kindOf(classid::kTextFormatter);
        const bool list = kindOf(classid::kElemList);
        if (!text && !list) {
            Element* next = ContentsOf(element, contents);
            // The order of the two tests matters: an element without contents returns before it
            // can enter the set. One that is already in the set closes a ring and ends the walk.
            if (!next || !seen.Insert(element))
                return;
            element = next;
            ++depth;
            continue;
        }
        if (!seen.Insert(element))
            return;
        if (text) {
            // The linked object is held while the walk goes through it. Its own tag stays in
            // place; only the three tags in the loop are cleared. Without a linked text the
            // recursive call gets null and its loop ends at once.
            OPtr<Object> linked(GetTagObject(element, kTextLinked));
            for (TagId id : {kTextThreadNext, kTextThreadPrev, kTextLink})
                if (GetTagObject(element, id))
                    PutTagObject(element, id, nullptr);
            ReleaseTextLinksOf(ObjectCast<Element>(linked.get()), seen, contents, depth + 1);
        }
        // Not an else: an element that is both text and list has its links cleared and its members
        // walked, and its contents are followed after that.
        if (list) {
            auto* members = static_cast<ElemList*>(element);
            for (int16_t i = 0; i < members->GetCount(); ++i) {
                // A member that leads nowhere is passed here, without a call.
                Element* member = members->GetElem(i);
                if (member && LeadsOn(member, contents))
                    ReleaseTextLinksOf(member, seen, contents, depth + 1);
            }
        }
        element = ContentsOf(element, contents);
        ++depth;
    }
}

// Colours, dash patterns and styles copied into a block join its lists (and
// styles hang from its roots) through this access; it is in place before any
// block exists.
[[maybe_unused]] const bool kBlockListAccessInstalled = (SetBlockListAccess(BlockListAccess{
    [](const Block* block) { return block->GetColorList(); },
    [](const Block* block) { return block->GetDashPatterns(); },
    [](const Block* block) { return block->GetStyleList(); },
    [](const Block* block) { return block->GetDefaultStyle(); },
    [](const Block* block) { return block->GetRootTextStyle(); },
}), true);

// The defaults of a PostScript job write the block's black when they are
// given no colour.
[[maybe_unused]] const bool kBlockBlackInstalled =
    (SetPSBlockBlackAccess([](Object* block) -> Color6* {
         auto* b = ObjectCast<Block>(block);
         return b ? b->GetBlack() : nullptr;
     }),
     true);

}  // namespace block_detail

// Copies the pointers without retaining them; Clone takes the references straight afterwards. A
// copy made without that step would release in its destructor what it never retained. The instance
// list and changedByCheck_ are not carried over.
Block::Block(const Block& other)
    : MpObject(other),
      black_(other.black_),
      colors_(other.colors_),
      dashPatterns_(other.dashPatterns_),
      arrowheads_(other.arrowheads_),
      inks_(other.inks_),
      layers_(other.layers_),
      styles_(other.styles_),
      defaultLayer_(other.defaultLayer_),
      defaultStyle_(other.defaultStyle_),
      properties_(other.properties_),
      linkedFiles_(other.linkedFiles_),
      valueA_(other.valueA_),
      valueB_(other.valueB_),
      valueC_(other.valueC_),
      valueD_(other.valueD_),
      grids_(other.grids_),
      firstGrid_(other.firstGrid_),
      activeGrid_(other.activeGrid_),
      gridShown_(other.gridShown_),
      symbolLibrary_(other.symbolLibrary_),
      brushList_(other.brushList_) {}

Block::~Block() {
    // Lists the references the block owns. A new owned member has to be added here, in the copy
    // constructor, in Clone and in SwapMembers, or counts go wrong. The instance list is absent
    // because the block holds no reference to it.
    for (Object* held : std::initializer_list<Object*>{
             black_, colors_, dashPatterns_, arrowheads_, inks_, layers_, styles_, defaultLayer_, defaultStyle_,
             properties_, linkedFiles_, grids_, firstGrid_, activeGrid_, symbolLibrary_, brushList_})
        ReleaseObj(held);
    // A tiled or lens fill whose artwork holds a figure filled with it is
    // kept alive by that figure once the document has let go of it.
    ReleaseUnheldArtworkRings();
}

Object* Block::Init(int32_t classId) {
    MpObject::Init(classId);
    // The defaults come first because CreateDefaultStyle strokes with black_ and prepends to
    // styles_, both made here. No layers are added: the layer list starts empty until
    // CreateStandardLayers runs.
    InitDefaults();
    // The default style belongs to every block made by class id too (the
    // document header makes its block that way).
    CreateDefaultStyle();
    return this;
}

Object* Block::Clone() const {
    auto* copy = static_cast<Block*>(MpObject::Clone());
    // The lists are shared between the original and the clone, not duplicated, so a colour added
    // through one appears in the other. The references are taken before the property list is
    // cloned, because that step can throw and the copy's destructor releases them.
    for (Object* held : std::initializer_list<Object*>{
             copy->black_, copy->colors_, copy->dashPatterns_, copy->arrowheads_, copy->inks_, copy->layers_,
             copy->styles_, copy->defaultLayer_, copy->defaultStyle_, copy->linkedFiles_, copy->grids_,
             copy->firstGrid_, copy->activeGrid_, copy->symbolLibrary_, copy->brushList_})
        RetainObj(held);
    // The copied pointer still belongs to the original. Clearing it first means that, if cloning
    // the list throws, deleting the copy does not release the original's list.
    copy->properties_ = nullptr;
    if (properties_) {
        try {
            // The property list alone gets a copy of its own, so setting an attribute on the clone
            // leaves the original block unchanged.
            auto* list = static_cast<PropLst*>(properties_->Clone());
            copy->properties_ = static_cast<PropLst*>(RetainObj(list));
            list->AttachToParent(0);
        } catch (...) {
            delete copy;
            throw;
        }
    }
    return copy;
}

void Block::SwapMembers(Object& other) {
    // No counts change, since each reference moves together with its pointer. The cast is
    // unchecked, so the other object must be a Block. Unlike copying, this also exchanges the
    // instance list and changedByCheck_, which go with the contents.
    MpObject::SwapMembers(other);
    auto& o = static_cast<Block&>(other);
    std::swap(black_, o.black_);
    std::swap(colors_, o.colors_);
    std::swap(dashPatterns_, o.dashPatterns_);
    std::swap(arrowheads_, o.arrowheads_);
    std::swap(inks_, o.inks_);
    std::swap(layers_, o.layers_);
    std::swap(styles_, o.styles_);
    std::swap(defaultLayer_, o.defaultLayer_);
    std::swap(defaultStyle_, o.defaultStyle_);
    std::swap(properties_, o.properties_);
    std::swap(linkedFiles_, o.linkedFiles_);
    std::swap(valueA_, o.valueA_);
    std::swap(valueB_, o.valueB_);
    std::swap(valueC_, o.valueC_);
    std::swap(valueD_, o.valueD_);
    std::swap(grids_, o.grids_);
    std::swap(firstGrid_, o.firstGrid_);
    std::swap(activeGrid_, o.activeGrid_);
    std::swap(gridShown_, o.gridShown_);
    std::swap(symbolLibrary_, o.symbolLibrary_);
    std::swap(brushList_, o.brushList_);
    std::swap(instanceList_, o.instanceList_);
    std::swap(changedByCheck_, o.changedByCheck_);
}

void Block::FileFields(NoteableStream& stream) {
    // The same calls read and write, so their order is the record's layout: moving or inserting a
    // field breaks the reading of existing files. New fields go at the end behind a version test,
    // as the two below do.
    stream.ObjectRefOf(&colors_, true);
    stream.ObjectRefOf(&black_, true);
    stream.ObjectRefOf(&dashPatterns_, true);
    stream.ObjectRefOf(&arrowheads_, true);
    stream.ObjectRefOf(&inks_, true);
    stream.ObjectRefOf(&layers_, true);
    stream.ObjectRefOf(&defaultLayer_, true);
    stream.ObjectRefOf(&styles_, true);
    stream.ObjectRefOf(&defaultStyle_, true);
    stream.ObjectRefOf(&properties_, true);
    stream.ObjectRefOf(&linkedFiles_, true);
    stream.Long(&valueA_);
    stream.Long(&valueB_);
    stream.LongC(&valueC_);
    stream.LongC(&valueD_);
    // A record below version 4 leaves these members untouched, and one below version 5 the brush
    // list. The getters for the grids, the symbol library and the brush list make what is missing
    // on first use.
    if (stream.GetVersion() >= 4) {
        block_detail::RefOfClass(stream, &grids_, classid::kMList);
        block_detail::RefOfClass(stream, &firstGrid_, block_detail::kPerspectiveGridClass);
        block_detail::RefOfClass(stream, &activeGrid_, block_detail::kPerspectiveGridClass);
        uint8_t shown = gridShown_ ? 1 : 0;
        stream.Bytes(1, &shown);
        // A byte other than 0 counts as shown, so 7 read from a file becomes 1.
        gridShown_ = shown != 0 ? 1 : 0;
        block_detail::RefOfClass(stream, &symbolLibrary_, classid::kSymbolLibrary);
    }
    if (stream.GetVersion() >= 5)
        block_detail::RefOfClass(stream, &brushList_, classid::kBrushList);
    // A colour or layer list whose record comes after this one is still
    // empty when ResolveAfterRead checks it.
    if (stream.IsReading())
        stream.CheckWhenReadAhead(this, &Block::CheckReadListsAgain);
}

Object* Block::ResolveAfterRead(bool*) {
    // Unnamed colours are handled before the standard ones: NameUnnamedColors puts named copies
    // into the list, while NameStandardColors renames in place. The other way round, a shared
    // unnamed black would itself be renamed for whoever else holds it.
    CheckLayerEntries();
    NameUnnamedColors();
    CompleteInks();
    NameStandardColors();
    return this;
}

void Block::CheckReadListsAgain(Object* object) {
    // Both colour passes can be repeated without harm: colours that have a name are skipped by the
    // first, and those with the right standard name by the second.
    auto* block = static_cast<Block*>(object);
    block->CheckLayerEntries();
    block->NameUnnamedColors();
    block->NameStandardColors();
}

void Block::CheckLayerEntries() const {
    // A missing layer list is accepted here, but an entry that is not a Layer stops the read with
    // an error. Later code that casts entries depends on that.
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (!ObjectCast<Layer>(layers_->At(i)))
            Raise(err::kBadData);
    ClaimReadLayerList(layers_, this);
    // The block's other lists are its own too: an element list that took
    // one as its member list would add its elements to it.
    const Object* const lists[] = {colors_, dashPatterns_, arrowheads_, inks_, styles_,
                                   linkedFiles_, grids_, symbolLibrary_, brushList_};
    for (const Object* list : lists)
        if (const auto* owned = ObjectCast<MList>(list))
            ClaimReadList(owned, this);
}

void Block::NameUnnamedColors() {
    if (!colors_)
        return;
    // The index stays put after a removal because the next entry slides into its place. With A,
    // null, null, B, index 1 is removed twice before B is reached.
    for (int32_t i = 0; i < colors_->Count();) {
        if (!colors_->At(i))
            colors_->RemoveAt(i);
        else
            ++i;
    }
    const std::string base = GetStandardFontName(stdname::kColorNameBase);
    for (int32_t i = 0; i < colors_->Count(); ++i) {
        auto* color = ObjectCast<Color6>(colors_->At(i));
        if (!color)
            Raise(err::kBadData);
        if (color->GetName())
            continue;
        OPtr<UString> name;
        // Counting restarts at 1 for each colour, so gaps are filled: with the numbers 1 and 3
        // taken, the next two unnamed colours get 2 and 4. Each copy enters the list before the
        // following search, so two colours cannot receive the same name.
        for (int32_t n = 1;; ++n) {
            name = block_detail::NewName(base + "-" + std::to_string(n));
            if (!ListFindByKey(colors_, name.get()))
                break;
        }
        // An unnamed colour read is the shared one, which others may hold:
        // the list takes a named copy of it.
        OPtr<Color6> named(static_cast<Color6*>(color->Clone()));
        named->SetName(name.get());
        colors_->SetAt(i, named.get());
    }
}

void Block::CompleteInks() {
    // A block read without inks takes the standard process list and has its first two values
    // zeroed. One that has inks keeps those values and must pass the checks below.
    if (!inks_) {
        block_detail::AssignRef(inks_, ProcessInkList(nullptr));
        valueA_ = 0;
        valueB_ = 0;
    } else {
        const int32_t count = inks_->Count();
        // Only lists of three or five inks pass; 0 or 4 entries are a data error. Each entry must
        // also be a spot colour, since the inks are used as such afterwards.
        if (count != 3 && count != 5)
            Raise(err::kBadData);
        for (int32_t i = 0; i < count; ++i)
            if (!ObjectCast<SpotColor6>(inks_->At(i)))
                Raise(err::kBadData);
        ProcessInkList(inks_);
    }
    NameInks();
}

void Block::NameInks() {
    if (!inks_)
        return;
    for (int32_t i = 0; i < inks_->Count(); ++i) {
        auto* ink = ObjectCast<SpotColor6>(inks_->At(i));
        if (!ink)
            continue;
        // The name follows from the ink's plate kind and not from its place in the list. An ink of
        // another kind leaves the item at -1 and keeps the name it has; the five known kinds are
        // renamed on each pass, whatever name was stored.
        int32_t item = -1;
        switch (ink->GetSpotKind()) {
        case kSpotCyanPlate: item = stdname::kCyanInk; break;
        case kSpotMagentaPlate: item = stdname::kMagentaInk; break;
        case kSpotYellowPlate: item = stdname::kYellowInk; break;
        case kSpotOrangePlate: item = stdname::kOrangeInk; break;
        case kSpotGreenPlate: item = stdname::kGreenInk; break;
        default: break;
        }
        if (item >= 0) {
            OPtr<UString> name(block_detail::NewName(GetStandardFontName(item)));
            ink->SetName(name.get());
        }
    }
}

void Block::NameStandardColors() {
    const std::pair<int32_t, int32_t> roles[] = {{kColorKindBlack, stdname::kBlack},
                                                 {kColorKindWhite, stdname::kWhite},
                                                 {kColorKindRegistration, stdname::kRegistration}};
    for (const auto& [kind, item] : roles) {
        Color6* color = FindColorOfKind(kind);
        if (!color)
            continue;
        const std::string text = GetStandardFontName(item);
        // The text is compared, not the name object, so a colour already named correctly is left
        // untouched. Otherwise it is renamed in place, and every holder of the same object sees
        // the new name.
        if (block_detail::NameText(color->GetName()) == text)
            continue;
        OPtr<UString> name(block_detail::NewName(text));
        color->SetName(name.get());
    }
}

void Block::ReadComplete(InstanceListHolder* holder) {
    // Held without a reference: the destructor does not release it, so the holder has to outlive
    // its use here.
    instanceList_ = holder;
}

void Block::GetTag(TagId id, TagValue* value) const {
    // Fill and stroke tags are views of the property list, so the tag and the attribute cannot
    // disagree. The value read may be inherited from the style; without a property list it is a
    // null object.
    if (id == tag::kFill || id == tag::kStroke) {
        if (value)
            *value = TagValue::Obj(GetPropValue(PropKey(id == tag::kFill ? Key::kFill : Key::kStroke)));
        return;
    }
    MpObject::GetTag(id, value);
}

void Block::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kFill || id == tag::kStroke) {
        // Putting no value stores a null fill or stroke; RemoveTag is the call that takes the
        // entry itself out.
        SetAttr(PropKey(id == tag::kFill ? Key::kFill : Key::kStroke), value ? value->AsObject() : nullptr);
        return;
    }
    MpObject::PutTag(id, value);
}

void Block::RemoveTag(TagId id) {
    if (id == tag::kFill || id == tag::kStroke) {
        // The qualified call goes straight to the dictionary's removal and takes out the block's
        // own entry. An inherited fill or stroke then shows through again in GetTag.
        if (properties_)
            properties_->MDict::Remove(PropKey(id == tag::kFill ? Key::kFill : Key::kStroke));
        return;
    }
    MpObject::RemoveTag(id);
}

void Block::SetAttrList(PropLst* list) {
    block_detail::AssignRef(properties_, list);
}

Object* Block::GetPropValue(MName* key) const {
    return properties_ ? properties_->Get(key) : nullptr;
}

bool Block::HasAttr(MName* key, Object** value) const {
    // Looks at the block's own entries only, so it can answer false for a key whose inherited
    // value GetPropValue returns.
    return properties_ && properties_->FindOwn(key, value);
}

void Block::SetAttr(MName* key, Object* value) {
    // Without a property list the value is dropped silently. ListProperty tests for the list
    // beforehand, so it does not build a list that nothing would hold.
    if (!properties_)
        return;
    if (key == PropKey(Key::kFill) || key == PropKey(Key::kStroke))
        properties_->PutValue(key, value);
    else
        properties_->Put(key, value);
}

void Block::SetDefaultLayer(Layer* layer) {
    block_detail::AssignRef(defaultLayer_, layer);
}

void Block::SetDefaultStyle(StylePropLst* style) {
    block_detail::AssignRef(defaultStyle_, style);
}

StylePropLst* Block::GetRootTextStyle() const {
    // The first root in list order wins. Before NormalizeStyles has run there may be no root,
    // giving null, or several.
    for (int32_t i = 0; styles_ && i < styles_->Count(); ++i)
        if (block_detail::IsRootTextStyle(styles_->At(i)))
            return static_cast<StylePropLst*>(styles_->At(i));
    return nullptr;
}

void Block::SetValues(Fixed a, Fixed b, int32_t c, int32_t d) {
    valueA_ = a;
    valueB_ = b;
    // This is the counter NextSerial steps, so setting it lower makes serials come round again.
    valueC_ = c;
    valueD_ = d;
}

Layer* Block::FindGuidesLayer() const {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers_->At(i)); layer && layer->IsGuidesLayer())
            return layer;
    return nullptr;
}

StylePropLst* Block::FindStyleNamed(Object* name) const {
    // Names are compared by CompareObjects and not by address, so a separately made name can
    // match. The first match in list order is returned.
    for (int32_t i = 0; styles_ && i < styles_->Count(); ++i)
        if (auto* style = ObjectCast<StylePropLst>(styles_->At(i)); style && CompareObjects(style->GetName(), name) == 0)
            return style;
    return nullptr;
}

Color6* Block::FindColorOfKind(int32_t kind) const {
    // Only the low 16 bits count, so 0x10001 asks for the same role as 1. Role 0, and one that no
    // case below handles, give null.
    const auto role = static_cast<int16_t>(kind & 0xFFFF);
    if (role == 0 || !colors_)
        return nullptr;
    for (int32_t i = 0; i < colors_->Count(); ++i) {
        auto* color = ObjectCast<Color6>(colors_->At(i));
        // A tint is passed over so that a lighter shade of a standard colour is not returned in
        // its place.
        if (!color || color->IsTint())
            continue;
        SpotRecord record;
        switch (role) {
        case kColorKindWhite:
            // White is known by its value, so the ink flag must tell the standard one from an
            // ordinary white: NewStandardColor clears that flag. Black and registration are known
            // by plate kind, and record is read only after IsSpot has answered true.
            if (color->IsWhite() && !color->IsNormalInk())
                return color;
            break;
        case kColorKindBlack:
            if (color->IsSpot(&record) && record.kind == kSpotBlackPlate)
                return color;
            break;
        case kColorKindRegistration:
            if (color->IsSpot(&record) && record.kind == kSpotRegistration)
                return color;
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

void Block::SetPerspectiveGrids(MList* list) {
    block_detail::AssignRef(grids_, list);
}

void Block::SetFirstPerspectiveGrid(PerspectiveGrid* grid) {
    block_detail::AssignRef(firstGrid_, grid);
}

void Block::SetActivePerspectiveGrid(PerspectiveGrid* grid) {
    block_detail::AssignRef(activeGrid_, grid);
}

MList* Block::GetPerspectiveGrids(DocMan* document) {
    // The first call changes the block: it builds a list with one grid, named with the number 1,
    // and keeps it. Later calls return that list, whatever document they pass.
    if (grids_)
        return grids_;
    // Used when there is no document or it has no current page; otherwise the grid is laid out on
    // the page's own rectangle.
    FixedRect page{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    if (document)
        if (Object* current = document->GetValue("CurrentPage"))
            page = PageGetRect(current);
    OPtr<MList> list(NewMList(classid::kPerspectiveGrid));
    OPtr<PerspectiveGrid> grid(
        NewPerspectiveGrid(GetStandardFontName(stdname::kPerspectiveGridBase) + "1", page));
    list->Append(grid.get());
    SetPerspectiveGrids(list.get());
    return grids_;
}

PerspectiveGrid* Block::GetFirstPerspectiveGrid(DocMan* document) {
    if (!firstGrid_) {
        MList* list = GetPerspectiveGrids(document);
        // An empty list, or a first entry of another class, leaves the member null, and the next
        // call tries again.
        SetFirstPerspectiveGrid(list && list->Count() > 0 ? ObjectCast<PerspectiveGrid>(list->At(0)) : nullptr);
    }
    return firstGrid_;
}

PerspectiveGrid* Block::GetActivePerspectiveGrid(DocMan* document) {
    // The fallback is stored, so from then on changing the first grid does not move the active
    // one.
    if (!activeGrid_)
        SetActivePerspectiveGrid(GetFirstPerspectiveGrid(document));
    return activeGrid_;
}

void Block::AccessGridShown(uint8_t* value, int32_t direction) {
    // Direction 1 reads the flag out; any other direction stores the byte as it comes. FileFields
    // writes a stored value other than 0 as 1.
    if (direction == 1)
        *value = gridShown_;
    else
        gridShown_ = *value;
}

Object* Block::GetSymbolLibrary() {
    if (!symbolLibrary_)
        block_detail::AssignRef<Object>(symbolLibrary_, NewSymbolLibrary());
    return symbolLibrary_;
}

void Block::SetSymbolLibrary(Object* library) {
    block_detail::AssignRef(symbolLibrary_, library);
}

Object* Block::GetBrushList() {
    if (!brushList_)
        block_detail::AssignRef<Object>(brushList_, NewBrushList());
    return brushList_;
}

namespace block_detail {

MList* ListProperty(Block& block, Key key) {
    // The property may be absent or hold an object of another class; either way a new empty list
    // replaces it.
    if (auto* list = ObjectCast<MList>(block.GetPropValue(PropKey(key))))
        return list;
    if (!block.GetPropLst())
        return nullptr;
    OPtr<MList> list(NewList());
    block.SetAttr(PropKey(key), list.get());
    // Read back from the property list, so the caller gets what the block now holds and not the
    // local list, whose holder lets go on return.
    return ObjectCast<MList>(block.GetPropValue(PropKey(key)));
}

}  // namespace block_detail

MList* Block::GetCustomViews() {
    return block_detail::ListProperty(*this, Key::kDocumentCustomViews);
}

MList* Block::GetCustomPageSizes() {
    return block_detail::ListProperty(*this, Key::kDocumentCustomPageSizes);
}

void Block::InitDefaults() {
    block_detail::AssignRef(colors_, static_cast<MList*>(NewList(classid::kColor6)));
    // The list starts as white, black, registration. black_ refers to the same object as the
    // second entry, so renaming that entry renames the block's black too.
    Color6* white = block_detail::NewStandardColor(65535, kSpotInk, stdname::kWhite);
    colors_->Append(white);
    Color6* black = block_detail::NewStandardColor(0, kSpotBlackPlate, stdname::kBlack);
    colors_->Append(black);
    block_detail::AssignRef(black_, black);
    AddRegistrationColor();
    block_detail::AssignRef(inks_, ProcessInkList(nullptr));
    NameInks();
    block_detail::AssignRef(dashPatterns_, static_cast<MList*>(NewList(classid::kLinePat)));
    block_detail::AssignRef(arrowheads_, static_cast<MList*>(NewList(classid::kArrowPath)));
    block_detail::AssignRef(layers_, static_cast<MList*>(NewList(classid::kLayer)));
    block_detail::AssignRef(styles_, static_cast<MList*>(NewList(classid::kStylePropLst)));
    block_detail::AssignRef(linkedFiles_, static_cast<MList*>(NewList()));
}

void Block::AddRegistrationColor() {
    if (!colors_)
        return;
    // Its level is 0 like that of black, so only the plate kind tells the two apart in
    // FindColorOfKind. Nothing here looks for an existing one: callers check first or start from
    // an empty list.
    colors_->Append(block_detail::NewStandardColor(0, kSpotRegistration, stdname::kRegistration));
}

void Block::CreateDefaultStyle() {
    OPtr<UString> name(block_detail::NewName(GetStandardFontName(stdname::kDefaultStyle)));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    style->Put(PropKey(Key::kFill), nullptr);
    // The stroke is one unit wide in the block's black, so black_ must be set before this runs.
    OPtr<BasicLine> stroke(MakeBasicLine(black_, kFixedOne));
    style->Put(PropKey(Key::kStroke), stroke.get());
    style->Put(PropKey(Key::kHalftone), nullptr);
    // Prepending keeps the default style at the head of the list. In a new block NormalizeStyles
    // then finds no root text style and appends one behind it.
    styles_->Prepend(style.get());
    NormalizeStyles();
    OPtr<ElemPropLst> properties(NewElemPropLst());
    // The block's attributes inherit from the default style: until a fill or stroke is set on the
    // block itself, reading it gives the style's value.
    properties->SetParent(style.get());
    properties->AttachToParent(0);
    // PropLst is spelled out because the slot and the ElemPropLst passed in would deduce two
    // different types.
    block_detail::AssignRef<PropLst>(properties_, properties.get());
    block_detail::AssignRef(defaultStyle_, style.get());
}

void Block::CreateStandardLayers() {
    // Layers are appended without a look at what is there, so a second run would double them. The
    // order is background, pages, guides, foreground; the pages layer has no name and is locked.
    const auto named = [](int32_t item) { return OPtr<UString>(block_detail::NewName(GetStandardFontName(item))); };
    OPtr<Layer> background(NewLayer(kLayerVisible, named(stdname::kBackgroundLayer).get()));
    layers_->Append(background.get());
    OPtr<Layer> pages(NewLayer(kLayerVisible | kLayerPages, nullptr));
    pages->SetLocked(true);
    layers_->Append(pages.get());
    OPtr<Layer> guides(
        NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, named(stdname::kGuidesLayer).get()));
    OPtr<Group> group(NewGuideGroup());
    // The guide group is put in before the layer joins the list, so the guides layer never stands
    // there without it.
    guides->InsertElem(group.get(), kAppendIndex);
    layers_->Append(guides.get());
    OPtr<Layer> foreground(NewLayer(kLayerVisible | kLayerForeground, named(stdname::kForegroundLayer).get()));
    layers_->Append(foreground.get());
    // The foreground layer becomes the default layer.
    SetDefaultLayer(foreground.get());
}

void Block::FixListClasses() {
    // The classes are checked before SetElemClass touches either list, so a bad record is refused
    // with both unchanged.
    if (!layers_ || !colors_ || !layers_->IsKindOf(classid::kList) || !colors_->IsKindOf(classid::kList))
        Raise(err::kBadData);
    layers_->SetElemClass(classid::kLayer);
    colors_->SetElemClass(classid::kColor6);
    for (int32_t i = 0; i < colors_->Count();) {
        // IndexOf gives the first place of an entry, so a smaller index marks a repeat. In A, B, A
        // the third entry is found at 0 and removed, and the first stays.
        if (colors_->IndexOf(colors_->At(i)) < i)
            colors_->RemoveAt(i);
        else
            ++i;
    }
    if (!FindColorOfKind(kColorKindRegistration))
        AddRegistrationColor();
}

StylePropLst* Block::NormalizeStyles() {
    // Brings the list to a single root text style and returns it. One root is returned as it is.
    // With none, the styles saved by SplitStylesForOldFormat are put back, and if that brings no
    // root a default one is made. With several, one becomes the parent of the others.
    if (!styles_)
        return nullptr;
    const int32_t before = styles_->Count();
    StylePropLst* candidate = nullptr;
    int32_t roots = 0;
    // Counting is shared with the restore step below, so roots put back from the saved list decide
    // the later cases as well.
    const auto count = [&](Object* object) {
        if (!block_detail::IsRootTextStyle(object))
            return;
        if (!candidate)
            candidate = static_cast<StylePropLst*>(object);
        ++roots;
    };
    for (int32_t i = 0; i < before; ++i)
        count(styles_->At(i));
    if (roots == 1)
        return candidate;
    if (roots == 0 && properties_) {
        OPtr<MList> saved(ObjectCast<MList>(properties_->Get(PropKey(Key::kTextStyleList))));
        for (int32_t i = 0; saved && i < saved->Count(); ++i) {
            auto* style = ObjectCast<StylePropLst>(saved->At(i));
            if (!style)
                continue;
            if (style->IsTextStyle()) {
                if (styles_->IndexOf(style) < 0) {
                    // Saved positions are those of the full list, and going upward makes them fit
                    // again. With P, Q present and P, T1, Q, T2 saved, T1 goes in at 1 and T2 at
                    // 3, giving P, T1, Q, T2. Styles already present are not added twice.
                    styles_->InsertAt(std::min(i, styles_->Count()), style);
                    count(style);
                }
                continue;
            }
            for (int32_t j = 0; j < styles_->Count(); ++j) {
                auto* own = ObjectCast<StylePropLst>(styles_->At(j));
                // Names are compared by identity here: an equal text in another name object does
                // not match. Matching styles get back the multiples that the split took from them.
                if (own && !own->IsTextStyle() && own->GetName() == style->GetName())
                    block_detail::CopyOwnMultiples(style, own);
            }
        }
        // The saved list goes once it has been used, so a later call does not apply stale
        // multiples over newer ones.
        if (saved)
            properties_->MDict::Remove(PropKey(Key::kTextStyleList));
    }
    if (roots > 1) {
        // A root with the default text style's name is preferred to the first one met. For roots
        // X, Default, Z, both X and Z get Default as their parent.
        const std::string baseName = GetStandardFontName(stdname::kDefaultTextStyle);
        StylePropLst* base = nullptr;
        for (int32_t i = 0; i < before && !base; ++i)
            if (block_detail::IsRootTextStyle(styles_->At(i)) &&
                block_detail::NameText(static_cast<StylePropLst*>(styles_->At(i))->GetName()) == baseName)
                base = static_cast<StylePropLst*>(styles_->At(i));
        if (!base)
            base = candidate;
        for (int32_t i = 0; i < before; ++i) {
            Object* object = styles_->At(i);
            if (object == base || !block_detail::IsRootTextStyle(object))
                continue;
            auto* style = static_cast<StylePropLst*>(object);
            style->SetParent(base);
            style->AttachToParent(0);
        }
        return base;
    }
    if (roots == 1)
        return candidate;
    // No root text style: a 24-point one in the default font and black.
    OPtr<UString> name(block_detail::NewName(GetStandardFontName(stdname::kDefaultTextStyle)));
    OPtr<KVXFont> font(NewDefaultKVXFont(24 * kFixedOne));
    OPtr<Object> attrs;
    // The service is optional. Without it, or when it returns something that is no dictionary, a
    // fresh dictionary holding only the font is used.
    if (const auto tags = GetContainerServices().textDefaultTags)
        attrs = tags(font.get(), this);
    if (!ObjectCast<VDict>(attrs.get())) {
        attrs = NewVDict();
        PutTagObject(attrs.get(), block_detail::kTextFont, font.get());
    } else if (attrs.get() == font.get()) {
        // The service may hand back the font itself as the attributes. It is cloned, because the
        // fill and name tags added below would otherwise land on the font.
        attrs = static_cast<Object*>(font->Clone());
    }
    // A block without a standard black gets a text style with no fill tag added here.
    if (Color6* black = FindColorOfKind(kColorKindBlack)) {
        OPtr<BasicFill> fill(MakeBasicFill(black));
        PutTagObject(attrs.get(), block_detail::kTextFill, fill.get());
    }
    PutTagObject(attrs.get(), tag::kName, name.get());
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    style->Put(PropKey(Key::kTextStyle), attrs.get());
    styles_->Append(style.get());
    return style.get();
}

void Block::SplitStylesForOldFormat() {
    if (!styles_ || !properties_)
        return;
    OPtr<MList> order(static_cast<MList*>(styles_->Clone()));
    properties_->Put(PropKey(Key::kTextStyleList), order.get());
    // Backward, so that a removal does not shift the entries still to come and index i means the
    // same place in both lists. P, T, Q with T a text style leaves P, Q in styles_, while the
    // saved order keeps T in the middle between two reduced styles.
    for (int32_t i = styles_->Count() - 1; i >= 0; --i) {
        auto* style = ObjectCast<StylePropLst>(styles_->At(i));
        if (!style)
            continue;
        if (style->IsTextStyle()) {
            styles_->RemoveAt(i);
            continue;
        }
        OPtr<StylePropLst> stand(NewStylePropLst(style->GetName()));
        // The multiples are copied before the loop below deletes them from the styles; in the
        // other order they would be lost.
        block_detail::CopyOwnMultiples(style, stand.get());
        order->SetAt(i, stand.get());
    }
    for (int32_t i = 0; i < styles_->Count(); ++i) {
        if (auto* style = ObjectCast<StylePropLst>(styles_->At(i))) {
            style->MDict::Remove(PropKey(Key::kFillMultiple));
            style->MDict::Remove(PropKey(Key::kStrokeMultiple));
        }
    }
}

void Block::ReleaseTextLinks(Element* element) {
    // The set lives for one call. A text reached from two layers is therefore walked once for each
    // of them, the second time with its links already cleared.
    AddressSet seen;
    block_detail::ReleaseTextLinksOf(element, seen, PropKey(Key::kContents), 0);
}

int32_t NonNegCounter::Increment(int32_t* counter) {
    // A negative counter is frozen: -1 stays -1 and is returned as it is, while 4 becomes 5.
    if (*counter >= 0)
        ++*counter;
    return *counter;
}

int32_t Block::NextSerial() {
    // The new value is returned, so a counter at 0 gives 1 first. It is stored with the block, so
    // numbering goes on after a document is read again.
    return NonNegCounter::Increment(&valueC_);
}

Block* NewBlock() {
    return NewObject<Block>();
}

namespace block_detail {

// Every element of a tree, the container first.
void VisitAttributeLists(Element* element, void (*visit)(Object* list, void* data), void* data) {
    // No record is kept of what was visited, so a list shared by two elements is passed twice and
    // the callback must bear repeats.
    if (PropLst* list = element->GetAttrList())
        visit(list, data);
    for (int16_t i = 0; i < element->GetCount(); ++i)
        VisitAttributeLists(element->GetElem(i), visit, data);
}

}  // namespace block_detail

// The block's side of the container's document checks.
const ContainerServiceProvider kBlockServices([](ContainerServices& services) {
    // Each service receives a plain Object and casts it, so an object of another class is ignored,
    // or answered with null where a result is due.
    services.fixListClasses = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->FixListClasses();
    };
    services.normalizeStyles = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->NormalizeStyles();
    };
    services.splitStylesForOldFormat = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->SplitStylesForOldFormat();
    };
    services.rebuildLinkedFiles = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->RebuildLinks();
    };
    services.clearLinkedFiles = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->ClearLinks();
    };
    services.findGuidesLayer = [](Object* block) -> Object* {
        auto* b = ObjectCast<Block>(block);
        return b ? b->FindGuidesLayer() : nullptr;
    };
    services.releaseTextLinks = [](Object* block) {
        auto* b = ObjectCast<Block>(block);
        MList* layers = b ? b->GetLayerList() : nullptr;
        // Each layer is the start of its own walk, and entries that are not layers are skipped.
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                Block::ReleaseTextLinks(layer);
    };
    // The data pointer is handed through to the callback untouched.
    services.forEachAttributeList = [](Object* block, void (*visit)(Object*, void*), void* data) {
        auto* b = ObjectCast<Block>(block);
        MList* layers = b ? b->GetLayerList() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                block_detail::VisitAttributeLists(layer, visit, data);
    };
});

}  // namespace iw
