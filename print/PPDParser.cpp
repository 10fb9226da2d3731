/*
 * Reads a PostScript printer description, plain or gzip-compressed, into papers, screens and
 * texts, and writes PostScript setup code from them. Create opens the file, and PPDReader turns
 * each known keyword line into changes to one PPDParser; included files are read into the same
 * model. A paper or screen is added when a line first names it and later lines fill in the same
 * record, so the lists keep the order of first mention. The query methods then find records by
 * exact name, and the Write methods join the stored code with PostScript templates.
 */
#include "print/PPDParser.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Props/Data.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Resources/AppResources.h"
#include "print/Parser.h"

namespace iw {

IW_REGISTER_CLASS(PPDParser);

namespace {

// The keywords of the reading loop, in the order their handlers are
// numbered.
const char* const kPPDKeywords[] = {
    "*FormatVersion",       "*Product",          "*DefaultResolution",   "*ColorDevice",
    "*PatchFile",           "*Transfer",         "*DefaultPageSize",     "*DefaultColorSep",
    "*PageSize",            "*PageRegion",       "*ImageableArea",       "*PaperDimension",
    "*VariablePaperSize",   "*ScreenFreq",       "*ScreenProc",          "*ColorSepScreenAngle",
    "*ColorSepScreenFreq",  "*ColorSepScreenProc", "*ColorSepTransfer",  "*Include",
    "*ORVNTP",              "*NickName",         "*Font",                "*ORVColorSepTransfer",
    "*ORVScreenProc",       "*LanguageLevel",    "*CustomPageSize",      "*ParamCustomPageSize",
    nullptr,
};

// Each value is the index of its text in kPPDKeywords, which the parser reports for a keyword:
// "*Product" is entry 1 and kProduct is 1. The two lists must be changed together and in the same
// order.
enum PPDKeyword : int32_t {
    kFormatVersion, kProduct, kDefaultResolution, kColorDevice, kPatchFile, kTransfer, kDefaultPageSize,
    kDefaultColorSep, kPageSize, kPageRegion, kImageableArea, kPaperDimension, kVariablePaperSize,
    kScreenFreq, kScreenProc, kColorSepScreenAngle, kColorSepScreenFreq, kColorSepScreenProc,
    kColorSepTransfer, kInclude, kORVNTP, kNickName, kFont, kORVColorSepTransfer, kORVScreenProc,
    kLanguageLevel, kCustomPageSize, kParamCustomPageSize,
};
// This checks only the length of the text list; a different order of the two lists goes unnoticed.
static_assert(sizeof kPPDKeywords / sizeof kPPDKeywords[0] == 29, "28 keywords and the end of the list");

// The index of a name is the parameter number kept in paramOrder_ and the index into the values of
// WriteCustomPageSize: 0 is Width, 4 is Orientation.
const char* const kParamNames[] = {"Width", "Height", "WidthOffset", "HeightOffset", "Orientation"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNames(a, b, false) == 0;
}

void TrimTrailingBlanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Texts shown to the user may carry bytes as hexadecimal substrings
// ("<A9>"); they are decoded. An unclosed or malformed substring stays as
// it is.
std::string DecodeHexSubstrings(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') {
            out.push_back(s[i]);
            continue;
        }
        const size_t close = s.find('>', i + 1);
        if (close == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        std::string bytes;
        int high = -1;
        bool ok = true;
        for (size_t k = i + 1; k < close && ok; ++k) {
            const char c = s[k];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            const int d = HexDigit(c);
            if (d < 0) {
                ok = false;
            } else if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<char>(high * 16 + d));
                high = -1;
            }
        }
        // An odd number of digits leaves high set and counts as malformed. Only the '<' is copied
        // then, and the scan goes on with the character after it: "<4142>" becomes "AB", while
        // "<414>" stays as written.
        if (!ok || high >= 0) {
            out.push_back(s[i]);
            continue;
        }
        // Moving i to the closing mark makes the loop go on behind it. An empty "<>" passes the
        // test above too and disappears from the text.
        out += bytes;
        i = close;
    }
    return out;
}

// Digits of s from at, as a number held to 32767; *end receives the
// position after them.
int32_t LeadingNumber(std::string_view s, size_t at, size_t* end) {
    int32_t n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        // Capping at each step keeps n * 10 + 9 at 327679 or less, so even a very long run of
        // digits cannot overflow.
        n = std::min<int32_t>(n * 10 + (s[at] - '0'), 32767);
        ++at;
    }
    *end = at;
    return n;
}

// "%.4f" with trailing zeros and a trailing point removed, "." whatever
// the locale.
std::string FourDecimals(Fixed v) {
    char buffer[48];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(v), std::chars_format::fixed, 4);
    std::string text(buffer, r.ptr);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value such as -1/65536 prints as "-0.0000", which the trimming above turns
    // into "-0".
    if (text == "-0")
        text = "0";
    return text;
}

// "%f" of a 16.16 value, "." whatever the locale.
std::string SixDecimals(Fixed v) {
    char buffer[48];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(v), std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

int16_t ClampShort(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int16_t RoundedLpi(Fixed frequency) {
    // Halves round away from zero, so 84.5 gives 85; the result is held to the 16-bit range.
    return ClampShort(std::llround(FixedToDouble(frequency)));
}

// "%hdlpi.%hddpi%s".
std::string ScreenName(int16_t lpi, int16_t dpi, std::string_view suffix) {
    // For 85 and 600 this gives "85lpi.600dpi", the same form as the remainder ParseScreenOption
    // uses as a screen's name.
    return std::to_string(lpi) + "lpi." + std::to_string(dpi) + "dpi" + std::string(suffix);
}

void Write(MStream* stream, std::string_view text) {
    if (!text.empty())
        stream->WriteBytes(static_cast<int32_t>(text.size()), text.data());
}

constexpr std::string_view kCRLF = "\r\n";

// The result points into dict and holds only until dict is changed.
const std::string* FindText(const PPDTextDict& dict, std::string_view key) {
    for (const auto& [k, v] : dict)
        if (k == key)
            return &v;
    return nullptr;
}

void SetText(PPDTextDict& dict, std::string key, std::string value) {
    // A key that is already there keeps its place and takes the new text, so of several lines with
    // one key the last wins.
    for (auto& [k, v] : dict) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    dict.emplace_back(std::move(key), std::move(value));
}

// The canonical form of a path, to recognise a file already being read.
std::string CanonicalPath(MFile* file) {
    std::string path;
    file->GetPath(path);
    // weakly_canonical resolves links and also accepts a path whose last parts do not exist, so
    // one file reached under two names compares equal. On an error the path is compared as it was
    // given.
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

// The reading of one description and its includes into a parser's model.
class PPDReader {
public:
    explicit PPDReader(PPDParser& model) : m_(model) {}

    // An included file that cannot be opened is ignored, as a missing one
    // is; the description itself must open.
    void ReadFile(MFile* file, bool included = false) {
        OPtr<MStream> stream;
        try {
            stream = OpenPPDStream(file);
        } catch (const ExceptionRec& e) {
            // OpenPPDStream reports a file it cannot open as err::kMemory, the one code forgiven
            // here. A damaged gzip file raises err::kSyntaxError instead, which ends the whole
            // read even when it comes from an include.
            if (!included || e.code() != err::kMemory)
                throw;
            return;
        }
        // The chain holds the files being read at this moment, outermost first. ReadInclude takes
        // its length as the depth and compares its paths to keep a file from including itself; the
        // pop at the end allows the same file to be included again later.
        chain_.push_back(CanonicalPath(file));
        try {
            // The parser lives inside the try block, so this reference to it is gone before the
            // stream is closed on either way out.
            OPtr<Parser> parser(Parser::Create(stream.get(), kPPDKeywords, 3, -1));
            KeywordLoop(*parser);
        } catch (...) {
            stream->Close();
            throw;
        }
        stream->Close();
        chain_.pop_back();
    }

private:
    // A handler may return in the middle of a line, for example behind a closing quote. What it
    // leaves is read here as the next token and, unless that is a keyword, dropped up to the end
    // of the line. Lines with unknown keywords or plain text pass in the same way.
    void KeywordLoop(Parser& p) {
        for (;;) {
            int32_t n = 0;
            const int32_t type = p.NextToken(&n, nullptr, nullptr);
            if (type == kTokenEndOfData)
                return;
            if (type == kTokenEndOfLine)
                continue;
            if (type == kTokenKeyword) {
                RunHandler(p, n);
                continue;
            }
            p.ReadRestOfLine(nullptr, nullptr);
        }
    }

    // Skips blanks, then reads up to the terminator (':' or the end of the
    // line), which is consumed: the first '/' starts the translation, a
    // line end inside becomes a CR, the end of data raises 18 (it ends a
    // rest of line read to the end of the line).
    void ReadOption(Parser& p, int32_t terminator, std::string* name, std::string* translation, bool* hasTranslation) {
        // With ':' as terminator, "Letter/US Letter:" gives the name "Letter" and the translation
        // "US Letter", and "Letter:" gives no translation. A second '/' belongs to the
        // translation: "A4/210/297:" gives "A4" and "210/297".
        p.SkipBlanks();
        std::string a, b;
        bool inTranslation = false;
        for (;;) {
            if (terminator == kParserEndOfLine && p.PeekChar() == kParserEndOfData)
                break;  // the last line of a file without a final line end
            int32_t c = p.NextChar();
            if (c == kParserEndOfData)
                Raise(err::kSyntaxError);
            if (c == terminator)
                break;
            if (c == kParserEndOfLine)
                c = '\r';
            if (c == '/' && !inTranslation) {
                inTranslation = true;
                continue;
            }
            std::string& part = inTranslation ? b : a;
            // Characters beyond the limit are dropped but still consumed, so the terminator is
            // found however long the option is.
            if (static_cast<int32_t>(part.size()) < kPPDMaxOptionChars)
                part.push_back(static_cast<char>(c));
        }
        // Names are compared exactly later on, so "Letter :" and "Letter:" have to give the same
        // name. The translation is not trimmed.
        TrimTrailingBlanks(a);
        if (name)
            *name = std::move(a);
        if (translation)
            *translation = DecodeHexSubstrings(b);
        if (hasTranslation)
            *hasTranslation = inTranslation;
    }

    // Everything before the quote is passed over, the colon and line ends included. A line without
    // its quote therefore takes the next quote found on the lines below it, and the read fails
    // only when the data ends first.
    void SkipToQuote(Parser& p) {
        for (;;) {
            const int32_t c = p.NextChar();
            if (c == '"')
                return;
            if (c == kParserEndOfData)
                Raise(err::kSyntaxError);
        }
    }

    // Skips to the next double quote and reads up to the following one; a
    // line end inside is kept as one CR.
    std::string ReadQuoted(Parser& p) {
        SkipToQuote(p);
        std::string text;
        for (;;) {
            const int32_t c = p.NextChar();
            if (c == '"')
                return text;
            if (c == kParserEndOfData)
                Raise(err::kSyntaxError);
            text.push_back(c == kParserEndOfLine ? '\r' : static_cast<char>(c));
        }
    }

    // A keyword token is accepted too, because a value that happens to match the keyword list is
    // still usable as text. Numbers and line ends raise.
    std::string ReadWord(Parser& p) {
        std::string word;
        const int32_t type = p.NextToken(nullptr, nullptr, &word);
        if (type != kTokenWord && type != kTokenKeyword)
            Raise(err::kSyntaxError);
        return word;
    }

    // The paper of that name, added when new (see the display names).
    PPDPaper& FindOrAddPaper(const std::string& name, const std::string& translation, bool hasTranslation) {
        // The first line that names a paper settles its translation; one given on a later line for
        // the same name is ignored.
        for (PPDPaper& paper : m_.papers_)
            if (paper.name == name)
                return paper;
        PPDPaper paper;
        paper.name = name;
        paper.translation = hasTranslation && !translation.empty() ? translation : name;
        paper.displayName = paper.translation;
        bool shared = false;
        // Papers that share a translation are told apart by their names. If "Letter" and
        // "LetterSmall" are both translated "US Letter", they are shown as "US Letter (Letter)"
        // and "US Letter (LetterSmall)". The earlier paper is relabelled when the second arrives,
        // and doing that again for a third gives the same text, since it is built from the
        // translation.
        for (PPDPaper& other : m_.papers_) {
            if (other.translation == paper.translation) {
                other.displayName = other.translation + " (" + other.name + ")";
                shared = true;
            }
        }
        if (shared)
            paper.displayName = paper.translation + " (" + paper.name + ")";
        m_.papers_.push_back(std::move(paper));
        // The reference holds only until another paper is added, as the vector may then move its
        // items. A handler must finish with it before it asks for the next paper.
        return m_.papers_.back();
    }

    // The parts of an option such as "ProcessCyan.85lpi.600dpi": plate 2, lpi 85, dpi 600 and the
    // remainder "85lpi.600dpi". Plates are 1 black, 2 cyan, 3 magenta and 4 yellow; 0 stands for
    // any other name.
    struct ScreenOption {
        int32_t plate = 0;
        int32_t dpi = 0;
        int32_t lpi = 0;
        std::string remainder;
    };

    static ScreenOption ParseScreenOption(std::string_view option) {
        ScreenOption o;
        const size_t dot = option.find('.');
        const std::string_view plateName = option.substr(0, dot);
        if (plateName == "ProcessBlack")
            o.plate = 1;
        else if (plateName == "ProcessCyan")
            o.plate = 2;
        else if (plateName == "ProcessMagenta")
            o.plate = 3;
        else if (plateName == "ProcessYellow")
            o.plate = 4;
        // Without a point the whole option was compared as a plate name, and the remainder stays
        // empty.
        if (dot == std::string_view::npos)
            return o;
        const std::string_view rest = option.substr(dot + 1);
        o.remainder = std::string(rest);
        size_t start = 0;
        // The end of the text counts as a point. After the last part start becomes size + 1, which
        // ends the loop; start equal to size happens only for the empty part behind a final point.
        while (start <= rest.size()) {
            size_t end = rest.find('.', start);
            if (end == std::string_view::npos)
                end = rest.size();
            const std::string_view part = rest.substr(start, end - start);
            // A part counts only when its digits are followed directly by exactly "lpi" or "dpi";
            // anything else survives in the remainder alone. If a unit appears twice, the later
            // number is kept.
            if (!part.empty() && part[0] >= '0' && part[0] <= '9') {
                size_t after = 0;
                const int32_t value = LeadingNumber(part, 0, &after);
                const std::string_view unit = part.substr(after);
                if (unit == "lpi")
                    o.lpi = value;
                else if (unit == "dpi")
                    o.dpi = value;
            }
            start = end + 1;
        }
        return o;
    }

    PPDScreen& FindOrAddScreen(const std::string& option, const std::string& translation, bool hasTranslation,
                               int32_t* plate) {
        // The plate is split off before the search, so "ProcessBlack.85lpi.600dpi" and
        // "ProcessCyan.85lpi.600dpi" reach one screen named "85lpi.600dpi" and differ only in the
        // entry that the caller fills. As with papers, the returned reference ends with the next
        // addition.
        const ScreenOption o = ParseScreenOption(option);
        *plate = o.plate;
        for (PPDScreen& screen : m_.screens_)
            if (screen.name == o.remainder)
                return screen;
        PPDScreen screen;
        screen.name = o.remainder;
        // Only the line that creates the screen can give it a translated name. Without one, lpi 85
        // and dpi 600 show as "85 lpi / 600 dpi", and a missing dpi leaves "85 lpi".
        if (hasTranslation && !translation.empty())
            screen.displayName = translation;
        else if (o.dpi != 0)
            screen.displayName = std::to_string(o.lpi) + " lpi / " + std::to_string(o.dpi) + " dpi";
        else
            screen.displayName = std::to_string(o.lpi) + " lpi";
        screen.lpi = ClampShort(o.lpi);
        screen.dpi = ClampShort(o.dpi);
        m_.screens_.push_back(std::move(screen));
        return m_.screens_.back();
    }

    void ReadDefaultResolution(Parser& p) {
        std::string word;
        const int32_t type = p.NextToken(nullptr, nullptr, &word);
        if (type != kTokenWord && type != kTokenNumber && type != kTokenKeyword)
            Raise(err::kSyntaxError);
        if (word == "Unknown") {
            m_.resolution_ = 0;
            return;
        }
        int32_t first = 0, second = 0;
        bool hasSecond = false;
        // Reads one number or a pair around 'x' and stops at the first other character.
        // "2400x1200dpi" gives 2400 and 1200, of which the smaller, 1200, is kept; "600dpi" gives
        // 600.
        for (char c : word) {
            if (c >= '0' && c <= '9') {
                int32_t& n = hasSecond ? second : first;
                n = std::min<int32_t>(n * 10 + (c - '0'), 32767);
            } else if (c == 'x' && !hasSecond) {
                hasSecond = true;
            } else {
                break;
            }
        }
        const int32_t dpi = hasSecond ? std::min(first, second) : first;
        // The numbers were capped at 32767, so the shift to 16.16 stays within 32 bits.
        m_.resolution_ = dpi << 16;
    }

    void ReadInclude(Parser& p) {
        p.ExpectChar(':');
        // An unquoted name runs to the end of the line, so the blanks before it have to go first
        // or they would become part of the name.
        while (p.PeekChar() == ' ' || p.PeekChar() == '\t')
            p.NextChar();
        if (p.PeekChar() == kParserEndOfLine)
            Raise(err::kSyntaxError);
        std::string name;
        bool fits = true;
        if (p.PeekChar() == '"') {
            name = ReadQuoted(p);
        } else {
            p.ReadRestOfLine(&name, &fits);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.pop_back();
        }
        // A name that is empty or was too long for the reader is passed over without an error,
        // like a file that does not exist.
        if (!fits || name.empty())
            return;
        // Relative names start from the folder given to Create, also in nested includes; the
        // folder of the including file plays no part.
        MDirectory* folder = name[0] == '/' ? nullptr : m_.folder_.get();
        OPtr<MFile> included(NewMFile(name, folder));
        if (!included->Exists())
            return;
        // The chain counts the description itself, so a limit of n allows n - 1 levels of includes
        // below it. Deeper ones are ignored.
        if (static_cast<int32_t>(chain_.size()) >= kPPDMaxIncludeDepth)
            return;
        const std::string canonical = CanonicalPath(included.get());
        // Only files still being read are compared. If A includes B and B includes A, the inner A
        // is ignored; if A includes B twice in a row, B is read twice and its patch texts and
        // fonts are added twice.
        for (const std::string& open : chain_)
            if (open == canonical)
                return;
        ReadFile(included.get(), true);
    }

    // Handles the rest of one line after its keyword and writes straight into the model. For
    // single values the last line read wins, included files counting at the place of their
    // include; patch texts and fonts add up. An error raised here ends the whole read.
    void RunHandler(Parser& p, int32_t keyword) {
        std::string name, translation;
        bool hasTranslation = false;
        switch (keyword) {
        case kFormatVersion: {
            p.ExpectChar(':');
            const std::string text = ReadQuoted(p);
            size_t end = 0;
            // Only the leading digits and points are converted, so a version text such as "4.3
            // beta" is read as 4.3.
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
                ++end;
            Fixed v = 0;
            TextToValue(std::string_view(text).substr(0, end), &v);
            m_.formatVersion_ = v;
            break;
        }
        case kProduct:
            p.ExpectChar(':');
            m_.product_ = ReadQuoted(p);
            break;
        case kDefaultResolution:
            p.ExpectChar(':');
            ReadDefaultResolution(p);
            break;
        case kColorDevice:
            p.ExpectChar(':');
            // Any word other than "true", in whatever case, means false.
            m_.colorDevice_ = EqualsIgnoringCase(ReadWord(p), "true");
            break;
        case kPatchFile:
        case kORVNTP:
            p.ExpectChar(':');
            // Texts of both keywords are joined in reading order with nothing between them;
            // WritePatch writes the result as one block.
            m_.patch_ += ReadQuoted(p);
            break;
        case kTransfer:
            ReadOption(p, ':', &name, nullptr, nullptr);
            SetText(m_.transfers_, name, ReadQuoted(p));
            break;
        case kDefaultPageSize:
            p.ExpectChar(':');
            ReadOption(p, kParserEndOfLine, &name, nullptr, nullptr);
            m_.defaultPaper_ = name;
            break;
        case kDefaultColorSep: {
            p.ExpectChar(':');
            ReadOption(p, kParserEndOfLine, &name, nullptr, nullptr);
            // The default goes through the same split as the screen lines, so
            // "ProcessBlack.85lpi.600dpi" sets plate 1 and the screen name "85lpi.600dpi". The
            // screen may be described later, since the name is looked up only when it is needed.
            const ScreenOption o = ParseScreenOption(name);
            m_.defaultPlate_ = o.plate;
            m_.defaultScreen_ = o.remainder;
            break;
        }
        case kPageSize:
        case kPageRegion: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            std::string code = ReadQuoted(p);
            PPDPaper& paper = FindOrAddPaper(name, translation, hasTranslation);
            (keyword == kPageSize ? paper.pageSizeCode : paper.pageRegionCode) = std::move(code);
            break;
        }
        case kImageableArea: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            PPDPaper& paper = FindOrAddPaper(name, translation, hasTranslation);
            // The four numbers stand inside one pair of quotes: this call stops behind the opening
            // quote and the one after the numbers passes the closing quote.
            SkipToQuote(p);
            paper.left = p.ReadNumber();
            paper.bottom = p.ReadNumber();
            paper.right = p.ReadNumber();
            paper.top = p.ReadNumber();
            SkipToQuote(p);
            break;
        }
        case kPaperDimension: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            PPDPaper& paper = FindOrAddPaper(name, translation, hasTranslation);
            SkipToQuote(p);
            Fixed width = p.ReadNumber();
            Fixed height = p.ReadNumber();
            // 4 << 16 is version 4.0 in 16.16. For older descriptions a transverse paper given as
            // 792 by 612 is stored as 612 by 792. The version is tested as this line is read, so a
            // *FormatVersion further down has no effect on it.
            if (m_.formatVersion_ < (4 << 16) && IsTransverse(name) && width > height)
                std::swap(width, height);
            paper.width = width;
            paper.height = height;
            SkipToQuote(p);
            break;
        }
        case kVariablePaperSize:
            p.ExpectChar(':');
            m_.variablePaper_ = EqualsIgnoringCase(ReadWord(p), "true");
            break;
        case kScreenFreq:
            p.ExpectChar(':');
            SkipToQuote(p);
            m_.screenFrequency_ = p.ReadNumber();
            SkipToQuote(p);
            break;
        case kScreenProc:
            ReadOption(p, ':', &name, nullptr, nullptr);
            SetText(m_.screenProcs_, name, ReadQuoted(p));
            break;
        case kColorSepScreenAngle:
        case kColorSepScreenFreq: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            int32_t plate = 0;
            // Angle, frequency, spot function and transfer lines for one option meet in the same
            // plate entry, in whatever order they come.
            PPDScreen& screen = FindOrAddScreen(name, translation, hasTranslation, &plate);
            SkipToQuote(p);
            const Fixed v = p.ReadNumber();
            (keyword == kColorSepScreenAngle ? screen.entries[plate].angle : screen.entries[plate].frequency) = v;
            SkipToQuote(p);
            break;
        }
        case kColorSepScreenProc: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            int32_t plate = 0;
            PPDScreen& screen = FindOrAddScreen(name, translation, hasTranslation, &plate);
            screen.entries[plate].spotFunction = ReadQuoted(p);
            break;
        }
        case kColorSepTransfer: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            std::string text = ReadQuoted(p);
            int32_t plate = 0;
            PPDScreen& screen = FindOrAddScreen(name, translation, hasTranslation, &plate);
            screen.entries[plate].transfer = std::move(text);
            break;
        }
        case kInclude:
            ReadInclude(p);
            break;
        case kNickName:
            p.ExpectChar(':');
            m_.nickName_ = DecodeHexSubstrings(ReadQuoted(p));
            break;
        case kFont:
            m_.fonts_.push_back(ReadWord(p));
            break;
        case kORVColorSepTransfer: {
            ReadOption(p, ':', &name, &translation, &hasTranslation);
            const std::string text = ReadQuoted(p);
            int32_t plate = 0;
            // These options name no plate, so one is put in front to let ParseScreenOption treat
            // the whole option as the screen name. The plate it reports is not used, because the
            // text goes to each entry of the screen, replacing transfers read earlier.
            PPDScreen& screen = FindOrAddScreen("ProcessBlack." + name, translation, hasTranslation, &plate);
            for (PPDScreenEntry& entry : screen.entries)
                entry.transfer = text;
            break;
        }
        case kORVScreenProc:
            ReadOption(p, ':', &name, nullptr, nullptr);
            SetText(m_.colorScreenProcs_, name, ReadQuoted(p));
            break;
        case kLanguageLevel: {
            bool quoted = false;
            // The level may stand with or without quotes. Everything before the first digit is
            // skipped, the colon included, and a quote seen on the way means that a closing one
            // must be consumed after the number.
            for (;;) {
                const int32_t c = p.PeekChar();
                if (c == kParserEndOfData)
                    Raise(err::kSyntaxError);
                if (c >= '0' && c <= '9')
                    break;
                if (c == '"')
                    quoted = true;
                p.NextChar();
            }
            int32_t level = 0;
            if (p.NextToken(&level, nullptr, nullptr) != kTokenNumber)
                Raise(err::kSyntaxError);
            m_.languageLevel_ = ClampShort(level);
            if (quoted)
                SkipToQuote(p);
            break;
        }
        case kCustomPageSize: {
            const std::string word = ReadWord(p);
            p.ExpectChar(':');
            std::string code = ReadQuoted(p);
            // This is the flag that *VariablePaperSize sets too, so the later of the two lines
            // decides.
            m_.variablePaper_ = EqualsIgnoringCase(word, "true");
            m_.customPageSize_ = std::move(code);
            break;
        }
        case kParamCustomPageSize: {
            ReadOption(p, ':', &name, nullptr, nullptr);
            int32_t i = -1;
            for (int32_t k = 0; k < 5; ++k)
                if (name == kParamNames[k])
                    i = k;
            if (i < 0)
                Raise(err::kSyntaxError);
            int32_t order = 0;
            if (p.NextToken(&order, nullptr, nullptr) != kTokenNumber)
                Raise(err::kSyntaxError);
            // An order outside the five positions would name no parameter.
            if (order < 1 || order > 5)
                Raise(err::kSyntaxError);
            // The description counts positions from 1, the model from 0.
            const int16_t position = static_cast<int16_t>(order - 1);
            if (m_.paramOrder_[i] != position) {
                m_.paramOrder_[position] = static_cast<int16_t>(i);
                m_.paramOrder_[i] = position;
            }
            p.ReadRestOfLine(nullptr, nullptr);
            break;
        }
        default:
            p.ReadRestOfLine(nullptr, nullptr);
            break;
        }
    }

    // Looks at the parts behind the first point only: "Letter.Transverse" qualifies, a paper
    // called just "Transverse" does not.
    static bool IsTransverse(std::string_view name) {
        size_t dot = name.find('.');
        while (dot != std::string_view::npos) {
            const size_t next = name.find('.', dot + 1);
            const std::string_view part =
                name.substr(dot + 1, next == std::string_view::npos ? std::string_view::npos : next - dot - 1);
            if (EqualsIgnoringCase(part, "transverse"))
                return true;
            dot = next;
        }
        return false;
    }

    PPDParser& m_;
    std::vector<std::string> chain_;
};

// Whether the file is plain or compressed, the result is open and stands at its first byte, and
// the caller has to close it.
OPtr<MStream> OpenPPDStream(MFile* file) {
    if (!file)
        Raise(err::kMemory);
    OPtr<MFileStream> stream(NewFileStream(file));
    try {
        stream->Open(kStreamRead);
    } catch (const ExceptionRec& e) {
        // Each failure to open leaves as err::kMemory, the code ReadFile tests to ignore an
        // include.
        if (e.code() == err::kMemory)
            throw;
        Raise(err::kMemory);
    }
    uint8_t magic[2] = {0, 0};
    int32_t got = 2;
    stream->Read(&got, magic);
    // 1F 8B opens a gzip file. Anything else, a file of fewer than two bytes included, is read as
    // plain text after going back over the bytes just tested.
    if (got < 2 || magic[0] != 0x1F || magic[1] != 0x8B) {
        stream->Seek(0);
        return OPtr<MStream>(stream.get());
    }
    // A gzip file: inflated whole into memory.
    stream->Seek(0);
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format, and check the trailer's checksum.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        stream->Close();
        Raise(err::kMemory);
    }
    std::string out;
    std::vector<uint8_t> in(16384);
    uint8_t piece[16384];
    int status = Z_OK;
    bool damaged = false;
    try {
        // Reading stops when the first gzip stream is complete, so bytes that follow it in the
        // file are ignored.
        while (status != Z_STREAM_END && !damaged) {
            int32_t count = static_cast<int32_t>(in.size());
            stream->Read(&count, in.data());
            // When the file ends too early, status is not Z_STREAM_END, and the test after the
            // loop raises.
            if (count <= 0)
                break;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(count);
            while (z.avail_in > 0 && status != Z_STREAM_END) {
                z.next_out = piece;
                z.avail_out = sizeof piece;
                status = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible with the present buffers, so
                // it is not counted as damage.
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                    damaged = true;
                    break;
                }
                out.append(reinterpret_cast<const char*>(piece), sizeof piece - z.avail_out);
                // The size is tested after each piece, so a small file that inflates enormously is
                // given up at most 16384 bytes past the limit.
                if (out.size() > static_cast<size_t>(kPPDMaxInflatedBytes)) {
                    damaged = true;
                    break;
                }
                // Output space is left over, so inflate is waiting for input; the outer loop reads
                // the next block.
                if (status == Z_BUF_ERROR && z.avail_out != 0)
                    break;
            }
        }
    } catch (...) {
        // Reading may raise, and appending may run out of memory; zlib's state has no owner that
        // would free it, so it is released here.
        inflateEnd(&z);
        stream->Close();
        throw;
    }
    inflateEnd(&z);
    stream->Close();
    if (damaged || status != Z_STREAM_END)
        Raise(err::kSyntaxError);
    const auto length = static_cast<int32_t>(out.size());
    // A single Data object holds at most kMaxDataBytes; longer text goes into a data list.
    // DataStream reads either one.
    OPtr<Object> blob(length <= kMaxDataBytes ? static_cast<Object*>(NewData(length))
                                              : static_cast<Object*>(NewDataList(length)));
    if (length > 0)
        BlobWriteBytes(blob.get(), 0, length, out.data());
    OPtr<DataStream> memory(NewDataStream(blob.get()));
    memory->Open(kStreamRead);
    return OPtr<MStream>(memory.get());
}

PPDParser::~PPDParser() = default;

PPDParser* PPDParser::Create(MFile* file, MDirectory* folder) {
    return NewObjectWith<PPDParser>([&](PPDParser& model) {
        model.file_ = file;
        model.folder_ = folder;
        // The file name serves as nickname until a *NickName line replaces it. A null file gets
        // past this point and raises err::kMemory in OpenPPDStream.
        if (file)
            file->GetName(model.nickName_);
        PPDReader reader(model);
        reader.ReadFile(file);
        // Only the paper named first is tested. It needs a size from *PaperDimension, even if
        // later papers have one.
        if (model.papers_.empty() || model.papers_.front().width <= 0 || model.papers_.front().height <= 0)
            Raise(err::kNoUsablePaper);
    });
}

std::string PPDParser::GetNickName() const {
    return nickName_.substr(0, kPPDNickNameChars);
}

const PPDPaper* PPDParser::FindPaper(std::string_view name) const {
    for (const PPDPaper& paper : papers_)
        if (paper.name == name)
            return &paper;
    return nullptr;
}

const PPDScreen* PPDParser::FindScreen(std::string_view name) const {
    for (const PPDScreen& screen : screens_)
        if (screen.name == name)
            return &screen;
    return nullptr;
}

// Both lists follow the order of papers_, so an index in one fits the other. Either pointer may be
// null. Names are interned whole, while display names are cut to the length an MString can hold.
void PPDParser::GetPaperNames(OPtr<MList>* names, OPtr<MList>* displayNames) const {
    if (names) {
        *names = NewMList();
        for (const PPDPaper& paper : papers_)
            (*names)->Append(MNameIntern(paper.name));
    }
    if (displayNames) {
        *displayNames = NewMList();
        for (const PPDPaper& paper : papers_) {
            OPtr<MString> text(NewMString(paper.displayName.substr(0, kMaxMStringLength)));
            (*displayNames)->Append(text.get());
        }
    }
}

// The lists run in step as in GetPaperNames. The count is returned even when both pointers are
// null.
int32_t PPDParser::GetScreenNames(OPtr<MList>* names, OPtr<MList>* displayNames) const {
    if (names) {
        *names = NewMList();
        for (const PPDScreen& screen : screens_)
            (*names)->Append(MNameIntern(screen.name));
    }
    if (displayNames) {
        *displayNames = NewMList();
        for (const PPDScreen& screen : screens_) {
            OPtr<MString> text(NewMString(screen.displayName.substr(0, kMaxMStringLength)));
            (*displayNames)->Append(text.get());
        }
    }
    return static_cast<int32_t>(screens_.size());
}

MName* PPDParser::GetDefaultScreen() const {
    if (screens_.empty())
        return nullptr;
    // The default named in the description may have no screen lines of its own; the first screen
    // then takes its place. Null is returned only when there are no screens.
    if (FindScreen(defaultScreen_))
        return MNameIntern(defaultScreen_);
    return MNameIntern(screens_.front().name);
}

bool PPDParser::GetPaperRects(std::string_view name, FixedRect* paperRect, FixedRect* imageable) const {
    const PPDPaper* paper = FindPaper(name);
    // An unknown paper leaves both rectangles as they were.
    if (!paper)
        return false;
    if (paperRect)
        *paperRect = FixedRect{0, 0, paper->width, paper->height};
    if (imageable)
        *imageable = FixedRect{paper->left, paper->bottom, paper->right, paper->top};
    return true;
}

void PPDParser::GetScreenInfo(std::string_view name, Fixed* frequency, int32_t* dpi) const {
    const PPDScreen* screen = FindScreen(name);
    // Entry 1 is the one filled by ProcessBlack lines and stands for the whole screen here. An
    // unknown screen gives 0 for both values.
    if (frequency)
        *frequency = screen ? screen->entries[1].frequency : 0;
    if (dpi)
        *dpi = screen ? screen->dpi : 0;
}

Fixed PPDParser::GetScreenAngle(std::string_view name, int32_t plate) const {
    const PPDScreen* screen = FindScreen(name);
    // An angle of 0 is a real setting, so a missing one is marked by kPPDUnset. An unknown screen,
    // a plate out of range or an unset angle falls through to the usual angles: cyan 105, magenta
    // 75, yellow 90 and 45 for everything else.
    if (screen && plate >= 0 && plate < kPPDPlateEntries && screen->entries[plate].angle != kPPDUnset)
        return screen->entries[plate].angle;
    switch (plate) {
    case 2: return 105 << 16;
    case 3: return 75 << 16;
    case 4: return 90 << 16;
    default: return 45 << 16;
    }
}

MDict* PPDParser::CloneScreenProcs() const {
    return NewObjectWith<MDict>([this](MDict& dict) {
        for (const auto& [key, text] : screenProcs_) {
            // Each text is copied into a new string, cut to the MString limit, so changes to the
            // dictionary do not reach the model.
            OPtr<MString> value(NewMString(std::string_view(text).substr(0, kMaxMStringLength)));
            dict.Set(MNameIntern(key), value.get());
        }
    });
}

// The model holds at most one custom screen made here: the first call adds it, later calls change
// its numbers. The exact frequency goes into the entries, the rounded one into lpi.
void PPDParser::SetCustomScreen(int32_t dpi, Fixed frequency) {
    const int16_t lpi = RoundedLpi(frequency);
    const int16_t dots = ClampShort(dpi);
    for (PPDScreen& s : screens_) {
        if (!s.custom)
            continue;
        s.lpi = lpi;
        s.dpi = dots;
        for (PPDScreenEntry& e : s.entries)
            e.frequency = frequency;
        return;
    }
    PPDScreen custom;
    if (!screens_.empty()) {
        // The new screen starts from the first screen's angles, spot functions and transfers; only
        // the frequencies are replaced below. Without any screen the entries keep their initial
        // values.
        for (int32_t i = 0; i < kPPDPlateEntries; ++i)
            custom.entries[i] = screens_.front().entries[i];
    }
    custom.name = ScreenName(lpi, dots, LoadListString(kPPDTextList, kCustomScreenSuffixItem));
    custom.displayName = LoadListString(kPPDTextList, kCustomScreenNameItem);
    custom.custom = 1;
    custom.lpi = lpi;
    custom.dpi = dots;
    for (int32_t i = 0; i < 5; ++i)
        custom.entries[i].frequency = frequency;
    // Entries from 5 on repeat those from 1 on: 5 copies 1, 6 copies 2. This has to follow the
    // loop above so that the copies carry the new frequency.
    for (int32_t i = 5; i < kPPDPlateEntries; ++i)
        custom.entries[i] = custom.entries[i - 4];
    screens_.push_back(std::move(custom));
}

// The name is both input and output: it selects the screen and receives the new interned name on
// success. A null or unknown name returns false and changes nothing.
bool PPDParser::RenameScreen(OPtr<MName>* name, Fixed frequency, int32_t dpi, bool withSuffix) {
    if (!name || !name->get())
        return false;
    const std::string old((*name)->GetText());
    for (PPDScreen& s : screens_) {
        if (s.name != old)
            continue;
        for (PPDScreenEntry& e : s.entries)
            e.frequency = frequency;
        s.dpi = ClampShort(dpi);
        s.lpi = RoundedLpi(frequency);
        // Both numbers must be stored before the name is built from them: a frequency of 84.5 with
        // 600 dpi gives "85lpi.600dpi", followed by the suffix if wanted.
        s.name = ScreenName(s.lpi, s.dpi, withSuffix ? LoadListString(kPPDTextList, kCustomScreenSuffixItem) : "");
        *name = MNameIntern(s.name);
        return true;
    }
    return false;
}

// The pointer goes into screens_ and may become invalid when SetCustomScreen adds a screen.
const PPDScreen* PPDParser::CustomScreen() const {
    for (const PPDScreen& s : screens_)
        if (s.custom)
            return &s;
    return nullptr;
}

void PPDParser::WritePatch(MStream* stream) const {
    Write(stream, kCRLF);
    Write(stream, patch_);
    Write(stream, kCRLF);
}

bool PPDParser::WritePaperFeature(std::string_view name, bool withSize, MStream* stream) const {
    const PPDPaper* paper = FindPaper(name);
    if (!paper)
        return false;
    const std::string pageSize = paper->pageSizeCode.value_or(std::string());
    // Only a paper without any region code borrows the page size code; a region code that was
    // given as an empty string stays empty.
    const std::string pageRegion = paper->pageRegionCode ? *paper->pageRegionCode : pageSize;
    std::string text(kCRLF);
    // The template asks for its operands by character, and the function answers with the text to
    // put in. Characters it does not know give nothing.
    RunPostResource(text, kPostPaperFeature, [&](char c) -> std::string {
        switch (c) {
        case '0': return paper->name;
        case '1': return pageSize;
        case '2': return pageRegion;
        default: return {};
        }
    });
    text += kCRLF;
    if (withSize) {
        const std::string width = PSFixed(paper->width), height = PSFixed(paper->height);
        // This template uses width and height twice each, under different characters.
        RunPostResource(text, kPostPaperSize, [&](char c) -> std::string {
            switch (c) {
            case '0':
            case '4': return width;
            case '1':
            case '3': return height;
            default: return {};
            }
        });
    }
    Write(stream, text);
    return true;
}

void PPDParser::WriteCustomPageSize(Fixed width, Fixed height, Fixed widthOffset, Fixed heightOffset,
                                    int32_t /*unused*/, MStream* stream, bool levelOne) const {
    std::string text(kCRLF);
    // A printer without variable paper gets two line ends and no code.
    if (variablePaper_) {
        const Fixed values[5] = {width, height, widthOffset, heightOffset, 0};
        for (int32_t k = 0; k < 5; ++k) {
            // Position k holds the number of the parameter to write there. With the order 0 to 4,
            // width 612, height 792 and no offsets, the operands are "612.000000 792.000000
            // 0.000000 0.000000 1". Orientation is written as 1 and does not come from values.
            const int16_t param = paramOrder_[k];
            if (param == 4)
                text += " 1";
            else if (param >= 0 && param < 5)
                text += " " + SixDecimals(values[param]);
        }
        text += ' ';
        // The printer's own code wins over the templates, even when it is empty. The level 1
        // template is used if the caller asks for it or the description declares level 1.
        if (customPageSize_)
            text += *customPageSize_;
        else
            RunPostResource(text, levelOne || languageLevel_ == 1 ? kPostCustomPageSizeLevel1 : kPostCustomPageSize);
    }
    text += kCRLF;
    Write(stream, text);
}

// Fills a screen template from one entry. An operand the entry lacks is replaced by a PostScript
// fragment from the resources, so the template still receives something in each of its three
// places.
void PPDParser::WriteEntry(int32_t templateNumber, const PPDScreenEntry& entry, MStream* stream) const {
    std::string text;
    RunPostResource(text, templateNumber, [&](char c) -> std::string {
        std::string operand;
        switch (c) {
        case 'R':
            // A frequency of 0 or less counts as missing, whereas an angle of 0 is written as it
            // is.
            if (entry.frequency > 0)
                return FourDecimals(entry.frequency);
            RunPostResource(operand, kPostCurrentFrequency);
            return operand;
        case 'S':
            if (entry.angle != kPPDUnset)
                return FourDecimals(entry.angle);
            RunPostResource(operand, kPostCurrentAngle);
            return operand;
        case 'T':
            if (entry.spotFunction)
                return *entry.spotFunction;
            RunPostResource(operand, kPostCurrentSpot);
            return operand;
        default:
            return {};
        }
    });
    // The transfer follows the screen code and is left out when the entry has none; the operator
    // template needs the procedure in front of it.
    if (entry.transfer) {
        text += *entry.transfer;
        RunPostResource(text, kPostSetTransfer);
    }
    Write(stream, text);
}

bool PPDParser::WriteScreenSetup(std::string_view name, int32_t plate, const Fixed* angle, bool composite,
                                 MStream* stream) const {
    const PPDScreen* found = nullptr;
    const PPDScreen* byDefault = nullptr;
    // Finds the requested screen and the default in one pass; the first match counts for each.
    for (const PPDScreen& s : screens_) {
        if (!found && s.name == name)
            found = &s;
        if (!byDefault && s.name == defaultScreen_)
            byDefault = &s;
    }
    // The default screen brings its own plate with it, replacing the one the caller asked for.
    if (!found && byDefault) {
        found = byDefault;
        plate = defaultPlate_;
    }
    const auto entryOf = [](const PPDScreen& s, int32_t n) -> const PPDScreenEntry& {
        // A plate outside the entries uses entry 0, so the index stays in range even for a
        // caller's wrong number.
        return s.entries[n >= 0 && n < kPPDPlateEntries ? n : 0];
    };
    if (!composite) {
        if (!found)
            return false;
        // Works on a copy, so the caller's angle applies to this output only and the model keeps
        // its own.
        PPDScreenEntry entry = entryOf(*found, plate);
        if (angle)
            entry.angle = *angle;
        Write(stream, kCRLF);
        WriteEntry(kPostScreenEntry, entry, stream);
        Write(stream, kCRLF);
        return true;
    }
    // The custom screen is tested before the four colour procedures; otherwise a colour device
    // that has them would never get the custom frequency. Composite output uses defaultPlate_ and
    // ignores both the plate and the angle passed in.
    if (found && found->custom) {
        Write(stream, kCRLF);
        WriteEntry(kPostCompositeScreen, entryOf(*found, defaultPlate_), stream);
        Write(stream, kCRLF);
        return true;
    }
    const std::string* cyan = FindText(colorScreenProcs_, "Cyan");
    const std::string* magenta = FindText(colorScreenProcs_, "Magenta");
    const std::string* yellow = FindText(colorScreenProcs_, "Yellow");
    const std::string* black = FindText(colorScreenProcs_, "Black");
    // All four procedures must be present, since the template takes them together. They are
    // written in the order cyan, magenta, yellow, black.
    if (colorDevice_ && cyan && magenta && yellow && black) {
        std::string text(kCRLF);
        for (const std::string* proc : {cyan, magenta, yellow, black}) {
            text += *proc;
            text += kCRLF;
        }
        RunPostResource(text, kPostColorScreen);
        text += kCRLF;
        Write(stream, text);
        return true;
    }
    // Having nothing to write is a success for composite output, so the result is true and the
    // stream is untouched. Only separations report a missing screen with false.
    if (!found || entryOf(*found, defaultPlate_).frequency <= 0)
        return true;
    Write(stream, kCRLF);
    WriteEntry(kPostCompositeScreen, entryOf(*found, defaultPlate_), stream);
    Write(stream, kCRLF);
    return true;
}

bool PPDParser::WriteTransfer(std::string_view name, MStream* stream) const {
    const std::string* text = FindText(transfers_, name);
    if (!text)
        return false;
    std::string out(kCRLF);
    out += *text;
    out += kCRLF;
    // The procedure is written first because the operator in this template works on what stands
    // before it.
    RunPostResource(out, kPostSetTransfer);
    out += kCRLF;
    Write(stream, out);
    return true;
}

}  // namespace iw
