#include "Win/Panels/ColorLibraries.h"

#include <cstring>

#include "Core/Command/ColorCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfLoader.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Panels/ListPanel.h"
#include "platform/constants.h"
#include "platform/menu.h"

namespace iw {

namespace colorlibraries_detail {

constexpr int32_t kLibraryFolder = 3;
constexpr int32_t kNoLibraryList = 1060;

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The name of a fixed field: up to its first zero, cut at the field's end.
std::string FieldText(const uint8_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool NameTaken(MList* list, const std::string& name) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (ItemNameText(list->At(i)) == name)
            return true;
    return false;
}

}  // namespace colorlibraries_detail

namespace cbd = colorlibraries_detail;

bool HueshelfAvailable() {
    return static_cast<bool>(LoadHueshelf());
}

std::vector<std::string> LibraryDisplayNames() {
    std::vector<std::string> names;
    if (!HueshelfAvailable())
        return names;
    HueshelfWrapper wrapper;
    if (!wrapper.ReadLibraryFile(GetAppFolderPath(cbd::kLibraryFolder)))
        return names;
    for (int32_t i = 0; i < wrapper.GetLibraryCount() && i < kMaxLibraryMenuItems; ++i)
        names.push_back(wrapper.GetLibraryName(i));
    return names;
}

void AppendLibraryMenu(plat::MenuId menu) {
    if (!menu)
        return;
    const bool available = HueshelfAvailable();
    for (uint32_t item : {209u, 210u})
        plat::enableMenuItem(menu, item, plat::MF_BYCOMMAND | (available ? plat::MF_ENABLED : plat::MF_GRAYED));
    if (!available)
        return;
    // The items of an earlier opening go first.
    for (uint32_t id = 50000; id <= 50024; ++id)
        plat::deleteMenu(menu, id, plat::MF_BYCOMMAND);
    const std::vector<std::string> names = LibraryDisplayNames();
    plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
    if (names.empty()) {
        plat::appendMenu(menu, plat::MF_STRING, 50024, LoadListString(cbd::kNoLibraryList, 2));
        return;
    }
    for (size_t i = 0; i < names.size(); ++i)
        plat::appendMenu(menu, plat::MF_STRING, 50000 + i, names[i]);
}

int32_t ConvertLibraryRecords(const uint8_t* block, size_t bytes, int32_t count, MList* present, MList* out) {
    if (count < 0 || !out)
        return -1;
    if (count == 0)
        return 0;
    if (!block || static_cast<size_t>(count) > bytes / kLibraryColorRecordBytes)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = block + static_cast<size_t>(i) * kLibraryColorRecordBytes;
        const uint16_t kind = cbd::Word(r);
        const uint16_t rgbFirst = cbd::Word(r + 2);
        const uint16_t valid = cbd::Word(r + 4);
        if ((valid & 3) == 0)
            continue;
        std::string name = cbd::FieldText(r + kLibraryColorNameOffset, kLibraryColorNameField);
        const bool sixInk = (kind & 0x10) != 0;
        OPtr<Color6> color(NewColor6());
        const uint16_t rgb[3] = {cbd::Word(r + 20), cbd::Word(r + 22), cbd::Word(r + 24)};
        if (sixInk) {
            color->SetRGB(rgb[0], rgb[1], rgb[2]);
            if (name.rfind("HEX ", 0) == 0) {
                name = kSixInkLibraryPrefix + name.substr(4);
                auto ink = [r](int32_t at) { return static_cast<uint16_t>(std::min<int32_t>(r[at], 100) * 655.35); };
                color->SetSixInks(ink(13), ink(12), ink(15), ink(14), ink(17), ink(16));
            }
        }
        if (cbd::NameTaken(present, name) || cbd::NameTaken(out, name))
            continue;
        if (!sixInk) {
            const uint16_t cmyk[4] = {cbd::Word(r + 12), cbd::Word(r + 14), cbd::Word(r + 16), cbd::Word(r + 18)};
            const uint16_t type = static_cast<uint16_t>(kind & ~0x10);
            if ((valid & 2) && type != 32) {
                if (rgbFirst == 1)
                    color->SetRGB(rgb[0], rgb[1], rgb[2]);
                color->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
            } else {
                color->SetRGB(rgb[0], rgb[1], rgb[2]);
            }
            if (type == 1)
                color = color->ToSpotCopy();
        }
        OPtr<UString> text(NewUString(name.c_str()));
        const TagValue v = TagValue::Obj(text.get());
        color->PutTag(801, &v);
        out->Append(color.get());
    }
    return count;
}

std::vector<uint8_t> BuildExportRecords(MList* colors, int32_t* count) {
    std::vector<uint8_t> block;
    int32_t n = 0;
    for (int32_t i = 0; colors && i < colors->Count(); ++i) {
        auto* color = ObjectCast<Color6>(colors->At(i));
        if (!color || (color->GetModelFlags() & kColorModelSixInk))
            continue;
        uint8_t r[kLibraryColorRecordBytes] = {};
        const bool spot = color->IsSpot(nullptr);
        const bool rgb = (color->GetModelFlags() & kColorModelRGB) && !(color->GetModelFlags() & kColorModelCMYK);
        cbd::PutWord(r, spot ? 1 : rgb ? 32 : 2);
        cbd::PutWord(r + 2, spot || rgb ? 1 : 2);
        cbd::PutWord(r + 4, 3);
        uint16_t cmyk[4] = {}, values[3] = {};
        color->GetCMYK(cmyk);
        color->GetRGB(values);
        for (int32_t k = 0; k < 4; ++k)
            cbd::PutWord(r + 12 + 2 * k, cmyk[k]);
        for (int32_t k = 0; k < 3; ++k)
            cbd::PutWord(r + 20 + 2 * k, values[k]);
        const std::string name = ItemNameText(color).substr(0, 32);
        std::memcpy(r + kLibraryColorNameOffset, name.data(), name.size());
        block.insert(block.end(), r, r + kLibraryColorRecordBytes);
        ++n;
    }
    if (count)
        *count = n;
    return block;
}

bool ExportDocumentColors(DocMan* document, MList* colors) {
    int32_t count = 0;
    const std::vector<uint8_t> records = BuildExportRecords(colors, &count);
    if (!document || count == 0)
        return false;
    // Writing a library takes the module's own file dialog; without the
    // module there is nothing to write with.
    if (!HueshelfAvailable()) {
        ListPanelWarning(-1, "");
        return false;
    }
    ListPanelWarning(-1, "");
    return false;
}

bool LoadLibraryColorsForDocument(DocMan* document, int32_t index, const std::string& folder,
                                  const std::string& file) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    if (!list || !HueshelfAvailable() || (index < 0 && file.empty())) {
        ListPanelWarning(-1, "");
        return false;
    }
    try {
        HueshelfWrapper wrapper;
        const std::filesystem::path where = folder.empty() ? GetAppFolderPath(cbd::kLibraryFolder) : std::filesystem::path(folder);
        if (!wrapper.ReadLibraryFile(where) || index >= wrapper.GetLibraryCount()) {
            ListPanelWarning(-1, "");
            return false;
        }
        const int32_t library = index < 0 ? 0 : index;
        OPtr<MList> added(NewMList(classid::kColor6));
        for (int32_t j = 0; j < wrapper.GetColorCount(library); ++j) {
            OPtr<Color6> color(wrapper.GetColor(library, j));
            if (!color || cbd::NameTaken(list, ItemNameText(color.get())) || cbd::NameTaken(added.get(), ItemNameText(color.get())))
                continue;
            added->Append(color.get());
        }
        if (added->Count() == 0)
            return true;
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(document, CommandName(63), list, added.get(), -1));
        document->DoCommand(command.get());
        return true;
    } catch (const ExceptionRec&) {
        ListPanelWarning(-1, "");
        return false;
    }
}

}  // namespace iw
