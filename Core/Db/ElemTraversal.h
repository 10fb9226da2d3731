#pragma once
// ElemTraversal: the one way element trees are walked (drawing, PostScript,
// selection, colour replacement, the document manager, importers, the
// plug-in interface). A plain record on the caller's stack with an explicit
// stack of 30 levels; the walk is depth first and not recursive. Each
// element decides phase by phase (TraverseStep) what it contributes; the
// flags choose what is wanted.
//
//     ElemTraversal t(flags);
//     t.Push(root);
//     while (t.depth > 0)
//         if (t.current->TraverseStep(t))
//             Visit(t.current);
//
// Elements are not retained: the tree must not change during the walk. A
// visitor may leave the loop at any time.

#include <cstdint>

namespace iw {

class Element;

// What to visit.
inline constexpr uint32_t kTraverseReverse = 0x1;        // members last to first
inline constexpr uint32_t kTraverseMembers = 0x2;        // phase 3
inline constexpr uint32_t kTraverseContents = 0x4;       // phase 2: pasted-in contents; all of a clip group
inline constexpr uint32_t kTraverseSkipRoot = 0x10;      // the root's phase 1 is skipped
inline constexpr uint32_t kTraverseSkipContainers = 0x20;
inline constexpr uint32_t kTraverseBlendKeys = 0x40;     // blends: first and last members only
inline constexpr uint32_t kTraverseNoSubpaths = 0x80;    // composite paths: not their member paths
inline constexpr uint32_t kTraverseTiles = 0x100;        // phase 4: tile or lens artwork
inline constexpr uint32_t kTraverseEnvelopeSource = 0x200;
inline constexpr uint32_t kTraverseSymbolArt = 0x400;
inline constexpr uint32_t kTraverseSkipEnvelopes = 0x800;

inline constexpr int16_t kTraverseNoLimit = 32001;
inline constexpr int16_t kTraverseMaxDepth = 30;
inline constexpr int32_t kChildNotStarted = -255;

// Phases of one element.
inline constexpr int32_t kPhaseEntered = 0;
inline constexpr int32_t kPhaseVisit = 1;
inline constexpr int32_t kPhaseContents = 2;
inline constexpr int32_t kPhaseMembers = 3;
inline constexpr int32_t kPhaseTiles = 4;
inline constexpr int32_t kPhaseEnvelopeSource = 5;
inline constexpr int32_t kPhaseSymbolArt = 6;
inline constexpr int32_t kPhaseLeave = 7;

struct ElemTraversal {
    struct Saved {
        Element* element = nullptr;
        int32_t childIndex = 0;
        int32_t phase = 0;
    };

    explicit ElemTraversal(uint32_t walkFlags = kTraverseMembers, int16_t limit = kTraverseNoLimit)
        : flags(walkFlags), depthLimit(limit) {}

    uint32_t flags;
    int16_t depth = 0;        // entries on the stack, the current one included; 0: finished
    int16_t depthLimit;       // no descent at this depth or deeper
    Element* current = nullptr;
    int32_t childIndex = kChildNotStarted;
    int32_t phase = kPhaseEntered;
    Saved saved[kTraverseMaxDepth];  // saved[d] (d = 1 .. 29): the element at depth d

    // Starts work on element one level deeper; error 10 when 30 levels are
    // in use.
    void Push(Element* element);
    // Back to the parent level; error 10 on an empty stack.
    void Pop();
    // Moves the current element to its next wanted phase.
    void NextPhase();
    // Whether element is the current one or one it lies inside. Contents,
    // tile and lens artwork can lead back to an element being walked
    // (through a style that holds them); they are not pushed again.
    bool Holds(const Element* element) const;
    // Phase 3 of containers: pushes the next member of count (in the walk's
    // direction) through at(index), or moves on when none is left.
    template <class At>
    void StepMembers(int32_t count, At at) {
        const bool reverse = (flags & kTraverseReverse) != 0;
        int32_t index = childIndex;
        if (index == kChildNotStarted)
            index = reverse ? count - 1 : 0;
        childIndex = reverse ? index - 1 : index + 1;
        if (index < 0 || index >= count) {
            NextPhase();
            return;
        }
        Push(at(index));
    }
};

// Whether a walk of root's tree with the flags visits target.
bool TraversalFinds(Element* root, const Element* target, uint32_t flags);

// Entering pasted-in contents during a recursive walk.
//
// An element shows the "contents" attribute that its attribute list or the
// list's style chain holds. A style's contents can themselves be based on
// that style (directly, or through a member), so the contents reached from
// an element can lead back to contents that the same walk is inside already:
// drawing, PostScript, colour use, clip and group depth, transforming,
// colour adjustment and the style-user search would then recurse without
// end. Each of these walks marks the contents it goes into and does not go
// into contents it is inside already; a document whose contents lead
// nowhere back never meets a marked element, so it walks exactly as before.
// Colour use and PostScript usage mark the artwork of tiled fills and the
// snapshot of lens fills the same way: that artwork can hold a figure
// filled with the fill that holds it.

// The recursive walks through contents. Each keeps its own marks, so that a
// walk of one kind started inside a walk of another is not cut short.
enum class ContentsWalk : uint8_t {
    kUsesColor,
    kClipDepth,
    kGroupDepth,
    kPSUsage,
    kWritePS,
    kDraw,
    kTransform,
    kAdjustColors,
    kStyleUsers,
    kCount
};

// Marks contents as entered by a walk while it lives. Entered() is false,
// and nothing is marked, when the walk is inside those contents already:
// the caller then leaves them out.
class ContentsEntry {
public:
    ContentsEntry(ContentsWalk walk, const Element* contents);
    ~ContentsEntry();
    ContentsEntry(const ContentsEntry&) = delete;
    ContentsEntry& operator=(const ContentsEntry&) = delete;

    bool Entered() const { return entered_; }
    // Whether a walk is inside the contents.
    static bool Inside(ContentsWalk walk, const Element* contents);

private:
    ContentsWalk walk_;
    bool entered_;
};

}  // namespace iw
