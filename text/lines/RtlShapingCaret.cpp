// Where offsets of a right-to-left line lie on screen: the x of its visual
// runs and of carets in visual order, measured as line drawing advances.

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Core/Render/CIwFontScripts.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/RtlShaping.h"

namespace iw {

namespace rtl_caret_detail {

struct PlacedLine {
    ParaFormat format;
    Distribution layout;
    Fixed x = 0;
    int32_t count = 0;
};

PlacedLine Place(const Paragraph& p, int32_t offset, const VDict* tags, const LineDesc& line) {
    PlacedLine placed;
    p.GetParaFormatRecord(tags, &placed.format);
    placed.x = line.x;
    Fixed natural = line.naturalWidth;
    placed.count = p.PlaceLine(offset, line.count, placed.format, tags, line.width, &placed.x, &placed.layout, &natural,
                               &line);
    return placed;
}

bool RightToLeftBlock(const VDict* tags) {
    return tags && GetTagInt(const_cast<VDict*>(tags), tag::kRightToLeft) != 0;
}

}  // namespace rtl_caret_detail

// The contextual width of an Arabic character: the run's bytes measured with
// the character doubled against a joiner (or a space) less the run with the
// character replaced by it, so that the face's shaping of its neighbours
// cancels out; a space also takes the line's word spacing.
Fixed Paragraph::ArabicCharWidth(const VisualRun& run, int32_t position, const VDict* overrideTags,
                                 const Distribution& lineLayout) const {
    CharFormat f;
    GetCharFormatAt(run.start, overrideTags, &f);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    if (!font || position < run.start || position >= run.start + run.count)
        return 0;
    const std::u16string& chars = Chars();
    std::string bytes;
    for (int32_t i = run.start; i < run.start + run.count; ++i) {
        const char16_t c = chars[static_cast<size_t>(i)];
        bytes.push_back(static_cast<char>(c == 0xF1A0 ? 32 : WCharToByte(c)));
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t i = position - run.start;
    if (b[i] == 32) {
        ParaFormat pf;
        GetParaFormatRecord(overrideTags, &pf);
        const char space = ' ';
        return font->MeasureText(1, &space) + lineLayout.wordSpace + WordSpacingAddition(pf, SpaceWidth(font));
    }
    auto isAlef = [](uint8_t c) { return c == 194 || c == 195 || c == 197 || c == 199; };
    // A lam-alef is one glyph: its width goes to the alef, measured with the
    // lam replaced; the lam takes none.
    if (b[i] == 225 && i + 1 < run.count && isAlef(b[i + 1]))
        return 0;
    const bool ligature = i > 0 && b[i - 1] == 225 && isAlef(b[i]);
    const std::vector<uint8_t> doubled = ArabicMeasureString(b, run.count, i, true, ligature);
    const std::vector<uint8_t> replaced = ArabicMeasureString(b, run.count, i, false, ligature);
    auto measure = [font](const std::vector<uint8_t>& s) {
        return font->MeasureText(static_cast<int16_t>(s.size()), reinterpret_cast<const char*>(s.data()));
    };
    return std::max<Fixed>(measure(doubled) - measure(replaced), 0);
}

using namespace rtl_caret_detail;

Fixed Paragraph::VisualRunPartWidth(const VisualRun& run, int32_t from, int32_t to, const VDict* overrideTags,
                                    const Distribution& lineLayout) const {
    from = std::max(from, run.start);
    to = std::min(to, run.start + run.count);
    if (to <= from)
        return 0;
    if (!run.arabic)
        return LineWidth(from, to, overrideTags, lineLayout, false);
    // An Arabic part as the face measures its shaped bytes, with the
    // spacing of its spaces.
    CharFormat f;
    GetCharFormatAt(from, overrideTags, &f);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    if (!font)
        return 0;
    ParaFormat pf;
    GetParaFormatRecord(overrideTags, &pf);
    const Fixed wordAdd = WordSpacingAddition(pf, SpaceWidth(font));
    std::string bytes;
    int32_t spaces = 0;
    const std::u16string& chars = Chars();
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = chars[static_cast<size_t>(i)];
        const uint8_t b = c == 0xF1A0 ? 32 : WCharToByte(c);
        bytes.push_back(static_cast<char>(b));
        spaces += b == 32;
    }
    return font->MeasureText(static_cast<int16_t>(bytes.size()), bytes.data()) +
           spaces * (lineLayout.wordSpace + wordAdd);
}

Fixed Paragraph::VisualRunStartX(int32_t offset, int32_t count, int32_t position, const VDict* overrideTags,
                                 const LineDesc& line) const {
    const PlacedLine placed = Place(*this, offset, overrideTags, line);
    std::vector<VisualRun> runs;
    if (BuildVisualRuns(offset, std::min(count, placed.count), overrideTags, &runs) < 0)
        return 0;
    Fixed x = 0;
    for (const VisualRun& r : runs) {
        if (position >= r.start && position < r.start + r.count) {
            // The part of the run left of the position.
            if (r.rightToLeft)
                x += VisualRunPartWidth(r, position + 1, r.start + r.count, overrideTags, placed.layout);
            else
                x += VisualRunPartWidth(r, r.start, position, overrideTags, placed.layout);
            return x;
        }
        x += VisualRunPartWidth(r, r.start, r.start + r.count, overrideTags, placed.layout);
    }
    return x;
}

Fixed Paragraph::VisualCaretX(int32_t offset, int32_t position, const VDict* overrideTags,
                              const LineDesc& line) const {
    const PlacedLine placed = Place(*this, offset, overrideTags, line);
    std::vector<VisualRun> runs;
    if (placed.count < 1 || BuildVisualRuns(offset, placed.count, overrideTags, &runs) < 0)
        return 0;
    const bool rtl = RightToLeftBlock(overrideTags);
    std::vector<VisualCharEntry> map;
    const int32_t n = BuildVisualCharMap(0, rtl, runs, &map);
    // The characters in visual order from the paragraph's start edge.
    std::vector<VisualRun> fromStart(runs);
    if (rtl)
        std::reverse(fromStart.begin(), fromStart.end());
    std::vector<std::pair<int32_t, const VisualRun*>> visual;
    for (const VisualRun& r : fromStart) {
        const bool same = (r.rightToLeft != 0) == rtl;
        for (int32_t k = 0; k < r.count; ++k)
            visual.push_back({r.start + (same ? k : r.count - 1 - k), &r});
    }
    int32_t slot = n;
    for (int32_t k = 0; k <= n; ++k)
        if (map[static_cast<size_t>(k)].position == position) {
            slot = k;
            break;
        }
    Fixed sum = 0, total = 0;
    const std::u16string& chars = Chars();
    for (size_t k = 0; k < visual.size(); ++k) {
        const auto& [at, run] = visual[k];
        Fixed w = 0;
        const char16_t c = chars[static_cast<size_t>(at)];
        if (run->arabic)
            w = ArabicCharWidth(*run, at, overrideTags, placed.layout);
        else if (!(run->rightToLeft && IsHebrewPoint(WCharToByte(c))))
            w = VisualRunPartWidth(*run, at, at + 1, overrideTags, placed.layout);
        total += w;
        if (static_cast<int32_t>(k) < slot)
            sum += w;
    }
    const bool justified = placed.layout.adjusting;
    const Fixed cap = justified ? line.width : (line.naturalWidth > 0 ? line.naturalWidth : total);
    if (overrideTags && GetTagBool(const_cast<VDict*>(overrideTags), tag::kStoredOrderRuns)) {
        // Characters kept in stored order: only the line's two ends are
        // caret places, its start edge for the line's first position and
        // its far edge (in reading direction) for every later one, as
        // pointing tells only the line's two halves apart.
        const Fixed end = std::clamp<Fixed>(total, 0, std::max<Fixed>(cap, 0));
        const bool atStart = position <= offset;
        return rtl == atStart ? end : 0;
    }
    const Fixed fromLeft = rtl ? total - sum : sum;
    return std::clamp<Fixed>(fromLeft, 0, std::max<Fixed>(cap, 0));
}

}  // namespace iw
