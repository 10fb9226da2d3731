/*
 * Turns items of the language module's data-type list into interned names. A list that cannot be
 * loaded and an item without text both end as a null key, not as an exception.
 */
#include "Core/Resources/DataTypeKeys.h"

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Resources/AppResources.h"

namespace iw {

MName* DataTypeItem(int32_t item) {
    std::string text;
    try {
        text = LoadListString(kDataTypeList, item);
    } catch (const ExceptionRec&) {
        // Without the language module's list the item names nothing.
    }
    return text.empty() ? nullptr : MNameIntern(text);
}

void InternDataTypeItems() {
    for (int32_t item : {1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11, 12, 13, 14, 15, 16, 17, 18})
        DataTypeItem(item);
}

}  // namespace iw
