// The Micrografx reader: the record framing and its first-record check,
// and the drawing operations (colours, pens, fill codes with their pattern
// and hatch tables, smooth points, angles, arcs and pies, text runs) on a
// document under construction.

#include "import/MGXRdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "platform/qt/testing.h"
#include "text/DBIFText.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"

namespace iw::mgx_reader_test {
namespace {

// Takes whole units only, so F(10) is 10 * kFixedOne; fractions have to be built with fixed-point
// arithmetic, as the 100 degree point of the arc test is.
constexpr Fixed F(int v) {
    return v * kFixedOne;
}

// The stream comes back unopened. Read hands it to the reader in that state, while a test that
// reads records directly has to call Open first. The bytes are copied by length, so zero bytes
// inside the string survive.
OPtr<DataStream> StreamOf(const std::string& bytes) {
    OPtr<Data> data(NewData(static_cast<int32_t>(bytes.size())));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    return OPtr<DataStream>(NewDataStream(data.get()));
}

class MgxReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first so that preferences, text services and the document are all set up
        // in a fresh runtime.
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
        header = OPtr<IWDocHeader>(NewIWDocHeader());
        block = ObjectCast<Block>(header->GetBlock());
        // Standard layers are added only to a block that has none, so the drawing calls find a
        // layer without doubling an existing set.
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
    }
    void TearDown() override {
        // dbif is a raw pointer made by DBIFCreate, so it is destroyed by hand, and before the
        // header it was given in SetDoc is released.
        DBIFDestroy(dbif);
        header.reset();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
    // Folds three outcomes into one number: 0 when an object was made, 1 when the reader returned
    // null without throwing, otherwise the exception's code. The -1 expected by the framing test
    // is therefore a thrown code.
    int32_t Read(const std::string& bytes) {
        OPtr<MGXRdr> reader(NewMGXRdr());
        OPtr<DataStream> stream = StreamOf(bytes);
        try {
            OPtr<Object> made = reader->ReadStream(nullptr, stream.get());
            return made ? 0 : 1;
        } catch (const ExceptionRec& e) {
            return e.code();
        }
    }
    // A rectangle path on the stack for the paint operations.
    Path* PushPath() {
        // Draws three points and leaves the path on top of the dbif stack, where the paint
        // operations look for it. The caller pops it.
        Path* path = dbif->NewPath();
        dbif->PathMoveTo(0, 0);
        dbif->PathLineTo(F(10), 0);
        dbif->PathLineTo(F(10), F(10));
        return ObjectCast<Path>(dbif->Peek(0, classid::kElement)) ? ObjectCast<Path>(dbif->Peek(0, classid::kElement))
                                                                 : path;
    }
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    DBIF* dbif = nullptr;
};

TEST_F(MgxReaderTest, RecordsAreFramedAndTheFirstMustBeAHeader) {
    EXPECT_EQ(Read(""), -1);
    // Length 2, then type 0x10, then two body bytes: well framed, but the first type is not the
    // 0xFF that the next line shows being accepted with an empty body.
    EXPECT_EQ(Read(std::string("\x02\x10xx", 4)), -1);
    EXPECT_EQ(Read(std::string("\x00\xFF", 2)), 0);
    // A header record with a body, then one whose length byte 255 carries
    // a 16-bit length (300) before its type; then a body cut short.
    std::string file("\x03\xFF" "abc", 5);
    // The long length is stored low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300, followed by
    // type 7.
    file += std::string("\xFF\x2C\x01\x07", 4) + std::string(300, 'x');
    EXPECT_EQ(Read(file), 0);
    OPtr<DataStream> stream = StreamOf(std::string("\xFF\x2C\x01\x07", 4));
    stream->Open(kStreamRead);
    uint8_t type = 0;
    int32_t length = 0;
    ASSERT_TRUE(MgxReadRecordHeader(stream.get(), &type, &length));
    EXPECT_EQ(type, 7);
    EXPECT_EQ(length, 300);
    // The stream held just the four header bytes, so the second call meets the end and reports
    // false instead of a record.
    EXPECT_FALSE(MgxReadRecordHeader(stream.get(), &type, &length));
    // The cut leaves the 5 bytes of the first record, the 4 byte header of the second and 11 of
    // its 300 body bytes. A short body after a good first record still gives an object.
    EXPECT_EQ(Read(file.substr(0, 20)), 0);
}

TEST_F(MgxReaderTest, ColoursBecomeProcessColoursTintsOrWhite) {
    MgxApplyRGB(dbif, RGBRec16{0, 0, 0}, false, 0);
    auto* black = ObjectCast<Color6>(dbif->Peek(0, classid::kColor6));
    ASSERT_NE(black, nullptr);
    EXPECT_FALSE(black->IsTint());
    uint16_t inks[4] = {};
    black->GetCMYK(inks);
    EXPECT_EQ(inks[3], 65535);
    dbif->Pop();
    MgxApplyRGB(dbif, RGBRec16{32768, 32768, 32768}, false, 0);
    auto* grey = ObjectCast<Color6>(dbif->Peek(0, classid::kColor6));
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->IsTint());
    // The tint is the share of black: 65535 - 32768 = 32767.
    EXPECT_EQ(grey->GetTint(), 32767);
    EXPECT_EQ(grey->GetBaseColor(), block->GetBlack());
    dbif->Pop();
    MgxApplyRGB(dbif, RGBRec16{65535, 65535, 65535}, false, 0);
    // Compared by address: white has to be the block's own colour object, not a new colour with
    // the same values.
    EXPECT_EQ(dbif->Peek(0, classid::kColor6), block->FindColorOfKind(kColorKindWhite));
    dbif->Pop();
}

TEST_F(MgxReaderTest, PensGiveStrokesWithTheirDashes) {
    Path* path = PushPath();
    MgxPen pen;
    pen.style = 5;
    MgxPenToStroke(dbif, pen);
    Object* before = path->GetAttr(PropKey(Key::kStroke));
    pen.style = 3;
    pen.width = 0;
    pen.ends = 0x21;  // cap 1 -> butt 0, join from the whole byte: 32 and above -> 0
    MgxPenToStroke(dbif, pen);
    auto* line = ObjectCast<BasicLine>(path->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(line, nullptr);
    EXPECT_NE(static_cast<Object*>(line), before);
    // A pen of width 0 still draws, with a line one unit wide.
    EXPECT_EQ(line->GetWidth(), kFixedOne);
    auto* dash = ObjectCast<LinePat>(line->GetObjectProp(PropName(Prop::kDash), 0));
    ASSERT_NE(dash, nullptr);
    Fixed d[8] = {};
    ASSERT_EQ(dash->GetDashes(8, d), 4);
    EXPECT_EQ(std::vector<Fixed>(d, d + 4), (std::vector<Fixed>{F(12), F(8), F(4), F(8)}));
    dbif->Pop();
}

TEST_F(MgxReaderTest, FillCodesPickNoneSolidPatternsAndHatches) {
    // The top two bits of the code choose the kind (0x00 none, 0x40 solid, 0x80 pattern, 0xC0
    // hatch) and the low six are the index. So 0x3F is still no fill, and 0xC0 | 2 is hatch 2.
    struct Case {
        uint8_t code;
        bool filled;
        std::vector<uint8_t> pattern;  // empty: not a pattern
    };
    const std::vector<Case> cases = {
        {0x00, false, {}},
        {0x3F, false, {}},
        {0x40, true, {}},
        {0x80 | 40, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x80 | 0, true, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}},
        {0x80 | 31, true, {0x54, 0xAA, 0xFF, 0x02, 0x04, 0x08, 0x10, 0x20}},
        {0xC0 | 2, true, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
        {0xC0 | 5, true, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Path* path = PushPath();
        // The fill is cleared first, so a fill found afterwards was set by MgxSetFill, and a null
        // one shows that the code set none.
        path->SetAttr(PropKey(Key::kFill), nullptr);
        MgxSetFill(dbif, c.code, 0x0000FF);
        Object* fill = path->GetAttr(PropKey(Key::kFill));
        EXPECT_EQ(fill != nullptr, c.filled);
        if (!c.pattern.empty()) {
            auto* pattern = ObjectCast<PatternFill>(fill);
            ASSERT_NE(pattern, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(pattern->GetPattern(), pattern->GetPattern() + 8), c.pattern);
        } else if (c.filled) {
            EXPECT_NE(ObjectCast<BasicFill>(fill), nullptr);
        }
        dbif->Pop();
    }
}

TEST_F(MgxReaderTest, AnglesArcsAndPies) {
    // The y axis points down the page.
    EXPECT_EQ(MgxVectorAngle(0, -F(5), 0, 0), 270);
    // Angles are whole degrees that grow from the positive x axis towards positive y and stay
    // positive: (5, -5) gives 315, not -45.
    EXPECT_EQ(MgxVectorAngle(0, F(5), 0, 0), 90);
    EXPECT_EQ(MgxVectorAngle(F(5), 0, 0, 0), 0);
    EXPECT_EQ(MgxVectorAngle(-F(5), 0, 0, 0), 180);
    EXPECT_EQ(MgxVectorAngle(F(5), F(5), 0, 0), 45);
    EXPECT_EQ(MgxVectorAngle(F(5), -F(5), 0, 0), 315);
    EXPECT_EQ(MgxVectorAngle(-F(5), F(5), 0, 0), 135);
    struct Case {
        FixedPoint from, to;
        int16_t kind;
        size_t points;
        bool closed;
    };
    // The box 0..100: angle 0 at (100, 50), 90 at (50, 100), 180 at (0, 50).
    const FixedPoint at0{F(100), F(50)}, at180{0, F(50)};
    // The point at 100 degrees on the circle with centre (50, 50) and radius 50, about (41.3,
    // 99.2).
    const FixedPoint at100{F(50) + FixedMul(FixedCos(F(100)), F(50)), F(50) + FixedMul(FixedSin(F(100)), F(50))};
    // An arc has one point more than the quarters it starts: 180 degrees makes two pieces and
    // three points, and 100 degrees also needs two. Kind 9 adds the centre as a fourth point and
    // closes the path.
    const std::vector<Case> cases = {
        {at0, at180, 1, 3, false},   // two quarters
        {at0, at100, 1, 3, false},   // a quarter and 10 degrees
        {at0, at180, 9, 4, true},    // a pie: the centre at its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(MgxArcToPath(dbif, c.from.x, c.from.y, c.to.x, c.to.y, 0, 0, F(100), F(100), c.kind), c.kind);
        auto* path = ObjectCast<Path>(dbif->Peek(0, classid::kElement));
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(static_cast<size_t>(path->GetPointCount()), c.points);
        const PathPoint& last = path->Points()[c.points - 1];
        if (c.kind == 9) {
            EXPECT_EQ(last.anchor, (FixedPoint{F(50), F(50)}));
        }
        EXPECT_EQ(path->IsClosed(), c.closed);
        // The path begins at the from point. The tolerance allows for rounding in the fixed-point
        // trigonometry.
        EXPECT_NEAR(path->Points()[0].anchor.x / 65536.0, 100, 0.01);
        dbif->Pop();
    }
}

TEST_F(MgxReaderTest, SmoothPointsSitBetweenTheirTwoPoints) {
    PushPath();
    auto* path = ObjectCast<Path>(dbif->Peek(0, classid::kElement));
    // The count is taken before the call, so the new point's index does not depend on how many
    // points PushPath drew.
    const int16_t before = path->GetPointCount();
    MgxAppendSmoothPoint(dbif, 0, 0, F(60), F(120), true, false);
    ASSERT_EQ(path->GetPointCount(), before + 1);
    const PathPoint& p = path->Points()[before];
    // The anchor is the middle of (0, 0) and (60, 120). The in handle lies two thirds of the way
    // from there back to the first point: 30 - 20 = 10 and 60 - 40 = 20. The out handle stays on
    // the anchor.
    EXPECT_EQ(p.anchor, (FixedPoint{F(30), F(60)}));
    EXPECT_NEAR(p.in.x / 65536.0, 10, 0.01);
    EXPECT_NEAR(p.in.y / 65536.0, 20, 0.01);
    EXPECT_EQ(p.out, p.anchor);
    dbif->Pop();
}

}  // namespace
}  // namespace iw::mgx_reader_test
