// The drag bridge's conversions: which type a drag out renders for the
// EPS-carrying format, plain text cut at its first zero byte, and dropped
// bitmaps rebuilt with the palette dropped with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/DragRefAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/gfx.h"

namespace iw::drag_bridge_test {
namespace {

// Data on offer by format.
class MapDrop : public plat::DragData {
public:
    std::map<uint32_t, std::vector<uint8_t>> data;
    // The map hands the formats out in ascending number, not in the order a test added them.
    std::vector<uint32_t> formats() const override {
        std::vector<uint32_t> f;
        for (const auto& [format, bytes] : data)
            f.push_back(format);
        return f;
    }
    bool has(uint32_t format) const override { return data.count(format) != 0; }
    // When the format is not on offer, `out` is left untouched and false is returned.
    bool get(uint32_t format, std::vector<uint8_t>& out) const override {
        auto it = data.find(format);
        if (it == data.end())
            return false;
        out = it->second;
        return true;
    }
};

// Keeps the bytes it was given and answers a fresh document (or raises).
class KeepingReader : public Reader {
public:
    OPtr<Object> ReadStream(MName*, MStream* stream) override {
        ++reads;
        // One reader serves several drops within a test, so the bytes of an earlier read must not
        // linger.
        bytes.clear();
        int32_t size = stream->GetSize();
        bytes.resize(static_cast<size_t>(size));
        // Rewinds, so that the copy starts at the first byte wherever the stream's position was
        // left.
        stream->Seek(0);
        // Read takes the count by address. An empty stream is skipped, since the vector then has
        // no storage to read into.
        if (size > 0)
            stream->Read(&size, bytes.data());
        // Raised only after the bytes are copied and the read counted, so the error strikes while
        // the caller still holds its stream.
        if (raise)
            Raise(38);
        return OPtr<Object>(NewIWDocHeader());
    }
    std::vector<uint8_t> bytes;
    int reads = 0;
    bool raise = false;
};

// Writes its type's name.
class NamingWriter : public Writer {
    IW_OBJECT_CLASS(NamingWriter, classid::kWriter)
public:
    // The object to write is ignored: the output is the requested type's name, which lets a test
    // see which type was rendered.
    void Write(MName* type, MStream* stream, Object*, Object*, MFile*) override {
        const std::string name = type->GetString();
        auto count = static_cast<int32_t>(name.size());
        stream->Write(&count, name.data());
    }
};

// Gives each test a fresh runtime and an application board whose DragImportTypes list admits ASCII
// and EPS; a test that needs other types replaces the list.
class DragBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        InstallLanguageStrings();
        RegisterPrefs();
        RegisterClipFormats();
        app = NewBlackBoard();
        OPtr<MList> types(NewMList());
        for (const char* t : {"DataTypeASCII", "DataTypeEPS"})
            types->Append(MNameIntern(t));
        app->Declare(MNameIntern("DragImportTypes"), types.get());
        SetAppBoard(app.get());
    }
    void TearDown() override {
        // The global board is cleared before the fixture lets go of its reference, so it never
        // points at a released object.
        SetAppBoard(nullptr);
        app = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<BlackBoard> app;
};

// Photoshop3Paste set to Yes gives AICB whatever Photoshop4RGBPaste says; with both set to No the
// format falls back to plain EPS; untouched preferences give the RGB type.
TEST_F(DragBridge, TheEpsCarryingFormatIsRenderedAsThePhotoshopPreferencesChoose) {
    OPtr<NamingWriter> writer = NewObject<NamingWriter>();
    // One writer under all three types is enough, because what it writes names the type it was
    // called for.
    for (const char* t : {"DataTypeAICB", "DataTypePhotoshop4RGB", "DataTypeEPS"})
        RegisterWriter(classid::kWriter, MNameIntern(t), writer.get());
    const uint32_t eps = TransferClipFormat(MNameIntern("DataTypeEPS"));
    ASSERT_NE(eps, 0u);
    struct Case {
        const char* ps3;
        const char* ps4;
        const char* rendered;
    } cases[] = {{nullptr, nullptr, "DataTypePhotoshop4RGB"},  // the defaults
                 {"Yes", "Yes", "DataTypeAICB"},
                 {"Yes", "No", "DataTypeAICB"},
                 {"No", "No", "DataTypeEPS"}};
    for (const Case& c : cases) {
        // A null entry leaves the registered defaults in force. That case has to come first, since
        // preferences set by a later case stay set for the rest of the loop.
        if (c.ps3) {
            SetPrefByName("Photoshop3Paste", c.ps3);
            SetPrefByName("Photoshop4RGBPaste", c.ps4);
        }
        EXPECT_EQ(DragRenderedType(eps), MNameIntern(c.rendered)) << c.rendered;
        OPtr<DragRefAide> reference(NewDragRefAide());
        PasteBd board;
        OPtr<Object> contents(NewIWDocHeader());
        board.SetContents(contents.get());
        std::vector<uint8_t> out;
        // The type chosen above must also be the one whose writer runs, so the rendered bytes are
        // compared as well as the answer of DragRenderedType.
        ASSERT_TRUE(reference->RenderToDataObject(&board, eps, out)) << c.rendered;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.rendered);
    }
    EXPECT_EQ(DragRenderedType(plat::CF_TEXT), MNameIntern("DataTypeASCII"));
}

// The six bytes a b 0 c d 0 arrive as "ab", although more text follows the zero; x y z has no zero
// and arrives whole.
TEST_F(DragBridge, PlainTextArrivesAsAsciiEndingAtItsFirstZeroByte) {
    OPtr<KeepingReader> reader(new KeepingReader());
    RegisterReader(classid::kReader, MNameIntern("DataTypeASCII"), reader.get());
    struct Case {
        std::vector<uint8_t> offered;
        std::string arrives;
    } cases[] = {{{'a', 'b', 0, 'c', 'd', 0}, "ab"}, {{'x', 'y', 'z'}, "xyz"}};
    for (const Case& c : cases) {
        MapDrop drop;
        drop.data[plat::CF_TEXT] = c.offered;
        OPtr<DragRefAide> reference(NewDragRefAide());
        reference->SetDataObject(&drop);
        OPtr<PasteBd> board = NewPasterForDrag(app.get(), reference.get());
        // The reader answers a new document header, so contents that are not null show that the
        // drop reached it.
        EXPECT_NE(board->GetContents(false, nullptr), nullptr);
        EXPECT_EQ(std::string(reader->bytes.begin(), reader->bytes.end()), c.arrives);
    }
    // Text that is all zero bytes brings nothing: the reader is not asked.
    const int before = reader->reads;
    MapDrop empty;
    // Cut at its first byte, this text has length zero.
    empty.data[plat::CF_TEXT] = {0, 0};
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&empty);
    PasteBd board;
    reference->LoadFromDataObject(&board);
    EXPECT_EQ(reader->reads, before);
}

// CF_HDROP matches neither type on the import list, so no reader is looked for and no error is
// raised.
TEST_F(DragBridge, ADropOfferingNoImportTypePastesNothingAndReportsNothing) {
    MapDrop drop;
    drop.data[plat::CF_HDROP] = {1, 2, 3};
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&drop);
    PasteBd board;
    OPtr<Object> held(NewIWDocHeader());
    // The board starts out holding something, so the null at the end shows that loading cleared
    // the old contents rather than leaving them.
    board.SetContents(held.get());
    EXPECT_NO_THROW(reference->LoadFromDataObject(&board));
    EXPECT_EQ(board.GetHeldContents(), nullptr);
}

TEST_F(DragBridge, AReaderErrorPassesOnAndLeavesNoStreamOrBlockBehind) {
    OPtr<KeepingReader> reader(new KeepingReader());
    reader->raise = true;
    RegisterReader(classid::kReader, MNameIntern("DataTypeASCII"), reader.get());
    MapDrop drop;
    // One letter before the zero leaves a byte to read; without it the text would count as empty
    // and the reader that raises would not be reached.
    drop.data[plat::CF_TEXT] = {'a', 0};
    OPtr<DragRefAide> reference(NewDragRefAide());
    reference->SetDataObject(&drop);
    PasteBd board;
    EXPECT_THROW(reference->LoadFromDataObject(&board), ExceptionRec);  // leaks show under ASan
}

// A 2 x 1 DIB of one bit per pixel: pixel 0 takes colour 0, pixel 1
// colour 1.
std::vector<uint8_t> TwoColourDib(uint32_t colour0, uint32_t colour1) {
    // A 40-byte header, two table colours of 4 bytes each and one pixel row padded to 4 bytes: 52
    // bytes in all.
    std::vector<uint8_t> d(40 + 8 + 4, 0);
    // Writes v with its lowest byte first, as DIB fields are stored: put(4, 2, 4) gives 02 00 00
    // 00.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The header fields in turn: its own size, width 2, height 1, one plane, one bit per pixel
    // and, at offset 32, two colours used. The fields left at zero include the compression, which
    // means plain uncompressed rows.
    put(0, 40, 4);
    put(4, 2, 4);
    put(8, 1, 4);
    put(12, 1, 2);
    put(14, 1, 2);
    put(32, 2, 4);
    put(40, colour0, 4);  // blue, green, red, 0
    put(44, colour1, 4);
    d[48] = 0x40;  // 01: pixel 1 uses colour 1
    return d;
}

// Builds a logical palette: version 0x0300 with its low byte first, the number of entries, then 4
// bytes for each. The count's high byte is fixed at 0, so at most 255 colours fit.
std::vector<uint8_t> Palette(std::vector<uint32_t> rgb) {
    std::vector<uint8_t> p = {0x00, 0x03, static_cast<uint8_t>(rgb.size()), 0};
    // Entries run red, green, blue, flags, the reverse of the DIB table's blue first: 0xFF0000
    // becomes FF 00 00 00. The shift of 24 only marks the flags byte, which is written as 0.
    for (uint32_t c : rgb)
        for (int s : {16, 8, 0, 24})
            p.push_back(s == 24 ? 0 : static_cast<uint8_t>(c >> s));
    return p;
}

// Each table colour becomes the nearest palette colour: red 80, green 80, blue 78 turns into
// 808080, and red F0, green 08, blue 08 into FF0000. The pixel bits need no change, as they index
// the table.
TEST_F(DragBridge, ADroppedBitmapIsRebuiltWithTheDroppedPalette) {
    // Table colours near grey and near red; the palette's pure colours win.
    const std::vector<uint8_t> dib = TwoColourDib(0x00808078, 0x00F00808);
    const std::vector<uint8_t> palette = Palette({0x000000, 0xFF0000, 0x808080});
    const std::vector<uint8_t> mapped = ApplyDroppedPalette(dib, palette);
    ASSERT_EQ(mapped.size(), dib.size());
    // Bytes 40 to 47 are the colour table, compared blue first, so pure red reads 00 00 FF 00.
    EXPECT_EQ(std::vector<uint8_t>(mapped.begin() + 40, mapped.begin() + 48),
              (std::vector<uint8_t>{0x80, 0x80, 0x80, 0, 0x00, 0x00, 0xFF, 0}));
    // Too short to read, or true colour: unchanged.
    EXPECT_EQ(ApplyDroppedPalette(dib, {0, 3}), dib);
    std::vector<uint8_t> deep = dib;
    // Offset 14 holds the bits per pixel; at 24 the pixels carry their own colours and there is no
    // table to map.
    deep[14] = 24;
    EXPECT_EQ(ApplyDroppedPalette(deep, palette), deep);
    // 42 bytes end inside the first table entry, which starts at byte 40.
    std::vector<uint8_t> cut(dib.begin(), dib.begin() + 42);
    EXPECT_EQ(ApplyDroppedPalette(cut, palette), cut);

    // Dropped as a DIB with the palette: the DIB reader gets a DIB whose
    // pixels show the palette's colours.
    for (uint32_t format : {plat::CF_DIB, plat::CF_BITMAP}) {
        OPtr<KeepingReader> reader(new KeepingReader());
        OPtr<MList> types(NewMList());
        types->Append(ClipFormatToDataType(format));
        // Replaces the fixture's list, so the format under test is the only type this drop can be
        // pasted as.
        app->Set(MNameIntern("DragImportTypes"), types.get());
        MName* listed = ClipFormatToDataType(format);
        ASSERT_NE(listed, nullptr);
        RegisterReader(classid::kReader, listed, reader.get());
        MapDrop drop;
        drop.data[format] = dib;
        drop.data[plat::CF_PALETTE] = palette;
        OPtr<DragRefAide> reference(NewDragRefAide());
        reference->SetDataObject(&drop);
        PasteBd board;
        reference->LoadFromDataObject(&board);
        ASSERT_EQ(reader->reads, 1) << format;
        // The reader gets a bitmap file, so a 14-byte file header stands before the DIB; this
        // check also keeps the subtraction below from wrapping round.
        ASSERT_GT(reader->bytes.size(), 14u);
        EXPECT_EQ(reader->bytes[0], 'B');
        const plat::Bitmap got = plat::Bitmap::fromPackedDib(reader->bytes.data() + 14, reader->bytes.size() - 14);
        ASSERT_FALSE(got.empty()) << format;
        // The mask compares the three colour bytes only and drops whatever the top byte holds.
        // Pixel 0 uses the first table colour, so it must show the palette's grey.
        EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, plat::rgb(0x80, 0x80, 0x80)) << format;
        EXPECT_EQ(got.pixel(1, 0) & 0xFFFFFF, plat::rgb(0xFF, 0, 0)) << format;
    }
}

}  // namespace
}  // namespace iw::drag_bridge_test
