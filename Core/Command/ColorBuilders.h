#pragma once
// The builders through which colours, fills, strokes, stroke widths and
// halftones reach the document: from the colour wells and the colour list
// (ApplyColorToSelection), a colour dropped on an element in the view
// (DropColorOnElement), the fill and stroke wells and inspectors
// (SetFillFromWell, SetStrokeFromWell), the halftone inspector (SetHalftone)
// and the view's stroke-width commands (SetStrokeWidthOfSelection).
//
// Depending on what is selected the change goes to the selected elements
// (one AssocCmd), to the typing attributes at a text caret ("TextAttrsCur"),
// to a modal text window or a modally edited style, and, with nothing
// selected or the preference "EditsChangeDefaults" on, to the document's
// default fill and stroke (attributes 809 and 817 of the block). A modal
// style or text window takes the change instead of the document: no command
// is made then. On an error the command is released and the error passed
// on; the document and its undo stack are unchanged.
//
// Colour application kinds: 5 stroke, 6 fill, 7 both (fill, then stroke);
// 0 counts as stroke.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class AssocCmd;
class DocMan;
class Element;
class MList;
class MName;
class MpObject;

inline constexpr int16_t kApplyStroke = 5;
inline constexpr int16_t kApplyFill = 6;
inline constexpr int16_t kApplyBoth = 7;

// The typing attributes' tags of the typing fill and stroke.
inline constexpr int32_t kTypingFillTag = 5817;
inline constexpr int32_t kTypingStrokeTag = 5873;
// The widest stroke a width step gives: 288 points.
inline constexpr Fixed kMaxStrokeWidth = 0x1200000;
// The black ink above which a colour dropped at a caret overprints.
inline constexpr uint16_t kOverprintBlackInk = 65280;
// A fill or stroke that cannot take a colour.
inline constexpr int32_t kErrRefusesColor = 27;

// The drop record of ApplyColorToSelection. elements null: the selection;
// color null: none.
struct ColorDrop {
    DocMan* document = nullptr;
    MName* name = nullptr;
    MList* elements = nullptr;
    Object* color = nullptr;
    Fixed x = 0;
    Fixed y = 0;
    int16_t kind = kApplyFill;
};

void ApplyColorToSelection(const ColorDrop& drop);

// The value under the board key (the typing attributes) cloned, given a new
// basic fill (tag 5817) or, for a stroke kind, a new basic stroke (tag
// 5873) of the colour, overprinting when its CMYK black ink is above 65280;
// without a colour the tag is removed. The clone goes back under the key and
// the procedure is published as "FillProc" or "StrokeProc".
void SetDefaultFillOrStroke(DocMan* document, const char* key, Object* color, int16_t kind);

// The colour recorded on the element at the point; a composite path or a
// text on a path is then selected instead of its selected members. Nothing
// is pushed when the element took nothing.
void DropColorOnElement(DocMan* document, MName* name, Element* element, Object* color, Fixed x, Fixed y,
                        int16_t kind);

// The fill (stroke) procedure from a well: a modally edited style or text
// window takes it; at a text caret a basic one becomes the typing fill
// (stroke); otherwise the selection's attribute 809 (817) changes, and the
// document default with it as SetAttrOnSelection decides.
void SetFillFromWell(DocMan* document, MName* name, Object* fill);
void SetStrokeFromWell(DocMan* document, MName* name, Object* stroke);

// The halftone: "CurrentHalftone" while a style is edited modally, else the
// property "halftone" of the unlocked selection through one PropCmd (the
// document default when nothing is selected).
void SetHalftone(DocMan* document, MName* name, Object* halftone);

// Every unlocked selected element and every element inside it takes the
// width step; the document default stroke too with nothing selected, or
// with "EditsChangeDefaults" on. Nothing is pushed when nothing changed.
void SetStrokeWidthOfSelection(DocMan* document, MName* name, Fixed step, bool relative);

// One element's (or the document block's) stroke after a width step: the
// current width (when relative and the stroke has one, else 0) plus the
// step, scaled by an element's own matrix, limited to 0..288 points. A text
// block with a text selection hands the step to its text and answers true
// (the walk stops); false otherwise.
bool ApplyStrokeWidthDelta(MpObject* target, AssocCmd* command, Fixed step, bool relative, Object* defaultColor);

// What the text code installs for the builders: a modal text window applies
// a colour with its kind, or a fill or stroke procedure; a text block's
// editable text applies a stroke-width step over its selection (attribute
// kind 10). Without them a modal text window takes the change and nothing
// happens to it, and a styled text's selected range takes the width step in
// each of its runs' strokes (a run without one gets a basic stroke in the
// default colour), limited like an element's.
struct ColorBuilderTextHooks {
    void (*applyColor)(Object* window, Object* color, int16_t kind, MName* name) = nullptr;
    void (*applyProcedure)(Object* window, Object* procedure, bool stroke) = nullptr;
    void (*applyStrokeWidth)(Element* text, AssocCmd* command, Fixed step, bool relative, Object* color) = nullptr;
};
void SetColorBuilderTextHooks(const ColorBuilderTextHooks& hooks);

}  // namespace iw
