/*
 * Moves colours between a document's colour list and library files by way of the separate Hueshelf
 * module. Every request goes through Run, which loads the module, fills a command block and keeps
 * the other windows disabled during the call. Libraries are known to menus and lists by their
 * position in the module's listing, which ReadLibraryColors asks for again to find the file.
 * Colours travel as fixed-size records: ConvertLibraryRecords reads them into a temporary list
 * that one command adds to the document, and BuildExportRecords writes the same layout. Result
 * blocks are owned by the caller and released with std::free.
 */
#include "Win/Panels/ColorLibraries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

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
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/HueshelfLoader.h"
#include "Core/Paint/HueshelfProtocol.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Panels/ListPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace colorlibraries_detail {

constexpr int32_t kLibraryFolder = 3;
constexpr int32_t kNoLibraryList = 1060;
constexpr uint32_t kOtherLibraryItem = 50024;

// Low byte first, put together byte by byte, so neither the alignment of the record nor the byte
// order of the machine matters: 0x34 0x12 reads as 0x1234. PutWord is its inverse.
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

// An exact comparison, so names that differ only in case count as different. A null list holds no
// names.
bool NameTaken(MList* list, const std::string& name) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (ItemNameText(list->At(i)) == name)
            return true;
    return false;
}

std::string LibraryFolderText() {
    return GetAppFolderPath(kLibraryFolder).string();
}

// The other windows stay disabled while the module works (it may show
// windows of its own).
class ModalModuleRun {
public:
    // The depth is noted before the windows are disabled. The destructor enables them only if the
    // depth is still above that mark, so a level already undone during the run is not undone
    // twice.
    ModalModuleRun() : depth_(ModalDisableDepth()) { ModalDisableWindows(0, true, true); }
    ~ModalModuleRun() {
        if (ModalDisableDepth() > depth_)
            ModalDisableWindows(0, false);
    }
    ModalModuleRun(const ModalModuleRun&) = delete;
    ModalModuleRun& operator=(const ModalModuleRun&) = delete;

private:
    size_t depth_;
};

// Runs one request of the colour-library commands; the module's status.
int16_t Run(int32_t subCommand, void* parameters, int32_t parameterBytes, hueshelf::ResultPair* result) {
    // A module that cannot be loaded is reported as an ordinary failed status, so callers have one
    // failure path.
    const HueshelfBinding binding = LoadHueshelf();
    if (!binding)
        return static_cast<int16_t>(hueshelf::kFailed);
    hueshelf::CommandBlock block;
    block.selector = hueshelf::kSelectorColorLibrary;
    block.subCommand = subCommand;
    block.parameters = parameters;
    block.parameterBytes = parameterBytes;
    block.result = result;
    block.resultBytes = result ? static_cast<int32_t>(sizeof *result) : 0;
    // Lives until the entry point has returned, so the windows come back only after the module's
    // work is done.
    ModalModuleRun modal;
    return static_cast<int16_t>(binding.mainEntry(&block));
}

using Block = std::unique_ptr<void, void (*)(void*)>;

}  // namespace colorlibraries_detail

namespace cbd = colorlibraries_detail;

bool HueshelfAvailable() {
    return static_cast<bool>(LoadHueshelf());
}

bool ListLibraries(const std::string& folder, std::vector<LibraryEntry>* out) {
    if (!out || !HueshelfAvailable())
        return false;
    // Without the module the caller's vector is left as it was; every later failure leaves it
    // empty.
    out->clear();
    // A folder the module's buffers cannot take is an error, not a cut path.
    if (folder.empty() || folder.size() > kLibraryFolderMax)
        return false;
    // The zero fill ends the copied path, which requires kLibraryFolderMax to stay below
    // kFolderBufferBytes.
    char buffer[hueshelf::kFolderBufferBytes] = {};
    std::memcpy(buffer, folder.data(), folder.size());
    hueshelf::PathParameter parameter{buffer};
    hueshelf::ResultPair result;
    const int16_t status = cbd::Run(hueshelf::kListLibraries, &parameter, 0, &result);
    // Takes the block before the status is looked at, so it is freed on the failure paths as well.
    cbd::Block owned(result.block, std::free);
    if (status != hueshelf::kOk)
        return false;
    // The count comes from the module and is checked against the bytes it delivered. Negative
    // counts go first, because the cast would make them huge, and dividing the bytes avoids a
    // product that could overflow. With records of 100 bytes, 250 bytes allow a count of 2 and
    // refuse 3.
    if (result.count < 0 || (result.count > 0 && !result.block) ||
        static_cast<size_t>(result.count) > result.bytes / hueshelf::kLibraryRecordBytes)
        return false;
    const auto* records = static_cast<const uint8_t*>(result.block);
    for (int32_t i = 0; i < result.count; ++i) {
        const uint8_t* r = records + static_cast<size_t>(i) * hueshelf::kLibraryRecordBytes;
        out->push_back({cbd::FieldText(r + hueshelf::kLibraryNameOffset, hueshelf::kLibraryNameBytes),
                        cbd::FieldText(r + hueshelf::kLibraryKeyOffset, hueshelf::kLibraryKeyBytes)});
    }
    return true;
}

// Keeps the order of ListLibraries, so a name's position here is the index ReadLibraryColors
// expects. Empty when the listing fails.
std::vector<std::string> LibraryDisplayNames() {
    std::vector<std::string> names;
    std::vector<LibraryEntry> entries;
    if (!ListLibraries(cbd::LibraryFolderText(), &entries))
        return names;
    for (size_t i = 0; i < entries.size() && i < size_t(kMaxLibraryMenuItems); ++i)
        names.push_back(entries[i].name);
    return names;
}

void AppendLibraryMenu(plat::MenuId menu) {
    if (!menu)
        return;
    // The two fixed items are enabled or greyed before the early return, so they are right without
    // the module too.
    const bool available = HueshelfAvailable();
    for (uint32_t item : {209u, 210u})
        plat::enableMenuItem(menu, item, plat::MF_BYCOMMAND | (available ? plat::MF_ENABLED : plat::MF_GRAYED));
    if (!available)
        return;
    // The items of an earlier opening go first, with their separator.
    bool had = false;
    // Goes through the whole id range, since the earlier opening may have had more libraries than
    // this one. The deletion has to stand left of the ||: the other way round, the first success
    // would stop all further deletions.
    for (uint32_t id = 50000; id <= cbd::kOtherLibraryItem; ++id)
        had = plat::deleteMenu(menu, id, plat::MF_BYCOMMAND) || had;
    if (had) {
        // With its items gone, the separator is the last entry again. It has id 0, which does not
        // single it out, so it is deleted by position, and only if the last entry really has that
        // id.
        const int32_t last = plat::menuItemCount(menu) - 1;
        if (last >= 0 && plat::menuItemId(menu, last) == 0)
            plat::deleteMenu(menu, uint32_t(last), plat::MF_BYPOSITION);
    }
    const std::vector<std::string> names = LibraryDisplayNames();
    plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
    if (names.empty()) {
        plat::appendMenu(menu, plat::MF_STRING, cbd::kOtherLibraryItem, LoadListString(cbd::kNoLibraryList, 2));
        return;
    }
    // The id carries the library's position: 50000 is the first in the listing, 50003 the fourth.
    for (size_t i = 0; i < names.size(); ++i)
        plat::appendMenu(menu, plat::MF_STRING, 50000 + i, names[i]);
}

void FillLibraryChoice(plat::WindowId control) {
    if (!control)
        return;
    plat::send(control, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    std::vector<std::string> names = LibraryDisplayNames();
    // The control gets one explaining entry rather than none, so item 0 exists to be selected; in
    // that case it stands for no library.
    if (names.empty())
        names.push_back(LoadListString(cbd::kNoLibraryList, 2));
    for (const std::string& name : names)
        plat::send(control, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    plat::send(control, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
}

// Answers the number of records looked at, including those skipped, or -1 for input that cannot be
// used. The refusals come before the loop, so a refused block appends nothing to the output list.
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
        // Neither of the two low bits set means the record has no usable colour values.
        if ((valid & 3) == 0)
            continue;
        std::string name = cbd::FieldText(r + kLibraryColorNameOffset, kLibraryColorNameField);
        const bool sixInk = (kind & 0x10) != 0;
        OPtr<Color6> color(NewColor6());
        const uint16_t rgb[3] = {cbd::Word(r + 20), cbd::Word(r + 22), cbd::Word(r + 24)};
        if (sixInk) {
            color->SetRGB(rgb[0], rgb[1], rgb[2]);
            // The prefix is exchanged before the duplicate check below, which has to see the name
            // the colour will carry in the document.
            if (name.rfind("HEX ", 0) == 0) {
                name = kSixInkLibraryPrefix + name.substr(4);
                // The inks are single bytes in percent, capped at 100 and scaled to 16 bits: 50
                // gives 32767.5, cut to 32767. They are taken in swapped pairs, 13 before 12, 15
                // before 14 and 17 before 16.
                auto ink = [r](int32_t at) { return static_cast<uint16_t>(std::min<int32_t>(r[at], 100) * 655.35); };
                color->SetSixInks(ink(13), ink(12), ink(15), ink(14), ink(17), ink(16));
            }
        }
        // Checking the output list as well makes the first of two equal names within one block
        // win.
        if (cbd::NameTaken(present, name) || cbd::NameTaken(out, name))
            continue;
        if (!sixInk) {
            const uint16_t cmyk[4] = {cbd::Word(r + 12), cbd::Word(r + 14), cbd::Word(r + 16), cbd::Word(r + 18)};
            const uint16_t type = static_cast<uint16_t>(kind & ~0x10);
            // Follows what BuildExportRecords writes. A process colour (2, 2, 3) gets only its
            // CMYK values; a spot colour (1, 1, 3) gets RGB, then CMYK, then becomes a spot copy;
            // an RGB colour (32, 1, 3) takes the other branch. A record without bit 2 in its third
            // word also falls back to RGB.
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
        // The name is attached last because ToSpotCopy may have put another object in color.
        OPtr<UString> text(NewUString(name.c_str()));
        const TagValue v = TagValue::Obj(text.get());
        color->PutTag(801, &v);
        out->Append(color.get());
    }
    return count;
}

// Called by the module while a read request runs. It first asks which messages are supported, then
// has colours converted for display; 0 means yes or done, -1 no or failed.
int16_t LibraryConversionCallback(int32_t message, void* parameter, void* result) {
    using namespace hueshelf;
    if (message == kIsMessageSupported) {
        const auto* asked = static_cast<const int32_t*>(parameter);
        return asked && (*asked == kConvertToDisplayRGB || *asked == kIsMessageSupported) ? 0 : -1;
    }
    if (message != kConvertToDisplayRGB)
        return -1;
    const auto* request = static_cast<const ConversionRequest*>(parameter);
    auto* answer = static_cast<ConversionResult*>(result);
    if (!request || !answer || !request->entries || request->count == 0 || request->count == 1)
        return -1;
    // Passed to the module through the answer and not freed here, hence the C allocator rather
    // than new.
    auto* block = static_cast<uint8_t*>(std::calloc(request->count, kConvertedEntryBytes));
    if (!block)
        return -1;
    const bool holdsRGB = (request->flags & 1) != 0;
    for (uint16_t i = 0; i < request->count; ++i) {
        const uint8_t* in = request->entries + size_t(i) * kConversionEntryBytes;
        uint8_t* out = block + size_t(i) * kConvertedEntryBytes;
        // Copies the start of the entry, so everything but the RGB words at bytes 14 to 19 carries
        // over. A converted entry must therefore have at least 20 bytes and be no longer than an
        // incoming one. Entries flagged as RGB already are finished here.
        std::memcpy(out, in, kConvertedEntryBytes);
        if (holdsRGB)
            continue;
        const uint16_t cmyk[4] = {cbd::Word(in + 6), cbd::Word(in + 8), cbd::Word(in + 10), cbd::Word(in + 12)};
        uint16_t rgb[3] = {};
        ColorToDisplayRGB(cmyk, rgb);
        for (int k = 0; k < 3; ++k)
            cbd::PutWord(out + 14 + 2 * k, rgb[k]);
    }
    answer->block = block;
    return 0;
}

// An index from 0 up picks a library from the standard folder and ignores folder and file. A
// negative index reads the named file, from the standard folder if none is given.
bool ReadLibraryColors(int32_t index, const std::string& folder, const std::string& file, MList* present,
                       MList* out) {
    if (!out || !HueshelfAvailable() || index >= kMaxLibraryMenuItems)
        return false;
    std::string where = cbd::LibraryFolderText();
    std::string name = file;
    if (index < 0) {
        if (!folder.empty())
            where = folder;
        if (name.empty())
            return false;
    } else {
        std::vector<LibraryEntry> entries;
        if (!ListLibraries(where, &entries) || size_t(index) >= entries.size())
            return false;
        name = entries[size_t(index)].file;
    }
    // Folder and file must fit the module's path record whole.
    if (where.empty() || where.size() > kLibraryFolderMax ||
        name.size() >= hueshelf::kPathPairBytes - hueshelf::kPathPairFileOffset)
        return false;
    // Folder at the start, file name at its fixed offset, each ended by the zeros left around it;
    // the size checks above keep room for them.
    char pair[hueshelf::kPathPairBytes] = {};
    std::memcpy(pair, where.data(), where.size());
    std::memcpy(pair + hueshelf::kPathPairFileOffset, name.data(), name.size());
    hueshelf::ReadRequest request;
    request.pathPair = pair;
    request.convert = &LibraryConversionCallback;
    hueshelf::ResultPair result;
    const int16_t status = cbd::Run(hueshelf::kPickColors, &request, int32_t(sizeof request), &result);
    cbd::Block owned(result.block, std::free);
    if (status != hueshelf::kOk)
        return false;
    // Zero colours is a success; only a block that cannot be used makes the reading fail.
    return ConvertLibraryRecords(static_cast<const uint8_t*>(result.block), result.bytes, result.count, present,
                                 out) >= 0;
}

bool LoadLibraryColorsForDocument(DocMan* document, int32_t index, const std::string& folder,
                                  const std::string& file) {
    // The position after the last library stands for choosing a file. The chooser comes back here
    // with index -1, so this branch is not taken a second time.
    if (index == kMaxLibraryMenuItems)
        return ChooseAndLoadLibraryFile(document);
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    try {
        // Colours are gathered in a list of their own; the document's list serves only to spot
        // names already in use. A reading that fails halfway therefore leaves the document
        // unchanged.
        OPtr<MList> added(NewMList(classid::kColor6));
        if (!list || !ReadLibraryColors(index, folder, file, list, added.get())) {
            ListPanelWarning(-1, "");
            return false;
        }
        // All the names were already there or the library was empty: a success, but no command is
        // run for a change that does not exist.
        if (added->Count() == 0)
            return true;
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(document, CommandName(kUndoNewItem), list, added.get(), -1));
        document->DoCommand(command.get());
        return true;
    } catch (const ExceptionRec&) {
        ListPanelWarning(-1, "");
        return false;
    }
}

// Writes the layout ConvertLibraryRecords reads. Six-ink colours and entries that are no Color6
// are left out, so the count can be smaller than the list's.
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
        // Spot wins over the colour model: a spot colour defined in RGB is still written as 1. A
        // colour with both RGB and CMYK flags is written as 2.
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
        // Cut to 32 bytes, which the name field must be able to hold. The record starts zeroed, so
        // a shorter name is ended by what follows it.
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
    // Nothing to export is answered quietly; the failures after this point also show a warning.
    if (!document || count == 0)
        return false;
    const std::string folder = cbd::LibraryFolderText();
    if (!HueshelfAvailable() || folder.empty() || folder.size() > kLibraryFolderMax) {
        ListPanelWarning(-1, "");
        return false;
    }
    // The host's block of records, freed by the host after the request.
    cbd::Block block(std::malloc(records.size()), std::free);
    if (!block) {
        ListPanelWarning(-1, "");
        return false;
    }
    std::memcpy(block.get(), records.data(), records.size());
    // The request holds only pointers, so path and block have to live until Run returns.
    std::string path = folder;
    hueshelf::WriteRequest request;
    request.folder = path.data();
    request.records = block.get();
    request.count = count;
    if (cbd::Run(hueshelf::kCreateLibrary, &request, int32_t(sizeof request), nullptr) != hueshelf::kOk) {
        ListPanelWarning(-1, "");
        return false;
    }
    return true;
}

namespace {
LibraryFileChooser& TheLibraryFileChooser() {
    static LibraryFileChooser chooser;
    return chooser;
}
}  // namespace

void SetLibraryFileChooser(LibraryFileChooser chooser) {
    TheLibraryFileChooser() = std::move(chooser);
}

bool ChooseAndLoadLibraryFile(DocMan* document) {
    const LibraryFileChooser& chooser = TheLibraryFileChooser();
    std::string path;
    if (chooser) {
        // The same guard as ModalModuleRun, but closed again before the loading starts, since Run
        // disables the windows for itself.
        const size_t depth = ModalDisableDepth();
        ModalDisableWindows(0, true, true);
        path = chooser();
        if (ModalDisableDepth() > depth)
            ModalDisableWindows(0, false);
        // Cancelled: nothing to import, nothing to warn about.
        if (path.empty())
            return false;
    }
    // "/a/b/c.x" splits into "/a/b" and "c.x". A bare file name leaves the folder empty, which
    // means the standard library folder. With no chooser installed both parts are empty, and the
    // loading ends in its usual warning.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return LoadLibraryColorsForDocument(document, -1, folder, file);
}

}  // namespace iw
