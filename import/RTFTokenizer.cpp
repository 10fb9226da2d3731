/*
 * Splits RTF bytes into tokens: group opens and closes, control words with their parameter, and
 * runs of text. Next pulls its bytes through NextChar, which serves pushed-back bytes first, then
 * replayed text, then blocks read from the stream, and raises kNotRtf once all of these run out.
 * ControlWords gives each known word an id of group * 256 + index, and that same id addresses
 * ValueTable and SpecialCharOf, so the order of the word strings is part of the contract.
 * ValueTable holds the current values with an undo log, which lets nested Save and Restore calls
 * bring back earlier settings.
 */
#include "import/RTFTokenizer.h"

#include <algorithm>
#include <cstring>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/KeywordTable.h"
#include "Core/Object/MStream.h"
#include "Core/Object/StringPool.h"

namespace iw::rtf {

namespace {

// Byte classes: 2 line break, 1 sign, 0x40 decimal digit, 0x20 hexadecimal
// digit, 0x80 letter, 4 escape, 0x10 group open, 8 group close.
constexpr uint8_t kBreak = 2, kSign = 1, kDigit = 0x40, kHex = 0x20, kLetter = 0x80, kSpecial = 0x1C;

// Built at compile time and indexed by an unsigned byte. Several bits can be set for one byte, so
// classes are tested with a mask; kSpecial joins the escape and both braces, the three bytes that
// end a run of text.
struct ClassTable {
    uint8_t c[256] = {};
    constexpr ClassTable() {
        c[10] = c[13] = kBreak;
        c[static_cast<uint8_t>('-')] = kSign;
        for (int d = '0'; d <= '9'; ++d)
            c[d] = kDigit | kHex;
        // Adding 32 to a capital gives its small letter, so both cases are filled in one pass, and
        // A to F also carry the hexadecimal bit.
        for (int l = 'A'; l <= 'Z'; ++l)
            c[l] = c[l + 32] = l <= 'F' ? (kLetter | kHex) : kLetter;
        c[static_cast<uint8_t>('\\')] = 4;
        c[static_cast<uint8_t>('{')] = 0x10;
        c[static_cast<uint8_t>('}')] = 8;
    }
};
constexpr ClassTable kClasses;

// Answers -1 for a byte that is no hexadecimal digit. Next treats that as a broken document, while
// DecodeName counts it as 0.
int HexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The words read as one character of text, with their code-page 1252
// codes and the characters those always read as.
struct TextWord {
    const char* name;
    uint8_t code;
    char16_t ch;
};
constexpr TextWord kTextWords[] = {
    {"bullet", 149, u'\u2022'}, {"endash", 150, u'\u2013'},    {"emdash", 151, u'\u2014'},
    {"ldblquote", 147, u'\u201C'}, {"rdblquote", 148, u'\u201D'}, {"lquote", 145, u'\u2018'},
    {"rquote", 146, u'\u2019'},
};

// The word strings: each word preceded by '/', digits after a name its
// initial value; a string starting with '+' would continue the group before.
constexpr const char* kWordStrings[] = {
    "/ansi/mac/pc/pca/nextcset",
    "/bullet/emdash/endash/ldblquote/lquote/rdblquote/rquote/~/-/_/line",
    "/colortbl/fonttbl/stylesheet/*/info/pict/header/headerr/headerl/headerf/footer/footerr/footerl/footerf"
    "/field/object",
    "/fdecor/fmodern/fnil/froman/fscript/fswiss/ftech/fbidi",
    "/cb0/cf0/f/fs24/fi0/li0/ri0/sa0/sb0/sl0/dn0/up0/b0/caps0/i0/outl0/scaps0/shad0/v0/expnd0/deftab720"
    "/paperw12240/paperh15840/margl1800/margr1800/margt1440/margb1440",
    "+/pgwsxn12240/pghsxn15840/marglsxn1800/margrsxn1800/margtsxn1440/margbsxn1440/charscalex100/slmult0"
    "/strike0/ul0",
    "/deff/sectd/pard/plain/trowd/sect/par/tab/intbl/cell/row/page",
    "/trgaph/trleft/cellx/trrh/tx/tb",
    "/red/green/blue",
    "/vertalt/vertalb/vertalc/vertalj",
    "/ql/qr/qc/qj/qd",
    "/s/sbasedon/snext",
    "/tqc/tqr/tqdec",
    "/chatn/sub/super/chdate/chdpa/chdpl/chftn/chftnsep/chftnsepc/chpgn/chtime/column",
    "/tldot/tlhyph/tlul/tlth/tleq",
    "/ulnone/ulzzz/ulw/uldb/uld/uldashdd/uldashd/uldash/ulth/ulwave",
    "=end=",
    nullptr,
};

// Each line holds code/name pairs parted by blanks, such as 233/eacute. Codes without a pair, such
// as 138, are simply left out.
constexpr const char* kGlyphLines[] = {
    "39/quotesingle 96/grave 130/quotesinglbase 131/florin 132/quotedblbase",
    "133/ellipsis 134/dagger 135/daggerdbl 136/circumflex 137/perthousand",
    "139/guilsinglleft 140/OE 145/quoteleft 146/quoteright 147/quotedblleft",
    "148/quotedblright 149/bullet 150/endash 151/emdash 152/tilde",
    "155/guilsinglright 156/oe 157/dotlessi 159/Ydieresis 164/currency",
    "166/brokenbar 168/dieresis 169/copyright 170/ordfeminine 172/logicalnot",
    "174/registered 175/macron 176/ring 177/plusminus 178/twosuperior",
    "179/threesuperior 180/acute 181/mu 183/periodcentered 184/cedilla",
    "185/onesuperior 186/ordmasculine 188/onequarter 189/onehalf",
    "190/threequarters 192/Agrave 193/Aacute 194/Acircumflex 195/Atilde",
    "196/Adieresis 197/Aring 198/AE 199/Ccedilla 200/Egrave 201/Eacute",
    "202/Ecircumflex 203/Edieresis 204/Igrave 205/Iacute 206/Icircumflex",
    "207/Idieresis 208/Eth 209/Ntilde 210/Ograve 211/Oacute 212/Ocircumflex",
    "213/Otilde 214/Odieresis 215/multiply 216/Oslash 217/Ugrave 218/Uacute",
    "219/Ucircumflex 220/Udieresis 221/Yacute 222/Thorn 223/germandbls",
    "224/agrave 225/aacute 226/acircumflex 227/atilde 228/adieresis",
    "229/aring 230/ae 231/ccedilla 232/egrave 233/eacute 234/ecircumflex",
    "235/edieresis 236/igrave 237/iacute 238/icircumflex 239/idieresis",
    "240/eth 241/ntilde 242/ograve 243/oacute 244/ocircumflex 245/otilde",
    "246/odieresis 247/divide 248/oslash 249/ugrave 250/uacute 251/ucircumflex",
    "252/udieresis 253/yacute 254/thorn 255/ydieresis",
};

}  // namespace

// Group 2 is the second word string, and kChars follows its order entry by entry: id 0x201 is
// "emdash" and gives U+2014, id 0x20A is "line" and gives U+2028. A word added to or moved in that
// string needs the same change here. Ids of other groups answer 0.
char16_t SpecialCharOf(uint16_t id) {
    static constexpr char16_t kChars[] = {u'\u2022', u'\u2014', u'\u2013', u'\u201C', u'\u2018', u'\u201D',
                                          u'\u2019', u'\u00A0', u'\u001F', u'\u002D', u'\u2028'};
    if ((id >> 8) != 2 || (id & 0xFF) >= std::size(kChars))
        return 0;
    return kChars[id & 0xFF];
}

// Null means the character has no special spelling, whereas the empty string for U+00AD means it
// is written as nothing; a caller has to tell the two apart. The blank after each word ends it, so
// that letters following it are not taken as part of its name.
const char* SpecialCharText(char16_t ch) {
    switch (ch) {
    case u'\t': return "\\tab ";
    case u'\u2014': return "\\emdash ";
    case u'\u2013': return "\\endash ";
    case u'\u2022': return "\\bullet ";
    case u'\u2018': return "\\lquote ";
    case u'\u2019': return "\\rquote ";
    case u'\u201C': return "\\ldblquote ";
    case u'\u201D': return "\\rdblquote ";
    case u'\u00A0': return "\\~";
    case u'\u001F': return "\\-";
    case u'\u00AD': return "";
    case u'\u2028': return "\\line ";
    case u'\r': return "\\par ";
    default: return nullptr;
    }
}

// --- The value table

ValueTable::ValueTable() = default;

// The old value is logged only while a Save is open, since without a mark there is nothing to go
// back to. The log stores the table index, not the word id.
void ValueTable::Set(uint16_t id, int16_t value) {
    const size_t i = Index(id);
    if (!marks_.empty())
        undo_.push_back(Undo{static_cast<uint16_t>(i), values_[i]});
    values_[i] = value;
}

// Writes the current value too and bypasses the undo log, so a later Restore does not take it
// back.
void ValueTable::SetInitial(uint16_t id, int16_t value) {
    initial_[Index(id)] = value;
    values_[Index(id)] = value;
}

// A mark is just the length of the log at this moment, which makes saving cheap however many
// values the table has.
void ValueTable::Save() { marks_.push_back(undo_.size()); }

void ValueTable::Restore() {
    if (marks_.empty())
        return;
    const size_t mark = marks_.back();
    marks_.pop_back();
    // Undoing newest first matters when one value was set twice: after 24, 30, 40 the log holds 24
    // and 30, so 30 is put back first and 24 last.
    while (undo_.size() > mark) {
        values_[undo_.back().id] = undo_.back().old;
        undo_.pop_back();
    }
}

// --- The dictionary

const char* const* ControlWordStrings() { return kWordStrings; }

// Reads kWordStrings into the keyword table and, when values is not null, stores the initial
// values as well. Groups count from 1, so no word gets id 0, which Find uses for "unknown".
ControlWords::ControlWords(ValueTable* values) {
    strings_ = StringPoolNew(2000, 1000);
    try {
        table_ = KeywordTable::New(strings_);
        int group = 0, index = 0;
        for (int s = 0; s < 99 && kWordStrings[s]; ++s) {
            const char* p = kWordStrings[s];
            // A '+' string keeps both group and index running: "margb" ends the string before with
            // index 26, so "pgwsxn" becomes 27 of the same group.
            if (*p == '+') {
                ++p;
            } else {
                ++group;
                index = 0;
            }
            // The "=end=" entry stops the loop here, as it does not begin with '/'.
            if (*p != '/')
                break;
            while (*p == '/') {
                ++p;
                std::string name;
                while (*p && *p != '/' && !(*p >= '0' && *p <= '9'))
                    name.push_back(*p++);
                bool hasInitial = false;
                int32_t initial = 0;
                while (*p >= '0' && *p <= '9') {
                    hasInitial = true;
                    initial = initial * 10 + (*p++ - '0');
                }
                // The index has to stay below 256, or ids would run into the next group.
                const auto id = static_cast<uint16_t>(group * 256 + index);
                KeywordTable::Add(table_, name, id);
                if (hasInitial && values)
                    values->SetInitial(id, static_cast<int16_t>(initial));
                ++index;
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so table and pool are
        // freed here before the error goes on.
        KeywordTable::Free(table_);
        StringPoolFree(strings_);
        throw;
    }
}

ControlWords::~ControlWords() {
    KeywordTable::Free(table_);
    StringPoolFree(strings_);
}

// Answers 0 for an unknown name, and for an empty one or one too long to have come from a token.
uint16_t ControlWords::Find(std::string_view name) const {
    if (name.empty() || name.size() >= static_cast<size_t>(kTokenBytes))
        return 0;
    return KeywordTable::Find(table_, name);
}

// --- Names

std::string DecodeName(std::string_view text) {
    // Text without a backslash has nothing to decode and is copied as it is.
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    // These are Mac Roman codes, unlike the code-page 1252 codes in kTextWords; the 202 given for
    // "\~" below is the Mac Roman no-break space.
    static constexpr struct {
        const char* name;
        uint8_t code;
    } kMacWords[] = {{"bullet", 165}, {"endash", 208}, {"emdash", 209}, {"ldblquote", 210},
                     {"rdblquote", 211}, {"lquote", 212}, {"rquote", 213}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept as a plain character.
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        const char d = text[i + 1];
        const auto cls = kClasses.c[static_cast<uint8_t>(d)];
        if (cls & kLetter) {
            size_t j = i + 1;
            while (j < text.size() && text[j] != ' ' && (kClasses.c[static_cast<uint8_t>(text[j])] & kLetter))
                ++j;
            // A word not in the table adds nothing to the name, but it is still passed over
            // together with one blank after it.
            const std::string_view word = text.substr(i + 1, j - i - 1);
            for (const auto& w : kMacWords)
                if (word == w.name)
                    out.push_back(static_cast<char>(w.code));
            if (j < text.size() && text[j] == ' ')
                ++j;
            // The loop's own ++i then lands on the first byte after the word.
            i = j - 1;
        } else if (d == '\'') {
            int value = 0;
            // A missing or bad digit counts as 0, so a text cut off after "\'4" gives 4 * 16 + 0 =
            // 64 instead of an error.
            for (size_t k = i + 2; k < i + 4; ++k)
                value = value * 16 + std::max(0, k < text.size() ? HexValue(text[k]) : 0);
            out.push_back(static_cast<char>(value));
            i = std::min(text.size(), i + 4) - 1;
        } else if (d == '~') {
            out.push_back(static_cast<char>(202));
            ++i;
        } else {
            out.push_back(d);
            ++i;
        }
    }
    return out;
}

// --- The tokenizer

Tokenizer::Tokenizer(MStream* stream, int32_t size) : stream_(stream), remaining_(std::max(0, size)) {
    token_.reserve(kTokenBytes);
}

int Tokenizer::Class(int c) const { return kClasses.c[static_cast<uint8_t>(c)]; }

// Holds two bytes, the latest returned first; a third push without a read in between would lose
// the oldest.
void Tokenizer::PushBack(int c) {
    push_[1] = push_[0];
    push_[0] = c;
}

// Puts text in front of everything not yet read. With "abc" replayed, 'a' read and pushed back,
// Replay("xy") leaves "xyabc" to be read. The pushed-back bytes must move into the new text,
// because NextChar would otherwise serve them before it.
void Tokenizer::Replay(std::string_view text) {
    if (text.empty())
        return;
    // What is left of a replay still running follows the new text, and so
    // does a pushed-back byte.
    std::string next(text);
    for (int k = 0; k < 2; ++k)
        if (push_[k] >= 0)
            next.push_back(static_cast<char>(push_[k]));
    push_[0] = push_[1] = -1;
    next.append(replay_, std::min(replayAt_, replay_.size()), std::string::npos);
    replay_ = std::move(next);
    replayAt_ = 0;
}

// Never reports an end of input by its return value: running out raises, so each loop built on it
// may run until it meets the byte it wants.
int Tokenizer::NextChar() {
    for (;;) {
        int c;
        if (push_[0] >= 0) {
            c = push_[0];
            push_[0] = push_[1];
            push_[1] = -1;
        } else if (replayAt_ < replay_.size()) {
            // The unsigned cast keeps bytes above 127 from turning negative, since a negative
            // value in push_ marks an empty slot.
            c = static_cast<uint8_t>(replay_[replayAt_++]);
            if (replayAt_ >= replay_.size()) {
                replay_.clear();
                replayAt_ = 0;
            }
        } else {
            if (blockLeft_ <= 0) {
                if (remaining_ <= 0 || !stream_)
                    Raise(kNotRtf);
                int32_t count = std::min(remaining_, kBlockBytes);
                stream_->Read(&count, block_.data());
                // A stream that delivers nothing before its announced size
                // ends the document as an end of input does.
                if (count <= 0)
                    Raise(kNotRtf);
                count = std::min(count, kBlockBytes);
                // Only the bytes delivered are taken off, so a short read is made up by further
                // reads.
                remaining_ -= count;
                blockLeft_ = count;
                blockAt_ = 0;
            }
            c = block_[static_cast<size_t>(blockAt_++)];
            --blockLeft_;
        }
        // The test applies to pushed-back and replayed bytes as well, under the setting in force
        // when they are read, not when they were stored.
        if (Class(c) == kBreak && skipBreaks_)
            continue;
        return c;
    }
}

// The special byte is pushed back, so the following Next starts with it.
void Tokenizer::SkipToSpecial() {
    for (;;) {
        const int c = NextChar();
        if (Class(c) & kSpecial) {
            PushBack(c);
            return;
        }
    }
}

// Name mode: the text token goes on up to the next ';' (or a brace, which
// an entry without its ';' ends at) or the full buffer, is decoded, and the
// rest of the entry up to the next special byte is passed over.
void Tokenizer::FinishNameToken() {
    for (;;) {
        if (token_.size() >= static_cast<size_t>(kTokenBytes - 1))
            break;
        const int c = NextChar();
        if (c == ';')
            break;
        if (c == '{' || c == '}') {
            PushBack(c);
            break;
        }
        token_.push_back(static_cast<char>(c));
    }
    token_ = DecodeName(token_);
    SkipToSpecial();
}

// Reads one token and leaves its details in the members, which are reset on each call. A kText
// token may be empty, for skipped text or a dropped directional mark, so callers cannot rely on a
// first byte.
TokenKind Tokenizer::Next() {
    token_.clear();
    parameterText_.clear();
    special_ = 0;
    overlong_ = false;
    skipBreaks_ = true;
    const int c = NextChar();
    TokenKind kind = kText;
    if (c == '{') {
        kind = kGroupOpen;
    } else if (c == '}') {
        kind = kGroupClose;
    } else if (c == '\\') {
        // Right after a backslash a line break counts: it becomes a control symbol of its own, and
        // inside a "\'" escape it makes the digits bad.
        skipBreaks_ = false;
        const int d = NextChar();
        if (Class(d) & kLetter) {
            int e = d;
            // Letters past the buffer are passed over: the cut name is one
            // the dictionary does not know.
            while (Class(e) & kLetter) {
                if (token_.size() < static_cast<size_t>(kTokenBytes - 1))
                    token_.push_back(static_cast<char>(e));
                else
                    overlong_ = true;
                e = NextChar();
            }
            skipBreaks_ = true;
            // A line break ends the word as a blank does, and is dropped:
            // the blank that may follow it is text (writers break lines
            // after words and start the next text with its blank).
            if (Class(e) == kBreak)
                e = ' ';
            // Checked before any parameter is read, so a digit or '-' after such a word goes back
            // and is read as text. "\emdash x" gives byte 151 with special_ U+2014, then the text
            // "x".
            for (const TextWord& w : kTextWords) {
                if (!overlong_ && token_ == w.name) {
                    token_.assign(1, static_cast<char>(w.code));
                    special_ = w.ch;
                    if (e != ' ')
                        PushBack(e);
                    // This early return passes by the assignment at the end, so lastKind_ is set
                    // here.
                    lastKind_ = kText;
                    return kText;
                }
            }
            kind = kControlWord;
            // A word without a number reads as 1, so "\b" and "\b1" carry the same value;
            // hasParameter_ tells them apart.
            parameter_ = 1;
            hasParameter_ = false;
            if (e == '-' || (Class(e) & kDigit)) {
                hasParameter_ = true;
                const bool negative = e == '-';
                if (negative) {
                    parameterText_.push_back('-');
                    e = NextChar();
                }
                int32_t value = 0;
                while (Class(e) & kDigit) {
                    parameterText_.push_back(static_cast<char>(e));
                    // Capping at 32768 in each step keeps a long row of digits from overflowing,
                    // and still lets -32768 through. "99999" stops at 32768 and is then clamped to
                    // 32767.
                    value = std::min<int32_t>(value * 10 + (e - '0'), 32768);
                    e = NextChar();
                }
                value = negative ? -value : value;
                parameter_ = static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
            }
            // One blank belongs to the word and is swallowed; any other byte starts the next
            // token. "\b0 Hi" is followed by "Hi" without a blank.
            if (e != ' ')
                PushBack(e);
        } else if (d == '\\' || d == '{' || d == '}') {
            token_.assign(1, static_cast<char>(d));
            if (nameMode_)
                FinishNameToken();
        } else if (d == '\'') {
            const int h1 = HexValue(NextChar());
            // The second digit is not read when the first is bad. For "\'e9" the value is 14 * 16
            // + 9 = 233.
            const int h2 = h1 < 0 ? -1 : HexValue(NextChar());
            if (h1 < 0 || h2 < 0)
                Raise(kNotRtf);
            const int value = h1 * 16 + h2;
            if (IsRightToLeftEdition() && (value == 0xFD || value == 0xFE)) {
                // The directional marks are dropped.
            } else {
                token_.assign(1, static_cast<char>(value));
            }
            skipBreaks_ = true;
            if (nameMode_)
                FinishNameToken();
        } else if (d == '~') {
            token_.assign(1, static_cast<char>(0xA0));
            special_ = u'\u00A0';
            skipBreaks_ = true;
            if (nameMode_)
                FinishNameToken();
        } else {
            // A control symbol is one byte, such as '*', with no parameter; a blank after it is
            // not swallowed but stays in the text.
            kind = kControlWord;
            token_.assign(1, static_cast<char>(d));
            parameter_ = 1;
            hasParameter_ = false;
        }
    } else if (skipMode_) {
        // Skip mode drops plain text without storing it, but groups and control words still come
        // out as tokens, so a caller can keep track of nesting.
        SkipToSpecial();
    } else if (nameMode_) {
        token_.push_back(static_cast<char>(c));
        // A ';' at the start is an entry with no name: the token is ";" alone and nothing more is
        // read.
        if (c != ';')
            FinishNameToken();
    } else {
        token_.push_back(static_cast<char>(c));
        // A run longer than the buffer comes out as several kText tokens in a row, so the end of a
        // token is not the end of the text.
        while (token_.size() < static_cast<size_t>(kTokenBytes - 1)) {
            const int n = NextChar();
            if (Class(n) & kSpecial) {
                PushBack(n);
                break;
            }
            token_.push_back(static_cast<char>(n));
        }
    }
    lastKind_ = kind;
    return kind;
}

int32_t GlyphNameLineCount() { return static_cast<int32_t>(std::size(kGlyphLines)); }

// An index outside the table gives an empty string, so a caller may also read on until it gets
// one.
std::string GetGlyphNameLine(int32_t i) {
    if (i < 0 || i >= GlyphNameLineCount())
        return {};
    return kGlyphLines[i];
}

}  // namespace iw::rtf
