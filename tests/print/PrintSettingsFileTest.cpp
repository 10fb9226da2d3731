// The print settings file: lines written from the layout are read into the
// settings by each tag's kind; comments, unknown tags and a file that
// stops half way; every kept tag written and read back; and the preset
// comparison and default preset.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "platform/sys.h"
#include "print/PrintDoc.h"
#include "support/TestPaths.h"

namespace iw::print_settings_file_test {
namespace {

using namespace printtag;

// Each test gets one PrintDoc and a scratch folder of its own. SetUp resets the runtime before the
// document is created, and TearDown releases the document before the runtime is reset again, so no
// object made under one runtime state is still held in the next.
class PrintSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // Process id and test name together keep parallel test processes, and the tests within one
        // process, from sharing a folder. A process id of 4711 would give
        // iw_prp_4711_LinesSetTagsByKind.
        folder = std::filesystem::temp_directory_path() /
                 ("iw_prp_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        settings = PrintDoc::Create(nullptr, nullptr, false, false, false);
    }
    void TearDown() override {
        settings = nullptr;
        std::error_code ec;
        // The error_code overload reports a failed removal in ec instead of throwing, so a
        // leftover folder can't break the teardown before the runtime is reset.
        std::filesystem::remove_all(folder, ec);
        Runtime::Get().Reset();
    }
    // Binary mode keeps "\r\n" and "\n" exactly as the test spells them. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before the path is returned.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A tag with no object, or with one that isn't an MString, also comes back as an empty string.
    // Callers that must tell a missing text from an empty one have to look at the object itself.
    std::string Text(TagId id) {
        auto* s = ObjectCast<MString>(GetTagObject(settings.get(), id));
        return s ? s->GetString() : std::string();
    }
    std::filesystem::path folder;
    OPtr<PrintDoc> settings;
};

TEST_F(PrintSettingsFileTest, LinesSetTagsByKind) {
    // Both tags start with values that differ from the file's, so the checks can tell whether a
    // line was applied: the scale must still be 0x8000 afterwards, while the tiling must have
    // moved from 0 to the file's 2.
    PutTagFixed(settings.get(), kScaleX, 0x8000);
    PutTagInt(settings.get(), kTiling, 0);
    // The lines mix "\r\n" with a bare "\n" and include a blank line, an empty value and an
    // unknown tag, none of which may fail the read. 655360 is a raw 16.16 number: 655360 / 65536 =
    // 10.
    const std::string path = File("a.prp",
                                  "% (15386) (1) a comment with parentheses\r\n"
                                  "(15386) (0)\r\n"
                                  "(15202) (7)\r\n"
                                  "(15380) (65536)\r\n"
                                  "(15427) (2)\r\n"
                                  "(15420) (655360)\r\n"
                                  "(15305) (Letter (small))\r\n"
                                  "(15353) (/ppd/My (old PPDs/x.ppd)\n"
                                  "\r\n"
                                  "(15441) ()\r\n"
                                  "(99999) (12)\r\n");
    // A text is stored first so that the empty value in the file has something to replace. Without
    // it the later check for "" would pass even if the line were ignored.
    PutTagString(settings.get(), kTransferName, "Posterize");
    ASSERT_TRUE(settings->ReadSettings(path));
    EXPECT_FALSE(GetTagBool(settings.get(), kSeparations)) << "the comment line is skipped";
    EXPECT_TRUE(GetTagBool(settings.get(), kCropMarks)) << "any non-zero number is on";
    EXPECT_EQ(GetTagFixed(settings.get(), kScaleX), 0x8000) << "the scale is not kept in the file";
    EXPECT_EQ(GetTagInt(settings.get(), kTiling), kTilingAuto);
    EXPECT_EQ(GetTagFixed(settings.get(), kOverlap), 10 * 65536);
    EXPECT_EQ(Text(kPaperName), "Letter (small)");
    // The opening parenthesis inside this value has no partner, yet the whole text is expected. A
    // value therefore ends at the closing parenthesis that ends the line, not where parentheses
    // balance.
    EXPECT_EQ(Text(kDescriptionChoice), "/ppd/My (old PPDs/x.ppd");
    EXPECT_EQ(Text(kTransferName), "");
}

TEST_F(PrintSettingsFileTest, BrokenFileLeavesSettingsAlone) {
    // Each text opens with a valid line that would switch separations on, followed by a broken
    // one. A reader that applied lines as it went would fail here: the whole file has to parse
    // before any tag changes. 4294967296 is 2^32, which would become 0 if it were cut to 32 bits.
    struct Case {
        const char* label;
        const char* text;
    } cases[] = {
        {"no fields", "(15386) (1)\r\n15202 1\r\n"},
        {"tag not a number", "(15386) (1)\r\n(x15202) (1)\r\n"},
        {"value not a number", "(15386) (1)\r\n(15427) (two)\r\n"},
        {"unclosed tag", "(15386) (1)\r\n(15427 (2)\r\n"},
        {"value past 32 bits", "(15386) (1)\r\n(15420) (4294967296)\r\n"},
        {"cut after the tag", "(15386) (1)\r\n(15420) "},
    };
    for (const Case& c : cases) {
        // Switched off again for each case, so a value that slipped through in one case isn't
        // reported against the next.
        PutTagBool(settings.get(), kSeparations, false);
        EXPECT_FALSE(settings->ReadSettings(File("bad.prp", c.text))) << c.label;
        EXPECT_FALSE(GetTagBool(settings.get(), kSeparations)) << c.label << ": nothing taken from the file";
    }
    EXPECT_FALSE(settings->ReadSettings((folder / "missing.prp").string()));
}

// Every kept tag gets a seeded value, the file is written, and a fresh
// settings object reads back exactly those values; the lines are the
// layout's "(tag) (value)\r\n" in the written order.
TEST_F(PrintSettingsFileTest, EveryKeptTagRoundTrips) {
    // The order inside these lists is the order of the lines in the file, and it isn't fully
    // ascending: 15706 stands between 15210 and 15226. Sorting a list would break the comparison
    // with the written text.
    const TagId bools[] = {15202, 15210, 15706, 15226, 15242, 15266, 15274, 15290, 15298, 15362, 15386, 15394,
                           15402, 15434, 15458, 15466, 15498, 15538, 15554, 15506, 15578, 15602, 15618, 15626,
                           15586, 15658};
    const TagId ints[] = {15219, 15259, 15371, 15427};
    const TagId texts[] = {15305, 15345, 15353, 15441, 15473, 15593, 15681};
    const TagId fixeds[] = {15548, 15316, 15324, 15412, 15420};
    // A fixed seed gives the same values on every run, so a failing round can be repeated.
    std::mt19937 random(139);
    for (int round = 0; round < 8; ++round) {
        std::string expected;
        for (TagId id : bools) {
            const bool on = random() & 1;
            PutTagBool(settings.get(), id, on);
            expected += "(" + std::to_string(id) + ") (" + (on ? "1" : "0") + ")\r\n";
        }
        for (TagId id : ints) {
            // Round 0 uses the smallest 32-bit number, written as -2147483648, to cover the sign
            // and the range limit. The fixed tags take the largest in the same round.
            const int32_t v = round == 0 ? INT32_MIN : static_cast<int32_t>(random());
            PutTagInt(settings.get(), id, v);
            expected += "(" + std::to_string(id) + ") (" + std::to_string(v) + ")\r\n";
        }
        for (TagId id : texts) {
            // Round 1 writes 600 characters to catch a short line buffer. The other rounds put
            // parentheses inside the value, giving lines such as "(15305) (name (417))".
            std::string v = round == 1 ? std::string(600, 'p') : "name (" + std::to_string(random() % 1000) + ")";
            PutTagString(settings.get(), id, v);
            expected += "(" + std::to_string(id) + ") (" + v + ")\r\n";
        }
        std::string fixedLines;
        for (TagId id : fixeds) {
            const int32_t v = round == 0 ? INT32_MAX : static_cast<int32_t>(random());
            PutTagFixed(settings.get(), id, v);
            // Fixed values are written as their raw 32-bit integer, not as a decimal fraction, so
            // reading them back loses no bits.
            fixedLines += "(" + std::to_string(id) + ") (" + std::to_string(v) + ")\r\n";
        }
        expected += fixedLines;
        const std::string path = (folder / "round.prp").string();
        ASSERT_TRUE(settings->WriteSettings(path));
        // Comparing the whole file also catches extra lines, a changed order and wrong line ends.
        // A file that can't be read counts as empty and so fails the comparison.
        EXPECT_EQ(plat::readFile(path).value_or(""), expected) << "round " << round;

        // A new document each round, so a value that matches must have come from the file and not
        // from an earlier round.
        OPtr<PrintDoc> back(PrintDoc::Create(nullptr, nullptr, false, false, false));
        ASSERT_TRUE(back->ReadSettings(path));
        for (TagId id : bools)
            EXPECT_EQ(GetTagBool(back.get(), id), GetTagBool(settings.get(), id)) << id;
        for (TagId id : ints)
            EXPECT_EQ(GetTagInt(back.get(), id), GetTagInt(settings.get(), id)) << id;
        for (TagId id : fixeds)
            EXPECT_EQ(GetTagFixed(back.get(), id), GetTagFixed(settings.get(), id)) << id;
        for (TagId id : texts) {
            auto* a = ObjectCast<MString>(GetTagObject(back.get(), id));
            // Checked apart from Text(), which would turn a missing object into an empty string
            // and hide it.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->GetString(), Text(id)) << id;
        }
        EXPECT_TRUE(SamePrintSettings(back.get(), settings.get()));
    }
}

TEST_F(PrintSettingsFileTest, ComparisonAndDefaultPreset) {
    OPtr<PrintDoc> other(PrintDoc::Create(nullptr, nullptr, false, false, false));
    EXPECT_TRUE(SamePrintSettings(settings.get(), other.get()));
    EXPECT_FALSE(SamePrintSettings(settings.get(), nullptr));
    PutTagBool(other.get(), kCropMarks, true);
    EXPECT_FALSE(SamePrintSettings(settings.get(), other.get()));
    PutTagBool(other.get(), kCropMarks, false);
    // The paper counts only while a description is used.
    PutTagBool(settings.get(), kUseDescription, false);
    // The flag is changed on both documents, here and below, so the paper name stays their only
    // difference.
    PutTagBool(other.get(), kUseDescription, false);
    PutTagString(other.get(), kPaperName, "A4");
    EXPECT_TRUE(SamePrintSettings(settings.get(), other.get()));
    PutTagBool(settings.get(), kUseDescription, true);
    PutTagBool(other.get(), kUseDescription, true);
    EXPECT_FALSE(SamePrintSettings(settings.get(), other.get()));

    // These values differ from what the preset should hold. Of the four, only the paper name is
    // expected to come back; the two flags and the count of 77 must not.
    PutTagBool(settings.get(), kCropMarks, true);
    PutTagBool(settings.get(), kSeparations, true);
    PutTagInt(settings.get(), kSetupCount, 77);
    PutTagString(settings.get(), kPaperName, "A4");
    ASSERT_TRUE(WriteDefaultPrintSettings(settings.get(), folder.string(), "default.set"));
    OPtr<PrintDoc> back(PrintDoc::Create(nullptr, nullptr, false, false, false));
    // Set on the reading side first, so the false expected below has to come from a line in the
    // file and can't be the value a new document starts with.
    PutTagBool(back.get(), kCropMarks, true);
    ASSERT_TRUE(back->ReadSettings((folder / "default.set").string()));
    EXPECT_FALSE(GetTagBool(back.get(), kCropMarks));
    EXPECT_FALSE(GetTagBool(back.get(), kSeparations));
    EXPECT_FALSE(GetTagBool(back.get(), kUseDescription));
    // Nothing in this test sets this flag on either document.
    EXPECT_TRUE(GetTagBool(back.get(), kEmitter8Off));
    EXPECT_EQ(GetTagInt(back.get(), kSetupCount), 0);
    auto* paper = ObjectCast<MString>(GetTagObject(back.get(), kPaperName));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->GetString(), "A4");
    EXPECT_TRUE(GetTagBool(settings.get(), kCropMarks)) << "the settings themselves are untouched";
}

}  // namespace
}  // namespace iw::print_settings_file_test
