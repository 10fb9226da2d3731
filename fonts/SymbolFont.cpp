/*
 * Asks for plain "Symbol" and takes only the size from the given font, which may be null.
 */
#include "fonts/SymbolFont.h"

#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"
#include "fonts/KVXFont.h"

namespace iw {

KVXFont* SymbolFontFor(const KVXFont* font) {
    const Fixed size = font ? font->GetSize() : Fixed{0x10000};
    return CreateKVXFont(classid::kKVXFont, MNameIntern("Symbol"), 0, size);
}

}  // namespace iw
