#pragma once
// TextPresenter: the editing state of one story edited in place. It holds
// the styled text, the chain of blocks that show it, the block last found
// under the pointer, the fixed end of a Shift-extended selection (the
// anchor), a 16-character type-ahead buffer, the delete-repeat counter and
// the caret blink phase. The view's on-screen text manager owns one and
// hands it keys, characters, idle ticks and the block editing starts in;
// the text tool drives it while the mouse is down in text.
//
// Keys (TextKeyEvent) use these codes: printable characters as their UTF-16
// code, 0 a flush only, 8 Backspace, 127 Delete, 9 Tab, 13 Return, 11 line
// break, 27 Escape, kPresenterLeft .. kPresenterDown the arrows, -511 Home,
// -510 End. The modifier word is the tracking word (1 Shift, 0x800 Ctrl,
// 0x100000 Alt).

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Object/VDict.h"

namespace iw {

class DocMan;
struct DrawInfo;
class GrafView;
class MList;
class MName;
class OnscreenTextMgr;
class RectList;
class TextFormatter;
class TString;
class VDict;

inline constexpr int32_t kPresenterLeft = -340;
inline constexpr int32_t kPresenterUp = -339;
inline constexpr int32_t kPresenterRight = -338;
inline constexpr int32_t kPresenterDown = -337;
inline constexpr int32_t kPresenterHome = -511;
inline constexpr int32_t kPresenterEnd = -510;

inline constexpr int32_t kPresenterShift = 0x1;
inline constexpr int32_t kPresenterCtrl = 0x800;
inline constexpr int32_t kPresenterAlt = 0x100000;

// The type-ahead buffer's size.
inline constexpr int32_t kTypeAheadSize = 16;
// Deletions handled in a row while further keys wait; the next is dropped.
inline constexpr int32_t kDeleteRepeatLimit = 8;

struct TextKeyEvent {
    DocMan* document = nullptr;
    int32_t key = 0;
    int32_t modifiers = 0;
};

class TextPresenter : public Object {
    IW_OBJECT_CLASS(TextPresenter, classid::kTextPresenter)
public:
    TextPresenter() = default;
    // Detaches from the text and releases text, blocks and current block.
    ~TextPresenter() override;

    // A new presenter (count 0) for the manager (not retained).
    static TextPresenter* Create(OnscreenTextMgr* owner);

    // --- Attachment
    // Starts editing the story of the container (null: ends editing).
    // Nothing happens when its text is the one attached already.
    void AttachText(TextFormatter* container);
    TString* GetText() const { return text_.get(); }
    MList* GetBlocks() const { return blocks_.get(); }
    TextFormatter* GetCurrentBlock() const { return current_.get(); }
    OnscreenTextMgr* GetOwner() const { return owner_; }
    // The block showing a position: the first whose end passes it.
    TextFormatter* BlockAt(int32_t position) const;

    // --- Selection
    bool GetSelection(int32_t* start, int32_t* length) const;
    // Sets the text's selection and shortens the next idle tick to 100 ms
    // so that the caret shows at once.
    void SelectRange(int32_t start, int32_t length);
    // The caret-movement step every key ends in.
    void MoveSelection(int32_t start, int32_t length, DocMan* document);
    void SetAnchor(int32_t start, int32_t end);
    void GetAnchor(int32_t* start, int32_t* end) const {
        *start = anchorStart_;
        *end = anchorEnd_;
    }
    // Widens a range to cover the anchor.
    void UnionWithAnchor(int32_t* start, int32_t* length) const;
    // The caret to the start or end of the visual line holding the
    // selection's moving end (on text on a path the story's); extend keeps
    // the other end. Home and End, and the line commands 734, 735, 750, 751.
    void MoveToVisualLineEnd(DocMan* document, bool end, bool extend);
    bool IsCaretHidden() const { return caretHidden_; }
    void SetCaretHidden(bool hidden) { caretHidden_ = hidden; }
    bool IsDrawingCaret() const { return drawingCaret_; }
    bool IsTransformed() const { return transformed_; }

    // --- Hit testing (page points)
    // The text position under a point, -2 without text or block; mode 0 on
    // mouse down, 1 while dragging.
    int32_t PointToChar(Fixed x, Fixed y, int32_t mode);
    // The position a drag tracks to: the character under the point, else
    // the nearest one of the current block: a line's end right of it, its
    // start left of it, the block's first character above its text and
    // its last position below. -2 without text or block.
    int32_t DragPointToChar(Fixed x, Fixed y);
    // Whether some block's frame holds the point; the last such block of
    // the chain becomes the current one and gives its rotation octant.
    bool FindBlockAt(Fixed x, Fixed y, int32_t* octant);

    // --- Keys and typing
    // One key; answers the final flush's result.
    int32_t HandleKey(const TextKeyEvent& event);
    // Appends a character to the type-ahead buffer (with a line break 11
    // the buffer is flushed first unless two places are free) and flushes
    // unless more keys wait.
    void TypeChar(DocMan* document, char16_t character);
    // The buffered characters as one typing command; unless forced, only
    // when the buffer is full or no key press waits.
    int32_t FlushTyping(DocMan* document, bool force);
    int32_t TypeAheadCount() const { return typeAheadCount_; }
    const char16_t* TypeAhead() const { return typeAhead_; }
    int32_t DeleteRepeatCount() const { return deleteRepeat_; }
    // The run callback of the attribute nudge: adds the nudged increment
    // to the run's tags.
    static VDict* AdjustRunTags(VDict* runTags, Object* block);

    // --- Attributes and redraw
    // The block list becomes the document's selection; for a caret the
    // range kerning (and with "EditsChangeDefaults" the tab settings) at
    // the caret go into the document's text defaults.
    void PublishTextAttrs(DocMan* document);
    // Adds the selection's rectangles to the owner's redraw list; with
    // scroll, scrolls them into view (the answer: whether it scrolled).
    bool InvalidateSelection(bool scroll);
    bool ScrollSelectionIntoView();
    void HideCaret();
    // Recomposes the blocks marked for it; true when a waiting key press
    // interrupted it.
    bool RecomposePending(bool interruptible);
    // Draws the edited text of every block of the chain with the selection
    // highlighted (the blocks leave text with a selection to the editing
    // state), then the caret unless it is hidden. info: the view's drawing
    // record for the pass.
    void DrawSelection(DrawInfo& info);
    void DrawCaret(DrawInfo& info);
    // The redraw after a typed character or a deletion on a view that
    // draws straight into its window: when the last change of the text
    // only changed lines of plain text blocks (no block recomposed as a
    // whole, no overflow marker turned), those lines are erased and drawn
    // again (TextBlock::RenderLines over the text's redraw range), then the
    // caret is drawn once, by DrawCaret. Answers false, drawing nothing,
    // when the change asks for more (the view then draws the editing area
    // afresh). The view takes its selection marks off before and draws them
    // again after.
    bool HasChangedLines() const { return changedLinesPending_; }
    bool DrawChangedLines(DrawInfo& info);
    // How many redraws went through DrawChangedLines.
    int32_t ChangedLinesRedraws() const { return changedLinesRedraws_; }
    // DrawSelection for the blocks that show some of [start, end] (-1 and
    // 10000000: every block of the chain), without the caret.
    void DrawRange(int32_t start, int32_t end, DrawInfo& info);
    // For the text tool's drag feedback: per block the rectangles of the old
    // range and of the new one, sorted into what must be drawn afresh
    // (changed) and what only gains highlight (kept). Lengths may be
    // negative (a backward drag).
    void SplitRangeRects(RectList* changed, RectList* kept, int32_t oldStart, int32_t oldLength, int32_t newStart,
                         int32_t newLength);
    // Inverts the highlight of [start, start + length) in every block of the
    // chain (drawing it twice takes it off again).
    void InvertRange(int32_t start, int32_t length);
    // The owner's idle tick: deferred publication, pending recomposition,
    // the caret blink; the next tick comes after 700 ms.
    void Idle();
    // The text changed (bits 0x4000 by a command, 0x8000 redrawn): every
    // block of the chain hears which range.
    void UpdateDependent(Object* changed, Object* other, int32_t changeBits, void* data, int16_t word) override;

private:
    GrafView* View() const;
    // The deletion step of Backspace and Delete.
    void DeleteStep(DocMan* document, int32_t s, int32_t n, int32_t savedRepeat);
    // Home and End: the caret to the line (or on a path the story) ends.
    void MoveToLineEnd(DocMan* document, TextFormatter* block, int32_t s, int32_t n, bool end, bool shift);
    void DispatchArrow(const TextKeyEvent& event, int32_t key, TextFormatter* block, int32_t s, int32_t n);
    void AppendTypeAhead(char16_t c);
    // The scroll of ScrollSelectionIntoView for the selection's range
    // rectangles, one per block of the chain in order.
    // Each block's bounds of the range, in block order.
    std::vector<std::pair<TextFormatter*, FixedRect>> RangeRects(int32_t start, int32_t count);
    bool ScrollToRects(const std::vector<std::pair<TextFormatter*, FixedRect>>& rects);

    OPtr<TString> text_;
    OPtr<MList> blocks_;
    OnscreenTextMgr* owner_ = nullptr;
    OPtr<TextFormatter> current_;
    int32_t anchorStart_ = 0;
    int32_t anchorEnd_ = 0;
    char16_t typeAhead_[kTypeAheadSize] = {};
    int16_t typeAheadCount_ = 0;
    int16_t deleteRepeat_ = 0;
    bool caretHidden_ = false;
    bool drawingCaret_ = false;
    bool transformed_ = false;
    // The last change only changed lines (DrawChangedLines may draw it).
    bool changedLinesPending_ = false;
    int32_t changedLinesRedraws_ = 0;
    // The caret was just drawn by DrawChangedLines: the next idle tick
    // leaves it shown.
    bool caretShownByTyping_ = false;
    // The position of the caret DrawCaret last drew (-1: none shown).
    int32_t caretShownAt_ = -1;
};

// The chain of the container, first to last, in a new list.
MList* CollectTextChain(TextFormatter* container);
// Adds a 16.16 increment to one character attribute of the selected text,
// undoably (through the attribute builders' run walk).
void NudgeTextAttr(TextPresenter* presenter, DocMan* document, TagId id, MName* name, Fixed increment);
// The tags for characters typed at a position: those of the first of the
// three characters before it (after it at the text's start) that carries
// no inline graphic; the document's text defaults when none qualifies.
VDict* TypingAttributes(TString* text, int32_t position, DocMan* document);
// The attributes are published on the next idle tick.
void DeferTextAttrsPublication(DocMan* document);
void MarkDocAltered(DocMan* document);
// Whether a key press waits in the window message queue (looked at without
// taking it out).
bool KeyPressWaiting();
// The range kerning rounded to four decimal places (half away from zero).
Fixed RoundKerning(Fixed value);
// A typed key as the character stored: in a right-to-left font (the
// document's current typing font, else its default) every character but a
// word break moves to the symbol range (U+F100 plus its low byte); codes
// 0x80 to 0x9F are read as the ANSI bytes they stand for; others stand.
char16_t TypedCharacter(DocMan* document, char16_t code);
// The symbol-range brackets ( ) < > { } exchanged; others unchanged.
char16_t MirroredSymbolBracket(char16_t c);

}  // namespace iw
