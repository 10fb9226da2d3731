/*
 * Ties clipboard formats to the program's data types and their conversion preferences, and fills
 * the preferred format lists for reading and writing. The named formats are registered once into a
 * state kept by Runtime. Rows() and RegisteredClipFormat() trigger that registration themselves,
 * so lookups work whichever function is called first. Lookups search the table from Rows() by
 * format or by type, with the Illustrator format and the EPS type handled apart from it.
 */
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/ClipPng.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/Writer.h"
#include "Win/Shell/IwApp.h"
#include "platform/clipboard.h"
#include "platform/constants.h"

namespace iw {

namespace clipformats_detail {

// The data type list (item numbers of list 20120) and the registered items
// of list 20155.
constexpr int32_t kDataTypeList = 20120;
constexpr int32_t kMetafileType = 1, kBitmapType = 2, kDibType = 3, kEpsPreviewType = 4, kEnhMetafileType = 7;
// Registration order: the private marker comes between items 4 and 10.
constexpr std::array<int32_t, 6> kNamedItemsBeforeMarker = {1, 2, 3, 8, 9, 4};
constexpr std::array<int32_t, 2> kNamedItemsAfterMarker = {10, 11};
constexpr int32_t kRtfItem = 1, kEpsItem = 2, kNativeItem = 3, kIllustratorItem = 4, kPngItem = 8, kLrgItem = 9,
                  kKvx3Item = 10, kKvx4Item = 11;

struct ClipFormatState : RuntimeState {
    bool registered = false;
    // Indexed directly by item number, so 12 slots are needed for item 11. Slots 0, 5, 6 and 7 are
    // never registered and stay 0.
    std::array<uint32_t, 12> named{};  // by item of list 20155
    uint32_t privateFormat = 0;
};
ClipFormatState& TheClipFormatState() {
    return Runtime::Get().State<ClipFormatState>();
}

// Null when the list has no text for the item. BuildClipFormatOrder skips such types, and
// DataTypeToClipFormat refuses null before searching, so a row with a null type is never matched
// by type.
MName* ListType(int32_t item) {
    const std::string name = LoadListString(kDataTypeList, item);
    return name.empty() ? nullptr : MNameIntern(name);
}

MName* Type(std::string_view name) {
    return MNameIntern(name);
}

// One row of the table: the format, its data type, and its two
// preferences (empty: the row has none of that kind).
struct Row {
    // Zero for a named format that has no registration; RowOfFormat refuses 0 so that such rows
    // are not found by format.
    uint32_t format;
    MName* type;
    // Both views point at string literals, so a copied row stays valid after the table it came
    // from is gone.
    std::string_view exitPref;
    std::string_view readPref;
};

// Built anew on each call, after making sure the named formats are registered. Rows may share
// preferences: the native, KVX3 and KVX4 rows all follow the IW pair.
std::array<Row, 13> Rows() {
    RegisterClipFormats();
    const ClipFormatState& st = TheClipFormatState();
    return {{
        {plat::CF_TEXT, Type("DataTypeASCII"), "OnExitConvertToASCII", "OnReadConvertToASCII"},
        {plat::CF_BITMAP, ListType(kBitmapType), "OnExitConvertToBitmap", "OnReadConvertToBitmap"},
        {plat::CF_METAFILEPICT, ListType(kMetafileType), "OnExitConvertToMetafile", "OnReadConvertToMetafile"},
        {plat::CF_DIB, ListType(kDibType), "OnExitConvertToDIB", "OnReadConvertToDIB"},
        {plat::CF_ENHMETAFILE, ListType(kEnhMetafileType), "OnExitConvertToEnhancedMetafile",
         "OnReadConvertToEnhancedMetafile"},
        {st.named[kRtfItem], Type("DataTypeRTF"), "OnExitConvertToRTF", "OnReadConvertToRTF"},
        {st.named[kEpsItem], ListType(kEpsPreviewType), "OnExitConvertToEPS", "OnReadConvertToEPS"},
        {st.named[kNativeItem], Type("DataTypeIPTC"), "OnExitConvertToIW", "OnReadConvertToIW"},
        {st.named[kIllustratorItem], Type("DataTypeIllustrator3"), "OnExitConvertToEPS", "OnReadConvertToEPS"},
        {st.named[kPngItem], Type("DataTypePNG"), "OnExitConvertToPNG", "OnReadConvertToPNG"},
        {st.named[kLrgItem], Type("DataTypeLRG"), "", "OnReadConvertToLRG"},
        {st.named[kKvx3Item], Type("DataTypeKVX3"), "OnExitConvertToIW", "OnReadConvertToIW"},
        {st.named[kKvx4Item], Type("DataTypeKVX4"), "OnExitConvertToIW", "OnReadConvertToIW"},
    }};
}

std::optional<Row> RowOfFormat(uint32_t format) {
    // Without this test, 0 would match the first row whose format was not registered.
    if (format == 0)
        return std::nullopt;
    for (const Row& r : Rows())
        if (r.format == format)
            return r;
    return std::nullopt;
}

}  // namespace clipformats_detail

void RegisterClipFormats() {
    using namespace clipformats_detail;
    ClipFormatState& st = TheClipFormatState();
    if (st.registered)
        return;
    // Set before the work, so a nested call returns at once. It also means there is no second
    // attempt: an item whose name was empty stays 0.
    st.registered = true;
    const auto registerItem = [&st](int32_t item) {
        uint32_t& format = st.named[static_cast<size_t>(item)];
        if (format != 0)
            return;
        std::string name = LoadListString(kClipFormatNameList, item);
        // Longer names are cut to the limit before registration, so the shortened name is the one
        // registered.
        if (name.size() > kMaxClipFormatNameChars)
            name.resize(kMaxClipFormatNameChars);
        format = name.empty() ? 0 : plat::registerClipboardFormat(name);
    };
    // The resulting order is items 1, 2, 3, 8, 9, 4, the private marker, then 10 and 11.
    for (int32_t item : kNamedItemsBeforeMarker)
        registerItem(item);
    if (st.privateFormat == 0)
        st.privateFormat = plat::registerClipboardFormat(kPrivateClipFormatName);
    for (int32_t item : kNamedItemsAfterMarker)
        registerItem(item);
}

void BuildClipFormatOrder(bool write) {
    using namespace clipformats_detail;
    BlackBoard* app = GetAppBoard();
    if (!app)
        return;
    // The list is refilled in place, so it must already be on the board; if it is missing, nothing
    // is done.
    auto* preferred = ObjectCast<MList>(app->Lookup(MNameIntern(write ? "PBPrefWriteFormat" : "PBPrefReadFormat")));
    if (!preferred)
        return;
    // May be null, in which case the preferred list ends up holding the native type alone.
    auto* available = ObjectCast<MList>(app->Lookup(MNameIntern(write ? "PBElemWriteTypes" : "PBReadTypes")));
    preferred->RemoveAll();
    // The native type goes first without being checked against the available types or the writers.
    preferred->Append(Type("DataTypeIPTC"));
    std::vector<MName*> order;
    if (write)
        order = {ListType(kEnhMetafileType), ListType(kMetafileType), ListType(kBitmapType), ListType(kDibType),
                 Type("DataTypeEPS"), Type("DataTypeRTF"), Type("DataTypeASCII"), Type("DataTypePNG"),
                 Type("DataTypeKVX3"), Type("DataTypeKVX4")};
    else
        order = {Type("DataTypeKVX4"), Type("DataTypeKVX3"), Type("DataTypeLRG"), Type("DataTypePNG"),
                 ListType(kEpsPreviewType), Type("DataTypeEPS"), Type("DataTypeRTF"), ListType(kEnhMetafileType),
                 Type("DataTypeASCII"), ListType(kMetafileType), ListType(kBitmapType), ListType(kDibType)};
    const std::array<MName*, 4> pictures = {ListType(kEnhMetafileType), ListType(kMetafileType),
                                            ListType(kBitmapType), ListType(kDibType)};
    // Types written by writers are kept only while one of their writers
    // writes: a promise no writer can keep is never offered. The pictures
    // are drawn by the clipboard itself.
    const auto writable = [&pictures](MName* type) {
        // Pictures and types ClipboardDrawsPNG accepts pass without a writer, since they need
        // none.
        if (std::find(pictures.begin(), pictures.end(), type) != pictures.end() || ClipboardDrawsPNG(type))
            return true;
        // No writer list, or no writer in it whose format is built, leaves the type out.
        MList* writers = WritersFor(type);
        for (int32_t i = 0; writers && i < writers->Count(); ++i)
            if (auto* writer = dynamic_cast<Writer*>(writers->At(i)); writer && writer->IsFormatBuilt())
                return true;
        return false;
    };
    // Keeps the fixed order and drops what is not available. With ASCII and PNG available, reading
    // gives IPTC, PNG, ASCII; writing gives IPTC, ASCII, PNG, provided both are writable.
    for (MName* type : order)
        if (type && available && available->IndexOf(type) >= 0 && (!write || writable(type)))
            preferred->Append(type);
}

uint32_t RegisteredClipFormat(int32_t item) {
    RegisterClipFormats();
    const clipformats_detail::ClipFormatState& st = clipformats_detail::TheClipFormatState();
    // Item 0 stands for the private marker, which is free to use because slot 0 of the named
    // formats is never filled.
    if (item == 0)
        return st.privateFormat;
    // Negative items and those from 12 up give 0, the same answer as an unregistered slot such as
    // 5.
    if (item < 0 || item >= static_cast<int32_t>(st.named.size()))
        return 0;
    return st.named[static_cast<size_t>(item)];
}

uint32_t PrivateClipFormat() {
    return RegisteredClipFormat(0);
}

uint32_t DataTypeToClipFormat(MName* type) {
    // The Illustrator type has a row but is refused here; TransferClipFormat reaches its format
    // through the EPS type instead.
    if (!type || type == MNameIntern("DataTypeIllustrator3"))
        return 0;
    for (const clipformats_detail::Row& r : clipformats_detail::Rows())
        if (r.type == type)
            return r.format;
    return 0;
}

MName* ClipFormatToDataType(uint32_t format) {
    using namespace clipformats_detail;
    // The Illustrator format is reported as EPS, not as the type in its row, which mirrors
    // TransferClipFormat. The test for 0 keeps an unregistered Illustrator item from matching
    // format 0.
    if (format != 0 && format == RegisteredClipFormat(kIllustratorItem))
        return MNameIntern("DataTypeEPS");
    const std::optional<Row> row = RowOfFormat(format);
    return row ? row->type : nullptr;
}

bool ExitConvertEnabled(uint32_t format) {
    using namespace clipformats_detail;
    const std::optional<Row> row = RowOfFormat(format);
    // An empty preference means no conversion in this direction: the LRG row can be read but is
    // never converted on exit.
    if (!row || row->exitPref.empty())
        return false;
    // PNG depends on the DIB and bitmap preferences, both of which must be on; the one in its row
    // is not consulted.
    if (format == RegisteredClipFormat(kPngItem))
        return GetPrefBool("OnExitConvertToDIB") && GetPrefBool("OnExitConvertToBitmap");
    // Illustrator needs its own switch on as well as the EPS preference it shares with the EPS
    // row.
    if (format == RegisteredClipFormat(kIllustratorItem))
        return GetPrefBool("PostIllToClipBoardWithEPS") && GetPrefBool("OnExitConvertToEPS");
    return GetPrefBool(row->exitPref);
}

bool ReadConvertEnabled(uint32_t format) {
    using namespace clipformats_detail;
    const std::optional<Row> row = RowOfFormat(format);
    if (!row || row->readPref.empty())
        return false;
    // Illustrator again needs two preferences. PNG has no special case on reading and follows its
    // row.
    if (format == RegisteredClipFormat(kIllustratorItem))
        return GetPrefBool("PostIllToClipBoardWithEPS") && GetPrefBool("OnReadConvertToEPS");
    return GetPrefBool(row->readPref);
}

uint32_t TransferClipFormat(MName* type) {
    // EPS is carried under the Illustrator format; other types take their table format, and null
    // gives 0.
    if (type && type == MNameIntern("DataTypeEPS"))
        return RegisteredClipFormat(clipformats_detail::kIllustratorItem);
    return DataTypeToClipFormat(type);
}

uint32_t ClipFormatIfExitConverted(MName* type) {
    const uint32_t format = DataTypeToClipFormat(type);
    // Zero covers both cases: the type has no format, or its exit conversion is switched off.
    return format != 0 && ExitConvertEnabled(format) ? format : 0;
}

}  // namespace iw
