// The colour-library wrapper against a module with canned records: the
// command blocks it sends, the libraries and colours it makes, and the
// module binding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfLoader.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "platform/sys.h"

namespace iw {
namespace {

// What the canned module remembers.
struct CannedCalls {
    // The fixture casts an untyped pointer from the module to this struct, so the order and types
    // of the fields must match the record the module keeps. Adding or moving a field on one side
    // alone would shift every value read after it.
    void* module = nullptr;
    int inits = 0;
    int lists = 0;
    int colorReads = 0;
    std::string lastFolder;
    std::string lastKey;
};

// Two steps up from the running executable and down again, so the result does not depend on the
// working directory: /b/tests/run gives /b/testmodules/hueshelf. The /proc link ties this to
// Linux.
std::filesystem::path ModuleFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "testmodules" / "hueshelf";
}

class HueshelfWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The first folder does not exist, so a successful load also shows that the search goes on
        // to the next folder.
        SetHueshelfFolders({"/nonexistent-folder", ModuleFolder()});
        binding = LoadHueshelf();
        // A fatal failure here keeps the test body from running, so the bodies can use calls
        // without a null check.
        ASSERT_TRUE(binding) << ModuleFolder();
        auto* lib = static_cast<plat::DynLib*>(binding.module);
        using CallsFn = const void* (*)();
        // The pointer leads into memory of the loaded module. It is fetched once, and later reads
        // through it see the current counts.
        calls = static_cast<const CannedCalls*>(lib->function<CallsFn>("CannedHueshelfCalls")());
    }
    void TearDown() override {
        // The folder list is process-wide, so it is emptied to keep this fixture's module out of
        // tests that run later.
        SetHueshelfFolders({});
        Runtime::Get().Reset();
    }
    HueshelfBinding binding;
    const CannedCalls* calls = nullptr;
};

// Gives the name stored in the colour itself. A colour whose library name is null or not a UString
// gives an empty string.
std::string LibraryName(Color6* color) {
    auto* name = ObjectCast<UString>(color->GetLibraryName());
    return name ? name->GetString() : std::string();
}

TEST_F(HueshelfWrapperTest, ModuleIsBoundOnceWithItsHandle) {
    EXPECT_EQ(calls->inits, 1);
    EXPECT_EQ(calls->module, binding.module);
    // A second load must hand back the existing binding: the same entry point, and an init count
    // still at 1.
    EXPECT_EQ(LoadHueshelf().mainEntry, binding.mainEntry);
    EXPECT_EQ(calls->inits, 1);
    // Selectors other than 6 do nothing; 3 is unknown.
    hueshelf::CommandBlock block;
    hueshelf::ResultPair result;
    block.result = &result;
    block.selector = 1;
    EXPECT_EQ(binding.mainEntry(&block), hueshelf::kOk);
    block.selector = 3;
    EXPECT_EQ(binding.mainEntry(&block), hueshelf::kUnsupported);
}

// Follows one read from the listing to the colours: one list call, then one colour read for each
// of the two libraries, in listing order, so the last key seen belongs to the second library.
TEST_F(HueshelfWrapperTest, LibrariesAndColoursOfAFolder) {
    HueshelfWrapper wrapper;
    const std::filesystem::path folder = "/colour/libs";
    ASSERT_TRUE(wrapper.ReadLibraryFile(folder));
    // The counts are compared as absolute numbers, which works only if the module starts from zero
    // in each test.
    EXPECT_EQ(calls->lists, 1);
    EXPECT_EQ(calls->colorReads, 2);
    EXPECT_EQ(calls->lastFolder, "/colour/libs");
    EXPECT_EQ(calls->lastKey, "HEXA.BCF");
    ASSERT_EQ(wrapper.GetLibraryCount(), 2);
    EXPECT_EQ(wrapper.GetLibraryName(0), "Inks");
    EXPECT_EQ(wrapper.GetLibraryName(1), "Hexachrome");

    // The record without values is skipped.
    ASSERT_EQ(wrapper.GetColorCount(0), 3);
    OPtr<Color6> spot(wrapper.GetColor(0, 0));
    // The OPtr holds a reference of its own, so the one GetColor handed over is dropped at once;
    // keeping it would leak the colour.
    spot->Release();  // GetColor retains for the caller
    auto* spotColor = ObjectCast<SpotColor6>(spot.get());
    ASSERT_NE(spotColor, nullptr);
    EXPECT_EQ(spotColor->GetSpotKind(), 0);
    SpotRecord screen;
    // With true the record is filled from the colour, which is why screen needs no initial value.
    spotColor->AccessScreen(&screen, true);
    EXPECT_EQ(screen.angle, -kFixedOne);
    EXPECT_EQ(wrapper.GetColorName(0, 0), "Spot Red");
    EXPECT_EQ(spot->GetName(), nullptr);  // library colours are unnamed

    OPtr<Color6> screenOnly(wrapper.GetColor(0, 1));
    screenOnly->Release();
    // Compared for equality rather than with a mask, so an extra model flag on a colour with only
    // screen values would fail.
    EXPECT_EQ(screenOnly->GetModelFlags(), kColorModelRGB);
    uint16_t rgb[3];
    screenOnly->GetRGB(rgb);
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 3), (std::vector<uint16_t>{100, 200, 300}));

    OPtr<Color6> both(wrapper.GetColor(0, 2));
    both->Release();
    EXPECT_EQ(both->GetModelFlags(), kColorModelRGB | kColorModelCMYK);
    uint16_t cmyk[4];
    both->GetCMYK(cmyk);
    EXPECT_EQ(std::vector<uint16_t>(cmyk, cmyk + 4), (std::vector<uint16_t>{10, 20, 30, 40}));

    // Six-ink "HEX " colours: renamed, percentages as 16-bit inks.
    ASSERT_EQ(wrapper.GetColorCount(1), 3);
    OPtr<Color6> hex(wrapper.GetColor(1, 0));
    hex->Release();
    // The wrapper's lookup and the name stored in the colour must agree after the renaming.
    EXPECT_EQ(wrapper.GetColorName(1, 0), "PANTONE HEXACHROME 123");
    EXPECT_EQ(LibraryName(hex.get()), "PANTONE HEXACHROME 123");
    uint16_t inks[6];
    hex->GetSixInks(inks);
    EXPECT_EQ(std::vector<uint16_t>(inks, inks + 6), (std::vector<uint16_t>{65535, 0, 0, 0, 0, 0}));
    OPtr<Color6> half(wrapper.GetColor(1, 1));
    half->Release();
    half->GetSixInks(inks);
    // Values are rounded to the nearest step: half of 65535 is 32767.5 and becomes 32768, one
    // percent is 655.35 and becomes 655.
    EXPECT_EQ(inks[3], 32768);
    EXPECT_EQ(inks[4], 655);
    OPtr<Color6> plain(wrapper.GetColor(1, 2));
    plain->Release();
    // The six-ink treatment is decided for each record, not for the library: this colour sits
    // beside the two above yet keeps its name and has no six-ink flag.
    EXPECT_EQ(plain->GetModelFlags() & kColorModelSixInk, 0);
    EXPECT_EQ(wrapper.GetColorName(1, 2), "Plain Six");

    // Out of range.
    EXPECT_EQ(wrapper.GetLibraryName(2), "");
    EXPECT_EQ(wrapper.GetColorCount(-1), 0);
    // Library 0 holds three colours, so index 3 is the first one past the end.
    EXPECT_EQ(wrapper.GetColor(0, 3), nullptr);
    EXPECT_EQ(wrapper.GetColorName(5, 0), "");
}

TEST_F(HueshelfWrapperTest, ThirtyLibrariesAreCutToTwentyFour) {
    HueshelfWrapper wrapper;
    ASSERT_TRUE(wrapper.ReadLibraryFile("/colour/thirty"));
    EXPECT_EQ(wrapper.GetLibraryCount(), kHueshelfMaxLibraries);
    EXPECT_EQ(wrapper.GetLibraryName(23), "Library 23");
    // The six libraries beyond the limit are dropped before their colours are asked for: 24 reads,
    // not 30, and the last key is that of index 23.
    EXPECT_EQ(calls->colorReads, kHueshelfMaxLibraries);
    EXPECT_EQ(calls->lastKey, "LIB23.ACF");
    // A folder the module's buffers cannot hold is not read.
    EXPECT_FALSE(wrapper.ReadLibraryFile(std::string(124, 'a')));
    // A refused read also clears what the previous one left, so the 24 libraries from above are
    // gone.
    EXPECT_EQ(wrapper.GetLibraryCount(), 0);
}

// Runs without the fixture and sets its own folders. If the fixture's tests ran earlier in the
// same process, the binding they made must not be reused here.
TEST(HueshelfLoaderTest, AbsentModulesBindNothing) {
    SetHueshelfFolders({"/nonexistent-a", "/nonexistent-b"});
    EXPECT_FALSE(LoadHueshelf());
    HueshelfWrapper wrapper;
    EXPECT_FALSE(wrapper.ReadLibraryFile("/colour/libs"));
    // A file of that name that is no module counts as absent.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "iw-hueshelf-notamodule";
    std::filesystem::create_directories(folder);
    { std::FILE* f = std::fopen((folder / kHueshelfModuleName).c_str(), "w"); std::fputs("text", f); std::fclose(f); }
    // The real module waits in the second folder, so the failure shows that the search ends at the
    // first file with the module's name, even when that file cannot be loaded.
    SetHueshelfFolders({folder, ModuleFolder()});
    EXPECT_FALSE(LoadHueshelf());
    std::filesystem::remove_all(folder);
    SetHueshelfFolders({});
}

// Damaged answers of the module: a listing whose count its block cannot
// hold is refused whole (no library, the conversion warning); a colour
// block too small for its count gives its library no colour and the
// warning, the other library reads as before.
TEST_F(HueshelfWrapperTest, BlocksTooSmallForTheirCountAreRefused) {
    HueshelfWrapper wrapper;
    EXPECT_FALSE(wrapper.ReadLibraryFile("/colour/short-list"));
    EXPECT_EQ(wrapper.GetLibraryCount(), 0);
    EXPECT_EQ(wrapper.GetLastWarning(), kHueshelfConversionError);
    // Once the listing is refused, no library's colours are requested.
    EXPECT_EQ(calls->colorReads, 0);

    // One damaged colour block does not fail the read as a whole. The result is still true, and
    // only the warning tells the caller that something was left out.
    ASSERT_TRUE(wrapper.ReadLibraryFile("/colour/short-colors"));
    EXPECT_EQ(wrapper.GetLastWarning(), kHueshelfConversionError);
    ASSERT_EQ(wrapper.GetLibraryCount(), 2);
    EXPECT_EQ(wrapper.GetColorCount(0), 0) << "the damaged block is not read";
    EXPECT_EQ(wrapper.GetColorCount(1), 3);

    ASSERT_TRUE(wrapper.ReadLibraryFile("/colour/libs"));
    // The warning belongs to the latest read: a good one sets it back to 0.
    EXPECT_EQ(wrapper.GetLastWarning(), 0);
}

TEST(HueshelfRecordTest, LibraryRecordsAreReadOnlyWithinTheirBlock) {
    using namespace hueshelf;
    // The zero fill matters: it ends the short name in the second record.
    std::vector<uint8_t> block(2 * kLibraryRecordBytes, 0);
    // The first record's fields are full to their ends: each is cut there.
    std::memset(block.data() + kLibraryNameOffset, 'N', kLibraryNameBytes);
    std::memset(block.data() + kLibraryKeyOffset, 'K', kLibraryKeyBytes);
    std::memcpy(block.data() + kLibraryRecordBytes + kLibraryNameOffset, "Two", 3);
    struct Case {
        const char* label;
        size_t bytes;
        int32_t count;
        int32_t warning;
        size_t libraries;
    };
    // The cases sit around the limit of two records. The huge count would overflow 32 bits if
    // multiplied by the record size, so it must be refused without wrapping to a small number.
    const Case cases[] = {
        {"whole block", block.size(), 2, 0, 2},
        {"fewer than the block holds", block.size(), 1, 0, 1},
        {"count past the block", block.size(), 3, kHueshelfConversionError, 0},
        {"block one byte short", block.size() - 1, 2, kHueshelfConversionError, 0},
        {"negative count", block.size(), -1, kHueshelfConversionError, 0},
        {"huge count", block.size(), 0x7FFFFFFF, kHueshelfConversionError, 0},
        {"empty", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Copied to a buffer of exactly the stated length, so a read past the end leaves the
        // allocation and a memory checker can report it.
        std::vector<std::unique_ptr<HueshelfInfo>> out;
        // The parser sees exactly the bytes it is told of.
        std::vector<uint8_t> exact(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.bytes));
        EXPECT_EQ(HueshelfWrapper::ParseLibraryRecords(exact.data(), exact.size(), c.count, &out), c.warning)
            << c.label;
        ASSERT_EQ(out.size(), c.libraries) << c.label;
        if (!out.empty()) {
            EXPECT_EQ(out[0]->GetName(), std::string(kLibraryNameBytes, 'N')) << c.label;
            EXPECT_EQ(out[0]->GetKey().size(), kLibraryKeyBytes) << c.label;
        }
        if (out.size() > 1) {
            EXPECT_EQ(out[1]->GetName(), "Two");
        }
    }
    std::vector<std::unique_ptr<HueshelfInfo>> out;
    // A null block is refused when records are claimed, whereas the empty case above, with a count
    // of 0, gives no warning.
    EXPECT_EQ(HueshelfWrapper::ParseLibraryRecords(nullptr, 0, 2, &out), kHueshelfConversionError);
}

TEST(HueshelfRecordTest, RecordsWithoutValuesGiveNoColour) {
    Runtime::Get().Reset();
    // All zero, so the valid byte is 0 and no colour is made. Setting that byte to 1 below is
    // enough to get one, though the colour values remain zero.
    uint8_t record[hueshelf::kColorRecordBytes] = {};
    EXPECT_EQ(HueshelfWrapper::MakeLibraryColor(record).get(), nullptr);
    // A name filling its whole field is cut at the field's end.
    record[hueshelf::kColorValidOffset] = 1;
    std::memset(record + hueshelf::kColorNameOffset, 'N', hueshelf::kColorNameBytes);
    OPtr<Color6> color = HueshelfWrapper::MakeLibraryColor(record);
    ASSERT_NE(color.get(), nullptr);
    EXPECT_EQ(LibraryName(color.get()), std::string(hueshelf::kColorNameBytes, 'N'));
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw
