/*
 * Keeps the used ids as a bit map and creates the records that go with them. Ids become bit
 * numbers by subtracting the base.
 */
#include "Win/Framework/MenuIds.h"

#include <new>

namespace iw {

bool MIDDict::IsUsed(int32_t id) const {
    if (!InRange(id))
        return false;
    // With base 256, id 2310 is bit 2054, which is bit 6 of byte 256.
    const int32_t bit = id - base_;
    return (bits_[size_t(bit / 8)] >> (bit % 8)) & 1;
}

bool MIDDict::Free(int32_t id) {
    if (!InRange(id))
        return false;
    const int32_t bit = id - base_;
    bits_[size_t(bit / 8)] &= uint8_t(~(1u << (bit % 8)));
    return true;
}

int32_t MIDDict::Allocate() {
    // With 2048 reserved ids the search starts at byte 2049 / 8 = 256, so the first id given out
    // is 256 + 2048 = 2304.
    for (size_t byte = size_t(reserved_ + 1) / 8; byte < bits_.size(); ++byte) {
        if (bits_[byte] == 0xFF)
            continue;
        for (int bit = 0; bit < 8; ++bit)
            if (!((bits_[byte] >> bit) & 1)) {
                bits_[byte] |= uint8_t(1u << bit);
                return base_ + int32_t(byte) * 8 + bit;
            }
    }
    return 0;
}

void MIDDict::GetRange(int32_t* base, int32_t* reserved) const {
    if (base)
        *base = base_;
    if (reserved)
        *reserved = reserved_;
}

bool MIDDict::MarkUsed(int32_t id) {
    // A second mark of the same id fails, which lets the caller notice duplicates.
    if (!InRange(id) || IsUsed(id))
        return false;
    const int32_t bit = id - base_;
    bits_[size_t(bit / 8)] |= uint8_t(1u << (bit % 8));
    return true;
}

void MIDDict::Init(int32_t classId, int32_t base, int32_t reserved) {
    Object::Init(classId);
    base_ = base;
    reserved_ = reserved;
    bits_.fill(0);
}

MIDDict* NewMIDDict(int32_t base, int32_t reserved) {
    auto* dict = new MIDDict();
    dict->Init(MIDDict::kClassId, base, reserved);
    return dict;
}

// The wanted enable state is not touched here, so it also survives Reset.
void MMItem::Init(int16_t kind, int32_t parentId, intptr_t data, plat::MenuId menu, intptr_t command) {
    kind_ = kind;
    parentId_ = parentId;
    data_ = data;
    menu_ = menu;
    command_ = command;
}

MMItem* NewMMItem() {
    auto* item = new MMItem();
    item->Object::Init(MMItem::kClassId);
    return item;
}

}  // namespace iw
