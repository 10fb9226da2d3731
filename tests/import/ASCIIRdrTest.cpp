// The plain text reader: code-page bytes with any line ends become text
// columns centred on the first page, one for each piece of at most 32000
// bytes, pair-kerned; an empty file is a document without text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "import/ASCIIRdr.h"
#include "Core/Object/CharSet.h"
#include "Core/Props/Prefs.h"
#include "platform/base.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/content/LineTable.h"

namespace iw::ascii_reader_test {
namespace {

// Runs byte strings through the reader in memory and compares the resulting document with text,
// positions and fonts worked out by hand or by a second, simpler conversion. Read wraps the bytes
// in a stream and returns the document; the tests then go from its header through the block to the
// default layer, where each element is one column holding a TString. The runtime is reset around
// every test, while the double-byte tests also change the edition, character set and code page and
// put them back at their end.
class ASCIIReader : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // The stream is built over the handle, so on both ways out it is closed before the handle is
    // disposed of. An exception is passed on after the same clean-up, which lets a caller assert
    // that nothing was thrown.
    static OPtr<Object> Read(const std::string& bytes) {
        Handle block = HandleNew(static_cast<int32_t>(bytes.size()), false);
        std::memcpy(HandleDeref(block), bytes.data(), bytes.size());
        OPtr<PCStream> stream(NewPCStream(block));
        OPtr<ASCIIRdr> reader(NewObject<ASCIIRdr>());
        OPtr<Object> read;
        try {
            read = reader->ReadStream(nullptr, stream.get());
        } catch (...) {
            stream->Close();
            HandleDispose(block);
            throw;
        }
        stream->Close();
        HandleDispose(block);
        return read;
    }
    // A missing header, block or layer, or a count other than one, comes back as a bracketed
    // marker instead of a crash, so the caller's comparison fails and shows which step was
    // missing.
    static std::u16string TextOf(Object* contents) {
        auto* header = ObjectCast<IWDocHeader>(contents);
        Block* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (!layer || layer->GetCount() != 1)
            return u"(no single element)";
        auto* text = ObjectCast<TString>(GetTagObject(layer->GetElem(0), tag::kText));
        return text ? text->Characters() : u"(no text)";
    }
};

TEST_F(ASCIIReader, LinesBecomeParagraphsOfOneColumn) {
    struct Case {
        const char* label;
        // A std::string, because one case holds a zero byte and needs its length of 6 given.
        // Literals are split after some escapes since a hex escape takes in every hex digit that
        // follows: "\x0c" joined to "d" would be a single escape.
        std::string bytes;
        std::u16string chars;
    } cases[] = {
        {"one line", "Hello", u"Hello\r"},
        {"LF lines", "a\nb", u"a\rb\r"},
        {"CR LF lines", "a\r\nb", u"a\rb\r"},
        {"an empty line between LFs", "a\n\nb", u"a\r\rb\r"},
        {"an empty line between CRs", "a\r\rb", u"a\r\rb\r"},
        {"CR LF LF", "a\r\n\nb", u"a\r\rb\r"},
        {"zero bytes and form feeds vanish", std::string("ab\0c\x0c" "d", 6), u"abcd\r"},
        {"code-page letters, 127 kept", "caf\xe9\x7f", u"caf\u00e9\u007f\r"},
        {"control characters dropped, tabs kept", "a\x0c\x0b\x1f\x01" "b\tc", u"ab\tc\r"},
    };
    for (const Case& c : cases) {
        OPtr<Object> read = Read(c.bytes);
        ASSERT_NE(read.get(), nullptr) << c.label;
        const std::u16string got = TextOf(read.get());
        // Both sides are narrowed to one byte a character so that a mismatch prints readably. The
        // expected texts go no higher than U+00E9, which fits.
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(c.chars.begin(), c.chars.end())) << c.label;
    }
}

// The centre of an element's bounds.
FixedPoint CentreOf(Element* e) {
    FixedRect box{};
    e->GetBBox(0, &box);
    // The sums are made in 64 bits, so two large coordinates cannot overflow before the halving.
    // The division drops a half unit, one source of the rounding allowed for where centres are
    // compared.
    return FixedPoint{static_cast<Fixed>((int64_t{box.x0} + box.x1) / 2), static_cast<Fixed>((int64_t{box.y0} + box.y1) / 2)};
}

TEST_F(ASCIIReader, ALongTextBecomesAColumnForEachPiece) {
    // Seeded words, line ends and kerned pairs; the worst case for the
    // kerning table (one line of pairs the font kerns) too.
    std::string words;
    uint64_t seed = 129;
    const char* vocabulary[] = {"AVATAR", "To", "Type", "P.", "Wave", "LT", "quiet", "Yes,", "r.", "V."};
    while (words.size() < 70000) {
        // A linear congruential step that relies on unsigned wrap-around. The fixed seed gives the
        // same text in every run, and the shifts take higher bits because the lowest bits of such
        // a sequence repeat quickly.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        words += vocabulary[(seed >> 33) % 10];
        // About one word in nine ends its line with CR LF; the others are followed by a space.
        words += (seed >> 20) % 9 == 0 ? "\r\n" : " ";
    }
    // Cut to the exact length, so the pieces are 32000, 32000 and 6000 bytes. The cut may fall
    // anywhere, even inside a CR LF.
    words.resize(70000);
    std::string pairs;
    // Five bytes a turn reach exactly 32000 after 6400 turns, so this text fills one piece and a
    // single further byte must open a second column.
    while (pairs.size() < 32000)
        pairs += "AVAT ";
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<size_t> pieces;  // bytes of each column
    } cases[] = {
        {"70000 bytes of lines", words, {32000, 32000, 6000}},
        {"one line of kerned pairs", pairs, {32000}},
        {"a piece and one byte", pairs + "A", {32000, 1}},
    };
    for (const Case& c : cases) {
        OPtr<Object> read;
        ASSERT_NO_THROW(read = Read(c.bytes)) << c.label;
        ASSERT_NE(read.get(), nullptr) << c.label;
        auto* header = ObjectCast<IWDocHeader>(read.get());
        Layer* layer = ObjectCast<Block>(header->GetBlock())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), static_cast<int32_t>(c.pieces.size())) << c.label;
        const FixedRect page = PageGetRect(header->GetPageList()->At(0));
        const FixedPoint pageCentre{static_cast<Fixed>((int64_t{page.x0} + page.x1) / 2),
                                    static_cast<Fixed>((int64_t{page.y0} + page.y1) / 2)};
        size_t at = 0;
        for (int32_t k = 0; k < layer->GetCount(); ++k) {
            Element* column = layer->GetElem(k);
            auto* text = ObjectCast<TString>(GetTagObject(column, tag::kText));
            ASSERT_NE(text, nullptr) << c.label;
            std::u16string expected;
            const std::string piece = c.bytes.substr(at, c.pieces[size_t(k)]);
            // Rebuilds the expected text of the piece alone: an LF after a CR is skipped, any
            // other LF becomes a CR. With i == 0 the LF is kept whatever ended the piece before,
            // so "a\r\nb" gives a, CR, b, but a piece starting with LF starts with a CR.
            for (size_t i = 0; i < piece.size(); ++i)
                if (piece[i] != '\n' || i == 0 || piece[i - 1] != '\r')
                    expected.push_back(piece[i] == '\n' ? u'\r' : char16_t(piece[i]));
            // The closing CR is added only where the piece does not already end in a break: the
            // one-byte piece "A" is expected as "A" and CR.
            if (expected.empty() || expected.back() != u'\r')
                expected.push_back(u'\r');
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of up to
            // 32000 characters.
            EXPECT_TRUE(text->Characters() == expected) << c.label << " column " << k;
            at += c.pieces[size_t(k)];
            // Centred on the page, each further column 20 points right of
            // and below the one before (to a unit of rounding).
            const FixedPoint centre = CentreOf(column);
            EXPECT_NEAR(centre.x - pageCentre.x, k * 20 * kFixedOne, 2) << c.label << " column " << k;
            // The offset is negative because y grows upwards: column 2 lies 40 points right of the
            // page centre and 40 points below it.
            EXPECT_NEAR(centre.y - pageCentre.y, -k * 20 * kFixedOne, 2) << c.label << " column " << k;
            Paragraph* first = text->ParagraphAt(0);
            // Only a column that happens to begin with "AV" can be checked for this pair; a
            // negative value draws the V closer to the A.
            if (first->Chars().substr(0, 2) == u"AV") {
                EXPECT_LT(first->GetText()->KernAfter(0), 0) << c.label << " column " << k;
            }
        }
    }
}

TEST_F(ASCIIReader, PiecesStartAfresh) {
    // A CR ending one piece and an LF starting the next are two breaks.
    std::string bytes(31999, 'x');
    // The 31999 letters and the CR fill the first piece, so the LF leads the second and is read
    // without knowledge of the CR before it.
    bytes += "\r\nyz";
    OPtr<Object> read = Read(bytes);
    Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 2);
    auto* second = ObjectCast<TString>(GetTagObject(layer->GetElem(1), tag::kText));
    EXPECT_TRUE(second->Characters() == u"\ryz\r");
}

TEST_F(ASCIIReader, EmptyFileIsADocumentWithoutText) {
    // The second and third inputs have bytes, but every one of them is dropped in reading, so they
    // must end like the input of no bytes.
    for (const std::string& bytes : {std::string(), std::string(1, '\0'), std::string("\x01\x02\x0c")}) {
        OPtr<Object> read = Read(bytes);
        ASSERT_NE(read.get(), nullptr);
        Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
        // No element at all is expected, not a column holding just a closing CR.
        EXPECT_EQ(layer->GetCount(), 0);
    }
    OPtr<ASCIIRdr> reader(NewObject<ASCIIRdr>());
    EXPECT_TRUE(reader->IsFormatBuilt());
}

TEST_F(ASCIIReader, TheColumnIsAsHighAsItsLines) {
    // Three, one and twelve lines: the frame holds every composed line, its
    // foot no more than one line below the last, its top at the first.
    for (int lines : {1, 3, 12}) {
        std::string bytes;
        // Every line, the last included, ends in LF. The table must still count exactly this many
        // lines, so the final break may not open an empty one.
        for (int i = 0; i < lines; ++i)
            bytes += "line " + std::to_string(i) + "\n";
        OPtr<Object> read = Read(bytes);
        ASSERT_NE(read.get(), nullptr);
        auto* header = ObjectCast<IWDocHeader>(read.get());
        Layer* layer = ObjectCast<Block>(header->GetBlock())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), 1);
        Element* column = layer->GetElem(0);
        auto* table = ObjectCast<LineTable>(GetTagObject(column, tag::kLineTable));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetCount(), lines);
        const Fixed top = GetTagFixed(column, tag::kOriginY);
        const Fixed height = GetTagFixed(column, tag::kColumnHeight);
        const Fixed foot = top - height;
        LineDesc first, last;
        table->GetLine(0, &first);
        table->GetLine(lines - 1, &last);
        // A line's y is its baseline: height less descent above it is the line's top, and descent
        // below it is its bottom.
        EXPECT_LE(first.y + first.height - first.descent, top + 65536) << lines;
        EXPECT_GE(last.y - last.descent, foot) << lines << ": the last line inside";
        // Together with the check before, this bounds the space under the last line from zero up
        // to, but not including, one line height.
        EXPECT_LT(last.y - last.descent, foot + last.height) << lines << ": no more than a line below it";
    }
}


// In a double-byte edition a character is never cut between two pieces;
// with "ForceAsciirdrSJIS" No the bytes read one by one.
TEST_F(ASCIIReader, DoubleByteCharactersStayWhole) {
    RegisterPrefs();
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    ASSERT_TRUE(plat::setCodePage(932));
    std::string bytes;
    while (bytes.size() < 31999)
        bytes += "abc\n";
    // The loop stops at 32000 bytes; dropping the last LF leaves 31999, so the first byte of the
    // next two-byte character would be byte 32000 and its second byte would fall into the next
    // piece.
    bytes.resize(31999);
    bytes += "\x82\xa0\x82\xa2";
    std::u16string second;
    {
        OPtr<Object> read = Read(bytes);
        Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), 2);
        auto* first = ObjectCast<TString>(GetTagObject(layer->GetElem(0), tag::kText));
        // Copied into a string declared outside the block, since the document is released at the
        // closing brace.
        second = ObjectCast<TString>(GetTagObject(layer->GetElem(1), tag::kText))->Characters();
        EXPECT_EQ(first->Characters().size(), 32000u) << "31999 bytes and the end";
    }
    // Two whole characters and the closing CR; the first piece therefore stops one byte short of
    // its limit.
    EXPECT_EQ(second.size(), 3u);
    // U+FFFD is the replacement character, which a decoder commonly gives for half of a
    // double-byte character.
    EXPECT_EQ(second.find(u'\uFFFD'), std::u16string::npos);
    SetPrefByName("ForceAsciirdrSJIS", "No");
    {
        OPtr<Object> read = Read("\x82\xa0");
        Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), 1);
        // The same two bytes now count as two characters, plus the closing CR; read as one
        // double-byte character they would give 2.
        EXPECT_EQ(ObjectCast<TString>(GetTagObject(layer->GetElem(0), tag::kText))->Characters().size(), 3u);
    }
    plat::setCodePage(1252);
    SetSystemCharset(0);
    SetEditionCode(0);
}

// A forced double-byte reading gives the text the double-byte font of the
// edition (the script font) in place of a single-byte default; a forced
// single-byte reading leaves a single-byte font alone.
TEST_F(ASCIIReader, AForcedReadingTakesAFontOfItsKind) {
    RegisterPrefs();
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    ASSERT_TRUE(plat::setCodePage(932));
    SetCurrentScriptFontName(MNameIntern("IPAexGothic"));
    const auto fontOfText = [&](const std::string& bytes) {
        OPtr<Object> read = Read(bytes);
        Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(layer->GetCount(), 1);
        auto* text = ObjectCast<TString>(GetTagObject(layer->GetElem(0), tag::kText));
        // The tags of the first character stand for the whole text; OPtr takes over the returned
        // dictionary and releases it.
        OPtr<VDict> tags(text->GetRangeTags(0, 1));
        auto* font = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont));
        return font ? font->GetFamilyText() : std::string();
    };
    SetPrefByName("ForceAsciirdrConversion", "Yes");
    SetPrefByName("ForceAsciirdrSJIS", "Yes");
    EXPECT_EQ(fontOfText("\x82\xa0"), "IPAexGothic");
    // The conversion stays forced; only its kind changes, so the second reading shows that the
    // script font is not applied to single-byte text.
    SetPrefByName("ForceAsciirdrSJIS", "No");
    EXPECT_NE(fontOfText("abc"), "IPAexGothic");
    SetCurrentScriptFontName(nullptr);
    plat::setCodePage(1252);
    SetSystemCharset(0);
    SetEditionCode(0);
}

}  // namespace
}  // namespace iw::ascii_reader_test
