/*
 * Stores and finds a document's named views as text records, with one formatter and one parser
 * that must agree on the layout. Finding, adding, changing and removing all go through a linear
 * search that parses each record until a name matches. A missing document or block turns into a
 * null list and then into "not found", so the public functions answer null or false without checks
 * of their own.
 */
#include "Core/Db/CustomViews.h"

#include <charconv>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"

namespace iw {

namespace customviews_detail {

// Mode 2 has no case of its own and takes the default. A mode outside the five is therefore not
// kept: 5 is written as "P" and reads back as 2.
char LetterOfMode(int16_t mode) {
    switch (mode) {
        case 0: return 'K';
        case 1: return 'L';
        case 8: return 'A';
        case 9: return 'F';
        default: return 'P';
    }
}

// On an unknown letter the output is left untouched.
bool ModeOfLetter(char letter, int16_t* mode) {
    switch (letter) {
        case 'A': *mode = 8; return true;
        case 'F': *mode = 9; return true;
        case 'K': *mode = 0; return true;
        case 'L': *mode = 1; return true;
        case 'P': *mode = 2; return true;
        default: return false;
    }
}

// Six fraction digits, "." as the mark: the value a "%f" of the 16.16
// number as a double gives in the C locale.
void AppendNumber(std::string& out, Fixed v) {
    // The longest text a 16.16 number can give is "-32768.000000", 13 characters, so the
    // conversion cannot run out of room and its error code needs no test.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v) / 65536.0,
                                std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

MList* ListOf(DocMan* doc) {
    if (!doc)
        return nullptr;
    Block* block = doc->AccessBlock();
    return block ? block->GetCustomViews() : nullptr;
}

int32_t IndexOfName(MList* list, std::string_view name) {
    if (!list)
        return -1;
    std::string recordName;
    for (int32_t i = 0; i < list->Count(); ++i) {
        // The cast is unchecked, so the list must hold nothing but MString records or nulls. Nulls
        // and unreadable records are passed over.
        auto* record = static_cast<MString*>(list->At(i));
        if (!record || !ParseCustomViewRecord(record, nullptr, nullptr, nullptr, &recordName))
            continue;
        if (recordName == name)
            return i;
    }
    return -1;
}

}  // namespace customviews_detail

void FormatCustomView(int16_t mode, Fixed zoom, Fixed x, Fixed y, std::string_view name, std::string* out) {
    // Building in a local string lets name be a view into *out. Mode 1, zoom 0x10000, x 0, y
    // 0x8000 and name "Detail A" give "L 1.000000 0.000000 0.500000 Detail A".
    std::string text;
    text.reserve(40 + name.size());
    text.push_back(customviews_detail::LetterOfMode(mode));
    for (Fixed v : {zoom, x, y}) {
        text.push_back(' ');
        customviews_detail::AppendNumber(text, v);
    }
    text.push_back(' ');
    text.append(name);
    *out = std::move(text);
}

bool ParseCustomView(std::string_view text, int16_t* mode, Fixed* zoom, FixedPoint* point, std::string* name) {
    int16_t m = 0;
    if (text.empty() || !customviews_detail::ModeOfLetter(text[0], &m))
        return false;
    if (mode)
        *mode = m;
    // Numbers start after the letter and its blank. In "L 1.000000 0.000000 0.500000 Detail A" the
    // blanks ending the three numbers are at 10, 19 and 28, which leaves pos at 29, the start of
    // the name.
    size_t pos = 2;
    for (int field = 0; field < 3; ++field) {
        if (pos > text.size())
            return false;
        size_t blank = text.find(' ', pos);
        if (blank == std::string_view::npos)
            return false;
        std::string_view token = text.substr(pos, blank - pos);
        Fixed v = 0;
        int32_t used = 0;
        // The number must use up its whole token, so "1.5x" is refused, and so is the empty token
        // between two blanks in a row.
        if (token.empty() || !TextToValue(token, &v, &used) || used != static_cast<int32_t>(token.size()))
            return false;
        if (field == 0 && zoom)
            *zoom = v;
        else if (field == 1 && point)
            point->x = v;
        else if (field == 2 && point)
            point->y = v;
        pos = blank + 1;
    }
    if (name) {
        // pos is at most the text's length here, so a record that ends right after the third
        // number's blank gives an empty name.
        std::string_view rest = text.substr(pos);
        if (rest.size() > kMaxCustomViewName)
            rest = rest.substr(0, kMaxCustomViewName);
        name->assign(rest);
    }
    return true;
}

bool ParseCustomViewRecord(const MString* record, int16_t* mode, Fixed* zoom, FixedPoint* point, std::string* name) {
    if (!record)
        return false;
    return ParseCustomView(record->GetText(), mode, zoom, point, name);
}

void GetCustomViewName(const MString* record, std::string* name) {
    name->clear();
    if (record && !ParseCustomViewRecord(record, nullptr, nullptr, nullptr, name))
        name->clear();
}

// The record returned still belongs to the list; a caller that needs it after a removal must
// retain it.
MString* FindCustomViewRecord(MList* list, std::string_view name) {
    int32_t i = customviews_detail::IndexOfName(list, name);
    return i < 0 ? nullptr : static_cast<MString*>(list->At(i));
}

MString* FindCustomView(DocMan* doc, std::string_view name) {
    return FindCustomViewRecord(customviews_detail::ListOf(doc), name);
}

bool AddCustomView(DocMan* doc, int32_t index, int16_t mode, Fixed zoom, Fixed x, Fixed y, std::string_view name) {
    MList* list = customviews_detail::ListOf(doc);
    if (!list || FindCustomViewRecord(list, name))
        return false;
    std::string text;
    FormatCustomView(mode, zoom, x, y, name, &text);
    OPtr<MString> record(NewMString(text));
    // With three records, 0 to 2 insert before that record, while -1 and 3 append.
    if (index < 0 || index >= list->Count())
        list->Append(record.get());
    else
        list->InsertAt(index, record.get());
    return true;
}

bool SetCustomView(DocMan* doc, std::string_view name, int16_t mode, Fixed zoom, Fixed x, Fixed y,
                   std::string_view newName) {
    MList* list = customviews_detail::ListOf(doc);
    if (!list)
        return false;
    std::string text;
    FormatCustomView(mode, zoom, x, y, newName, &text);
    if (MString* record = FindCustomViewRecord(list, name)) {
        // The same MString takes the new text, so the view keeps its place in the list and
        // pointers to the record stay good.
        record->SetCString(text);
        return true;
    }
    OPtr<MString> record(NewMString(text));
    list->Append(record.get());
    return true;
}

bool RemoveCustomView(DocMan* doc, std::string_view name) {
    MList* list = customviews_detail::ListOf(doc);
    int32_t i = customviews_detail::IndexOfName(list, name);
    if (i < 0)
        return false;
    list->RemoveAt(i);
    return true;
}

}  // namespace iw
