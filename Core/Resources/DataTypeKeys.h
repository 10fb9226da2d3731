#pragma once
// The keys of the data types: the interned names of the language module's
// data-type list, by which readers, writers and files name their formats.

#include <cstdint>

namespace iw {

class MName;

// The language module's list of data-type keys (items 1 to 23).
inline constexpr int32_t kDataTypeList = 20120;
// Items of that list with a role of their own.
inline constexpr int32_t kDataTypeWMF = 1, kDataTypeBitmap = 2, kDataTypeDIB = 3, kDataTypeEPSDocument = 4,
                         kDataTypeEMF = 7, kDataTypeAnyContent = 17, kDataTypeProvisional = 18,
                         kDocumentWindowsKey = 20, kDataTypeListKey21 = 21, kColorSettingsKey = 23;
// The interned key of an item of the data-type list; null when the list has
// no text there.
MName* DataTypeItem(int32_t item);
// Interns items 1 to 18 (in the order 1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11-18).
void InternDataTypeItems();

}  // namespace iw
