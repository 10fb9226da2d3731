// The least form of a paragraph's line output, until the line painting and
// the line PostScript writer of the paragraph land: a placed line's
// characters drawn run by run at the positions line placement gives them
// (alignment, letter and word additions), in the run's font and fill
// colour, and written to PostScript as one findfont/scalefont and one
// awidthshow per run. Kerning inside a run, scales, baseline shift, tab
// leaders, inline graphics and text effects are left to the full forms.

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "text/LineFitting.h"
#include "text/Paragraph.h"
#include "text/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace line_output_stand_in {

// The characters of a run as the font's 8-bit codes; controls (the
// paragraph end, tabs, line breaks) and hidden hyphens show nothing.
std::string RunBytes(const std::u16string& chars, int32_t from, int32_t count) {
    // The result can be shorter than count, so callers must take widths and positions from the
    // characters, not from these bytes. The bound on the size also covers a range that takes in
    // the paragraph end, which lies one past the last character.
    std::string out;
    for (int32_t i = from; i < from + count && i < static_cast<int32_t>(chars.size()); ++i) {
        const char16_t c = chars[static_cast<size_t>(i)];
        if (c < 32 || c == 173)
            continue;
        const uint8_t b = WCharToByte(c);
        if (b)
            out.push_back(static_cast<char>(b));
    }
    return out;
}

// The pointer is borrowed from the format. Null stands for a missing font or one of another kind,
// and both line writers skip such a run.
KVXFont* RunFont(const CharFormat& format) {
    Object* font = format.Obj(tag::kFont);
    return font && font->IsKindOf(classid::kKVXFont) ? static_cast<KVXFont*>(font) : nullptr;
}

// The run's fill colour, or null for none or a fill that is no plain colour.
Color6* RunFillColor(const CharFormat& format) {
    Object* fill = format.Obj(tag::kTextFill);
    if (!fill || !fill->IsKindOf(classid::kBasicFill))
        return nullptr;
    Object* color = static_cast<BasicFill*>(fill)->GetColor();
    return color && color->IsKindOf(classid::kColor6) ? static_cast<Color6*>(color) : nullptr;
}

// Every run of the placed part of the line with its origin x.
template <typename Visit>
void ForEachPlacedRun(const Paragraph& paragraph, int32_t offset, int32_t count, const VDict* tags, Fixed x,
                      const Distribution& distribution, Visit&& visit) {
    int32_t at = offset;
    const int32_t end = offset + count;
    while (at < end) {
        CharFormat format;
        int32_t k = paragraph.GetCharFormatAt(at, tags, &format);
        // At least 1 keeps the loop moving, and at most the rest keeps a run that goes on into the
        // next line inside this one: from 4 with an end of 10, a run of 8 is cut to 6.
        k = std::clamp(k, 1, end - at);
        visit(at, k, format, x);
        // The origin moves on whatever the visitor did, so a run it skipped still keeps its room
        // and later runs stay in place.
        x += paragraph.JustifiedWidth(at, k, tags, distribution, false, false);
        at += k;
    }
}

}  // namespace line_output_stand_in

using namespace line_output_stand_in;

void Paragraph::RenderLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                           Fixed width, VDict* overrideTags, DrawInfo& drawInfo, Fixed* naturalWidthCache, Fixed,
                           char16_t, Fixed, const LineDesc& line) {
    if (count < 1 || !store_ || offset < 0 || offset >= Length() + 1)
        return;
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Fixed px = x;
    Distribution distribution;
    // A cached width of 0 means not measured yet. The value goes into PlaceLine and comes back
    // through the same variable.
    Fixed natural = naturalWidthCache ? *naturalWidthCache : 0;
    const int32_t placed = PlaceLine(offset, count, format, overrideTags, width, &px, &distribution, &natural, &line);
    // Stored as at least 1, the smallest Fixed step, so that a line measuring 0 is not taken for
    // an unmeasured one next time. This happens before the early return, so the cache is filled
    // even when nothing is placed.
    if (naturalWidthCache && *naturalWidthCache == 0)
        *naturalWidthCache = std::max<Fixed>(natural, 1);
    if (placed < 1)
        return;
    const std::u16string& chars = Chars();
    // Pairs with the PortPop at the end. The returns inside the lambda leave just the one run, so
    // they do not skip the pop.
    PortPush();
    PortConcat(lineMatrix);
    ForEachPlacedRun(*this, offset, placed, overrideTags, px, distribution,
                     [&](int32_t at, int32_t k, const CharFormat& run, Fixed runX) {
                         KVXFont* font = RunFont(run);
                         const std::string bytes = RunBytes(chars, at, k);
                         if (!font || bytes.empty())
                             return;
                         CIwFont* face = nullptr;
                         font->GetFont(&face);
                         if (!face)
                             return;
                         // The hold must come before the release: it keeps the face alive through
                         // the drawing once the reference from GetFont is given back.
                         OPtr<CIwFont> hold(face);
                         ReleaseObj(face);
                         // Draw modes up to 1 paint the text black whatever its fill.
                         if (drawInfo.drawMode <= 1)
                             PortSetGray(0);
                         else if (Color6* color = RunFillColor(run))
                             color->SetPortColor(drawInfo.drawMode);
                         else
                             PortSetGray(0);  // no plain colour: black
                         PortSetFont(face);
                         PortNewPath();
                         PortMoveTo(runX, y);
                         // The same order as the operands of awidthshow: x and y addition for the
                         // given character, that character, then x and y addition for each one.
                         // Both y additions are 0.
                         const int32_t words[5] = {distribution.wordSpace, 0, ' ', distribution.letter, 0};
                         PortDrawText(words, bytes.c_str());
                     });
    PortPop();
}

void Paragraph::WriteLinePS(PSEmitter* emitter, int32_t offset, const LineDesc& line, const FixedMatrix& lineMatrix,
                            VDict* overrideTags, Fixed, char16_t) {
    if (!emitter || !store_ || line.count < 1 || offset < 0 || offset > Length())
        return;
    ParaFormat format;
    GetParaFormatRecord(overrideTags, &format);
    Fixed px = line.x;
    Distribution distribution;
    // A local copy, as the line record is const; the width PlaceLine leaves here is not kept.
    Fixed natural = line.naturalWidth;
    const int32_t placed =
        PlaceLine(offset, line.count, format, overrideTags, line.width, &px, &distribution, &natural, &line);
    if (placed < 1)
        return;
    const std::u16string& chars = Chars();
    double m[6];
    MatrixGetDoubleValues(lineMatrix, m);
    // The output is gathered in one string and written once at the end, so gsave and grestore stay
    // paired and a line with nothing placed writes nothing.
    std::string out = "gsave [";
    for (int i = 0; i < 6; ++i) {
        out += FixedToText(DoubleToFixed(m[i]));
        out += i < 5 ? " " : "] concat\n";
    }
    ForEachPlacedRun(*this, offset, placed, overrideTags, px, distribution,
                     [&](int32_t at, int32_t k, const CharFormat& run, Fixed runX) {
                         KVXFont* font = RunFont(run);
                         std::string bytes = RunBytes(chars, at, k);
                         if (!font || bytes.empty())
                             return;
                         // Zeroed so that a font without a face leaves an empty name, which ends
                         // up as Helvetica below.
                         char name[260] = {};
                         CIwFont* face = nullptr;
                         font->GetFont(&face);
                         if (face) {
                             face->GetPostScriptName(name);
                             // The face serves just for its name here, so it can go at once,
                             // unlike in RenderLine.
                             ReleaseObj(face);
                         }
                         std::string psName;
                         // Drops what would end or split a PostScript name, so it stays one token
                         // after the slash: "My Font(1)" becomes "MyFont1".
                         for (const char* c = name; *c; ++c)
                             if (*c > ' ' && *c < 127 && !std::strchr("()<>[]{}/%", *c))
                                 psName.push_back(*c);
                         if (psName.empty())
                             psName = "Helvetica";
                         // Stays black when the run has no plain colour.
                         uint16_t rgb[3] = {0, 0, 0};
                         if (Color6* color = RunFillColor(run))
                             color->GetDrawRGB(rgb, 2);
                         out += "/" + psName + " findfont " + FixedToText(font->GetSize()) + " scalefont setfont\n";
                         for (uint16_t v : rgb) {
                             // Maps 0..65535 onto 0..1 in Fixed: 65535 gives 65536, exactly 1, and
                             // 32768 gives 32768, one half. The shift needs 64 bits, since 65535
                             // << 16 does not fit in a signed 32-bit value.
                             out += FixedToText(static_cast<Fixed>((static_cast<int64_t>(v) << 16) / 65535));
                             out += " ";
                         }
                         out += "setrgbcolor\n";
                         // Each run starts at its own absolute position, so a width that differs
                         // in the printer's font does not push the later runs along.
                         out += FixedToText(runX) + " " + FixedToText(line.y) + " moveto ";
                         out += FixedToText(distribution.wordSpace) + " 0 32 " + FixedToText(distribution.letter) +
                                " 0 (";
                         // Must come before the closing parenthesis is added, or a parenthesis or
                         // backslash in the text could end or change the string.
                         EscapePSString(bytes);
                         out += bytes + ") awidthshow\n";
                     });
    out += "grestore\n";
    emitter->Write(out);
}

}  // namespace iw
