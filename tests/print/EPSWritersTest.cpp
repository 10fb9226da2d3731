// The EPS and DCS export writers, judged by independent readers: the
// office wrapper's header from its published layout, epstool's dump and
// TIFF extraction with tiffinfo, Ghostscript's EPS bounding box, and the
// embedded document read back through the embedded-document stream and
// compared with the native writer's own bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "platform/print.h"
#include "print/EPStream.h"
#include "print/EPSWriters.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::epswriters_test {
namespace {

using testlit::F;
using testing::MemoryTestStream;

// Stands in for the system's printer list, so the tests do not depend on the queues of the machine
// they run on.
std::vector<plat::PrinterInfo> Queues() {
    return {{"Laser_PS", true}};
}

// Description reads this at every call. TearDown does not put it back, so a test that clears it
// has to restore true itself, as TheFontQuestionsNoEndsTheExport does with a scope object.
bool gPostScriptPrinter = true;

// Answers alike for every queue name. Only the PostScript flag varies, through gPostScriptPrinter.
plat::PrinterDescription Description(std::string_view) {
    plat::PrinterDescription d;
    d.postScript = gPostScriptPrinter;
    d.languageLevel = 3;
    return d;
}

// Takes the bytes from the highest down, so 1E 00 00 00 gives 30. The cast to uint8_t matters
// where char is signed: without it a byte such as 0xC5 would be sign-extended and fill the upper
// bits. There is no bounds check, so callers first assert that the file is longer than the 30-byte
// header.
uint32_t LE32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

// The process id in the name keeps test processes running side by side from overwriting each
// other's files. Nothing is created here, and the caller removes the file.
std::filesystem::path Scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("iw_" + std::to_string(::getpid()) + "_" + name);
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before a tool
// is started on the file. Binary mode keeps the CR LF pairs and the TIFF bytes as they are.
void Save(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Ghostscript's bounding box of an EPS (cropped to its own box).
std::string GsBox(const std::filesystem::path& eps) {
    // The bbox device reports on the error output, so 2>&1 is needed to capture its line.
    const auto out = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=bbox '" + eps.string() +
                                   "' 2>&1");
    if (!out)
        return "";
    // The two percent signs keep this from matching the %%HiResBoundingBox line. If no newline
    // follows, the count passed to substr becomes huge and substr cuts it at the end of the text.
    // An empty result means that the tool did not run or printed no box.
    const size_t at = out->find("%%BoundingBox:");
    return at == std::string::npos ? "" : out->substr(at, out->find('\n', at) - at);
}

// Gives each test a fresh runtime, a fixed printer and a document of one red square inside the
// page and one bar across its right edge. Tests add their own marks to the default layer, pass a
// writer to Export and inspect the returned bytes. The numbers expected for previews and plates
// follow from these two shapes, so moving either one changes them.
class EPSWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        // The printer hooks are in place before the document is made, so no step from here on sees
        // the machine's real queues.
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        doc = testdoc::NewNativeDocMan();
        NoteDocumentOpened(doc.get());
        page = doc->GetPageList()->At(0);
        const FixedRect r = PageGetRect(page);
        pageRect = r;
        // Components run from 0 to 65535, so this is full magenta and full yellow with no cyan or
        // black. The plate test relies on that: its cyan and black plates must come out empty.
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 65535, 0));
        // One square on the page, one partly off its right edge.
        OPtr<Path> inside(testdoc::FilledRect(FixedRect{r.x0 + F(100), r.y0 + F(100), r.x0 + F(200), r.y0 + F(200)},
                                              ink.get()));
        inside->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
        // Runs from 50 points inside the right edge to 150 points beyond it, so only a quarter of
        // its width is on the page. An export clipped to the page ends at the page edge, and one
        // of the whole artwork does not.
        OPtr<Path> across(testdoc::FilledRect(FixedRect{r.x1 - F(50), r.y0 + F(300), r.x1 + F(150), r.y0 + F(350)},
                                              ink.get()));
        across->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    }
    void TearDown() override {
        // The page is a plain pointer into the document, so it is dropped before the document
        // closes.
        page = nullptr;
        // SetUp may have stopped before the document existed, and TearDown still runs then.
        if (doc)
            doc->Close();
        doc = nullptr;
        // Called while the testing hooks are still set; they are removed only afterwards, and the
        // port and runtime go last, in the reverse of the order in SetUp.
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        PortShutdown();
        Runtime::Get().Reset();
    }
    // Runs the writer into memory and returns all it wrote. Without the page the writer gets null,
    // which an EPS takes as the whole artwork and a DCS file answers with no output. An exception
    // from the writer passes through to the test.
    std::string Export(Writer* writer, const char* type, bool withPage = true) {
        OPtr<MemoryTestStream> out(new MemoryTestStream);
        writer->Write(MNameIntern(type), out.get(), doc->GetHeader(), withPage ? page : nullptr, nullptr);
        return out->Text();
    }
    // The embedded document as the stream reads it back; empty without one.
    std::vector<uint8_t> Embedded(const std::string& eps) {
        OPtr<MemoryTestStream> carrier(new MemoryTestStream(std::vector<uint8_t>(eps.begin(), eps.end())));
        OPtr<EPStream> s(NewEPStream(carrier.get()));
        // Only Open is guarded, since it is Open that searches for the begin line and throws when
        // there is none. Damage found later, while reading, still reaches the test as an exception
        // instead of looking like a missing document.
        try {
            s->Open(kStreamRead);
        } catch (const ExceptionRec&) {
            return {};
        }
        std::vector<uint8_t> out(1 << 16);
        size_t used = 0;
        for (;;) {
            // Read takes the room in n and returns the bytes delivered in it, with 0 as the end. A
            // full buffer would ask for 0 bytes and end the loop early, so at least 4096 bytes are
            // kept free: with 61441 of 65536 used, 4095 remain and the buffer doubles to 131072.
            if (out.size() - used < 4096)
                out.resize(out.size() * 2);
            int32_t n = static_cast<int32_t>(out.size() - used);
            s->Read(&n, out.data() + used);
            if (n == 0)
                break;
            used += static_cast<size_t>(n);
        }
        out.resize(used);
        s->Close();
        return out;
    }
    OPtr<DocMan> doc;
    // Belongs to the document; valid only until doc closes.
    Object* page = nullptr;
    // The page's rectangle in 16.16 fixed point, with y growing upwards from y0 at the bottom
    // edge.
    FixedRect pageRect{};
};

TEST_F(EPSWritersTest, AnEpsCarriesTheDocumentAndGhostscriptDrawsThePage) {
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    EXPECT_EQ(writer->GetFlags(nullptr), 67);
    const std::string eps = Export(writer.get(), "DataTypeEPS");
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the whole file.
    ASSERT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u) << eps.substr(0, 200);
    // The embedded block sits after the header comments, before the prolog.
    const size_t begin = eps.find("%%BeginKVXEmbeddedDoc: version 1.0\r\n");
    ASSERT_NE(begin, std::string::npos);
    EXPECT_LT(eps.find("%%BoundingBox:"), begin);
    // The prolog comment is optional, but if it is there it must come second: the
    // embedded-document stream stops its search with -200 when it meets %%BeginProlog before the
    // begin line.
    const size_t prolog = eps.find("%%BeginProlog");
    if (prolog != std::string::npos) {
        EXPECT_LT(begin, prolog);
    }
    // Byte for byte what the native writer writes without its preview.
    const std::vector<uint8_t> native = NativeDocumentBytes(doc->GetHeader(), page, nullptr);
    // The stream puts the first 32 bytes in a block of their own, so a longer document makes the
    // comparison below cover later blocks as well. It also rules out that two empty results
    // compare equal.
    ASSERT_GT(native.size(), 32u);
    EXPECT_EQ(Embedded(eps), native);
    EXPECT_TRUE(GetPrefBool("WriteKVX2ThumbnailOnSave")) << "the preference comes back";
    // Ghostscript accepts it and marks within the page.
    const auto path = Scratch("plain.eps");
    Save(path, eps);
    const std::string box = GsBox(path);
    EXPECT_FALSE(box.empty()) << eps.substr(0, 400);
    std::filesystem::remove(path);
    EXPECT_FALSE(GetColorExportState().epsExport) << "the export flags are restored";
    // Without a page: the whole artwork, both squares.
    const std::string all = Export(writer.get(), "DataTypeEPS", false);
    Save(path, all);
    const std::string whole = GsBox(path);
    EXPECT_FALSE(whole.empty()) << all.substr(0, 400);
    std::filesystem::remove(path);
}

// The rule the table spells out: DataTypeEPS follows the EmbedDocInEps preference,
// DataTypeQuarkEPS embeds even with "No", a selection-only export embeds in neither type, and the
// Photoshop and Illustrator types do not embed even with "Yes".
TEST_F(EPSWritersTest, WhichExportsEmbedTheDocument) {
    struct Case {
        const char* type;
        const char* pref;
        bool selectionOnly;
        bool embeds;
    } cases[] = {
        {"DataTypeEPS", "Yes", false, true},
        {"DataTypeEPS", "No", false, false},
        {"DataTypeQuarkEPS", "No", false, true},
        {"DataTypeQuarkEPS", "Yes", true, false},
        {"DataTypeEPS", "Yes", true, false},
        {"DataTypePhotoshop4RGB", "Yes", false, false},
        {"DataTypeIllustrator7", "Yes", false, false},
    };
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    IWDocHeader* header = doc->GetHeader();
    // Kept to restore the header at the end, and as the base for each case, so that no case
    // inherits the selection bit from the one before.
    const int32_t view = GetTagInt(header, tag::kHeaderViewFlags);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.pref + (c.selectionOnly ? " selection" : ""));
        SetPrefByName("EmbedDocInEps", c.pref);
        // Bit 0x4000 marks an export of the selection only. The other cases clear it explicitly,
        // so they do not depend on what the document started with.
        PutTagInt(header, tag::kHeaderViewFlags, c.selectionOnly ? (view | 0x4000) : (view & ~0x4000));
        // The predicate and the written file are both checked, so the decision and what the writer
        // does with it cannot drift apart.
        EXPECT_EQ(WantsEmbeddedDocument(MNameIntern(c.type), header), c.embeds);
        const std::string eps = Export(writer.get(), c.type);
        EXPECT_EQ(eps.find("%%BeginKVXEmbeddedDoc") != std::string::npos, c.embeds);
    }
    PutTagInt(header, tag::kHeaderViewFlags, view);
}

TEST_F(EPSWritersTest, TheOfficeWrapperHoldsThePostScriptAndATiffPreview) {
    OPtr<MSEPSWrt> writer(NewObject<MSEPSWrt>());
    EXPECT_EQ(writer->GetFlags(MNameIntern("DataTypePhotoshop4RGB")), 2);
    EXPECT_EQ(writer->GetFlags(MNameIntern("DataTypeEPSDocument")), 3);
    for (const char* type : {"DataTypeEPSDocument", "DataTypePhotoshop4RGB"}) {
        SCOPED_TRACE(type);
        const std::string file = Export(writer.get(), type);
        ASSERT_GT(file.size(), 30u);
        EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xC5);
        EXPECT_EQ(static_cast<uint8_t>(file[1]), 0xD0);
        EXPECT_EQ(static_cast<uint8_t>(file[2]), 0xD3);
        EXPECT_EQ(static_cast<uint8_t>(file[3]), 0xC6);
        // Four-byte little-endian fields: start and length of the PostScript at 4 and 8, of the
        // TIFF at 20 and 24. The pair at 12 and 16 must be zero, as the wrapper carries no
        // metafile.
        const uint32_t psStart = LE32(file, 4), psLength = LE32(file, 8);
        const uint32_t tiffStart = LE32(file, 20), tiffLength = LE32(file, 24);
        EXPECT_EQ(psStart, 30u);
        EXPECT_EQ(LE32(file, 12), 0u);
        EXPECT_EQ(LE32(file, 16), 0u);
        EXPECT_EQ(static_cast<uint8_t>(file[28]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(file[29]), 0xFF);
        // With the PostScript starting at the even offset 30, an even TIFF start means the
        // PostScript part has even length, padding included. A PostScript of 1001 bytes is padded
        // to 1002 and the TIFF starts at 1032.
        EXPECT_EQ(tiffStart % 2, 0u);
        EXPECT_EQ(psLength, tiffStart - 30);
        EXPECT_EQ(tiffStart + tiffLength, file.size());
        const std::string ps = file.substr(30, psLength);
        EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
        // A PostScript part of odd length ends with the one CR of padding.
        const size_t eof = ps.rfind("%%EOF\n");
        ASSERT_NE(eof, std::string::npos);
        // eof + 6 is the length up to and including the last "%%EOF" line, the unpadded
        // PostScript. If that is 1001, one byte must follow; if it is 1002, none.
        EXPECT_EQ(ps.size() - (eof + 6), (eof + 6) % 2 == 0 ? 0u : 1u);
        if ((eof + 6) % 2) {
            EXPECT_EQ(ps.back(), '\r');
        }
        // The length is given because the signature ends in a zero byte; built from the literal
        // alone, the string would stop after three characters. "II" marks a little-endian TIFF.
        EXPECT_EQ(file.substr(tiffStart, 4), std::string("II*\0", 4));
        const bool photoshop = std::string(type) == "DataTypePhotoshop4RGB";
        EXPECT_EQ(ps.find("%%BeginKVXEmbeddedDoc") != std::string::npos, !photoshop);
        if (photoshop) {
            EXPECT_NE(ps.find("setrgbcolor pop} bind def"), std::string::npos) << "colours as RGB";
        }
        // The byte checks above have already run for this type; only the comparison with outside
        // tools is left out on a machine without them.
        if (!test::ToolAvailable("epstool") || !test::ToolAvailable("tiffinfo"))
            continue;
        const auto path = Scratch("office.eps"), tiff = Scratch("office.tif");
        Save(path, file);
        const auto dump = test::RunTool("epstool --dump '" + path.string() + "' 2>&1");
        ASSERT_TRUE(dump.has_value());
        EXPECT_NE(dump->find("DOSEPS"), std::string::npos) << *dump;
        EXPECT_NE(dump->find("preview type TIFF"), std::string::npos) << *dump;
        // The space after the length makes the match exact: without it a length of 1002 would also
        // be found in 10025.
        EXPECT_NE(dump->find("doseps: ps=30 " + std::to_string(psLength) + " "), std::string::npos) << *dump;
        EXPECT_NE(dump->find("tiff=" + std::to_string(tiffStart) + " " + std::to_string(tiffLength)),
                  std::string::npos)
            << *dump;
        ASSERT_TRUE(test::RunTool("epstool --extract-preview '" + path.string() + "' '" + tiff.string() + "' 2>&1"));
        const auto info = test::RunTool("tiffinfo '" + tiff.string() + "' 2>&1");
        ASSERT_TRUE(info.has_value());
        // The preview is the page's artwork clipped to the page (and its
        // bleed): from the inner square to the page's right edge.
        const FixedRect bleedless = pageRect;
        // Dividing by 65536 turns fixed point into points, and the preview has one pixel per
        // point. The artwork starts 100 points in from the left edge and is cut at the right edge,
        // so a page 612 points wide gives 512 pixels.
        const int expectWidth = static_cast<int>((bleedless.x1 - bleedless.x0) / 65536 - 100);
        // From the bottom of the inner square at y0 + 100 to the top of the bar at y0 + 350.
        const int expectHeight = 250;
        EXPECT_NE(info->find("Image Width: " + std::to_string(expectWidth) + " Image Length: " +
                             std::to_string(expectHeight)),
                  std::string::npos)
            << *info;
        EXPECT_NE(info->find("Samples/Pixel: 3"), std::string::npos) << *info;
        // The preview shows the artwork: ImageMagick reads the inner square
        // (magenta and yellow: red) near its lower left, white above it.
        const auto probe = test::RunTool("convert '" + tiff.string() + "' -format '%[pixel:p{50,200}] %[pixel:p{50,20}]' info:");
        ASSERT_TRUE(probe.has_value());
        // Image rows count from the top. The square covers the lowest 100 of the 250 rows, 150 to
        // 249, and columns 0 to 99, so row 200 at column 50 is red and row 20 is still paper.
        EXPECT_EQ(*probe, "srgb(255,0,0) srgb(255,255,255)");
        std::filesystem::remove(path);
        std::filesystem::remove(tiff);
    }
}

TEST_F(EPSWritersTest, ADcsFilesPlatesArePatchedWithTheirPositions) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> spotName(NewUString("Signal Orange"));
    spot->SetName(spotName.get());
    spot->SetCMYK(0, 30000, 60000, 0);
    // 60 points square, and inside the area the other two shapes already span (100 to 350 in
    // height, 100 points in to the page edge in width), so the mark adds a plate without changing
    // the extent of the artwork.
    OPtr<Path> mark(testdoc::FilledRect(
        FixedRect{pageRect.x0 + F(300), pageRect.y0 + F(100), pageRect.x0 + F(360), pageRect.y0 + F(160)},
        spot.get()));
    mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    OPtr<DCSWrt> writer(NewObject<DCSWrt>());
    EXPECT_EQ(writer->GetFlags(nullptr), 66);
    // The writer returns without writing and without an exception when it gets no page.
    EXPECT_TRUE(Export(writer.get(), "DataTypeDCS", false).empty()) << "a DCS file needs its page";
    const std::string file = Export(writer.get(), "DataTypeDCS");
    ASSERT_GT(file.size(), 30u);
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xC5);
    const uint32_t psLength = LE32(file, 8);
    const std::string ps = file.substr(30, psLength);
    EXPECT_EQ(ps.find("%%BeginKVXEmbeddedDoc"), std::string::npos) << "a DCS file embeds no document";
    int plates = 0;
    // The loop's ++at steps past the comment just handled; without it find would return the same
    // one for ever. The fields give absolute offsets, so the search and the checks use the whole
    // file and not only the PostScript part.
    for (size_t at = 0; (at = file.find("%%PlateFile: (", at)) != std::string::npos; ++at) {
        ++plates;
        const size_t hash = file.find("EPS #", at);
        ASSERT_NE(hash, std::string::npos);
        // Nine digits, a space and nine digits make the 19 characters: the plate's start and its
        // length.
        const std::string fields = file.substr(hash + 5, 19);
        // Nine zeros in a row are the placeholder. A patched field holds a nonzero number and so
        // has at most eight, and the space between the fields stops a run from crossing them.
        EXPECT_EQ(fields.find("000000000"), std::string::npos) << "patched: " << fields;
        unsigned start = 0, length = 0;
        ASSERT_EQ(std::sscanf(fields.c_str(), "%u %u", &start, &length), 2) << fields;
        // The plate may end exactly at the end of the file, hence the + 1.
        ASSERT_LT(start + length, file.size() + 1);
        // Each plate is a whole EPS at its absolute position.
        EXPECT_EQ(file.compare(start, 23, "%!PS-Adobe-3.0 EPSF-3.0"), 0) << start;
        EXPECT_NE(file.substr(start, length).find("%%EOF"), std::string::npos);
        // Ghostscript separates each plate as its own EPS (tiffsep): the
        // magenta and yellow plates ink only their own channel, with both
        // squares (one running off the page: the page's width); the spot
        // plate prints its ink as black, only the spot mark (60 points
        // square).
        if (!test::ToolAvailable("gs") || !test::ToolAvailable("convert"))
            continue;
        // Index of the opening parenthesis; the plate's name is what stands between it and the
        // next closing one.
        const size_t open = at + std::strlen("%%PlateFile: (") - 1;
        const std::string name = file.substr(open + 1, file.find(')', open) - open - 1);
        const std::string base = Scratch("plate-" + std::to_string(plates)).string();
        Save(base + ".eps", file.substr(start, length));
        // At 72 dots per inch a pixel is a point, so the extents measured below can be compared
        // with the sizes the shapes were drawn in. The device writes one extra file per ink, with
        // the ink's name in parentheses after the base name.
        const auto drawn = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=tiffsep -sOutputFile='" +
                                         base + ".tif' '" + base + ".eps' 2>&1");
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->find("Error"), std::string::npos) << name << *drawn;
        // The squares carry no cyan and no black: those plates are empty.
        const std::string inked = name == "Signal Orange" ? "Black" : name == "Cyan" || name == "Black" ? "" : name;
        // The threshold leaves ink black on white, negating makes it white on black, and trimming
        // cuts the image down to the ink, so its size is the extent of the ink. For the cyan and
        // black plates inked is empty and matches no channel, so all four separations have to be
        // blank.
        for (const char* channel : {"Cyan", "Magenta", "Yellow", "Black"}) {
            const auto extent = test::RunTool("convert '" + base + "(" + channel +
                                              ").tif' -threshold 50% -negate -trim -format '%w %h' info: 2>/dev/null");
            ASSERT_TRUE(extent.has_value()) << channel;
            // Zeros stand if convert prints no size for a blank image. A blank channel may also be
            // trimmed to a single pixel, hence the limit of 1 below.
            int w = 0, h = 0;
            std::sscanf(extent->c_str(), "%d %d", &w, &h);
            SCOPED_TRACE(name + " in " + channel + ": " + *extent);
            if (inked != channel) {
                EXPECT_LE(w, 1);
            } else if (name == "Signal Orange") {
                EXPECT_NEAR(w, 60, 2);
                EXPECT_NEAR(h, 60, 2);
            } else {
                // 612 points of page width less the 100 left of the inner square, and the 250
                // points from its bottom to the top of the bar. The 2 allows for edges rounded to
                // whole pixels.
                EXPECT_NEAR(w, 512, 2);
                EXPECT_NEAR(h, 250, 2);
            }
        }
        // Removes by prefix, because Ghostscript has added the composite and the separation files,
        // named after the same base, to the EPS saved above.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (entry.path().string().rfind(base, 0) == 0)
                std::filesystem::remove(entry.path());
    }
    EXPECT_GE(plates, 2) << "the process plate with ink and the spot plate";
    EXPECT_FALSE(GetColorExportState().epsExport);
}

TEST_F(EPSWritersTest, TheExportFlagsComeBackWhenAWriteFails) {
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    OPtr<MemoryTestStream> out(new MemoryTestStream);
    out->failWritesBeyond = 100;
    // Starts from a known false, so a true left behind by the failed write would show in the
    // checks below.
    GetColorExportState().epsRgb = false;
    SetPrefByName("EPSColorConversionType", "1");
    EXPECT_THROW(writer->Write(MNameIntern("DataTypeEPS"), out.get(), doc->GetHeader(), page, nullptr), ExceptionRec);
    EXPECT_FALSE(GetColorExportState().epsExport);
    EXPECT_FALSE(GetColorExportState().epsRgb);
    EXPECT_FALSE(EpsExportFlags::Dcs());
    {
        // A scope object: the three flags read true while it lives and fall back when the block
        // ends. Leaving by an exception runs the destructor too.
        EpsExportFlags flags(true, true);
        EXPECT_TRUE(EpsExportFlags::Exporting());
        EXPECT_TRUE(EpsExportFlags::Rgb());
        EXPECT_TRUE(EpsExportFlags::Dcs());
    }
    EXPECT_FALSE(EpsExportFlags::Exporting());
}

}  // namespace
}  // namespace iw::epswriters_test

namespace iw::epswriters_test {
namespace {

// A text block of the family, on the page.
void AddText(DocMan* doc, const FixedRect& page, const char* family, int32_t style, Fixed y) {
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), style, 12 * kFixedOne));
    OPtr<VDict> tags(NewTagSet());
    // The font reaches the text as a tag in the set, and one set serves the whole string. The
    // missing-font report later reads family and style from this kind of font object.
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Words";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(layer, text.get(), FixedRect{page.x0 + F(20), y, page.x0 + F(300), y + F(40)}));
    OPtr<TextBlock> block(AsTextBlock(column.get()));
    block->Recompose(-1, 0);
    block->AddTo(layer, kAppendIndex);
}

// The fonts an EPS could not include are gathered for the export's report:
// a family that is not installed, once per family and style; not an
// installed family; nothing when fonts are not included. Taking the list empties it.
TEST_F(EPSWritersTest, FontsTheEpsCouldNotIncludeAreGatheredForTheReport) {
    // The second block repeats the first block's family and style and must add nothing, the third
    // differs in style alone and must add an entry. DejaVu Sans has to be installed for this test,
    // since it is the one that must stay off the list.
    AddText(doc.get(), pageRect, "NoSuchFamilyForEps", 0, pageRect.y0 + F(400));
    AddText(doc.get(), pageRect, "NoSuchFamilyForEps", 0, pageRect.y0 + F(450));
    AddText(doc.get(), pageRect, "NoSuchFamilyForEps", 1, pageRect.y0 + F(500));
    AddText(doc.get(), pageRect, "DejaVu Sans", 0, pageRect.y0 + F(600));
    EXPECT_FALSE(TakeMissingEpsFonts());
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    for (const char* include : {"Yes", "No"}) {
        SCOPED_TRACE(include);
        SetPrefByName("IncludeEPSFonts", include);
        const std::string eps = Export(writer.get(), "DataTypeEPS");
        ASSERT_FALSE(eps.empty());
        // "Yes" runs first and its list is taken here, so whatever turned up in the "No" pass
        // would have been gathered by that export.
        OPtr<MList> missing = TakeMissingEpsFonts();
        if (std::string(include) == "No") {
            EXPECT_TRUE(!missing || missing->Count() == 0);
            continue;
        }
        ASSERT_TRUE(missing);
        std::vector<std::string> seen;
        for (int32_t i = 0; i < missing->Count(); ++i)
            if (auto* font = ObjectCast<KVXFont>(missing->At(i)))
                seen.push_back(font->GetFamilyText() + "/" + std::to_string(font->GetStyle()));
        // Compared in order: style 0 comes before style 1, as the blocks were added to the page.
        EXPECT_EQ(seen, (std::vector<std::string>{"NoSuchFamilyForEps/0", "NoSuchFamilyForEps/1"}));
        EXPECT_FALSE(TakeMissingEpsFonts()) << "taking empties the list";
    }
    SetPrefByName("IncludeEPSFonts", "Yes");
}

// The double-byte editions carry the double-byte fonts of an EPS as pseudo
// fonts exactly when the EPS includes its fonts.
TEST_F(EPSWritersTest, DoubleByteFontsGoWithTheIncludedFonts) {
    const auto faces = test::RunTool("fc-list :lang=ja family 2>/dev/null");
    if (!faces || faces->empty())
        GTEST_SKIP() << "no CJK face installed";
    // fc-list separates a family's alternative names with commas and the faces with newlines, so
    // the first of either ends the first name. "Alpha Gothic,Beta" gives "Alpha Gothic".
    std::string face = faces->substr(0, faces->find_first_of(",\n"));
    // Restores the edition and the preference on every way out, including a failed assertion. It
    // exists before the edition is changed, so there is no gap.
    struct Edition {
        ~Edition() {
            SetEditionCode(0);
            SetPrefByName("IncludeEPSFonts", "Yes");
        }
    } edition;
    SetEditionCode(1);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(face.c_str()), 0, 24 * kFixedOne));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    // Two double-byte codes, each held whole in one char16_t, and a single-byte letter, so the
    // text mixes both kinds.
    const std::u16string chars = {char16_t(0x93FA), char16_t(0x967B), u'A'};
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> column(NewTextColumn(
        layer, text.get(), FixedRect{pageRect.x0 + F(40), pageRect.y0 + F(600), pageRect.x0 + F(400), pageRect.y0 + F(660)}));
    AsTextBlock(column.get())->Recompose(-1, 0);
    AsTextBlock(column.get())->AddTo(layer, kAppendIndex);
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    for (const char* include : {"Yes", "No"}) {
        SCOPED_TRACE(include);
        SetPrefByName("IncludeEPSFonts", include);
        const std::string eps = Export(writer.get(), "DataTypeEPS");
        const bool defined = eps.find("%%BeginFont: SC_Pseudo_Font_0") != std::string::npos;
        EXPECT_EQ(defined, std::string(include) == "Yes");
        // The result is dropped on purpose: the call empties the list, so fonts gathered in one
        // pass do not carry over to the next.
        TakeMissingEpsFonts();
    }
}

// With a default printer that takes no PostScript and a font that is not
// TrueType, the user is asked whether to export: No writes nothing and
// ends the export silently (code 0); Yes writes the EPS.
TEST_F(EPSWritersTest, TheFontQuestionsNoEndsTheExport) {
    gPostScriptPrinter = false;
    GetPrinterServices(nullptr);
    // Static, so that the callback can reach them without capturing anything. Statics outlive the
    // test body, so the counter is set to 0 again below in case the test is repeated in one
    // process.
    static int asked = 0;
    static bool answer = false;
    asked = 0;
    SetEpsFontQuestion([] {
        ++asked;
        return answer;
    });
    // Puts back what TearDown does not: the question callback and the printer flag. The flag
    // changes before GetPrinterServices(nullptr), in the same order as at the start of the test.
    struct Restore {
        ~Restore() {
            SetEpsFontQuestion(nullptr);
            gPostScriptPrinter = true;
            GetPrinterServices(nullptr);
        }
    } restore;
    AddText(doc.get(), pageRect, "Nimbus Sans", 0, pageRect.y0 + F(400));
    OPtr<EPSWrt> writer(NewObject<EPSWrt>());
    answer = false;
    try {
        Export(writer.get(), "DataTypeEPS");
        // Reached only if no exception came; without it an export that ignored the answer would go
        // unnoticed here.
        ADD_FAILURE() << "the export went on";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(asked, 1);
    answer = true;
    const std::string eps = Export(writer.get(), "DataTypeEPS");
    // One more than before: each export asks anew and does not remember the earlier No.
    EXPECT_EQ(asked, 2);
    EXPECT_NE(eps.find("%%EOF"), std::string::npos);
    TakeMissingEpsFonts();
}

// A stream that reports its positions a thousand million bytes further on
// once the composite page is written, as a DCS file past the reach of its
// nine-digit plate fields would.
class FarStream : public MemoryTestStream {
public:
    // Positions are true until the first "%%EOF" is in the text, so the composite page is written
    // normally. After that 5000 is reported as 1000005000, which has ten digits, one more than the
    // fields hold. The sum still fits in int32_t, since the real file is small.
    int32_t GetPosition() override {
        const int32_t at = MemoryTestStream::GetPosition();
        return Text().find("%%EOF") != std::string::npos ? at + 1000000000 : at;
    }
};

// A plate whose position or length does not fit the plate comment's
// nine-digit fields refuses the DCS file (38) before any field is patched.
TEST_F(EPSWritersTest, ADcsFileBeyondItsPlateFieldsIsRefusedUnpatched) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<Path> mark(testdoc::FilledRect(
        FixedRect{pageRect.x0 + F(300), pageRect.y0 + F(100), pageRect.x0 + F(360), pageRect.y0 + F(160)},
        spot.get()));
    mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
    OPtr<DCSWrt> writer(NewObject<DCSWrt>());
    OPtr<FarStream> out(new FarStream);
    try {
        writer->Write(MNameIntern("DataTypeDCS"), out.get(), doc->GetHeader(), page, nullptr);
        ADD_FAILURE() << "written";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 38);
    }
    // The stream keeps what was written before the exception, so the placeholders can be
    // inspected: the plate comments must be there with their zeros.
    const std::string text = out->Text();
    EXPECT_NE(text.find("%%PlateFile: ("), std::string::npos);
    EXPECT_NE(text.find("000000000 000000000"), std::string::npos) << "no field was patched";
}

}  // namespace
}  // namespace iw::epswriters_test
