#pragma once
// Graphic find and replace: the drivers every criterion (GraphicFindCriteria.h)
// and every replace action (GraphicReplace.h) run through, with or without
// the find panel. A find walks the candidates of a scope, offers each
// element to a match test and makes the found elements the selection; a
// replace walks them, lets a change callback record its edits in one
// AssocCmd and hands that command to the document as one undoable step.
//
// Scopes: 0 the selection, 1 the current page (its bleed rectangle), 2 the
// visible, unlocked ordinary layers of the document. Selection modes of a
// find: 0 the found elements become the selection, 1 they join it, 2 they
// leave it.
//
// Errors: a walk deeper than 30 levels raises 10; the drivers release what
// they hold, close the batch of element updates and raise the same code
// and context again, so a replace that fails hands nothing to the
// document. A null document makes every driver return 0 at once.

#include <cstdint>
#include <functional>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class AssocCmd;
class DocMan;
class Element;
class MList;
class MName;

inline constexpr int16_t kFindScopeSelection = 0, kFindScopePage = 1, kFindScopeDocument = 2;
inline constexpr int16_t kFindSelectReplace = 0, kFindSelectAdd = 1, kFindSelectRemove = 2;

// The walks: members forward, pasted-in contents, containers before their
// members; replace also enters tiled and lens artwork; symbol contents and
// brush artwork are walked with the symbol-art bit.
inline constexpr uint32_t kFindWalkFlags = 0x2C6, kReplaceWalkFlags = 0x3C6, kSymbolArtWalkFlags = 0x6C6;

// Operator codes of a typed criterion value; kCriterionAbsent marks an
// empty field.
inline constexpr int16_t kCriterionAbsent = -1, kOpEqual = 0, kOpAdd = 1, kOpSubtract = 2, kOpDivide = 3,
                         kOpMultiply = 4, kOpGreater = 5, kOpGreaterOrEqual = 6, kOpLess = 7,
                         kOpLessOrEqual = 8;
// Typed criterion texts longer than this are cut before parsing.
inline constexpr size_t kMaxCriterionText = 64;

// A typed value with its operator (16.16, or an integer for counts).
struct CriterionValue {
    Fixed value = -1;
    int16_t op = kCriterionAbsent;
    bool Present() const { return op != kCriterionAbsent; }
};
// A range criterion: a minimum and a maximum side, each possibly absent.
struct CriterionRange {
    CriterionValue minimum;
    CriterionValue maximum;
};

// What the panel shows after a run: the found list's length (found true)
// or the number of changed elements (found false).
class GraphicFindReporter {
public:
    virtual ~GraphicFindReporter() = default;
    virtual void ShowResultCount(int32_t count, bool found) = 0;
};

// Whether the element matches; the found list so far is given for the
// criteria that look at it.
using FindMatch = std::function<bool(MList* found, Element* element)>;
// Records a change of the element in the command and answers whether it
// changed anything. selection is the run's copy of the selection (a
// replacement takes its element's place there); insideFill is true for an
// element of a tiled or lens fill's artwork.
using ReplaceChange =
    std::function<bool(AssocCmd* command, Element* element, MList* selection, bool insideFill)>;
// The change of one candidate of a layer transform.
using LayerChange = std::function<bool(AssocCmd* command, Element* element)>;

// Layers, page elements and master-page layer instances that are not
// figures are never candidates.
bool IsSearchableElement(Element* element);

// The candidate roots of a scope (a new list); null for a null document.
OPtr<MList> GatherSearchRoots(DocMan* document, int16_t scope);

// The find driver: answers the number of elements found (duplicates
// dropped, before the unselectable ones are taken out).
int32_t RunGraphicFind(GraphicFindReporter* reporter, DocMan* document, int16_t scope, const FindMatch& match,
                       int16_t mode);
// The replace driver: answers the number of changed elements; the command
// (named by the interned undo label) is done only when it recorded
// something.
int32_t RunGraphicReplace(GraphicFindReporter* reporter, DocMan* document, int16_t scope, MName* name,
                          const ReplaceChange& change);
// The driver of rotate and scale: the direct members of the root layers
// (or the roots themselves) without a walk.
int32_t RunLayerTransform(GraphicFindReporter* reporter, DocMan* document, int16_t scope, MName* name,
                          const LayerChange& change);

// Removes, last entry first, what the document does not own and every
// master-page layer instance; answers the number removed.
int32_t KeepSelectable(DocMan* document, MList* list);

// A leading operator after blanks ("*" "+" "-" "/" "<" "<=" ">" ">="); 0
// and nothing consumed for anything else. Answers the rest of the text.
std::string_view ParseCriterionOperator(std::string_view text, int16_t* op);
// The operator, then a measurement in points (16.16), read with the
// program's number parser whatever the locale. Only an operator (or
// nothing) gives value -1, operator -1 and false; text past
// kMaxCriterionText characters is ignored.
bool ParseCriterionValue(std::string_view text, CriterionValue* out);

// 0 the operand, 1 to 4 the arithmetic on 16.16 values; the comparisons
// give 0.
Fixed ApplyValueOperator(Fixed current, Fixed operand, int16_t op);
int16_t ApplyShortOperator(int16_t current, int16_t operand, int16_t op);

// Both sides absent: everything; both given: the closed interval, the
// operators ignored; one given: compared by its operator (5 to 8, others
// equality).
bool MatchValueRange(int32_t actual, const CriterionRange& range);
bool MatchShortRange(int16_t actual, const CriterionRange& range);

}  // namespace iw
