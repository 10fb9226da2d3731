// The Illustrator export's fonts and text: PostScript font names, the font
// comments and re-encodings of the header, text objects in Illustrator's
// text operators, and the run-by-run fallback for text that a text object
// cannot carry (rotated, skewed or mirrored text, and the Photoshop 3 and
// clipboard flavour).

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStream.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/KVXFont.h"
#include "print/AIExport.h"
#include "text/TextHandleParts.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TabTable.h"
#include "text/lines/LineRuns.h"

namespace iw {

namespace aitext_detail {

// The differences of the Windows ANSI character set from the standard
// encoding.
const char* const kEncodingLines[21] = {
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

std::string EditionDefault() {
    if (IsRightToLeftEdition())
        return "Miriam";
    switch (GetEditionCode()) {
    case 1: return "Mincho";
    case 2: return "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";
    case 3: return "\xCB\xCE\xCC\xE5";
    case 4: return "\xB1\xBC\xB8\xB2";
    default: return "Arial";
    }
}

bool PostScriptSafe(std::string_view name) {
    for (char ch : name) {
        const auto b = static_cast<uint8_t>(ch);
        if (b <= 32 || b >= 127 || std::string_view("()<>[]{}/%").find(ch) != std::string_view::npos)
            return false;
    }
    return true;
}

bool ExportRunning = false;

struct RunningScope {
    RunningScope() { ExportRunning = true; }
    ~RunningScope() { ExportRunning = false; }
};

void Line(AIExportContext& ctx, std::string_view text) {
    WriteAILine(ctx.stream, text);
}

std::string Num(double v) {
    return FormatAINumberDouble(v);
}

int64_t Rounded(double v) {
    return static_cast<int64_t>(std::floor(v + 0.5));
}

// The six numbers of a matrix without brackets, each followed by a blank.
std::string SixNumbers(const FixedMatrix& m) {
    std::string s = FormatAIMatrix(m);
    s = s.substr(1, s.size() - 2) + " ";
    return s;
}

struct TextWrite {
    AIExportContext* ctx;
    Element* element;
    bool fallback;
    bool first = true;
};

FixedMatrix RunMatrix(const LineRunRecord& run, const AIExportContext& ctx) {
    // Scaled by the horizontal scale, moved to the run's origin, then the
    // line's matrix and the context's.
    FixedMatrix m;
    MtxSetScale(m, run.scale > 0 ? run.scale : kFixedOne, kFixedOne);
    FixedMatrix move;
    MtxSetTranslate(move, run.x, run.y);
    MtxConcat(m, move);
    FixedMatrix line = run.matrix;
    MtxConcat(move, line);
    FixedMatrix c = ctx.matrix;
    MtxConcat(line, c);
    return c;
}

std::string RunFontName(const LineRunRecord& run) {
    if (run.font)
        return AIFontName(run.font);
    if (run.fontName)
        return AIFontName(run.fontName);
    return AIFontName(nullptr);
}

void WriteRunColors(const LineRunRecord& run, AIExportContext& ctx) {
    Object* fillColor = nullptr;
    if (auto* p = ObjectCast<Procedure>(run.fill))
        p->AccessColor(&fillColor, 0, true);
    Object* strokeColor = nullptr;
    if (auto* p = ObjectCast<Procedure>(run.stroke))
        p->AccessColor(&strokeColor, 0, true);
    if (!run.fill && !run.stroke)
        fillColor = ctx.defaultColor;
    if (run.fill || !run.stroke) {
        Object* c = fillColor ? fillColor : ctx.defaultColor;
        ctx.emitter->SetState(kPSFillColorAI, &c);
        if (ctx.code != 5) {
            uint8_t over = !run.fill && !run.stroke ? 1 : 0;
            if (auto* p = ObjectCast<Procedure>(run.fill))
                over = static_cast<uint8_t>(p->AccessFlags(nullptr) & 1);
            ctx.emitter->SetState(kPSFillOverprintAI, &over);
        }
    }
    if (run.stroke) {
        Object* c = strokeColor ? strokeColor : ctx.defaultColor;
        ctx.emitter->SetState(kPSStrokeColorAI, &c);
        if (ctx.code != 5) {
            uint8_t over = 0;
            if (auto* p = ObjectCast<Procedure>(run.stroke))
                over = static_cast<uint8_t>(p->AccessFlags(nullptr) & 1);
            ctx.emitter->SetState(kPSStrokeOverprintAI, &over);
        }
    }
}

int RenderMode(const LineRunRecord& run) {
    if (run.fill && run.stroke)
        return 2;
    if (run.stroke && !run.fill)
        return 1;
    return 0;
}

// Writes an attribute line when its value differs from the cache.
template <class F>
void Attr(int64_t& cached, int64_t value, F write) {
    if (cached == value)
        return;
    cached = value;
    write();
}

void WriteRunAttributes(const LineRunRecord& run, AIExportContext& ctx) {
    AITextState& st = ctx.text;
    const int mode = RenderMode(run);
    Attr(st.renderMode, mode, [&] { Line(ctx, std::to_string(mode) + " Tr"); });
    const double rise = FixedToDouble(run.baselineShift);
    Attr(st.rise, Rounded(rise * 10000), [&] { Line(ctx, Num(rise) + "Ts"); });
    Attr(st.autoKern, 1, [&] { Line(ctx, "1 TA"); });
    const int64_t hanging = run.has5625 ? 1 : 0;
    Attr(st.hanging, hanging, [&] { Line(ctx, std::to_string(hanging) + " Tq"); });
    const bool cjk = IsDoubleByteMode();
    if (cjk) {
        if (!st.gridWritten) {
            st.gridWritten = true;
            Line(ctx, "1 Tg");
        }
        // The character frame's metrics in percent (paragraph tags 6052 and
        // 6044); with the flag the file holds the whole frame, of which the
        // tags keep a quarter and a half (the reader takes them so), so the
        // amounts are written four and two times over and read back as kept.
        const bool frame = run.cjkOption5923 != 0;
        const int64_t m[3] = {frame ? 1 : 0, Rounded(FixedToDouble(run.cjk6052) * (frame ? 400 : 100)),
                              Rounded(FixedToDouble(run.cjk6044) * (frame ? 200 : 100))};
        if (st.cjkMetrics[0] != m[0] || st.cjkMetrics[1] != m[1] || st.cjkMetrics[2] != m[2]) {
            std::copy(m, m + 3, st.cjkMetrics);
            Line(ctx, "%_0 " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) +
                          " Xu");
        }
    }
    // Tracking in thousandths of an em.
    const int64_t tracking = std::clamp<int64_t>(Rounded(FixedToDouble(run.tracking) * 1000), -1000, 10000);
    Attr(st.tracking, tracking, [&] { Line(ctx, std::to_string(tracking) + " Tt"); });
    // A pair the user kerned by hand (the kern that followed the previous
    // chunk has a manual part; pair kerning alone is the reader's own with
    // automatic kerning on) is written with its whole kern, in thousandths
    // of an em: automatic kerning goes off first
    // when the run starts with a blank.
    if (run.previousManualKern != 0 && run.size > 0) {
        if (run.count > 0 && run.characters && run.characters[0] == ' ')
            Attr(st.autoKern, 0, [&] { Line(ctx, "0 TA"); });
        const int64_t kern = std::clamp<int64_t>(
            Rounded(-FixedToDouble(run.previousKern) / FixedToDouble(run.size) * 1000), -10000, 1000);
        Line(ctx, "0 " + std::to_string(kern) + " Tk");
    }
    auto spacing = [](Fixed v, bool letter) {
        const double x = FixedToDouble(v);
        return letter ? std::clamp<int64_t>(Rounded((x - 1) * 100), -50, 500)
                      : std::clamp<int64_t>(Rounded(x * 100), 0, 1000);
    };
    int64_t l[3] = {spacing(run.letterMin, true), spacing(run.letterOpt, true), spacing(run.letterMax, true)};
    if (run.letterMin == 0 && run.letterOpt == 0 && run.letterMax == 0)
        l[0] = l[1] = l[2] = 0;
    l[0] = std::min(l[0], l[1]);
    l[1] = std::min(l[1], l[2]);
    int64_t w[3] = {spacing(run.wordMin, false), spacing(run.wordOpt, false), spacing(run.wordMax, false)};
    if (run.wordMin == 0 && run.wordOpt == 0 && run.wordMax == 0)
        w[0] = 80, w[1] = 100, w[2] = 200;
    w[0] = std::min(w[0], w[1]);
    w[1] = std::min(w[1], w[2]);
    if (st.letter[0] != l[0] || st.letter[1] != l[1] || st.letter[2] != l[2]) {
        std::copy(l, l + 3, st.letter);
        Line(ctx, std::to_string(l[0]) + " " + std::to_string(l[1]) + " " + std::to_string(l[2]) + " TC");
    }
    if (st.word[0] != w[0] || st.word[1] != w[1] || st.word[2] != w[2]) {
        std::copy(w, w + 3, st.word);
        Line(ctx, std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + " TW");
    }
    if (cjk && !st.gridSpacingWritten) {
        st.gridSpacingWritten = true;
        Line(ctx, "25 TG");
    }
    const int64_t ind[3] = {Rounded(FixedToDouble(run.firstValue) * 10000), Rounded(FixedToDouble(run.leftIndent) * 10000),
                            Rounded(FixedToDouble(run.rightIndent) * 10000)};
    if (st.indents[0] != ind[0] || st.indents[1] != ind[1] || st.indents[2] != ind[2]) {
        std::copy(ind, ind + 3, st.indents);
        Line(ctx, Num(FixedToDouble(run.firstValue)) + Num(FixedToDouble(run.leftIndent)) +
                      Num(FixedToDouble(run.rightIndent)) + "Ti");
    }
    int64_t align = 0;
    switch (run.alignment) {
    case 1: align = 2; break;
    case 2: align = 1; break;
    case 3: align = 3; break;
    case 6: align = 4; break;
    default: align = 0; break;
    }
    Attr(st.alignment, align, [&] { Line(ctx, std::to_string(align) + " Ta"); });
    // The leading is the line's baseline step (the record's lead advance
    // is the white space before the chunk, written with the characters).
    double leading = FixedToDouble(run.lineScale);
    if (leading == 0)
        leading = 0.1;
    const int64_t lead = Rounded(leading * 10000);
    if (st.leading[0] != lead || st.leading[1] != 0) {
        st.leading[0] = lead;
        st.leading[1] = 0;
        Line(ctx, Num(leading) + "0 Tl");
    }
    Attr(st.charSpacing, Rounded(FixedToDouble(run.letterSpacing) * 10000),
         [&] { Line(ctx, Num(FixedToDouble(run.letterSpacing)) + "Tc"); });
    Attr(st.wordSpacing, Rounded(FixedToDouble(run.wordSpacing) * 10000),
         [&] { Line(ctx, Num(FixedToDouble(run.wordSpacing)) + "Tw"); });
    const std::string font = RunFontName(run);
    const int64_t size = Rounded(FixedToDouble(run.size) * 10000);
    if (st.font != font || st.size != size) {
        st.font = font;
        st.size = size;
        std::string line = "/_" + font + " " + Num(FixedToDouble(run.size));
        // CJK editions give the font's ascent and descent at the size too.
        if (cjk)
            line += Num(FixedToDouble(run.ascent)) + Num(-std::fabs(FixedToDouble(run.descent)));
        Line(ctx, line + "Tf");
    }
    if (cjk) {
        // The run's direction: vertical lines, and upright runs in them.
        const int64_t vertical = run.vertical ? 1 : 0, upright = run.upright ? 1 : 0;
        if (st.vertical != vertical || st.upright != upright) {
            const bool both = st.vertical != vertical && st.upright != upright && !vertical && !upright;
            if (both) {
                Line(ctx, "0 TY 0 TV");
            } else {
                if (st.upright != upright)
                    Line(ctx, std::to_string(upright) + " TY");
                if (st.vertical != vertical)
                    Line(ctx, std::to_string(vertical) + " TV");
            }
            st.vertical = vertical;
            st.upright = upright;
        }
    }
}

// The paragraph's tab stops at its start: the default interval and the
// count, then each explicit stop's kind and position. The program's kinds
// 0, 4 and 5 are written as 1, kind 1 as 3, 2 as 2 and 3 as 4.
void WriteTabStops(const LineRunRecord& run, AIExportContext& ctx) {
    auto* table = ObjectCast<TabTable>(run.tabTable);
    const int32_t n = table ? table->ExplicitCount() : 0;
    Line(ctx, "36 " + std::to_string(n) + " Xb");
    for (int32_t i = 0; i < n; ++i) {
        Fixed position = 0;
        const int32_t kind = table->GetTab(i, &position);
        const char* code = kind == 1 ? "3" : kind == 2 ? "2" : kind == 3 ? "4" : "1";
        Line(ctx, std::string("0 0 ") + code + " " + Num(FixedToDouble(position)) + "Xe");
    }
    Line(ctx, "XB");
}

// The bytes of a run's characters: in the CJK editions a double-byte font's
// characters in its code page (a character the page lacks as "?"), else
// code page 1252.
std::string RunBytes(const LineRunRecord& run, std::u16string_view chars) {
    int32_t charset = 0;
    if (!IsDoubleByteMode() || !run.font || !run.font->IsDbcs(&charset) || !IsDbcsCharset(charset))
        return ToAnsiBytes(chars);
    std::string out;
    for (char16_t c : chars) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (charset == kCharsetShiftJis && c >= 0xFF61 && c <= 0xFF9F) {
            out += static_cast<char>(0xA1 + (c - 0xFF61));  // half-width katakana
            continue;
        }
        const uint16_t code = UnicodeToCodePage(charset, c);
        if (code > 0xFF) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            out += static_cast<char>(code);
        } else {
            out += '?';
        }
    }
    return out;
}

void WriteHScale(AIExportContext& ctx, double percent, double verticalPercent = 100) {
    const int64_t v = Rounded(percent * 100);
    if (IsDoubleByteMode()) {
        // CJK editions write the vertical scale beside the horizontal one.
        const int64_t vv = Rounded(verticalPercent * 100);
        if (ctx.text.hScale != v || ctx.text.vScale != vv) {
            ctx.text.hScale = v;
            ctx.text.vScale = vv;
            Line(ctx, Num(percent) + Num(verticalPercent) + "Tz");
        }
        return;
    }
    Attr(ctx.text.hScale, v, [&] { Line(ctx, Num(percent) + "Tz"); });
}

void WriteRunString(const LineRunRecord& run, AIExportContext& ctx, bool onPath) {
    const double scale = FixedToDouble(run.scale > 0 ? run.scale : kFixedOne) * 100;
    const double size = FixedToDouble(run.size);
    const double crossScale = FixedToDouble(run.crossScale > 0 ? run.crossScale : kFixedOne) * 100;
    const char* op = onPath ? "TX" : (run.lineEnd && run.alignment == 3 ? "Tj" : "Tx");
    std::u16string pending;
    auto flush = [&] {
        if (pending.empty())
            return;
        WriteHScale(ctx, scale, crossScale);
        Line(ctx, "(" + EscapeAIString(RunBytes(run, pending)) + ") " + op);
        pending.clear();
    };
    // A space that the font does not carry as wide: a blank stretched by a
    // temporary horizontal scale to the space's width.
    auto stretched = [&](double width) {
        flush();
        const double blank = size > 0 ? size * 0.25 : 1;  // the blank's width in the composer's metrics
        WriteHScale(ctx, scale * width / blank, crossScale);
        Line(ctx, std::string("( ) ") + op);
    };
    // What the line stepped over before the chunk: a tab (its own string
    // for codes 0 and 1, else a blank stretched to the tab's advance) or
    // white space other than spaces (en, em and thin spaces), a blank
    // stretched to its advance, so the characters keep their places.
    if (run.tabChunk && ctx.code <= 1)
        Line(ctx, std::string("(\\t) ") + op);
    else if (run.tabChunk)
        stretched(run.leadAdvance > 0 ? FixedToDouble(run.leadAdvance) : 36);
    else if (run.leadAdvance > 0)
        stretched(FixedToDouble(run.leadAdvance));
    for (int16_t i = 0; i < run.count; ++i) {
        const char16_t c = run.characters[i];
        if (c == 0x2002)
            stretched(size / 2);
        else if (c == 0x2003)
            stretched(size);
        else if (c == 0x2009)
            stretched(size / 10);
        else if (c == 173 || c == 31) {
            flush();
            Line(ctx, "T+");
        } else if (c == '\t' && ctx.code > 1) {
            stretched(36);
        } else if (c == '\t') {
            flush();
            Line(ctx, std::string("(\\t) ") + op);
        } else
            pending += c;
    }
    flush();
}

bool AllBlanks(const LineRunRecord& run) {
    for (int16_t i = 0; i < run.count; ++i)
        if (run.characters[i] != ' ' && run.characters[i] != '\t' && run.characters[i] != 0x3000)
            return false;
    return true;
}

void FallbackRun(const LineRunRecord& run, void* user) {
    auto* w = static_cast<TextWrite*>(user);
    AIExportContext& ctx = *w->ctx;
    if (run.count <= 0 || !run.characters || AllBlanks(run))
        return;
    WriteRunColors(run, ctx);
    const double size = FixedToDouble(run.size);
    Line(ctx, "/_" + RunFontName(run) + " " + Num(size) + Num(FixedToDouble(run.leadAdvance)) +
                  Num(FixedToDouble(run.letterSpacing)) + "0 z");
    const int mode = RenderMode(run);
    const char* render = mode == 1 ? " r" : mode == 2 ? " a" : " e";
    Line(ctx, FormatAIMatrix(RunMatrix(run, ctx)) + render);
    std::u16string chars(run.characters, run.characters + run.count);
    const std::string bytes = RunBytes(run, chars);
    std::string count = ctx.code != 5 ? std::to_string(bytes.size()) + " " : std::string();
    Line(ctx, count + "(" + EscapeAIString(bytes) + ")t");
    Line(ctx, "T");
}

void ObjectRun(const LineRunRecord& run, void* user) {
    auto* w = static_cast<TextWrite*>(user);
    AIExportContext& ctx = *w->ctx;
    // A tab at the end of a tab segment comes as a chunk without
    // characters: the tab is still written.
    if ((run.count <= 0 || !run.characters) && !run.tabChunk)
        return;
    WriteRunColors(run, ctx);
    if (run.firstLine && !run.continuation && !run.tabChunk)
        WriteTabStops(run, ctx);
    WriteRunAttributes(run, ctx);
    WriteRunString(run, ctx, false);
}

// The path a text runs on, written as the text object's frame: its points
// under the matrix, unpainted ("n" closed, "N" open). The anchors are kept,
// so the offset below counts the same segments.
class FramePathWriter : public OutlineSink {
public:
    // silent: only measures (the Tp line that names the offset comes first).
    FramePathWriter(AIExportContext& ctx, const FixedMatrix& m, bool silent) : ctx_(ctx), m_(m), silent_(silent) {}
    void MoveTo(Fixed x, Fixed y) override {
        Out(P(x, y) + "m");
        last_ = {x, y};
        if (!started_)
            first_ = last_;
        started_ = true;
        anchors_.push_back(last_);
        outs_.push_back(last_);
        ins_.push_back(last_);
    }
    void LineTo(Fixed x, Fixed y) override {
        Out(P(x, y) + "L");
        Add({x, y}, last_, {x, y});
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        Out(P(c1x, c1y) + P(c2x, c2y) + P(x, y) + "C");
        Add({x, y}, {c1x, c1y}, {c2x, c2y});
    }
    void ClosePath() override { closed_ = true; }
    bool Closed() const { return closed_; }
    // The arc length from the start to the segment index + fraction form:
    // straight segments by their length, curves as 16 chords.
    Fixed OffsetAt(Fixed length) const {
        double left = FixedToDouble(length);
        const size_t n = anchors_.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            const double seg = SegmentLength(i);
            if (left <= seg || i + 2 == n)
                return DoubleToFixed(static_cast<double>(i) + (seg > 0 ? std::clamp(left / seg, 0.0, 0.9999) : 0));
            left -= seg;
        }
        return 0;
    }

private:
    void Out(const std::string& line) {
        if (!silent_)
            Line(ctx_, line);
    }
    std::string P(Fixed x, Fixed y) const {
        const FixedPoint q = MtxTransformPoint(m_, x, y);
        char buffer[32];
        FormatNumberPair(buffer, q.x, q.y);
        return buffer;
    }
    void Add(FixedPoint anchor, FixedPoint outOfLast, FixedPoint in) {
        outs_.back() = outOfLast;
        anchors_.push_back(anchor);
        ins_.push_back(in);
        outs_.push_back(anchor);
        last_ = anchor;
    }
    double SegmentLength(size_t i) const {
        const auto d = [this](FixedPoint p) {
            const FixedPoint q = MtxTransformPoint(m_, p.x, p.y);
            return std::pair<double, double>{FixedToDouble(q.x), FixedToDouble(q.y)};
        };
        const auto [x0, y0] = d(anchors_[i]);
        const auto [x1, y1] = d(outs_[i]);
        const auto [x2, y2] = d(ins_[i + 1]);
        const auto [x3, y3] = d(anchors_[i + 1]);
        if (outs_[i] == anchors_[i] && ins_[i + 1] == anchors_[i + 1])
            return std::hypot(x3 - x0, y3 - y0);
        double length = 0, px = x0, py = y0;
        for (int k = 1; k <= 16; ++k) {
            const double u = k / 16.0, v = 1 - u;
            const double x = v * v * v * x0 + 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u * x3;
            const double y = v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
            length += std::hypot(x - px, y - py);
            px = x;
            py = y;
        }
        return length;
    }
    AIExportContext& ctx_;
    FixedMatrix m_;
    bool silent_ = false;
    FixedPoint first_{}, last_{};
    bool started_ = false, closed_ = false;
    std::vector<FixedPoint> anchors_, outs_, ins_;
};

bool NeedsFallback(Element* text, const AIExportContext& ctx) {
    if (ctx.oldFormat)
        return false;
    if (ctx.code == 2)
        return true;
    FixedMatrix m = kIdentityMatrix;
    text->GetMatrix(&m, nullptr, true);
    if (m.flags & kMtxFloat)
        return true;
    const auto upright = [](const FixedMatrix& t) { return t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0; };
    // CJK vertical text stands turned a quarter: its matrix turned back.
    const bool vertical = IsDoubleByteMode() && GetTagInt(text, tag::kVertical) != 0;
    FixedMatrix back = m;
    if (vertical)
        MtxRotateQuarter(back, 1);
    if (!upright(vertical ? back : m))
        return true;
    const bool grid = GetTagInt(text, tag::kRows) > 1 || GetTagInt(text, tag::kColumns) > 1;
    const bool alongOrIn = text->IsKindOf(classid::kTextInPath) || text->IsKindOf(classid::kTFOnPath);
    if (text->IsKindOf(classid::kTextInPath) && grid)
        return true;
    // The CJK editions write area text of one cell only, and vertical text
    // on or in a path in the fallback form.
    if (IsDoubleByteMode() && (alongOrIn ? GetTagInt(text, tag::kVertical) != 0 : grid))
        return true;
    return false;
}

}  // namespace aitext_detail

std::string AIFontName(Object* font) {
    using namespace aitext_detail;
    std::string name = EditionDefault();
    bool nameObject = false, doubleByte = false, rightToLeft = false;
    if (auto* f = ObjectCast<KVXFont>(font)) {
        name = PSEmitter::FontPostScriptName(f);
        doubleByte = f->IsDbcs();
        rightToLeft = f->IsRightToLeft();
    } else if (auto* n = ObjectCast<MName>(font)) {
        name = n->GetText();
        nameObject = true;
    } else if (auto* s = ObjectCast<MString>(font)) {
        name = s->GetText();
        nameObject = true;
    }
    if (const size_t cut = name.find("012"); cut != std::string::npos)
        name.resize(cut);
    const bool special = name.rfind("MSTT", 0) == 0 || name.rfind("_l_r", 0) == 0 || name.empty();
    if (ExportRunning && IsDoubleByteMode()) {
        if (special)
            return nameObject || doubleByte ? EditionDefault() : "Arial";
        if (!PostScriptSafe(name)) {
            // Not a PostScript name of a known font (the font manager knows
            // fonts by their PostScript names only).
            if (nameObject || doubleByte)
                return IsJapaneseEdition() ? "Ryumin-Light-83pv-RKSJ-H" : EditionDefault();
            return "Arial";
        }
    }
    if (IsRightToLeftEdition() && special)
        return nameObject || rightToLeft ? "Miriam" : "Arial";
    if (name.empty())
        return EditionDefault();
    return name;
}

std::string AIFontNameInExportForTesting(Object* font) {
    aitext_detail::RunningScope running;
    return AIFontName(font);
}

namespace aitext_detail {

struct FontCollect {
    std::vector<std::string>* names;
    std::vector<bool>* trueType;
};

void NoteRunFont(const LineRunRecord& run, void* user) {
    auto* c = static_cast<FontCollect*>(user);
    if (run.count <= 0)
        return;
    const std::string name = RunFontName(run);
    if (std::find(c->names->begin(), c->names->end(), name) != c->names->end())
        return;
    c->names->push_back(name);
    c->trueType->push_back(run.font && run.font->IsTrueType());
}

void CollectFrom(Element* e, FontCollect& c, int depth) {
    if (!e || depth > 64)
        return;
    if (auto* block = ObjectCast<TextBlock>(e)) {
        block->EnumerateGlyphRuns(&NoteRunFont, line_runs::kWriterMode, &c);
        return;
    }
    for (int16_t i = 0; i < e->GetCount(); ++i)
        CollectFrom(e->GetElem(i), c, depth + 1);
}

}  // namespace aitext_detail

void CollectAIFonts(AIExportContext& ctx, std::vector<std::string>* names, std::vector<bool>* trueType) {
    using namespace aitext_detail;
    names->clear();
    trueType->clear();
    if (!ctx.block)
        return;
    RunningScope running;
    // The fonts of the composed runs of the text on the written layers.
    FontCollect collect{names, trueType};
    MList* layers = ctx.block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (layer)
            CollectFrom(layer, collect, 0);
    }
}

void WriteAIFontComments(AIExportContext& ctx, const std::vector<std::string>& fonts) {
    if (fonts.empty())
        return;
    for (const char* head : {"%%DocumentFonts: ", "%%DocumentNeededFonts: "})
        for (size_t i = 0; i < fonts.size(); ++i)
            WriteAILine(ctx.stream, (i == 0 ? std::string(head) : std::string("%%+ ")) + fonts[i]);
}

void WriteAIFontEncodings(AIExportContext& ctx, const std::vector<std::string>& fonts,
                          const std::vector<bool>& trueType) {
    using namespace aitext_detail;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const std::string& f = fonts[i];
        if (ctx.oldFormat) {
            WriteAILine(ctx.stream, "%%BeginEncoding: _" + f + " " + f);
            WriteAILine(ctx.stream, "[");
            for (const char* l : kEncodingLines)
                WriteAILine(ctx.stream, l);
            WriteAILine(ctx.stream, ctx.code == 5 ? "]/_" + f + "/" + f + " Z" : "]/_" + f + "/" + f + " 0 Z");
            WriteAILine(ctx.stream, "%%EndEncoding");
            continue;
        }
        if (i == 0) {
            WriteAILine(ctx.stream, "[");
            for (const char* l : kEncodingLines)
                WriteAILine(ctx.stream, l);
            WriteAILine(ctx.stream, "TE");
        }
        const bool tt = i < trueType.size() && trueType[i];
        WriteAILine(ctx.stream, "%AI3_BeginEncoding: _" + f + " " + f);
        WriteAILine(ctx.stream, IsDoubleByteMode() ? "[/_" + f + "/" + f + " 0 " + (tt ? "1" : "0") + " 0 TZ"
                                               : "[/_" + f + "/" + f + " 0 0 " + (tt ? "1" : "0") + " TZ");
        WriteAILine(ctx.stream, std::string("%AI3_EndEncoding ") + (tt ? "TrueType" : "AdobeType"));
    }
}

namespace {

// A path's outline kept to be replayed (measured, then written).
struct OutlineCollect : OutlineSink {
    std::vector<std::pair<int, std::array<Fixed, 6>>> ops;
    void MoveTo(Fixed x, Fixed y) override { ops.push_back({0, {x, y, 0, 0, 0, 0}}); }
    void LineTo(Fixed x, Fixed y) override { ops.push_back({1, {x, y, 0, 0, 0, 0}}); }
    void CurveTo(Fixed a, Fixed b, Fixed c, Fixed d, Fixed x, Fixed y) override {
        ops.push_back({2, {a, b, c, d, x, y}});
    }
    void ClosePath() override { ops.push_back({3, {}}); }
    void Replay(OutlineSink& to) const {
        for (const auto& [op, v] : ops) {
            if (op == 0)
                to.MoveTo(v[0], v[1]);
            else if (op == 1)
                to.LineTo(v[0], v[1]);
            else if (op == 2)
                to.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            else
                to.ClosePath();
        }
    }
};

// Writes a path under the text's matrix as a figure of its own (a path that
// shows its fill or stroke).
void WriteShownPath(Element* path, const FixedMatrix& m, AIExportContext& ctx) {
    const FixedMatrix saved = ctx.matrix;
    ctx.matrix = m;
    try {
        WriteAIElement(path, ctx);
    } catch (...) {
        ctx.matrix = saved;
        throw;
    }
    ctx.matrix = saved;
}

bool PathShows(Element* path) {
    for (Key key : {Key::kFill, Key::kStroke}) {
        Object* paint = path->GetAttr(PropKey(key));
        if (paint && paint->IsKindOf(classid::kProcedure))
            return true;
    }
    return false;
}

// The runs of a text object, one after the other. The composed lines leave
// out the blanks and returns where they broke; the text object flows its
// text again, so those are written between the runs, found by following
// the runs through the text's characters. Answers whether any run came.
bool WriteObjectRuns(TextBlock* block, aitext_detail::TextWrite& write) {
    struct Walk {
        aitext_detail::TextWrite* write;
        std::u16string chars;
        size_t at = 0;
        bool any = false;
    } walk{&write, {}};
    if (TString* text = block->GetText())
        walk.chars = text->Characters();
    block->EnumerateGlyphRuns(
        [](const LineRunRecord& run, void* user) {
            auto* w = static_cast<Walk*>(user);
            if (run.count > 0)
                w->any = true;
            if (run.count > 0 && run.characters) {
                const std::u16string_view want(run.characters, static_cast<size_t>(run.count));
                size_t j = w->at;
                bool found = false;
                // Only white space may lie between the runs.
                while (j + want.size() <= w->chars.size()) {
                    if (std::u16string_view(w->chars).substr(j, want.size()) == want) {
                        found = true;
                        break;
                    }
                    const char16_t c = w->chars[j];
                    if (c != u' ' && c != u'\r' && c != u'\t' && c != 0x2002 && c != 0x2003 && c != 0x2009 &&
                        c != 0x2028)
                        break;
                    ++j;
                }
                if (found) {
                    // The run writes the tabs and wide spaces it stepped
                    // over; the blanks and returns of the line breaks are
                    // written here.
                    std::string between;
                    for (size_t k = w->at; k < j; ++k)
                        if (w->chars[k] == u' ' || w->chars[k] == u'\r')
                            between.push_back(static_cast<char>(w->chars[k]));
                    if (!between.empty())
                        aitext_detail::Line(*w->write->ctx, "(" + EscapeAIString(between) + ") Tx");
                    w->at = j + want.size();
                }
            }
            aitext_detail::ObjectRun(run, w->write);
        },
        // Text beyond the frame's last line comes too (as lines of its
        // own): a text object flows it, and an export must not lose it.
        line_runs::kWriterMode | 2, &walk);
    return walk.any;
}

// The runs of text along a path. A path carries the text's first line
// only, and its runs come glyph by glyph without the spaces between words:
// each run is found in that line, and the glyphs that look the same (same
// colours and attributes) are gathered into one string; a run that changes
// any of them writes what changed before its characters. Blanks between the
// runs and what no run carried (the text beyond the path's end) go with the
// string they follow, so every character of the line is written once.
// Answers whether anything was written.
bool WritePathRuns(TextBlock* block, aitext_detail::TextWrite& write) {
    using namespace aitext_detail;
    struct Walk {
        AIExportContext* ctx;
        std::u16string chars;
        size_t at = 0;
        bool open = false;
        bool tabsWritten = false;
        LineRunRecord look{};
        std::u16string pending;

        static double Scale(const LineRunRecord& r) {
            return FixedToDouble(r.scale > 0 ? r.scale : kFixedOne) * 100;
        }
        static double CrossScale(const LineRunRecord& r) {
            return FixedToDouble(r.crossScale > 0 ? r.crossScale : kFixedOne) * 100;
        }
        // Whether the run would write no colour or attribute line after the
        // open string's: tried against a copy of the text state, into a
        // scratch stream.
        bool SameLook(const LineRunRecord& run) {
            if (!open || run.fill != look.fill || run.stroke != look.stroke || run.previousManualKern != 0)
                return false;
            const AITextState saved = ctx->text;
            MStream* const out = ctx->stream;
            OPtr<PSMemoryStream> scratch(NewObject<PSMemoryStream>());
            ctx->stream = scratch.get();
            WriteRunAttributes(run, *ctx);
            WriteHScale(*ctx, Scale(run), CrossScale(run));
            ctx->stream = out;
            ctx->text = saved;
            return scratch->text.empty();
        }
        void Flush() {
            if (!open || pending.empty())
                return;
            LineRunRecord tail = look;
            tail.tabChunk = false;
            tail.leadAdvance = 0;
            // A string holds at most 255 characters.
            for (size_t k = 0; k < pending.size(); k += 255) {
                tail.characters = pending.data() + k;
                tail.count = static_cast<int16_t>(std::min<size_t>(pending.size() - k, 255));
                WriteRunString(tail, *ctx, true);
            }
            pending.clear();
        }
        void Start(const LineRunRecord& run, std::u16string text) {
            Flush();
            WriteRunColors(run, *ctx);
            if (!tabsWritten)
                WriteTabStops(run, *ctx);
            tabsWritten = true;
            WriteRunAttributes(run, *ctx);
            WriteHScale(*ctx, Scale(run), CrossScale(run));
            look = run;
            look.characters = nullptr;
            look.count = 0;
            pending = std::move(text);
            open = true;
        }
    } walk{write.ctx, {}, 0, false, false, {}, {}};
    if (TString* text = block->GetText())
        walk.chars = text->Characters();
    if (const size_t cr = walk.chars.find(u'\r'); cr != std::u16string::npos)
        walk.chars.resize(cr);
    block->EnumerateGlyphRuns(
        [](const LineRunRecord& run, void* user) {
            auto* w = static_cast<Walk*>(user);
            if (run.count <= 0 || !run.characters)
                return;
            const std::u16string_view want(run.characters, static_cast<size_t>(run.count));
            size_t j = w->at;
            // Only white space may lie between the runs.
            while (j + want.size() <= w->chars.size()) {
                if (std::u16string_view(w->chars).substr(j, want.size()) == want)
                    break;
                const char16_t c = w->chars[j];
                if (c != u' ' && c != u'\t' && c != 0x2002 && c != 0x2003 && c != 0x2009 && c != 0x2028) {
                    j = w->chars.size();
                    break;
                }
                ++j;
            }
            // A run not in the first line is left to the remainder.
            if (j + want.size() > w->chars.size())
                return;
            std::u16string segment = w->chars.substr(w->at, j + want.size() - w->at);
            w->at = j + want.size();
            if (w->SameLook(run))
                w->pending += segment;
            else
                w->Start(run, std::move(segment));
        },
        line_runs::kWriterMode, &walk);
    if (walk.at < walk.chars.size()) {
        if (!walk.open) {
            // No run was found in the line: the characters go with the
            // first run's look.
            struct First {
                Walk* walk;
                bool done = false;
            } first{&walk};
            block->EnumerateGlyphRuns(
                [](const LineRunRecord& run, void* user) {
                    auto* f = static_cast<First*>(user);
                    if (f->done || run.count <= 0 || !run.characters)
                        return;
                    f->done = true;
                    f->walk->Start(run, std::u16string());
                },
                line_runs::kWriterMode, &first);
        }
        walk.pending += walk.chars.substr(walk.at);
    }
    walk.Flush();
    return walk.open;
}

}  // namespace

void WriteAIText(Element* element, AIExportContext& ctx) {
    using namespace aitext_detail;
    auto* block = ObjectCast<TextBlock>(element);
    if (!block)
        return;
    RunningScope running;
    const bool saved = ctx.textMode;
    ctx.textMode = true;
    struct Back {
        AIExportContext& ctx;
        bool saved;
        ~Back() { ctx.textMode = saved; }
    } back{ctx, saved};
    TextWrite write{&ctx, element, NeedsFallback(element, ctx)};
    if (write.fallback) {
        if (!ctx.inTile)
            Line(ctx, "u");
        block->EnumerateGlyphRuns(&FallbackRun, line_runs::kWriterMode, &write);
        if (!ctx.inTile)
            Line(ctx, "U");
        ctx.text.Reset();
        return;
    }
    const bool onPath = element->IsKindOf(classid::kTFOnPath);
    auto* path = onPath ? ObjectCast<Element>(GetTagObject(element, tag::kTextPath)) : nullptr;
    if (onPath && path && !ctx.inTile) {
        // Text along a path: one text object whose frame is the path, the
        // start given as segment index and fraction along it.
        FixedMatrix own = kIdentityMatrix;
        element->GetMatrix(&own, nullptr, true);
        FixedMatrix m = ctx.matrix;
        MtxConcat(own, m);
        // A path that shows (filled or stroked) is written first as a figure
        // of its own, the text object after it, in one group.
        const bool shownPath = PathShows(path);
        if (shownPath) {
            Line(ctx, "u");
            WriteShownPath(path, m, ctx);
        }
        Line(ctx, "2 To");
        // The path's outline in the text's own space, replayed twice: once
        // to measure the start offset, once to write the frame.
        OutlineCollect collect;
        path->PathForAll(nullptr, collect);
        FixedPoint origin{};
        if (!collect.ops.empty())
            origin = FixedPoint{collect.ops.front().second[0], collect.ops.front().second[1]};
        FramePathWriter measure(ctx, m, true);
        collect.Replay(measure);
        const Fixed start = GetTagFixed(element, pathtexttag::kStartOffset);
        const Fixed offset = start > 0 ? measure.OffsetAt(start) : 0;
        // The text matrix at the path's start (the reader places the text
        // there and takes only its scale).
        FixedMatrix textMatrix = m;
        const FixedPoint at = MtxTransformPoint(m, origin.x, origin.y);
        textMatrix.tx = at.x;
        textMatrix.ty = at.y;
        Line(ctx, SixNumbers(textMatrix) + Num(FixedToDouble(offset)) + "Tp");
        FramePathWriter frame(ctx, m, false);
        collect.Replay(frame);
        Line(ctx, frame.Closed() ? "n" : "N");
        Line(ctx, "TP");
        // The runs one by one, each with its own attributes.
        if (!WritePathRuns(block, write))
            Line(ctx, "(\\r) TX");
        Line(ctx, "TO");
        if (shownPath)
            Line(ctx, "U");
        return;
    }
    auto* inPath = element->IsKindOf(classid::kTextInPath) ? ObjectCast<Element>(GetTagObject(element, tag::kTextPath))
                                                            : nullptr;
    if (inPath && !ctx.inTile) {
        // Text inside a path: one text object whose frame is the path, the
        // runs one after the other with their attributes, as area text.
        FixedMatrix own = kIdentityMatrix;
        element->GetMatrix(&own, nullptr, true);
        FixedMatrix m = ctx.matrix;
        MtxConcat(own, m);
        const bool shownPath = PathShows(inPath);
        if (shownPath) {
            Line(ctx, "u");
            WriteShownPath(inPath, m, ctx);
        }
        Line(ctx, "1 To");
        OutlineCollect collect;
        inPath->PathForAll(nullptr, collect);
        // The text matrix at the top left of the path's box.
        FixedRect box{};
        bool first = true;
        for (const auto& [op, v] : collect.ops)
            for (int k = 0; k < (op == 2 ? 3 : op == 3 ? 0 : 1); ++k) {
                const Fixed x = v[static_cast<size_t>(2 * k)], y = v[static_cast<size_t>(2 * k + 1)];
                if (first)
                    box = FixedRect{x, y, x, y};
                first = false;
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
        FixedMatrix textMatrix;
        MtxSetTranslate(textMatrix, box.x0, box.y1);
        MtxConcat(m, textMatrix);
        Line(ctx, SixNumbers(textMatrix) + "0 Tp");
        FramePathWriter frame(ctx, m, false);
        collect.Replay(frame);
        Line(ctx, "n");
        Line(ctx, "TP");
        if (!WriteObjectRuns(block, write))
            Line(ctx, "(\\r) Tx");
        Line(ctx, "TO");
        if (shownPath)
            Line(ctx, "U");
        return;
    }
    if (onPath || element->IsKindOf(classid::kTextInPath)) {
        // Text along or inside a path in a pattern tile: written run by run,
        // each at its place.
        if (!ctx.inTile)
            Line(ctx, "u");
        block->EnumerateGlyphRuns(&FallbackRun, line_runs::kWriterMode, &write);
        if (!ctx.inTile)
            Line(ctx, "U");
        ctx.text.Reset();
        return;
    }
    // Area text: one text object with a text path per cell.
    Line(ctx, "1 To");
    FixedRect frame{};
    element->GetBoundsUntransformed(&frame);
    // The frame is in page space; the context's matrix maps page space (and
    // the transforms of the groups being written) to the file.
    const FixedMatrix c = ctx.matrix;
    const int32_t columns = std::max<int32_t>(1, GetTagInt(element, tag::kColumns));
    const int32_t rows = std::max<int32_t>(1, GetTagInt(element, tag::kRows));
    const Fixed gutter = GetTagFixed(element, tag::kRowGutter);
    const Fixed cellW = (frame.x1 - frame.x0 - (columns - 1) * gutter) / columns;
    const Fixed cellH = (frame.y1 - frame.y0 - (rows - 1) * gutter) / rows;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < columns; ++col) {
            const Fixed x0 = frame.x0 + col * (cellW + gutter);
            const Fixed y1 = frame.y1 - row * (cellH + gutter);
            FixedMatrix cell;
            MtxSetTranslate(cell, x0, y1);
            FixedMatrix cm = c;
            MtxConcat(cell, cm);
            Line(ctx, SixNumbers(cm) + "0 Tp");
            // The direction of the cell's lines: the CJK editions say it
            // always, the others in the newest flavour.
            if (IsDoubleByteMode())
                Line(ctx, GetTagInt(element, tag::kVertical) != 0 ? "1 Tv" : "0 Tv");
            else if (ctx.code == 0)
                Line(ctx, "0 Tv");
            auto corner = [&](Fixed x, Fixed y) {
                const FixedPoint p = MtxTransformPoint(c, x, y);
                char buffer[32];
                FormatNumberPair(buffer, p.x, p.y);
                return std::string(buffer);
            };
            Line(ctx, corner(x0, y1) + "m");
            Line(ctx, corner(x0 + cellW, y1) + "L");
            Line(ctx, corner(x0 + cellW, y1 - cellH) + "L");
            Line(ctx, corner(x0, y1 - cellH) + "L");
            Line(ctx, corner(x0, y1) + "L");
            Line(ctx, "n");
            Line(ctx, "TP");
        }
    if (!WriteObjectRuns(block, write))
        Line(ctx, "(\\r) Tx");
    Line(ctx, "TO");
}

}  // namespace iw
