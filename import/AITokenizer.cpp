// The Illustrator tokenizer: bytes to tokens, comments, strings with their
// escapes and re-encodings, the operand stack, and the skips over lines and
// sections.

#include "import/AITokenizer.h"

#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UserAbort.h"
#include "import/AIState.h"

namespace iw::ai {

namespace {

// NextToken switches on these classes. 1 and 2 are the square brackets, 3 the braces, 5 and 6 the
// parentheses, 7 and 8 the angle brackets, 12 blank and tab, 13 the slash, 21 the percent sign.
// 31, 41 and 42 can make up a number, 32 and 33 turn a token into a name, and 0 and 14 break a
// token off. ReadCommentWord and SkipTo also test for 0, 12 and 32 directly, so renumbering a
// class means changing them too.
constexpr int32_t kAIClassTable[128] = {
    // 0-15
    0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 11, 0, 0, 11, 0, 0,
    // 16-31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // space ! " # $ % & ' ( ) * + , - . /
    12, 0, 0, 42, 0, 21, 33, 0, 5, 6, 32, 31, 0, 31, 41, 13,
    // 0-9 : ; < = > ?
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 0, 0, 7, 0, 8, 0,
    // @ A-O
    33, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    // P-Z [ \ ] ^ _
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 1, 14, 2, 32, 32,
    // ` a-o
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    // p-z { | } ~ DEL
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 3, 0, 3, 32, 0,
};

// The code page 1252 characters 39, 96 and 130 to 255 by their glyph names;
// a number sets the code of the next name.
constexpr const char* kAIGlyphNames =
    "39/quotesingle 96/grave 128/Euro 130/quotesinglbase 131/florin 132/quotedblbase 133/ellipsis "
    "134/dagger 135/daggerdbl 136/circumflex 137/perthousand 138/Scaron 139/guilsinglleft 140/OE "
    "142/Zcaron 145/quoteleft 146/quoteright 147/quotedblleft 148/quotedblright 149/bullet 150/endash "
    "151/emdash 152/tilde 153/trademark 154/scaron 155/guilsinglright 156/oe 158/zcaron 159/Ydieresis "
    "160/nbspace 161/exclamdown 162/cent 163/sterling 164/currency 165/yen 166/brokenbar 167/section "
    "168/dieresis 169/copyright 170/ordfeminine 171/guillemotleft 172/logicalnot 173/hyphen "
    "174/registered 175/macron 176/degree 177/plusminus 178/twosuperior 179/threesuperior 180/acute "
    "181/mu 182/paragraph 183/periodcentered 184/cedilla 185/onesuperior 186/ordmasculine "
    "187/guillemotright 188/onequarter 189/onehalf 190/threequarters 191/questiondown 192/Agrave "
    "/Aacute /Acircumflex /Atilde /Adieresis /Aring /AE /Ccedilla /Egrave /Eacute /Ecircumflex "
    "/Edieresis /Igrave /Iacute /Icircumflex /Idieresis /Eth /Ntilde /Ograve /Oacute /Ocircumflex "
    "/Otilde /Odieresis /multiply /Oslash /Ugrave /Uacute /Ucircumflex /Udieresis /Yacute /Thorn "
    "/germandbls /agrave /aacute /acircumflex /atilde /adieresis /aring /ae /ccedilla /egrave /eacute "
    "/ecircumflex /edieresis /igrave /iacute /icircumflex /idieresis /eth /ntilde /ograve /oacute "
    "/ocircumflex /otilde /odieresis /divide /oslash /ugrave /uacute /ucircumflex /udieresis /yacute "
    "/thorn 255/ydieresis";

// On success *rest is the offset of the keyword behind the prefix: 2 for "%%EndSetup", 5 for
// "%AI5_EndRaster". On failure *rest is left alone. ReadAIComment has its own list of prefixes,
// which is not the same as this one.
bool IsCommentLinePrefix(const std::string& line, size_t* rest) {
    if (line.size() >= 2 && line[0] == '%' && (line[1] == '%' || line[1] == '_')) {
        *rest = 2;
        return true;
    }
    if (line.size() >= 5 && line.compare(0, 3, "%AI") == 0 && line[3] >= '3' && line[3] <= '9' && line[4] == '_') {
        *rest = 5;
        return true;
    }
    if (line.size() >= 5 && line.compare(0, 3, "%IW") == 0 && line[3] >= '7' && line[3] <= '9' && line[4] == '_') {
        *rest = 5;
        return true;
    }
    return false;
}

}  // namespace

// Bytes from 128 up have class 0, so outside strings and comments such a byte breaks off a token
// or stands as a token by itself.
int32_t CharClass(uint8_t c) { return c < 128 ? kAIClassTable[c] : 0; }

// Reading starts at the stream's current position, not at its beginning. Line start is set to true
// so that a "%" as the very first byte is taken as a structured comment. The encoding vectors,
// font encodings and glyph names are not reset here.
void InitTokenizer(AIImportState& s, MStream* stream) {
    s.stream = stream;
    s.bufPos = s.bufCount = 0;
    const int32_t size = stream->GetSize();
    const int32_t at = stream->GetPosition();
    s.remaining = size > at ? size - at : 0;
    s.pushBack = -1;
    s.charClass = s.lastClass = kClassLineEnd;
    s.lastChar = '\n';
    s.lineStart = true;
    s.token.clear();
    s.text.clear();
    s.encoding = 0;
    s.operandCount = 0;
}

// The end of data shows only in s.charClass; the returned '?' is a filler that could equally be a
// real character, so callers must test the class first. Because bytes are fetched in blocks of up
// to 512, the stream's own position usually lies ahead of the character being processed.
int32_t NextChar(AIImportState& s) {
    if (s.pushBack >= 0) {
        const int32_t c = s.pushBack;
        s.pushBack = -1;
        // 256 cannot be a byte, so it marks a pushed-back end of data. The class is worked out
        // again because other characters may have been read since.
        s.charClass = c == 256 ? kClassEnd : CharClass(static_cast<uint8_t>(c));
        return c == 256 ? '?' : c;
    }
    if (s.bufPos >= s.bufCount) {
        if (s.remaining <= 0) {
            s.charClass = kClassEnd;
            return '?';
        }
        int32_t count = static_cast<int32_t>(s.remaining < 512 ? s.remaining : 512);
        const int32_t asked = count;
        s.stream->Read(&count, s.buffer);
        if (count <= 0 || count > asked) {
            // The stream delivered less than it announced: the data ends here.
            s.remaining = 0;
            s.charClass = kClassEnd;
            return '?';
        }
        s.remaining -= count;
        s.bufCount = count;
        s.bufPos = 0;
    }
    const uint8_t c = s.buffer[s.bufPos++];
    s.charClass = CharClass(c);
    return c;
}

// There is one slot, so a second push before the next NextChar would overwrite the first.
// s.charClass must still belong to c, since it decides whether the end marker is stored instead.
void PushBackChar(AIImportState& s, int32_t c) { s.pushBack = s.charClass == kClassEnd ? 256 : c; }

namespace {

// Reads the string after "(" into the string text; false when it grows past
// the limit.
bool ReadAIString(AIImportState& s) {
    // The opening parenthesis is already consumed, hence level 1. Inner balanced parentheses stay
    // in the text: "(a(b)c)" gives "a(b)c". Characters are appended to s.text, which neither this
    // function nor NextToken clears, so the size limit also counts what earlier strings left
    // there.
    int32_t level = 1;
    for (;;) {
        int32_t c = NextChar(s);
        // A string cut off by the end of the data is accepted with what was read so far.
        if (s.charClass == kClassEnd)
            return true;
        if (c == '(') {
            ++level;
        } else if (c == ')') {
            if (--level == 0)
                return true;
        } else if (c == '\\') {
            // The escaped character is taken here, outside the level count, so "\(" and "\)" put a
            // parenthesis in the text without opening or closing anything.
            c = NextChar(s);
            if (s.charClass == kClassEnd)
                return true;
            switch (c) {
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't':
                c = 9;
                if (s.creatorKind < 4 || s.textKind == 2)
                    c = ' ';
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int32_t v = c - '0';
                    // At most three octal digits belong to one escape: "\1014" is character 65
                    // followed by the digit 4. A shorter escape ends at the first other character,
                    // which is pushed back to be read as text.
                    for (int32_t i = 1; i < 3; ++i) {
                        const int32_t d = NextChar(s);
                        if (s.charClass != kClassEnd && d >= '0' && d <= '7') {
                            v = v * 8 + (d - '0');
                        } else {
                            PushBackChar(s, d);
                            break;
                        }
                    }
                    // Three digits can reach 511, so only the low byte is kept: "\777" becomes
                    // 255.
                    c = v & 0xFF;
                }
                break;
            }
            // Catches a tab written as "\011" or as a backslash before a real tab, which case 't'
            // does not see.
            if (c == 9 && (s.creatorKind < 4 || s.textKind == 2))
                c = ' ';
        }
        // Re-encoding comes last, so delimiters and escapes are recognised on the file's own bytes
        // and an octal escape is re-encoded like a plain character. s.encoding counts from 1; 0
        // means the bytes stay as they are.
        if (s.encoding > 0 && static_cast<size_t>(s.encoding) <= s.encodings.size())
            c = s.encodings[static_cast<size_t>(s.encoding - 1)][static_cast<uint8_t>(c)];
        if (s.text.size() >= kMaxTokenChars)
            return false;
        s.text.push_back(static_cast<char>(c));
    }
}

// Skips from "<" to the matching ">".
void SkipAngle(AIImportState& s) {
    // Nesting is counted, so "<<" raises the level to 2 and needs ">>" to close. The content is
    // dropped, and the caller gets a kTokHex token with empty text.
    int64_t level = 1;
    while (level > 0) {
        const int32_t c = NextChar(s);
        if (s.charClass == kClassEnd)
            return;
        if (c == '<')
            ++level;
        else if (c == '>')
            --level;
    }
}

// After "%" at a line start: the comment keyword, the "%_" name, or false
// when the comment was skipped.
bool ReadAIComment(AIImportState& s, int32_t* type) {
    // The "%" is already consumed and s.lineStart is still true here; the branches below must set
    // it to match what they have read, because SkipLine relies on it.
    int32_t c = NextChar(s);
    if (s.charClass == kClassEnd) {
        *type = kTokEnd;
        return true;
    }
    if (c == '%') {
        ReadCommentWord(s, &s.token);
        *type = kTokComment;
        return true;
    }
    if (c == '_') {
        // Only the two characters are consumed, so the rest of the line is read as ordinary tokens
        // after this name.
        s.token = "%_";
        s.lineStart = false;
        *type = kTokName;
        return true;
    }
    if (c == 'A' || c == 'I') {
        std::string word;
        ReadCommentWord(s, &word);
        // The first letter is already in c, so for "%AI5_BeginRaster" the word is "I5_BeginRaster"
        // and the token becomes "BeginRaster". Comments marked "%AI4_" do not pass and are skipped
        // with their line.
        if (c == 'A' && word.size() >= 3 && word[0] == 'I' && word[1] >= '3' && word[1] <= '8' && word[2] == '_' &&
            word[1] != '4') {
            s.token = word.substr(3);
            *type = kTokComment;
            return true;
        }
        if (c == 'I' && word.rfind("W7_", 0) == 0) {
            s.token = word.substr(3);
            *type = kTokComment;
            return true;
        }
        if (c == 'I' && word.rfind("W7C_", 0) == 0) {
            s.token = word.substr(4);
            *type = kTokComment;
            return true;
        }
        // If the word ran up to the line end, ReadCommentWord has set s.lineStart and SkipLine
        // returns at once; otherwise the rest of the line is dropped. Either way the next line
        // stays unread.
        SkipLine(s);
        return false;
    }
    // A lone "%" has already used up its line end, so skipping here would swallow the following
    // line.
    if (s.charClass == kClassLineEnd) {
        s.lineStart = true;
        return false;
    }
    // Without this, SkipLine would see the line start still set and return without skipping, and
    // the comment's text would be read as tokens.
    s.lineStart = false;
    SkipLine(s);
    return false;
}

}  // namespace

// The word ends at a blank, a line end or a class 0 character such as the colon, so "BoundingBox:
// 0 0" yields "BoundingBox". That delimiter is consumed, not pushed back. Characters beyond the
// limit are read but dropped.
void ReadCommentWord(AIImportState& s, std::string* text) {
    text->clear();
    int32_t c = NextChar(s);
    while (s.charClass == 12)
        c = NextChar(s);
    s.lineStart = false;
    for (;;) {
        if (s.charClass == kClassEnd)
            return;
        if (s.charClass == kClassLineEnd) {
            s.lineStart = true;
            return;
        }
        if (s.charClass == 12 || s.charClass == 0)
            return;
        if (text->size() < kMaxTokenChars)
            text->push_back(static_cast<char>(c));
        c = NextChar(s);
    }
}

// Characters collect in s.token until a delimiter arrives. Delimiters that mean something
// themselves are pushed back for the next call, while blanks, braces and line ends are consumed.
// The type is also kept in s.tokenType; string content goes to s.text instead of s.token.
int32_t NextToken(AIImportState& s) {
    s.token.clear();
    int32_t type = -1;
    const auto finish = [&](int32_t c) {
        PushBackChar(s, c);
        s.lineStart = false;
        return type < 0 ? kTokOther : type;
    };
    const auto result = [&](int32_t t) {
        // An overlong token is reported as the end of data, which stops callers that loop until
        // kTokEnd.
        if (s.token.size() > kMaxTokenChars)
            t = kTokEnd;
        s.tokenType = t;
        return t;
    };
    for (;;) {
        const int32_t c = NextChar(s);
        const int32_t k = s.charClass;
        s.lastChar = c;
        s.lastClass = k;
        switch (k) {
        case 1:
        case 2:
        case 6:
        case 8:
            if (!s.token.empty())
                return result(finish(c));
            s.token.assign(1, static_cast<char>(c));
            s.lineStart = false;
            return result(k == 1 ? kTokOpenArray : k == 2 ? kTokCloseArray : k == 6 ? kTokStrayParen : kTokStrayGreater);
        case 5:
            if (!s.token.empty())
                return result(finish(c));
            s.lineStart = false;
            return result(ReadAIString(s) ? kTokString : kTokEnd);
        case 7:
            if (!s.token.empty())
                return result(finish(c));
            s.lineStart = false;
            SkipAngle(s);
            return result(kTokHex);
        case 3:
        case 12:
            if (!s.token.empty())
                return result(type < 0 ? kTokOther : type);
            // Leading blanks and braces leave s.lineStart unchanged, so an indented "%%" comment
            // still counts as being at the line start.
            continue;
        case kClassLineEnd:
            if (!s.token.empty()) {
                s.lineStart = true;
                return result(type < 0 ? kTokOther : type);
            }
            s.lineStart = true;
            continue;
        case 13:
            if (!s.token.empty())
                return result(finish(c));
            // The slash stays in the token and fixes its type as a name, so "/12" is a name, not a
            // number. In "39/quotesingle" the number is returned first and the slash is pushed
            // back.
            s.token = "/";
            s.lineStart = false;
            type = kTokName;
            continue;
        case 21: {
            if (!s.token.empty())
                return result(finish(c));
            // Only at a line start can a "%" introduce a keyword comment. Further along a line it
            // hides the rest of that line, except that "%_" is passed over and the tokens behind
            // it are read.
            if (s.lineStart) {
                int32_t t = 0;
                if (ReadAIComment(s, &t))
                    return result(t);
                continue;
            }
            const int32_t n = NextChar(s);
            if (s.charClass == kClassEnd)
                return result(kTokEnd);
            if (n == '_')
                continue;
            if (s.charClass == kClassLineEnd) {
                s.lineStart = true;
                continue;
            }
            SkipLine(s);
            continue;
        }
        case 31:
        case 41:
        case 42:
            s.token.push_back(static_cast<char>(c));
            s.lineStart = false;
            // Digits inside a name do not change its type, whereas a letter after digits turns the
            // whole token into a name: "12a" is a name.
            if (type != kTokName)
                type = kTokNumber;
            break;
        case 32:
        case 33:
            s.token.push_back(static_cast<char>(c));
            s.lineStart = false;
            type = kTokName;
            break;
        case kClassEnd:
            if (!s.token.empty()) {
                // The finished token is delivered first; the pushed-back end marker makes the next
                // call return kTokEnd.
                PushBackChar(s, c);
                return result(type < 0 ? kTokOther : type);
            }
            return result(kTokEnd);
        default:
            // Classes 0 and 14 end the token; alone they are a token of
            // type 0 holding the character.
            if (s.token.empty())
                s.token.assign(1, static_cast<char>(c));
            else
                PushBackChar(s, c);
            s.lineStart = false;
            return result(kTokOther);
        }
        if (s.token.size() > kMaxTokenChars)
            return result(kTokEnd);
    }
}

// False means the data ended, but text may still hold an unterminated last line that the caller
// should examine. Characters beyond max are consumed and dropped. CR and LF each end a line, so a
// CR LF pair yields an additional empty line.
bool ReadLine(AIImportState& s, std::string* text, size_t max) {
    text->clear();
    for (;;) {
        const int32_t c = NextChar(s);
        if (s.charClass == kClassEnd)
            return false;
        if (s.charClass == kClassLineEnd) {
            s.lineStart = true;
            return true;
        }
        if (text->size() < max)
            text->push_back(static_cast<char>(c));
    }
}

void SkipLine(AIImportState& s) {
    // When the previous read already consumed the line end, skipping would lose the next line. A
    // pushed-back character is still unread, so in that case the skip goes ahead.
    if (s.lineStart && s.pushBack < 0)
        return;
    for (;;) {
        NextChar(s);
        if (s.charClass == kClassEnd || s.charClass == kClassLineEnd)
            break;
    }
    s.lineStart = true;
}

// This is a prefix test: the token "BeginRaster" also matches the keyword "Begin". Where keywords
// share a beginning, the longer one has to be tested first.
bool KeywordIs(const std::string& token, const char* keyword) {
    const size_t n = std::strlen(keyword);
    return token.size() >= n && token.compare(0, n, keyword) == 0;
}

void AbortCheck() {
    if (CheckUserAbort())
        Raise(0);
}

// "BeginProcSet" is skipped through "EndProcSet". For a keyword that does not start with "Begin"
// nothing is read, and the caller can go on handling it.
bool SkipSection(AIImportState& s, const std::string& keyword) {
    if (keyword.rfind("Begin", 0) != 0)
        return false;
    SkipTo(s, "End" + keyword.substr(5));
    return true;
}

// The rest of the current line is dropped first, then whole lines are read until the end comment,
// which is consumed too. Nested sections of the same name are not counted: the first matching end
// closes the skip. If the data runs out, the function returns without raising an error.
void SkipTo(AIImportState& s, const std::string& endKeyword) {
    SkipLine(s);
    const bool procSet = endKeyword == "EndProcSet";
    std::string line;
    for (;;) {
        const bool ended = !ReadLine(s, &line, 300);
        // The counter lives in the import state, so many short sections together still reach the
        // abort check every 21 lines.
        if (++s.linesSkipped % 21 == 0)
            AbortCheck();
        size_t at = 0;
        if (IsCommentLinePrefix(line, &at)) {
            const auto matches = [&](const std::string& key) {
                if (line.compare(at, key.size(), key) != 0)
                    return false;
                const size_t next = at + key.size();
                // The keyword must not run on into another letter: "EndRaster" is not found in
                // "EndRasterData", but is found before a blank, a colon or the line end.
                return next >= line.size() || CharClass(static_cast<uint8_t>(line[next])) != 32;
            };
            if (matches(endKeyword) || (procSet && matches("EndProlog")))
                return;
        }
        // Tested after the comparison, so an end comment on the last line without a line end is
        // still recognised.
        if (ended)
            return;
    }
}

// --- Operand stack

void PushValue(AIImportState& s, Fixed v) {
    if (s.operandCount >= kMaxOperands)
        Raise(kErrNotIllustrator);
    s.operands[s.operandCount++] = v;
}

void PushNumber(AIImportState& s) {
    // Text the parser refuses reads as 0; an integer part beyond 32767
    // saturates.
    Fixed v = 0;
    TextToValue(s.token, &v);
    PushValue(s, v);
}

// An operator with too few operands raises the same error as an overfull stack, so malformed input
// never reads below the array.
Fixed Pop(AIImportState& s) {
    if (s.operandCount <= 0)
        Raise(kErrNotIllustrator);
    return s.operands[--s.operandCount];
}

int32_t PopInt(AIImportState& s) { return Pop(s) >> 16; }

// Maps 0 to 1 onto 0 to 65535, with values outside held at the ends. 0.5 gives 32768; 1.0 is
// caught separately because 65536 would wrap to 0 in 16 bits.
uint16_t PopShort(AIImportState& s) {
    const Fixed v = Pop(s);
    if (v <= 0)
        return 0;
    if (v >= kFixedOne)
        return 65535;
    return static_cast<uint16_t>(v);
}

bool PopBool(AIImportState& s) { return Pop(s) != 0; }

FixedPoint PopPoint(AIImportState& s) {
    // Operands come off in reverse order, so y is popped before x. The import offset is added in
    // 64 bits, so the sum cannot overflow before ClampCoord sees it.
    const Fixed y = Pop(s);
    const Fixed x = Pop(s);
    return FixedPoint{ClampCoord(static_cast<int64_t>(x) + s.dx), ClampCoord(static_cast<int64_t>(y) + s.dy)};
}

void Discard(AIImportState& s, int32_t n) {
    if (n > s.operandCount)
        Raise(kErrNotIllustrator);
    s.operandCount -= n;
}

void ClearStack(AIImportState& s) { s.operandCount = 0; }

// --- Re-encoding

void LoadGlyphNames(AIImportState& s) {
    s.glyphCodes.clear();
    int32_t code = 0;
    const char* p = kAIGlyphNames;
    while (*p) {
        if (*p >= '0' && *p <= '9') {
            code = 0;
            while (*p >= '0' && *p <= '9')
                code = code * 10 + (*p++ - '0');
        } else if (*p == '/') {
            const char* start = ++p;
            while (*p && *p != ' ')
                ++p;
            if (code <= 255)
                s.glyphCodes[std::string(start, p)] = static_cast<uint8_t>(code);
            ++code;
        } else {
            ++p;
        }
    }
}

namespace {

// Returns the value for s.encoding: 0 for a vector that changes nothing, otherwise its place in
// s.encodings counted from 1. Equal vectors share one entry. The vector must have 256 entries.
int32_t StoreEncodingVector(AIImportState& s, const std::vector<uint8_t>& vector) {
    bool identity = true;
    for (int32_t i = 0; i < 256; ++i)
        identity = identity && vector[static_cast<size_t>(i)] == i;
    if (identity)
        return 0;
    for (size_t i = 0; i < s.encodings.size(); ++i)
        if (s.encodings[i] == vector)
            return static_cast<int32_t>(i + 1);
    // The table holds 1024 vectors; further ones share none.
    if (s.encodings.size() >= 1024)
        return 0;
    s.encodings.push_back(vector);
    return static_cast<int32_t>(s.encodings.size());
}

// Strips the slash and then a single underscore, so "/_Helvetica" and "/Helvetica" give the same
// key. Defining and selecting both go through here, which is what makes their lookups agree.
std::string FontNameOfLiteral(const std::string& literal) {
    std::string name = literal.size() > 0 && literal[0] == '/' ? literal.substr(1) : literal;
    if (!name.empty() && name[0] == '_')
        name.erase(0, 1);
    return name;
}

}  // namespace

// Expects the opening bracket to be consumed already. The first token picks the form: a number
// starts a list of glyph names, a name starts the form that reuses the active encoding. Anything
// unexpected ends the definition without storing it.
void DefineEncoding(AIImportState& s) {
    int32_t t = NextToken(s);
    if (t == kTokNumber) {
        std::vector<uint8_t> vector(256);
        // Starting from the identity leaves positions the list does not mention unchanged.
        for (int32_t i = 0; i < 256; ++i)
            vector[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        int32_t position = 0;
        while (t != kTokCloseArray && t != kTokEnd) {
            if (t == kTokNumber) {
                Fixed v = 0;
                TextToValue(s.token, &v);
                // A number moves the position and the names after it fill successive slots:
                // "128/Adieresis /Aring" sets slot 128 to 196 and slot 129 to 197.
                position = v >> 16;
            } else if (t == kTokName && !s.token.empty() && s.token[0] == '/') {
                const auto found = s.glyphCodes.find(s.token.substr(1));
                if (found != s.glyphCodes.end() && position >= 0 && position < 256)
                    vector[static_cast<size_t>(position)] = found->second;
                // The position advances even for an unknown glyph name, so the names after it keep
                // their proper slots.
                ++position;
            } else if (t != kTokComment) {
                // A name without "/" ends the list (and the definition: such a
                // list is the program's own vector, given no font name).
                return;
            }
            t = NextToken(s);
        }
        if (t != kTokCloseArray)
            return;
        t = NextToken(s);
        if (t == kTokName && !s.token.empty() && s.token[0] == '/')
            s.fontEncodings[FontNameOfLiteral(s.token)] = StoreEncodingVector(s, vector);
        return;
    }
    if (t == kTokName) {
        // "[" name /newname a b c: the new font takes the active re-encoding
        // when the third number is 1.
        if (s.token.empty() || s.token[0] != '/')
            return;
        // The encoding is recorded under this first name; the second token only has to be a name
        // and is not kept.
        const std::string name = FontNameOfLiteral(s.token);
        t = NextToken(s);
        if (t != kTokName)
            return;
        Fixed values[3] = {};
        for (Fixed& v : values) {
            if (NextToken(s) != kTokNumber)
                return;
            TextToValue(s.token, &v);
        }
        if (values[2] == kFixedOne)
            s.fontEncodings[name] = s.encoding;
    }
}

// Must run before the font's strings are read, since ReadAIString applies s.encoding as it goes. A
// font without a definition gets 0, which also switches off the previous font's re-encoding.
void SelectFontEncoding(AIImportState& s, const std::string& literal) {
    s.fontName = FontNameOfLiteral(literal);
    const auto found = s.fontEncodings.find(s.fontName);
    s.encoding = found == s.fontEncodings.end() ? 0 : found->second;
}

}  // namespace iw::ai
