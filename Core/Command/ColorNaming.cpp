/*
 * Builds colour names, looks colours up by name and converts between 16-bit components,
 * percentages and bytes. MakeColorName picks a text from the kind of colour, tests it against the
 * list and falls back on MakeUniqueColorName when another colour has it. The RTF table functions
 * share one layout of four bytes an entry, which the adding and the reading side must both keep.
 */
#include "Core/Command/ColorNaming.h"

#include <algorithm>

#include "Core/Db/DocMan.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"
#include "Core/Object/PackedArray.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/AppShell.h"
#include "Core/Paint/ColorListFind.h"
#include "Core/Resources/TemplateText.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace colornaming_detail {

std::string NameOf(Color6* c) { return c ? c->GetNameText() : std::string(); }

// The keeper is skipped by identity, so a colour being renamed does not clash with its own present
// name. A null list has no names taken.
bool NameTaken(MList* list, const std::string& name, Color6* keeper) {
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* c = ObjectCast<Color6>(list->At(i));
        if (c && c != keeper && NameOf(c) == name)
            return true;
    }
    return false;
}

UString* NewName(const std::string& text) {
    UString* s = NewUString();
    s->SetCString(text);
    return s;
}

// Inks and tints run 0..65535 for 0..100 %, rounded to the nearest percent
// (the tints' renaming reads names the same way): a full ink is 100.
int32_t Percent(uint16_t v) { return int32_t((int64_t(v) * 100 + 32767) / 65535); }

}  // namespace colornaming_detail

// Rounds on the remainder to stay in integers: 32768 gives quotient 127 and remainder 32895, more
// than half of 65535, so 128; 32767 leaves 32640 and stays 127. The largest product, 65535 x 255,
// fits 32 bits.
int32_t ColorByteOf(uint16_t v) {
    uint32_t n = uint32_t(v) * 255u, q = n / 65535u, r = n % 65535u;
    return int32_t(2 * r > 65535u ? q + 1 : q);
}

UString* MakeUniqueColorName(MList* list, const std::string& text) {
    // The bare text is not tried here; callers have already found it taken. The list is finite, so
    // some counter is free.
    for (int32_t n = 1;; ++n) {
        std::string name = FillTemplate("%s-%d", {text, n});
        if (!colornaming_detail::NameTaken(list, name, nullptr))
            return colornaming_detail::NewName(name);
    }
}

UString* MakeColorName(MList* list, Color6* color, const std::string& suffix, Color6* keeper) {
    namespace cn = colornaming_detail;
    if (!color)
        return nullptr;
    std::string name;
    // A library name wins over the colour's kind and is used as it stands, without the suffix.
    if (auto* suggested = ObjectCast<UString>(color->GetLibraryName())) {
        name = suggested->GetString();
    } else if (color->IsTint()) {
        Color6* base = color->GetBaseColor();
        std::string baseName = cn::NameOf(base);
        // An unnamed base gets an automatic name for this text only; the base itself is not
        // renamed. The test against the colour itself stops endless recursion on a tint that is
        // its own base.
        if (baseName.empty() && base && base != color) {
            OPtr<UString> made(MakeColorName(list, base, "", nullptr));
            baseName = made ? made->GetString() : std::string();
        }
        // A tint of 32768 on a base named "Sky" gives "50% Sky".
        name = FillTemplate("%d%c ", {cn::Percent(color->GetTint()), "%"}) + baseName + suffix;
    } else if ((color->GetModel() & kColorModelRGB) && !(color->GetModel() & kColorModelCMYK)) {
        uint16_t rgb[3];
        color->GetRGB(rgb);
        name = FillTemplate(LoadLanguageListString(kColorNameList, kRgbNameItem),
                            {ColorByteOf(rgb[0]), ColorByteOf(rgb[1]), ColorByteOf(rgb[2])}) +
               suffix;
    } else {
        uint16_t cmyk[4];
        color->GetCMYK(cmyk);
        name = FillTemplate(LoadLanguageListString(kColorNameList, kCmykNameItem),
                            {cn::Percent(cmyk[0]), cn::Percent(cmyk[1]), cn::Percent(cmyk[2]), cn::Percent(cmyk[3])}) +
               suffix;
    }
    if (cn::NameTaken(list, name, keeper))
        return MakeUniqueColorName(list, name);
    return cn::NewName(name);
}

Color6* FindColorByName(MList* list, Object* name) {
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* c = ObjectCast<Color6>(list->At(i));
        if (!c)
            continue;
        Object* own = c->GetName();
        // Two null names match, so a null name finds the first unnamed colour; Compare runs only
        // when both names exist.
        if (own == name || (own && name && own->Compare(name) == 0))
            return c;
    }
    return nullptr;
}

Color6* FindColorVariant(MList* list, Color6* color) { return ListFindOrRenameUnique(list, color); }

MList* CurrentDocColorList() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<MList>(doc->FindValue("ColorList")) : nullptr;
}

Handle NewRtfColorTable() { return PackedArray::New(64, 64, 4, kPackedArrayHeaderSize); }

void AddRtfColor(Handle table, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t entry[4] = {red, green, blue, 0};
    PackedArray::Append(table, entry);
}

void GetRtfColorCMYK(Handle table, int32_t index, uint16_t out[4]) {
    if (!table || index < 0 || index >= PackedArray::Count(table)) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 65535;
        return;
    }
    const uint8_t* e = PackedArray::Data(table) + size_t(index) * 4;
    // 257 x 255 is 65535, so a byte spans the full ink range exactly. For (200, 100, 50) the inks
    // are 14135, 39835 and 52685; the smallest becomes black, leaving (0, 25700, 38550, 14135).
    uint16_t c = uint16_t(65535 - 257 * e[0]), m = uint16_t(65535 - 257 * e[1]), y = uint16_t(65535 - 257 * e[2]);
    uint16_t k = std::min({c, m, y});
    out[0] = uint16_t(c - k);
    out[1] = uint16_t(m - k);
    out[2] = uint16_t(y - k);
    out[3] = k;
}

void FreeRtfColorTable(Handle table) { PackedArray::Free(table); }

}  // namespace iw
