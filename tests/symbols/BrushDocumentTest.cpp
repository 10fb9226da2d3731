// A brush in a document: a star symbol of the library repeated along a
// curve by a brush of the brush list. Saved in the program's format and
// opened again, the curve keeps its seed and its stars stand in the same
// places; its PostScript, rendered by Ghostscript, shows what the released
// artwork (the stars alone) shows.
//
// IW_BRUSH_DOC_OUT names where a copy of the saved document goes, so that
// the running program can open a brushed curve (it has no brush stroke page
// yet).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/Writer.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "import/IPTCFormats.h"
#include "support/DocumentBuilders.h"
#include "support/GhostscriptRgb.h"
#include "symbols/Brush.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::brush_document_test {
namespace {

namespace fs = std::filesystem;

// Fixed-point values hold 16 fractional bits, so F(150) is 150 * 65536 = 9830400.
Fixed F(double v) {
    return DoubleToFixed(v);
}

// Preferences, hooks, readers and writers are state of the whole process, so SetUp builds them
// afresh for each test and TearDown takes the hooks out and resets the runtime before the next
// one.
class BrushDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (fs::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        // The reset comes before the registrations, so that they land in the runtime the test goes
        // on to use.
        Runtime::Get().Reset();
        RegisterPrefs();
        InstallBrushHooks();
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Tests in one process share the name one after another, which works because
        // TearDown removes the directory.
        dir_ = fs::temp_directory_path() / ("iw-brushdoc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        RegisterNativeReaders();
        RegisterNativeWriters();
        OPtr<Reader> iptcReader(NewObject<IPTCReader>());
        RegisterReader(classid::kReader, MNameIntern("DataTypeIPTC"), iptcReader.get());
        OPtr<Writer> iptcWriter(NewObject<IPTCWriter>());
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), iptcWriter.get());
    }
    void TearDown() override {
        // The document is null in tests that make none. It is closed and dropped here rather than
        // left to the fixture's destructor, which runs after TearDown and so after the runtime has
        // been reset.
        if (doc_)
            doc_->Close();
        doc_ = nullptr;
        SetBrushHooks(BrushHooks{});
        SetBrushListHooks(BrushListHooks{});
        Runtime::Get().Reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    // A member rather than a local, so that TearDown can still close the document when a fatal
    // assertion leaves the test early.
    OPtr<DocMan> doc_;
};

// A filled five-pointed star of radius 12 around the origin.
OPtr<Path> Star(Object* fill) {
    OPtr<Path> star(NewPath());
    star->SetupTrack(fill, nullptr, nullptr, true, 0, nullptr);
    star->SetEvenOdd(false);
    // Ten corners 36 degrees apart, starting at 90 degrees: points of the star at radius 12 for
    // even k, notches at radius 5 for odd k. k = 0 gives (0, 12), k = 1 gives about (-2.9, 4.0) at
    // 126 degrees. The track is closed, so the first corner is not repeated.
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? 12 : 5;
        const double a = M_PI / 2 + k * M_PI / 5;
        star->AppendPoint(MakeCornerPoint(F(r * std::cos(a)), F(r * std::sin(a))));
    }
    return star;
}

// A gentle S from (100, 400) to (500, 400).
OPtr<Path> Curve(double y) {
    OPtr<Path> curve(NewPath());
    curve->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
    PathPoint a = MakeCornerPoint(F(100), F(y)), b = MakeCornerPoint(F(500), F(y));
    // Handles are absolute positions, not offsets from their anchors. For y = 400 they stand at
    // (230, 550) and (370, 250), which bends the curve first to one side of the line and then to
    // the other; for y = 200 the same shape lies 200 lower.
    a.out = {F(230), F(y + 150)};
    b.in = {F(370), F(y - 150)};
    curve->AppendPoint(a);
    curve->AppendPoint(b);
    return curve;
}

// Goes two levels down, from the artwork to its rows to their copies, and records where each
// instance matrix sends the symbol's origin. That is the translation alone, so a copy's angle does
// not show in the result. Elements that are not symbol instances are passed over, and null artwork
// gives an empty list.
std::vector<FixedPoint> StarPlaces(Element* art) {
    std::vector<FixedPoint> places;
    for (int16_t t = 0; art && t < art->GetCount(); ++t) {
        Element* row = art->GetElem(t);
        for (int16_t i = 0; i < row->GetCount(); ++i)
            if (auto* copy = ObjectCast<SymbolInstance>(row->GetElem(i)))
                places.push_back(MtxTransformPoint(copy->GetInstanceMatrix(), 0, 0));
    }
    return places;
}

// Looks at the direct children of the default layer, not inside groups. A null block or layer
// gives null, so callers can pass on the result of a failed cast and check once, on the path they
// get back.
Path* FirstPath(Block* block) {
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
        if (auto* path = ObjectCast<Path>(layer->GetElem(i)))
            return path;
    return nullptr;
}

std::string Page(Element* e) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    // Usage is collected before the resources are written, and the resources before the drawing,
    // so that whatever the drawing refers to is already defined when the interpreter reaches it.
    // The closing showpage makes Ghostscript put out the page.
    e->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    e->WritePS(emitter.get());
    emitter->CloseKeptDefinitions();
    return "%!PS\n" + emitter->GetOutput() + "showpage\n";
}

TEST_F(BrushDocument, StarsStandInTheSamePlacesAfterSaveAndReopen) {
    const std::string path = (dir_ / "stars.iw10").string();
    OPtr<IWFile> file(NewIWFile(path, nullptr));
    doc_ = testdoc::NewNativeDocMan(file.get());
    // Declared as a local after the document exists, so it ends with the test body, before
    // TearDown closes the document it refers to.
    CurrentDocContextScope scope(doc_.get());
    Block* block = doc_->AccessBlock();
    ASSERT_NE(block, nullptr);
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    OPtr<Path> star = Star(fill.get());
    OPtr<Object> starName(NewUString("Star"));
    OPtr<SymbolClass> symbol(NewSymbolClass(starName.get(), star.get()));
    ASSERT_TRUE(ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->AppendItem(symbol.get()));

    OPtr<Object> brushName(NewUString("Stars"));
    OPtr<Brush> brush(NewBrush(brushName.get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
    tip->SetMode(kBrushTipRepeat);
    // Spacing is a percentage of the tip's width. The star is about 22.8 wide, so 150 sets the
    // copies about 34 apart, and a curve more than 400 long takes about a dozen, above the ten
    // asked for below.
    tip->spacingFirst = F(150);
    // A random angle makes the artwork depend on the curve's seed, the value that has to survive
    // the save.
    tip->angleMode = kBrushVaryRandom;
    tip->angleSecond = F(72);
    brush->AddTip(tip.get());
    auto* brushes = ObjectCast<BrushList>(block->GetBrushList());
    ASSERT_NE(brushes, nullptr);
    brushes->Append(brush.get());
    EXPECT_EQ(brushes->Count(), 1);
    EXPECT_EQ(symbol->GetUseCount(), 1) << "the listed brush uses the star";
    OPtr<Object> symbolNotBrush(NewUString("not a brush"));
    brushes->Append(symbolNotBrush.get());
    EXPECT_EQ(brushes->Count(), 1) << "only brushes enter the list";

    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<Path> curve = Curve(400);
    curve->SetAttr(PropKey(Key::kStroke), stroke.get());
    // The brushed curve goes in before the plain one, because FirstPath returns the first path it
    // meets in the reopened layer.
    doc_->InsertElement(curve.get(), doc_->GetDefaultLayer(), kAppendIndex);
    // A second curve without a brush, to take one in the running program.
    OPtr<Path> plain = Curve(200);
    OPtr<BasicLine> line(MakeBasicLine(red.get(), F(1)));
    plain->SetAttr(PropKey(Key::kStroke), line.get());
    doc_->InsertElement(plain.get(), doc_->GetDefaultLayer(), kAppendIndex);

    // Generating artwork is what gives a curve a seed when it has none. It therefore runs before
    // the seed is read and before the save, so that the file holds the seed these places came
    // from.
    OPtr<Element> art = GetBrushArtwork(brush.get(), curve.get(), kFixedOne);
    const std::vector<FixedPoint> before = StarPlaces(art.get());
    // A lower bound keeps the later comparison from passing on two empty lists.
    ASSERT_GE(before.size(), 10u);
    TagValue seed;
    curve->GetTag(tag::kRandomSeed, &seed);
    ASSERT_NE(seed.AsInt(), 0);
    testdoc::ShowInPreview(doc_->GetHeader());
    ASSERT_TRUE(doc_->SaveAs(file.get()));

    // A new file object and a new binding on the same path: what is checked from here on has been
    // read from disk, not taken from the document still open in doc_.
    OPtr<IWFile> source(NewIWFile(path, nullptr));
    OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
    binding->OpenContent(nullptr);
    // Each failed cast turns into null and is carried on to FirstPath, so the single assertion on
    // the path covers header, block and layer.
    auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
    auto* readBlock = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    Path* back = FirstPath(readBlock);
    ASSERT_NE(back, nullptr);
    TagValue readSeed;
    back->GetTag(tag::kRandomSeed, &readSeed);
    EXPECT_EQ(readSeed.AsInt(), seed.AsInt());
    auto* readStroke = ObjectCast<BrushStroke>(back->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(readStroke, nullptr);
    auto* readBrush = ObjectCast<Brush>(readStroke->GetBrush());
    ASSERT_NE(readBrush, nullptr);
    ASSERT_EQ(readBrush->TipCount(), 1);
    EXPECT_EQ(readBrush->TipAt(0)->mode, kBrushTipRepeat);
    EXPECT_EQ(readBrush->TipAt(0)->spacingFirst, F(150));
    ASSERT_NE(readBrush->TipAt(0)->GetSymbol(), nullptr);
    // The brush is reached both from the list and from the curve's stroke, yet the star counts one
    // use, since both lead to a single brush object, as the comparison of pointers below confirms.
    EXPECT_EQ(readBrush->TipAt(0)->GetSymbol()->GetUseCount(), 1) << "registered when read";
    auto* readList = ObjectCast<BrushList>(readBlock->GetBrushList());
    ASSERT_NE(readList, nullptr);
    ASSERT_EQ(readList->Count(), 1);
    // Identity, not equality: the stroke must refer to the listed brush itself rather than to a
    // second copy with the same settings.
    EXPECT_EQ(readList->At(0), readBrush);
    EXPECT_EQ(readList->FindByName(brushName.get()), readBrush);
    // The scale is taken from the stroke that was read, so a scale lost in the file would also
    // move the stars.
    OPtr<Element> readArt = GetBrushArtwork(readBrush, back, readStroke->GetScale());
    const std::vector<FixedPoint> after = StarPlaces(readArt.get());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Compared without a tolerance, as the same seed, curve and brush must lead to the same
        // fixed-point values.
        EXPECT_EQ(after[i].x, before[i].x) << i;
        EXPECT_EQ(after[i].y, before[i].y) << i;
    }
    // Reached after the fatal assertions, so a document that failed one is not handed out. Without
    // overwrite_existing the copy would throw when the target is left from an earlier run.
    if (const char* out = std::getenv("IW_BRUSH_DOC_OUT"))
        fs::copy_file(path, out, fs::copy_options::overwrite_existing);
}

// A saved star brush whose tip was damaged: stretch mode with a count of
// 2^31 - 1 copies. Reading keeps the count to the largest row of 500, so the
// row stays bounded.
TEST_F(BrushDocument, ADamagedTipCountIsKeptToTheLargestRow) {
    const std::string path = std::string(IW_TEST_DATA_DIR) + "/brushes/stars_tip_count_damaged.iw10";
    OPtr<IWFile> source(NewIWFile(path, nullptr));
    OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
    binding->OpenContent(nullptr);
    auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
    auto* readBlock = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    Path* back = FirstPath(readBlock);
    ASSERT_NE(back, nullptr);
    auto* stroke = ObjectCast<BrushStroke>(back->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(stroke, nullptr);
    auto* brush = ObjectCast<Brush>(stroke->GetBrush());
    ASSERT_NE(brush, nullptr);
    ASSERT_EQ(brush->TipCount(), 1);
    EXPECT_EQ(brush->TipAt(0)->mode, kBrushTipStretch);
    EXPECT_EQ(brush->TipAt(0)->count, 500);
    // Drops artwork the curve may already carry, so that the row counted below is generated from
    // the tip as it was read.
    ClearBrushArtwork(back);
    OPtr<Element> art = GetBrushArtwork(brush, back, stroke->GetScale());
    ASSERT_TRUE(art);
    int copies = 0;
    for (int16_t i = 0; i < art->GetCount(); ++i) {
        Element* row = art->GetElem(i);
        // A row with children counts as that many copies; a null or childless row counts as one. A
        // total of 0 therefore means that the artwork has no elements at all.
        copies += row && row->GetCount() > 0 ? row->GetCount() : 1;
    }
    EXPECT_GT(copies, 0);
    EXPECT_LE(copies, 500);
}

TEST_F(BrushDocument, PrintsAsTheReleasedArtworkPrints) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    OPtr<Path> star = Star(fill.get());
    OPtr<Object> starName(NewUString("Star"));
    OPtr<SymbolClass> symbol(NewSymbolClass(starName.get(), star.get()));
    // The symbol is shared, but brush, stroke and curve are made anew for each mode, so no cached
    // artwork of the repeat pass reaches the stretch pass.
    for (int32_t mode : {kBrushTipRepeat, kBrushTipStretch}) {
        SCOPED_TRACE(mode == kBrushTipRepeat ? "repeat" : "stretch");
        OPtr<Object> brushName(NewUString("Stars"));
        OPtr<Brush> brush(NewBrush(brushName.get()));
        OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
        tip->SetMode(mode);
        // Matters in stretch mode, which lays exactly this number of copies over the path. In
        // repeat mode the number follows from the path's length and the copies' widths.
        tip->count = 4;
        brush->AddTip(tip.get());
        OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
        // A curve across a 200 x 100 page, in the page's units.
        OPtr<Path> curve(NewPath());
        curve->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        PathPoint a = MakeCornerPoint(F(20), F(50)), b = MakeCornerPoint(F(180), F(50));
        // The handles reach y = 95 and y = 5, but the curve itself stays between about 37 and 63,
        // which leaves room for stars of radius 12 on a page 100 high.
        a.out = {F(70), F(95)};
        b.in = {F(130), F(5)};
        curve->AppendPoint(a);
        curve->AppendPoint(b);
        // Set before the first generation, which keeps a seed that is already there, so that each
        // run draws the same stars.
        const TagValue seed = TagValue::Int(4242);
        curve->PutTag(tag::kRandomSeed, &seed);
        curve->SetAttr(PropKey(Key::kStroke), stroke.get());
        OPtr<Element> art = GetBrushArtwork(brush.get(), curve.get(), kFixedOne);
        ASSERT_TRUE(art);
        const std::string brushed = Page(curve.get());
        // The released form: the curve without its stroke, then the
        // artwork.
        OPtr<Path> bare(static_cast<Path*>(curve->Clone()));
        // The clone brings the brush stroke along. It is cleared so that the stars come from the
        // artwork copy alone and are not painted a second time by the stroke.
        bare->SetAttr(PropKey(Key::kStroke), nullptr);
        OPtr<Group> release(NewGroup());
        release->AddElem(bare.get(), true);
        // The group gets a clone, since the original artwork may still be held by the curve as its
        // cache and should not gain a second parent.
        OPtr<Element> artCopy(static_cast<Element*>(art->Clone()));
        release->AddElem(artCopy.get(), true);
        const std::string released = Page(release.get());
        const test::RgbImage x = test::RenderPostScriptRGB(brushed, 200, 100);
        const test::RgbImage y = test::RenderPostScriptRGB(released, 200, 100);
        // Three bytes a pixel make 60000 for the page. The size must hold before the loop below
        // uses one index for both images; on failure the message shows the PostScript.
        ASSERT_EQ(x.pixels.size(), 3u * 200 * 100) << brushed;
        // Both modes write to the same name and the stream truncates the file, so after a full run
        // it holds the stretch page.
        if (const char* dump = std::getenv("IW_BRUSH_PS_DUMP"))
            std::ofstream(dump) << released;
        ASSERT_EQ(y.pixels.size(), 3u * 200 * 100) << released;
        int red = 0, differ = 0;
        for (size_t i = 0; i < x.pixels.size(); i += 3) {
            // Counts strong red with little green in the released image. Without this count two
            // blank pages would agree and the test would pass.
            if (y.pixels[i] > 200 && y.pixels[i + 1] < 60)
                ++red;
            // A pixel differs when one channel is off by more than 8 of 255, which leaves room for
            // rounding at the edges. The break counts it once, however many channels are off.
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(x.pixels[i + c]) - int(y.pixels[i + c])) > 8) {
                    ++differ;
                    break;
                }
        }
        EXPECT_GT(red, 300) << "the stars are painted";
        EXPECT_EQ(differ, 0);
    }
}

// Text in a bent tip prints as outlines bent with the row: Ghostscript's
// rendering of the brushed line shows the text's ink, all of it within the
// band the text's height makes around the line, and the same pixels as the
// released artwork's PostScript.
TEST_F(BrushDocument, BentTextPrintsInsideTheBandAroundThePath) {
    plat::testing::useFontConfig("");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 16 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> words(NewTStringFromWide(tags.get(), u"INK", 3));
    OPtr<TextFormatter> text(NewTextColumn(nullptr, words.get(), FixedRect{0, 0, F(60), F(20)}));
    OPtr<Object> labelName(NewUString("Label"));
    OPtr<SymbolClass> symbol(NewSymbolClass(labelName.get(), text.get()));
    OPtr<Object> brushName(NewUString("Labels"));
    OPtr<Brush> brush(NewBrush(brushName.get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
    tip->SetMode(kBrushTipStretch);
    // Two copies share the 160 units of the line, so each label is stretched to 80.
    tip->count = 2;
    tip->followPath = true;
    brush->AddTip(tip.get());
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<Path> line(NewPath());
    line->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
    line->AppendPoint(MakeCornerPoint(F(20), F(50)));
    line->AppendPoint(MakeCornerPoint(F(180), F(50)));
    line->SetAttr(PropKey(Key::kStroke), stroke.get());
    OPtr<Element> art = GetBrushArtwork(brush.get(), line.get(), kFixedOne);
    ASSERT_TRUE(art);
    const std::string brushed = Page(line.get());
    // The line itself is left out of the group: it has no fill, and its one paint is the brush
    // stroke, whose artwork is added here.
    OPtr<Group> release(NewGroup());
    OPtr<Element> artCopy(static_cast<Element*>(art->Clone()));
    release->AddElem(artCopy.get(), true);
    const std::string released = Page(release.get());
    const test::RgbImage x = test::RenderPostScriptRGB(brushed, 200, 100);
    const test::RgbImage y = test::RenderPostScriptRGB(released, 200, 100);
    ASSERT_EQ(x.pixels.size(), 3u * 200 * 100) << brushed;
    ASSERT_EQ(y.pixels.size(), 3u * 200 * 100) << released;
    int ink = 0, outside = 0, differ = 0;
    for (int row = 0; row < 100; ++row)
        for (int col = 0; col < 200; ++col) {
            // Rows follow one another with three bytes a pixel: row 50, column 20 starts at 3 *
            // (50 * 200 + 20) = 30060.
            const size_t i = 3u * size_t(row * 200 + col);
            // Ink must be dark in all three channels, so the light grey pixels at the edges of the
            // glyphs are not counted.
            if (x.pixels[i] < 100 && x.pixels[i + 1] < 100 && x.pixels[i + 2] < 100) {
                ++ink;
                // The text is at most 16 points high, centred on the line.
                if (std::abs(row + 0.5 - 50) > 10 || col < 19 || col > 181)
                    ++outside;
            }
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(x.pixels[i + c]) - int(y.pixels[i + c])) > 8) {
                    ++differ;
                    break;
                }
        }
    // Guards the two zero counts below, which a blank page would also satisfy.
    EXPECT_GT(ink, 150) << "the text's outlines are painted";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace iw::brush_document_test
