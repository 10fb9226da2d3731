// The plain-text, metafile and Illustrator text exports on documents with
// text: the texts joined and written as UTF-8 (checked against a fixture),
// the metafile read back by an independent reader of the EMF layout, and
// text objects and the run-by-run form of the Illustrator writer.

#include <gtest/gtest.h>

#include "Core/Props/VeltoManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/ExportWriters.h"
#include "fonts/KVXFont.h"
#include "print/AIExport.h"
#include "print/MetafileWriter.h"
#include "print/TextExportWriter.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::export_writers_test {
namespace {

using testlit::F;

// A constant time for the Illustrator writer, so that its output does not change with the moment
// of the run.
std::time_t FixedClock() {
    return 1798761600;
}

// Each test gets a fresh runtime and a new native document. The helpers put text on the document's
// default layer at places given in points, run a writer into memory, and hand metafiles to the
// Python reader. Tests compare the returned bytes or the reader's printed facts.
class ExportWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        SetAIClockForTesting(&FixedClock);
        doc = testdoc::NewNativeDocMan();
        block = doc->AccessBlock();
        layer = block->GetDefaultLayer();
        page = PageGetRect(doc->GetPageList()->At(0));
    }
    void TearDown() override {
        // The clock and the metafile renderer are set through global functions and would outlast
        // the fixture, so both are taken back even when a test has installed its own.
        SetAIClockForTesting(nullptr);
        SetEnhancedMetafileRenderer(nullptr);
        // The document is closed and released while the port and the runtime are still up; both
        // are taken down after it.
        if (doc && !doc->IsClosed())
            doc->Close();
        doc = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }
    // Adds a text element to the layer. With a shared text the new element shows that same
    // TString, and chars and tracking are not used; otherwise a text is made in 12 point DejaVu
    // Sans. The returned pointer is borrowed: the local owner ends with this method and the
    // document keeps the element alive.
    TextBlock* AddText(const std::u16string& chars, const FixedRect& frame, TString* shared = nullptr,
                       Fixed tracking = 0) {
        OPtr<TString> text;
        if (shared) {
            text = shared;
        } else {
            OPtr<VDict> tags(NewTagSet());
            // Zero tracking leaves the tag out altogether, so such a text tests what a writer does
            // with no tracking set.
            if (tracking)
                PutTagFixed(tags.get(), tag::kRangeKern, tracking);
            OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
            PutTagObject(tags.get(), tag::kFont, font.get());
            text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        }
        OPtr<TextFormatter> column;
        {
            // The document is the current context just while the column is made; the scope
            // restores the earlier one before the text is composed and inserted.
            CurrentDocContextScope scope(doc.get());
            column = NewTextColumn(layer, text.get(), frame);
        }
        column->Recompose(-1, 0);
        doc->InsertElement(column.get(), layer, kAppendIndex);
        return ObjectCast<TextBlock>(column.get());
    }
    // Takes a corner and a size in points, measured from the page's lower left with y going up,
    // and gives the two opposite corners. OnPage(100, 100, 200, 50) runs from 100 to 300 across
    // and from 100 to 150 up from the page's origin.
    FixedRect OnPage(double x, double y, double w, double h) const {
        return FixedRect{page.x0 + F(x), page.y0 + F(y), page.x0 + F(x + w), page.y0 + F(y + h)};
    }
    // Runs the writer on the document's header under the given data type and returns the bytes it
    // wrote. Each call has a new stream, so the results of two calls never run together.
    std::string WriteWith(Writer* writer, const char* type) {
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        writer->Write(MNameIntern(type), stream.get(), doc->GetHeader(), nullptr, nullptr);
        return stream->text;
    }
    // The facts the independent reader prints for the metafile.
    std::string ReadBack(const std::vector<uint8_t>& emf) {
        // The process number in the name keeps test processes running side by side from
        // overwriting each other's file.
        const std::string path = ::testing::TempDir() + "/export_writers_test_" + std::to_string(::getpid()) + ".emf";
        {
            // The stream lives in a block of its own, so the file is flushed and closed before the
            // Python script opens it.
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(emf.data()), static_cast<std::streamsize>(emf.size()));
        }
        const std::string script = std::string(IW_TEST_DATA_DIR) + "/export/emf_records.py";
        // An empty answer is what the callers take as a missing python3, on which they skip.
        const std::string out = test::ToolOutput("python3 '" + script + "' '" + path + "'");
        std::remove(path.c_str());
        return out;
    }
    OPtr<DocMan> doc;
    // Block and layer are plain pointers into the document and hold nothing alive; they are good
    // for as long as doc is open.
    Block* block = nullptr;
    Layer* layer = nullptr;
    FixedRect page{};
};

// --- Plain text

TEST_F(ExportWritersTest, PlainTextJoinsTheTextsAsUtf8WithLineFeeds) {
    OPtr<ASCIIWrt> writer(NewASCIIWrt());
    EXPECT_EQ(WriteWith(writer.get(), "DataTypeASCII"), "");  // no text: an empty file
    // Accented Latin and Greek letters each take two bytes in UTF-8, as U+00E9 gives C3 A9, so a
    // writer that put out single bytes would differ from the fixture. The carriage return tests
    // the line ends.
    TextBlock* first = AddText(u"Caf\u00E9 cr\u00E8me\r\u0391\u03BB\u03C6\u03B1 \u03B2\u03AE\u03C4\u03B1", OnPage(10, 500, 300, 100));
    // A second element showing the same text adds nothing.
    AddText(u"", OnPage(10, 300, 300, 100), first->GetText());
    AddText(u"second text", OnPage(10, 100, 300, 100));
    const std::string out = WriteWith(writer.get(), "DataTypeASCII");
    std::ifstream f(std::string(IW_TEST_DATA_DIR) + "/export/plain_text.txt", std::ios::binary);
    std::stringstream fixture;
    fixture << f.rdbuf();
    EXPECT_EQ(out, fixture.str());
    // With position 0, rfind can match at the very start and nowhere else, so this says that the
    // file does not open with a byte order mark.
    EXPECT_NE(out.rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST_F(ExportWritersTest, PlainTextAcceptsOnlyListsOfText) {
    OPtr<ASCIIWrt> writer(NewASCIIWrt());
    TextBlock* text = AddText(u"words", OnPage(10, 10, 100, 40));
    OPtr<Path> rect(testdoc::FilledRect(OnPage(200, 10, 10, 10), nullptr));
    OPtr<List> list(NewList(classid::kElement));
    // The same list grows through the checks: empty it is refused, with one text accepted, and
    // with a path beside the text refused again. One element of another kind is enough to rule out
    // the whole list.
    EXPECT_FALSE(writer->CanWrite(list.get()));
    list->Append(text);
    EXPECT_TRUE(writer->CanWrite(list.get()));
    list->Append(rect.get());
    EXPECT_FALSE(writer->CanWrite(list.get()));
    // In 16 bit 0 is clear, so this writer offers no Options; the metafile writer's 17 has the bit
    // set.
    EXPECT_EQ(writer->GetFlags(nullptr), 16);
    // The file dialogs ask through the manager base: the same flags.
    EXPECT_EQ(static_cast<VeltoManager*>(writer.get())->GetFlags(nullptr), 16);
}

// --- Metafile

TEST_F(ExportWritersTest, AnEmptyDocumentGivesA640By480PointMetafile) {
    // With the document left out the metafile should hold no comment records, which the last check
    // of this test relies on.
    SetPrefByName("IncludeDocInEMF", "No");
    const std::vector<uint8_t> emf =
        RecordDocumentMetafile(doc->GetHeader(), MetafileExportArea(doc->GetHeader()), u"Inkwright\0Picture");
    const std::string facts = ReadBack(emf);
    if (facts.empty())
        GTEST_SKIP() << "python3 is missing";
    // The frame of an EMF is in hundredths of a millimetre. 640 points are 640 / 72 * 2540 =
    // 22577.8, rounded to 22578, and 480 points are 16933.3, rounded to 16933.
    EXPECT_NE(facts.find("frame 0 0 22578 16933\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("description Inkwright\0Picture"), std::string::npos) << facts;
    EXPECT_EQ(facts.find("error"), std::string::npos) << facts;
    EXPECT_NE(facts.find("comments 0\n"), std::string::npos) << facts;
}

TEST_F(ExportWritersTest, TheMetafileCarriesPathsTextAndTheDocument) {
    // No cyan, full magenta and yellow, no black: red.
    OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Path> rect(testdoc::FilledRect(OnPage(100, 100, 200, 50), ink.get()));
    rect->AddTo(layer, kAppendIndex);
    AddText(u"Metafile words", OnPage(100, 300, 200, 60));
    // Both settings of the preference run on the same document. The embedded document has to be
    // there each time, while the words may appear as a text record just when text is not turned
    // into paths.
    for (const char* textAsPaths : {"No", "Yes"}) {
        SCOPED_TRACE(textAsPaths);
        SetPrefByName("IncludeDocInEMF", "Yes");
        SetPrefByName("ConvertTrueTypeToPathsinEMF", textAsPaths);
        const FixedRect area = MetafileExportArea(doc->GetHeader());
        const std::vector<uint8_t> emf = RecordDocumentMetafile(doc.get(), area, u"");
        const std::string facts = ReadBack(emf);
        if (facts.empty())
            GTEST_SKIP() << "python3 is missing";
        EXPECT_EQ(facts.find("error"), std::string::npos) << facts;
        // The embedded document reads back through the shell's reader of
        // the comments.
        EXPECT_FALSE(EmbeddedDocBytes(emf, true).empty());
        // The reader prints the number of comment records; any number but 0 will do here, as the
        // document's bytes are checked above.
        EXPECT_EQ(facts.find("comments 0\n"), std::string::npos);
        const bool words = facts.find("text Metafile") != std::string::npos;
        EXPECT_EQ(words, std::string(textAsPaths) == "No") << facts;
        // The rectangle's corners, in sixteenths of a point from the top
        // left of the area.
        std::istringstream in(facts.substr(facts.find("points ") + 7));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        in >> x0 >> y0 >> x1 >> y1;
        const double left = FixedToDouble(area.x0), top = FixedToDouble(area.y1);
        // Sixteen units to the point while the area's longer side is at most 2000 points, since
        // 32000 / 2000 = 16. An area of 640 by 480 gives 32000 / 640 = 50, which is held to 16.
        const int units = 32000 / static_cast<int>(std::max(std::lround(FixedToDouble(area.x1 - area.x0)),
                                                            std::lround(FixedToDouble(area.y1 - area.y0)))) >= 16
                              ? 16
                              : 32000 / static_cast<int>(std::lround(FixedToDouble(area.y1 - area.y0)));
        // Metafile y runs down from the area's top, so the rectangle's lower edge, 100 points
        // above the page's bottom, is its larger y. Both checks are one-sided: the points read may
        // reach past the rectangle's edge but not stop short of it, but for one unit of rounding
        // in y.
        EXPECT_LE(x0, std::lround((FixedToDouble(page.x0) + 100 - left) * units));
        EXPECT_GE(y1, std::lround((top - FixedToDouble(page.y0) - 100) * units) - 1);
    }
}

// LibreOffice, an independent reader of the format, draws the metafile: a
// red rectangle and a blue square where the document has them, paper
// around them, as the program itself draws the document.
TEST_F(ExportWritersTest, LibreOfficeDrawsTheMetafileAsTheDocumentShowsIt) {
    if (!test::ToolAvailable("soffice") || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "LibreOffice or ImageMagick is missing";
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0)), blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
    OPtr<Path> wide(testdoc::FilledRect(OnPage(100, 100, 200, 50), red.get()));
    wide->AddTo(layer, kAppendIndex);
    OPtr<Path> square(testdoc::FilledRect(OnPage(400, 300, 100, 100), blue.get()));
    square->AddTo(layer, kAppendIndex);
    // Leaves just the drawing in the metafile, as LibreOffice is asked for the picture alone.
    SetPrefByName("IncludeDocInEMF", "No");
    const FixedRect area = MetafileExportArea(doc->GetHeader());
    const std::vector<uint8_t> emf = RecordDocumentMetafile(doc.get(), area, u"");
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("iw-emf-lo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "shapes.emf", std::ios::binary);
        f.write(reinterpret_cast<const char*>(emf.data()), static_cast<std::streamsize>(emf.size()));
    }
    // A profile of its own: LibreOffice refuses to start twice on one.
    const std::string profile = "file://" + (dir / "profile").string();
    // Error output is joined to the normal output, so that the skip message below can say why no
    // picture came.
    const std::optional<std::string> said = test::RunTool("cd '" + dir.string() + "' && soffice -env:UserInstallation=" + profile +
                  " --headless --convert-to png --outdir '" + dir.string() + "' shapes.emf 2>&1");
    const fs::path png = dir / "shapes.png";
    // The picture's presence decides, not what the tool printed. The folder is removed first
    // because GTEST_SKIP returns from the test.
    if (!fs::exists(png)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "LibreOffice did not convert the metafile: " << said.value_or("(no output)");
    }
    const std::string size = test::ToolOutput("identify -format '%w %h' '" + png.string() + "'");
    int w = 0, h = 0;
    std::istringstream(size) >> w >> h;
    // Flattening on white makes transparent pixels count as paper, and the raw output is three
    // bytes a pixel, row by row from the top, with no header.
    const std::optional<std::string> rgb =
        test::RunTool("convert '" + png.string() + "' -background white -flatten -depth 8 rgb:-");
    // The last use of the files is over, and the assertion below may leave the test.
    fs::remove_all(dir);
    // The pixel loops index by w and h without further checks, so the byte count has to match them
    // exactly first.
    ASSERT_TRUE(rgb && w > 0 && h > 0 && rgb->size() == size_t(3) * w * h) << size;
    // LibreOffice sets the picture on a page of its own: the inked pixels
    // span the metafile's frame, the artwork's area.
    int inkLeft = w, inkTop = h, inkRight = -1, inkBottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = 3 * (static_cast<size_t>(y) * w + x);
            // A char may be signed, which would turn a white 255 into -1 and make it count as ink;
            // hence the casts. One channel below 200 is enough, so saturated colours count and
            // near-white pixels do not.
            if (uint8_t((*rgb)[i]) < 200 || uint8_t((*rgb)[i + 1]) < 200 || uint8_t((*rgb)[i + 2]) < 200) {
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            }
        }
    ASSERT_GT(inkRight, inkLeft) << "nothing drawn";
    const double left = FixedToDouble(area.x0), top = FixedToDouble(area.y1);
    const double areaW = FixedToDouble(area.x1 - area.x0), areaH = FixedToDouble(area.y1 - area.y0);
    // Pixels to the point in each direction; the 1 is added because both edge pixels are inked.
    // The two shapes together span 400 by 300 points, so ink 800 pixels wide would give a scale of
    // 2.
    const double sx = (inkRight - inkLeft + 1) / areaW, sy = (inkBottom - inkTop + 1) / areaH;
    // The frame keeps its proportions.
    EXPECT_NEAR(sx, sy, 0.02 * sx);
    // Finds the colour at a point of the page, counting from the ink's top left and turning y
    // over. With the area at the shapes' bounds, (200, 125) lies 100 points right of the left edge
    // and 400 - 125 = 275 below the top. Clamping keeps a rounded position inside the picture.
    const auto at = [&](double x, double y) {
        const int px = std::clamp(inkLeft + static_cast<int>((FixedToDouble(page.x0) + x - left) * sx), 0, w - 1);
        const int py = std::clamp(inkTop + static_cast<int>((top - FixedToDouble(page.y0) - y) * sy), 0, h - 1);
        const size_t i = 3 * (static_cast<size_t>(py) * w + px);
        return std::array<int, 3>{uint8_t((*rgb)[i]), uint8_t((*rgb)[i + 1]), uint8_t((*rgb)[i + 2])};
    };
    // Points inside each shape prove its colour and place; points just outside, such as 10 points
    // above and 10 to the right of the rectangle, prove its size.
    const struct {
        const char* label;
        double x, y;
        bool r, g, b;  // which channels are bright
    } probes[] = {
        {"inside the red rectangle", 200, 125, true, false, false},
        {"near its corner", 103, 103, true, false, false},
        {"above the rectangle", 200, 160, true, true, true},
        {"inside the blue square", 450, 350, false, false, true},
        {"between them", 350, 225, true, true, true},
        {"right of the rectangle", 310, 125, true, true, true},
    };
    for (const auto& p : probes) {
        const std::array<int, 3> c = at(p.x, p.y);
        // Channels are only sorted into bright and dark at 160, since the conversion from CMYK
        // need not give pure 0 and 255.
        EXPECT_EQ(c[0] > 160, p.r) << p.label << ": " << c[0] << " " << c[1] << " " << c[2] << " in " << size;
        EXPECT_EQ(c[1] > 160, p.g) << p.label << ": " << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(c[2] > 160, p.b) << p.label << ": " << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST_F(ExportWritersTest, ARendererFailureReachesTheExport) {
    OPtr<EMFWrt> writer(NewEMFWrt());
    EXPECT_EQ(writer->GetFlags(nullptr), 17);
    // The export dialog enables Options from the flags it reads through the
    // manager base (bit 0).
    EXPECT_EQ(static_cast<VeltoManager*>(writer.get())->GetFlags(nullptr), 17);
    // The Options button asks through the data hook, which reaches the
    // writer's options dialog.
    static EMFWrt* asked = nullptr;
    // The callback captures nothing and so reports through a static. Clearing it keeps a repeated
    // run in the same process from passing on the earlier run's pointer.
    asked = nullptr;
    SetMetafileOptionsDialog([](EMFWrt* w) { asked = w; });
    OPtr<MString> fileName(NewMString("art.emf"));
    static_cast<VeltoManager*>(writer.get())->DataHook(fileName.get());
    EXPECT_EQ(asked, writer.get());
    // TearDown does not reset this hook, so the test does it itself.
    SetMetafileOptionsDialog(nullptr);
    EXPECT_TRUE(writer->IsAvailable());
    // Stands in for a recorder that fails. The writer has to let the exception through with its
    // code unchanged, so that the caller learns of the failure.
    SetEnhancedMetafileRenderer([](Object*, const FixedRect&, const std::u16string&) -> std::vector<uint8_t> {
        throw ExceptionRec(44);
    });
    OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
    try {
        writer->Write(MNameIntern("DataTypeEMF"), stream.get(), doc->GetHeader(), nullptr, nullptr);
        FAIL() << "the failure was absorbed";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 44);
    }
    // Nothing may reach the stream before the renderer has returned, or a failed export would
    // leave a partial file.
    EXPECT_TRUE(stream->text.empty());
    // Through the installed renderer the bytes are the recorder's.
    InstallMetafileExport();
    SetPrefByName("IncludeDocInEMF", "No");
    OPtr<MString> description(NewMString("Picture"));
    // The description set on the writer has to travel through the renderer into the metafile,
    // where the reader finds it again.
    writer->SetDescription(description.get());
    const std::string bytes = WriteWith(writer.get(), "DataTypeEMF");
    // 108 bytes is the size of an EMF header with both of its extensions. Testing this first also
    // keeps the substr at 40, the place of the format's signature, within the string.
    ASSERT_GE(bytes.size(), 108u);
    EXPECT_EQ(bytes.substr(40, 4), std::string(" EMF"));
    EXPECT_NE(ReadBack(std::vector<uint8_t>(bytes.begin(), bytes.end())).find("description Picture"),
              std::string::npos);
}

// --- Illustrator text

TEST_F(ExportWritersTest, AreaTextIsATextObjectAndTurnedTextIsWrittenRunByRun) {
    // The parentheses matter: they delimit strings in PostScript, so the writer has to put a
    // backslash before each one.
    TextBlock* text = AddText(u"Hello (world)", OnPage(100, 400, 200, 50));
    OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
    WriteIllustratorFile(doc->GetHeader(), stream.get(), nullptr, nullptr, 0);
    const std::string out = stream->text;
    // Upright area text opens with 1 To, gives its path between Tp and TP, and closes with TO; its
    // characters go out with Tx.
    EXPECT_NE(out.find("\r\n1 To\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 Tp\r\n"), std::string::npos);
    EXPECT_NE(out.find("(Hello \\(world\\)) Tx\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("%%DocumentFonts: "), std::string::npos);
    EXPECT_NE(out.find("\r\nTE\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nTO\r\n"), std::string::npos);
    // Turned by 30 degrees: the fallback form.
    FixedMatrix turn{};
    // Degrees to radians. The matrix becomes about 0.866, 0.5, -0.5, 0.866 with no shift, a pure
    // rotation.
    const double r = 30 * 3.14159265358979 / 180;
    MtxSetValues(turn, DoubleToFixed(std::cos(r)), DoubleToFixed(std::sin(r)), DoubleToFixed(-std::sin(r)),
                 DoubleToFixed(std::cos(r)), 0, 0);
    TransformRecord place;
    place.matrix = turn;
    text->Transform(place, kPartWhole, 15);
    text->InvalidateBBox();
    // A second stream is needed, because the next check looks for the absence of 1 To, which the
    // first output contains.
    OPtr<PSMemoryStream> turned(NewObject<PSMemoryStream>());
    WriteIllustratorFile(doc->GetHeader(), turned.get(), nullptr, nullptr, 0);
    const std::string t = turned->text;
    EXPECT_EQ(t.find("\r\n1 To\r\n"), std::string::npos) << t;
    // In the fallback form a line ending in e comes with the run, and the string is shown with a
    // lower-case t in place of Tx. The parentheses are escaped here too.
    EXPECT_NE(t.find(" e\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("(Hello \\(world\\))t\r\n"), std::string::npos) << t;
}

TEST_F(ExportWritersTest, TrackingIsWrittenInThousandthsOfAnEmWithinItsLimits) {
    // Tracking is held in ems and written times 1000: 0.02 gives 20, while 12 would give 12000 and
    // is held to the limit of 10000.
    AddText(u"tracked", OnPage(100, 500, 300, 40), nullptr, DoubleToFixed(0.02));
    AddText(u"wide", OnPage(100, 400, 300, 40), nullptr, 12 * kFixedOne);
    AddText(u"plain", OnPage(100, 300, 300, 40), nullptr, 0);
    OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
    WriteIllustratorFile(doc->GetHeader(), stream.get(), nullptr, nullptr, 0);
    const std::string out = stream->text;
    EXPECT_NE(out.find("\r\n20 Tt\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n10000 Tt\r\n"), std::string::npos);
    // Zero has to be written out as well: after a text object with 10000, leaving it out would
    // carry the wide tracking on.
    EXPECT_NE(out.find("\r\n0 Tt\r\n"), std::string::npos);
    // Each text object writes the attributes that differ from the one
    // before: the font line once for the three.
    EXPECT_EQ(out.find("Tf\r\n"), out.rfind("Tf\r\n"));
}

}  // namespace
}  // namespace iw::export_writers_test
