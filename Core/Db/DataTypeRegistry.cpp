/*
 * Keeps a table of named data types, each with a description, a primary record and match records,
 * and answers lookups against it. The dictionary owns the entries, and a parallel vector remembers
 * registration order; both sit in one runtime state object, and RegisterDataType is what keeps
 * them in step. The other functions go from a name to its list through EntryOf and then address
 * the list by fixed positions. Records travel as MatchRecord values and are stored as blobs, with
 * NewMatchRecordData and ReadMatchRecord converting between the two.
 */
#include "Core/Db/DataTypeRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "Core/Resources/DataTypeKeys.h"

namespace iw {

namespace {

constexpr size_t kNameLimit = 260;

struct DataTypeRegistryState : RuntimeState {
    OPtr<MQuickDict> dict;
    // The registered names in registration order (the dictionary keeps its
    // keys sorted for lookup; the searches that let later registrations win
    // and the dialogs' listing go by this order). The dictionary holds the
    // references.
    std::vector<MName*> order;
};

DataTypeRegistryState& State() {
    return Runtime::Get().State<DataTypeRegistryState>();
}

// The lookup goes through GetDataTypeRegistry, so even a query on a fresh runtime creates the
// empty dictionary.
MList* EntryOf(MName* type) {
    if (!type)
        return nullptr;
    return dynamic_cast<MList*>(GetDataTypeRegistry()->Lookup(type));
}

// The search for the end is bounded by the field size, so a stored pattern that fills all 8 bytes
// without a NUL is returned whole instead of being read past.
std::string PatternText(const MatchRecord& record) {
    const char* end = static_cast<const char*>(std::memchr(record.pattern, 0, kMatchPatternBytes));
    return std::string(record.pattern, end ? size_t(end - record.pattern) : kMatchPatternBytes);
}

// The pattern as compared: without "*", "." and ";", lower case.
std::string PatternKey(const MatchRecord& record) {
    std::string key;
    // "*.TIF" and ".tif" both become "tif". The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    for (char c : PatternText(record))
        if (c != '*' && c != '.' && c != ';')
            key += char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// "*" + "." unless the pattern has its own + the pattern.
void AppendFilterPattern(std::string& out, const std::string& pattern) {
    out += '*';
    if (pattern.empty() || pattern[0] != '.')
        out += '.';
    out += pattern;
}

template <class Test>
MName* FindDataTypeWith(Test test) {
    const auto& order = State().order;
    // Walks the vector backwards and each list from entry 2, so the primary record at entry 1 is
    // not tested.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        MList* entry = EntryOf(*it);
        for (int32_t i = 2; entry && i < entry->Count(); ++i) {
            MatchRecord candidate;
            ReadMatchRecord(dynamic_cast<Data*>(entry->At(i)), &candidate);
            if (test(candidate))
                return *it;
        }
    }
    return nullptr;
}

}  // namespace

MatchRecord MatchRecordForPattern(std::string_view pattern) {
    MatchRecord record;
    // One byte is held back so that the zero-initialised last byte ends the text: "*.tiff12" is
    // stored as "*.tiff1".
    const size_t n = std::min(pattern.size(), size_t(kMatchPatternBytes - 1));
    std::memcpy(record.pattern, pattern.data(), n);
    return record;
}

void NewDataTypeRegistry() {
    DataTypeRegistryState& state = State();
    // The vector holds plain pointers without references, so it is emptied before the dictionary
    // that backs them is replaced.
    state.order.clear();
    state.dict = NewMQuickDict(true);
}

MQuickDict* GetDataTypeRegistry() {
    DataTypeRegistryState& state = State();
    if (!state.dict)
        state.dict = NewMQuickDict(true);
    return state.dict.get();
}

// Counts the vector, not the dictionary. A key put straight into the dictionary is found by
// FindDataType but has no index and is not seen by the match searches.
int32_t DataTypeCount() {
    return static_cast<int32_t>(State().order.size());
}

MName* DataTypeAt(int32_t index) {
    const auto& order = State().order;
    return index >= 0 && size_t(index) < order.size() ? order[size_t(index)] : nullptr;
}

MName* RegisterDataType(std::string_view name) {
    MName* key = MNameIntern(name);
    MQuickDict* dict = GetDataTypeRegistry();
    if (!key || dict->Contains(key))
        return nullptr;
    // The entry is built completely before it goes into the dictionary. An ExceptionRec on the way
    // leaves the registration order untouched.
    try {
        OPtr<MList> entry = NewMList(classid::kObject);
        OPtr<MString> description = NewMString(name);
        entry->Append(description.get());
        OPtr<Data> primary = NewMatchRecordData(nullptr);
        entry->Append(primary.get());
        dict->Set(key, entry.get());
    } catch (const ExceptionRec&) {
        return nullptr;
    }
    // Reached only after the dictionary has taken the entry, so a name is not listed without one.
    State().order.push_back(key);
    return key;
}

MName* FindDataType(std::string_view name) {
    // Interning happens before the check, so asking for an unknown name still interns it.
    MName* key = MNameIntern(name);
    return key && GetDataTypeRegistry()->Contains(key) ? key : nullptr;
}

void SetDataTypeDescription(MName* type, std::string_view text) {
    if (MList* entry = EntryOf(type)) {
        OPtr<MString> description = NewMString(text);
        entry->SetAt(0, description.get());
    }
}

bool GetDataTypeRecord(MName* type, MatchRecord* out) {
    MList* entry = EntryOf(type);
    if (!entry)
        return false;
    ReadMatchRecord(dynamic_cast<Data*>(entry->At(1)), out);
    return true;
}

void SetDataTypeRecord(MName* type, const MatchRecord& record) {
    if (MList* entry = EntryOf(type)) {
        OPtr<Data> blob = NewMatchRecordData(&record);
        entry->SetAt(1, blob.get());
    }
}

void AddMatchRecord(MName* type, const MatchRecord& record) {
    // The record is copied into a new blob, and equal records are appended again without a check
    // for duplicates.
    if (MList* entry = EntryOf(type)) {
        OPtr<Data> blob = NewMatchRecordData(&record);
        entry->Append(blob.get());
    }
}

int32_t MatchRecordCount(MName* type) {
    MList* entry = EntryOf(type);
    return entry ? std::max(0, entry->Count() - 2) : 0;
}

bool GetMatchRecord(MName* type, int32_t index, MatchRecord* out) {
    MList* entry = EntryOf(type);
    // Index 0 is list entry 2: a list of 4 entries accepts indexes 0 and 1.
    if (!entry || index < 0 || index + 2 >= entry->Count())
        return false;
    ReadMatchRecord(dynamic_cast<Data*>(entry->At(index + 2)), out);
    return true;
}

Data* NewMatchRecordData(const MatchRecord* record) {
    Data* blob = NewData(kMatchRecordBytes);
    const MatchRecord zero;
    // The new blob is handed to the caller, who has to hold it, as the callers here do with OPtr.
    blob->WriteBytes(0, kMatchRecordBytes, record ? record : &zero);
    return blob;
}

void ReadMatchRecord(const Data* blob, MatchRecord* out) {
    *out = MatchRecord{};
    // A null or too short blob leaves the zero record set above, so stale contents of *out do not
    // survive.
    if (blob && blob->GetByteCount() >= kMatchRecordBytes)
        blob->ReadBytes(0, kMatchRecordBytes, out);
}

bool GetDataTypeNames(MName* type, std::string* name, std::string* description) {
    MList* entry = EntryOf(type);
    if (!entry)
        return false;
    if (name)
        *name = std::string(type->GetText().substr(0, kNameLimit));
    if (description) {
        auto* text = dynamic_cast<MString*>(entry->At(0));
        *description = text ? std::string(text->GetText().substr(0, kNameLimit)) : std::string();
    }
    return true;
}

std::string GetDataTypeFilter(MName* type, bool primaryOnly) {
    std::string out;
    MList* entry = EntryOf(type);
    if (!entry)
        return out;
    if (primaryOnly) {
        MatchRecord primary;
        ReadMatchRecord(dynamic_cast<Data*>(entry->At(1)), &primary);
        const std::string pattern = PatternText(primary);
        if (!pattern.empty())
            AppendFilterPattern(out, pattern);
        return out;
    }
    bool first = true;
    for (int32_t i = 2; i < entry->Count(); ++i) {
        MatchRecord record;
        ReadMatchRecord(dynamic_cast<Data*>(entry->At(i)), &record);
        const std::string pattern = PatternText(record);
        if (pattern.empty())
            continue;
        // A flag and not the index decides on the separator, because empty patterns are skipped:
        // "tif", "" and "tiff" give "*.tif;*.tiff".
        if (!first)
            out += ';';
        AppendFilterPattern(out, pattern);
        first = false;
    }
    return out;
}

// Each field is tried over the whole registry before the next one, so a code C match in an early
// type beats a type code match in a later one. Codes are compared as whole values, not bit by bit.
MName* FindDataTypeByMatch(const MatchRecord& record, bool* byTypeCode) {
    if (byTypeCode)
        *byTypeCode = false;
    if (record.codeC)
        if (MName* found = FindDataTypeWith([&](const MatchRecord& r) { return r.codeC == record.codeC; }))
            return found;
    if (record.typeCode)
        if (MName* found = FindDataTypeWith([&](const MatchRecord& r) { return r.typeCode == record.typeCode; })) {
            if (byTypeCode)
                *byTypeCode = true;
            return found;
        }
    if (record.codeB)
        if (MName* found = FindDataTypeWith([&](const MatchRecord& r) { return r.codeB == record.codeB; }))
            return found;
    // A pattern such as "*.*" reduces to an empty key and is not searched; otherwise it would
    // match records that carry no pattern.
    const std::string key = PatternKey(record);
    if (!key.empty())
        if (MName* found = FindDataTypeWith([&](const MatchRecord& r) { return PatternKey(r) == key; }))
            return found;
    return nullptr;
}

std::string GetFileExtension(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string();
    // The dot counts towards the 7 characters: ".jpeg2000" becomes ".jpeg20", which
    // MatchRecordForPattern stores uncut.
    return std::string(path.substr(dot, kMatchPatternBytes - 1));
}

int16_t PasteSpecialIndexOfDataType(MName* type) {
    if (!type)
        return 13;
    // The keys are compared by pointer, which works because equal names are interned to one MName.
    const struct {
        MName* key;
        int16_t row;
    } rows[] = {
        {MNameIntern("DataTypeASCII"), 1},     {DataTypeItem(kDataTypeBitmap), 2},
        {DataTypeItem(kDataTypeWMF), 3},       {DataTypeItem(kDataTypeDIB), 4},
        {DataTypeItem(kDataTypeEPSDocument), 5}, {MNameIntern("DataTypeEPS"), 6},
        {MNameIntern("DataTypeRTF"), 11},      {MNameIntern("DataTypeIPTC"), 12},
        {DataTypeItem(kDataTypeEMF), 14},      {MNameIntern("DataTypeKVX3"), 16},
        {MNameIntern("DataTypePNG"), 17},      {MNameIntern("DataTypeKVX4"), 18},
    };
    for (const auto& r : rows)
        if (r.key && r.key == type)
            return r.row;
    return 13;
}

}  // namespace iw
