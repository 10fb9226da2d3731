/*
 * Holds a document's header: it sets the defaults, files the fields in a fixed order, checks what
 * was read and exchanges settings with a tagged object. The block and property list are counted
 * references, and the page list lives in the property list under "pages". Page size, kind and
 * bleed exist twice: WriteTo copies them from the page list into the numeric fields before filing,
 * and ResolveAfterRead builds a page list from those fields when a document has none.
 * ExportSettings and ImportSettings share the tables below, so both directions agree on tags and
 * bits.
 */
#include "Core/Db/IWDocHeader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "fonts/KVXFont.h"
#include "Core/Db/IPTCData.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

// FileFields falls back on this preference when it reads a document of version 3 or lower, which
// stores no level.
const PrefDefault kInkwrightDocumentCompressionLevel("InkwrightDocumentCompressionLevel", "1");

IW_REGISTER_CLASS(IWDocHeader);

namespace {

bool EastAsianEdition() {
    const int edition = Runtime::Get().editionCode;
    return edition >= 1 && edition <= 4;
}

// The text of a property value (UString or MString); "" for anything else.
std::string PropertyText(Object* value) {
    if (const auto* u = ObjectCast<UString>(value))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(value))
        return m->GetString();
    return {};
}

// Gives null both for a missing key and for a list that is null or not a Fileable, so callers need
// no test of the list itself. Callers do not release the result.
Object* Property(Object* list, const char* key) {
    auto* dict = ObjectCast<Fileable>(list);
    return dict ? dict->Lookup(HeaderKey(key)) : nullptr;
}

void SetProperty(Object* list, const char* key, Object* value) {
    // Held for the call: a property list that inherits an equal value keeps
    // no entry, and a new value then goes here.
    const OPtr<Object> held(value);
    if (auto* dict = ObjectCast<Fileable>(list))
        dict->Set(HeaderKey(key), value);
}

void RemoveProperty(Object* list, const char* key) {
    if (auto* dict = ObjectCast<Fileable>(list))
        dict->Remove(HeaderKey(key));
}

// A new object of a class the document model provides, initialised.
Object* NewModelObject(int32_t classId) {
    Object* made = NewObjectByClassId(classId);
    try {
        // Until Init succeeds nothing else holds the object, so a failure deletes it here before
        // passing the exception on.
        made->Init(classId);
    } catch (...) {
        delete made;
        throw;
    }
    return made;
}

// An object reference of the header; reading refuses an object of another
// kind than expected.
void FileRef(NoteableStream& stream, Object*& member, int32_t kind) {
    stream.ObjectRef(&member, true);
    if (stream.IsReading() && member && !member->IsKindOf(kind)) {
        // The member does not keep (and the caller need not release) what
        // was refused.
        ReleaseObj(std::exchange(member, nullptr));
        Raise(err::kBadData);
    }
}

// The colour mode as the first three generations store it.
uint8_t OldColourMode(uint8_t mode, Object* profile) {
    // The mode a profile yields goes through the tests below as well: if the service answers 5
    // outside the East Asian editions, 4 is stored. Without a profile or the service, mode 8
    // passes unchanged.
    if (mode == 8 && profile)
        if (const auto fn = GetContainerServices().profileColourMode)
            mode = fn(profile);
    if (mode == 5 && !EastAsianEdition())
        return 4;
    if (mode == 6)
        return 4;
    if (mode == 7)
        return 0;
    return mode;
}

// Whether anything the objects hold reaches one of the targets: through the
// object values of tag sets, the entries of lists, the values of
// dictionaries, and the attribute lists and members of elements.
bool ReachesAny(std::vector<Object*> pending, const std::unordered_set<const Object*>& targets) {
    // The set of objects seen ends the walk on rings, and the explicit stack keeps deep nesting
    // off the call stack. The starting objects are tested as well, so a target handed in directly
    // counts as reached.
    std::unordered_set<const Object*> seen;
    const auto reach = [&](Object* object) {
        if (object && seen.insert(object).second)
            pending.push_back(object);
    };
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        if (targets.count(object) != 0)
            return true;
        if (auto* dict = ObjectCast<VDict>(object)) {
            for (int32_t i = 0; i < dict->TagCount(); ++i) {
                TagValue value;
                dict->GetTagAt(i, &value);
                reach(value.AsObject());
            }
        } else if (auto* list = ObjectCast<MList>(object)) {
            for (int32_t i = 0; i < list->Count(); ++i)
                reach(list->At(i));
        } else if (auto* values = ObjectCast<MDict>(object)) {
            for (int32_t i = 0; i < values->GetEntryCount(); ++i) {
                Object* value = nullptr;
                values->GetAt(i, nullptr, &value);
                reach(value);
            }
        } else if (auto* element = ObjectCast<Element>(object)) {
            // An element is followed both to its attributes and, when it is an ElemList, to its
            // members, since either path can lead back to a target.
            reach(element->GetAttrList());
            if (auto* members = ObjectCast<ElemList>(element))
                reach(members->GetElems());
        }
    }
    return false;
}

// The mode fills bits 9 to 11 of the document flags: 0x8480 shifted right by 9 and masked with 7
// gives 2.
uint16_t DocMode(int16_t docFlags) {
    return static_cast<uint16_t>((static_cast<uint16_t>(docFlags) >> 9) & 7);
}

int16_t WithDocMode(int16_t docFlags, uint16_t mode) {
    // The old mode must be cleared before the new one is set, or the two would merge: mode 1 set
    // over mode 2 would read as 3. Bits outside 0x0E00 are kept.
    return static_cast<int16_t>((static_cast<uint16_t>(docFlags) & ~0x0E00u) | ((mode & 7u) << 9));
}

// The Boolean settings: a tag, the bit it mirrors and whether it is
// inverted.
enum class BitField : uint8_t { kPageFlags, kDocFlags, kOptionBits };
// One row serves both export and import, so the two cannot drift apart. The bit counts from 0 at
// the low end, and an inverted row shows true while its bit is clear.
struct SettingBit {
    TagId tag;
    BitField field;
    int bit;
    bool inverted;
    bool eastAsianOnly;
};
// Bits 2 and 6 of the document flags (the registration choice) and 9 to 11 (the mode) are left out
// because several bits there form one value; they are handled apart. Adding them here would let a
// Boolean overwrite part of that value.
constexpr SettingBit kSettingBits[] = {
    {15202, BitField::kPageFlags, 2, false, false},  {15226, BitField::kPageFlags, 1, false, false},
    {15394, BitField::kPageFlags, 3, false, false},  {15434, BitField::kPageFlags, 4, false, false},
    {15242, BitField::kDocFlags, 4, false, false},   {15290, BitField::kDocFlags, 5, false, false},
    {15298, BitField::kDocFlags, 3, false, false},   {15362, BitField::kDocFlags, 7, true, false},
    {15386, BitField::kDocFlags, 0, false, false},   {15402, BitField::kDocFlags, 8, true, false},
    {15250, BitField::kDocFlags, 1, false, false},   {15466, BitField::kDocFlags, 15, true, false},
    {15498, BitField::kDocFlags, 14, false, false},  {15690, BitField::kOptionBits, 7, false, false},
    {15578, BitField::kOptionBits, 0, false, false}, {15618, BitField::kOptionBits, 1, false, false},
    {15626, BitField::kOptionBits, 2, false, false}, {15650, BitField::kOptionBits, 3, false, true},
    {15674, BitField::kOptionBits, 4, false, false}, {15586, BitField::kOptionBits, 5, false, false},
    {15658, BitField::kOptionBits, 6, false, false},
};

// The text properties and their settings tags.
struct SettingProperty {
    TagId tag;
    const char* key;
};
constexpr SettingProperty kSettingProperties[] = {
    {15441, "DocXferFunc"}, {15305, "paper"},           {15353, "printer"},
    {15345, "ppdScreen"},   {15593, "SettingFileName"}, {15337, "ppdFile"},
};

constexpr TagId kSettingModeNotThree = 15274;
constexpr TagId kSettingModeTwo = 15706;
constexpr TagId kSettingModeOneOrTwo = 15210;
constexpr TagId kSettingRegistration = 15427;
constexpr TagId kSettingByteC = 15259;
constexpr TagId kSettingOptionsA = 15219;
constexpr TagId kSettingShortA = 15371;
constexpr TagId kSettingScreen = 15548;
constexpr TagId kSettingCustomPaper = 15489;
constexpr TagId kSettingFixN = 15420;
constexpr TagId kSettingFixP = 15412;
constexpr TagId kSettingColourMode = 15451;
constexpr TagId kSettingUnitA = 15380;
constexpr TagId kSettingUnitB = 15700;

}  // namespace

// Property, SetProperty and RemoveProperty all build their keys here, so a value stored under a
// name is found again under the same name.
MName* HeaderKey(const char* name) {
    return MNameIntern(name);
}

IWDocHeader* NewIWDocHeader() {
    return NewObject<IWDocHeader>();
}

IWDocHeader* NewIWDocHeaderWithDefaults() {
    // The callback works on a header that already has its property list; the names are then put in
    // as text loaded from the resource list, and the printer is set to null.
    return NewObjectWith<IWDocHeader>([](IWDocHeader& header) {
        Object* list = header.GetPropDict();
        SetProperty(list, "printer", nullptr);
        const std::pair<const char*, int32_t> items[] = {{"paper", 15}, {"DocXferFunc", 16}, {"ppdScreen", 19}};
        for (const auto& [key, item] : items)
            SetProperty(list, key, NewUString(LoadListString(kStandardNamesList, item).c_str()));
    });
}

IWDocHeader::~IWDocHeader() {
    // The pages must be detached while the property list is still held, because GetPageList finds
    // them through it. Afterwards they could no longer be reached from here.
    if (MList* pages = GetPageList())
        for (int32_t i = pages->Count() - 1; i >= 0; --i)
            PageSetMasterInstance(pages->At(i), nullptr);
    if (block_) {
        // Linked files and text links are let go while the block still exists; the text service is
        // optional and may be unset.
        BlockClearLinkedFiles(block_);
        if (const auto release = GetContainerServices().releaseTextLinks)
            release(block_);
    }
    // The unit handlers and the IPTC data are released apart from this loop because their members
    // have their own pointer types, which an Object** cannot address.
    for (Object** held : {&block_, &propertyList_, &defaultFontName, &memObject_, &colourProfile_})
        ReleaseObj(std::exchange(*held, nullptr));
    ReleaseObj(std::exchange(unitHandlers_, nullptr));
    ReleaseObj(std::exchange(iptcData_, nullptr));
}

// References change sides without touching their counts. A field added to the class has to be
// added here too, or it would stay behind when two headers are swapped.
void IWDocHeader::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<IWDocHeader&>(other);
    std::swap(headerVersion, o.headerVersion);
    std::swap(reservedWord, o.reservedWord);
    std::swap(defaultFontName, o.defaultFontName);
    std::swap(defaultFontStyle, o.defaultFontStyle);
    std::swap(byteA, o.byteA);
    std::swap(byteB, o.byteB);
    std::swap(fixed, o.fixed);
    std::swap(optionsA, o.optionsA);
    std::swap(optionBits, o.optionBits);
    std::swap(fixed2, o.fixed2);
    std::swap(shorts, o.shorts);
    std::swap(colourMode, o.colourMode);
    std::swap(byteC, o.byteC);
    std::swap(shortB, o.shortB);
    std::swap(memValueA, o.memValueA);
    std::swap(memValueB, o.memValueB);
    std::swap(memFlag, o.memFlag);
    std::swap(compressionLevel, o.compressionLevel);
    std::swap(version5Word, o.version5Word);
    std::swap(block_, o.block_);
    std::swap(propertyList_, o.propertyList_);
    std::swap(memObject_, o.memObject_);
    std::swap(unitHandlers_, o.unitHandlers_);
    std::swap(colourProfile_, o.colourProfile_);
    std::swap(iptcData_, o.iptcData_);
}

// Retaining first makes it possible to store the object the field already holds. The field is
// updated before the old object is released.
void IWDocHeader::SetObjectField(Object*& field, Object* value) {
    RetainObj(value);
    ReleaseObj(std::exchange(field, value));
}

// The order matters at the end: CreatePageList needs the property list and reads the page kind and
// size, so it runs after they are set.
Object* IWDocHeader::Init(int32_t classId) {
    Fileable::Init(classId);
    const bool cjk = EastAsianEdition();
    SetObjectField(block_, NewModelObject(classid::kBlock));
    SetObjectField(propertyList_, NewModelObject(classid::kPropLst));
    SetObjectField(defaultFontName, GetDefaultFont());
    fixed[kDefaultFontSize] = 24 * kFixedOne;
    fixed[kFixB] = -2 * kFixedOne;
    fixed[kPageWidth] = 100 * kFixedOne;
    fixed[kPageHeight] = 200 * kFixedOne;
    fixed[kPaperWidth] = cjk ? 39011981 : 612 * kFixedOne;
    fixed[kPaperHeight] = cjk ? 55174088 : 792 * kFixedOne;
    // 41 sets bits 0, 3 and 5, and 49 sets bits 0, 4 and 5. Bit 3 belongs to the one row of
    // kSettingBits that applies only to the East Asian editions.
    optionBits = cjk ? 41 : 49;
    fixed2[kFixK] = cjk ? 1800 * kFixedOne : 6 * kFixedOne;
    fixed2[kFixL] = cjk ? 127 * kFixedOne : kFixedOne;
    fixed2[kFixM] = 45 * kFixedOne;
    fixed2[kFixN] = 18 * kFixedOne;
    fixed2[kFixO] = cjk ? 928856 : 6 * kFixedOne;
    shorts[kShortA] = 300;
    shorts[kPageKind] = static_cast<int16_t>(cjk ? 4 : 2);
    shorts[kPageFlags] = 64;
    shorts[kScreenRuling] = 60;
    shorts[kViewFlags] = kNewHeaderViewFlags;
    // 32896 is 0x8080; putting mode 2 into bits 9 to 11 gives 0x8480. Bits 7 and 15 are inverted
    // settings, so a new header exports both as false.
    shorts[kDocFlags] = WithDocMode(static_cast<int16_t>(32896), 2);
    colourMode = cjk ? 4 : 0;
    compressionLevel = 1;
    version5Word = 1;
    SetUnitHandlers(NewMList(classid::kUnitHandler));
    CreatePageList();
    return this;
}

// Null when there is no property list, no "pages" entry, or an entry that is not a list; callers
// have to test for it.
MList* IWDocHeader::GetPageList() const {
    return ObjectCast<MList>(Property(propertyList_, "pages"));
}

void IWDocHeader::CreatePageList() {
    OPtr<MList> pages = NewMList(classid::kVMpObj);
    // The single page takes its values from the numeric fields. The third argument is true for a
    // page wider than high; the starting size of 100 by 200 gives false.
    pages->Append(NewPageRecord(shorts[kPageKind], fixed[kBleedA], fixed[kPageHeight] < fixed[kPageWidth],
                                fixed[kPageWidth], fixed[kPageHeight]));
    SetProperty(propertyList_, "pages", pages.get());
}

// The same calls serve reading, writing and collecting, so their order and widths are the file
// layout: moving one, or adding one without a version test, would make existing documents
// unreadable.
void IWDocHeader::FileFields(NoteableStream& stream) {
    const int32_t version = stream.GetVersion();
    // The two words are unsigned members but are filed as signed shorts, so they go through copies
    // that are taken back only when reading.
    int16_t versionWords[2] = {static_cast<int16_t>(headerVersion), static_cast<int16_t>(reservedWord)};
    stream.Shorts(1, &versionWords[0]);
    stream.Shorts(1, &versionWords[1]);
    FileRef(stream, block_, classid::kBlock);
    FileRef(stream, propertyList_, classid::kPropLst);
    FileRef(stream, defaultFontName, classid::kObject);
    stream.Short(&defaultFontStyle);
    stream.Chars(1, reinterpret_cast<char*>(&byteA));
    stream.Chars(1, reinterpret_cast<char*>(&byteB));
    stream.Longs(kFixedFieldCount, fixed);
    stream.LongC(&optionsA);
    stream.LongC(&optionBits);
    stream.Longs(kFixedField2Count, fixed2);
    stream.Shorts(kShortFieldCount, shorts);
    if (stream.IsReading()) {
        headerVersion = static_cast<uint16_t>(versionWords[0]);
        reservedWord = static_cast<uint16_t>(versionWords[1]);
    }

    if (version <= 3 && !stream.IsReading() && !stream.IsCollecting()) {
        // The converted mode goes into a local, so saving in an older version does not change the
        // colour mode of the open document.
        uint8_t stored = OldColourMode(colourMode, colourProfile_);
        stream.Bytes(1, &stored);
    } else {
        stream.Bytes(1, &colourMode);
    }
    stream.Bytes(1, &byteC);
    stream.Short(&shortB);

    if (version >= 4) {
        // FileRef needs a reference to an Object pointer, which the typed member cannot give; the
        // local stands in for it and is copied back once its kind has been checked.
        Object* handlers = unitHandlers_;
        FileRef(stream, handlers, classid::kMList);
        unitHandlers_ = static_cast<MList*>(handlers);
        FileRef(stream, colourProfile_, classid::kFileable);
        stream.Bytes(1, &compressionLevel);
    } else {
        shorts[kViewFlags] = static_cast<int16_t>(shorts[kViewFlags] & ~0x2000);
        // Versions below 4 carry no handlers, profile or level, so reading supplies an empty
        // handler list, no profile and the preferred level. Fields left from before the read would
        // otherwise survive.
        if (stream.IsReading()) {
            SetUnitHandlers(NewMList(classid::kUnitHandler));
            SetObjectField(colourProfile_, nullptr);
            compressionLevel = static_cast<uint8_t>(MStringToLong(GetPrefValue("InkwrightDocumentCompressionLevel")));
        }
    }
    // Applies to a stored byte as well as to the preference: a level of 200 becomes 9.
    compressionLevel = std::min<uint8_t>(compressionLevel, 9);
    if (version >= 5)
        stream.LongC(&version5Word);
}

// Brings the numeric fields up to date from the page list and the custom paper text, then files.
// The base call has to come last, or the old values would be written.
void IWDocHeader::WriteTo(NoteableStream& stream) {
    if (MList* pages = GetPageList()) {
        const FixedRect bounds = PageListBounds(pages);
        Fixed w = bounds.x1;
        Fixed h = bounds.y1;
        Fixed bleed = 0;
        int32_t kind = 0;
        // Only a single page at the origin can be described exactly by the fields. With several
        // pages, or one placed elsewhere, the bounds of all pages stand for the size, and kind and
        // bleed are 0.
        if (pages->Count() == 1) {
            Object* page = pages->At(0);
            if (GetTagFixed(page, tag::kPageX) == 0 && GetTagFixed(page, tag::kPageY) == 0) {
                w = GetTagFixed(page, tag::kPageWidth);
                h = GetTagFixed(page, tag::kPageHeight);
                kind = GetTagInt(page, tag::kPageKind);
                bleed = GetTagFixed(page, tag::kPageBleed);
            }
        }
        w = std::min(w, kMaxHeaderPageSide);
        h = std::min(h, kMaxHeaderPageSide);
        fixed[kPageWidth] = w;
        fixed[kPageHeight] = h;
        shorts[kPageKind] = static_cast<int16_t>(kind);
        fixed[kBleedA] = fixed[kBleedB] = bleed;
        // Bit 0 follows the sides after they are limited: 792 by 612 sets it, 612 by 792 or a
        // square clears it.
        shorts[kPageFlags] = static_cast<int16_t>(h < w ? shorts[kPageFlags] | 1 : shorts[kPageFlags] & ~1);
    }
    // The text holds four values, of which the first two are the paper's width and height, in the
    // order ResolveAfterRead writes them.
    if (Object* size = Property(propertyList_, "CustomPaperSize")) {
        Fixed rect[4] = {};
        MStringToFixedRect(ObjectCast<MString>(size), rect);
        fixed[kPaperWidth] = rect[0];
        fixed[kPaperHeight] = rect[1];
    }
    Fileable::WriteTo(stream);
}

Object* IWDocHeader::ResolveAfterRead(bool*) {
    // The header's properties are its own: an element's attribute list or a
    // style taken for them would be changed by the header, and the header's
    // own list, held by nothing else, would be left alive with its pages.
    if (propertyList_ && (propertyList_->IsKindOf(classid::kElemPropLst) ||
                          propertyList_->IsKindOf(classid::kStylePropLst)))
        Raise(err::kBadData);
    // Runs before the first property lookup below.
    ProcessPendingPropLists();
    // PutTag applies the same rule, so neither a document read nor a tag set can leave this value
    // at zero or below.
    if (fixed2[kFixL] <= 0)
        fixed2[kFixL] = kFixedOne;
    shorts[kPageFlags] = static_cast<int16_t>(shorts[kPageFlags] | 0x40);
    // For a paper name starting with "Other", a paper of 500 by 700 becomes the text of {500, 700,
    // 0, 0}, which WriteTo turns back into the two fields. For other names the text is removed, as
    // WriteTo would otherwise copy a stale size over the paper fields.
    if (PropertyText(Property(propertyList_, "paper")).starts_with("Other")) {
        const Fixed rect[4] = {fixed[kPaperWidth], fixed[kPaperHeight], 0, 0};
        SetProperty(propertyList_, "CustomPaperSize", FixedRectToMString(rect));
    } else {
        RemoveProperty(propertyList_, "CustomPaperSize");
    }
    // Has to come before the pages are walked, since it refuses a list holding anything but
    // distinct page records.
    CheckReadLists();
    // The page records come from the file: their rectangles must stay within
    // the arithmetic that bounds and saves them.
    if (MList* pages = GetPageList())
        for (int32_t i = 0; i < pages->Count(); ++i)
            PageBoundRect(pages->At(i));
    // Without a page list, one page is made from the numeric fields just read, the view flag
    // 0x1000 is set, and the guides of the block's layer are copied to the page.
    if (!GetPageList() && propertyList_) {
        CreatePageList();
        shorts[kViewFlags] = static_cast<int16_t>(shorts[kViewFlags] | 0x1000);
        if (MList* pages = GetPageList())
            CopyGuidesToPage(pages->At(0));
    }
    return this;
}

void IWDocHeader::CheckReadLists() const {
    MList* pages = GetPageList();
    // Pages stored as anything but a list would be replaced by a new page
    // list, and the records of the list no longer held, each holding its
    // guide group that names it, would be left alive.
    if (!pages && Property(propertyList_, "pages"))
        Raise(err::kBadData);
    if (unitHandlers_) {
        // One list serving as both handlers and pages is refused before either is claimed.
        if (unitHandlers_ == pages)
            Raise(err::kBadData);
        for (int32_t i = 0; i < unitHandlers_->Count(); ++i)
            if (!ObjectCast<UnitHandler>(unitHandlers_->At(i)))
                Raise(err::kBadData);
    }
    // Both lists are the header's alone (an element list that took one as
    // its member list would add its elements to it).
    ClaimReadList(unitHandlers_, this);
    ClaimReadList(pages, this);
    if (!pages)
        return;
    // Every page is a record of its own, and the header holds the list and
    // the records alone: a record reached again through the tags of a
    // record would be a ring that keeps the document alive once released.
    // The guide group is left out: it names its page, and the header
    // detaches it when it goes.
    // A refused list is emptied and let go first: what it holds may lead
    // back to it, a ring that the release of the refused read would have to
    // take apart.
    const auto refuse = [this, pages] {
        // The local reference keeps the list alive when its property entry goes, so that it can
        // still be emptied afterwards.
        const OPtr<MList> held(pages);
        RemoveProperty(propertyList_, "pages");
        pages->RemoveAll();
        Raise(err::kBadData);
    };
    // Starting with the page list itself means that a tag leading back to the list is refused just
    // like one leading to a page. A failed insert shows the same record listed twice.
    std::unordered_set<const Object*> records{pages};
    std::vector<Object*> tagged;
    for (int32_t i = 0; i < pages->Count(); ++i) {
        auto* page = ObjectCast<VMpObj>(pages->At(i));
        if (!page || !records.insert(page).second)
            refuse();
        // A guide group names its page, which holds it, and the header
        // takes the two apart when it goes: a group naming anything else
        // (another page, a group, itself) keeps a ring that nothing breaks.
        if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page)))
            if (Object* named = GetGuidesPage(group); named && named != page)
                refuse();
        for (int32_t t = 0; t < page->TagCount(); ++t) {
            TagValue value;
            const TagId id = page->GetTagAt(t, &value);
            // Only object values are collected; numbers cannot lead anywhere.
            if (id != tag::kPageGuideGroup && value.AsObject())
                tagged.push_back(value.AsObject());
            // A list of guides is the page's own.
            if (id == tag::kPageGuides)
                ClaimReadList(ObjectCast<MList>(value.AsObject()), page);
        }
    }
    // The walk waits until all pages are in the set, because a tag of the first page may lead to
    // the third.
    if (!tagged.empty() && ReachesAny(std::move(tagged), records))
        refuse();
}

// Does nothing when the block has no guides layer or the page no list of guides.
void IWDocHeader::CopyGuidesToPage(Object* page) {
    Object* layer = BlockFindGuidesLayer(block_);
    Object* target = GetTagObject(page, tag::kPageGuides);
    if (!layer || !target)
        return;
    const Fixed dx = GetTagFixed(page, tag::kPageX);
    const Fixed dy = GetTagFixed(page, tag::kPageY);
    constexpr Fixed kNoValue = 32767 * kFixedOne;
    // Each pass takes the nth vertical and the nth horizontal guide and ends when both have run
    // out: with three vertical and one horizontal, passes 0 to 2 copy guides and pass 3 stops.
    // Stopping at the first miss would lose the longer set.
    for (int32_t n = 0;; ++n) {
        Fixed x = 0;
        Fixed y = 0;
        const bool vertical = GuidesGetGuide(layer, n, true, &x);
        const bool horizontal = GuidesGetGuide(layer, n, false, &y);
        if (!vertical && !horizontal)
            break;
        // Positions are shifted by the page's origin: a guide at 50 on a page whose x is 100 is
        // stored at 150. The other coordinate gets the marker value, so an entry stands for one
        // direction only.
        if (vertical)
            GuidesInsertSorted(target, x + dx, kNoValue);
        if (horizontal)
            GuidesInsertSorted(target, kNoValue, y + dy);
    }
}

void IWDocHeader::ReadComplete(InstanceListHolder* holder) {
    if (auto* block = ObjectCast<Fileable>(block_))
        block->ReadComplete(holder);
}

// Fixed-point fields are handed out as their raw integers. An unknown tag gives an empty value,
// and the page list is looked up in the property list because it has no field.
void IWDocHeader::GetTag(TagId id, TagValue* value) const {
    if (!value)
        return;
    switch (id) {
    case tag::kHeaderVersion: value->SetInt(headerVersion); break;
    case tag::kHeaderBlock: value->SetObject(block_); break;
    case tag::kHeaderPropertyList: value->SetObject(propertyList_); break;
    case tag::kHeaderOptionsA: value->SetInt(optionsA); break;
    case tag::kHeaderOptionBits: value->SetInt(optionBits); break;
    case tag::kHeaderFixK: value->SetInt(fixed2[kFixK]); break;
    case tag::kHeaderFixL: value->SetInt(fixed2[kFixL]); break;
    case tag::kHeaderFixN: value->SetInt(fixed2[kFixN]); break;
    case tag::kHeaderShortA: value->SetInt(shorts[kShortA]); break;
    case tag::kHeaderPageFlags: value->SetInt(shorts[kPageFlags]); break;
    case tag::kHeaderScreenRuling: value->SetInt(shorts[kScreenRuling]); break;
    case tag::kHeaderViewFlags: value->SetInt(shorts[kViewFlags]); break;
    case tag::kHeaderDocFlags: value->SetInt(shorts[kDocFlags]); break;
    case tag::kHeaderColourMode: value->SetInt(colourMode); break;
    case tag::kHeaderByteC: value->SetInt(byteC); break;
    case tag::kHeaderShortB: value->SetInt(shortB); break;
    case tag::kHeaderMemValueA: value->SetInt(memValueA); break;
    case tag::kHeaderMemObject: value->SetObject(memObject_); break;
    case tag::kHeaderMemValueB: value->SetInt(memValueB); break;
    case tag::kHeaderMemFlag: value->SetInt(memFlag); break;
    case tag::kHeaderCompression: value->SetInt(compressionLevel); break;
    case tag::kHeaderPages: value->SetObject(GetPageList()); break;
    default: *value = TagValue(); break;
    }
}

// A null value acts as an empty one. Integers are narrowed to the width of their field, mostly
// without a range check, so callers must pass values that fit.
void IWDocHeader::PutTag(TagId id, const TagValue* value) {
    const TagValue v = value ? *value : TagValue();
    const int32_t n = v.AsInt();
    switch (id) {
    case tag::kHeaderVersion: headerVersion = static_cast<uint16_t>(n); break;
    case tag::kHeaderBlock: SetObjectField(block_, v.AsObject()); break;
    case tag::kHeaderPropertyList: SetObjectField(propertyList_, v.AsObject()); break;
    case tag::kHeaderOptionsA: optionsA = n; break;
    case tag::kHeaderOptionBits: optionBits = n; break;
    case tag::kHeaderFixK: fixed2[kFixK] = n; break;
    // Keeps the value positive, as ResolveAfterRead does for documents read.
    case tag::kHeaderFixL: fixed2[kFixL] = n <= 0 ? kFixedOne : n; break;
    case tag::kHeaderFixN: fixed2[kFixN] = n; break;
    case tag::kHeaderShortA: shorts[kShortA] = static_cast<int16_t>(n); break;
    case tag::kHeaderPageFlags: shorts[kPageFlags] = static_cast<int16_t>(n); break;
    case tag::kHeaderScreenRuling: shorts[kScreenRuling] = static_cast<int16_t>(n); break;
    case tag::kHeaderViewFlags: shorts[kViewFlags] = static_cast<int16_t>(n); break;
    case tag::kHeaderDocFlags: shorts[kDocFlags] = static_cast<int16_t>(n); break;
    case tag::kHeaderColourMode: colourMode = static_cast<uint8_t>(n); break;
    case tag::kHeaderByteC: byteC = static_cast<uint8_t>(n); break;
    case tag::kHeaderShortB: shortB = static_cast<int16_t>(n); break;
    case tag::kHeaderMemValueA: memValueA = n; break;
    case tag::kHeaderMemObject: SetObjectField(memObject_, v.AsObject()); break;
    case tag::kHeaderMemValueB: memValueB = n; break;
    case tag::kHeaderMemFlag: memFlag = n != 0 ? 1 : 0; break;
    // Limited before it is narrowed: 300 becomes 9, while narrowing first would give 44.
    case tag::kHeaderCompression: compressionLevel = static_cast<uint8_t>(std::clamp(n, 0, 9)); break;
    case tag::kHeaderPages: SetProperty(propertyList_, "pages", v.AsObject()); break;
    default: break;
    }
}

uint16_t IWDocHeader::TagState(TagId id) {
    switch (id) {
    case tag::kHeaderVersion: case tag::kHeaderBlock: case tag::kHeaderPropertyList: case tag::kHeaderOptionsA:
    case tag::kHeaderOptionBits: case tag::kHeaderFixK: case tag::kHeaderFixL: case tag::kHeaderFixN:
    case tag::kHeaderShortA: case tag::kHeaderPageFlags: case tag::kHeaderScreenRuling: case tag::kHeaderViewFlags:
    case tag::kHeaderDocFlags: case tag::kHeaderColourMode: case tag::kHeaderByteC: case tag::kHeaderShortB:
    case tag::kHeaderCompression: case tag::kHeaderPages:
        return kTagPresent | kTagReadable | kTagWritable | kTagStored;
    // These four live in memory only: FileFields does not file them, so they lack the stored flag.
    // A tag that starts being filed must move to the group above.
    case tag::kHeaderMemValueA: case tag::kHeaderMemObject: case tag::kHeaderMemValueB: case tag::kHeaderMemFlag:
        return kTagPresent | kTagReadable | kTagWritable;
    default:
        return 0;
    }
}

bool IWDocHeader::TestFlags(int32_t mask) const {
    // True when at least one bit of the mask is set. The unsigned cast keeps bit 15 from spreading
    // upwards: flags of 0x8480 do not match a mask of 0x10000.
    return (static_cast<uint16_t>(shorts[kDocFlags]) & mask) != 0;
}

// Made on the first request and held by the header; callers borrow the pointer, which SetIptcData
// may replace. The set is not part of what FileFields files.
IPTCData* IWDocHeader::GetIptcData() {
    if (!iptcData_)
        iptcData_ = static_cast<IPTCData*>(RetainObj(NewIPTCData()));
    return iptcData_;
}

void IWDocHeader::SetIptcData(IPTCData* data) {
    RetainObj(data);
    ReleaseObj(std::exchange(iptcData_, data));
}

void IWDocHeader::SetUnitHandlers(MList* handlers) {
    RetainObj(handlers);
    ReleaseObj(std::exchange(unitHandlers_, handlers));
}

void IWDocHeader::SetColourProfile(Object* profile) {
    SetObjectField(colourProfile_, profile);
    // Mode 8 is the one OldColourMode translates through the profile when an older version is
    // written, so the two are set together.
    colourMode = 8;
}

OPtr<Object> IWDocHeader::MakeDefaultFont() {
    const ContainerServices& services = GetContainerServices();
    OPtr<Object> font = CreateKVXFont(classid::kKVXFont, defaultFontName, defaultFontStyle, fixed[kDefaultFontSize]);
    // When the service refuses the document's font, the application's default takes its place with
    // the same style and size. Services that are not set are skipped.
    if (services.bindFont && !services.bindFont(font.get()))
        font = CreateKVXFont(classid::kKVXFont, GetDefaultFont(), defaultFontStyle, fixed[kDefaultFontSize]);
    if (services.textDefaultTags)
        return services.textDefaultTags(font.get(), block_);
    return font;
}

void IWDocHeader::ExportSettings(Object* settings) {
    // The two short fields are widened as unsigned, so a set bit 15 does not fill the upper half
    // of the result.
    const auto fieldOf = [this](BitField f) -> int32_t {
        switch (f) {
        case BitField::kPageFlags: return static_cast<uint16_t>(shorts[kPageFlags]);
        case BitField::kDocFlags: return static_cast<uint16_t>(shorts[kDocFlags]);
        default: return optionBits;
        }
    };
    for (const SettingBit& b : kSettingBits) {
        if (b.eastAsianOnly && !EastAsianEdition())
            continue;
        // With document flags of 0x8480 bit 7 is set, so its inverted setting goes out as false;
        // bit 0 is clear and its plain setting is false too.
        const bool set = (fieldOf(b.field) >> b.bit) & 1;
        PutTagBool(settings, b.tag, set != b.inverted);
    }
    // The mode goes out as three Booleans, in the order below: 0 gives true, false, false; 1 gives
    // true, false, true; 2 gives true, true, true; 3 gives false, false, false. ImportSettings
    // decodes exactly these.
    const uint16_t mode = DocMode(shorts[kDocFlags]);
    PutTagBool(settings, kSettingModeNotThree, mode != 3);
    PutTagBool(settings, kSettingModeTwo, mode == 2);
    PutTagBool(settings, kSettingModeOneOrTwo, mode == 1 || mode == 2);
    const uint16_t docFlags = static_cast<uint16_t>(shorts[kDocFlags]);
    // Bit 0x40 is tested first, so flags holding both bits export 1.
    PutTagInt(settings, kSettingRegistration, (docFlags & 0x40) ? 1 : (docFlags & 0x04) ? 2 : 0);
    PutTagInt(settings, kSettingByteC, byteC);
    PutTagInt(settings, kSettingOptionsA, optionsA);
    PutTagInt(settings, kSettingShortA, shorts[kShortA]);
    // The exact ruling is kept as decimal text; it counts only while its
    // whole part is the ruling.
    Fixed screen = ShortToFixed(shorts[kScreenRuling]);
    if (auto* custom = ObjectCast<MString>(Property(propertyList_, "CustomScreen"))) {
        const Fixed exact = MStringToFixed(custom);
        // With a ruling of 60 the text 60.25 is exported as it stands; after the ruling is set to
        // 75 through its tag, the old text no longer matches and 75 goes out.
        if (exact >> 16 == shorts[kScreenRuling])
            screen = exact;
    }
    PutTagFixed(settings, kSettingScreen, screen);
    for (const SettingProperty& p : kSettingProperties)
        PutTagObject(settings, p.tag, Property(propertyList_, p.key));
    PutTagObject(settings, kSettingCustomPaper, Property(propertyList_, "CustomPaperSize"));
    PutTagFixed(settings, kSettingFixN, fixed2[kFixN]);
    PutTagFixed(settings, kSettingFixP, fixed2[kFixP]);
    PutTagInt(settings, kSettingColourMode, colourMode);
    PutTagFixed(settings, kSettingUnitA, kFixedOne);
    PutTagFixed(settings, kSettingUnitB, kFixedOne);
}

// Takes the settings back in the form ExportSettings gives them. Page and document flags are
// changed in local copies and stored together once the table and the registration choice are done.
void IWDocHeader::ImportSettings(Object* settings) {
    // Changes one bit and keeps the rest: bit 1 turned on in 0x40 gives 0x42, and bit 6 turned off
    // gives 0.
    const auto apply = [](int32_t field, int bit, bool on) { return on ? field | (1 << bit) : field & ~(1 << bit); };
    int32_t pageFlags = static_cast<uint16_t>(shorts[kPageFlags]);
    int32_t docFlags = static_cast<uint16_t>(shorts[kDocFlags]);
    for (const SettingBit& b : kSettingBits) {
        // Leaves the bit as it was, so a document keeps an East Asian setting when edited in
        // another edition.
        if (b.eastAsianOnly && !EastAsianEdition())
            continue;
        // Undoes the inversion of the export: true in an inverted row clears the bit.
        const bool on = GetTagBool(settings, b.tag) != b.inverted;
        switch (b.field) {
        case BitField::kPageFlags: pageFlags = apply(pageFlags, b.bit, on); break;
        case BitField::kDocFlags: docFlags = apply(docFlags, b.bit, on); break;
        default: optionBits = apply(optionBits, b.bit, on); break;
        }
    }
    uint16_t mode = 0;
    // The order of the tests matters: mode 2 also exports the one-or-two setting as true, so it
    // must be recognised before mode 1.
    if (!GetTagBool(settings, kSettingModeNotThree))
        mode = 3;
    else if (GetTagBool(settings, kSettingModeTwo))
        mode = 2;
    else if (GetTagBool(settings, kSettingModeOneOrTwo))
        mode = 1;
    // Each case clears the bit it does not set, so the two are never both on after an import.
    switch (GetTagInt(settings, kSettingRegistration)) {
    case 1: docFlags = (docFlags | 0x40) & ~0x04; break;
    case 2: docFlags = (docFlags | 0x04) & ~0x40; break;
    default: docFlags &= ~0x44; break;
    }
    shorts[kPageFlags] = static_cast<int16_t>(pageFlags);
    // The table and the registration choice leave bits 9 to 11 alone, so the mode can be put in
    // last.
    shorts[kDocFlags] = WithDocMode(static_cast<int16_t>(docFlags), mode);
    byteC = static_cast<uint8_t>(GetTagInt(settings, kSettingByteC));
    optionsA = GetTagInt(settings, kSettingOptionsA);
    shorts[kShortA] = static_cast<int16_t>(GetTagInt(settings, kSettingShortA));
    const Fixed screen = GetTagFixed(settings, kSettingScreen);
    shorts[kScreenRuling] = static_cast<int16_t>(std::lround(FixedToDouble(screen)));
    SetProperty(propertyList_, "CustomScreen", FixedToMString(screen));
    for (const SettingProperty& p : kSettingProperties)
        SetProperty(propertyList_, p.key, GetTagObject(settings, p.tag));
    // Comes after the loop, which has just set the paper name: a custom size renames the paper
    // "Other", the prefix ResolveAfterRead looks for when it decides whether to keep the size.
    if (Object* paper = GetTagObject(settings, kSettingCustomPaper)) {
        SetProperty(propertyList_, "CustomPaperSize", paper);
        SetProperty(propertyList_, "paper", NewUString("Other"));
    }
    fixed2[kFixN] = GetTagFixed(settings, kSettingFixN);
    fixed2[kFixP] = GetTagFixed(settings, kSettingFixP);
}

}  // namespace iw
