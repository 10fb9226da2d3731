// Illustrator text: text objects ("To" ... "TO") and the old block form
// become text columns, text inside paths and text along paths, each run
// appended with the attributes changed since the run before.

#include "import/AIText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/VMpObj.h"
#include "import/AIBody.h"
#include "import/AIColor.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"
#include "text/DBIFText.h"
#include "text/TextHandleParts.h"
#include "Core/Db/Path.h"
#include "text/content/LineTable.h"
#include "text/content/TabTable.h"
#include "text/content/TagSets.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/UString.h"
#include "fonts/KVXFont.h"
#include "text/ImportText.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"
#include "text/composition/TextBlock.h"

namespace iw::ai {

namespace {

// Code page 1252 bytes 128-159 (the rest map to themselves).
constexpr char16_t kAIWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t AIAnsiChar(unsigned char c) { return c >= 128 && c < 160 ? kAIWin1252High[c - 128] : char16_t{c}; }

constexpr uint32_t kAllTextFlags = ~static_cast<uint32_t>(0x3);
// "Xu" read: the character frame's metrics wait for the next run.
constexpr uint32_t kCjkMetricsFlag = 0x40000000;
// "TV" or "TY" read: the run's group mode waits for the next run.
constexpr uint32_t kCjkDirectionFlag = 0x20000000;

// The double-byte character set of the font the file names, in the CJK
// editions (0 for a single-byte font or edition).
int32_t RunCharset(AIImportState& s) {
    if (!IsDoubleByteMode())
        return 0;
    if (s.charsetFont != s.fontName) {
        s.charsetFont = s.fontName;
        s.fontCharset = 0;
        OPtr<KVXFont> font = FontFromName(s.fontName, s.fontSize > 0 ? s.fontSize : 12 * kFixedOne, 0);
        int32_t charset = 0;
        if (font && font->IsDbcs(&charset))
            s.fontCharset = charset;
        // A CMap-encoded name ("...-RKSJ-H") is Shift-JIS whatever font
        // stands in for it.
        else if (s.fontName.find("-RKSJ-") != std::string::npos)
            s.fontCharset = kCharsetShiftJis;
    }
    return s.fontCharset;
}

// The run's bytes as characters: two-byte codes of a double-byte set, the
// rest through code page 1252.
std::u16string RunCharacters(const std::string& bytes, int32_t charset) {
    std::u16string chars;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (charset != 0 && i + 1 < bytes.size() && IsDbcsLeadByteEx(charset, b)) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            const char16_t c = CodePageToUnicode(charset, static_cast<uint16_t>(b << 8 | trail));
            chars.push_back(c != 0 ? c : u'\uFFFD');
            ++i;
            continue;
        }
        if (charset == kCharsetShiftJis && b >= 0xA1 && b <= 0xDF) {
            chars.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));  // half-width katakana
            continue;
        }
        if (charset != 0 && b >= 0x80) {
            // Single-byte codes of the set (half-width katakana and the like).
            const char16_t c = CodePageToUnicode(charset, b);
            chars.push_back(c != 0 ? c : AIAnsiChar(b));
            continue;
        }
        chars.push_back(AIAnsiChar(b));
    }
    return chars;
}

// Whether the current font runs right to left (right-to-left editions
// only), found once per font name.
bool RunRightToLeft(AIImportState& s) {
    if (!IsRightToLeftEdition())
        return false;
    if (s.directionFont != s.fontName) {
        s.directionFont = s.fontName;
        OPtr<KVXFont> font = FontFromName(s.fontName, s.fontSize > 0 ? s.fontSize : 12 * kFixedOne, 0);
        s.fontRightToLeft = font && font->IsRightToLeft();
    }
    return s.fontRightToLeft;
}

// A right-to-left font's bytes: its characters are kept in the private
// range (0xF100 plus the byte), its spaces as no-break spaces so that the
// words of a right-to-left run stay together; other control bytes (returns,
// tabs) stay as they are.
std::u16string RightToLeftCharacters(const std::string& bytes) {
    std::u16string chars;
    chars.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ')
            chars.push_back(u'\u00A0');
        else if (b < ' ')
            chars.push_back(char16_t{b});
        else
            chars.push_back(static_cast<char16_t>(0xF100 + b));
    }
    return chars;
}

// Vertical text in a CJK edition.
bool CjkVertical(const AIImportState& s) { return s.verticalText != 0 && IsDoubleByteMode(); }

// An area text's frame that only bounds it: an unpainted rectangle. (CJK
// vertical text keeps its frame as its path, which sets it standing.)
bool PlainColumnFrame(const AIImportState& s) {
    return s.frame.get() && !s.framePainted && s.frameRect && !CjkVertical(s);
}
// Vertical text in a single-byte edition, which sets it as a line turned a
// quarter clockwise.
bool WesternVertical(const AIImportState& s) { return s.verticalText != 0 && !IsDoubleByteMode(); }

// The current matrix preceded by a quarter turn clockwise about the middle
// of the text's height above the baseline, (0, (ascent + descent) / 2).
void RotateForVertical(AIImportState& s) {
    const Fixed c = static_cast<Fixed>((static_cast<int64_t>(s.ascent) + s.descent) / 2);
    // (x, y) -> (y - c, c - x): about (0, c), a quarter turn clockwise.
    FixedMatrix turn;
    MtxSetValues(turn, 0, -kFixedOne, kFixedOne, 0, -c, c);
    MtxClassify(turn);
    FixedMatrix m = s.matrix;
    MtxConcat(turn, m);
    s.matrix = m;
}

Fixed MatrixAxisScale(const FixedMatrix& m, Fixed x, Fixed y) {
    const FixedPoint v = MtxTransformDelta(m, x, y);
    return FixedVectorLength(v.x, v.y);
}

// The frame's points: a path's own, or the four recorded corners of a
// recognised rectangle or oval (as straight sides; an oval's quarters as
// its recorded handles).
struct FramePoint {
    FixedPoint anchor, in, out;
};
std::vector<FramePoint> FramePoints(AIImportState& s, bool* closed) {
    std::vector<FramePoint> points;
    *closed = true;
    if (auto* path = ObjectCast<Path>(s.frame.get())) {
        *closed = path->IsClosed();
        for (int16_t i = 0; i < path->GetPointCount(); ++i) {
            PathPoint p;
            path->AccessPoint(i, &p, true);
            points.push_back(FramePoint{p.anchor, p.in, p.out});
        }
        return points;
    }
    for (int32_t i = 0; i < 4; ++i)
        points.push_back(FramePoint{s.frameCorners[i], s.frameOval ? s.ins[i] : s.frameCorners[i],
                                    s.frameOval ? s.outs[i] : s.frameCorners[i]});
    return points;
}

// The length along the frame from point index from to index to: straight
// segments by their chord, curves as 16 chords.
double PathSegmentsLength(const std::vector<FramePoint>& points, bool closed, int32_t from, int32_t to) {
    const int32_t n = static_cast<int32_t>(points.size());
    if (n < 2)
        return 0;
    if (to >= n)
        to = closed ? n : n - 1;
    double length = 0;
    for (int32_t i = std::max(from, 0); i < to; ++i) {
        const FramePoint& a = points[static_cast<size_t>(i)];
        const FramePoint& b = points[static_cast<size_t>((i + 1) % n)];
        const double x0 = FixedToDouble(a.anchor.x), y0 = FixedToDouble(a.anchor.y);
        const double x1 = FixedToDouble(a.out.x), y1 = FixedToDouble(a.out.y);
        const double x2 = FixedToDouble(b.in.x), y2 = FixedToDouble(b.in.y);
        const double x3 = FixedToDouble(b.anchor.x), y3 = FixedToDouble(b.anchor.y);
        const bool straight = a.out == a.anchor && b.in == b.anchor;
        if (straight) {
            length += std::hypot(x3 - x0, y3 - y0);
            continue;
        }
        double px = x0, py = y0;
        for (int32_t k = 1; k <= 16; ++k) {
            const double u = k / 16.0, v = 1 - u;
            const double x = v * v * v * x0 + 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u * x3;
            const double y = v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
            length += std::hypot(x - px, y - py);
            px = x;
            py = y;
        }
    }
    return length;
}

// The start offset along the path and the path's length.
void PathTextOffsets(AIImportState& s, double* start, double* length) {
    bool closed = true;
    const std::vector<FramePoint> points = FramePoints(s, &closed);
    const int32_t n = static_cast<int32_t>(points.size());
    if (!s.hasPathStart) {
        *start = 0;
        *length = PathSegmentsLength(points, closed, 0, n);
        return;
    }
    const int32_t i = s.pathStart >> 16;
    const double f = static_cast<double>(s.pathStart & 0xFFFF) / 65536.0;
    const double before = PathSegmentsLength(points, closed, 0, i);
    *start = before + f * PathSegmentsLength(points, closed, i, i + 1);
    *length = i < n ? before + PathSegmentsLength(points, closed, i, n) : before;
    if (std::abs(*start) < 0.5)
        *start = 0;
}

void StartTextColumn(AIImportState& s) {
    DBIF& d = *s.dbif;
    s.lastLeading = -1;
    s.leadingRecords.clear();
    s.turnedWidth = -1;
    int16_t kind = static_cast<int16_t>(s.alignment);
    if (kind == 3 && s.textKind != 1)
        kind = 0;
    int16_t width = 3200;
    const Fixed vs = MatrixAxisScale(s.matrix, 0, kFixedOne);
    const Fixed hs = MatrixAxisScale(s.matrix, kFixedOne, 0);
    if (s.textKind == 2) {
        FixedMatrix m;
        MtxSetScale(m, hs, vs);
        m.tx = s.frameCorners[0].x;
        m.ty = s.frameCorners[0].y;
        MtxClassify(m);
        s.matrix = m;
    } else if (s.textKind == 1) {
        FixedPoint offset{0, s.leading != 0 ? -s.leading : -s.fontSize};
        if (s.hasTextOffset)
            offset = s.textOffset;
        if (PlainColumnFrame(s)) {
            FixedRect box{};
            if (auto* frame = ObjectCast<Element>(s.frame.get()))
                frame->GetBBox(0, &box);
            // Vertical text of a single-byte edition runs down the frame:
            // its lines are as long as the frame is high.
            const int64_t across = WesternVertical(s) ? static_cast<int64_t>(box.y1) - box.y0
                                                      : static_cast<int64_t>(box.x1) - box.x0;
            // Whole points, rounded up: text that exactly fits its frame
            // (as our writer gives point text) keeps its lines.
            width = static_cast<int16_t>(std::clamp<int64_t>((across + 0xFFFF) >> 16, 1, 3200));
        } else if (!s.hasTextOffset && (s.creatorKind == 5 || s.frameRect)) {
            FixedMatrix inverse;
            MtxInvert(s.matrix, inverse);
            const FixedPoint a = MtxTransformPoint(inverse, s.frameCorners[0].x, s.frameCorners[0].y);
            const FixedPoint c = MtxTransformPoint(inverse, s.frameCorners[2].x, s.frameCorners[2].y);
            const int64_t w = std::max(std::abs(static_cast<int64_t>(a.x)), std::abs(static_cast<int64_t>(c.x))) >> 16;
            width = static_cast<int16_t>(std::clamp<int64_t>(w, 1, 3200));
        }
        const FixedPoint moved = MtxTransformDelta(s.matrix, offset.x, offset.y);
        s.matrix.tx = ClampFixed(static_cast<int64_t>(s.matrix.tx) + moved.x);
        s.matrix.ty = ClampFixed(static_cast<int64_t>(s.matrix.ty) + moved.y);
    } else if (s.hasTextOffset) {
        // Point text keeps only the offset across its lines: y, or in CJK
        // vertical text (lines running down) x.
        const FixedPoint offset = CjkVertical(s) ? FixedPoint{s.textOffset.x, 0} : FixedPoint{0, s.textOffset.y};
        const FixedPoint moved = MtxTransformDelta(s.matrix, offset.x, offset.y);
        s.matrix.tx = ClampFixed(static_cast<int64_t>(s.matrix.tx) + moved.x);
        s.matrix.ty = ClampFixed(static_cast<int64_t>(s.matrix.ty) + moved.y);
    }
    DBIFNewTextColumn(d, 0, 0, kind, width, 1, 18 * kFixedOne);
    s.column.Set(d.PeekFileable(0));
    s.textChars = 0;
    // Every attribute again; the character frame only once a file gave one.
    s.textFlags = kAllTextFlags;
    if (!s.cjkMetricsRead)
        s.textFlags &= ~kCjkMetricsFlag;
    if (!s.cjkDirectionRead)
        s.textFlags &= ~kCjkDirectionFlag;
    s.columnStarted = true;
    s.runHadReturn = false;
}

void EmitTextRun(AIImportState& s, const std::string& run, bool marker) {
    DBIF& d = *s.dbif;
    std::string bytes = run;
    if (s.textKind == 2) {
        if (s.runHadReturn)
            return;
        const size_t cr = bytes.find('\r');
        if (cr != std::string::npos) {
            bytes.resize(cr);
            s.runHadReturn = true;
        }
    }
    if (!marker && bytes.empty())
        return;
    const int32_t start = s.textChars;
    std::u16string chars;
    if (marker) {
        chars.push_back(31);
    } else if (RunRightToLeft(s)) {
        chars = RightToLeftCharacters(bytes);
    } else {
        chars = RunCharacters(bytes, RunCharset(s));
        // A return inside an upright run of Japanese vertical text breaks
        // the line, not the paragraph.
        if (IsJapaneseEdition() && s.verticalText != 0 && s.cjkUprightRun)
            std::replace(chars.begin(), chars.end(), u'\r', u'\u2028');
    }
    s.textChars += static_cast<int32_t>(chars.size());
    DBIFTextAppendWide(d, chars.data(), static_cast<int32_t>(chars.size()));
    const uint32_t flags = s.textFlags;
    s.textFlags = 0;
    OPtr<VMpObj> character(NewVMpObj());
    OPtr<VMpObj> paragraph(NewVMpObj());
    bool anyChar = false, anyPara = false;
    if (flags & 0xC)
        // The file names fonts by their PostScript names.
        DBIFTextSetRangeFont(d, s.fontName, s.fontSize, 0, start, 32000, false);
    if (flags & 0x18) {
        Fixed L = s.leading;
        int32_t mode = 1;
        Fixed value = L;
        if (L == 0 && s.verticalText != 0) {
            L = FixedMul(s.fontSize, 78643);  // 1.2 x
        } else if (L == 0) {
            const Fixed whole = s.fontSize & ~0xFFFF, frac = s.fontSize & 0xFFFF;
            L = FixedRoundWhole(FixedMul(whole, 157286)) / 2 + frac;  // 2.4 x
        }
        if (L == s.fontSize) {
            mode = 2;
            value = kFixedOne;
        } else if (s.fontSize < L && std::abs(FixedDiv(L, s.fontSize) - 78643) <= 65) {
            mode = 2;
            value = 78643;  // 1.2
        } else {
            value = L;
        }
        const Fixed key = mode == 2 ? -value : value;
        if (key != s.lastLeading) {
            PutTagInt(character.get(), tag::kLeadingMode, mode);
            PutTagFixed(character.get(), tag::kLeading, value);
            s.lastLeading = key;
            anyChar = true;
            if (s.textOpen && s.leadingRecords.size() < AIImportState::kMaxLeadingRecords) {
                // "auto" is recorded as the distance it gives.
                const Fixed points = mode == 2 && value == 78643 ? FixedMul(s.fontSize, 78643) : L;
                s.leadingRecords.emplace_back(start, points);
            }
        }
        if (s.textOpen && s.paraLeading != 0) {
            PutTagFixed(paragraph.get(), tag::kSpaceBefore, s.paraLeading);
            anyPara = true;
        }
    }
    if (flags & 0x400) {
        static constexpr int32_t kMap[5] = {0, 2, 1, 3, 3};
        PutTagInt(paragraph.get(), tag::kAlignment, kMap[std::clamp(s.alignment, 0, 4)]);
        PutTagFixed(paragraph.get(), tag::kFlushZone, s.alignCompanion);
        anyPara = true;
    }
    if (flags & 0x1) {
        if (s.fontSize != 0) {
            PutTagFixed(character.get(), tag::kRangeKern, FixedDiv(FixedMul(s.charSpacing, s.hScale), s.fontSize));
            anyChar = true;
        }
    } else if (flags & 0x8000) {
        PutTagFixed(character.get(), tag::kRangeKern, s.tracking);
        anyChar = true;
    }
    if (flags & 0x200) {
        PutTagFixed(paragraph.get(), tag::kFirstIndent, s.indents[0]);
        PutTagFixed(paragraph.get(), tag::kLeftIndent, s.indents[1]);
        PutTagFixed(paragraph.get(), tag::kRightIndent, s.indents[2]);
        anyPara = true;
    }
    if (flags & 0x2000) {
        // The paragraph hangs the edition's punctuation into the margin, or
        // none at all.
        OPtr<VDict> hanging(s.hanging ? NewHangingPunctuation() : nullptr);
        PutTagObject(paragraph.get(), tag::kHangingPunctuation, hanging.get());
        anyPara = true;
    }
    if (flags & 0x10000000) {
        PutTagFixed(paragraph.get(), tag::kWordSpaceMin, s.wordSpacing[0]);
        PutTagFixed(paragraph.get(), tag::kWordSpaceOpt, s.wordSpacing[1]);
        PutTagFixed(paragraph.get(), tag::kWordSpaceMax, s.wordSpacing[2]);
        anyPara = true;
    }
    if (flags & 0x800) {
        PutTagFixed(paragraph.get(), tag::kLetterSpaceMin, s.letterSpacing[0]);
        PutTagFixed(paragraph.get(), tag::kLetterSpaceOpt, s.letterSpacing[1]);
        PutTagFixed(paragraph.get(), tag::kLetterSpaceMax, s.letterSpacing[2]);
        anyPara = true;
    }
    if ((flags & 0x10000) && s.hasTabs) {
        std::vector<TabTable::Stop> stops;
        for (const TabStop& tab : s.tabs)
            stops.push_back(TabTable::Stop{tab.kind, tab.position});
        OPtr<TabTable> table(NewTabTable(stops));
        PutTagObject(paragraph.get(), tag::kTabTable, table.get());
        // One leader character (none: 0xFFFF) per explicit stop.
        const int32_t explicitStops = std::max(0, table->GetTabCount() - 100);
        OPtr<UString> marks(NewUString(""));
        marks->SetChars(std::u16string(static_cast<size_t>(explicitStops), u'\uFFFF'));
        PutTagObject(paragraph.get(), tag::kTabMarks, marks.get());
        anyPara = true;
    }
    if (flags & 0x100) {
        PutTagFixed(character.get(), tag::kBaselineShift, s.rise);
        anyChar = true;
    }
    if ((flags & kCjkMetricsFlag) && IsDoubleByteMode()) {
        // The Japanese edition's frame flag turns on its justification and
        // both typography switches; the other CJK editions keep theirs off
        // and the switches on. No operator carries a line-breaking mode: the
        // standard one.
        const bool japanese = IsJapaneseEdition() && s.cjkFlag;
        PutTagInt(paragraph.get(), tag::kJapaneseJustify, japanese ? 1 : 0);
        PutTagInt(paragraph.get(), tag::kJapaneseSwitch1, IsJapaneseEdition() ? (japanese ? 1 : 0) : 1);
        PutTagInt(paragraph.get(), tag::kJapaneseSwitch2, IsJapaneseEdition() ? (japanese ? 1 : 0) : 1);
        PutTagFixed(paragraph.get(), tag::kJapaneseAmount2, s.cjkAmount2);
        PutTagFixed(paragraph.get(), tag::kJapaneseAmount1, s.cjkAmount1);
        PutTagInt(paragraph.get(), tag::kKinsokuMode, 2);
        anyPara = true;
    }
    // An upright run inside vertical lines ("1 TY" with "1 TV", or in text
    // made vertical by "Tv") is a horizontal group; every other run sets its
    // glyphs one by one. Only the Japanese edition reads the marks.
    if ((flags & kCjkDirectionFlag) && IsDoubleByteMode()) {
        const bool group =
            IsJapaneseEdition() && s.cjkUprightRun && (s.cjkVerticalRun || s.verticalText != 0);
        PutTagInt(character.get(), tag::kCjkGroupMode, group ? 2 : 1);
        anyChar = true;
    }
    // In CJK vertical text the file's horizontal scale runs across the
    // vertical lines, which is the characters' vertical scale, and the other
    // way round.
    if ((flags & 0x20000) && IsDoubleByteMode()) {
        PutTagFixed(character.get(), CjkVertical(s) ? tag::kHorizontalScale : tag::kCjkVerticalScale, s.vScale);
        anyChar = true;
    }
    if (flags & 0x40) {
        PutTagFixed(character.get(), CjkVertical(s) ? tag::kCjkVerticalScale : tag::kHorizontalScale, s.hScale);
        anyChar = true;
    }
    if (flags & 0x4000) {
        const bool filled = s.renderMode == 0 || s.renderMode == 2;
        const bool stroked = s.renderMode == 1 || s.renderMode == 2;
        Object* fill = nullptr;
        Object* stroke = nullptr;
        if (filled && s.fillColor.get() && s.fillColor.get()->IsKindOf(classid::kColor6)) {
            d.NewBasicFill(s.fillOverprint ? 1 : 0);
            d.Push(s.fillColor.get());
            d.ApplyColor(0);
            fill = d.PeekFileable(0);
        }
        PutTagObject(character.get(), tag::kTextFill, fill);
        if (fill)
            d.Pop(1);
        if (stroked) {
            d.NewBasicStroke(s.strokeOverprint ? 1 : 0, s.lineWidth, s.miterLimit,
                             static_cast<uint8_t>(s.lineJoin & 0xFF), static_cast<uint8_t>(s.lineCap & 0xFF));
            d.Push(s.strokeColor.get());
            d.ApplyColor(0);
            stroke = d.PeekFileable(0);
        }
        PutTagObject(character.get(), tag::kTextStroke, stroke);
        if (stroke)
            d.Pop(1);
        anyChar = true;
    }
    if (anyChar || anyPara)
        DBIFSetTextAttrs(d, anyPara ? paragraph.get() : nullptr, anyChar ? character.get() : nullptr, start, 32000);
    if (flags & 0x20 && s.kern != 0) {
        OPtr<VMpObj> kern(NewVMpObj());
        PutTagFixed(kern.get(), tag::kRangeKern, -s.kern / 1000);
        DBIFSetTextAttrs(d, nullptr, kern.get(), start, 0);
    }
}

// A first line set with more leading than its own height keeps that
// leading above it: the largest leading recorded before the first line with
// characters ends becomes the text's first-line leading (three quarters of
// it and 0.05 point). The excess over 0.8 of the line's height, or 0.
Fixed AdjustFirstLine(AIImportState& s, Element* text) {
    if (!text || !s.textOpen || s.leadingRecords.empty())
        return 0;
    // The first line's height is the composer's: compose the text now.
    auto* block = ObjectCast<TextBlock>(text);
    if (!block)
        return 0;
    block->Recompose(-1, 0);
    auto* lines = ObjectCast<LineTable>(GetTagObject(text, tag::kLineTable));
    if (!lines)
        return 0;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc line;
        lines->GetLine(i, &line);
        if (line.count <= 0)
            continue;
        const int32_t end = line.first + line.count;
        Fixed most = 0;
        for (const auto& [start, leading] : s.leadingRecords)
            if (start < end)
                most = std::max(most, leading);
        const Fixed limit = FixedMul(line.height, 52429);  // 0.8
        if (most <= limit)
            return 0;
        PutTagInt(text, tag::kFirstLeadingMode, 1);
        if (s.verticalText != 0) {
            // Vertical lines: half the line and half the leading, less the
            // line's ascent.
            const int64_t ascent = static_cast<int64_t>(line.height) + std::min<Fixed>(line.descent, -line.descent);
            PutTagFixed(text, tag::kFirstLeading,
                        ClampFixed((static_cast<int64_t>(line.height) + most) / 2 - ascent));
        } else {
            PutTagFixed(text, tag::kFirstLeading, FixedMul(most, 49152) + 3277);  // 0.75 M + 0.05
        }
        return most - limit;
    }
    return 0;
}

void FinishText(AIImportState& s) {
    if (!s.columnStarted)
        return;
    DBIF& d = *s.dbif;
    if (s.textKind == 2 && s.frame.get()) {
        double start = 0, length = 0;
        PathTextOffsets(s, &start, &length);
        DBIFFitTextBlock(d, false, true, 0);
        // The text keeps its path in its own space, which its matrix places
        // on the page: the frame read in page space is brought into it.
        if (auto* frame = ObjectCast<Element>(s.frame.get())) {
            FixedMatrix inverse;
            if (MtxInvert(s.matrix, inverse)) {
                TransformRecord into;
                into.matrix = inverse;
                frame->Transform(into, kPartWhole, 0);
            }
        }
        d.Push(s.frame.get());
        DBIFNewTextOnPath(d, s.matrix, 1, 0, true);
        // Where the text runs along the path, by the alignment.
        double from = start, to = length;
        switch (s.alignment) {
        case 3: from = 0; to = length; break;
        case 2: from = 0; to = start; break;
        case 1:
        case 4: from = start; to = start; break;
        default: from = start; to = length; break;
        }
        if (auto* onPath = ObjectCast<Element>(d.PeekFileable(0))) {
            PutTagFixed(onPath, pathtexttag::kStartOffset, DoubleToFixed(from));
            PutTagFixed(onPath, pathtexttag::kEndOffset, DoubleToFixed(to));
        }
    } else if (s.textKind == 1 && PlainColumnFrame(s) && s.frameCount <= 1) {
        // A rectangle painted neither filled nor stroked only bounds the
        // text: the text becomes a plain column of the frame's width at its
        // top. (Any other unpainted shape stays the text's path.)
        FixedRect box{};
        if (auto* frame = ObjectCast<Element>(s.frame.get()))
            frame->GetBBox(0, &box);
        DBIFFitTextBlock(d, false, true, 0);
        // The column's first line hangs from the frame's top edge.
        FixedRect own{};
        auto* column = ObjectCast<Element>(d.PeekFileable(0));
        if (column)
            column->GetBBox(0, &own);
        FixedMatrix m;
        if (WesternVertical(s)) {
            // Vertical text in a single-byte edition: the column turned a
            // quarter clockwise, its top along the frame's right edge, so
            // that its lines run down the frame from the right to the left.
            s.turnedWidth = column ? GetTagFixed(column, tag::kRowWidth) : -1;
            FixedMatrix turn;
            MtxSetValues(turn, 0, -kFixedOne, kFixedOne, 0, box.x1, box.y1);
            MtxSetTranslate(m, -own.x0, -own.y1);
            MtxConcat(m, turn);
            m = turn;
        } else {
            MtxSetTranslate(m, box.x0, ClampFixed(static_cast<int64_t>(box.y1) - own.y1));
        }
        d.Transform(m);
    } else if (s.textKind == 1 && s.frame.get()) {
        DBIFFitTextBlock(d, false, true, 0);
        d.Push(s.frame.get());
        DBIFNewTextInPath(d, s.matrix, 18 * kFixedOne, 1, true);
        auto* text = ObjectCast<Element>(d.PeekFileable(0));
        // CJK vertical text flows down the path's lines, right to left.
        if (text && CjkVertical(s))
            PutTagInt(text, tag::kVertical, 1);
        AdjustFirstLine(s, text);
    } else {
        DBIFSetTextAttr(d, 0x8000, 68, 0, &kIdentityMatrix);
        DBIFFitTextBlock(d, true, true, 0);
        auto* column = ObjectCast<Element>(d.PeekFileable(0));
        const Fixed width = column ? GetTagFixed(column, tag::kRowWidth) : 0;
        if (column && s.textOpen) {
            PutTagInt(column, tag::kFirstLeadingMode, 2);
            PutTagFixed(column, tag::kFirstLeading, kFixedOne);
        }
        // The file places the first baseline at the matrix's origin.
        FixedMatrix m;
        Fixed shift = 0;
        if (!CjkVertical(s)) {
            if (s.alignment == 1)
                shift = width / 2;
            else if (s.alignment == 2)
                shift = width;
        }
        if (WesternVertical(s)) {
            s.turnedWidth = width;
            RotateForVertical(s);
        }
        // The column's origin is its first baseline.
        MtxSetTranslate(m, -shift, 0);
        FixedMatrix placed = s.matrix;
        MtxConcat(m, placed);
        d.Transform(placed);
        if (column && CjkVertical(s)) {
            // The column stands up: its lines run down the page from the
            // origin, the first centred on it, the others to its left.
            const Fixed height = GetTagFixed(column, tag::kColumnHeight);
            PutTagFixed(column, tag::kRowWidth, ClampFixed(static_cast<int64_t>(height) + s.fontSize / 2));
            PutTagFixed(column, tag::kColumnHeight, width);
            PutTagFixed(column, tag::kOriginX,
                        ClampFixed(static_cast<int64_t>(GetTagFixed(column, tag::kOriginX)) - height));
            PutTagFixed(column, tag::kOriginY,
                        ClampFixed(static_cast<int64_t>(GetTagFixed(column, tag::kOriginY)) - s.ascent));
            // Vertical, the grid already turned (value 3 stores 1 as it is).
            PutTagInt(column, tag::kVertical, 3);
        } else if (column) {
            PutTagInt(column, tag::kAutoExpand, 2);
        }
    }
    if (s.turnedWidth >= 0) {
        // Turned text keeps the width it was set in, and starts at the
        // origin rather than at the middle of its first line.
        if (auto* column = ObjectCast<Element>(d.PeekFileable(0)))
            if (column->IsKindOf(classid::kTextColumn))
                PutTagFixed(column, tag::kRowWidth, s.turnedWidth);
        if (s.textKind != 1) {
            FixedMatrix back;
            MtxSetTranslate(back, 0, -static_cast<Fixed>((static_cast<int64_t>(s.ascent) + s.descent) / 2));
            d.Transform(back);
        }
        s.turnedWidth = -1;
    }
    s.frame.Set(nullptr);
    s.columnStarted = false;
    s.textChars = 0;
    Object* made = d.PeekFileable(0);
    auto* held = new Held();
    held->Set(made);
    s.textObjects.push_back(held);
}

void RunText(AIImportState& s) {
    const std::string run = s.text;
    s.text.clear();
    if (!s.columnStarted)
        StartTextColumn(s);
    EmitTextRun(s, run, false);
}

void EndTextObject(AIImportState& s) {
    if (!s.textOpen)
        return;
    if (!s.columnStarted)
        StartTextColumn(s);
    FinishText(s);
    if (s.runaround)
        s.runaroundText.Set(s.dbif->PeekFileable(0));
    EndElement(s);
    ResetText(s);
}

}  // namespace

void ResetText(AIImportState& s) {
    s.textOpen = false;
    s.verticalText = 0;
    s.textKind = 0;
    s.textChars = 0;
    s.frameCount = 0;
    s.textFlags = 0;
    s.frame.Set(nullptr);
    s.frameRect = s.frameOval = false;
    s.hasTextOffset = false;
    s.hasPathStart = false;
}

bool TakeTextFrame(AIImportState& s) {
    if (!s.textOpen || (s.textKind != 1 && s.textKind != 2))
        return false;
    DBIF& d = *s.dbif;
    s.frame.Set(d.PeekFileable(0));
    s.framePainted = s.paintFill || s.paintStroke;
    s.framePoints = s.pointCount;
    if (!s.frameRect && !s.frameOval)
        for (int32_t i = 0; i < 4; ++i)
            s.frameCorners[i] = s.anchors[i];
    d.Pop(1);
    return true;
}

void CloseOldStyleBlock(AIImportState& s) {
    if (!s.oldBlockPending)
        return;
    const std::string block = s.oldBlock;
    s.oldBlock.clear();
    s.oldBlockPending = false;
    const int16_t kind = s.textKind;
    s.textKind = 0;
    StartTextColumn(s);
    s.textFlags = 0x441D;
    // The block ends in the mark of its last line: the paragraphs are the lines.
    std::string body = block;
    if (!body.empty() && body.back() == '\r')
        body.pop_back();
    EmitTextRun(s, body, false);
    FinishText(s);
    EndElement(s);
    s.textKind = kind;
    s.verticalText = 0;
}

bool TextOperator(AIImportState& s, const std::string& op) {
    if (op == "To") {
        const int32_t kind = PopInt(s);
        ResetText(s);
        s.textKind = static_cast<int16_t>(kind);
        s.textOpen = true;
        s.columnStarted = false;
        return true;
    }
    if (op == "TO") {
        EndTextObject(s);
        return true;
    }
    if (op == "Tp") {
        const Fixed offset = Pop(s);
        PopMatrix(s, &s.matrix, true);
        if (s.textKind == 1) {
            ++s.frameCount;
            if (s.frameCount >= 2 && s.columnStarted) {
                FinishText(s);
                EndElement(s);
            }
            if (s.frameCount >= 2)
                s.verticalText = 0;
        }
        s.pathStart = offset;
        s.hasPathStart = offset != 0;
        return true;
    }
    if (op == "Tx" || op == "Tj" || op == "TS") {
        if (s.textKind == 2) {
            s.text.clear();
            return true;
        }
        RunText(s);
        return true;
    }
    if (op == "TX") {
        RunText(s);
        return true;
    }
    if (op == "T+") {
        if (s.textKind == 1) {
            if (!s.columnStarted)
                StartTextColumn(s);
            EmitTextRun(s, std::string(), true);
        }
        return true;
    }
    if (op == "Tf") {
        if (s.operandCount >= 3) {
            s.descent = Pop(s);
            s.ascent = Pop(s);
            s.fontSize = Pop(s);
        } else {
            s.fontSize = Pop(s);
            s.ascent = FixedMul(s.fontSize, 49152);
            s.descent = -s.fontSize / 4;
        }
        s.text.clear();
        s.textFlags |= 0xC;
        return true;
    }
    if (op == "Tl") {
        s.paraLeading = Pop(s);
        s.leading = std::max(Pop(s), 0);
        s.textFlags |= 0x10;
        return true;
    }
    if (op == "Tk" || op == "TK") {
        s.kern = Pop(s);
        s.autoKern = PopBool(s);
        s.textFlags |= 0x20;
        return true;
    }
    if (op == "TA") {
        s.autoKern = PopBool(s);
        return true;
    }
    if (op == "Tm") {
        s.kern = 0;
        return true;
    }
    if (op == "Tt") {
        s.tracking = Pop(s) / 1000;
        s.textFlags |= 0x8000;
        return true;
    }
    if (op == "Tc") {
        s.charSpacing = Pop(s);
        return true;
    }
    if (op == "Tz") {
        if (s.operandCount >= 2) {
            s.vScale = std::max(Pop(s) / 100, 655);
            s.textFlags |= 0x20000;
        }
        s.hScale = std::max(Pop(s) / 100, 655);
        s.textFlags |= 0x40;
        if (s.tracking != 0)
            s.textFlags |= 0x8000;
        return true;
    }
    if (op == "Ts") {
        s.rise = Pop(s);
        s.textFlags |= 0x100;
        return true;
    }
    if (op == "Ti") {
        for (int32_t i = 2; i >= 0; --i)
            s.indents[i] = Pop(s);
        s.runaroundDistances[0] = s.indents[2];
        s.runaroundDistances[1] = s.indents[1];
        s.textFlags |= 0x200;
        return true;
    }
    if (op == "TW") {
        for (int32_t i = 2; i >= 0; --i)
            s.wordSpacing[i] = Pop(s) / 100;
        s.textFlags |= 0x10000000;
        return true;
    }
    if (op == "TC") {
        for (int32_t i = 2; i >= 0; --i)
            s.letterSpacing[i] = Pop(s) / 100 + kFixedOne;
        s.textFlags |= 0x800;
        return true;
    }
    if (op == "Ta") {
        s.alignment = std::clamp(PopInt(s), 0, 4);
        s.alignCompanion = s.alignment == 4 ? 0 : kFixedOne;
        s.textFlags |= 0x400;
        return true;
    }
    if (op == "Tq") {
        s.hanging = PopBool(s);
        s.textFlags |= 0x2000;
        return true;
    }
    if (op == "Tr") {
        s.renderMode = PopInt(s);
        s.textFlags |= 0x4000;
        return true;
    }
    if (op == "Td") {
        const Fixed y = Pop(s), x = Pop(s);
        s.textOffset = FixedPoint{x, y};
        s.hasTextOffset = true;
        s.textFlags |= 0x80;
        return true;
    }
    if (op == "TR") {
        PopMatrix(s, &s.matrix, true);
        return true;
    }
    if (op == "Tv") {
        s.verticalText = static_cast<int16_t>(PopInt(s));
        return true;
    }
    if (op == "TV") {
        s.cjkVerticalRun = PopBool(s);
        s.cjkDirectionRead = true;
        s.textFlags |= kCjkDirectionFlag;
        return true;
    }
    if (op == "TY") {
        s.cjkUprightRun = PopBool(s);
        s.cjkDirectionRead = true;
        s.textFlags |= kCjkDirectionFlag;
        return true;
    }
    if (op == "Tw" || op == "Tg" || op == "TG") {
        Discard(s, 1);
        return true;
    }
    if (op == "Th") {
        Discard(s, 5);
        return true;
    }
    if (op == "XB") {
        s.textFlags |= 0x10000;
        return true;
    }
    if (op == "Xb") {
        Discard(s, 2);
        s.tabs.clear();
        s.hasTabs = true;
        return true;
    }
    if (op == "Xe") {
        const Fixed position = Pop(s);
        const int32_t type = PopInt(s);
        Discard(s, 2);
        if (s.hasTabs && static_cast<int32_t>(s.tabs.size()) < kMaxTabStops) {
            static constexpr int16_t kKinds[5] = {0, 0, 2, 1, 3};
            s.tabs.push_back(TabStop{position, type >= 1 && type <= 4 ? kKinds[type] : int16_t{0}});
        }
        return true;
    }
    if (op == "Xu") {
        // The Japanese edition's character frame; the other editions keep
        // the plain frame and leave the operands.
        if (IsJapaneseEdition()) {
            Fixed v = Pop(s) / 100, u = Pop(s) / 100;
            s.cjkFlag = PopBool(s);
            if (s.cjkFlag) {
                u = FixedMul(u, kFixedOne / 4);
                v = FixedMul(v, kFixedOne / 2);
            }
            s.cjkAmount2 = u;
            s.cjkAmount1 = v;
        } else {
            s.cjkFlag = false;
            s.cjkAmount2 = s.cjkAmount1 = kFixedOne;
        }
        s.cjkMetricsRead = true;
        s.textFlags |= kCjkMetricsFlag;
        return true;
    }
    if (op == "T*" || op == "T-" || op == "TB" || op == "TE" || op == "TP" || op == "TZ" || op == "Tb" ||
        op == "XH")
        return true;
    if (op.size() == 2 && op[0] == 'T') {
        s.text.clear();
        return true;
    }
    // The old block form.
    if (op == "z") {
        s.alignment = std::clamp(PopInt(s), 0, 4);
        s.charSpacing = Pop(s);
        s.leading = std::max(Pop(s), 0);
        s.fontSize = Pop(s);
        s.paraLeading = 0;
        s.hScale = s.vScale = kFixedOne;
        s.text.clear();
        return true;
    }
    if (op == "t") {
        // The whole block is kept, however long it grows.
        s.oldBlock += s.text;
        s.oldBlock.push_back('\r');
        s.text.clear();
        return true;
    }
    if (op == "T") {
        s.oldBlockPending = !s.oldBlock.empty();
        return true;
    }
    if (op == "a" || op == "e" || op == "o" || op == "r") {
        s.renderMode = op == "e" ? 0 : op == "r" ? 1 : op == "a" ? 2 : 3;
        PopMatrix(s, &s.matrix, true);
        s.textOpen = false;
        s.textKind = 0;
        if (!s.oldBlock.empty())
            s.oldBlockPending = true;
        return true;
    }
    return false;
}

}  // namespace iw::ai
