#pragma once
// The text effects that the text commands put into runs, made with the
// colours of a document.

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class MName;
class TEffect;

// A new text effect of the kind with the document's standard colours
// (Block::FindColorOfKind): "InlineEffect" gets colour 1 as its first and
// colour 2 as its second colour, "ZoomEffect" the other way round;
// "UnderlineEffect", "StrikethroughEffect" and "HighlightEffect" are set up
// as line effects of colour 2 for the size; other kinds ("ShadowEffect")
// get no colours. Without a document the effect has the kind's defaults
// only. -108 when memory runs out.
TEffect* NewTextEffect(DocMan* document, MName* kind, Fixed size);

}  // namespace iw

namespace iw {

// Installs the making of text effects and of the default hanging
// punctuation where the document model's editing helpers reach them
// (NewTextEffectForDoc, DocHangingPunctuation); the application's start-up
// calls it once.
void InstallTextEffectHooks();

}  // namespace iw
