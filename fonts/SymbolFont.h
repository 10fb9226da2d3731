#pragma once
// The Symbol font for characters the text font cannot show.

namespace iw {

class KVXFont;

// A new font reference (count 0) for the family "Symbol" (the interned
// name), plain style, at the size of font (1 point when font is null).
KVXFont* SymbolFontFor(const KVXFont* font);

}  // namespace iw
