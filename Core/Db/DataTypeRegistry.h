#pragma once
// The data types: every kind of file or clipboard data the program reads or
// writes is named by an interned name ("DataTypeIPTC"), kept here with a
// display description, a primary record and any number of match records by
// which a file is recognised (file type code, extension pattern and two
// further codes). The file dialogs build their filters from it, the reader
// lookup and the plug-in stream operations consult it.
//
// Stored form: one MQuickDict keyed by the interned name; each value an
// MList whose entry 0 is the description (MString), entry 1 the primary
// record and entries 2 on the match records, each a 24-byte Data blob
// laid out as MatchRecord.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

class Data;
class MName;
class MQuickDict;

inline constexpr int32_t kMatchRecordBytes = 24;
inline constexpr int32_t kMatchPatternBytes = 8;

// One match record (and the primary record, laid out alike). A code of 0 or
// an empty pattern never matches.
struct MatchRecord {
    uint32_t typeCode = 0;    // code A: the 32-bit file type code
    uint32_t unused = 0;      // not used by matching
    uint32_t codeB = 0;       // code B
    char pattern[kMatchPatternBytes] = {};  // "tif", ".tif" or "*.tif": at most 7 characters, NUL-ended
    uint32_t codeC = 0;       // code C: flag bits of the registering reader or writer
};
static_assert(sizeof(MatchRecord) == kMatchRecordBytes);
// A record of only the pattern (cut to 7 characters).
MatchRecord MatchRecordForPattern(std::string_view pattern);

// A new empty registry (the old one, if any, released).
void NewDataTypeRegistry();
// The dictionary (made empty on first use).
MQuickDict* GetDataTypeRegistry();
int32_t DataTypeCount();
// The data type registered index-th (0 the first); null outside.
MName* DataTypeAt(int32_t index);

// Interns the name and registers it with its name as the description and a
// zero primary record; null when it is registered already (the first entry
// stays) or the entry could not be made.
MName* RegisterDataType(std::string_view name);
// The interned name when it is registered; null otherwise.
MName* FindDataType(std::string_view name);
void SetDataTypeDescription(MName* type, std::string_view text);
// The primary record; false for an unregistered type.
bool GetDataTypeRecord(MName* type, MatchRecord* out);
void SetDataTypeRecord(MName* type, const MatchRecord& record);
void AddMatchRecord(MName* type, const MatchRecord& record);
// The match records of a type (not the primary one), in order.
int32_t MatchRecordCount(MName* type);
bool GetMatchRecord(MName* type, int32_t index, MatchRecord* out);

// A 24-byte blob holding the record (zeros for null). -108 without memory.
Data* NewMatchRecordData(const MatchRecord* record);
void ReadMatchRecord(const Data* blob, MatchRecord* out);

// The type's name and description, each cut to 260 characters (either may
// be null); false for an unregistered type.
bool GetDataTypeNames(MName* type, std::string* name, std::string* description);
// The filter text of a type: with primaryOnly the primary record's pattern
// ("*.tif"; "" when it has none), else every match record's pattern joined
// by ";" ("*.tif;*.tiff"). "" for an unregistered type.
std::string GetDataTypeFilter(MName* type, bool primaryOnly);
// The type with a match record that equals the record in one field, the
// fields tried in the order code C, type code, code B, pattern (each only
// when set in the record); the types are searched from the last registered
// to the first, so a later registration wins. *byTypeCode tells whether the
// type code matched. Patterns compare without "*", "." and ";" and without
// regard to case.
MName* FindDataTypeByMatch(const MatchRecord& record, bool* byTypeCode);

// From the last "." of the path on, cut to 7 characters; "" without one.
std::string GetFileExtension(std::string_view path);
// The row (from 1) of a clipboard data type in the Paste Special lists; 13
// for a type that has no row of its own.
int16_t PasteSpecialIndexOfDataType(MName* type);

}  // namespace iw
