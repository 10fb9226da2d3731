/*
 * Splits a byte stream into characters, tokens and lines with the help of a table that gives each
 * byte value a class. Refill loads the buffer; current_ holds the next unread byte and position_
 * the index of the one after it, which gives one byte of lookahead. NextChar and the take step in
 * NextToken consume bytes, while PeekChar only looks. Tokens and lines are read from this shared
 * state, so a call goes on where the previous one stopped. Byte 127 marks the end of the data in
 * the buffer.
 */
#include "print/Parser.h"

#include <array>
#include <cstring>
#include <string_view>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NumberText.h"

namespace iw {

IW_REGISTER_CLASS(Parser);

namespace {

// Later assignments override earlier ones: CR and LF are first set as blanks with the other
// control characters, then become line ends.
constexpr std::array<uint8_t, 256> MakeClassTable() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = kClassBlank;
    t['\n'] = t['\r'] = kClassSingle | kClassLineEnd;
    t[' '] = kClassBlank;
    const auto set = [&t](std::string_view chars, uint8_t v) {
        for (char c : chars)
            t[static_cast<uint8_t>(c)] = v;
    };
    set("!#$&'*,/;<=>?@^`|~", 0x42);
    set("\"()[\\]{}", 0x02);
    set("%:", 0x82);
    t['+'] = 0xC6;
    set("-.", 0x46);
    for (int c = '0'; c <= '9'; ++c)
        t[c] = 0x4C;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = t[c + ('a' - 'A')] = kClassLetter;
    t['_'] = kClassLetter;
    t[0x7F] = kClassEndOfData | kClassLineEnd;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = kClassLetter;
    return t;
}

constexpr std::array<uint8_t, 256> kClassTable = MakeClassTable();

// A candidate that the skip character dropped: Advance consumed it, and the
// caller looks at the next one.
constexpr int32_t kDropped = -1;

}  // namespace

uint8_t ParserCharClass(uint8_t c) {
    return kClassTable[c];
}

Parser::~Parser() = default;

Parser* Parser::Create(MStream* stream, const char* const* keywords, uint8_t mode, int32_t byteLimit) {
    return NewObjectWith<Parser>([&](Parser& p) {
        p.stream_ = stream;
        p.keywords_ = keywords;
        p.mode_ = mode;
        p.byteLimit_ = byteLimit;
        // Refill needs the stream, mode and limit set above. It leaves position_ at 0, and the
        // next two lines move the first byte into current_.
        p.Refill();
        p.current_ = p.buffer_[0];
        p.position_ = 1;
    });
}

void Parser::Refill() {
    if (endCount_ != 0)
        return;
    int32_t taken = 0;
    // A stream may deliver fewer bytes than asked before its end (a blob
    // made of blocks): read on until the refill is full or nothing comes.
    while (stream_ && taken < kParserRefillBytes) {
        int32_t count = kParserRefillBytes - taken;
        stream_->Read(&count, buffer_ + taken);
        if (count <= 0)
            break;
        taken += count;
    }
    // 127 is the end marker, so in mode 3 one found in the data becomes a blank before the padding
    // below is written; otherwise it would end the description early.
    if (mode_ == 3) {
        for (int32_t i = 0; i < taken; ++i)
            if (buffer_[i] == 127)
                buffer_[i] = ' ';
    }
    // A negative limit means none. With 10 bytes left and 25 taken, byteLimit_ becomes -15, taken
    // drops to 10 and the limit stays at 0, so the padding overwrites the 15 surplus bytes.
    if (byteLimit_ >= 0) {
        byteLimit_ -= taken;
        if (byteLimit_ < 1) {
            taken += byteLimit_;
            byteLimit_ = 0;
        }
    }
    // A short refill is the last one. Data that ends exactly on a full refill is noticed only by
    // the next call, which takes nothing and pads the whole buffer.
    if (taken < kParserRefillBytes) {
        endCount_ = 1;
        std::memset(buffer_ + taken, 127, static_cast<size_t>(kParserBufferBytes - taken));
    }
    // current_ is left alone: it still holds the last byte of the previous buffer, so a CR there
    // is matched with an LF at the start of this one.
    position_ = 0;
}

namespace {

// One candidate consumed: the end-of-line or end-of-data code, a byte, or
// kDropped for a CR before an LF and for the skip character.
int32_t MapCandidate(uint8_t candidate, uint8_t next, int32_t skipChar) {
    const uint8_t cls = kClassTable[candidate];
    int32_t c = candidate;
    if (cls & kClassLineEnd && !(cls & kClassEndOfData)) {
        if (candidate == '\r' && next == '\n')
            return kDropped;
        c = kParserEndOfLine;
    } else if (cls & kClassEndOfData) {
        c = kParserEndOfData;
    }
    if (c == skipChar && c != kParserEndOfLine && c != kParserEndOfData)
        return kDropped;
    return c;
}

}  // namespace

int32_t Parser::NextChar() {
    for (;;) {
        if (position_ >= kParserRefillBytes) {
            if (endCount_ != 0) {
                // The data had ended before this refill: one more end of
                // data, then a read past it is an error.
                if (endCount_ == 1) {
                    endCount_ = 2;
                    return kParserEndOfData;
                }
                Raise(err::kSyntaxError);
            }
            Refill();
        }
        const uint8_t candidate = current_;
        current_ = buffer_[position_++];
        const int32_t c = MapCandidate(candidate, current_, skipChar_);
        if (c != kDropped)
            return c;
    }
}

// Neither drops the skip character nor joins CR LF: at a CR before an LF it answers end of line,
// and the following NextChar consumes both.
int32_t Parser::PeekChar() const {
    const uint8_t cls = kClassTable[current_];
    if (cls & kClassEndOfData)
        return kParserEndOfData;
    if (cls & kClassLineEnd)
        return kParserEndOfLine;
    return current_;
}

void Parser::SkipBlanks() {
    while (kClassTable[current_] == kClassBlank)
        NextChar();
}

int32_t Parser::NextToken(int32_t* number, Fixed* value, std::string* text) {
    // The masks choose which classes may start and continue a word. In modes 1 and 3 characters
    // such as '*' and '/' belong to words but '%' and ':' do not; mode 2 admits those two as well.
    // In the other modes '+', '-' and '.' can continue a word but not start one through this mask.
    uint8_t startMask = 0x08, continueMask = 0x0C;
    if (mode_ == 1 || mode_ == 3) {
        startMask = continueMask = 0x48;
    } else if (mode_ == 2) {
        startMask = continueMask = 0xC8;
    }
    int32_t n = 0;
    Fixed v = 0;
    std::string word;
    // Consumes the current character, which is known not to be dropped
    // unless it is the skip character (then false and nothing kept).
    const auto take = [this](int32_t* c) {
        if (position_ >= kParserRefillBytes && endCount_ == 0)
            Refill();
        if (position_ >= kParserRefillBytes) {
            *c = NextChar();
            return true;
        }
        // Unlike NextChar, this stops after a dropped byte, so the caller can check the class of
        // the new current_ before taking it.
        const uint8_t candidate = current_;
        current_ = buffer_[position_++];
        *c = MapCandidate(candidate, current_, skipChar_);
        return *c != kDropped;
    };
    int32_t type = kTokenEndOfData;
    for (;;) {
        SkipBlanks();
        const uint8_t cls = kClassTable[current_];
        int32_t c = 0;
        if (cls & kClassNumber) {
            bool isWord = false;
            if (!take(&c))
                continue;
            word.push_back(static_cast<char>(c));
            while (kClassTable[current_] & continueMask) {
                if (!take(&c))
                    continue;
                const uint8_t cc = kClassTable[static_cast<uint8_t>(c)];
                // One character outside the number class turns the whole token into a word, as in
                // "60lpi". Such a word is not looked up among the keywords.
                if (!(cc & kClassNumber))
                    isWord = true;
                // Characters past the limit are consumed but not kept, so the next token does not
                // start in the middle of this one.
                if (static_cast<int32_t>(word.size()) < kParserMaxTokenChars)
                    word.push_back(static_cast<char>(c));
            }
            if (isWord) {
                type = kTokenWord;
            } else {
                type = kTokenNumber;
                TextToValue(word, &v);
                // The division cuts toward zero: -1.5 is held as -98304 and gives -1.
                n = v / 65536;
            }
        } else if (cls & startMask) {
            bool ended = false;
            if (!take(&c))
                continue;
            word.push_back(static_cast<char>(c));
            // A word-end character is kept as the last one of the word. '%' is exempt, so a word
            // can go on after it.
            ended = (kClassTable[static_cast<uint8_t>(c)] & kClassWordEnd) && c != '%';
            while (!ended && (kClassTable[current_] & continueMask)) {
                if (!take(&c))
                    continue;
                if (static_cast<int32_t>(word.size()) < kParserMaxTokenChars)
                    word.push_back(static_cast<char>(c));
                ended = (kClassTable[static_cast<uint8_t>(c)] & kClassWordEnd) && c != '%';
            }
            type = kTokenWord;
            for (int32_t k = 0; keywords_ && keywords_[k]; ++k) {
                if (word == keywords_[k]) {
                    type = kTokenKeyword;
                    n = k;
                    break;
                }
            }
        } else if (cls & kClassSingle) {
            if (!take(&c))
                continue;
            n = c;
            type = c == kParserEndOfLine ? kTokenEndOfLine : kTokenChar;
            if (type == kTokenChar)
                word.push_back(static_cast<char>(c));
        } else if (cls & kClassEndOfData) {
            // The end is not consumed, so further calls answer the same.
            type = kTokenEndOfData;
        } else if (cls & kClassLineEnd) {
            type = kTokenEndOfLine;
        } else {
            // Every byte has a class; this keeps the loop finite should the
            // table ever change.
            if (!take(&c))
                continue;
            n = c;
            type = kTokenChar;
        }
        break;
    }
    if (number)
        *number = n;
    if (value)
        *value = v;
    if (text)
        *text = std::move(word);
    return type;
}

// Answers true when the data has ended, even if text was read before it, so a caller must use the
// text first. The line end is consumed but not stored.
bool Parser::ReadRestOfLine(std::string* text, bool* fits) {
    std::string line;
    bool whole = true;
    bool atEnd = false;
    for (;;) {
        const int32_t p = PeekChar();
        if (p == kParserEndOfData) {
            atEnd = true;
            break;
        }
        const int32_t c = NextChar();
        if (c == kParserEndOfLine)
            break;
        // PeekChar may have shown a skip character, which NextChar drops before it meets the end.
        if (c == kParserEndOfData) {
            atEnd = true;
            break;
        }
        line.push_back(static_cast<char>(c));
        if (static_cast<int32_t>(line.size()) == kParserMaxLineChars) {
            const int32_t after = PeekChar();
            if (after == kParserEndOfLine) {
                NextChar();
            } else if (after == kParserEndOfData) {
                atEnd = true;
            } else {
                // The rest of the overlong line stays unread for the next call.
                whole = false;
            }
            break;
        }
    }
    if (text)
        *text = std::move(line);
    if (fits)
        *fits = whole;
    return atEnd;
}

// A single-character token is consumed and counts as 0; a word, keyword, line end or end of data
// raises the error.
Fixed Parser::ReadNumber() {
    Fixed v = 0;
    const int32_t type = NextToken(nullptr, &v, nullptr);
    if (type == kTokenNumber)
        return v;
    if (type == kTokenChar)
        return 0;
    Raise(err::kSyntaxError);
}

void Parser::ExpectChar(char c) {
    // The character must be one the mode delivers alone: in mode 3 ':' qualifies, but '/' arrives
    // as part of a word and raises the error.
    int32_t n = 0;
    if (NextToken(&n, nullptr, nullptr) != kTokenChar || n != static_cast<uint8_t>(c))
        Raise(err::kSyntaxError);
}

}  // namespace iw
