/*
 * Implements fills, textures and strokes painted by named PostScript procedures, each with a typed
 * parameter list. The name is looked up in the table that the stroke flag selects; the kind and
 * number found there decide which parameter a property means and which words and templates
 * GeneratePS returns. The factories append parameters in the order that PropIndex and GeneratePS
 * read them, so these three must change together. A parameter that holds an object owns a
 * reference to it. WritePS sends the generated call to the emitter, while Draw paints a simplified
 * form on the screen.
 */
#include "Core/Paint/CustomProc.h"

#include <cstring>
#include <utility>

#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Paint/LinePat.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"

namespace iw::customproc_words {

// The words of a PostScript call written by appending (GCC 12 at -O3
// misreads chains of string concatenation).
template <class... Parts>
std::string Join(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

}  // namespace iw::customproc_words

namespace iw {

IW_REGISTER_CLASS(CustomProc);

namespace customproc_detail {

inline constexpr TagId kNameTag = 801;
// GeneratePS puts this template first in each list it returns; the entries after it depend on the
// procedure.
inline constexpr uint16_t kCommonTemplate = 147;
inline constexpr int32_t kEndPathTemplate = 29;

// The pen pattern of custom fills on the screen: a letter C.
constexpr uint8_t kCustomFillPattern[8] = {0x00, 0x00, 0x1C, 0x22, 0x20, 0x20, 0x22, 0x1C};

// An object stores and files only the name, and Lookup works out kind and number from it each
// time. A changed name in a table would therefore no longer match objects that hold the old one.
struct TableEntry {
    const char* name;
    int16_t kind;
    int16_t number;
};

// The numbers do not follow the order of the rows and serve as indices: Bricks is fill 0 and uses
// kFillTemplates[0], which is 150. Textures count from 1.
constexpr TableEntry kFillTable[] = {
    {"Black & white noise", kCustomKindFill, 4},
    {"Bricks", kCustomKindFill, 0},
    {"Tiger teeth", kCustomKindFill, 1},
    {"Circles", kCustomKindFill, 7},
    {"Squares", kCustomKindFill, 6},
    {"Hatch", kCustomKindFill, 2},
    {"Random leaves", kCustomKindFill, 8},
    {"Random grass", kCustomKindFill, 9},
    {"Noise", kCustomKindFill, 3},
    {"Top noise", kCustomKindFill, 5},
    {"Burlap texture", kCustomKindTexture, 1},
    {"Denim texture", kCustomKindTexture, 2},
    {"Sand texture", kCustomKindTexture, 3},
    {"Coarse gravel texture", kCustomKindTexture, 4},
    {"Fine gravel texture", kCustomKindTexture, 5},
    {"Light mezzo texture", kCustomKindTexture, 6},
    {"Medium mezzo texture", kCustomKindTexture, 7},
    {"Heavy mezzo texture", kCustomKindTexture, 8},
    {"Coquille texture", kCustomKindTexture, 9},
};

// Rope numbers index kRopeNames and are added to 169 to give the template, so Heart, number 21,
// uses template 190.
constexpr TableEntry kStrokeTable[] = {
    {"Neon", kCustomKindNeon, 0},
    {"Arrow", kCustomKindRope, 0},
    {"Braid", kCustomKindRope, 1},
    {"Crepe", kCustomKindRope, 2},
    {"Snowflake", kCustomKindRope, 3},
    {"Teeth", kCustomKindRope, 4},
    {"Two waves", kCustomKindRope, 5},
    {"Three waves", kCustomKindRope, 6},
    {"Wedge", kCustomKindRope, 7},
    {"Star", kCustomKindRope, 8},
    {"Cartographer", kCustomKindRope, 9},
    {"Checker", kCustomKindRope, 10},
    {"Dot", kCustomKindRope, 11},
    {"Diamond", kCustomKindRope, 12},
    {"Right diagonal", kCustomKindRope, 13},
    {"Left diagonal", kCustomKindRope, 14},
    {"Rectangle", kCustomKindRope, 15},
    {"Ball", kCustomKindRope, 16},
    {"Squiggle", kCustomKindRope, 17},
    {"Swirl", kCustomKindRope, 18},
    {"Zigzag", kCustomKindRope, 19},
    {"Roman", kCustomKindRope, 20},
    {"Heart", kCustomKindRope, 21},
};

// Indexed by rope number, so the order must follow the numbers in kStrokeTable, not the spelling
// there: Rectangle, 15, is written as rect.
constexpr const char* kRopeNames[22] = {
    "arrow",   "braid",        "crepe",         "snowflake", "teeth", "twowaves", "threewaves", "wedge",
    "star",    "cartographer", "checker",       "dot",       "diamond", "right-diagonal", "left-diagonal",
    "rect",    "ball",         "squiggle",      "swirl",     "zigzag", "roman",   "heart"};

// Textures by number 1 to 9 (index 0 unused).
constexpr const char* kTextureNames[10] = {"",           "burlap",     "denim",     "sand",      "coarse-gravel",
                                           "fine-gravel", "light-mezzo", "med-mezzo", "heavy-mezzo", "coquille"};
// Heavy mezzo is defined with light mezzo, in template 166.
constexpr uint16_t kTextureTemplates[10] = {0, 161, 162, 163, 164, 165, 166, 167, 166, 168};
// Fill procedures by number 0 to 9.
constexpr uint16_t kFillTemplates[10] = {150, 151, 154, 157, 158, 159, 153, 152, 155, 156};

// The new object is retained before the old one is released, so setting a slot to the object it
// already holds cannot destroy that object. Both sides accept an empty slot or a null value.
void SetRef(Object*& slot, Object* value) {
    Object* old = std::exchange(slot, RetainObj(value));
    ReleaseObj(old);
}

// Colours are interned, dash patterns shared; other objects as given.
Object* Shared(uint8_t type, Object* value) {
    // The exchange happens only when the object has the class its type calls for; anything else is
    // passed on unchanged.
    if (type == kCustomColor)
        if (auto* c = ObjectCast<Color6>(value))
            return InternColor(c);
    if (type == kCustomDash)
        if (auto* d = ObjectCast<LinePat>(value))
            return d->Intern();
    return value;
}

bool HoldsObject(uint8_t type) {
    return type == kCustomColor || type == kCustomDash || type == kCustomObject;
}

// Comparing instead of subtracting keeps the result right for values far apart, where a difference
// could overflow.
int32_t Order(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string Number(Fixed value) {
    return PSFixed(value);
}

// Turns a percentage in 16.16 into a fraction: 50 * kFixedOne gives 0.5.
std::string Percent(Fixed value) {
    return PSNumber(FixedToDouble(value) * 0.01);
}

// The reverse of Lookup, from kind and number to the table row; the result is null for a pair in
// neither table, and the factories have to allow for that.
const TableEntry* FindEntry(int16_t kind, int16_t number) {
    for (const TableEntry& e : kFillTable)
        if (e.kind == kind && e.number == number)
            return &e;
    for (const TableEntry& e : kStrokeTable)
        if (e.kind == kind && e.number == number)
            return &e;
    return nullptr;
}

}  // namespace customproc_detail

CustomProc::CustomProc(const CustomProc& other)
    : Procedure(other), name_(other.name_), flags_(other.flags_), count_(other.count_) {
    RetainObj(name_);
    // The element array was copied as it is: the copy holds its objects too.
    for (int32_t i = 0; i < GetElemCount(); ++i)
        RetainObj(MutableParams()[i].object);
}

CustomProc::~CustomProc() {
    // Each slot is emptied before its object is released, so code that runs during the release
    // finds null there and not an object on its way out.
    for (int32_t i = 0; i < GetElemCount(); ++i)
        ReleaseObj(std::exchange(MutableParams()[i].object, nullptr));
    ReleaseObj(name_);
}

void CustomProc::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<CustomProc&>(other);
    std::swap(name_, o.name_);
    std::swap(flags_, o.flags_);
    std::swap(count_, o.count_);
}

// The same calls read and write, so their order is the stored layout. On reading, a name of
// another class is released before the raise, and name_ is set only once the class is known to
// fit; a null name is accepted.
void CustomProc::FileFields(NoteableStream& stream) {
    Object* name = name_;
    stream.ObjectRef(&name, true);
    if (stream.IsReading()) {
        if (name && !name->IsKindOf(classid::kMName)) {
            ReleaseObj(name);
            Raise(err::kBadData);
        }
        name_ = static_cast<MName*>(name);
    }
    int16_t flags = static_cast<int16_t>(flags_);
    stream.Short(&flags);
    stream.Short(&count_);
    if (stream.IsReading()) {
        flags_ = static_cast<uint16_t>(flags);
        // The stored count must equal the size of the element array, because the loops of this
        // class run to count_ and index the array with it.
        if (count_ < 0 || count_ != GetElemCount())
            Raise(err::kBadData);
    }
}

void CustomProc::FileElements(NoteableStream& stream) {
    if (count_ <= 0)
        return;
    if (GetElemCount() < count_)
        Raise(err::kBadData);
    // All fields of an element are filed whatever its type, so each element has the same sequence:
    // type, byte, short, long, object.
    for (int16_t i = 0; i < count_; ++i) {
        CustomParam& p = MutableParams()[i];
        uint8_t head[2] = {p.type, p.byteValue};
        stream.Bytes(2, head);
        stream.Short(&p.shortValue);
        stream.LongC(&p.value);
        if (stream.IsReading()) {
            p.type = head[0];
            p.byteValue = head[1];
            // The slot is cleared before the type is checked, so that a raise here leaves null for
            // the destructor and not a pointer this object does not own.
            p.object = nullptr;
            if (p.type > kCustomObject)
                Raise(err::kBadData);
        }
        stream.ObjectRef(&p.object, true);
        if (stream.IsReading() && p.object) {
            // A colour must be a Color6 and a dash a LinePat, while kCustomObject takes any class.
            // An object under a numeric type is bad data; a missing object is allowed for every
            // type. On a raise the object stays in its slot and the destructor releases it.
            const bool fits = (p.type == kCustomColor && p.object->IsKindOf(classid::kColor6)) ||
                              (p.type == kCustomDash && p.object->IsKindOf(classid::kLinePat)) ||
                              p.type == kCustomObject;
            if (!fits)
                Raise(err::kBadData);
        }
    }
}

void CustomProc::GetTag(TagId id, TagValue* value) const {
    if (id == customproc_detail::kNameTag) {
        if (value)
            *value = TagValue::Obj(name_);
        return;
    }
    Procedure::GetTag(id, value);
}

// A null name clears the stored one. SetRef works on Object pointers, so the name passes through a
// local slot that is cast back afterwards.
void CustomProc::SetName(const char* name) {
    MName* interned = name ? MNameIntern(name) : nullptr;
    Object* slot = name_;
    customproc_detail::SetRef(slot, interned);
    name_ = static_cast<MName*>(slot);
}

std::string CustomProc::GetNameText() const {
    return name_ ? name_->GetString() : std::string();
}

// The text must match a table name exactly, and the stroke flag picks the table, so the name Neon
// on a fill is not found. When the result is false, kind and number keep the values they had,
// which is why the callers start them at 0.
bool CustomProc::Lookup(int16_t* kind, int16_t* number) const {
    if (!name_)
        return false;
    const std::string text = name_->GetString();
    auto match = [&](const auto& table) {
        for (const customproc_detail::TableEntry& e : table)
            if (text == e.name) {
                *kind = e.kind;
                *number = e.number;
                return true;
            }
        return false;
    };
    return IsStroke() ? match(customproc_detail::kStrokeTable) : match(customproc_detail::kFillTable);
}

int32_t CustomProc::FirstOfType(uint8_t type) const {
    for (int16_t i = 0; i < count_; ++i)
        if (Params()[i].type == type)
            return i;
    return -1;
}

// --- Parameters

void CustomProc::GetParam(int16_t index, uint8_t type, void* value) const {
    // The type given must be the one stored; there is no conversion between types. With a null
    // value the call only checks index and type. Otherwise the type fixes how much is written: an
    // object pointer, an int16_t, a single byte, or an int32_t for the remaining types. An object
    // is handed out without an added reference.
    if (index < 0 || index >= count_ || type > kCustomObject || Params()[index].type != type)
        Raise(kErrCustomParam);
    const CustomParam& p = Params()[index];
    if (!value)
        return;
    switch (type) {
    case kCustomColor:
    case kCustomDash:
    case kCustomObject:
        *static_cast<Object**>(value) = p.object;
        break;
    case kCustomCount:
        *static_cast<int16_t*>(value) = p.shortValue;
        break;
    case kCustomBool:
    case kCustomByte:
        *static_cast<uint8_t*>(value) = p.byteValue;
        break;
    default:
        *static_cast<int32_t*>(value) = p.value;
        break;
    }
}

void CustomProc::SetParam(int16_t index, uint8_t type, const void* value) {
    // value points at the datum, so for an object it is the address of an object pointer. A null
    // value stores zero, or no object. The type of a parameter is set by AddParam and cannot be
    // changed here.
    if (index < 0 || index >= count_ || type > kCustomObject || Params()[index].type != type)
        Raise(kErrCustomParam);
    CustomParam& p = MutableParams()[index];
    switch (type) {
    case kCustomColor:
    case kCustomDash:
    case kCustomObject: {
        Object* object = value ? *static_cast<Object* const*>(value) : nullptr;
        customproc_detail::SetRef(p.object, customproc_detail::Shared(type, object));
        break;
    }
    case kCustomCount:
        p.shortValue = value ? *static_cast<const int16_t*>(value) : 0;
        break;
    case kCustomBool:
    case kCustomByte:
        p.byteValue = value ? *static_cast<const uint8_t*>(value) : 0;
        break;
    default:
        p.value = value ? *static_cast<const int32_t*>(value) : 0;
        break;
    }
}

void CustomProc::AddParam(uint8_t type, const void* value) {
    // count_ is a 16-bit number, which sets the upper limit on parameters.
    if (type > kCustomObject || count_ >= INT16_MAX)
        Raise(kErrCustomParam);
    if (!SetElemCount(count_ + 1))
        Raise(err::kMemory);
    // The new element is cleared and given its type before it is counted. SetParam comes last
    // because it accepts only indices below count_ with a matching type, and because it releases
    // whatever object the slot held, so the slot must start out empty.
    MutableParams()[count_] = CustomParam{};
    MutableParams()[count_].type = type;
    ++count_;
    // Only the first parameter can set this flag; a colour added later leaves the flags alone.
    if (count_ == 1 && type == kCustomColor)
        flags_ |= kCustomFirstIsColor;
    SetParam(static_cast<int16_t>(count_ - 1), type, value);
}

// --- Properties

int32_t CustomProc::PropIndex(MName* name) const {
    // The result is a position in the parameter list, as laid down by the factories: a rope has
    // colour 0, length 1, width 2 and spacing 3, while neon has width 0 and nothing else. -1 means
    // the procedure has no such property. Names are compared by address, so the caller must pass
    // the same MName that PropName returns.
    int16_t kind = 0, number = 0;
    if (!name || !Lookup(&kind, &number))
        return -1;
    const bool color = name == PropName(Prop::kColor);
    if (kind == kCustomKindNeon)
        return name == PropName(Prop::kWidth) ? 0 : -1;
    if (kind == kCustomKindRope) {
        if (color)
            return 0;
        if (name == PropName(Prop::kLength))
            return 1;
        if (name == PropName(Prop::kWidth))
            return 2;
        if (name == PropName(Prop::kSpacing))
            return 3;
        return -1;
    }
    if (kind == kCustomKindTexture)
        return color ? 0 : -1;
    switch (number) {
    case 0:
    case 1:  // bricks and tiger teeth have two colours
        return color ? 0 : name == PropName(Prop::kColor2) ? 1 : -1;
    case 2:
    case 6:
    case 7:
        return color ? 0 : -1;
    // The three noises, random leaves and random grass offer no property here, though most of them
    // have parameters that GetParam can reach.
    default:
        return -1;
    }
}

int32_t CustomProc::GetIntProp(MName* name, int32_t) {
    // PropIndex tells where a parameter should be, not that it exists, so the position is checked
    // against count_ as well: a list may be shorter than the factories make it. A parameter that
    // is not a 32-bit number reads as 0.
    const int32_t i = PropIndex(name);
    if (i < 0 || i >= count_)
        return 0;
    const uint8_t type = Params()[i].type;
    const bool numeric = type == kCustomWidth || type == kCustomLength || type == kCustomAngle ||
                         type == kCustomLong || type == kCustomPercent;
    return numeric ? Params()[i].value : 0;
}

void CustomProc::SetIntProp(MName* name, int32_t, int32_t value) {
    const int32_t i = PropIndex(name);
    if (i < 0 || i >= count_)
        return;
    // The stored type decides, so a value meant for a colour or a count is dropped without an
    // error.
    const uint8_t type = Params()[i].type;
    if (type == kCustomWidth || type == kCustomLength || type == kCustomAngle || type == kCustomLong ||
        type == kCustomPercent)
        MutableParams()[i].value = value;
}

int16_t CustomProc::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kProcType))
        return 2;
    // The result is the number from the table, for instance 4 for Teeth, and 0 when the name is
    // not found.
    if (name == PropName(Prop::kProcId)) {
        int16_t kind = 0, number = 0;
        return Lookup(&kind, &number) ? number : 0;
    }
    return 0;
}

Object* CustomProc::GetObjectProp(MName* name, int32_t) {
    const int32_t i = PropIndex(name);
    if (i < 0 || i >= count_ || !customproc_detail::HoldsObject(Params()[i].type))
        return nullptr;
    return Params()[i].object;
}

void CustomProc::SetObjectProp(MName* name, int32_t, Object* value) {
    const int32_t i = PropIndex(name);
    if (i < 0 || i >= count_)
        return;
    // Colours and dashes go through Shared, so that the comparison of colours by address in
    // CompareFields keeps its meaning.
    const uint8_t type = Params()[i].type;
    if (customproc_detail::HoldsObject(type))
        customproc_detail::SetRef(MutableParams()[i].object, customproc_detail::Shared(type, value));
}

int16_t CustomProc::GetEditorId() {
    int16_t kind = 0, number = 0;
    // A name that is not in the table gives 0; otherwise strokes, textures and the remaining fills
    // each have one number of their own.
    if (!Lookup(&kind, &number))
        return 0;
    if (kind == kCustomKindRope || kind == kCustomKindNeon)
        return 48;
    return kind == kCustomKindTexture ? 435 : 61;
}

// --- Colours and sharing

bool CustomProc::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    // Each colour parameter answers for itself, and the first that says yes ends the search.
    // Dashes and other objects are not asked.
    for (int16_t i = 0; i < count_; ++i)
        if (Params()[i].type == kCustomColor)
            if (auto* c = ObjectCast<MpObject>(Params()[i].object); c && c->UsesColor(color, flags, redraw, docMan))
                return true;
    return false;
}

Object* CustomProc::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    // The clone starts with the same objects as this one, and its colours and dashes are then
    // replaced by what CloneIfAttributed returns for the target. SetRef gives the copy a reference
    // of its own, as the OPtr gives up its reference at the end of each turn. The guard holds the
    // copy until Hand passes it to InternOrDrop, and callers must use the pointer that comes back
    // from there.
    NewGuard<CustomProc> copy(static_cast<CustomProc*>(Clone()));
    for (int16_t i = 0; i < count_; ++i) {
        CustomParam& p = copy->MutableParams()[i];
        if (p.type != kCustomColor && p.type != kCustomDash)
            continue;
        if (!p.object || !(p.object->IsKindOf(classid::kColor6) || p.object->IsKindOf(classid::kLinePat)))
            continue;
        OPtr<Object> duplicate(CloneIfAttributed(p.object, target, block, container, docMan));
        customproc_detail::SetRef(p.object, duplicate.get());
    }
    return InternOrDrop(copy.Hand());
}

void CustomProc::ReplaceColor(Object* color, Object* replacement) {
    for (int16_t i = 0; i < count_; ++i) {
        CustomParam& p = MutableParams()[i];
        // The match is by address, so an equal colour in another object is left alone; a colour
        // used by several parameters, as in bricks, is replaced in each.
        if (p.type == kCustomColor && p.object == color)
            customproc_detail::SetRef(p.object, customproc_detail::Shared(kCustomColor, replacement));
    }
}

void CustomProc::AccessColor(Object** slot, int16_t, bool read) {
    // Works on the first colour parameter only, so the second colour of bricks is out of reach
    // here. Without a colour parameter a read gives null and a write does nothing. A write with a
    // null slot clears the colour.
    const int32_t i = FirstOfType(kCustomColor);
    if (read) {
        if (slot)
            *slot = i >= 0 ? Params()[i].object : nullptr;
        return;
    }
    if (i >= 0)
        customproc_detail::SetRef(MutableParams()[i].object,
                                  customproc_detail::Shared(kCustomColor, slot ? *slot : nullptr));
}

int32_t CustomProc::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    using customproc_detail::Order;
    // Name, flags and count are settled before the parameters, so the loop can index both lists
    // with the same i. The first difference decides the order, as -1 or 1. other must be a
    // CustomProc for the cast to hold.
    const auto* o = static_cast<const CustomProc*>(other);
    if (int32_t c = std::strcmp(GetNameText().c_str(), o->GetNameText().c_str()))
        return c < 0 ? -1 : 1;
    if (int32_t c = Order(static_cast<int16_t>(flags_), static_cast<int16_t>(o->flags_)))
        return c;
    if (int32_t c = Order(count_, o->count_))
        return c;
    for (int16_t i = 0; i < count_; ++i) {
        const CustomParam& a = Params()[i];
        const CustomParam& b = o->Params()[i];
        if (a.type != b.type)
            return Order(a.type, b.type);
        int32_t c = 0;
        switch (a.type) {
        case kCustomColor:
            // Shallow comparison takes two colours as equal only if they are the same object,
            // which fits colours that Shared has interned. std::less gives a total order even for
            // unrelated addresses, but that order can differ from one run to the next.
            if (!deep) {
                c = a.object == b.object ? 0 : std::less<const Object*>()(a.object, b.object) ? -1 : 1;
                break;
            }
            [[fallthrough]];
        case kCustomDash:
            c = CompareObjects(a.object, b.object);
            break;
        case kCustomWidth:
            // With ignoreWidth two strokes that differ only in width compare as equal; lengths,
            // and with them the spacing of a rope, still count.
            if (ignoreWidth)
                break;
            [[fallthrough]];
        case kCustomLength:
        case kCustomAngle:
        case kCustomLong:
        case kCustomPercent:
            c = Order(a.value, b.value);
            break;
        case kCustomCount:
            c = Order(a.shortValue, b.shortValue);
            break;
        case kCustomBool:
        case kCustomByte:
            c = Order(a.byteValue, b.byteValue);
            break;
        default:
            break;
        }
        if (c)
            return c;
    }
    return 0;
}

// --- Stroke parameters

void CustomProc::GetLineParams(LineParams* record, bool read) {
    if (!record)
        return;
    if (!IsStroke()) {
        Procedure::GetLineParams(record, read);
        return;
    }
    // A stroke keeps its colour and width as parameters, so a read copies them into the record and
    // a write copies them back; the other fields of the record have no counterpart here and are
    // ignored on a write. Fills are left to the base class.
    const int32_t colorIndex = FirstOfType(kCustomColor);
    const int32_t widthIndex = FirstOfType(kCustomWidth);
    if (read) {
        *record = LineParams{};
        record->color = colorIndex >= 0 ? Params()[colorIndex].object : nullptr;
        const Fixed width = widthIndex >= 0 ? Params()[widthIndex].value : 0;
        // A missing width and a width of 0 both read as 1.0, so the record never reports a stroke
        // with width 0.
        record->width = width != 0 ? width : kFixedOne;
        // A custom procedure never overprints: bit 0 of the record's flags
        // (overprint) stays clear.
        record->flags = 0;
        record->isStroke = 1;
        return;
    }
    if (widthIndex >= 0)
        MutableParams()[widthIndex].value = record->width;
    if (colorIndex >= 0)
        customproc_detail::SetRef(MutableParams()[colorIndex].object, record->color);
}

Procedure* CustomProc::Transformed(const TransformRecord& transform) {
    // Only the width is scaled; the length and spacing of a rope stay as they are. The result is
    // this object itself, with no reference added, when nothing changes, and a new copy owned by
    // the caller otherwise. This object is never altered.
    if (!IsStroke())
        return this;
    const int32_t i = PropIndex(PropName(Prop::kWidth));
    if (i < 0 || i >= count_ || Params()[i].type != kCustomWidth)
        return this;
    const Fixed width = ScaleLineWidth(transform.matrix, Params()[i].value);
    if (width == Params()[i].value)
        return this;
    NewGuard<CustomProc> copy(static_cast<CustomProc*>(Clone()));
    copy->MutableParams()[i].value = width;
    return copy.Hand();
}

// --- PostScript

bool CustomProc::GeneratePS(std::string* text, uint16_t templates[4], bool deviceColor,
                            const PSEmitter* emitter) const {
    using namespace customproc_detail;  // NOLINT: the table helpers of this file
    int16_t kind = 0, number = 0;
    if (!Lookup(&kind, &number))
        return false;
    // Words and templates are gathered in locals and handed out only at the end, so a false result
    // leaves text and templates as they were. Unused template entries stay 0, and either output
    // pointer may be null.
    uint16_t t[4] = {kCommonTemplate, 0, 0, 0};
    const int32_t colorFlags = deviceColor ? kPSOutputCmyk : 0;
    const CustomParam* p = Params();
    const int16_t n = count_;
    // These readers give 0 for a position past the end, so a list shorter than the factories make
    // is not read out of bounds.
    auto fixedAt = [&](int16_t i) { return i < n ? p[i].value : 0; };
    auto shortAt = [&](int16_t i) { return i < n ? p[i].shortValue : int16_t{0}; };
    auto byteAt = [&](int16_t i) { return i < n ? p[i].byteValue : uint8_t{0}; };
    // A spot tint is the emitter's ink procedure, so that it paints in its
    // ink on the ink's plate; other colours are their array operand.
    auto colorAt = [&](int16_t i) {
        Object* color = i < n ? p[i].object : nullptr;
        if (emitter)
            if (std::string ink = emitter->SpotColorProc(color); !ink.empty())
                return ink;
        return PSColorOperand(color, colorFlags);
    };
    std::string out;
    switch (kind) {
    case kCustomKindNeon:
        out = customproc_words::Join(" ", Number(fixedAt(0)), " neon ");
        t[1] = 160;
        break;
    case kCustomKindRope: {
        // A rope is written only with all four parameters, a positive length and width, and a
        // colour; the spacing may be 0. Braid, number 1, gives its name in braces, then length,
        // width, spacing and colour, and asks for templates 148 and 169 + 1 = 170 after the common
        // one.
        if (number < 0 || number > 21 || n < 4 || fixedAt(1) <= 0 || fixedAt(2) <= 0 || !p[0].object)
            return false;
        out = std::string(" {") + kRopeNames[number] + "} " + Number(fixedAt(1)) + " " + Number(fixedAt(2)) + " " +
              Number(fixedAt(3)) + " " + colorAt(0) + " newrope ";
        t[1] = 148;
        t[2] = static_cast<uint16_t>(169 + number);
        break;
    }
    case kCustomKindTexture:
        // Index 0 of the texture tables is unused, so 0 is refused here. Light and heavy mezzo, 6
        // and 8, share a template and differ only in the name they pass.
        if (number < 1 || number > 9)
            return false;
        out = std::string(" (") + kTextureNames[number] + ") " + colorAt(0) + " texture ";
        t[1] = 149;
        t[2] = kTextureTemplates[number];
        break;
    default:
        if (number < 0 || number > 9)
            return false;
        t[1] = kFillTemplates[number];
        switch (number) {
        // PostScript takes operands by position, so the order matters: bricks write parameter 1
        // before parameter 0, while tiger teeth below write their two colours in list order.
        case 0:
            out = customproc_words::Join(" ", Number(fixedAt(2)), " ", Number(fixedAt(3)), " ", Number(fixedAt(4)), " ",
                                          colorAt(1), " ", colorAt(0), " bricks ");
            break;
        case 1:
            out = customproc_words::Join(" ", std::to_string(shortAt(2)), " ", Number(fixedAt(3)), " ", colorAt(0), " ",
                                          colorAt(1), " tigerteeth ");
            break;
        case 2:
            out = customproc_words::Join(" ", Number(fixedAt(1)), " ", Number(fixedAt(2)), " ", Number(fixedAt(3)), " ",
                                          Number(fixedAt(4)), " ", colorAt(0), " ", byteAt(5) ? "true" : "false",
                                          " newhatch ");
            break;
        case 3:
            // The values a new noise fill starts with, 0 and 100 percent, become 0 and 1.
            out = customproc_words::Join(" ", Percent(fixedAt(0)), " ", Percent(fixedAt(1)), " newnoise ");
            break;
        case 4:
            out = " bwnoise ";
            break;
        case 5:
            out = customproc_words::Join(" ", Percent(fixedAt(0)), " setgray topnoise ");
            break;
        case 6:
        case 7:
            // Squares and circles share one parameter layout, two lengths, an angle and a width
            // after the colour, and differ only in the final word.
            out = customproc_words::Join(" ", Number(fixedAt(1)), " ", Number(fixedAt(2)), " ", Number(fixedAt(3)), " ",
                                          Number(fixedAt(4)), " ", colorAt(0), " ", number == 6 ? "squares" : "circles",
                                          " ");
            break;
        default:
            out = customproc_words::Join(" ", std::to_string(shortAt(0)), " ",
                                          number == 8 ? "randomleaves" : "randomgrass", " ");
            break;
        }
        break;
    }
    if (text)
        *text = std::move(out);
    if (templates)
        std::memcpy(templates, t, sizeof t);
    return true;
}

void CustomProc::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) {
    if (!emitter)
        return;
    // Inks and dashes are reported even when no resources are wanted; only the templates depend on
    // withResources.
    for (int16_t i = 0; i < count_; ++i) {
        const CustomParam& p = Params()[i];
        if (p.type == kCustomColor)
            emitter->RegisterInk(p.object);
        else if (p.type == kCustomDash)
            if (auto* dash = ObjectCast<MpObject>(p.object))
                dash->CollectPSUsage(emitter, rect, withResources);
    }
    uint16_t templates[4] = {};
    // GeneratePS is called for its template list alone. No emitter is passed, so colours are not
    // turned into ink procedures, which makes no difference as the words are dropped. Entries of 0
    // are unused and skipped.
    if (withResources && GeneratePS(nullptr, templates, (emitter->GetFlags() & kPSOutputCmyk) != 0))
        for (uint16_t t : templates)
            if (t)
                emitter->FindResourceKey(t);
}

void CustomProc::WritePS(PSEmitter* emitter, Element*, bool keepPath) {
    std::string text;
    uint16_t templates[4] = {};
    // A procedure that cannot be expressed, such as one with an unknown name or a rope without a
    // colour, writes nothing at all, not even a state change.
    if (!GeneratePS(&text, templates, (emitter->GetFlags() & kPSOutputCmyk) != 0, emitter))
        return;
    LineParams p;
    GetLineParams(&p, true);
    // For a stroke GetLineParams has just reset the record and filled in colour and width, so the
    // cap, join, miter limit and dash sent here are the defaults of LineParams.
    if (IsStroke()) {
        emitter->SetState(kPSLineCap, &p.cap);
        emitter->SetState(kPSLineJoin, &p.join);
        emitter->SetState(kPSMiterLimit, &p.miterLimit);
        emitter->SetState(kPSDash, &p.dash);
    }
    // The save level keeps the path for a painting that follows; when none
    // follows the path is ended, so that the next figure starts afresh.
    emitter->SetState(kPSGsave);
    emitter->Write(text + "\r\n");
    emitter->SetState(kPSGrestore);
    if (!keepPath)
        emitter->WriteTemplate(customproc_detail::kEndPathTemplate);
}

// --- Screen

void CustomProc::Draw(DrawInfo& request, const FigureShape& shape) {
    // The PostScript procedure is not run for the screen. A stroke is shown as a plain line in its
    // first colour, with width 1.0 if it has no width parameter. A fill is solid in draw mode 4
    // and otherwise uses the letter C pattern, whichever procedure it names.
    const int32_t colorIndex = FirstOfType(kCustomColor);
    Object* color = colorIndex >= 0 ? Params()[colorIndex].object : nullptr;
    {
        PortSaver saver;
        PortSetPenMode(0);
        if (IsStroke()) {
            const int32_t widthIndex = FirstOfType(kCustomWidth);
            const int32_t dashIndex = FirstOfType(kCustomDash);
            const Fixed width = widthIndex >= 0 ? Params()[widthIndex].value : kFixedOne;
            StrokeShapeInColor(request, shape, color, width, 0, 0, kDefaultMiterLimit,
                               dashIndex >= 0 ? Params()[dashIndex].object : nullptr);
        } else if (request.drawMode == 4) {
            FillShapeInColor(request, shape, color);
        } else {
            FillShapeWithPattern(request, shape, color, customproc_detail::kCustomFillPattern);
        }
    }
    // The block above ends first, so the saver is gone before the path is cleared.
    PortNewPath();
}

// --- Factories

namespace customproc_detail {

// A null entry gives a procedure without a name; Lookup then fails, and with it everything that
// depends on kind and number. The guard frees the object if a later step raises, until Hand passes
// it to the caller.
CustomProc* MakeNamed(const TableEntry* entry, uint16_t flags) {
    NewGuard<CustomProc> proc(NewObject<CustomProc>());
    if (entry)
        proc->SetName(entry->name);
    proc->SetFlags(flags);
    return proc.Hand();
}

void AddColor(CustomProc* proc, Object* color) {
    // AddParam expects the address of the datum, here of the pointer itself; a null colour still
    // makes a parameter, only an empty one.
    proc->AddParam(kCustomColor, &color);
}

void AddFixed(CustomProc* proc, uint8_t type, Fixed value) {
    proc->AddParam(type, &value);
}

void AddCount(CustomProc* proc, int16_t value) {
    proc->AddParam(kCustomCount, &value);
}

}  // namespace customproc_detail

CustomProc* NewCustomFill(int16_t number) {
    using namespace customproc_detail;  // NOLINT: the factory helpers of this file
    const TableEntry* entry = FindEntry(kCustomKindFill, number);
    NewGuard<CustomProc> proc(MakeNamed(entry, 0));
    // An unknown number still yields an object and not null: it has no name and no parameters, and
    // GeneratePS returns false for it.
    if (!entry)
        return proc.Hand();
    CustomProc* p = proc.get();
    switch (number) {
    case 0:  // bricks
        // Colours start out empty and are set later through properties or SetParam. The order of
        // the calls in each case is the layout that GeneratePS reads: for bricks two colours, two
        // lengths and an angle at positions 0 to 4.
        AddColor(p, nullptr);
        AddColor(p, nullptr);
        AddFixed(p, kCustomLength, 20 * kFixedOne);
        AddFixed(p, kCustomLength, 10 * kFixedOne);
        AddFixed(p, kCustomAngle, 45 * kFixedOne);
        break;
    case 1:  // tiger teeth
        AddColor(p, nullptr);
        AddColor(p, nullptr);
        AddCount(p, 10);
        AddFixed(p, kCustomAngle, 45 * kFixedOne);
        break;
    case 2: {  // hatch
        // Hatch is the longest list, with colour 0, angles 1 and 2, length 3, width 4 and the flag
        // at 5, which GeneratePS writes as true or false.
        AddColor(p, nullptr);
        AddFixed(p, kCustomAngle, 45 * kFixedOne);
        AddFixed(p, kCustomAngle, -30 * kFixedOne);
        AddFixed(p, kCustomLength, 5 * kFixedOne);
        AddFixed(p, kCustomWidth, kFixedOne);
        const uint8_t no = 0;
        p->AddParam(kCustomBool, &no);
        break;
    }
    case 3:  // noise
        AddFixed(p, kCustomPercent, 0);
        AddFixed(p, kCustomPercent, 100 * kFixedOne);
        break;
    case 4:  // black and white noise
        break;
    case 5:  // top noise
        AddFixed(p, kCustomPercent, 50 * kFixedOne);
        break;
    case 6:
    case 7:  // squares, circles
        AddColor(p, nullptr);
        AddFixed(p, kCustomLength, 10 * kFixedOne);
        AddFixed(p, kCustomLength, 20 * kFixedOne);
        AddFixed(p, kCustomAngle, 30 * kFixedOne);
        AddFixed(p, kCustomWidth, 2 * kFixedOne);
        break;
    default:  // random leaves, random grass
        AddCount(p, 50);
        break;
    }
    return proc.Hand();
}

CustomProc* NewCustomTexture(int16_t number, Object* color) {
    using namespace customproc_detail;  // NOLINT: the factory helpers of this file
    // A number outside 1 to 9 gives a nameless procedure that still holds the colour.
    NewGuard<CustomProc> proc(MakeNamed(FindEntry(kCustomKindTexture, number), 0));
    AddColor(proc.get(), color);
    proc->SetFlags(kCustomFirstIsColor);
    return proc.Hand();
}

CustomProc* NewCustomStroke(int16_t number, int16_t kind, Object* color, Fixed width, Fixed length, Fixed spacing) {
    using namespace customproc_detail;  // NOLINT: the factory helpers of this file
    // Neon uses the width alone; number, colour, length and spacing are ignored. Any other kind is
    // built as a rope.
    if (kind == kCustomKindNeon) {
        NewGuard<CustomProc> proc(MakeNamed(FindEntry(kCustomKindNeon, 0), 0));
        AddFixed(proc.get(), kCustomWidth, width);
        // The stroke flag is needed for more than drawing: Lookup searches the stroke table only
        // for strokes, so without it the name would not be found.
        proc->SetFlags(kCustomIsStroke);
        return proc.Hand();
    }
    NewGuard<CustomProc> proc(MakeNamed(FindEntry(kCustomKindRope, number), 0));
    AddColor(proc.get(), color);
    // Length and spacing have the same type, so only their positions, 1 and 3, tell them apart; a
    // search by type would find the length.
    AddFixed(proc.get(), kCustomLength, length);
    AddFixed(proc.get(), kCustomWidth, width);
    AddFixed(proc.get(), kCustomLength, spacing);
    proc->SetFlags(kCustomIsStroke | kCustomFirstIsColor);
    return proc.Hand();
}

}  // namespace iw
