// Older documents' displayed text: element records written by hand from
// their byte layout into a container, read back and replaced by a text
// column; damaged and truncated records refused.

#include "text/DisplayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/VDict.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace displaytext_test {

constexpr uint32_t Pt(double v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v * 65536));
}

// What a hand-made element holds.
struct Handmade {
    std::string chars = "Title\rSome more words\r\rLast";
    double left = 100, right = 200, top = 50, bottom = 150;
    double wrap = 0;
    uint8_t alignment = 0;
    double size = 12;
    std::vector<uint16_t> linePositions;  // the character before each line
    int32_t lineOffset = -1;              // -1: after the style records
    int32_t charOffset = -1;              // -1: after the line records
    int32_t extraStyleBytes = 0;          // a later record reaching this far past the line table
    int32_t areaBytes = -1;               // -1: just enough
};

// The element's fields from the first 16-bit word on, then its area.
std::vector<uint8_t> Record(const Handmade& s) {
    testing::Bytes fields, area;
    const int32_t last = static_cast<int32_t>(s.chars.size()) - 1;
    std::vector<uint16_t> lines = s.linePositions;
    if (lines.empty())
        lines = {0xFFFF, static_cast<uint16_t>(last)};
    const int32_t lineOffset = s.lineOffset >= 0 ? s.lineOffset : DisplayText::kFirstRecordBytes;
    const int32_t charOffset =
        s.charOffset >= 0 ? s.charOffset : lineOffset + DisplayText::kLineRecordBytes * static_cast<int32_t>(lines.size());
    int32_t areaBytes = s.areaBytes >= 0 ? s.areaBytes : ((charOffset + last + 1 + 3) / 4) * 4;
    fields.U16(0).U16(0).U16(0).U16(0);
    fields.U32(0).U32(Pt(s.wrap)).U32(Pt(s.right)).U32(Pt(s.left)).U32(Pt(s.top)).U32(Pt(s.bottom));
    for (int i = 0; i < 5; ++i)
        fields.U32(0);
    fields.U32(0).U32(0);  // y offset, x offset
    fields.U32(static_cast<uint32_t>(lineOffset)).U32(static_cast<uint32_t>(charOffset));
    fields.U16(static_cast<uint32_t>(last)).U8(s.alignment).U8(0);
    // The first style record: every value but the kern pair; object
    // references none (a zero object number).
    const uint16_t firstFlags = s.extraStyleBytes ? 0x008 : 0xFFD;
    area.U16(0).U16(firstFlags);
    for (int bit = 0; bit < 12; ++bit) {
        if (!(firstFlags & (1u << bit)))
            continue;
        if (bit == 2 || bit == 6 || bit == 7)
            area.U16(0);
        else if (bit == 3)
            area.U32(Pt(s.size));
        else if (bit == 4)
            area.U32(Pt(-1));
        else if (bit == 10)
            area.U32(Pt(1));
        else
            area.U32(0);
    }
    if (s.extraStyleBytes) {
        // A later record of every 32-bit value: 48 bytes from offset 8,
        // reaching past a line table at 48.
        area.U16(3).U16(0xF39);
        for (int i = 0; i < 8; ++i)
            area.U32(Pt(12));
    }
    for (uint16_t p : lines) {
        area.U16(p).U16(0);
        for (int v = 0; v < 7; ++v)
            area.U32(v == 4 ? Pt(10) : v == 5 ? Pt(3) : v == 6 ? Pt(-1) : 0);
    }
    area.Raw(s.chars);
    fields.Raw(area.data);
    fields.data.insert(fields.data.begin(), static_cast<uint8_t>(areaBytes / 4));
    fields.data.insert(fields.data.begin(), static_cast<uint8_t>((areaBytes / 4) >> 8));
    return fields.data;
}

// A container holding a fresh element, its record replaced by the hand-made
// one (the element count in front of the Element fields, the rest after
// them), the class table's offset moved to match.
std::vector<uint8_t> Container(const Handmade& s) {
    OPtr<DisplayText> fresh(NewObject<DisplayText>());
    OPtr<MList> root = NewMList();
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(fresh.get());
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX3", root.get());
    // A fresh element's words 0, 0, 1, 0, 64 zero bytes of fields, then the
    // first style record's position and flag word.
    std::vector<uint8_t> marker = {0, 1, 0, 0};
    marker.insert(marker.end(), 64, 0);
    marker.insert(marker.end(), {0, 0, 0x0F, 0xFD});
    const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (found == bytes.end())
        return {};
    const size_t f = static_cast<size_t>(found - bytes.begin());
    const size_t fieldsAt = f - 4;
    const size_t countAt = fieldsAt - 16;
    // The fresh area: 48-byte record form (38 bytes in the file), no line
    // records, one character.
    const size_t oldEnd = f + 4 + 64 + 4 + 38 + 1;
    std::vector<uint8_t> rec = Record(s);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<long>(fieldsAt));
    out[countAt] = rec[0];
    out[countAt + 1] = rec[1];
    out.insert(out.end(), rec.begin() + 2, rec.end());
    out.insert(out.end(), bytes.begin() + static_cast<long>(oldEnd), bytes.end());
    const int64_t delta = static_cast<int64_t>(out.size()) - static_cast<int64_t>(bytes.size());
    const uint32_t table = (uint32_t{bytes[8]} << 24 | uint32_t{bytes[9]} << 16 | uint32_t{bytes[10]} << 8 | bytes[11]) +
                           static_cast<uint32_t>(delta);
    out[8] = static_cast<uint8_t>(table >> 24);
    out[9] = static_cast<uint8_t>(table >> 16);
    out[10] = static_cast<uint8_t>(table >> 8);
    out[11] = static_cast<uint8_t>(table);
    return out;
}

// The reader replaces the element right after reading it: the column it
// became.
TextFormatter* ReadElement(const std::vector<uint8_t>& bytes, OPtr<Object>* keep) {
    *keep = testing::ReadContainer("KVX3", bytes);
    auto* list = ObjectCast<MList>(keep->get());
    return list ? ObjectCast<TextFormatter>(list->At(8)) : nullptr;
}

class DisplayTextTest : public testing::FreshRuntimeTest {};

TEST_F(DisplayTextTest, ReadsTheRecordAndBecomesATextColumn) {
    Handmade made;
    made.wrap = 0;
    made.left = 100;
    made.right = 180;  // 80 pt wide
    const std::vector<uint8_t> bytes = Container(made);
    ASSERT_FALSE(bytes.empty());
    OPtr<Object> keep;
    TextFormatter* column = nullptr;
    ASSERT_EQ(testing::CodeOf([&] { column = ReadElement(bytes, &keep); }), 1);
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->IsKindOf(classid::kDisplayText));
    TString* text = column->GetText();
    ASSERT_NE(text, nullptr);
    // The short first line joins the next with a line separator; the two
    // paragraph ends stay.
    EXPECT_EQ(text->Characters(), u"Title\u2028Some more words\r\rLast\r");
    EXPECT_EQ(GetTagFixed(column, tag::kOriginY), 150 * kFixedOne);
    VDict* tags = text->CharTagsAt(0);
    ASSERT_NE(tags, nullptr);
    EXPECT_FALSE(HasTag(tags, tag::kTextStroke)) << "no effect record: no stroke";
    EXPECT_FALSE(HasTag(tags, tag::kTextEffect));
    EXPECT_TRUE(HasTag(tags, tag::kTextFill));
    EXPECT_EQ(GetTagInt(text->ParaTagsAt(0), tag::kAlignment), 0);
}

TEST_F(DisplayTextTest, RightAlignedTextMovesToTheBoxEdge) {
    Handmade made;
    made.chars = "Ab";
    made.alignment = 2;
    made.left = 0;
    made.right = 100;
    OPtr<Object> keep;
    TextFormatter* column = ReadElement(Container(made), &keep);
    ASSERT_NE(column, nullptr);
    const Fixed w = GetTagFixed(column, tag::kRowWidth);
    EXPECT_GT(w, kFixedOne);
    EXPECT_LT(w, 100 * kFixedOne);
    EXPECT_EQ(GetTagFixed(column, tag::kOriginX), 100 * kFixedOne - w);
    OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
    EXPECT_EQ(GetTagInt(tags.get(), tag::kAlignment), 1) << "right";
}

TEST_F(DisplayTextTest, DamagedOrTruncatedRecordsAreRefused) {
    struct Case {
        const char* what;
        Handmade made;
    };
    std::vector<Case> cases;
    Handmade s;
    s.lineOffset = 20;  // inside the first style record
    cases.push_back({"line table inside the first record", s});
    s = Handmade{};
    s.charOffset = 4000;  // past the area
    s.areaBytes = 400;
    cases.push_back({"characters past the area", s});
    s = Handmade{};
    s.charOffset = 40;  // before the line table
    cases.push_back({"characters before the line table", s});
    s = Handmade{};
    s.extraStyleBytes = 1;
    s.lineOffset = 48;
    cases.push_back({"a later style record crossing the line table", s});
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Container(c.made);
        ASSERT_FALSE(bytes.empty()) << c.what;
        OPtr<Object> keep;
        EXPECT_EQ(testing::CodeOf([&] { ReadElement(bytes, &keep); }), err::kBadData) << c.what;
    }
    // Cut inside the record: an error, never a read past the end.
    const std::vector<uint8_t> good = Container(Handmade{});
    OPtr<Object> keep;
    ASSERT_NE(ReadElement(good, &keep), nullptr);
    const std::vector<uint8_t> rec = Record(Handmade{});
    const auto at = std::search(good.begin(), good.end(), rec.begin() + 2, rec.end());
    ASSERT_NE(at, good.end());
    const size_t start = static_cast<size_t>(at - good.begin());
    for (size_t cut = start; cut < start + rec.size() - 2; cut += 7) {
        const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_NE(testing::CodeOf([&] { ReadElement(truncated, &keep); }), 1) << cut;
    }
}

// Hands the values of an element's fields to a read pass in their stored
// order, one number per transfer (a byte per character), references none.
class FieldValues final : public NoteableStream {
public:
    explicit FieldValues(std::vector<int32_t> values) : values_(std::move(values)) {}
    bool IsReading() const override { return true; }
    bool IsCollecting() const override { return false; }
    void Bytes(int32_t n, void* bytes) override {
        for (int32_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(bytes)[i] = static_cast<uint8_t>(Next());
    }
    void Chars(int32_t n, char* chars) override { Bytes(n, chars); }
    void ClassRef(int32_t* classId) override { *classId = Next(); }
    void CString(char*, int32_t) override { ADD_FAILURE() << "cstring"; }
    void Double(double*) override { ADD_FAILURE() << "double"; }
    void Doubles(int32_t, double*) override { ADD_FAILURE() << "doubles"; }
    void Long(Fixed* value) override { *value = Next(); }
    void Longs(int32_t n, Fixed* values) override { Many(n, values); }
    void LongB(int32_t* value) override { *value = Next(); }
    void LongsB(int32_t n, int32_t* values) override { Many(n, values); }
    void Records16(int32_t, Record16*) override { ADD_FAILURE() << "records"; }
    void Handle(iw::Handle*) override { ADD_FAILURE() << "handle"; }
    void LongC(int32_t* value) override { *value = Next(); }
    void LongsC(int32_t n, int32_t* values) override { Many(n, values); }
    void Matrix(FixedMatrix*) override { ADD_FAILURE() << "matrix"; }
    void ObjectRef(Object** member, bool) override { *member = nullptr; }
    void PString(uint8_t*, int32_t) override { ADD_FAILURE() << "pstring"; }
    void Short(int16_t* value) override { *value = static_cast<int16_t>(Next()); }
    void Shorts(int32_t n, int16_t* values) override {
        for (int32_t i = 0; i < n; ++i)
            values[i] = static_cast<int16_t>(Next());
    }
    void LongD(uint32_t* value) override { *value = static_cast<uint32_t>(Next()); }
    void LongsD(int32_t n, uint32_t* values) override {
        for (int32_t i = 0; i < n; ++i)
            values[i] = static_cast<uint32_t>(Next());
    }
    void ShortsB(int32_t n, uint16_t* values) override {
        for (int32_t i = 0; i < n; ++i)
            values[i] = static_cast<uint16_t>(Next());
    }
    void ShortB(uint16_t* value) override { *value = static_cast<uint16_t>(Next()); }
    void ShortsC(int32_t n, int16_t* values) override { Shorts(n, values); }
    void WString(char16_t*, int32_t) override { ADD_FAILURE() << "wstring"; }
    int32_t GetVersion() const override { return 3; }
    void RegisterInstance(Object*) override {}
    bool AllTaken() const { return next_ == values_.size(); }

private:
    int32_t Next() {
        if (next_ >= values_.size()) {
            ADD_FAILURE() << "more fields read than stored";
            return 0;
        }
        return values_[next_++];
    }
    template <class T>
    void Many(int32_t n, T* out) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = static_cast<T>(Next());
    }
    std::vector<int32_t> values_;
    size_t next_ = 0;
};

TEST_F(DisplayTextTest, AnUnsetWrapWidthBecomesTheBoxPlusOneByNineEighths) {
    struct Case {
        const char* label;
        uint32_t wrap;
        double left, right, top, bottom;
        uint8_t alignment;
        double expected;
    } cases[] = {
        {"wrap 0, 80 pt wide", 0, 100, 180, 50, 150, 0, 91.125},
        {"wrap unset, 80 pt wide", 0x7D000000, 100, 180, 50, 150, 0, 91.125},
        {"wrap 0, vertical: the box height", 0, 0, 80, 10, 50, 4, 46.125},
        {"a wrap width given stays", Pt(60), 100, 180, 50, 150, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The element's fields, then the displayed text's in their order:
        // four words, spacing, wrap, box (right, left, top, bottom), five
        // unused values, the offsets, the line and character table
        // offsets, the last index and the alignment and spare bytes.
        std::vector<int32_t> values = {/* serial */ 0, /* flags */ 0, /* index */ 0, 0, 0, 1, 0, 0};
        for (uint32_t v : {c.wrap, Pt(c.right), Pt(c.left), Pt(c.top), Pt(c.bottom)})
            values.push_back(static_cast<int32_t>(v));
        values.insert(values.end(), {0, 0, 0, 0, 0, 0, 0, DisplayText::kFirstRecordBytes,
                                     DisplayText::kFirstRecordBytes, 0, c.alignment, 0});
        OPtr<DisplayText> element(NewObject<DisplayText>());
        FieldValues fields(values);
        element->FileFields(fields);
        EXPECT_TRUE(fields.AllTaken());
        EXPECT_EQ(element->GetBox().right, static_cast<Fixed>(Pt(c.right)));
        EXPECT_DOUBLE_EQ(element->GetWrapWidth() / 65536.0, c.expected);
    }
}

}  // namespace displaytext_test
}  // namespace iw
