// The plain text reader: code-page bytes with any line ends become text
// columns of a clipboard document, one for each piece of at most 32000
// bytes, pair-kerned; empty text reads as nothing, text past the limit is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "import/ASCIIRdr.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/content/LineTable.h"

namespace iw::ascii_reader_test {
namespace {

class ASCIIReader : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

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
        std::string bytes;
        std::u16string chars;
    } cases[] = {
        {"one line", "Hello", u"Hello\r"},
        {"LF lines", "a\nb", u"a\rb\r"},
        {"CR LF lines", "a\r\nb\r\n", u"a\rb\r"},
        {"CR lines", "a\rb", u"a\rb\r"},
        {"an empty line kept", "a\n\nb", u"a\r\rb\r"},
        {"stops at a zero byte", std::string("ab\0cd", 5), u"ab\r"},
        {"code-page letters", "caf\xe9", u"caf\u00e9\r"},
        {"control characters dropped, tabs kept", "a\x0c\x0b\x1f\x01" "b\tc", u"ab\tc\r"},
    };
    for (const Case& c : cases) {
        OPtr<Object> read = Read(c.bytes);
        ASSERT_NE(read.get(), nullptr) << c.label;
        const std::u16string got = TextOf(read.get());
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(c.chars.begin(), c.chars.end())) << c.label;
        EXPECT_EQ(GetTagInt(read.get(), tag::kHeaderVersion), 4) << c.label;
    }
}

TEST_F(ASCIIReader, ALongTextBecomesAColumnForEachPiece) {
    // Seeded words, line ends and kerned pairs; the worst case for the
    // kerning table (one line of pairs the font kerns) too.
    std::string words;
    uint64_t seed = 129;
    const char* vocabulary[] = {"AVATAR", "To", "Type", "P.", "Wave", "LT", "quiet", "Yes,", "r.", "V."};
    while (words.size() < 70000) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        words += vocabulary[(seed >> 33) % 10];
        words += (seed >> 20) % 9 == 0 ? "\r\n" : " ";
    }
    words.resize(70000);
    // Three kerned pairs in five characters: more pairs than a kerning
    // table holds.
    std::string pairs;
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
        Layer* layer = ObjectCast<Block>(ObjectCast<IWDocHeader>(read.get())->GetBlock())->GetDefaultLayer();
        ASSERT_EQ(layer->GetCount(), static_cast<int32_t>(c.pieces.size())) << c.label;
        size_t at = 0;
        for (int32_t k = 0; k < layer->GetCount(); ++k) {
            Element* column = layer->GetElem(k);
            auto* text = ObjectCast<TString>(GetTagObject(column, tag::kText));
            ASSERT_NE(text, nullptr) << c.label;
            // The piece's bytes, line ends as paragraph ends, a last one
            // ending the text.
            std::u16string expected;
            const std::string piece = c.bytes.substr(at, c.pieces[size_t(k)]);
            for (size_t i = 0; i < piece.size(); ++i)
                if (piece[i] != '\n' || i == 0 || piece[i - 1] != '\r')
                    expected.push_back(piece[i] == '\n' ? u'\r' : char16_t(piece[i]));
            if (expected.empty() || expected.back() != u'\r')
                expected.push_back(u'\r');
            EXPECT_TRUE(text->Characters() == expected) << c.label << " column " << k;
            at += c.pieces[size_t(k)];
            // Each further column 20 points right of and below the one
            // before, its foot as the first one's.
            const Fixed height = GetTagFixed(column, tag::kColumnHeight);
            EXPECT_EQ(GetTagFixed(column, tag::kOriginX), k * 20 * kFixedOne) << c.label << " column " << k;
            EXPECT_EQ(GetTagFixed(column, tag::kOriginY), height - k * 20 * kFixedOne) << c.label << " column " << k;
            // Kerned: the first pair of each piece the font kerns.
            Paragraph* first = text->ParagraphAt(0);
            if (first->Chars().substr(0, 2) == u"AV") {
                EXPECT_LT(first->GetText()->KernAfter(0), 0) << c.label << " column " << k;
            }
        }
    }
}

TEST_F(ASCIIReader, NothingOrTooMuchIsNoText) {
    EXPECT_EQ(Read(std::string(1, '\0')).get(), nullptr);
    EXPECT_THROW(Read(std::string(size_t(kMaxPlainTextBytes) + 10, 'x')), ExceptionRec);
}

TEST_F(ASCIIReader, TheColumnIsAsHighAsItsLines) {
    // Three, one and twelve lines: the frame holds every composed line, its
    // foot no more than one line below the last, its top at the first.
    for (int lines : {1, 3, 12}) {
        std::string bytes;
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
        EXPECT_EQ(top, height) << "the foot on the x axis";
        LineDesc first, last;
        table->GetLine(0, &first);
        table->GetLine(lines - 1, &last);
        EXPECT_LE(first.y + first.height - first.descent, top + 65536) << lines;
        EXPECT_GE(last.y - last.descent, 0) << lines << ": the last line inside";
        EXPECT_LT(last.y - last.descent, last.height) << lines << ": no more than a line below it";
    }
}

}  // namespace
}  // namespace iw::ascii_reader_test
