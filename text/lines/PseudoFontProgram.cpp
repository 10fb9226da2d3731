// The glyphs of the pseudo fonts of double-byte text (PSEmitter's CJK print
// mode): the font layer writes each pseudo font as a Type 1 program
// (GeneratePseudoFont, fonts/PSFontDownload.h) and asks this for each
// collected character: its advance and CharToPaths outline at the 1000
// points of the reference it is given, so the font matrix is the usual
// 1/1000. Characters without an outline (a space) keep their width and
// draw nothing.

#include "Core/Db/Element.h"
#include "Core/Object/Object.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/KVXFont.h"
#include "text/lines/GlyphPaths.h"
#include "text/lines/LineToPaths.h"

namespace iw::line_output {

bool PseudoGlyphOutline(KVXFont* font, char16_t c, bool vertical, OutlineSink& sink, Fixed* advance) {
    if (!font)
        return false;
    uint16_t glyph = 0;
    char bytes[2] = {0, 0};
    const int32_t n = GlyphCodeOf(c, font, &glyph, bytes);
    if (advance)
        *advance = font->MeasureText(static_cast<int16_t>(n), bytes);
    // The vertical variant's glyphs are the face's vertical forms where it
    // has one (brackets, the ideographic comma...), as vertical lines show
    // them; other characters keep their glyphs.
    const uint32_t form = vertical && n == 2 ? font->VerticalFormGlyph(c) : 0;
    Object* made = form != 0 ? GlyphIndexToPaths(font, form) : nullptr;
    if (!made)
        made = CallCharToPaths(font, glyph);
    if (made) {
        OPtr<Object> hold(made);
        ReleaseObj(made);
        if (auto* outline = ObjectCast<Element>(made))
            outline->PathForAll(nullptr, sink);
    }
    return true;
}

}  // namespace iw::line_output
