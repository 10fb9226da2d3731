#pragma once
// The text ruler tool (class 363): edits the tab stops and indents of the
// text edited in place on the ruler the view shows above it. A drag moves
// a tab stop or an indent marker, drags a new tab out of the ruler's tab
// well, or removes a tab by dragging it off the ruler; a double click opens
// the tab dialog. Every change is one tab command on the text (named by
// item 80 of the command names). The on-screen text editor makes it the
// tool under the pointer while the pointer is over its ruler.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "tools/Tool.h"

namespace iw {

class DocMan;
class GrafView;
class RulerPresenter;
class TString;

// The position that stands for none (a new tab, or a tab dropped off the
// ruler): -32000.0.
inline constexpr Fixed kRulerNoPosition = static_cast<Fixed>(0x83000000u);
// The command name of a tab change (item of the command names).
inline constexpr int32_t kTabCommandItem = 80;
// Marker kinds: 0 to 4 tab stops, 6 the first-line indent, 7 the left
// indent (the presenter's), 8 the right indent; the tool keeps the left
// indent as 9. 0xFFFF none.
inline constexpr int16_t kRulerNoPart = static_cast<int16_t>(0xFFFF);

// The tab command: the paragraphs the text's selection touches change one
// marker. For a tab stop (kinds 0 to 4) the stop at the old position is
// removed (unless it is kRulerNoPosition) and one of the new kind put at
// the new position (unless that is kRulerNoPosition); for the indents the
// marker's new place (6 first line, from the left indent; 9 left; 8 right,
// from the row's end at rowWidth). One undoable command; a tab change that
// changes nothing runs no command.
void RunTabCommand(DocMan* doc, TString* text, int16_t oldKind, Fixed oldPosition, Fixed newPosition,
                   int16_t newKind, int32_t third, Fixed rowWidth = 0);

// The tab dialog (template 27000) in its least form: a runner the panels
// install, given the kind, position and third value to show, answering
// true for OK with the values typed. Without a runner the dialog does not
// open and nothing changes.
using TabDialogRunner = bool (*)(int16_t* kind, Fixed* position, int32_t* third);
void SetTabDialogRunner(TabDialogRunner runner);

class RulerTool : public Tool {
    IW_OBJECT_CLASS(RulerTool, classid::kRulerTool)
    IW_CLONEABLE(RulerTool)
public:
    RulerTool() = default;
    ~RulerTool() override;
    // The singleton's start: the default cursor "arrow".
    Object* Init(int32_t classId) override;

    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    bool DrawsFeedback() override { return true; }
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    bool ClickSetsActivePage() override { return false; }
    int16_t AutoScrollMode() override { return kAutoScrollNone; }

    int16_t GetPart() const { return part_; }
    Fixed GetGrabbedPosition() const { return grabbed_; }
    bool Moved() const { return moved_; }
    bool Changed() const { return changed_; }
    // Whether the last DrawFeedback drew the line that follows the marker.
    bool DrewFollowingLine() const { return drewLine_; }

    // The ruler-space point of a document point (through the presenter's
    // ruler matrix); false when the matrix cannot be inverted.
    static bool RulerPoint(RulerPresenter* presenter, FixedPoint point, FixedPoint* ruler);
    // The text position a marker of the kind dropped at a document point
    // gives (kRulerNoPosition off the ruler for a tab stop).
    static Fixed ValueAt(RulerPresenter* presenter, int16_t kind, FixedPoint point);
    // The marker under a document point: its kind (the left indent as 9),
    // position and grab offsets; a tab-well button gives its kind and
    // kRulerNoPosition. False without one.
    static bool HitMarker(RulerPresenter* presenter, FixedPoint point, int16_t* kind, Fixed* position);

private:
    RulerPresenter* presenter_ = nullptr;  // retained during a drag
    Fixed grabbed_ = kRulerNoPosition;
    int16_t part_ = kRulerNoPart;
    bool changed_ = false;
    bool moved_ = false;
    bool drewLine_ = false;
    int16_t clicks_ = 0;
    GrafView* view_ = nullptr;  // not retained
};

RulerTool* GetRulerTool();

}  // namespace iw
