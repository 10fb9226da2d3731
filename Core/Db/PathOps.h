#pragma once
// Path operations: new paths made out of the selected figures by combining
// their outlines in the path library (PHandle): Union, Intersect, Punch,
// Clip, Divide, Correct and Reverse Direction, Remove Overlap, Simplify,
// Join, Inset Path, Expand Stroke, Transparency and the knife. Each
// operation filters its candidates out of the selection, computes the new
// elements, gives them the attributes of the figures they came from and
// records the change as one association command.
//
// The operations take the selection and the layer that receives new
// elements from the caller (PathOpContext). An operation's command runs
// through the document's command cycle (DocMan::DoCommand), so it can be
// undone and redone; inside a larger edit (PathOpContext::multiCmd) it
// becomes a part of that MultiCmd instead (RunOrAddCommand).

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class AssocCmd;
class Color6;
class Command;
class DocMan;
class Element;
class List;
class MList;
class MName;
class MultiCmd;
class Path;
struct PathPoint;
struct PHandle;
struct FixedMatrix;

// Every PHandle of an operation is freed together when it ends, also when
// an error passes through it.
struct PathOpJob {
    PathOpJob() = default;
    PathOpJob(const PathOpJob&) = delete;
    PathOpJob& operator=(const PathOpJob&) = delete;
    ~PathOpJob();
};

// The elements of a path-library result (PHandleToElems hands them out
// retained), taken over; null for a null handle. With checkError, an error
// the path library recorded on the way is raised.
OPtr<Element> AdoptPHandleElems(PHandle* ph, const FixedMatrix* matrix, bool checkError);

// Operation codes of the dispatcher.
inline constexpr int16_t kPathOpCorrectDirection = 1;
inline constexpr int16_t kPathOpIntersect = 2;
inline constexpr int16_t kPathOpReverseDirection = 3;
inline constexpr int16_t kPathOpRemoveOverlap = 4;
inline constexpr int16_t kPathOpSimplify = 5;
inline constexpr int16_t kPathOpPunch = 7;
inline constexpr int16_t kPathOpUnion = 8;
inline constexpr int16_t kPathOpTransparency = 9;
inline constexpr int16_t kPathOpInsetPath = 10;
inline constexpr int16_t kPathOpExpandStroke = 11;
inline constexpr int16_t kPathOpClip = 12;
inline constexpr int16_t kPathOpDivide = 13;

// The error of Punch and Clip with a plain group on top of the selection.
inline constexpr int32_t kErrGroupOnTop = 54;

// Candidate filter flags (FilterPathSelection).
struct PathFilter {
    bool acceptOpen = false;
    bool acceptClosed = false;
    bool acceptTextShapes = false;
    bool acceptBlendParts = false;
    bool allowGroupOnTop = false;
    bool acceptEnvelopes = false;
    bool openFilledCountsClosed = false;
};
// The flag rows of the operations, in the order open, closed, text shapes,
// blend parts, group on top, envelopes, open-filled.
PathFilter MakePathFilter(const char* sevenFlags);

// A new list (retained) of the candidate figures of the selection; raises 54
// when a plain group is on top and not allowed. The selection is unchanged.
List* FilterPathSelection(MList* selection, const PathFilter& flags);
// to receives a copy of from's attribute list with every value shared but
// the pasted-in contents (cloned), the same for each sub-path of a
// composite path, from's "evenodd" and "flatness", and from's parent.
void CopyElemAttrs(Element* from, Element* to);
// The point kind (2 curve, 0 corner) that the handles of a new point show.
int16_t ClassifyPointKind(const PathPoint& point, int32_t divisor);
// Every point of a path (or of every sub-path of a composite path) gets
// its kind re-derived (divisor 100); nothing else changes.
void RetypePathPoints(Element* element);

// What an operation works on.
struct PathOpContext {
    DocMan* document = nullptr;   // the document (may be null)
    MList* selection = nullptr;   // the selected elements, bottom first
    Element* currentLayer = nullptr;  // receives new elements when sources stay
    MName* name = nullptr;        // the command name
    MultiCmd* multiCmd = nullptr; // the larger edit the command joins (may be null)
    bool keepSources = false;     // "RemoveOriginalPaths" off, or Shift held
    bool altDown = false;
};

// keepSources of the dispatcher: "RemoveOriginalPaths" not Yes (default
// "Yes"), or Shift held.
bool PathOpsKeepSources();

// The context of a menu's path operation on the document: its selection,
// its current layer and the command name (the dispatcher fills in
// keepSources and altDown).
PathOpContext PathOpContextFor(DocMan* document, MName* name);

// Without multiCmd, hands the command to the document's command cycle
// (DocMan::DoCommand: pushed for undo and run); with it, adds the command to
// the MultiCmd and runs it at once as a part of the larger command. Without
// a document the command only runs.
void RunOrAddCommand(DocMan* document, Command* command, MultiCmd* multiCmd = nullptr);

// The operations. Each answers the executed command (retained; null when
// nothing changed) and, when asked, the new elements to select.
OPtr<AssocCmd> UnionIntersectOp(const PathOpContext& context, int16_t code, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> CutWithTopOp(const PathOpContext& context, int16_t code, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> AlterEachPathOp(const PathOpContext& context, int16_t code, OPtr<List>* shown = nullptr);
// Answers null (and records nothing) when no path got fewer points.
OPtr<AssocCmd> SimplifyPathsOp(const PathOpContext& context, Fixed tolerance, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> DividePathsOp(const PathOpContext& context, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> JoinPathsOp(const PathOpContext& context, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> InsetPathOp(const PathOpContext& context, Fixed distance, int16_t join, Fixed miterLimit,
                           int16_t steps, int16_t mode, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> ExpandStrokeOp(const PathOpContext& context, Fixed width, int16_t join, Fixed miterLimit,
                              int16_t cap, OPtr<List>* shown = nullptr);
OPtr<AssocCmd> TransparencyOp(const PathOpContext& context, int16_t percentage, OPtr<List>* shown = nullptr);
// The dispatcher of the menu and the built-in component: the sources stay
// when "RemoveOriginalPaths" is off or Shift is held, Alt regroups Divide's
// pieces; the dialog-driven operations ask their dialogs (repeat: the
// values last accepted, without showing them). A cancelled dialog changes
// nothing.
OPtr<AssocCmd> RunPathOperation(const PathOpContext& context, int16_t code, bool repeat);

// The four dialogs of the operations. The dialogs themselves are installed
// by the window code; without them a dialog is accepted with its values:
// the given ones (remembered as the last accepted), or when silent the
// last accepted ones (before any dialog: expand 10 points, join 0, cap 0,
// miter limit 3.8637; inset the same without the cap; transparency 75 %).
// The expand slots also take the values handed to the inset dialog.
// The transparency percentage is kept for the life of the program (the
// dialog also writes it to "AlphaValue"); inset steps and mode and the
// simplify tolerance are the preferences "InsetSteps", "InsetMode" and
// "SimplifyTolerance".
// A dialog's context (may be null) holds the MultiCmd its previews are
// built into: its selection and document are the operation's, and every
// preview is rolled back before the dialog returns.
struct PathOpDialogHooks {
    bool (*expand)(bool silent, Fixed* width, int16_t* join, Fixed* miterLimit, int16_t* cap,
                   const PathOpContext* context) = nullptr;
    bool (*inset)(bool silent, Fixed* distance, int16_t* join, Fixed* miterLimit,
                  const PathOpContext* context) = nullptr;
    bool (*alpha)(bool silent, int16_t* percentage, const PathOpContext* context) = nullptr;
    bool (*simplify)(bool silent, const PathOpContext* context) = nullptr;
};
void SetPathOpDialogHooks(const PathOpDialogHooks& hooks);
bool RunExpandDialog(bool silent, Fixed* width, int16_t* join, Fixed* miterLimit, int16_t* cap,
                     const PathOpContext* context = nullptr);
bool RunInsetDialog(bool silent, Fixed* distance, int16_t* join, Fixed* miterLimit, int16_t* mode, int16_t* steps,
                    const PathOpContext* context = nullptr);
bool RunAlphaDialog(bool silent, int16_t* percentage, const PathOpContext* context = nullptr);
bool RunSimplifyDialog(bool silent, Fixed* tolerance, const PathOpContext* context = nullptr);
// The number a preference holds (-1 without a value), and setting it.
int32_t GetPrefNumber(const char* key);
void SetPrefNumber(const char* key, int32_t value);

// Inset step amounts: the amount of step g (steps - 1 down to 1; steps for
// the first) of the mode.
Fixed InsetStepAmount(Fixed distance, int16_t steps, int16_t mode, int16_t g);
// Join and cap values of strokes to the codes of the path library.
int InsetJoinCode(int16_t join);
int StrokeCapCode(int16_t cap);

// Expand Stroke.
struct StrokeDefaults {
    Fixed width = kFixedOne;
    int16_t cap = 0;
    int16_t join = 0;
    Fixed miterLimit = 253212;
};
StrokeDefaults StrokeDefaultsFromSelection(MList* selection);
// The expanded outline's attributes: a fill of the stroke's colour (or the
// fill's), no stroke, the source's parent.
void StrokeToFillAttrs(Element* source, Element* result);

// Transparency: the colour of an overlap. MixInk mixes one ink (top a,
// lower b, opacity t: 16-bit values, 65536 = 1.0).
uint16_t MixInk(uint16_t a, uint16_t b, uint32_t t);
// The base colour and the two tints when both colours are tints of one
// spot colour (or one is missing or white); null otherwise.
Color6* FindTintBase(Color6* top, Color6* lower, uint16_t* topTint, uint16_t* lowerTint);
// A new colour (retained) mixed from the two (either may be null).
Color6* MixFillColors(Color6* top, Color6* lower, uint32_t opacity);

// --- The knife.
// Attributes of an open piece cut out of a figure.
void CopyAttrsToOpenPiece(Element* source, Element* piece);
// Piece ends: retracts handles within 6552/65536 of their anchor; snaps a
// point onto a target within 6553/65536; snaps the ends of paths.
void RetractShortHandles(PathPoint& point);
bool SnapPointOnto(const PathPoint& target, PathPoint& point);
void SnapPathEnds(Path* first, Path* second);
void SnapPieceEnds(Element* element);
bool EndsCoincide(Path* path);
void NudgeFirstPoint(Path* path);
// Figures of this many points or more are not cut by a drag.
inline constexpr int16_t kKnifeMaxPoints = 15000;
// The drag cut and the click cut of the knife tool.
OPtr<AssocCmd> KnifeCut(const PathOpContext& context, Element* knife, bool closedCuts, bool thinKnife,
                        OPtr<List>* shown = nullptr);
OPtr<AssocCmd> KnifeSplitAtPoint(const PathOpContext& context, Fixed x, Fixed y, Fixed tolerance,
                                 OPtr<List>* shown = nullptr);

// Path library services of the operations, on the boolean and offset
// engines: the regions of positive winding; nearly straight runs merged;
// the total point count; every contour of b appended to a.
PHandle* PHandleKeepPositive(PHandle* ph);
void PHandleMergeSegments(PHandle* ph, Fixed tolerance, int flag);
int32_t PHandlePointCount(PHandle* ph);
void PHandleAppend(PHandle* a, PHandle* b);
// The element's outline with the fill rule of its even-odd flag.
PHandle* ElemToPHandleWithRule(Element* element, const FixedMatrix* matrix);
// a's contours cut into open pieces where they cross b.
PHandle* PHandleCutOpen(PHandle* a, PHandle* b);

}  // namespace iw
