// The Illustrator export: numbers, lines, the flavour table, the header,
// prolog and trailer sections, and the layer loop.

#include "print/AIExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/UString.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace aiexport_detail {

// Null outside tests; CreationDate then takes the time from std::time.
std::time_t (*g_clock)() = nullptr;

// The language string list that both item numbers below index: TitleOf takes the untitled item,
// WriteIllustratorFile the creator item.
constexpr int32_t kStandardNames = 20163;
constexpr int32_t kUntitledItem = 17;
// The creator: the program's name (see print/README.md).
constexpr int32_t kCreatorItem = 26;
constexpr TagId kLayerNameTag = 801;

}  // namespace aiexport_detail

// Passing null puts the system clock back. The pointer is a plain global, so it stays in force for
// every later export until it is set again.
void SetAIClockForTesting(std::time_t (*clock)()) {
    aiexport_detail::g_clock = clock;
}

// Maps a clipboard or file data type name to a flavour code. The comparison is exact and
// case-sensitive; a name that matches none of the tests, the empty one included, gets kAI11 and
// not an error. The two Illustrator 3 names share one code.
int32_t AIFlavourForDataType(std::string_view t) {
    if (t == "DataTypePhotoshop3")
        return aiflavour::kPhotoshop3;
    if (t == "DataTypeAICB")
        return aiflavour::kAICB;
    if (t == "DataTypeIllustrator7")
        return aiflavour::kAI7;
    if (t == "DataTypeIllustrator5")
        return aiflavour::kAI5;
    if (t == "DataTypeIllustrator3" || t == "DataTypeIllustrator3E")
        return aiflavour::kAI3;
    if (t == "DataTypeIllustrator88")
        return aiflavour::kAI88;
    return aiflavour::kAI11;
}

// Prints at most four decimals, drops trailing zeros and ends with one blank, so that operands can
// be joined without separators: 12.5 gives "12.5 ", 3 gives "3 ". std::to_chars ignores the
// locale, so the decimal sign stays a point.
std::string FormatAINumberDouble(double v) {
    // Infinity and NaN would print as words, which are not PostScript numbers.
    if (!std::isfinite(v))
        v = 0;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    // Fixed notation of a huge double needs more than the 64 bytes of the buffer; such a value is
    // written as 0.
    if (ec != std::errc())
        return "0 ";
    std::string s(buffer, end);
    // Zeros are stripped only behind a decimal point, since otherwise 100 could shrink to 1. The
    // point itself goes when no decimals are left.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A small negative value rounds to "-0.0000", which the stripping above leaves as "-0".
    if (s == "-0")
        s = "0";
    s += ' ';
    return s;
}

std::string FormatAINumber(Fixed v) {
    return FormatAINumberDouble(FixedToDouble(v));
}

// Rounds to the nearest whole point with halves going up, for negative values too: 2.5 gives 3 and
// -2.5 gives -2.
int32_t RoundAIPoint(Fixed v) {
    return static_cast<int32_t>(std::floor(FixedToDouble(v) + 0.5));
}

// Keeps the four scale and skew slots from being so small that they vanish in the text. The flags
// tell whether the slots hold float bits or fixed numbers, and each case has its own threshold.
// The translation is left alone, and the caller's matrix is not changed.
FixedMatrix SanitizeAIMatrix(const FixedMatrix& in) {
    FixedMatrix m = in;
    const bool isFloat = (m.flags & kMtxFloat) != 0;
    // A slot that is exactly zero stays zero here; a non-zero one nearer to zero than the
    // threshold moves out to it with its sign kept. As floats, -0.0004 becomes -0.001, which four
    // decimals can still show.
    auto fix = [&](int32_t& slot) {
        if (isFloat) {
            const float v = MtxBitsFloat(slot);
            if (v != 0 && std::fabs(v) < 0.001f)
                slot = MtxFloatBits(v < 0 ? -0.001f : 0.001f);
        } else if (slot != 0 && std::abs(slot) < 66) {
            slot = slot < 0 ? -66 : 66;
        }
    };
    fix(m.a), fix(m.b), fix(m.c), fix(m.d);
    // Float slots are compared as numbers and not as bits, because negative zero has bits that are
    // not all zero.
    auto zero = [&](int32_t slot) { return isFloat ? MtxBitsFloat(slot) == 0.0f : slot == 0; };
    const int32_t least = isFloat ? MtxFloatBits(0.001f) : 66;
    // When b or c is zero the determinant is just a times d, so a zero a, or failing that a zero
    // d, is raised to the least value. For example a = 1, b = c = d = 0 gets d = 0.001. With both
    // b and c non-zero, as in a quarter turn, a and d may stay zero.
    if (!(!zero(m.b) && !zero(m.c))) {
        if (zero(m.a))
            m.a = least;
        else if (zero(m.d))
            m.d = least;
    }
    return m;
}

// Gives the six numbers in PostScript's bracket form; the identity comes out as "[1 0 0 1 0 0]".
std::string FormatAIMatrix(const FixedMatrix& matrix) {
    const FixedMatrix m = SanitizeAIMatrix(matrix);
    const bool isFloat = (m.flags & kMtxFloat) != 0;
    auto value = [&](int32_t slot) {
        return isFloat ? FormatAINumberDouble(MtxBitsFloat(slot)) : FormatAINumber(slot);
    };
    std::string s = "[";
    s += value(m.a) + value(m.b) + value(m.c) + value(m.d) + value(m.tx) + value(m.ty);
    // The last number ends in a blank, which the closing bracket overwrites. This relies on
    // FormatAINumberDouble ending its text with a blank on every path.
    s.back() = ']';
    return s;
}

// Wide names are converted to code page 1252 and byte strings taken as they are. An object of
// neither kind gives an empty string, which WriteLayers reads as a layer without a name.
std::string AINameText(Object* name) {
    if (auto* u = ObjectCast<UString>(name))
        return ToAnsiBytes(u->GetWText());
    if (auto* s = ObjectCast<MString>(name))
        return std::string(s->GetText());
    return {};
}

// Makes text fit for a PostScript string between parentheses, using printable ASCII only. The
// surrounding parentheses are not added; the templates carry them.
std::string EscapeAIString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Char may be signed; without the cast, bytes from 128 up would be negative and fall into
        // the range below 32.
        const auto b = static_cast<uint8_t>(ch);
        // These bytes become a backslash and exactly three octal digits, so a digit that follows
        // in the text cannot be read as part of the code: 0xE9 gives \351. The caret, which marks
        // keys in the line templates, is written as \136.
        if (b < 32 || b == 127 || b >= 128 || ch == '^') {
            char oct[5] = {'\\', char('0' + ((b >> 6) & 7)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7)), 0};
            out += oct;
        } else if (ch == '(' || ch == ')' || ch == '\\') {
            out += '\\';
            out += ch;
        } else {
            out += ch;
        }
    }
    return out;
}

// Converts UTF-16 to code page 1252, one byte for each code unit. A character the page lacks
// becomes a question mark, and one outside the basic plane becomes two, one for each surrogate.
std::string ToAnsiBytes(std::u16string_view text) {
    // The characters of 0x80..0x9F in code page 1252.
    static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // In these two ranges the code page and Unicode agree, so the unit is the byte. The units
        // 0x80 to 0x9F are left to the table, which does not hold them, and they end as question
        // marks.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        // The position in the table gives the byte: 0x2019 stands at index 18 and becomes 0x92. A
        // zero entry marks a byte with no character.
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c && c != 0)
                byte = static_cast<char>(0x80 + i);
        out += byte;
    }
    return out;
}

// Ends the line with carriage return and line feed whatever the platform. The length goes to Write
// by address, hence the local variable.
void WriteAILine(MStream* stream, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    auto count = static_cast<int32_t>(line.size());
    stream->Write(&count, line.data());
}

// Replaces each caret and the character after it with the provider's text for that character, then
// writes the line. Inserted text is not scanned again, so a caret in it does no harm. A caret at
// the very end, or one met with an empty provider, is copied as it stands.
void WriteAITemplateLine(MStream* stream, std::string_view templ, const AIValueProvider& provider) {
    std::string line;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '^' && i + 1 < templ.size() && provider) {
            line += provider(templ[i + 1]);
            ++i;
        } else {
            line += templ[i];
        }
    }
    WriteAILine(stream, line);
}

namespace aiexport_detail {

using Lines = std::vector<const char*>;

// Falls back to the untitled item of the string list when there is no file or its name is empty,
// so the title comment has text to show as long as the list does.
std::string TitleOf(MFile* file) {
    if (file) {
        std::string name;
        file->GetName(name);
        if (!name.empty())
            return name;
    }
    return LoadLanguageListString(kStandardNames, kUntitledItem);
}

std::string CreationDate() {
    std::time_t now = g_clock ? g_clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library's ctime form, written by hand so that the locale has no
    // say: "Thu Jan  1 00:00:00 2027", its newline turned into a blank.
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    // The remainders keep the indexes inside the name tables. The blank at the end stands where
    // ctime has its newline, and %2d pads a one-digit day with a blank.
    std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d ", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return buffer;
}

// Turns the first unit handler's code into the value of the ruler units comment. Without a header
// or a handler the code is 0, which gives 2.
int32_t RulerUnits(IWDocHeader* header) {
    MList* units = header ? header->GetUnitHandlers() : nullptr;
    auto* handler = units && units->Count() > 0 ? ObjectCast<UnitHandler>(units->At(0)) : nullptr;
    int16_t code = handler ? handler->GetUnits() : 0;
    // Code 8 is a custom unit, which has no value of its own in the file; its base unit is used
    // instead. A custom unit built on code 4 thus gives 1.
    if (code == 8 && handler) {
        CustomUnit unit;
        handler->GetCustomUnit(&unit);
        code = unit.base;
    }
    if (code == 2 || code == 3)
        return 0;
    if (code == 4)
        return 1;
    return 2;
}

// Answers the keys of the header templates. It holds a pointer to the context and reads it at each
// call, so the context must outlive it and have its rectangles, origin and resolution settled
// before the first section is written.
struct HeaderValues {
    AIExportContext* ctx;
    std::string title, date, creator;
    FixedRect bounds = kEmptyFixedRect;
    int32_t units = 2;

    std::string operator()(char key) const {
        const AIExportContext& c = *ctx;
        const int32_t cx = RoundAIPoint(c.templateCentre.x), cy = RoundAIPoint(c.templateCentre.y);
        switch (key) {
        case '0': return EscapeAIString(title);
        case '1': return date;
        case '2': return creator;
        case '3': {
            // An inverted box, or one without extent in both directions, falls back to the
            // template centre. A box flat in one direction only, such as a straight horizontal
            // line, is still used.
            if (bounds.x1 < bounds.x0 || bounds.y1 < bounds.y0 || (bounds.x1 <= bounds.x0 && bounds.y1 <= bounds.y0))
                return (*this)('4');
            // The sides are taken relative to the origin and rounded outwards so that the whole
            // numbers enclose the artwork: 10.2 to 20.1 becomes 10 to 21.
            const double l = std::floor(FixedToDouble(bounds.x0 - c.origin.x));
            const double b = std::floor(FixedToDouble(bounds.y0 - c.origin.y));
            const double r = std::ceil(FixedToDouble(bounds.x1 - c.origin.x));
            const double t = std::ceil(FixedToDouble(bounds.y1 - c.origin.y));
            return std::to_string(int64_t(l)) + " " + std::to_string(int64_t(b)) + " " +
                   std::to_string(int64_t(r)) + " " + std::to_string(int64_t(t));
        }
        case '4':
            // A box without extent, the centre point given twice.
            return std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(cx) + " " +
                   std::to_string(cy);
        case '5':
            // Mirrors the corner 30 31 through the template centre. For the centre 306 396 this
            // gives "30 31 582 761".
            return "30 31 " + std::to_string(2 * cx - 30) + " " + std::to_string(2 * cy - 31);
        case '6': return "0 0";
        case '7':
            // Left, top, right, bottom, relative to the page: a 612 by 792 page gives "0 792 612
            // 0".
            return "0 " + std::to_string(RoundAIPoint(c.pageRect.y1 - c.pageRect.y0)) + " " +
                   std::to_string(RoundAIPoint(c.pageRect.x1 - c.pageRect.x0)) + " 0";
        case '8': {
            const std::string b = std::to_string(RoundAIPoint(c.bleed));
            return b + " " + b + " " + b + " " + b;
        }
        case '9':
            return std::to_string(RoundAIPoint(c.pageRect.x1 - c.pageRect.x0)) + " " +
                   std::to_string(RoundAIPoint(c.pageRect.y1 - c.pageRect.y0));
        case 'A': return std::to_string(c.resolution);
        case 'B': return std::to_string(units);
        default: return {};
        }
    }
};

// Picks the opening comment lines for the format code: 0 and 1 share a layout, 2 and 3 share
// another, 4 has its own, and any other code gets the oldest. The lines are templates whose keys
// HeaderValues fills. The comment block is left open, since the colour and font comments follow
// and Section1 closes it.
Lines Section0(const AIExportContext& c) {
    Lines l = {"%!PS-Adobe-3.0", "%%Creator: ^2", "%%Title: (^0)", "%%CreationDate: (^1)",
               "%%DocumentProcessColors: Black"};
    if (c.code == 0 || c.code == 1) {
        if (c.code == 0)
            l.insert(l.end(), {"%%DocumentNeededResources: procset procset Adobe_level2_AI5 1.2 0",
                               "%%+ procset Adobe_typography_AI5 1.0 1", "%%+ procset Adobe_ColorImage_AI6 1.1 0",
                               "%%+ procset Adobe_Illustrator_AI5 1.2 0", "%%+ procset Adobe_cshow 2.0 8"});
        else
            l.insert(l.end(), {"%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0",
                               "%%+ procset Adobe_IllustratorA_AI5 1.0 0", "%%+ procset Adobe_typography_AI5 1.0 0"});
        l.insert(l.end(), {"%%+ procset Adobe_screens_AI5 1.0 0", "%%BoundingBox: ^3", "%AI3_TemplateBox: ^4",
                           "%AI3_TileBox: ^5", "%AI3_DocumentPreview: None", "%AI3_ColorUsage: Color"});
        if (c.code == 0)
            l.push_back("%AI7_ImageSettings: 0");
        l.insert(l.end(), {"%AI5_ArtSize: ^9", "%AI5_ArtFlags: 0 0 0 1 0 0", "%AI5_TargetResolution: ^A",
                           "%AI5_RulerUnits: ^B", c.code == 0 ? "%AI5_FileFormat 3" : "%AI5_FileFormat 1.1"});
        return l;
    }
    if (c.code == 2 || c.code == 3) {
        // The short form names no needed procsets, because Section1 then defines a few operators
        // itself and Section2 has nothing to terminate.
        if (c.shortProlog)
            l.push_back("%AI5_FileFormat 1.1");
        else
            l.insert(l.end(), {"%%DocumentNeededResources: procset Adobe_packedarray 2.0 0",
                               "%%+ procset Adobe_cmykcolor 1.1 0", "%%+ procset Adobe_cshow 1.1 0",
                               "%%+ procset Adobe_customcolor 1.0 0", "%%+ procset Adobe_typography_AI3 1.0 0",
                               "%%+ procset Adobe_IllustratorA_AI3 1.0 0", "%%+ procset Adobe_pattern_AI3 1.0 0",
                               "%%+ procset Adobe_Illustrator88 1.0 0"});
        l.insert(l.end(), {"%%BoundingBox: ^3", "%AI3_TemplateBox: ^4", "%AI3_TileBox: ^5",
                           "%AI3_DocumentPreview: None", "%%PageOrigin:^6", "%%AI3_PaperRect:^7", "%%AI3_Margin:^8",
                           "%%ColorUsage: Color"});
        return l;
    }
    // From here on the older formats announce version 2.0 of the structuring conventions; the
    // other four opening lines stay.
    l[0] = "%!PS-Adobe-2.0";
    if (c.code == 4) {
        l.insert(l.end(), {"%%DocumentProcSets: Adobe_packedarray 1.0 0", "%%DocumentProcSets: Adobe_cmykcolor 1.1 0",
                           "%%DocumentProcSets: Adobe_cshow 1.1 0", "%%DocumentProcSets: Adobe_customcolor 1.0 0",
                           "%%DocumentProcSets: Adobe_Illustrator881 1.19 0", "%%BoundingBox:^3", "%%TemplateBox:^4",
                           "%%TileBox:^5", "%%DocumentPreview: None", "%%PageOrigin:^6", "%%ColorUsage: Color"});
        return l;
    }
    l.insert(l.end(), {"%%DocumentProcSets: Adobe_Illustrator_1.1 1 0", "%%BoundingBox:^3", "%%TemplateBox:^4",
                       "%%TileBox:^5", "%%PageOrigin:^6", "%%DocumentPreview: None"});
    return l;
}

// Closes the header comments, writes the prolog and opens the setup, which it leaves open: the
// caller adds font encodings and patterns and then writes %%EndSetup. Each procset initialized
// here needs its terminate line in Section2 under the same conditions, so change the two together.
Lines Section1(const AIExportContext& c) {
    Lines l = {"%%EndComments"};
    if (c.code == 0 || c.code == 1) {
        l.push_back("%%BeginProlog");
        if (c.code == 0)
            l.insert(l.end(), {"%%IncludeResource: procset procset Adobe_level2_AI5 1.2 0",
                               "%%IncludeResource: Adobe_typography_AI5 1.0 1",
                               "%%IncludeResource: Adobe_ColorImage_AI6 1.1 0",
                               "%%IncludeResource: Adobe_Illustrator_AI5 1.2 0", "%%IncludeResource: Adobe_cshow 2.0 8"});
        else
            l.insert(l.end(), {"%%IncludeResource: procset Adobe_level2_AI5 1.0 0",
                               "%%IncludeResource: procset Adobe_IllustratorA_AI5 1.0 0",
                               "%%IncludeResource: procset Adobe_typography_AI5 1.0 0"});
        l.insert(l.end(), {"%%IncludeResource: procset Adobe_screens_AI5 1.0 0", "%%EndProlog", "%%BeginSetup",
                           "Adobe_level2_AI5 /initialize get exec"});
        if (c.code == 0)
            l.push_back("Adobe_cshow /initialize get exec");
        l.push_back("Adobe_IllustratorA_AI5_vars Adobe_IllustratorA_AI5 Adobe_typography_AI5 /initialize get exec");
        if (c.code == 0)
            l.push_back("Adobe_ColorImage_AI6 /initialize get exec");
        l.insert(l.end(), {"Adobe_screens_AI5 /initialize get exec", "Adobe_IllustratorA_AI5 /initialize get exec"});
        return l;
    }
    if (c.code == 2 || c.code == 3) {
        l.push_back("%%BeginProlog");
        // The short prolog puts a handful of text operator definitions in place of the procset
        // includes and returns before any initialize line.
        if (c.shortProlog) {
            l.insert(l.end(), {"/z {0 To Ta pop pop Tf} def", "/e {aload pop 0 Tp TP 0 Tr} def",
                               "/a {aload pop 0 Tp TP 1 Tr} def", "/r {aload pop 0 Tp TP 2 Tr} def",
                               "/t {Tx pop} def", "/T {TO} def", "%%EndProlog", "%%BeginSetup"});
            return l;
        }
        l.insert(l.end(), {"%%IncludeResource: procset Adobe_packedarray 2.0 0", "Adobe_packedarray /initialize get exec",
                           "%%IncludeResource: procset Adobe_cmykcolor 1.1 0", "%%IncludeResource: procset Adobe_cshow 1.1 0",
                           "%%IncludeResource: procset Adobe_customcolor 1.0 0",
                           "%%IncludeResource: procset Adobe_typography_AI3 1.0 0",
                           "%%IncludeResource: procset Adobe_IllustratorA_AI3 1.0 0",
                           "%%IncludeResource: procset Adobe_pattern_AI3 1.0 0",
                           "%%IncludeResource: procset Adobe_Illustrator88 1.0 0", "%%EndProlog", "%%BeginSetup",
                           "Adobe_cmykcolor /initialize get exec", "Adobe_cshow /initialize get exec",
                           "Adobe_customcolor /initialize get exec", "Adobe_typography_AI3 /initialize get exec",
                           "Adobe_IllustratorA_AI3 /initialize get exec", "Adobe_pattern_AI3 /initialize get exec",
                           "Adobe_Illustrator88 /initialize get exec"});
        return l;
    }
    if (c.code == 4) {
        l.insert(l.end(), {"%%EndProlog", "%%BeginSetup", "Adobe_packedarray /initialize get exec",
                           "Adobe_cmykcolor /initialize get exec", "Adobe_cshow /initialize get exec",
                           "Adobe_customcolor /initialize get exec", "Adobe_Illustrator881 /initialize get exec"});
        return l;
    }
    l.insert(l.end(), {"%%EndProlog", "%%BeginSetup", "Adobe_Illustrator_1.1 begin"});
    return l;
}

// Undoes Section1: the procsets are terminated in the reverse of the order in which they were
// initialized, as they build on one another. For code 4, Adobe_packedarray is initialized first
// and terminated last.
Lines Section2(const AIExportContext& c) {
    if (c.code == 0 || c.code == 1) {
        Lines l = {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                   "Adobe_IllustratorA_AI5 /terminate get exec", "Adobe_screens_AI5 /terminate get exec"};
        if (c.code == 0)
            l.push_back("Adobe_ColorImage_AI6 /terminate get exec");
        l.push_back("Adobe_typography_AI5 /terminate get exec");
        if (c.code == 0)
            l.push_back("Adobe_cshow /terminate get exec");
        l.insert(l.end(), {"Adobe_level2_AI5 /terminate get exec", "%%EOF"});
        return l;
    }
    if (c.code == 2 || c.code == 3) {
        Lines l = {"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer"};
        // With the short prolog no procset was initialized, so none is terminated.
        if (!c.shortProlog)
            l.insert(l.end(), {"Adobe_Illustrator88 /terminate get exec", "Adobe_pattern_AI3 /terminate get exec",
                               "Adobe_IllustratorA_AI3 /terminate get exec", "Adobe_typography_AI3 /terminate get exec",
                               "Adobe_customcolor /terminate get exec", "Adobe_cshow /terminate get exec",
                               "Adobe_cmykcolor /terminate get exec", "Adobe_packedarray /terminate get exec"});
        l.push_back("%%EOF");
        return l;
    }
    if (c.code == 4)
        return {"%%PageTrailer", "%%Trailer", "Adobe_Illustrator881 /terminate get exec",
                "Adobe_customcolor /terminate get exec", "Adobe_cshow /terminate get exec",
                "Adobe_cmykcolor /terminate get exec", "Adobe_packedarray /terminate get exec", "%%EOF"};
    return {"%%Trailer", "_E end", "%%EOF"};
}

// The reference wrapper keeps the provider from copying the HeaderValues, with its strings, for
// every line.
void WriteSection(AIExportContext& ctx, const Lines& lines, const HeaderValues& values) {
    for (const char* line : lines)
        WriteAITemplateLine(ctx.stream, line, std::cref(values));
}

// Tells whether a box touches the rectangle; sharing just an edge counts.
bool Meets(const FixedRect& box, const FixedRect& rect) {
    FixedRect b = box;
    // A box without width or height, such as that of a straight line, is widened by one unit on
    // both sides, so a vertical line half a unit outside the edge still meets the rectangle.
    if (b.x1 <= b.x0)
        b.x0 -= kFixedOne, b.x1 += kFixedOne;
    if (b.y1 <= b.y0)
        b.y0 -= kFixedOne, b.y1 += kFixedOne;
    return !(b.x1 < rect.x0 || b.x0 > rect.x1 || b.y1 < rect.y0 || b.y0 > rect.y1);
}

bool OwnedByContext(Element*) {
    // Every element reached through the document's own layers belongs to
    // it; elements of master-page instances are reached through their
    // instance.
    return true;
}

// Walks down from an element and writes the selected ones. A selected element is written whole and
// its children are not visited, so a child selected along with its group is not written twice. An
// unselected element adds nothing itself, only its selected descendants.
void WriteSelected(Element* element, AIExportContext& ctx) {
    if (std::find(ctx.selection.begin(), ctx.selection.end(), element) != ctx.selection.end()) {
        FixedMatrix toPage = kIdentityMatrix;
        Element* parent = element->GetParentElement();
        // A nested element is written without its parents, so the parent's matrix has to be put
        // before the context's. Directly on a layer there is none to add, and the identity stays.
        if (parent && !parent->IsKindOf(classid::kLayer))
            parent->GetMatrix(&toPage, nullptr, true);
        const FixedMatrix saved = ctx.matrix;
        FixedMatrix m = ctx.matrix;
        MtxConcat(toPage, m);
        ctx.matrix = m;
        // The matrix is put back on both ways out, because the elements written after this one
        // start from it.
        try {
            WriteAIElement(element, ctx);
        } catch (...) {
            ctx.matrix = saved;
            throw;
        }
        ctx.matrix = saved;
        return;
    }
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (Element* child = element->GetElem(i))
            WriteSelected(child, ctx);
}

void WriteLayers(AIExportContext& ctx) {
    MList* layers = ctx.block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsPagesLayer())
            continue;
        const bool layered = ctx.code == 0 || ctx.code == 1;
        // These formats have no layer records in which to mark a layer hidden or in the
        // background, so such layers are left out. Codes 0 and 1 write them all and carry their
        // state in the Lb line.
        if (!layered && !(layer->IsVisible() && layer->IsForeground()))
            continue;
        const std::string name = AINameText(layer->GetName());
        if (layered) {
            WriteAILine(ctx.stream, "%AI5_BeginLayer");
            const bool locked = (layer->GetFlags() & kElemLocked) != 0;
            // The keys are visible, unlocked and foreground, in that order. The third is inverted
            // from the lock flag: a visible, locked foreground layer gives "1 1 0 1" at the start.
            WriteAITemplateLine(ctx.stream, "^1 1 ^2 ^3 0 0 0 79 128 255 Lb", [&](char k) -> std::string {
                if (k == '1')
                    return layer->IsVisible() ? "1" : "0";
                if (k == '2')
                    return locked ? "0" : "1";
                if (k == '3')
                    return layer->IsForeground() ? "1" : "0";
                return {};
            });
            WriteAITemplateLine(ctx.stream, "(^0) Ln", [&](char k) { return k == '0' ? EscapeAIString(name) : ""; });
            WriteAITemplateLine(ctx.stream, "^A Ar",
                                [&](char k) { return k == 'A' ? std::to_string(ctx.resolution) : std::string(); });
        } else if (!name.empty()) {
            // Without layer records the name survives as a note. The key puts in the leading
            // percent signs, so PostScript readers take the line for a comment: "%%IW3_Note:
            // (Name) FL".
            WriteAITemplateLine(ctx.stream, "^0 (^9) FL", [&](char k) -> std::string {
                if (k == '0')
                    return "%%IW3_Note:";
                if (k == '9')
                    return EscapeAIString(name);
                return {};
            });
        }
        const bool guides = layer->IsGuidesLayer() && ctx.code <= 3;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            // Checked before each element, so that a long layer can be stopped midway. The raise
            // leaves through WriteIllustratorFile, whose locals are cleaned up on the way.
            if (CheckUserAbort())
                Raise(0);
            Element* e = layer->GetElem(k);
            if (!e || !OwnedByContext(e))
                continue;
            // In a document of several pages only elements that meet the export rectangle are
            // written, and one without a bounding box is skipped. With a single page, within a
            // tile, or for the clipboard, whose page count is set to 1, elements off the page are
            // written too.
            if (ctx.pageCount >= 2 && !ctx.inTile) {
                FixedRect box{};
                if (!e->GetBBox(1, &box) || !Meets(box, ctx.exportRect))
                    continue;
            }
            // Guide mode covers just this one call and is switched off on an error as well, so it
            // cannot leak into ordinary artwork. This branch comes first, so the selection is not
            // consulted for guides.
            if (guides) {
                ctx.guideMode = true;
                try {
                    WriteAIElement(e, ctx);
                } catch (...) {
                    ctx.guideMode = false;
                    throw;
                }
                ctx.guideMode = false;
            } else if (ctx.selectionOnly) {
                WriteSelected(e, ctx);
            } else {
                WriteAIElement(e, ctx);
            }
        }
        if (layered) {
            WriteAILine(ctx.stream, "LB");
            WriteAILine(ctx.stream, "%AI5_EndLayer--");
        }
    }
}

// Runs at the end of an export, also when an error passes.
struct ExportFlagsReset {
    ~ExportFlagsReset() { SetIllustratorEscapeMode(false); }
};

}  // namespace aiexport_detail

// Takes either the document header or the DocMan that has it, and raises bad data when neither a
// header, a stream nor a block can be had. The context is settled first, then usage is collected,
// and only then is text written, because the header comments already name the colours and fonts. A
// null page means the first one.
void WriteIllustratorFile(Object* document, MStream* stream, MFile* file, Object* page, int32_t code) {
    using namespace aiexport_detail;
    auto* header = ObjectCast<IWDocHeader>(document);
    if (!header) {
        if (auto* doc = ObjectCast<DocMan>(document))
            header = doc->GetHeader();
    }
    if (!header || !stream)
        Raise(err::kBadData);
    AIExportContext ctx;
    ctx.stream = stream;
    ctx.header = header;
    ctx.block = ObjectCast<Block>(header->GetBlock());
    if (!ctx.block)
        Raise(err::kBadData);
    ctx.code = code;
    ctx.defaultColor = ctx.block->GetBlack();
    // A preference that does not exist counts as 2; testing for it first keeps a stored 0 apart
    // from a missing value.
    auto conversion = [](const char* name) { return GetPrefValue(name) ? GetPrefInteger(name) : 2; };
    if (code == 0)
        ctx.colorConversion = conversion("Ill7ColorConversionType");
    else if (code == aiflavour::kAICB)
        ctx.colorConversion = conversion("DragColorConversionType");
    const int32_t resolution = GetTagInt(header, tag::kHeaderShortA);
    ctx.resolution = resolution > 0 ? resolution : 800;
    MList* pages = header->GetPageList();
    ctx.pageCount = pages ? pages->Count() : 0;
    if (!page && pages && pages->Count() > 0)
        page = pages->At(0);
    if (page) {
        ctx.pageRect = PageGetRect(page);
        // One call gives two results: the bleed is returned and the export rectangle is filled in.
        ctx.bleed = PageGetBleedRect(page, &ctx.exportRect);
        ctx.origin = FixedPoint{GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY)};
    } else {
        // With no page at all, a US Letter sheet in points serves as page and export area.
        ctx.pageRect = FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
        ctx.exportRect = ctx.pageRect;
    }
    FixedRect artwork = kEmptyFixedRect;
    ctx.block->GetElementBounds(true, true, true, &artwork, nullptr);
    if (code == aiflavour::kAICB) {
        // For the clipboard the artwork itself becomes the page, with its lower left corner as
        // origin. An inverted box keeps the page's rectangles.
        if (artwork.x1 >= artwork.x0 && artwork.y1 >= artwork.y0) {
            ctx.exportRect = artwork;
            ctx.pageRect = artwork;
            ctx.origin = FixedPoint{artwork.x0, artwork.y0};
        }
        ctx.bleed = 0;
        ctx.pageCount = 1;
    }
    // Has to follow the clipboard case above, which may move the origin. With the origin at 100,
    // 50 everything shifts by -100, -50.
    MtxSetTranslate(ctx.matrix, -ctx.origin.x, -ctx.origin.y);
    // A fixed centre, the middle of 612 by 792; the other formats use the middle of the export
    // rectangle relative to the origin.
    if (code == 2 || code == 3 || code == aiflavour::kAICB)
        ctx.templateCentre = FixedPoint{306 * kFixedOne, 396 * kFixedOne};
    else
        ctx.templateCentre = FixedPoint{(ctx.exportRect.x0 + ctx.exportRect.x1) / 2 - ctx.origin.x,
                                        (ctx.exportRect.y0 + ctx.exportRect.y1) / 2 - ctx.origin.y};
    // The clipboard flavour is written as format 2 from here on. Both the context's code and the
    // local one change, so every test for kAICB has to stand above this point; later code looks at
    // ctx.clipboard.
    if (code == aiflavour::kAICB) {
        ctx.shortProlog = !GetPrefBool("Photoshop4RGBPaste");
        ctx.clipboard = true;
        ctx.code = code = 2;
    }
    ctx.oldFormat = code == 4 || code == 5;
    // Declared before the mode is switched on, so that an error from any later step resets it.
    // Being declared before the emitter, it is also destroyed after it.
    ExportFlagsReset reset;
    SetIllustratorEscapeMode(true);
    OPtr<PSEmitter> emitter(PSEmitter::Create(stream, ctx.block, &ctx.exportRect, static_cast<int16_t>(ctx.resolution),
                                              1, kPSIllustrator | 0x8 | kPSColorDevice));
    if (!emitter)
        Raise(err::kMemory);
    // The context only borrows the emitter, which lives until this function returns.
    ctx.emitter = emitter.get();
    stream->Seek(0);

    // The colours and fonts the written elements use.
    FixedRect collected = ctx.exportRect;
    // Must run before the header is written, since the plates and colours found here decide the
    // comments below. It gets a copy of the export rectangle by address, so ctx.exportRect keeps
    // its value for WriteLayers.
    ctx.block->CollectPSUsage(ctx.emitter, &collected, 0);
    std::vector<std::string> fonts;
    std::vector<bool> trueType;
    CollectAIFonts(ctx, &fonts, &trueType);

    HeaderValues values{&ctx, TitleOf(file), CreationDate(), LoadLanguageListString(kStandardNames, kCreatorItem), artwork,
                        RulerUnits(header)};
    WriteSection(ctx, Section0(ctx), values);
    // Any of the four lowest plate bits adds this line after the one for black that Section0 has
    // written.
    if (ctx.emitter->GetPlatesUsed() & 0x0F)
        WriteAILine(stream, "%%DocumentProcessColors: Cyan Magenta Yellow Black");
    WriteAIColorComments(ctx);
    WriteAIFontComments(ctx, fonts);
    WriteSection(ctx, Section1(ctx), values);
    WriteAIFontEncodings(ctx, fonts, trueType);
    WriteAIPatternDefinitions(ctx);
    WriteAILine(stream, "%%EndSetup");
    // The emitter's state goes back to a page's defaults with the default
    // colour. Their text is the printer's PostScript (setlinewidth ...),
    // which an Illustrator file does not carry: it goes to a scratch
    // stream, and the colours are marked stale so that the first fill and
    // stroke write theirs.
    {
        Object* defaults = ctx.defaultColor;
        ctx.emitter->SetStream(nullptr);
        try {
            ctx.emitter->SetState(kPSDefaults, &defaults);
        } catch (...) {
            ctx.emitter->SetStream(stream);
            throw;
        }
        ctx.emitter->SetStream(stream);
        ctx.emitter->InvalidateState();
    }
    if (code != 5)
        WriteAILine(stream, "0 A 0 O 0 R");
    // Selection-only export.
    if (GetTagInt(header, tag::kHeaderViewFlags) & 0x4000) {
        // The selection is that of the current document manager, and entries that are not elements
        // are passed over.
        if (DocMan* doc = GetCurrentDocMan()) {
            List* selection = doc->GetSelection();
            for (int32_t i = 0; selection && i < selection->Count(); ++i)
                if (auto* e = ObjectCast<Element>(selection->At(i)))
                    ctx.selection.push_back(e);
        }
        // An empty selection leaves this off, and the whole document is exported.
        ctx.selectionOnly = !ctx.selection.empty();
    }
    WriteLayers(ctx);
    WriteSection(ctx, Section2(ctx), values);
}

}  // namespace iw
