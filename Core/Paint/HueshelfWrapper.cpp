/*
 * Reads a folder's colour libraries through a loaded module: one command lists the libraries, and
 * a further command per library fetches its colours. Each answer is a block of fixed-size records,
 * which is turned into owned objects here and then freed with std::free. A read replaces the
 * previous list, and the index-based getters answer from that list, so they give empty results
 * until ReadLibraryFile has filled it. The module binding is held just for the length of one read.
 */
#include "Core/Paint/HueshelfWrapper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"

namespace iw {

namespace hueshelfwrapper_detail {

inline constexpr TagId kTagName = 801;
inline constexpr TagId kTagLibraryName = 857;
inline constexpr char kHexPrefix[] = "HEX ";
inline constexpr char kHexName[] = "PANTONE HEXACHROME ";

uint16_t RecordWord(const uint8_t* record, size_t offset) {
    // Builds the word from single bytes, low byte first, so neither alignment nor the host's byte
    // order matters: bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

// A zero-terminated text of a field, read no further than the field.
std::string FieldText(const uint8_t* record, size_t offset, size_t bytes) {
    const auto* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, bytes));
}

// A six-ink percentage as a 16-bit ink.
uint16_t PercentInk(uint8_t percent) {
    // 50 percent gives 32768. 100 percent would give 65536, one more than 16 bits hold, so it and
    // anything above it is cut to 65535.
    return static_cast<uint16_t>(std::min<uint32_t>(uint32_t{percent} * 65536u / 100u, 65535u));
}

// The text of a name object (a UString); "" otherwise.
std::string NameText(Object* name) {
    if (auto* text = ObjectCast<UString>(name))
        return text->GetString();
    return {};
}

}  // namespace hueshelfwrapper_detail

ClrInfo::ClrInfo(Color6* color) : color_(color) {
    // This reference belongs to the ClrInfo and is given back in the destructor; the caller's own
    // reference is untouched.
    RetainObj(color_);
}

ClrInfo::~ClrInfo() {
    ReleaseObj(color_);
}

// Either of the two low validity bits makes the record usable. Bit 1 selects the CMYK words unless
// the type is kColorTypeRGB; the other accepted records take the RGB words. The caller has to make
// sure a whole record is readable, since no length is passed.
OPtr<Color6> HueshelfWrapper::MakeLibraryColor(const uint8_t* record) {
    using namespace hueshelfwrapper_detail;
    using namespace hueshelf;
    const uint16_t valid = RecordWord(record, kColorValidOffset);
    if ((valid & 3) == 0)
        return {};
    const uint16_t type = RecordWord(record, kColorTypeOffset);
    const bool sixInk = (type & 0xFF & kColorTypeSixInk) != 0;
    std::string name = FieldText(record, kColorNameOffset, kColorNameBytes);
    bool hexachrome = false;
    uint16_t inks[6] = {};
    if (sixInk && name.compare(0, 4, kHexPrefix) == 0) {
        hexachrome = true;
        name = kHexName + name.substr(4);
        // C, M in the word at 12 (high byte, low byte), then Y, K and
        // orange, green.
        for (int w = 0; w < 3; ++w) {
            // In these records each byte is a percentage of its own: a first word of 0x3219 holds
            // 50 and 25, giving inks 32768 and 16384.
            const uint16_t word = RecordWord(record, kColorCMYKOffset + 2 * static_cast<size_t>(w));
            inks[2 * w] = PercentInk(static_cast<uint8_t>(word >> 8));
            inks[2 * w + 1] = PercentInk(static_cast<uint8_t>(word & 0xFF));
        }
    }
    const uint16_t rgb[3] = {RecordWord(record, kColorRGBOffset), RecordWord(record, kColorRGBOffset + 2),
                             RecordWord(record, kColorRGBOffset + 4)};
    OPtr<Color6> color(NewColor6());
    if ((valid & 2) && type != kColorTypeRGB) {
        if (RecordWord(record, kColorRGBAlsoOffset) == 1)
            color->SetRGB(rgb[0], rgb[1], rgb[2]);
        color->SetCMYK(RecordWord(record, kColorCMYKOffset), RecordWord(record, kColorCMYKOffset + 2),
                       RecordWord(record, kColorCMYKOffset + 4), RecordWord(record, kColorCMYKOffset + 6));
    } else {
        color->SetRGB(rgb[0], rgb[1], rgb[2]);
    }
    if (hexachrome)
        color->SetSixInks(inks[0], inks[1], inks[2], inks[3], inks[4], inks[5]);
    // The library name is set after this step so that it lands on the copy being returned, not on
    // the colour it replaces.
    if (type == kColorTypeSpot)
        color = color->ToSpotCopy();
    OPtr<UString> libraryName(NewUString(name.c_str()));
    color->SetLibraryName(libraryName.get());
    color->Update();
    return color;
}

int32_t HueshelfWrapper::ParseLibraryRecords(const uint8_t* block, size_t bytes, int32_t count,
                                             std::vector<std::unique_ptr<HueshelfInfo>>* out) {
    using namespace hueshelf;
    if (!out)
        return kHueshelfConversionError;
    out->clear();
    // Accepted before the block is looked at, so a null block with no records is a success.
    if (count == 0)
        return 0;
    // Dividing the size cannot overflow as multiplying the count could. The claimed count is
    // tested before the cap at 24: 2544 bytes hold 24 records, so a claim of 30 is refused.
    if (count < 0 || !block || static_cast<size_t>(count) > bytes / kLibraryRecordBytes)
        return kHueshelfConversionError;
    count = std::min(count, kHueshelfMaxLibraries);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = block + static_cast<size_t>(i) * kLibraryRecordBytes;
        out->push_back(std::make_unique<HueshelfInfo>(
            hueshelfwrapper_detail::FieldText(record, kLibraryNameOffset, kLibraryNameBytes),
            hueshelfwrapper_detail::FieldText(record, kLibraryKeyOffset, kLibraryKeyBytes)));
    }
    return 0;
}

hueshelf::ResultPair HueshelfWrapper::Run(int32_t subCommand, char* path) {
    using namespace hueshelf;
    ResultPair result;
    PathParameter parameter{path};
    CommandBlock block;
    block.selector = kSelectorColorLibrary;
    block.subCommand = subCommand;
    block.parameters = &parameter;
    block.parameterBytes = subCommand == kAllColors ? static_cast<int32_t>(sizeof parameter) : 0;
    block.result = &result;
    block.resultBytes = static_cast<int32_t>(sizeof result);
    // The command block points at locals of this function, so the module gets valid pointers only
    // for the length of this call.
    const auto status = static_cast<int16_t>(binding_.mainEntry(&block));
    if (status != kOk || result.count <= 0) {
        // A failing call may still have left a block, and the caller gets an empty result instead
        // of it, so it is freed here; std::free accepts null.
        std::free(result.block);
        return {};
    }
    return result;
}

bool HueshelfWrapper::ReadLibraryFile(const std::filesystem::path& folder) {
    using namespace hueshelf;
    Clear();
    lastWarning_ = 0;
    binding_ = LoadHueshelf();
    if (!binding_)
        return false;
    const std::string text = folder.string();
    // A folder that does not fit the module's buffers is not read.
    if (text.empty() || text.size() > kPathPairFolderMax) {
        binding_ = {};
        return false;
    }
    try {
        char folderBuffer[kFolderBufferBytes] = {};
        std::memcpy(folderBuffer, text.data(), text.size());
        ResultPair listed = Run(kListLibraries, folderBuffer);
        std::unique_ptr<void, void (*)(void*)> listBlock(listed.block, std::free);
        lastWarning_ = ParseLibraryRecords(static_cast<const uint8_t*>(listed.block), listed.bytes, listed.count,
                                           &libraries_);
        listBlock.reset();

        for (auto& library : libraries_) {
            char pair[kPathPairBytes] = {};
            std::memcpy(pair, text.data(), text.size());
            const std::string& key = library->GetKey();
            // The folder sits at the start of the pair and the key at its fixed offset. The last
            // byte is kept zero, so a key too long for its field is cut but still terminated.
            std::memcpy(pair + kPathPairFileOffset, key.data(),
                        std::min(key.size(), kPathPairBytes - kPathPairFileOffset - 1));
            ResultPair colors = Run(kAllColors, pair);
            std::unique_ptr<void, void (*)(void*)> colorBlock(colors.block, std::free);
            const auto* records = static_cast<const uint8_t*>(colors.block);
            // A colour block too small for its count is refused whole: the
            // library keeps no colour and the read reports the warning.
            if (records && static_cast<size_t>(colors.count) > colors.bytes / kColorRecordBytes) {
                lastWarning_ = kHueshelfConversionError;
                continue;
            }
            for (int32_t j = 0; records && j < colors.count; ++j) {
                OPtr<Color6> color(MakeLibraryColor(records + static_cast<size_t>(j) * kColorRecordBytes));
                // ClrInfo retains the colour, so it outlives the OPtr that goes at the end of this
                // pass. Records that give no colour are skipped, so colour indices need not match
                // record positions.
                if (color)
                    library->Colors().push_back(std::make_unique<ClrInfo>(color.get()));
            }
        }
    } catch (...) {
        // Libraries read before the exception stay in the list; only the binding is dropped.
        binding_ = {};
        throw;
    }
    binding_ = {};
    return !libraries_.empty();
}

std::string HueshelfWrapper::GetLibraryName(int32_t i) const {
    if (i < 0 || i >= GetLibraryCount())
        return {};
    return libraries_[static_cast<size_t>(i)]->GetName();
}

int32_t HueshelfWrapper::GetColorCount(int32_t i) const {
    if (i < 0 || i >= GetLibraryCount())
        return 0;
    return static_cast<int32_t>(libraries_[static_cast<size_t>(i)]->Colors().size());
}

const ClrInfo* HueshelfWrapper::Info(int32_t i, int32_t j) const {
    // GetColorCount gives 0 for a bad library index, so this one test covers both indices.
    if (j < 0 || j >= GetColorCount(i))
        return nullptr;
    return libraries_[static_cast<size_t>(i)]->Colors()[static_cast<size_t>(j)].get();
}

Color6* HueshelfWrapper::GetColor(int32_t i, int32_t j) const {
    const ClrInfo* info = Info(i, j);
    if (!info)
        return nullptr;
    RetainObj(info->GetColor());
    return info->GetColor();
}

std::string HueshelfWrapper::GetColorName(int32_t i, int32_t j) const {
    using namespace hueshelfwrapper_detail;
    const ClrInfo* info = Info(i, j);
    if (!info)
        return {};
    try {
        Color6* color = info->GetColor();
        std::string name = NameText(color->GetName());
        if (name.empty())
            name = NameText(color->GetLibraryName());
        if (name.size() > kHueshelfNameMax)
            name.resize(kHueshelfNameMax);
        return name;
    } catch (const ExceptionRec&) {
        return {};
    }
}

}  // namespace iw
