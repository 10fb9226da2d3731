// The envelope presets file and the preset list. The expected file bytes are
// written here field by field from the file layout, independently of the
// writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/EnvelopePresetFile.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

// ---- an independent little-endian encoder of the layout ----

class Bytes {
public:
    // Emits the low byte first, so 0x10006 becomes 06 00 01 00. Returning the object lets a record
    // be written as one chain of calls in layout order.
    Bytes& u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
    // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF. The
    // malformed-count and malformed-length cases depend on this.
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Adds the raw characters with neither a length nor a terminator; the caller writes the length
    // first.
    Bytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<uint8_t> b;
};

// A rectangle preset: four corner points at (0,0), (w,0), (w,h), (0,h).
EnvelopePreset Rectangle(const std::string& name, int32_t w, int32_t h, bool builtIn = false) {
    EnvelopePreset p;
    p.name = name;
    p.left = 0;
    p.top = 0;
    p.right = w;
    p.bottom = h;
    const FixedPoint at[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        EnvelopePresetPoint pt;
        pt.kind = 0;
        pt.marks = 0;
        pt.handleModes = 9;
        // Both handles coincide with the anchor, so the preview test can expect a handle and its
        // anchor to land on the same pixel.
        pt.anchor = pt.in = pt.out = at[i];
        p.points.push_back(pt);
    }
    // These values, like the zero marks and the 9 above, must match what RectangleRecord writes.
    // The reader and writer tests compare the two helpers with each other, so a change to one
    // needs the same change in the other.
    p.fractions = {kFixedOne + 6, kFixedOne + 6, kFixedOne + 6, kFixedOne + 6, 0};
    // Each entry is an index into the points, so with four points the valid range is 0 to 3 and
    // here every point is a corner.
    p.corners = {0, 1, 2, 3};
    p.builtIn = builtIn;
    return p;
}

// The record of Rectangle(name, w, h) as the layout spells it.
void RectangleRecord(Bytes& out, const std::string& storedName, int32_t w, int32_t h, uint8_t flag) {
    // The length counts only the name's bytes: "Mine" is stored as 04 00 00 00 followed by four
    // characters. The name is written exactly as given, which lets callers store a "___" prefix
    // that the reader strips.
    out.u32(static_cast<uint32_t>(storedName.size())).text(storedName);
    out.i32(0).i32(0).i32(w).i32(h);  // bounds
    out.u32(4);                        // point count
    const int32_t at[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (const auto& p : at) {
        // Four bytes of header and three coordinate pairs of eight bytes make 28 bytes per point.
        out.u16(0).u8(0).u8(9);                           // kind, run-time flags, curve flags
        for (int k = 0; k < 3; ++k) out.i32(p[0]).i32(p[1]);  // anchor, in, out
    }
    // One fixed-point value for each of the first four fractions, equal to kFixedOne + 6 in
    // Rectangle.
    for (int k = 0; k < 4; ++k) out.i32(0x10006);
    out.i32(0);                              // trailing fraction
    out.u32(0).u32(1).u32(2).u32(3);         // corners
    out.u8(flag);
}

// A file of unit-square records with the given stored names and flag bytes.
std::vector<uint8_t> SquaresFile(const std::vector<std::pair<std::string, uint8_t>>& records) {
    Bytes file;
    file.u32(static_cast<uint32_t>(records.size()));
    for (const auto& [name, flag] : records) RectangleRecord(file, name, 0x10000, 0x10000, flag);
    return file.b;
}

// Shared by the writer and reader tests, so both directions are held to the same bytes. Every
// width and height differs, so swapped fields or swapped records would show up as a mismatch.
std::vector<uint8_t> TwoRecordFile() {
    Bytes file;
    file.u32(2);
    RectangleRecord(file, "Mine", 0x10000, 0x20000, 0);
    RectangleRecord(file, "Wave", 0x30000, 0x40000, 1);
    return file.b;
}

TEST(EnvelopePresetFile, WriterFollowsTheLayoutByteForByte) {
    const std::vector<EnvelopePreset> presets = {Rectangle("Mine", 0x10000, 0x20000),
                                                 Rectangle("Wave", 0x30000, 0x40000, true)};
    EXPECT_EQ(WriteEnvelopePresetFile(presets), TwoRecordFile());
    // Each record has 44 fixed bytes: name length 4, bounds 16, point count 4 and fractions 20.
    // The name adds 4, each of the four points adds 28 plus 4 for a corner index, and the flag
    // adds 1. That is 177 per record and 358 for the file.
    EXPECT_EQ(TwoRecordFile().size(), 4u + 2 * (44 + 4 + 32 * 4 + 1));
}

TEST(EnvelopePresetFile, ReaderReadsTheLayout) {
    const std::vector<uint8_t> bytes = TwoRecordFile();
    const PresetReadResult r = ReadEnvelopePresetFile(bytes);
    ASSERT_TRUE(r.complete);
    ASSERT_EQ(r.presets.size(), 2u);
    EXPECT_EQ(r.presets[0], Rectangle("Mine", 0x10000, 0x20000));
    EXPECT_EQ(r.presets[1], Rectangle("Wave", 0x30000, 0x40000, true));
}

TEST(EnvelopePresetFile, ThreeUnderscoresMarkABuiltInPreset) {
    Bytes file;
    file.u32(1);
    // The flag byte is 0 here, so the prefix alone has to make the preset built-in.
    RectangleRecord(file, "___Arch", 0x10000, 0x10000, 0);
    const PresetReadResult r = ReadEnvelopePresetFile(file.b);
    ASSERT_EQ(r.presets.size(), 1u);
    EXPECT_EQ(r.presets[0].name, "Arch");
    EXPECT_TRUE(r.presets[0].builtIn);
    // Saved again: the word alone, with the flag byte 1.
    Bytes expected;
    expected.u32(1);
    RectangleRecord(expected, "Arch", 0x10000, 0x10000, 1);
    EXPECT_EQ(WriteEnvelopePresetFile(r.presets), expected.b);
}

// Reading stops at the first bad record, reports the result as incomplete and keeps the presets
// read before it. Damage in the header or the first record therefore keeps none, and damage in the
// second keeps one.
TEST(EnvelopePresetFile, MalformedRecordsEndTheReading) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        size_t presetsKept;
    };
    // Builds a file that announces two records and holds one good one; the patch then appends
    // whatever should stand in the second place.
    auto withSecond = [](auto patch) {
        Bytes file;
        file.u32(2);
        RectangleRecord(file, "Mine", 0x10000, 0x20000, 0);
        patch(file);
        return file.b;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, 0});
    cases.push_back({"negative count", Bytes().i32(-1).b, 0});
    // As a signed number this count is still positive, so a check for negative counts alone would
    // not catch it; it has to be measured against the bytes present.
    cases.push_back({"count larger than the file can hold", Bytes().u32(0x7FFFFFFF).b, 0});
    {
        Bytes b;
        b.u32(1).u32(256).text(std::string(256, 'n'));
        cases.push_back({"name of 256 bytes", b.b, 0});
    }
    cases.push_back({"negative name length", withSecond([](Bytes& f) { f.i32(-5); }), 1});
    cases.push_back({"point count 3", withSecond([](Bytes& f) {
                         // The record is well formed up to its point count, so 3 is the first
                         // value in it that can be refused.
                         f.u32(1).text("x").i32(0).i32(0).i32(1).i32(1).u32(3);
                     }), 1});
    cases.push_back({"point count past the end", withSecond([](Bytes& f) {
                         // At 28 bytes a point, 30000 points would need 840000 bytes, and the file
                         // ends right after the count.
                         f.u32(1).text("x").i32(0).i32(0).i32(1).i32(1).u32(30000);
                     }), 1});
    {
        Bytes second;
        RectangleRecord(second, "Two", 1, 1, 0);
        std::vector<uint8_t> full = withSecond([&](Bytes& f) { f.b.insert(f.b.end(), second.b.begin(), second.b.end()); });
        // Each cut ends the record in a different field. Cutting 1 byte drops the flag and 10
        // stops among the corner indices. The flag, corners and fractions take 37 bytes, so 50
        // reaches 13 bytes into the last point. The longest cut leaves a single byte of the name
        // length.
        for (size_t cut : {size_t(1), size_t(10), size_t(50), second.b.size() - 1}) {
            std::vector<uint8_t> truncated(full.begin(), full.end() - static_cast<long>(cut));
            cases.push_back({"truncated second record", truncated, 1});
        }
        // The flag byte is the last byte of the second record.
        std::vector<uint8_t> badFlag = full;
        // Only the values 0 and 1 are used for valid records; 2 has to be refused although the
        // record has its full length.
        badFlag.back() = 2;
        cases.push_back({"flag byte 2", badFlag, 1});
        // Corners: the first corner index sits 17 bytes before the end.
        std::vector<uint8_t> outOfRange = full;
        // Four corner indices of 4 bytes and the flag make up the last 17 bytes. Being
        // little-endian, the first index can be changed through its low byte alone.
        outOfRange[outOfRange.size() - 17] = 4;
        cases.push_back({"corner index 4 of 4 points", outOfRange, 1});
        std::vector<uint8_t> unordered = full;
        unordered[unordered.size() - 17] = 2;  // corners 2, 1, 2, 3
        cases.push_back({"corners out of cyclic order", unordered, 1});
    }
    for (const Case& c : cases) {
        const PresetReadResult r = ReadEnvelopePresetFile(c.bytes);
        // The label is added to the failure message, since all cases share these two assertions.
        EXPECT_FALSE(r.complete) << c.label;
        EXPECT_EQ(r.presets.size(), c.presetsKept) << c.label;
    }
}

TEST(EnvelopePresetPreview, FitsFiveSixthsOfTheAreaWithYUp) {
    // A 60 x 30 rectangle in a 120 x 120 area: scale 100 x 5/6 / 60 = 1.6667.
    const EnvelopePreset p = Rectangle("R", 60 * kFixedOne, 30 * kFixedOne);
    const std::vector<PreviewPoint> pts = EnvelopePresetPreview(p, 120, 120);
    // Four anchors with two handles each give 12 points, and the first anchor is repeated at the
    // end to close the outline.
    ASSERT_EQ(pts.size(), 13u);
    // Point 0 is the rectangle's top-left (0, 0): below the centre on screen.
    const double scale = 120 * (54613 / 65536.0) / 60;
    // The scale is about 1.66666, just under 5/3 because 54613/65536 is slightly less than 5/6.
    // Half the width then spans 49.9997 pixels, so the left edge is floor(10.0003) = 10 while the
    // right edge is floor(109.9997) = 109.
    EXPECT_EQ(pts[0].x, static_cast<int32_t>(std::floor(60 - 30 * scale)));
    // The floor is taken before the flip, so rounding differs between the edges: 120 -
    // floor(35.0002) = 85 here, and 120 - floor(84.9998) = 36 for the opposite corner.
    EXPECT_EQ(pts[0].y, 120 - static_cast<int32_t>(std::floor(60 - 15 * scale)));
    // Anchors sit at every third index, so point 6 is the third corner, (w, h).
    EXPECT_EQ(pts[6].x, static_cast<int32_t>(std::floor(60 + 30 * scale)));
    EXPECT_EQ(pts[6].y, 120 - static_cast<int32_t>(std::floor(60 + 15 * scale)));
    EXPECT_EQ(pts[12], pts[0]);
    EXPECT_EQ(pts[2], pts[3]) << "handles on the anchors";
}

TEST(EnvelopePresetFile, CornerOrderAllowsOneWrap) {
    // Indices must be distinct, within the point count and increasing around the outline,
    // whichever corner comes first. In 4, 6, 0, 2 the order drops once, from 6 to 0. In 0, 4, 2, 6
    // it drops from 4 to 2 and again when closing from 6 to 0, so it fails.
    EXPECT_TRUE(EnvelopeCornersValid({0, 2, 4, 6}, 8));
    EXPECT_TRUE(EnvelopeCornersValid({4, 6, 0, 2}, 8));
    EXPECT_FALSE(EnvelopeCornersValid({0, 4, 2, 6}, 8));
    EXPECT_FALSE(EnvelopeCornersValid({0, 0, 2, 4}, 8));
    EXPECT_FALSE(EnvelopeCornersValid({-1, 2, 4, 6}, 8));
}

// ---- the list ----

class RecordingControls : public EnvelopePresetControls {
public:
    void ComboReset() override { combo.clear(); }
    void ComboAdd(std::string_view name) override { combo.emplace_back(name); }
    // The index may equal the current size, which appends. It is not range-checked, so a caller
    // passing a larger or negative one causes undefined behaviour.
    void ComboInsert(int32_t index, std::string_view name) override {
        combo.insert(combo.begin() + index, std::string(name));
    }
    void ComboDelete(int32_t index) override { combo.erase(combo.begin() + index); }
    void ComboSelect(int32_t index) override { selected = index; }
    void EnableDeleteControl(bool enable) override { deleteControl = enable; }
    void EnableDeleteMenuItem(bool enable) override { deleteMenuItem = enable; }

    // Replays the add, insert and delete calls, so comparing it with Names() shows whether the
    // control was kept in step with the preset list.
    std::vector<std::string> combo;
    // Stays at -1 until the first selection call, which is distinct from every valid index.
    int32_t selected = -1;
    bool deleteControl = false;
    bool deleteMenuItem = false;
};

class EnvelopePresetList : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        dir_ = std::filesystem::temp_directory_path() /
               ("iw-presets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that ended before TearDown; the test's name in
        // the path keeps the tests of this fixture apart.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        SetEnvelopePresetControls(&controls_);
        // Deleting a preset saves the list: keep it out of the user's own
        // settings folder.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig_ = old != nullptr;
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // separate flag tells an unset variable from an empty one, so TearDown can restore either
        // state.
        savedConfig_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The registered pointer refers to a member of this fixture, so it must be withdrawn
        // before the fixture is destroyed.
        SetEnvelopePresetControls(nullptr);
        Runtime::Get().Reset();
        std::filesystem::remove_all(dir_);
    }
    bool hadConfig_ = false;
    std::string savedConfig_;
    std::filesystem::path Write(const std::vector<uint8_t>& bytes) {
        const std::filesystem::path file = dir_ / "presets.dat";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned. A second call in the same test
        // overwrites the first file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    static std::vector<uint8_t> Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Two user presets, then the built-in part: a separator entry and two shapes.
    std::filesystem::path StandardFile() {
        // Loaded, the entries stand at: user presets 0 and 1, separator 2, Arch 3, Bulge 4. Many
        // of the indices expected below come from this order.
        return Write(SquaresFile({{"Mine 1", 0}, {"Mine 2", 0}, {"___-----", 0}, {"___Arch", 0}, {"___Bulge", 0}}));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < EnvelopePresetCount(); ++i) names.push_back(GetEnvelopePreset(i)->name);
        return names;
    }

    std::filesystem::path dir_;
    RecordingControls controls_;
};

TEST_F(EnvelopePresetList, LoadingSelectsTheFirstEntryAfterTheSeparator) {
    LoadEnvelopePresetsFrom(StandardFile());
    EXPECT_EQ(EnvelopePresetCount(), 5);
    EXPECT_EQ(EnvelopePresetUserCount(), 2);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 3);
    EXPECT_EQ(controls_.selected, 3);
    EXPECT_FALSE(controls_.deleteControl);
    EXPECT_FALSE(controls_.deleteMenuItem) << "the last preset read is built-in";
    EXPECT_EQ(controls_.combo, Names());
    // Index -1 asks for the current preset, here entry 3.
    EXPECT_EQ(GetEnvelopePreset(-1)->name, "Arch");
    EXPECT_TRUE(GetEnvelopePreset(-1)->builtIn);
    EXPECT_FALSE(CurrentPresetIsUser());
}

TEST_F(EnvelopePresetList, MissingFileLeavesTheListEmpty) {
    LoadEnvelopePresetsFrom(dir_ / "nothing.dat");
    EXPECT_EQ(EnvelopePresetCount(), 0);
    // With an empty list there is no current preset, so -1 yields null, and an out-of-range index
    // such as 7 leaves the current index at 0.
    EXPECT_EQ(GetEnvelopePreset(-1), nullptr);
    SetCurrentEnvelopePreset(7);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 0);
}

TEST_F(EnvelopePresetList, UserPresetsGoBeforeTheSeparator) {
    LoadEnvelopePresetsFrom(StandardFile());
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(Rectangle("Mine 3", 0x10000, 0x10000)));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine 1", "Mine 2", "Mine 3", "-----", "Arch", "Bulge"}));
    EXPECT_EQ(EnvelopePresetUserCount(), 3);
    // The new preset takes index 2, right after the existing user presets; the separator moves to
    // 3, and the new entry becomes current.
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 2);
    EXPECT_EQ(controls_.combo, Names());
    EXPECT_EQ(controls_.selected, 2);
    EXPECT_TRUE(controls_.deleteControl);
    EXPECT_TRUE(EnvelopePresetNameExists("Mine 3"));
    // The name comparison is case-sensitive.
    EXPECT_FALSE(EnvelopePresetNameExists("mine 3"));
}

TEST_F(EnvelopePresetList, ReplacingASameNamedPresetKeepsTheCounts) {
    LoadEnvelopePresetsFrom(StandardFile());
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(Rectangle("Mine 1", 0x50000, 0x50000)));
    // The old entry is removed and the new one goes to the end of the user part, so replacing
    // moves "Mine 1" from index 0 to 1. The changed width confirms that the new preset is the one
    // kept.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine 2", "Mine 1", "-----", "Arch", "Bulge"}));
    EXPECT_EQ(EnvelopePresetUserCount(), 2);
    EXPECT_EQ(controls_.combo, Names());
    EXPECT_EQ(GetEnvelopePreset(1)->right, 0x50000);
    // A built-in preset replacing a user preset of its name.
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(Rectangle("Mine 2", 1, 1, true)));
    EXPECT_EQ(EnvelopePresetUserCount(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine 1", "-----", "Arch", "Bulge", "Mine 2"}));
    EXPECT_EQ(controls_.combo, Names());
}

TEST_F(EnvelopePresetList, ChoosingTheSeparatorSelectsTheNextEntry) {
    LoadEnvelopePresetsFrom(StandardFile());
    // Entry 2 is the separator, so the choice moves on to 3 and the combo is told to select 3 as
    // well; otherwise it would keep showing the separator.
    EnvelopePresetComboSelected(2);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 3);
    EXPECT_EQ(controls_.selected, 3);
    EnvelopePresetComboSelected(1);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 1);
    EXPECT_TRUE(controls_.deleteControl);
    EXPECT_TRUE(controls_.deleteMenuItem);
    EXPECT_EQ(SkipPresetSeparator(2), 3);
    EXPECT_EQ(SkipPresetSeparator(4), 4);
}

TEST_F(EnvelopePresetList, DeletingTheOnlyUserPresetLeavesCurrentAtOne) {
    // The names are stored without a prefix here, so the built-in state comes from the flag bytes
    // alone.
    LoadEnvelopePresetsFrom(Write(SquaresFile({{"Mine", 0}, {"-----", 1}, {"Arch", 1}})));
    SetCurrentEnvelopePreset(0);
    ASSERT_TRUE(CurrentPresetIsUser());
    DeleteEnvelopePreset();
    EXPECT_EQ(EnvelopePresetCount(), 2);
    EXPECT_EQ(EnvelopePresetUserCount(), 0);
    // After the deletion the separator is at 0 and Arch at 1, so the current index has to go up
    // from 0 to 1 to avoid resting on the separator.
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 1);
    EXPECT_EQ(controls_.combo, Names());
    EXPECT_EQ(controls_.selected, 1);
    EXPECT_FALSE(controls_.deleteControl);
    // A built-in preset cannot be deleted.
    DeleteEnvelopePreset();
    EXPECT_EQ(EnvelopePresetCount(), 2);
}

TEST_F(EnvelopePresetList, FillingTheComboListsEveryPreset) {
    LoadEnvelopePresetsFrom(StandardFile());
    // The stale entry must vanish, which shows that filling resets the combo before adding names.
    controls_.combo = {"stale"};
    FillPresetCombo();
    EXPECT_EQ(controls_.combo, Names());
    EXPECT_EQ(controls_.selected, 3);
}

TEST_F(EnvelopePresetList, SavedFileReadsBackTheSame) {
    const std::filesystem::path in = StandardFile();
    LoadEnvelopePresetsFrom(in);
    const std::filesystem::path out = dir_ / "saved.dat";
    SaveEnvelopePresetsTo(out);
    // The built-in names lose their prefix and carry the flag byte instead.
    EXPECT_EQ(Read(out), SquaresFile({{"Mine 1", 0}, {"Mine 2", 0}, {"-----", 1}, {"Arch", 1}, {"Bulge", 1}}));
}

TEST_F(EnvelopePresetList, PresetsFileLivesInTheEnvelopesFolderOfTheUserSettings) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv changes the variable; afterwards the old pointer is used only to tell
    // whether a value existed. This restores the fixture's own setting, and TearDown then restores
    // the one from before the test.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    const std::filesystem::path file = EnvelopePresetsFile();
    EXPECT_EQ(file, dir_ / "inkwright" / "English" / "Configuration" / "Envelopes" / "Envelope Presets.dat");
    // Asking for the path also creates its folder, so saving needs no separate step for that.
    EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(Rectangle("Mine", 0x10000, 0x10000)));
    SaveEnvelopePresets();
    // Resetting between saving and loading means the single preset counted below has to come from
    // the file.
    Runtime::Get().Reset();
    LoadEnvelopePresets();
    EXPECT_EQ(EnvelopePresetCount(), 1);
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace iw
