/*
 * Keeps one process-wide dictionary from data type names to format name strings, held in a
 * function-local static together with a flag that says whether the built-in names were added.
 * Lookups go through the getter, which adds the four built-in names once; additions go to the bare
 * dictionary and do not trigger that fill. Resetting drops the dictionary and the flag together.
 */
#include "Core/Mutant/ClipFormatTable.h"

#include "Core/Db/ImageImport.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Object.h"

namespace iw {

namespace clipformattable_detail {

struct TableState {
    OPtr<MDict> table;
    bool filled = false;
};

TableState& State() {
    static TableState state;
    return state;
}

MDict* Table() {
    TableState& s = State();
    if (!s.table)
        s.table = OPtr<MDict>(NewMDict());
    return s.table.get();
}

bool AddName(MDict* table, MName* type, const std::string& name) {
    if (!table || !type || name.empty() || table->Contains(type))
        return false;
    OPtr<MString> value(NewMString(name));
    table->Set(type, value.get());
    return true;
}

}  // namespace clipformattable_detail

MDict* GetClipboardFormatTable() {
    using namespace clipformattable_detail;
    TableState& s = State();
    MDict* table = Table();
    if (!s.filled) {
        // Set by the getter alone, so a table that AddClipboardFormatName created first still gets
        // its built-in names here.
        s.filled = true;
        AddName(table, DataTypeTIFF(), "kPexCfFormat_TIFF");
        AddName(table, DataTypeLRG(), "kPexCfFormat_LRG");
        AddName(table, DataTypePNG(), "kPexCfFormat_PNG");
        AddName(table, DataTypeBMP(), "kPexCfFormat_BMP");
    }
    return table;
}

std::string ClipboardFormatName(MName* type) {
    Object* value = type ? GetClipboardFormatTable()->Lookup(type) : nullptr;
    auto* name = ObjectCast<MString>(value);
    return name ? name->GetString() : std::string();
}

bool AddClipboardFormatName(MName* type, const std::string& name) {
    return clipformattable_detail::AddName(clipformattable_detail::Table(), type, name);
}

void RegisterTranslationFormats() {
    (void)GetClipboardFormatTable();
}

void ResetClipboardFormatTable() {
    clipformattable_detail::TableState& s = clipformattable_detail::State();
    // Gives up this table's reference; a pointer taken from GetClipboardFormatTable earlier must
    // not be used after this.
    s.table.reset();
    s.filled = false;
}

}  // namespace iw
