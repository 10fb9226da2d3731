// The programs of the pseudo fonts of double-byte text (PSEmitter's CJK
// print mode): each is a Type 3 font of up to 85 glyphs, codes 42 to 126,
// each glyph the outline of its source character (CharToPaths of the source
// font at 1000 points, so the font matrix is the usual 1/1000), filled by
// the nonzero rule, with the character's advance as its width. Characters
// that have no outline (a space) keep their width and draw nothing.

#include <string>

#include "Core/Db/Element.h"
#include "Core/Object/Object.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "text/lines/GlyphPaths.h"
#include "text/lines/LineToPaths.h"

namespace iw::line_output {

namespace {

// An outline as PostScript path operators.
class PseudoGlyphPath final : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { Add(x, y, "moveto"); }
    void LineTo(Fixed x, Fixed y) override { Add(x, y, "lineto"); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        text += PSFixed(c1x) + " " + PSFixed(c1y) + " " + PSFixed(c2x) + " " + PSFixed(c2y) + " ";
        Add(x, y, "curveto");
    }
    void ClosePath() override { text += "closepath\n"; }
    std::string text;

private:
    void Add(Fixed x, Fixed y, const char* op) { text += PSFixed(x) + " " + PSFixed(y) + " " + op + "\n"; }
};

constexpr Fixed kPseudoEm = 1000 * kFixedOne;

}  // namespace

bool WritePseudoFontProgram(PSEmitter* emitter, int32_t number) {
    if (!emitter || !emitter->GetPseudoGlyph(number, 0, nullptr, nullptr, nullptr))
        return false;
    std::string encoding, procs;
    for (int32_t index = 0; index < PSEmitter::kPseudoGlyphsPerFont; ++index) {
        Object* source = nullptr;
        uint8_t code = 0;
        char16_t c = 0;
        if (!emitter->GetPseudoGlyph(number, index, &source, &code, &c))
            break;
        auto* font = ObjectCast<KVXFont>(source);
        if (!font)
            continue;
        OPtr<KVXFont> big(KVXFont::WithSize(font, kPseudoEm));
        uint16_t glyph = 0;
        char bytes[2] = {0, 0};
        const int32_t n = GlyphCodeOf(c, big.get(), &glyph, bytes);
        const Fixed width = big->MeasureText(static_cast<int16_t>(n), bytes);
        const std::string name = "/g" + std::to_string(code);
        encoding += "Encoding " + std::to_string(code) + " " + name + " put\n";
        PseudoGlyphPath path;
        FixedRect box{};
        // The vertical variant's glyphs are the face's vertical forms where
        // it has one (brackets, the ideographic comma...), as vertical
        // lines show them; other characters keep their glyphs.
        const std::string sourceName = emitter->PseudoGlyphSourceName(number, index);
        const uint32_t form = !sourceName.empty() && sourceName[0] == '@' && n == 2 ? big->VerticalFormGlyph(c) : 0;
        Object* made = form != 0 ? GlyphIndexToPaths(big.get(), form) : nullptr;
        if (!made)
            made = CallCharToPaths(big.get(), glyph);
        if (made) {
            OPtr<Object> hold(made);
            ReleaseObj(made);
            if (auto* outline = ObjectCast<Element>(made)) {
                outline->PathForAll(nullptr, path);
                outline->GetBBoxXformed(false, nullptr, &box);
            }
        }
        procs += name + " {" + PSFixed(width) + " 0 " + PSFixed(box.x0) + " " + PSFixed(box.y0) + " " +
                 PSFixed(box.x1) + " " + PSFixed(box.y1) + " setcachedevice\n" + path.text +
                 (path.text.empty() ? "" : "fill\n") + "} bind def\n";
    }
    const std::string name = "SC_Pseudo_Font_" + std::to_string(number);
    emitter->Write("%%BeginResource: font " + name + "\n9 dict begin\n/FontType 3 def\n"
                   "/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [-1000 -1000 2000 2000] def\n"
                   "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for\n" +
                   encoding + "/CharProcs " + std::to_string(PSEmitter::kPseudoGlyphsPerFont + 1) +
                   " dict def\nCharProcs begin\n/.notdef {0 0 setcharwidth} bind def\n" + procs +
                   "end\n/BuildGlyph {exch /CharProcs get exch 2 copy known not {pop /.notdef} if get exec} bind def\n"
                   "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def\n"
                   "currentdict end /" + name + " exch definefont pop\n%%EndResource\n");
    return true;
}

}  // namespace iw::line_output
