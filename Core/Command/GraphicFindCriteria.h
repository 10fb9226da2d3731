#pragma once
// The criteria of graphic find: each entry packs its parameters into a
// match test and runs the find driver (GraphicFind.h) over the scope, so
// the found elements become (or join, or leave) the selection. Each answers
// the number found. The shared tests (colour use, procedure equality, text
// runs, shape comparison) serve the replace actions too.
//
// Element kinds (FindElementKind): 0 Path, 1 Oval, 2 RectFigure, 3
// CompositePath, 4 ImageImport, 5 EPSImport, 6 TextColumn, 7 NewBlend, 8
// Group (exactly: clip groups and other groups do not count), 9 ClipGroup,
// 10 Envelope, 11 SymbolInstance.
// Fill kinds: 0 none, 1 any, 2 basic, 3 custom fill, 4 graduated (sub-code
// 0 radial or tapered, 1 radial, 2 tapered, 3 contour), 5 lens, 6 pattern,
// 7 PostScript, 8 textured, 9 tiled. Stroke kinds: 0 none, 1 any, 2 basic,
// 3 custom, 4 pattern, 5 PostScript, 6 basic with the arrowhead (any
// without one), 7 basic with the dash (any without one), 8 brush. Other
// codes find nothing.
// Text effects: 0 any, 1 highlight, 2 inline, 3 shadow, 4 strikethrough, 5
// underline, 6 zoom, 7 the run's second effect slot.

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Command/GraphicFind.h"

namespace iw {

class Color6;
class Object;
class TString;
class VDict;

// Where a find runs: the panel (or null), the document, the scope and the
// selection mode.
struct FindScope {
    GraphicFindReporter* reporter = nullptr;
    DocMan* document = nullptr;
    int16_t scope = kFindScopeDocument;
    int16_t mode = kFindSelectReplace;
};

// Fill and stroke bits of the colour criteria.
inline constexpr int16_t kFindFillBit = 1, kFindStrokeBit = 2;
// FindGraphic's flags.
inline constexpr int16_t kShapeFill = 1, kShapeStroke = 2, kShapeOutline = 4;
inline constexpr int32_t kElementKindCount = 12;

// --- Shared tests
// The colour is the target, or (with tints) a tint whose own base is it.
bool ColorMatches(Object* color, Object* target, bool withTints);
// A text effect's two colours, a procedure's colour list, else its colours
// 0 to 2.
bool ProcedureUsesColor(Object* procedure, Object* target, bool withTints);
// The same object, or both present and equal by value.
bool AttributesEqual(Object* a, Object* b);
// The character attributes of one text run.
struct TextRunAttrs {
    int32_t start = 0;
    int32_t length = 0;
    VDict* tags = nullptr;  // the run's tag set (not retained)
    Object* font = nullptr;
    Object* fill = nullptr;
    Object* stroke = nullptr;
    Object* effect = nullptr;
    Object* secondEffect = nullptr;
    int32_t style = 0;
    Fixed size = 0;
    std::string family;
};
// The text of a text element (null for anything else).
TString* TextOfElement(Element* element);
// Calls visit for each run of the text until it answers true; answers
// whether one did. An empty text has no run.
bool ForEachTextRun(TString* text, const std::function<bool(const TextRunAttrs&)>& visit);
// Whether the element matches pattern in the flagged respects; an outline
// match reports the affine map from the pattern to the element.
struct ShapeMap {
    double m[6] = {1, 0, 0, 1, 0, 0};
};
bool ShapesMatch(Element* pattern, Element* element, int16_t flags, ShapeMap* map);
// The fill or stroke kind tests on one procedure.
bool FillHasKind(Object* fill, int16_t kind, int16_t graduated);
bool StrokeHasKind(Object* stroke, int16_t kind, Object* extra);
// The find-text test on one run.
bool RunMatchesText(const TextRunAttrs& run, const std::string& family, int32_t style,
                    const CriterionRange& size);

// --- Criteria
int32_t FindColor(const FindScope& where, Color6* color, int16_t which, bool withTints);
int32_t FindStyle(const FindScope& where, int32_t styleIndex);
int32_t FindFillAndStroke(const FindScope& where, int16_t which);
int32_t FindFillKind(const FindScope& where, int16_t kind, int16_t graduated);
int32_t FindStrokeKind(const FindScope& where, int16_t kind, Object* extra);
int32_t FindStrokeWidth(const FindScope& where, const CriterionRange& width);
int32_t FindText(const FindScope& where, const std::string& family, int32_t style, const CriterionRange& size);
int32_t FindTextEffect(const FindScope& where, int16_t effect);
int32_t FindByName(const FindScope& where, const std::string& name);
int32_t FindElementKind(const FindScope& where, int32_t kindIndex);
int32_t FindPathsByPointCount(const FindScope& where, const CriterionValue& count);
int32_t FindOpenPaths(const FindScope& where);
int32_t FindGraphic(const FindScope& where, Element* pattern, int16_t flags);
int32_t FindHalftone(const FindScope& where);
int32_t FindOverprint(const FindScope& where);

}  // namespace iw
