#pragma once
// The outline paths of one character of a font reference, as text
// composition converts text to paths: the least form, which walks the
// face's glyph outline (read at an em of 256 units, quadratic pieces turned
// into cubics) into path elements scaled to the reference's size. It is
// installed as the fonts' CharToPaths maker at start-up.

#include <cstdint>

namespace iw {

class KVXFont;
class Object;

// Retained for the caller; null for a character without contours (the
// space) or without a glyph, or a reference without a face.
Object* GlyphOutlinePaths(KVXFont* font, uint16_t code);

}  // namespace iw
