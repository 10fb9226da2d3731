#pragma once
// Preview (class 328): the geometry of one page shown in a print-setup
// preview pane. It keeps numbered rectangles and scale pairs (page, room
// around the page, target, view), derives the shown page, the visible part
// and its destination from them, and holds the page picture and the
// drawing target, each built on first use and discarded when what it was
// built from changes. A subclass (the print preview of a job's page)
// supplies the picture, the target and how the picture is copied, its own
// rectangle kinds (10 and up) and the hit test and move used for dragging.
//
// Rectangles are 16.16 points (y upward), scales 16.16 factors. Kinds:
//   0 picture: rectangle 5 times scale 6, first corner at (0, 0)
//   1 the page as shown: rectangle 7, mirrored inside 5 with option 0x10
//   2 view   3 visible part of the page   4 destination of the visible part
//   5 page with room around it (always holds rectangle 7)
//   6 target  7 page  8 auxiliary (option 4)
// Kinds 2, 5, 6, 7 and 8 are stored; 0, 1, 3 and 4 are computed on each
// request; other kinds read as empty.
//
// Errors: Init without a window raises ExceptionRec 0 and leaves the
// preview unset; GetTarget without a window raises 0; Draw swallows every
// error (nothing is drawn).

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

// Coordinates end at 16128 points.
inline constexpr Fixed kPreviewWorld = 16128 * 65536;
// Pages wider or higher than this get half their size as room (else their
// whole size).
inline constexpr Fixed kPreviewLargePage = 1500 * 65536;

namespace previewkind {
inline constexpr int32_t kPicture = 0, kShownPage = 1, kView = 2, kVisible = 3, kDestination = 4, kRoom = 5,
                         kTarget = 6, kPage = 7, kAux = 8, kBoth = 9;
}  // namespace previewkind

// Options.
inline constexpr uint32_t kPreviewOutline = 0x4;    // picture from rectangle 8 by the outline builder
inline constexpr uint32_t kPreviewOffscreen = 0x8;  // draw through an offscreen buffer
inline constexpr uint32_t kPreviewMirror = 0x10;    // the page mirrored
inline constexpr uint32_t kPreviewRoom = 0x20;      // room around the page
// Flags.
inline constexpr uint32_t kPreviewTargetBuilt = 0x1;
inline constexpr uint32_t kPreviewManaged = 0x8;
// Overflow bits of the visible part.
inline constexpr int32_t kPreviewOverflowX = 1, kPreviewOverflowY = 2;

struct ScalePair {
    Fixed x = kFixedOne, y = kFixedOne;
    friend bool operator==(const ScalePair&, const ScalePair&) = default;
};

class Preview : public Object {
    IW_OBJECT_CLASS(Preview, classid::kPreview)
public:
    Preview() = default;
    ~Preview() override;

    // Page 7, target 6, view 2 (the target when none or empty), room 5
    // around the page, 8 empty; scales 0 and 6 the given pair, 7 (1, 1).
    // ExceptionRec 0 without a window.
    void Init(int32_t classId, const FixedRect& page, const FixedRect& target, const FixedRect* view,
              ScalePair scale, uint32_t options, plat::WindowId window);

    virtual void Draw();
    // Kind 2 only: origin of rectangle 2 minus origin of 6; else (0, 0).
    virtual void GetViewOffset(FixedPoint* out, int32_t kind);
    virtual void GetOrigin(FixedPoint* out, int32_t kind);
    virtual void GetRect(FixedRect* out, int32_t kind);
    virtual void GetScale(ScalePair* out, int32_t kind);
    virtual void GetSize(FixedPoint* out, int32_t kind);
    // Kinds 2, 5, 6, 7: the origin moved by delta (the page kept within
    // 0 .. 16128 on both axes).
    virtual void MoveBy(FixedPoint delta, int32_t kind);
    virtual void SetFlags(uint32_t flags) { flags_ = flags; }
    // A change discards the picture.
    virtual void SetOptions(uint32_t options);
    virtual void GetTargetOrigin(FixedPoint* out, int32_t kind);
    virtual void MoveTo(FixedPoint origin, int32_t kind);
    // Stores kinds 2, 5, 6, 7 and 8 (7 refits 5). A new value of 6
    // discards the target, of 5 the picture; kind 9 discards both.
    virtual void SetRect(const FixedRect& rect, int32_t kind);

    void SetScale(ScalePair scale, int32_t kind);
    uint32_t GetFlags() const { return flags_; }
    uint32_t GetOptions() const { return options_; }
    void ChangeFlag(uint32_t bits, bool on);
    plat::WindowId GetWindow() const { return window_; }
    // Built when absent (the picture only with a current document); null
    // when it cannot be built.
    Object* GetPicture();
    Object* GetTarget();
    bool HasPicture() const { return picture_.get() != nullptr; }
    bool HasTarget() const { return target_.get() != nullptr; }

    // The room rule: the page itself, or with option 0x20 the page grown
    // by its size (half its size for a large page) on each side, limited
    // to 0 .. 16128.
    static FixedRect ExpandForMarks(const FixedRect& page, uint32_t options);

protected:
    // The subclass's picture and target; null in this base.
    virtual Object* BuildPicture() { return nullptr; }
    virtual Object* BuildTarget() { return nullptr; }
    // Copies the visible part of the picture into the destination of the
    // target; nothing in this base.
    virtual void CopyPicture(Object* picture, Object* target, const FixedRect& visible, const FixedRect& destination);
    // Whether a picture may be built now (a current document).
    virtual bool CanBuildPicture() const;
    void DiscardPicture() { picture_ = nullptr; }
    void DiscardTarget() { target_ = nullptr; }

private:
    FixedRect VisiblePart(int32_t* overflow);
    FixedRect Destination(int32_t overflow);
    void FitMargins();
    FixedRect* StoredRect(int32_t kind);

    uint32_t options_ = 0;
    uint32_t flags_ = 0;
    OPtr<Object> picture_;
    OPtr<Object> target_;
    FixedRect view_{}, room_{}, targetRect_{}, page_{}, aux_{};
    ScalePair pictureScale_, targetScale_, pageScale_;
    plat::WindowId window_ = 0;
};

// A preview of no kind of its own (count 0); tests and panes that show the
// geometry alone use it.
Preview* NewPreview(const FixedRect& page, const FixedRect& target, const FixedRect* view, ScalePair scale,
                    uint32_t options, plat::WindowId window);

}  // namespace iw
