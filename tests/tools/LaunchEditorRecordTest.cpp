/*
 * Tests how a chosen external editor is kept between launches, how embedded items are numbered and
 * how launch errors are translated. EncodeEditorRecord turns 512 bytes into eight text keys, and
 * DecodeEditorRecord turns them back or rejects the set; RememberEditor and RecallEditor carry the
 * same keys through the preferences, under names that start with the file type. Preferences and
 * the item counter are shared state, so the fixture sets them up anew before each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "tools/LaunchAndEdit.h"
#include "tools/LaunchEditorRecord.h"
#include "Core/Object/MString.h"

namespace iw::launch_editor_record_test {
namespace {

class LaunchEditorRecord : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        ResetEmbeddedItemCounter();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

EditorRecord Counting() {
    EditorRecord r{};
    // Since 7 is odd, the values repeat only after 256 bytes, so bytes swapped or shifted within
    // that distance show up in the round trip.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(i * 7 + 1);
    return r;
}

TEST_F(LaunchEditorRecord, TheRecordIsEightKeysOf128LettersFromAToP) {
    EditorRecord r = Counting();
    const EditorRecordKeys keys = EncodeEditorRecord(r);
    for (const std::string& k : keys) {
        ASSERT_EQ(k.size(), 128u);
        for (char c : k)
            ASSERT_TRUE(c >= 'A' && c <= 'P');
    }
    EXPECT_EQ(keys[0].substr(0, 4), "ABAI");  // 0x01, 0x08
    r[511] = 0xF0;
    EXPECT_EQ(EncodeEditorRecord(r)[7].substr(126), "PA");  // key 64 holds the last bytes
    const auto back = DecodeEditorRecord(EncodeEditorRecord(r));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, r);
}

TEST_F(LaunchEditorRecord, AKeyThatIsNot128LettersAToPCountsAsMissing) {
    const EditorRecordKeys good = EncodeEditorRecord(Counting());
    struct Case {
        int key;
        std::string text;
    } cases[] = {{0, good[0].substr(0, 127)}, {3, good[3] + "A"}, {7, std::string(128, 'Q')},
                 {5, std::string(127, 'A') + "a"}, {2, ""}, {1, std::string(126, 'A') + std::string("\0A", 2)}};
    // One bad key among seven good ones is enough to reject the record. The last case passes an
    // explicit length, so the zero byte counts and the text is 128 long.
    for (const Case& c : cases) {
        EditorRecordKeys keys = good;
        keys[static_cast<size_t>(c.key)] = c.text;
        EXPECT_FALSE(DecodeEditorRecord(keys).has_value()) << c.key;
    }
}

TEST_F(LaunchEditorRecord, TheEditorIsRememberedPerFileTypeAndAMissingKeyAsksAgain) {
    RememberedEditor editor;
    editor.name = "/usr/bin/gimp";
    editor.record = Counting();
    RememberEditor("TIFF", editor);
    EXPECT_EQ(GetPrefValue("TIFF_LegEditorName")->GetString(), "/usr/bin/gimp");
    for (int n = 64; n <= 512; n += 64)
        EXPECT_EQ(GetPrefValue(EditorRecordKey("TIFF", n))->GetString().size(), 128u) << n;
    // The numbers run against the bytes: key 512 starts with byte 0, which is 0x01, hence AB. Byte
    // 448 is 0x41 and would read EB.
    EXPECT_EQ(GetPrefValue("TIFF_LegEditor512")->GetString().substr(0, 2), "AB");
    auto recalled = RecallEditor("TIFF");
    ASSERT_TRUE(recalled.has_value());
    EXPECT_EQ(recalled->name, editor.name);
    EXPECT_EQ(recalled->record, editor.record);
    EXPECT_FALSE(RecallEditor("BMP").has_value());
    SetPrefByName("TIFF_LegEditor256", "garbage");
    EXPECT_FALSE(RecallEditor("TIFF").has_value());
    // Restores all the keys, so the next recall can fail only because of the empty name.
    RememberEditor("TIFF", editor);
    SetPrefByName("TIFF_LegEditorName", "");
    EXPECT_FALSE(RecallEditor("TIFF").has_value());
}

TEST_F(LaunchEditorRecord, EmbeddedGraphicsOfOneTypeAreNumberedFromOne) {
    EXPECT_EQ(NextEmbeddedItemName("TIFF"), "TIFF-1");
    EXPECT_EQ(NextEmbeddedItemName("TIFF"), "TIFF-2");
    // One counter serves both types, so PCX goes on at 3.
    EXPECT_EQ(NextEmbeddedItemName("PCX"), "PCX-3");
}

TEST_F(LaunchEditorRecord, LaunchErrorsAreReportedAsTheProgramsCodes) {
    struct Case {
        int64_t code;
        int32_t reported;
    } cases[] = {{0x80040002, 44}, {0x800412C4, 28}, {0x80045208, 0},   {0x80040001, -1}, {0x800412CC, -1},
                 {0x80040064, 14}, {0x800412C7, 57}, {0x800412C8, 59}, {2005, 2005}};
    for (const Case& c : cases)
        EXPECT_EQ(MapLaunchError(c.code), c.reported) << std::hex << c.code;
}

}  // namespace
}  // namespace iw::launch_editor_record_test
