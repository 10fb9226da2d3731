// The Type 1 programs of the PostScript emitter's pseudo fonts: the
// characters of double-byte text collected 85 to a font (PSEmitter.h,
// "Double-byte text through pseudo fonts"), each drawn from its source
// font at 1000 points as the glyph "MT" + its position (42 to 126).

#include <bitset>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "fonts/Type1Writer.h"

namespace iw {

namespace {

PseudoGlyphOutlineFn gPseudoGlyphOutline = nullptr;

constexpr Fixed kPseudoEm = 1000 * kFixedOne;

// 16.16 to whole units, rounded half up.
int32_t PfWhole(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
}

// The outline walk into the charstring. Every point is rounded to whole
// units before it is made relative to the last one, so the rounding of
// one step never carries into the next and a contour closes where it
// began.
class PseudoCharstringSink final : public OutlineSink {
public:
    explicit PseudoCharstringSink(Type1Writer& w) : w_(w) {}
    void MoveTo(Fixed x, Fixed y) override {
        int32_t dx = 0, dy = 0;
        Step(x, y, &dx, &dy);
        w_.CharstringMoveTo(dx, dy);
        open_ = true;
    }
    void LineTo(Fixed x, Fixed y) override {
        int32_t dx = 0, dy = 0;
        Step(x, y, &dx, &dy);
        w_.CharstringLineTo(dx, dy);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        int32_t d[6] = {};
        Step(c1x, c1y, &d[0], &d[1]);
        Step(c2x, c2y, &d[2], &d[3]);
        Step(x, y, &d[4], &d[5]);
        w_.CharstringCurveTo(d[0], d[1], d[2], d[3], d[4], d[5]);
    }
    void ClosePath() override {
        if (open_)
            w_.CharstringClosePath();
        open_ = false;
    }
    bool Open() const { return open_; }

private:
    void Step(Fixed x, Fixed y, int32_t* dx, int32_t* dy) {
        const int32_t wx = PfWhole(x), wy = PfWhole(y);
        *dx = wx - curX_;
        *dy = wy - curY_;
        curX_ = wx;
        curY_ = wy;
    }
    Type1Writer& w_;
    int32_t curX_ = 0, curY_ = 0;
    bool open_ = false;
};

bool WritePseudoFontType1(PSEmitter* emitter, int32_t number) {
    if (!emitter || !emitter->GetPseudoGlyph(number, 0, nullptr, nullptr, nullptr))
        return false;
    return GeneratePseudoFont(emitter, "SC_Pseudo_Font_" + std::to_string(number), number);
}

}  // namespace

void SetPseudoGlyphOutlineHook(PseudoGlyphOutlineFn fn) {
    gPseudoGlyphOutline = fn;
    PSEmitter::SetPseudoFontProgramWriter(fn ? &WritePseudoFontType1 : nullptr);
}

bool GeneratePseudoFont(PSEmitter* emitter, std::string_view name, int32_t fontIndex) {
    if (!emitter)
        return true;
    PSEmitterStream stream(emitter);
    std::bitset<256> present;
    for (int32_t i = 0;; ++i) {
        uint8_t position = 0;
        if (!emitter->GetPseudoGlyph(fontIndex, i, nullptr, &position, nullptr))
            break;
        present.set(position);
    }
    Type1Writer w(&stream);
    w.WriteType1Header(name, present);
    for (int32_t i = 0;; ++i) {
        Object* source = nullptr;
        uint8_t position = 0;
        char16_t c = 0;
        if (!emitter->GetPseudoGlyph(fontIndex, i, &source, &position, &c))
            break;
        const std::string sourceName = emitter->PseudoGlyphSourceName(fontIndex, i);
        const bool vertical = !sourceName.empty() && sourceName[0] == '@';
        auto* font = ObjectCast<KVXFont>(source);
        OPtr<KVXFont> big(font ? KVXFont::WithSize(font, kPseudoEm) : nullptr);
        // The charstring is built in a walk of its own first: the advance
        // (hsbw) comes before the outline in the glyph, and the glyph source
        // gives both in one call.
        Type1Writer outline(nullptr);
        PseudoCharstringSink sink(outline);
        Fixed advance = 0;
        if (big && gPseudoGlyphOutline && !gPseudoGlyphOutline(big.get(), c, vertical, sink, &advance))
            advance = 0;
        if (sink.Open())
            sink.ClosePath();
        w.BeginCharstring(position, 0, PfWhole(advance));
        for (uint8_t b : outline.Charstring())
            w.CharstringPutByte(b);
        w.EndCharstring();
    }
    w.WriteType1Trailer();
    return true;
}

}  // namespace iw
