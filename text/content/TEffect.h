#pragma once
// TEffect: a text effect, a small tag set whose kind is an interned name.
// Line effects (underline, strikethrough, highlight) are painted along a
// run; character effects (inline, shadow, zoom) change how its glyphs are
// painted. Tags:
//   6801 kind (name), 6841 first colour, 6849 second colour,
//   6860 and 6868 two fixed values (line effects: offset from the baseline
//   and thickness; inline: two widths; zoom: two distances),
//   6874 overprint of a line effect, 6875 inline ring count,
//   6876 zoom scale (1.0 = 100 %).

#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Tag.h"
#include "text/content/TextTagIds.h"
#include "Core/Props/VMpObj.h"

namespace iw {

class Block;
class Color6;
class MName;
class PSEmitter;
class VeltoManager;


// Where a line effect is drawn: the PostScript emitter's graphics states
// (kinds 0 none, 1 end of drawing, 2 stroke colour, 3 overprint, 4 second
// colour, 6 line width, 8 the emitter's switch, 15 the caller's value) and
// its output. The print emitter implements it; Write appends text.
class EffectPSSink {
public:
    virtual ~EffectPSSink() = default;
    virtual void SetState(int32_t kind, Object* object, int32_t value) = 0;
    virtual void Write(const std::string& text) = 0;
};

// One run to print with an effect.
struct EffectPSRequest {
    Fixed box[4] = {0, 0, 0, 0};  // the run's text box
    std::string show;             // the run's own show fragment
    EffectPSSink* emitter = nullptr;
    int32_t state15 = 0;
    Fixed x = 0, y = 0, width = 0, shift = 0;
};

// Ink reach beyond the glyphs on each side.
struct EffectOutsetRect {
    Fixed left = 0, bottom = 0, right = 0, top = 0;
};

// The font size, times its copyfit scale, at the selection start of the
// first text container with a text in the manager's selection; 0 when
// there is none or its size is 0. The text containers install it
// (composition/SelectionTextSize.cpp) when the program loads.
using SelectionTextSizeHook = Fixed (*)(VeltoManager* manager);
void SetSelectionTextSizeHook(SelectionTextSizeHook hook);

class TEffect : public VMpObj {
    IW_OBJECT_CLASS(TEffect, classid::kTEffect)
    IW_CLONEABLE(TEffect)
public:
    TEffect() = default;

    // The kind name (tag 6801), null for none.
    MName* GetKind() const;
    // True for none and for the inline, shadow and zoom kinds.
    static bool IsCharEffect(const TEffect* effect);
    // A line effect's geometry and colour for a text size: the size when
    // above 0, else the current text size of the manager's selection, else
    // 24.0. Underline: offset -2.0, thickness 1.0; strikethrough: offset
    // size / 4, thickness 1.0; highlight: offset size / 4 (size / 3 in the
    // East-Asian editions), thickness size, no overprint and the colour
    // tinted to 10 %; other kinds: offset 0, thickness 1.0.
    static void SetupLineEffect(TEffect* effect, VeltoManager* manager, Color6* color, Fixed size);
    // The size of a line effect made in a view: the selection's text size
    // (SetSelectionTextSizeHook), else the document's current text
    // attributes' font size, else 24.0.
    static Fixed CurrentTextSize(VeltoManager* manager);

    // 1.06 for shadow, else 1.0.
    Fixed AdvanceFactor() const;
    // How far the ink reaches for a text size; answers the advance factor
    // of the run (the zoom's scale, else 1.0).
    Fixed EffectOutset(EffectOutsetRect* out, Fixed size) const;
    // Whether 6841 or 6849 is the colour or uses it.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);
    // Class, tag count, then tag by tag in order.
    int32_t Compare(const Object* other) const override;
    // Under the current colour adjustments (lenses): 6841 of every kind but
    // shadow, and 6849 of inline and zoom, become their adjusted copies
    // where the adjustments change them.
    void ApplyLensEffects();
    // The resources a run with the effect prints with: with declare the
    // prolog keys (64; 67 for inline, 66 for zoom), then the colours (a
    // shadow's is the job's colour of kind 2, from the job's document).
    void NoteResources(PSEmitter* emitter, Block* jobBlock, bool declare);
    // Appends the run's PostScript: character effects as calls of the prolog
    // procedures stsh, inlin and extrude (TextEffectsProlog); line effects
    // drawn through the request's emitter. "\n" ends the output.
    void WritePS(const EffectPSRequest& request, std::string* out) const;

protected:
    TEffect(const TEffect& other) = default;
};

// A new effect of the kind with the kind's defaults (inline: widths 3.0
// and 1.0, one ring; zoom: distances 20.0 and 20.0, scale 1.0; line
// effects: values 0 and overprint on; shadow: nothing else); -108 when
// memory runs out.
TEffect* NewTEffect(MName* kind);

// A colour as a PostScript procedure that sets it ("{}" for none): the
// operand text of the colour followed by its operator.
std::string EffectColorProc(Object* color);
// A 16.16 value with six decimals ("%f"), whatever the locale.
std::string SixDecimals(Fixed value);
// The prolog procedures the effect calls need: the "Post" templates 64, 67
// and 66 of the language module; -108 when one is missing.
const std::string& TextEffectsProlog();

}  // namespace iw
