// The tokenizer: line ends folded (also across the 254-byte refill), the
// byte limit, 127 as a blank in mode 3 and as the end elsewhere, the bounded
// reads past the end, tokens by mode, the 255-character line reader, and
// the number and character expectations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Data.h"
#include "print/Parser.h"
#include "support/FixedLiterals.h"
#include "support/RaisedCode.h"

namespace iw::parser_test {
namespace {

using testlit::F;

// Runs small in-memory texts through the tokenizer and compares the characters, tokens, lines and
// raised codes that come back. The tests build their parsers with the fixture's Make, which wraps
// the bytes in a blob and a stream; Chars drains a parser one character at a time. The parsers
// share this short word list: a word found in it reads as a keyword, another as a plain word.
// Several inputs are sized around the refill length, since that is where state has to carry over.
const char* const kWords[] = {"*PageSize", "Letter", "a:", nullptr};

class ParserTest : public ::testing::Test {
protected:
    // Runtime is one shared object, so it is reset on both sides of a test: nothing left by an
    // earlier test is seen, and nothing is handed on.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // A limit of -1 means no byte limit, while 0 is a real limit that yields no characters. The
    // handles to blob and stream end with this call though the parser is read afterwards, so the
    // tests rely on the parser keeping its source alive.
    OPtr<Parser> Make(const std::string& bytes, uint8_t mode = 3, int32_t limit = -1) {
        OPtr<Data> blob(NewData(static_cast<int32_t>(bytes.size())));
        if (!bytes.empty())
            BlobWriteBytes(blob.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        OPtr<DataStream> stream(NewDataStream(blob.get()));
        stream->Open(0);
        // Create gets no count for the word list, so the nullptr entry has to stay last.
        return OPtr<Parser>(Parser::Create(stream.get(), kWords, mode, limit));
    }
    // Every character up to the end of data, end-of-line codes as '\n'.
    static std::string Chars(Parser& p) {
        std::string out;
        for (;;) {
            const int32_t c = p.NextChar();
            if (c == kParserEndOfData)
                return out;
            out.push_back(c == kParserEndOfLine ? '\n' : static_cast<char>(c));
        }
    }
};

TEST_F(ParserTest, CharacterClassesOfTheTable) {
    const struct {
        uint8_t c;
        uint8_t cls;
    } cases[] = {{0x00, 0x01}, {'\t', 0x01}, {' ', 0x01}, {'\n', 0x12}, {'\r', 0x12}, {'!', 0x42},
                 {'"', 0x02},  {'%', 0x82},  {'*', 0x42}, {'+', 0xC6},  {'-', 0x46},  {'.', 0x46},
                 {'5', 0x4C},  {':', 0x82},  {'A', 0x08}, {'[', 0x02},  {'_', 0x08},  {'{', 0x02},
                 {'~', 0x42},  {0x7F, 0x30}, {0x80, 0x08}, {0xFF, 0x08}};
    for (const auto& k : cases)
        EXPECT_EQ(ParserCharClass(k.c), k.cls) << "byte " << int(k.c);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c)
        EXPECT_NE(ParserCharClass(static_cast<uint8_t>(c)), 0) << "every byte has a class: " << c;
}

TEST_F(ParserTest, LineEndsFoldIntoOneCodeAlsoAcrossARefill) {
    EXPECT_EQ(Chars(*Make("a\r\nb\rc\nd")), "a\nb\nc\nd");
    // Read as CR, CR LF, LF: three line ends, not four.
    EXPECT_EQ(Chars(*Make("\r\r\n\n")), "\n\n\n");
    // CR as the last byte of the first refill, LF as the first of the next.
    for (size_t at : {252u, 253u, 254u}) {
        std::string bytes(at, 'x');
        bytes += "\r\ny";
        const std::string chars = Chars(*Make(bytes));
        EXPECT_EQ(chars, std::string(at, 'x') + "\ny") << "CR at " << at;
    }
    // A word across the boundary comes whole.
    std::string bytes(250, ' ');
    // The word takes offsets 250 to 258, so a 254-byte refill splits it into "Lett" and "erbox".
    // It must also not match the listed word Letter, hence kTokenWord.
    bytes += "Letterbox tail";
    OPtr<Parser> p = Make(bytes);
    std::string text;
    EXPECT_EQ(p->NextToken(nullptr, nullptr, &text), kTokenWord);
    EXPECT_EQ(text, "Letterbox");
}

TEST_F(ParserTest, ByteLimitAndTheEndFiller) {
    const std::string bytes = std::string(300, 'a') + "b";
    EXPECT_EQ(Chars(*Make(bytes, 3, 10)), std::string(10, 'a'));
    EXPECT_EQ(Chars(*Make(bytes, 3, 0)), "");
    // 260 lies past the first refill, so six bytes of the second block still count; 5000 exceeds
    // the 301 bytes there are and changes nothing.
    EXPECT_EQ(Chars(*Make(bytes, 3, 260)), std::string(260, 'a'));
    EXPECT_EQ(Chars(*Make(bytes, 3, 5000)), bytes);
    // 127 in the data: a blank in mode 3, the end of data in the others.
    EXPECT_EQ(Chars(*Make("a\x7F" "b", 3)), "a b");
    // The literal is split because \x takes in all hexadecimal digits that follow, and b is one.
    EXPECT_EQ(Chars(*Make("a\x7F" "b", 0)), "a");
}

TEST_F(ParserTest, ReadsPastTheEndAreBoundedThenRaise18) {
    // 254 and 508 end exactly on a refill, 0 has no data at all and 5 ends inside a block.
    for (size_t size : {0u, 5u, 254u, 508u}) {
        OPtr<Parser> p = Make(std::string(size, 'q'));
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(p->NextChar(), 'q');
        int ends = 0;
        const int32_t code = test::RaisedCode([&] {
            // The cap of 100000 ends the loop if nothing is raised; RaisedCode then gives 0 and
            // the check below fails.
            while (p->NextChar() == kParserEndOfData && ends < 100000)
                ++ends;
        });
        EXPECT_EQ(code, err::kSyntaxError) << size << " bytes";
        EXPECT_GE(ends, 1);
        EXPECT_LE(ends, kParserRefillBytes + 1);
        // The token reader answers the end without consuming it.
        EXPECT_EQ(p->PeekChar(), kParserEndOfData);
    }
}

TEST_F(ParserTest, TokensByMode) {
    const struct {
        const char* label;
        const char* input;
        uint8_t mode;
        // texts is indexed along with types, so both need the same length; an empty text means
        // that it is not compared.
        std::vector<int32_t> types;
        std::vector<std::string> texts;
    } cases[] = {
        {"keyword, option ('/' continues a word), colon, quote", "*PageSize Letter/US: \"x\"\n", 3,
         {kTokenKeyword, kTokenWord, kTokenChar, kTokenChar, kTokenWord, kTokenChar, kTokenEndOfLine,
          kTokenEndOfData},
         {"*PageSize", "Letter/US", ":", "\"", "x", "\"", "", ""}},
        {"numbers and number-like words", "612 -1.5 600x300dpi +\n", 3,
         {kTokenNumber, kTokenNumber, kTokenWord, kTokenNumber, kTokenEndOfLine, kTokenEndOfData},
         {"612", "-1.5", "600x300dpi", "+", "", ""}},
        {"comment: a star word, then %", "*% note\n", 3,
         {kTokenWord, kTokenChar, kTokenWord, kTokenEndOfLine, kTokenEndOfData}, {"*", "%", "note", "", ""}},
        {"mode 2 ends a word after a colon", "a:b\n", 2,
         {kTokenKeyword, kTokenWord, kTokenEndOfLine, kTokenEndOfData}, {"a:", "b", "", ""}},
        {"mode 0: stars are characters, digits continue words", "*ab9 Letter\n", 0,
         {kTokenChar, kTokenWord, kTokenKeyword, kTokenEndOfLine, kTokenEndOfData}, {"*", "ab9", "Letter", "", ""}},
    };
    for (const auto& k : cases) {
        OPtr<Parser> p = Make(k.input, k.mode);
        for (size_t i = 0; i < k.types.size(); ++i) {
            std::string text;
            const int32_t type = p->NextToken(nullptr, nullptr, &text);
            EXPECT_EQ(type, k.types[i]) << k.label << ", token " << i;
            if (!k.texts[i].empty()) {
                EXPECT_EQ(text, k.texts[i]) << k.label << ", token " << i;
            }
        }
    }
    OPtr<Parser> p = Make("-1.5 612.25");
    int32_t n = 0;
    Fixed v = 0;
    EXPECT_EQ(p->NextToken(&n, &v, nullptr), kTokenNumber);
    EXPECT_EQ(v, F(-1.5));
    // -1.5 gives -1, so the integer is cut toward zero rather than taken down to -2.
    EXPECT_EQ(n, -1) << "the integer part";
    EXPECT_EQ(p->ReadNumber(), F(612.25));
}

TEST_F(ParserTest, LongTokensKeep254Characters) {
    OPtr<Parser> p = Make(std::string(600, 'w') + " " + std::string(400, '7') + " end");
    std::string text;
    // The 346 characters past the first 254 are consumed with the word, since the next token is
    // already the number; likewise 146 digits are dropped before "end".
    EXPECT_EQ(p->NextToken(nullptr, nullptr, &text), kTokenWord);
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(p->NextToken(nullptr, nullptr, &text), kTokenNumber);
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(p->NextToken(nullptr, nullptr, &text), kTokenWord);
    EXPECT_EQ(text, "end");
}

TEST_F(ParserTest, RestOfLineKeeps255Characters) {
    std::string text;
    bool fits = false;
    OPtr<Parser> exact = Make(std::string(255, 'e') + "\nnext");
    // The return value tells whether the end of data was met, and fits whether the whole line went
    // into the text.
    EXPECT_FALSE(exact->ReadRestOfLine(&text, &fits));
    EXPECT_TRUE(fits);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_TRUE(exact->ReadRestOfLine(&text, &fits)) << "the last line ends at the end of data";
    EXPECT_EQ(text, "next");
    EXPECT_TRUE(exact->ReadRestOfLine(&text, &fits)) << "and stays at the end";

    OPtr<Parser> longer = Make(std::string(300, 'l') + "\r\nz");
    EXPECT_FALSE(longer->ReadRestOfLine(&text, &fits));
    EXPECT_FALSE(fits);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_FALSE(longer->ReadRestOfLine(&text, &fits));
    EXPECT_EQ(text, std::string(45, 'l')) << "the rest of the line was left unread";
    EXPECT_TRUE(longer->ReadRestOfLine(&text, &fits));
    EXPECT_EQ(text, "z");
}

TEST_F(ParserTest, ExpectationsRaise18) {
    EXPECT_EQ(Make("\"")->ReadNumber(), 0) << "a single character reads as 0";
    EXPECT_EQ(test::RaisedCode([&] { Make("word")->ReadNumber(); }), err::kSyntaxError);
    EXPECT_EQ(test::RaisedCode([&] { Make("")->ReadNumber(); }), err::kSyntaxError);
    EXPECT_EQ(test::RaisedCode([&] { Make(":")->ExpectChar(':'); }), 0);
    EXPECT_EQ(test::RaisedCode([&] { Make(";")->ExpectChar(':'); }), err::kSyntaxError);
    EXPECT_EQ(test::RaisedCode([&] { Make("\n")->ExpectChar(':'); }), err::kSyntaxError);
}

TEST_F(ParserTest, TheSkipCharacterIsDropped) {
    OPtr<Parser> p = Make("a-b--c");
    p->SetSkipChar('-');
    EXPECT_EQ(Chars(*p), "abc");
    OPtr<Parser> q = Make("Let-ter x");
    q->SetSkipChar('-');
    std::string text;
    // The skip character is dropped before the word is matched, so Let-ter is found in the list as
    // Letter.
    EXPECT_EQ(q->NextToken(nullptr, nullptr, &text), kTokenKeyword);
    EXPECT_EQ(text, "Letter");
}

}  // namespace
}  // namespace iw::parser_test
