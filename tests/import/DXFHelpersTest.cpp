// The DXF reading helpers: line reading on the input stream, attribute
// resolution, layers, colour numbers and line types turned into the
// document's colours, fills and strokes through the building interface,
// and the building interface's stack rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/Prefs.h"
#include "import/DXFHelpers.h"

namespace iw {
namespace {

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

OPtr<DataStream> StreamOf(const std::string& bytes) {
    OPtr<Data> data(NewData(static_cast<int32_t>(bytes.size())));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<DataStream> stream(NewDataStream(data.get()));
    DXFNoteStreamSize(stream.get());
    return stream;
}

class DxfReadLineTest : public ::testing::Test {
protected:
    void SetUp() override { TheDxfReaderState() = DxfReaderState{}; }
    void TearDown() override { TheDxfReaderState() = DxfReaderState{}; }
    char line[kDxfScratchBytes + 1] = {};
};

TEST_F(DxfReadLineTest, TextLinesSkipLeadingBlanksAndTakeLineEnds) {
    struct Case {
        std::string input;
        std::string text;
        int32_t after;  // position after a consuming read
    };
    const std::vector<Case> cases = {
        {"  0\r\nSECTION\n", "0", 5},
        {"\t\t8\nx", "8", 4},
        {"word \nnext\n", "word ", 6},
        // CR LF is one line end; a second LF is an empty line of its own
        // (an empty value, which the next read must see).
        {"A\r\nB\n", "A", 3},
        {"A\n\nB\n", "A", 2},
        {"A\r\rB\n", "A", 2},
        {"EOF\x1A", "EOF", 4},
    };
    for (const Case& c : cases) {
        OPtr<DataStream> stream = StreamOf(c.input);
        // A peek leaves the position; the consuming read gives the same line.
        EXPECT_EQ(DXFReadLine(stream.get(), line, 0, nullptr), static_cast<int16_t>(c.text.size())) << c.input;
        EXPECT_EQ(std::string(line), c.text);
        EXPECT_EQ(stream->GetPosition(), 0);
        EXPECT_EQ(DXFReadLine(stream.get(), line, 1, nullptr), static_cast<int16_t>(c.text.size()));
        EXPECT_EQ(std::string(line), c.text);
        EXPECT_EQ(stream->GetPosition(), c.after) << c.input;
    }
}

TEST_F(DxfReadLineTest, LongLinesAndEndsRaise) {
    OPtr<DataStream> full = StreamOf(std::string(256, 'x') + "\n");
    EXPECT_EQ(DXFReadLine(full.get(), line, 1, nullptr), 256);
    EXPECT_EQ(std::string(line), std::string(256, 'x'));
    // At the end: -203, nothing stored and the position kept.
    line[0] = 'q';
    EXPECT_EQ(CodeOf([&] { DXFReadLine(full.get(), line, 1, nullptr); }), kDxfErrAtEnd);
    EXPECT_EQ(line[0], 'q');
    EXPECT_EQ(full->GetPosition(), 257);

    OPtr<DataStream> tooLong = StreamOf(std::string(257, 'x') + "\n");
    EXPECT_EQ(CodeOf([&] { DXFReadLine(tooLong.get(), line, 1, nullptr); }), kDxfErrBadLine);
    // Leading blanks count towards the limit.
    OPtr<DataStream> blanks = StreamOf(std::string(2, ' ') + std::string(255, 'x') + "\n");
    EXPECT_EQ(CodeOf([&] { DXFReadLine(blanks.get(), line, 1, nullptr); }), kDxfErrBadLine);

    OPtr<DataStream> unterminated = StreamOf("0\nEOF");
    EXPECT_EQ(DXFReadLine(unterminated.get(), line, 1, nullptr), 1);
    EXPECT_EQ(CodeOf([&] { DXFReadLine(unterminated.get(), line, 1, nullptr); }), kDxfErrBadLine);
}

TEST_F(DxfReadLineTest, BinaryStringsAndFixedFields) {
    TheDxfReaderState().binary = 1;
    OPtr<DataStream> stream = StreamOf(std::string("AB\r\nC\0\n\x05\x06\x07", 10));
    const int32_t zero = 0;
    EXPECT_EQ(DXFReadLine(stream.get(), line, 1, &zero), 5);
    EXPECT_EQ(std::string(line), "AB\r\nC");
    EXPECT_EQ(stream->GetPosition(), 6);  // right after the NUL
    // A binary file takes nothing after the terminator; a text line ends at
    // the line feed.
    EXPECT_EQ(DXFReadLine(stream.get(), line, 1, nullptr), 0);
    EXPECT_EQ(stream->GetPosition(), 7);
    const int32_t two = 2;
    EXPECT_EQ(DXFReadLine(stream.get(), line, 0, &two), 2);
    EXPECT_EQ(line[0], 5);
    EXPECT_EQ(line[1], 6);
    // A fixed-size read keeps its position whatever advance says.
    EXPECT_EQ(stream->GetPosition(), 9);
    // Near the end: the shorter count, no error.
    const int32_t eight = 8;
    EXPECT_EQ(DXFReadLine(stream.get(), line, 1, &eight), 1);
    EXPECT_EQ(line[0], 7);

    // More than the scratch buffer is refused.
    OPtr<DataStream> big = StreamOf(std::string(400, 'z'));
    const int32_t tooMany = 261;
    const int32_t most = 260;
    EXPECT_EQ(CodeOf([&] { DXFReadLine(big.get(), line, 1, &tooMany); }), kDxfErrBadLine);
    EXPECT_EQ(DXFReadLine(big.get(), line, 1, &most), 260);
}

// --- Colours

// The colour wheel as hue, saturation and value: 24 hues 15 degrees apart
// from red; even last digits full saturation, odd ones half; brightness by
// the last digit.
DxfRGB WheelOracle(int n) {
    const int digit = n % 10;
    const double hue = (n / 10 - 1) * 15.0;
    static const double kValue[10] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.29, 0.29, 0.14, 0.14};
    const double v = kValue[digit];
    const double s = digit % 2 == 0 ? 1.0 : 0.5;
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    const int sector = static_cast<int>(hue / 60.0);
    switch (sector) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    const auto f = [](double value) { return static_cast<uint16_t>(value * 65535.0); };
    return DxfRGB{f(r + m), f(g + m), f(b + m)};
}

TEST(DxfColorWheelTest, MatchesTheHueSaturationValueWheel) {
    for (int n = 10; n <= 249; ++n) {
        DxfRGB rgb;
        DXFWheelColor(static_cast<int16_t>(n), &rgb);
        const DxfRGB oracle = WheelOracle(n);
        EXPECT_NEAR(rgb.red, oracle.red, 1) << n;
        EXPECT_NEAR(rgb.green, oracle.green, 1) << n;
        EXPECT_NEAR(rgb.blue, oracle.blue, 1) << n;
        EXPECT_FALSE(rgb.red == rgb.green && rgb.green == rgb.blue) << n;
    }
    for (int n : {10, 11, 130, 249}) {
        DxfRGB rgb;
        DXFWheelColor(static_cast<int16_t>(n), &rgb);
        EXPECT_EQ(rgb, WheelOracle(n)) << n;
    }
    DxfRGB rgb;
    DXFWheelColor(249, &rgb);
    EXPECT_EQ(rgb, (DxfRGB{9174, 4587, 5734}));
    DXFWheelColor(241, &rgb);
    EXPECT_EQ(rgb, (DxfRGB{65535, 32767, 40959}));
}

// A document with standard names "Name<n>" and its building interface.
class DxfDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        SetListStringLoader([](int32_t list, int32_t item) -> std::string {
            if (list != kStandardNamesList)
                return {};
            if (item == 10)
                return "Layer %d";
            return "Name" + std::to_string(item - 1);
        });
        TheDxfReaderState() = DxfReaderState{};
        header = NewIWDocHeader();
        block = ObjectCast<Block>(header->GetBlock());
        ASSERT_NE(block, nullptr);
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        dbif = new DBIF(nullptr);
        dbif->SetDoc(header.get());
        TheDxfReaderState().defaultLayerName = "Name6";
    }
    void TearDown() override {
        delete dbif;
        header.reset();
        TheDxfReaderState() = DxfReaderState{};
        SetListStringLoader(nullptr);
        Runtime::Get().Reset();
    }
    // A path on the stack, as the reader starts an entity.
    Path* PushPath() { return dbif->NewPath(); }
    Procedure* AttrOf(Path* path, Key key) {
        return ObjectCast<Procedure>(path->GetAttrList()->Get(PropKey(key)));
    }
    Color6* StrokeColor(Path* path) {
        auto* line = ObjectCast<BasicLine>(AttrOf(path, Key::kStroke));
        if (!line)
            return nullptr;
        LineParams params;
        line->GetLineParams(&params, true);
        return ObjectCast<Color6>(params.color);
    }
    Color6* FillColor(Path* path) {
        Object* color = nullptr;
        if (auto* fill = AttrOf(path, Key::kFill))
            fill->AccessColor(&color, 0, true);
        return ObjectCast<Color6>(color);
    }
    Layer* LayerNamed(const std::string& name) {
        MList* layers = block->GetLayerList();
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)); ObjectNameText(layer->GetName()) == name)
                return layer;
        return nullptr;
    }

    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    DBIF* dbif = nullptr;
};

TEST_F(DxfDocTest, ColourNumbersBecomeDocumentColours) {
    DxfEntity attributes;
    // 250: a tint of the document's black.
    attributes.color = 250;
    Path* path = PushPath();
    DXFApplyStroke(dbif, attributes, kFixedOne);
    auto* tint = ObjectCast<TintColor6>(StrokeColor(path));
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetOwnTint(), 43909);
    EXPECT_EQ(tint->GetBase(), block->GetBlack());
    // 1: a process colour of the inks of red.
    attributes.color = 1;
    DXFApplyFill(dbif, attributes);
    Color6* red = FillColor(path);
    ASSERT_NE(red, nullptr);
    EXPECT_FALSE(red->IsTint());
    uint16_t cmyk[4];
    red->GetCMYK(cmyk);
    EXPECT_EQ(std::vector<uint16_t>(cmyk, cmyk + 4), (std::vector<uint16_t>{0, 65535, 65535, 0}));
    // 7 with the default switches: black strokes and fills.
    attributes.color = 7;
    DXFApplyStroke(dbif, attributes, kFixedOne);
    DXFApplyFill(dbif, attributes);
    EXPECT_EQ(StrokeColor(path), block->GetBlack());
    EXPECT_EQ(FillColor(path), block->GetBlack());
    // With the stroke switch off, white strokes.
    TheDxfReaderState().strokeSwitch = false;
    DXFApplyStroke(dbif, attributes, kFixedOne);
    EXPECT_EQ(StrokeColor(path), block->FindColorOfKind(kColorKindWhite));
    EXPECT_EQ(FillColor(path), block->GetBlack());
    // The tints of the grey steps.
    const uint16_t tints[] = {43909, 35389, 26870, 17695, 9175};
    for (int n = 250; n <= 254; ++n) {
        const DxfRGB rgb = DXFColorToRGB(static_cast<int16_t>(n), true);
        EXPECT_EQ(65535 - rgb.red, tints[n - 250]) << n;
    }
    // Clearing leaves neither.
    DXFClearFillAndStroke(dbif);
    EXPECT_EQ(AttrOf(path, Key::kStroke), nullptr);
    EXPECT_EQ(AttrOf(path, Key::kFill), nullptr);
    EXPECT_EQ(dbif->GetDepth(), 1);
}

TEST_F(DxfDocTest, ByBlockAndByLayerResolve) {
    DxfLineTypeRec dashed;
    dashed.count = 2;
    DxfLayerRec walls{"Walls", 0, 3, &dashed};
    DxfLayerRec zero{"0", 0, 5, nullptr};
    DxfLayerRec off{"Off", 0, -4, nullptr};
    struct Case {
        const DxfLayerRec* layer;
        int16_t color;
        int16_t mode;
        int16_t depth;
        const DxfLayerRec* wantLayer;
        int16_t wantColor;
        const DxfLineTypeRec* wantType;
    };
    const std::vector<Case> cases = {
        {&walls, kDxfColorByLayer, kDxfLineTypeByLayer, 0, &walls, 3, &dashed},
        {nullptr, kDxfColorByLayer, kDxfLineTypeByLayer, 0, nullptr, 0, nullptr},
        {&walls, kDxfColorByBlock, kDxfLineTypeByBlock, 0, &walls, 0, nullptr},
        {&off, kDxfColorByLayer, kDxfLineTypeNamed, 0, &off, 0, nullptr},
        // Inside an insertion on layer Walls with colour 6.
        {&zero, kDxfColorByBlock, kDxfLineTypeByBlock, 1, &walls, 6, &dashed},
        {&zero, kDxfColorByLayer, kDxfLineTypeByLayer, 1, &walls, 3, &dashed},
        {&zero, 300, kDxfLineTypeNamed, 1, &walls, 0, nullptr},
    };
    for (const Case& c : cases) {
        TheDxfReaderState().depth = c.depth;
        TheDxfReaderState().insertions[1] = DxfEntity{&walls, 0, 6, &dashed};
        DxfEntity e{c.layer, 0, c.color, nullptr};
        DXFResolveAttributes(&e, c.mode);
        EXPECT_EQ(e.layer, c.wantLayer);
        EXPECT_EQ(e.color, c.wantColor);
        EXPECT_EQ(e.lineType, c.wantType);
    }
    // BYBLOCK at the top level and BYLAYER without a layer: black.
    TheDxfReaderState().depth = 0;
    DxfEntity byBlock{nullptr, 0, kDxfColorByBlock, nullptr};
    DXFResolveAttributes(&byBlock, kDxfLineTypeByLayer);
    Path* path = PushPath();
    DXFApplyStroke(dbif, byBlock, kFixedOne);
    EXPECT_EQ(StrokeColor(path), block->GetBlack());
}

TEST_F(DxfDocTest, LineTypesGiveDashPatterns) {
    DxfLineTypeRec type;
    type.count = 3;
    type.dashes = {12 * kFixedOne + 20000, -6 * kFixedOne, 0, 9 * kFixedOne};
    DxfEntity attributes{nullptr, 0, 1, &type};
    Path* path = PushPath();
    DXFApplyStroke(dbif, attributes, 2 * kFixedOne);
    auto* line = ObjectCast<BasicLine>(AttrOf(path, Key::kStroke));
    ASSERT_NE(line, nullptr);
    LineParams params;
    line->GetLineParams(&params, true);
    EXPECT_EQ(params.width, 2 * kFixedOne);
    EXPECT_EQ(params.miterLimit, 253212);
    auto* dash = ObjectCast<LinePat>(params.dash);
    ASSERT_NE(dash, nullptr);
    Fixed lengths[4] = {};
    ASSERT_EQ(dash->GetDashes(4, lengths), 3);
    EXPECT_EQ(lengths[0], 12 * kFixedOne);
    EXPECT_EQ(lengths[1], 6 * kFixedOne);
    EXPECT_EQ(lengths[2], 3 * kFixedOne);
    // The document holds the pattern, shared by a second stroke.
    EXPECT_GE(block->GetDashPatterns()->IndexOf(dash), 0);
    DXFApplyStroke(dbif, attributes, kFixedOne);
    line = ObjectCast<BasicLine>(AttrOf(path, Key::kStroke));
    line->GetLineParams(&params, true);
    EXPECT_EQ(params.dash, dash);
    // A dash count of 0 is solid.
    type.count = 0;
    DXFApplyStroke(dbif, attributes, kFixedOne);
    line = ObjectCast<BasicLine>(AttrOf(path, Key::kStroke));
    line->GetLineParams(&params, true);
    EXPECT_EQ(params.dash, nullptr);
}

TEST_F(DxfDocTest, LayersAreFoundOrCreated) {
    const int32_t before = block->GetLayerList()->Count();
    // Layer "0" is the document's foreground layer.
    DxfLayerRec zero{"0", 0, 7, nullptr};
    DXFSelectLayer(dbif, &zero);
    EXPECT_EQ(block->GetLayerList()->Count(), before);
    EXPECT_EQ(ObjectNameText(block->GetDefaultLayer()->GetName()), "Name6");
    // A frozen layer the document does not have yet: new, hidden, on top.
    DxfLayerRec frozen{"Frozen", 1, 7, nullptr};
    DXFSelectLayer(dbif, &frozen);
    Layer* made = LayerNamed("Frozen");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(block->GetDefaultLayer(), made);
    EXPECT_FALSE(made->IsVisible());
    EXPECT_TRUE(made->IsForeground());
    EXPECT_EQ(block->GetLayerList()->At(block->GetLayerList()->Count() - 1), made);
    // An existing layer keeps its visibility.
    made->SetLayerFlags(kLayerVisible | kLayerForeground);
    DXFSelectLayer(dbif, &frozen);
    EXPECT_TRUE(made->IsVisible());
    EXPECT_EQ(block->GetLayerList()->Count(), before + 1);
    // Nothing without a record.
    DXFSelectLayer(dbif, nullptr);
    EXPECT_EQ(block->GetDefaultLayer(), made);
    // An empty name gets the first free number; above the pages layer when
    // asked, a background layer at the bottom.
    dbif->UseLayer("", true, true, true, false);
    Layer* numbered = LayerNamed("Layer 1");
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(block->GetLayerList()->IndexOf(numbered), 2);
    dbif->UseLayer("", false, false, true, true);
    Layer* background = LayerNamed("Layer 2");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(block->GetLayerList()->IndexOf(background), 0);
    EXPECT_TRUE(background->IsLocked());
}

TEST_F(DxfDocTest, StackRules) {
    for (int i = 0; i < kDBIFStackCapacity; ++i)
        dbif->Push(nullptr);
    EXPECT_EQ(CodeOf([&] { dbif->Push(nullptr); }), dbiferr::kStackFull);
    EXPECT_EQ(dbif->GetDepth(), kDBIFStackCapacity);
    dbif->Pop(kDBIFStackCapacity - 2);
    EXPECT_EQ(CodeOf([&] { dbif->Pop(3); }), dbiferr::kStackShallow);
    EXPECT_EQ(dbif->GetDepth(), 0);
    EXPECT_EQ(CodeOf([&] { dbif->SwapTop(); }), dbiferr::kStackShallow);
    EXPECT_EQ(CodeOf([&] { dbif->Peek(0, classid::kElement); }), dbiferr::kStackShallow);
    dbif->PushBlack();
    EXPECT_EQ(CodeOf([&] { dbif->Peek(0, classid::kElement); }), dbiferr::kWrongKind);
    // A colour given to a colour: wrong kind, nothing popped.
    dbif->PushWhite();
    EXPECT_EQ(CodeOf([&] { dbif->ApplyColor(0); }), dbiferr::kWrongKind);
    EXPECT_EQ(dbif->GetDepth(), 2);
    dbif->SwapTop();
    EXPECT_EQ(dbif->Peek(0, classid::kColor6), block->GetBlack());
    dbif->Pop(2);

    // An element alone on the stack goes to the default layer, at the end or
    // at the front.
    Layer* layer = block->GetDefaultLayer();
    Path* first = PushPath();
    dbif->EndElem(true, false);
    Path* second = PushPath();
    dbif->EndElem(false, true);
    EXPECT_EQ(layer->GetElem(0), second);
    EXPECT_EQ(layer->GetElem(1), first);
    EXPECT_TRUE(second->IsLocked());
    EXPECT_EQ(dbif->GetDepth(), 0);
}

TEST_F(DxfDocTest, PaintGoesWhereTheElementTakesIt) {
    // A clip group passes its fill to its clipping path.
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath(dbif->NewPath());
    dbif->Pop(1);
    clip->InsertElem(clipPath.get(), 0);
    dbif->Push(clip.get());
    dbif->NewBasicFill(0);
    dbif->PushBlack();
    dbif->ApplyColor(0);
    dbif->ApplyFill();
    EXPECT_EQ(FillColor(clipPath.get()), block->GetBlack());
    EXPECT_EQ(dbif->GetDepth(), 1);
    dbif->Pop(1);

    // A half tint of black; a miter limit above 50 points is capped.
    Path* path = PushPath();
    dbif->NewBasicStroke(0, 3 * kFixedOne, 80 * kFixedOne, 1, 2);
    dbif->NewTint(32768);
    dbif->PushBlack();
    dbif->ApplyColor(0);
    dbif->ApplyColor(0);
    dbif->ApplyStroke();
    auto* line = ObjectCast<BasicLine>(AttrOf(path, Key::kStroke));
    ASSERT_NE(line, nullptr);
    LineParams params;
    line->GetLineParams(&params, true);
    EXPECT_EQ(params.miterLimit, 50 * kFixedOne);
    EXPECT_EQ(params.width, 3 * kFixedOne);
    EXPECT_EQ(params.join, 1);
    EXPECT_EQ(params.cap, 2);
    auto* tint = ObjectCast<TintColor6>(params.color);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetOwnTint(), 32768);
    EXPECT_EQ(tint->GetBase(), block->GetBlack());

    // A colour applied to an element colours its fill and its stroke.
    dbif->NewProcessColor(1, 2, 3, 4);
    dbif->ApplyColor(0);
    uint16_t cmyk[4];
    ASSERT_NE(FillColor(path), nullptr);
    FillColor(path)->GetCMYK(cmyk);
    EXPECT_EQ(std::vector<uint16_t>(cmyk, cmyk + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    ASSERT_NE(StrokeColor(path), nullptr);
    StrokeColor(path)->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[3], 4);

    // A procedure given to a colour is refused, nothing popped.
    dbif->PushBlack();
    dbif->NewBasicFill(0);
    EXPECT_EQ(CodeOf([&] { dbif->ApplyFill(); }), dbiferr::kWrongKind);
    EXPECT_EQ(dbif->GetDepth(), 3);
}

}  // namespace
}  // namespace iw
