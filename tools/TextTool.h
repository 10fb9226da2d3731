#pragma once
// TextTool: the drawing tool for text. A click or drag on empty canvas
// makes a new text block (a click: 216 x 144 points, or with
// "AutoExpandDefaultContainers" a block that grows with its text; a drag:
// the dragged rectangle, each side at least 16 or 8 pick distances); a
// press in existing text places the caret or selects characters, words
// (double click) or paragraphs (triple click); Shift extends the
// selection. While it tracks in text it drives the view's editing state
// (TextPresenter) through the view's on-screen text manager.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "tools/Tool.h"

namespace iw {

class DocMan;
class Element;
class OnscreenTextMgr;
class RulerPresenter;
class TextPresenter;
class MCursor;

class TextTool : public Tool {
    IW_OBJECT_CLASS(TextTool, classid::kTextTool)
public:
    TextTool() = default;
    ~TextTool() override;

    // Loads the eight I-beam cursors (one per rotation octant) and makes
    // the upright one the default cursor.
    Object* Init(int32_t classId) override;

    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // In text on an inverting (unbuffered) view the tool keeps the view's
    // selection as it is and inverts the highlight itself.
    int32_t FeedbackFlags(DrawEnvZero* env) override;
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return 622; }

    // 2 while creating a block, 8 when the text had no selection at the
    // press, 12 otherwise.
    int32_t TrackKind() const { return creating_ ? 2 : (caretOnly_ ? 8 : 12); }
    bool IsCreatingBlock() const { return creating_; }
    // The text element under the point (null: none, or one that may not be
    // edited: locked with "SuperLocked", or of another context).
    Element* FindTextAt(DocMan* doc, FixedPoint point, int32_t modifiers);
    // Takes (bind) or lets go of the view's text manager, its editing state
    // and ruler presenter; without a view the document's active view. No
    // view raises ExceptionRec 0.
    void BindEditing(bool bind, GrafView* view);
    // The I-beam of a rotation octant (0 to 7) as the default cursor.
    void SetCursorForOctant(int32_t octant);

    // Whether the tool stays chosen after a block is made ("StickyText"
    // when the tool is chosen).
    bool IsSticky() const { return sticky_; }
    void SetSticky(bool on) { sticky_ = on; }

    // The range whose highlight the drag feedback shows now.
    void GetShownRange(int32_t* start, int32_t* length) const {
        *start = shownStart_;
        *length = shownLength_;
    }
    int32_t GetRangeStart() const { return rangeStart_; }
    int32_t GetRangeLength() const { return rangeLength_; }
    int16_t GetClickCount() const { return clickCount_; }
    // The block the last track made (null when none).
    Element* GetCreatedBlock() const;

private:
    // The clicked range at d for the click count.
    void RangeAt(int32_t d, int32_t* start, int32_t* length) const;
    FixedRect DraggedRect() const;
    // The highlight on an inverting view brought from the range shown to
    // the new one, inverting only what differs where the two overlap.
    void UpdateHighlight(int32_t newStart, int32_t newLength);
    // A buffered view: the rectangles of the old and new range are drawn
    // again with the new range highlighted.
    void DrawRangeFeedback(GrafView* view, int32_t oldStart, int32_t oldLength, int32_t newStart, int32_t newLength);
    void CreateBlock(DocMan* doc, GrafView* view, bool inWindow);

    DocMan* document_ = nullptr;  // during a track only
    OPtr<OnscreenTextMgr> manager_;
    OPtr<RulerPresenter> ruler_;
    OPtr<TextPresenter> presenter_;
    Element* created_ = nullptr;  // not retained: the document holds it
    GrafView* view_ = nullptr;
    int32_t previousStart_ = 0;
    int32_t previousLength_ = 0;
    int32_t rangeStart_ = 0;
    int32_t rangeLength_ = 0;
    int32_t shownStart_ = 0;
    int32_t shownLength_ = 0;
    bool invertedHighlight_ = false;
    int16_t clickCount_ = 1;
    bool caretOnly_ = false;
    bool creating_ = false;
    bool sticky_ = false;
    MCursor* cursors_[8] = {};
};

// The shared text tool (made on first use; -108 when memory runs out).
TextTool* GetTextTool();
// The I-beam of the octant as the shared tool's cursor.
void SetTextToolCursor(int32_t octant);

// How the text window edits a text instead of the canvas (installed by the
// application's panels; none: the text is edited on the canvas).
using TextWindowOpener = bool (*)(DocMan* document, Element* element);
void SetTextWindowOpener(TextWindowOpener opener);
// The opener the program installs: shows the text editor window's panel
// (416) and opens the element's text in it; false when no panel shows.
bool OpenTextInTextWindow(DocMan* document, Element* element);
void InstallTextWindowOpener();

}  // namespace iw
