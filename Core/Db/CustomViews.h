#pragma once
// Custom views: named draw modes, zooms and positions a document keeps in
// its "DocumentCustomViews" list, one text record (MString) per view:
//
//   <mode letter> <zoom> <x> <y> <name>
//
// The letter is "K" (draw mode 0), "L" (1), "P" (2), "A" (8) or "F" (9);
// any other mode is written as "P". The three numbers carry six fraction
// digits and always a "." as the decimal mark, whatever the locale. The
// fields are separated by single blanks; the name is the rest of the text
// and may hold blanks. A name read back is cut to 100 characters.
//
// A record that does not parse has no name and is never found by name.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class MList;
class MString;

inline constexpr size_t kMaxCustomViewName = 100;

// The record text of a view (the buffer is replaced).
void FormatCustomView(int16_t mode, Fixed zoom, Fixed x, Fixed y, std::string_view name, std::string* out);

// Reads a record text; false when the first letter is none of the five
// letters, a number or its ending blank is missing, or a number does not
// read (outputs already written keep their values). Each output may be
// null. The whole text is parsed, whatever its length.
bool ParseCustomView(std::string_view text, int16_t* mode, Fixed* zoom, FixedPoint* point, std::string* name);
inline bool ParseCustomViewText(std::string_view text, int16_t* mode, Fixed* zoom, FixedPoint* point,
                                std::string* name) {
    return ParseCustomView(text, mode, zoom, point, name);
}
// The same on a record; false for a null record.
bool ParseCustomViewRecord(const MString* record, int16_t* mode, Fixed* zoom, FixedPoint* point, std::string* name);
// The record's name (empty for a null or unreadable record).
void GetCustomViewName(const MString* record, std::string* name);

// The first record of the list whose name equals name exactly; null when
// none (or no list).
MString* FindCustomViewRecord(MList* list, std::string_view name);
// The same on the document's list.
MString* FindCustomView(DocMan* doc, std::string_view name);
// False when a view of that name exists (nothing changes); otherwise the
// new record is appended (index -1 or beyond the end) or inserted at the
// index. -108 when memory runs out.
bool AddCustomView(DocMan* doc, int32_t index, int16_t mode, Fixed zoom, Fixed x, Fixed y, std::string_view name);
// The view named name gets the values and newName (renamed in place); when
// none has that name the record is appended. False only without a list.
bool SetCustomView(DocMan* doc, std::string_view name, int16_t mode, Fixed zoom, Fixed x, Fixed y,
                   std::string_view newName);
// Removes the view of that name; false when there is none.
bool RemoveCustomView(DocMan* doc, std::string_view name);

}  // namespace iw
