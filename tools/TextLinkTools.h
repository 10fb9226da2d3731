#pragma once
// The two tools the pointer hands text drags to.
//
// LinkTextTool (class 209) takes a drag from a text block's link marker:
// released over another text block, a path or a shape, the block's text
// flows on into it (the link command, item 79 of the command names);
// released over empty space, the flow is cut after the block; released
// over the block itself, or without leaving the dead zone of 5 device
// pixels, nothing happens. A double click on the marker fits the block to
// its text (item 7). Linking from or into an element inside a clipping
// group beeps and changes nothing. The feedback is an elbow curve from the
// press to the pointer in the colour of the block's layer.
//
// ChooChooTextTool (class 70) takes the drags of the three handles of text
// on a path (mode -4 the start, -5 the end, -6 the whole range): a clone
// of the text follows the pointer as live feedback, and the release writes
// the new start and end offsets (tags 4948 and 5036) with the
// recomposition flag as one association command. On an open path the
// whole range stops at the path's ends, the overshoot shortening it twice
// over; on a closed path it wraps. Shift with an end handle keeps the
// text's length.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "tools/PointerTool.h"

namespace iw {

class Element;
struct FlatTextPath;

// Command names: fit the block (AutoFitTextBlock), link the flow.
inline constexpr int32_t kFitTextBlockItem = 7;
inline constexpr int32_t kLinkTextItem = 79;
// The name of a path-text handle drag's command (the move item).
inline constexpr int32_t kPathTextMoveItem = 30;

class LinkTextTool : public PointerTool {
    IW_OBJECT_CLASS(LinkTextTool, classid::kLinkTextTool)
    IW_CLONEABLE(LinkTextTool)
public:
    // The elbow's direction: undecided, vertical first, horizontal first.
    enum Elbow : int16_t { kElbowNone = 0, kElbowVertical = 1, kElbowHorizontal = 2 };

    LinkTextTool() = default;
    // The cursor "arrow"; a second initialisation answers the shared tool.
    Object* Init(int32_t classId) override;
    // Resets the elbow and records a double click (click count 2).
    void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 3; }

    int16_t GetElbow() const { return elbow_; }
    bool IsDoubleClick() const { return doubleClick_; }
    // The dead zone in document units: 5 device pixels.
    Fixed DeadZone() const { return 5 * pixelSize_; }
    // The two control points of the last feedback curve (both on the elbow).
    FixedPoint ElbowPoint() const { return elbowPoint_; }

protected:
    LinkTextTool(const LinkTextTool& other) = default;

private:
    int16_t elbow_ = kElbowNone;
    bool doubleClick_ = false;
    FixedPoint elbowPoint_{};
};

class ChooChooTextTool : public PointerTool {
    IW_OBJECT_CLASS(ChooChooTextTool, classid::kChooChooTextTool)
    IW_CLONEABLE(ChooChooTextTool)
public:
    ChooChooTextTool() = default;
    ~ChooChooTextTool() override;
    Object* Init(int32_t classId) override;
    // -4 start handle, -5 end handle, -6 the whole range.
    void SetMode(int16_t mode) { mode_ = mode; }
    int16_t GetMode() const { return mode_; }
    // The text (a clipping group gives its first member) and its working
    // copy.
    void TakeOverTrack(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // Moves the copy's offsets to the pointer (no limits in the preview).
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 3; }
    void TrackCleanup() override;

    Element* GetText() const;
    Element* GetWorkingCopy() const { return copy_.get(); }
    bool IsAltUp() const { return altUp_; }

protected:
    ChooChooTextTool(const ChooChooTextTool& other);

private:
    OPtr<Element> copy_;
    bool altUp_ = true;
    int16_t mode_ = -6;
};

// The arc length along the text's path nearest to the document point (the
// point taken into the text's coordinates); the path's length and whether
// it is closed when asked.
Fixed PathPositionAt(Element* text, FixedPoint point, Fixed* length = nullptr, bool* closed = nullptr);
Fixed PathPositionOnPolyline(const FlatTextPath& path, FixedPoint local);

// The new offsets of a handle drag of the mode ending at pos, from the
// offsets (s, e), on a path of the length (closed or open), with Shift.
void MovedPathTextSpan(int16_t mode, Fixed s, Fixed e, Fixed pos, Fixed length, bool closed, bool shift,
                       Fixed* newStart, Fixed* newEnd);
// Writes the drag's offsets to the text through one association command
// (with the recomposition flag), run unless it is empty.
void MovePathTextSpan(DocMan* doc, Element* text, int16_t mode, Fixed pos, bool shift);

// The process's instances; -108 when they cannot be made.
LinkTextTool* GetLinkTextTool();
ChooChooTextTool* GetPathTextTool();

}  // namespace iw
