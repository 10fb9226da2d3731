#pragma once
// Parser (class 302): a small tokenizer over a stream. It reads the stream
// 254 bytes at a time into a 260-byte buffer (the rest filled with 127, the
// end-of-data filler), folds CR LF, CR and LF into one end-of-line code,
// sorts the 256 byte values into character classes and hands out tokens:
// keywords of its list, single characters, numbers (16.16) and other words.
// The printer description reader uses it in mode 3; the placed-EPS reader
// with its own keyword list and mode.
//
// Errors: ExceptionRec 18 (err::kSyntaxError) where a token of another kind
// was needed and for a read after the end of the data was reported; -108
// when memory runs out; what the stream raises passes through.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MStream;

// The codes NextChar answers besides bytes.
inline constexpr int32_t kParserEndOfLine = 0x7E7F;
inline constexpr int32_t kParserEndOfData = 0x7F7F;

// Buffer geometry: 254 bytes per refill in a 260-byte buffer.
inline constexpr int32_t kParserBufferBytes = 260;
inline constexpr int32_t kParserRefillBytes = 254;
// The longest text a number or word token keeps, and the longest line
// ReadRestOfLine keeps.
inline constexpr int32_t kParserMaxTokenChars = 254;
inline constexpr int32_t kParserMaxLineChars = 255;

// Character classes (bits of CharClass).
inline constexpr uint8_t kClassBlank = 0x01;
inline constexpr uint8_t kClassSingle = 0x02;
inline constexpr uint8_t kClassNumber = 0x04;
inline constexpr uint8_t kClassLetter = 0x08;
inline constexpr uint8_t kClassLineEnd = 0x10;
inline constexpr uint8_t kClassEndOfData = 0x20;
inline constexpr uint8_t kClassWord = 0x40;      // word character in modes 1 to 3
inline constexpr uint8_t kClassWordEnd = 0x80;   // ends a word in mode 2

// Token types of NextToken.
enum ParserToken : int32_t {
    kTokenKeyword = 0,    // number: the keyword's index in the list
    kTokenChar = 1,       // number: the character
    kTokenNumber = 2,     // value: 16.16, number: its integer part
    kTokenWord = 3,       // any other word, or a number-like run with letters
    kTokenEndOfLine = 4,
    kTokenEndOfData = 5,
};

// The class of a byte value.
uint8_t ParserCharClass(uint8_t c);

class Parser : public Object {
    IW_OBJECT_CLASS(Parser, classid::kParser)
public:
    Parser() = default;
    ~Parser() override;

    // A new parser over the stream (retained), with a null-terminated
    // keyword list (kept, not copied: it must outlive the parser), a mode
    // (0 to 3) and a byte limit (-1 for none), primed on the first
    // character. -108 when memory runs out; the stream's errors pass on.
    static Parser* Create(MStream* stream, const char* const* keywords, uint8_t mode, int32_t byteLimit);

    // The current character (or the end-of-line or end-of-data code), then
    // moves on. 18 for a read after the end of the data was reported once
    // at the buffer's end.
    int32_t NextChar();
    // The current character without consuming it: a line-end byte reads as
    // the end-of-line code, the filler as the end-of-data code.
    int32_t PeekChar() const;
    // Consumes characters whose class is exactly blank.
    void SkipBlanks();
    // The next token's type; number, value and text receive what the type
    // gives (each may be null).
    int32_t NextToken(int32_t* number, Fixed* value, std::string* text);
    // Consumes the characters up to the end of the line (which is consumed)
    // or of the data (which is not) and keeps them; after the 255th kept
    // character it stops with fits false, the rest of the line unread.
    // Answers whether the end of data was reached.
    bool ReadRestOfLine(std::string* text, bool* fits);
    // The next token as a 16.16 number; a single character reads as 0;
    // anything else raises 18.
    Fixed ReadNumber();
    // The next token must be the single character c, else 18.
    void ExpectChar(char c);

    // A character dropped silently (the end-of-line code, the default,
    // drops none).
    void SetSkipChar(int32_t c) { skipChar_ = c; }
    uint8_t GetMode() const { return mode_; }
    MStream* GetStream() const { return stream_.get(); }

private:
    void Refill();
    bool CurrentIs(uint8_t classMask) const { return (ParserCharClass(current_) & classMask) != 0; }

    OPtr<MStream> stream_;
    const char* const* keywords_ = nullptr;
    int32_t byteLimit_ = -1;
    uint8_t buffer_[kParserBufferBytes] = {};
    int32_t position_ = kParserRefillBytes;  // kParserRefillBytes: used up
    uint8_t current_ = 127;
    int32_t endCount_ = 0;
    uint8_t mode_ = 0;
    int32_t skipChar_ = kParserEndOfLine;
};

}  // namespace iw
