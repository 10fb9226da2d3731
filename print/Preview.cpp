/*
 * Works out which part of a page a pane shows and where that part lands, and keeps a picture of
 * the page and a target to draw into. Callers set rectangles and scales; VisiblePart and
 * Destination derive the rest on each request. Draw computes this geometry, fetches the target and
 * the picture, then calls CopyPicture, which a subclass overrides. SetRect is where a new room
 * drops the picture and a new target rectangle drops the target, so changes to stored rectangles
 * must go through it.
 */
#include "print/Preview.h"

#include <algorithm>

#include "Core/Db/AppShell.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewObjectWith.h"
#include "platform/window.h"

namespace iw {

namespace {

bool SameRect(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool Empty(const FixedRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// A zero divisor returns a unchanged, so a zero scale acts as 1 and never reaches FixedDiv.
Fixed Div(Fixed a, Fixed b) {
    return b == 0 ? a : FixedDiv(a, b);
}

Fixed Clamp(Fixed v, Fixed low, Fixed high) {
    return std::max(low, std::min(v, high));
}

// Centres [a0, a1) in the box [b0, b1) along one axis.
void CenterRectAxis(Fixed* a0, Fixed* a1, Fixed b0, Fixed b1) {
    // A span of 40 in the box 10 to 110 starts at 10 + (100 - 40) / 2 = 40 and ends at 80. A span
    // longer than the box sticks out equally at both ends.
    const Fixed size = *a1 - *a0;
    const Fixed start = b0 + ((b1 - b0) - size) / 2;
    *a0 = start;
    *a1 = start + size;
}

}  // namespace

Preview::~Preview() = default;

void Preview::Init(int32_t classId, const FixedRect& page, const FixedRect& target, const FixedRect* view,
                   ScalePair scale, uint32_t options, plat::WindowId window) {
    (void)classId;
    if (!window || !plat::isWindow(window))
        throw ExceptionRec(0);
    window_ = window;
    options_ = options;
    page_ = page;
    targetRect_ = target;
    view_ = view && !Empty(*view) ? *view : target;
    room_ = ExpandForMarks(page, options);
    aux_ = kEmptyFixedRect;
    pictureScale_ = scale;
    targetScale_ = scale;
    pageScale_ = ScalePair{};
    picture_ = nullptr;
    target_ = nullptr;
}

FixedRect Preview::ExpandForMarks(const FixedRect& page, uint32_t options) {
    if (!(options & kPreviewRoom))
        return page;
    const Fixed w = page.x1 - page.x0, h = page.y1 - page.y0;
    // One long side halves the room on both axes: a page of 1600 by 1000 at (5000, 5000) gets the
    // room 4200, 4500 to 7400, 6500.
    const bool large = w > kPreviewLargePage || h > kPreviewLargePage;
    const Fixed dx = large ? w / 2 : w, dy = large ? h / 2 : h;
    FixedRect room{page.x0 - dx, page.y0 - dy, page.x1 + dx, page.y1 + dy};
    // Near the edge the room becomes one-sided: a page 612 wide at x 0 gets 0 to 1224, not -612 to
    // 1224.
    room.x0 = Clamp(room.x0, 0, kPreviewWorld);
    room.y0 = Clamp(room.y0, 0, kPreviewWorld);
    room.x1 = Clamp(room.x1, 0, kPreviewWorld);
    room.y1 = Clamp(room.y1, 0, kPreviewWorld);
    return room;
}

FixedRect* Preview::StoredRect(int32_t kind) {
    switch (kind) {
    case previewkind::kView: return &view_;
    case previewkind::kRoom: return &room_;
    case previewkind::kTarget: return &targetRect_;
    case previewkind::kPage: return &page_;
    case previewkind::kAux: return &aux_;
    default: return nullptr;
    }
}

void Preview::GetRect(FixedRect* out, int32_t kind) {
    if (!out)
        return;
    *out = kEmptyFixedRect;
    switch (kind) {
    case previewkind::kPicture:
        *out = FixedRect{0, 0, FixedMul(room_.x1 - room_.x0, targetScale_.x), FixedMul(room_.y1 - room_.y0, targetScale_.y)};
        return;
    case previewkind::kShownPage:
        *out = page_;
        // Reflects the page about the middle of the room. With a room from 0 to 1000 and a page
        // from 100 to 400, the shown page runs from 0 + 1000 - 400 = 600 to 900.
        if (options_ & kPreviewMirror) {
            const Fixed w = page_.x1 - page_.x0;
            out->x0 = room_.x0 + room_.x1 - page_.x1;
            out->x1 = out->x0 + w;
        }
        return;
    case previewkind::kVisible: {
        int32_t overflow = 0;
        *out = VisiblePart(&overflow);
        return;
    }
    case previewkind::kDestination: {
        int32_t overflow = 0;
        // Called for its overflow bits alone, which Destination needs from the same state.
        VisiblePart(&overflow);
        *out = Destination(overflow);
        return;
    }
    default:
        if (const FixedRect* stored = StoredRect(kind); stored && !Empty(*stored))
            *out = *stored;
        return;
    }
}

void Preview::GetOrigin(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    *out = FixedPoint{0, 0};
    if (kind < 0 || kind > previewkind::kPage)
        return;
    FixedRect r;
    GetRect(&r, kind);
    *out = FixedPoint{r.x0, r.y0};
}

void Preview::GetSize(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    *out = FixedPoint{0, 0};
    if (kind < 0 || kind > previewkind::kPage)
        return;
    FixedRect r;
    GetRect(&r, kind);
    *out = FixedPoint{r.x1 >= r.x0 ? r.x1 - r.x0 : r.x0 - r.x1, r.y1 >= r.y0 ? r.y1 - r.y0 : r.y0 - r.y1};
}

void Preview::GetScale(ScalePair* out, int32_t kind) {
    if (!out)
        return;
    switch (kind) {
    case previewkind::kPicture: *out = pictureScale_; return;
    case previewkind::kTarget: *out = targetScale_; return;
    case previewkind::kPage: *out = pageScale_; return;
    default: *out = ScalePair{}; return;
    }
}

// Drops neither picture nor target. After a change of the target scale, pictureScale_ still holds
// the scale in force when the picture was built.
void Preview::SetScale(ScalePair scale, int32_t kind) {
    switch (kind) {
    case previewkind::kPicture: pictureScale_ = scale; return;
    case previewkind::kTarget: targetScale_ = scale; return;
    case previewkind::kPage: pageScale_ = scale; return;
    default: return;
    }
}

void Preview::GetViewOffset(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    *out = FixedPoint{0, 0};
    if (kind == previewkind::kView)
        *out = FixedPoint{view_.x0 - targetRect_.x0, view_.y0 - targetRect_.y0};
}

void Preview::GetTargetOrigin(FixedPoint* out, int32_t kind) {
    if (!out)
        return;
    *out = FixedPoint{0, 0};
    if (kind == previewkind::kView)
        *out = FixedPoint{targetRect_.x0, targetRect_.y0};
}

void Preview::MoveBy(FixedPoint delta, int32_t kind) {
    FixedRect* stored = StoredRect(kind);
    if (!stored || kind == previewkind::kAux)
        return;
    FixedPoint origin{stored->x0 + delta.x, stored->y0 + delta.y};
    if (kind == previewkind::kPage) {
        const Fixed w = stored->x1 - stored->x0, h = stored->y1 - stored->y0;
        // The origin is limited, so the size stays. A page 612 wide at 15500 moved by 100 stops at
        // 16128 - 612 = 15516; one wider than the world goes to 0.
        origin.x = std::max<Fixed>(0, std::min(origin.x, kPreviewWorld - w));
        origin.y = std::max<Fixed>(0, std::min(origin.y, kPreviewWorld - h));
    }
    MoveTo(origin, kind);
}

void Preview::MoveTo(FixedPoint origin, int32_t kind) {
    const FixedRect* stored = StoredRect(kind);
    if (!stored || kind == previewkind::kAux)
        return;
    const FixedRect moved{origin.x, origin.y, origin.x + (stored->x1 - stored->x0), origin.y + (stored->y1 - stored->y0)};
    SetRect(moved, kind);
}

void Preview::SetRect(const FixedRect& rect, int32_t kind) {
    if (kind == previewkind::kBoth) {
        DiscardPicture();
        DiscardTarget();
        return;
    }
    FixedRect* stored = StoredRect(kind);
    if (!stored)
        return;
    const bool changed = !SameRect(*stored, rect);
    *stored = rect;
    // The new page must be stored by now, because FitMargins reads page_. It may call SetRect once
    // more for the room, and that call drops the picture if the room differs.
    if (kind == previewkind::kPage)
        FitMargins();
    if (!changed)
        return;
    if (kind == previewkind::kTarget)
        DiscardTarget();
    else if (kind == previewkind::kRoom)
        DiscardPicture();
}

// A page moved within its room keeps the room and so the picture. If a page 612 wide leaves the
// room 0 to 1224 for 700 to 1312, option 0x20 gives the new room 88 to 1924.
void Preview::FitMargins() {
    if (page_.x0 < room_.x0 || page_.y0 < room_.y0 || page_.x1 > room_.x1 || page_.y1 > room_.y1)
        SetRect(ExpandForMarks(page_, options_), previewkind::kRoom);
}

void Preview::SetOptions(uint32_t options) {
    if (options != options_)
        DiscardPicture();
    options_ = options;
}

void Preview::ChangeFlag(uint32_t bits, bool on) {
    SetFlags(on ? (flags_ | bits) : (flags_ & ~bits));
}

FixedRect Preview::VisiblePart(int32_t* overflow) {
    *overflow = 0;
    // Scale 7 through GetScale: a subclass may compute it.
    ScalePair pageScale;
    GetScale(&pageScale, previewkind::kPage);
    FixedPoint shown, view, offset, target;
    GetSize(&shown, previewkind::kShownPage);
    GetSize(&view, previewkind::kView);
    GetViewOffset(&offset, previewkind::kView);
    GetSize(&target, previewkind::kTarget);
    // Page, view and target are compared in one unit, page points times page scale: the page is
    // multiplied by pageScale, the other two are divided by targetScale_. The offset is divided by
    // both and ends in plain page points.
    FixedPoint p{FixedMul(shown.x, pageScale.x), FixedMul(shown.y, pageScale.y)};
    const FixedPoint v{Div(view.x, targetScale_.x), Div(view.y, targetScale_.y)};
    FixedPoint o{Div(Div(offset.x, targetScale_.x), pageScale.x), Div(Div(offset.y, targetScale_.y), pageScale.y)};
    const FixedPoint t{Div(target.x, targetScale_.x), Div(target.y, targetScale_.y)};
    // If the target is smaller than the page, a view's worth shows and the overflow bit is set; if
    // only the view is smaller, the same without the bit; otherwise the whole page shows and the
    // offset is dropped. With page 600, target 800, view 400, offset 100, target scale 2 and page
    // scale 1, the target covers 400, so 200 points show, starting 50 into the page.
    if (t.x < p.x) {
        p.x = v.x;
        *overflow |= kPreviewOverflowX;
        // A mirrored page counts the offset from its other end: the same example starts at 600 -
        // 200 - 50 = 350.
        if (options_ & kPreviewMirror)
            o.x = Div(FixedMul(shown.x, pageScale.x), pageScale.x) - Div(p.x, pageScale.x) - o.x;
    } else if (v.x < p.x) {
        p.x = v.x;
    } else {
        o.x = 0;
    }
    if (t.y < p.y) {
        p.y = v.y;
        *overflow |= kPreviewOverflowY;
    } else if (v.y < p.y) {
        p.y = v.y;
    } else {
        o.y = 0;
    }
    p = FixedPoint{Div(p.x, pageScale.x), Div(p.y, pageScale.y)};
    FixedRect page;
    GetRect(&page, previewkind::kShownPage);
    FixedRect visible{page.x0 + o.x, page.y0 + o.y, page.x0 + o.x + p.x, page.y0 + o.y + p.y};
    // The limit is the room, not the page, so an offset can bring the space around the page into
    // sight.
    visible.x0 = Clamp(visible.x0, room_.x0, room_.x1);
    visible.x1 = Clamp(visible.x1, room_.x0, room_.x1);
    visible.y0 = Clamp(visible.y0, room_.y0, room_.y1);
    visible.y1 = Clamp(visible.y1, room_.y0, room_.y1);
    return visible;
}

FixedRect Preview::Destination(int32_t overflow) {
    ScalePair pageScale;
    GetScale(&pageScale, previewkind::kPage);
    FixedPoint visible, view, offset;
    GetSize(&visible, previewkind::kVisible);
    GetSize(&view, previewkind::kView);
    GetViewOffset(&offset, previewkind::kView);
    const FixedPoint s{FixedMul(visible.x, targetScale_.x), FixedMul(visible.y, targetScale_.y)};
    const FixedPoint w{Div(view.x, pageScale.x), Div(view.y, pageScale.y)};
    const FixedPoint a{page_.x0 + Div(offset.x, pageScale.x), page_.y0 + Div(offset.y, pageScale.y)};
    FixedRect destination{a.x, a.y, a.x + s.x, a.y + s.y};
    // Without overflow the part is centred in the view: a page of 600 at target scale 0.5 is 300
    // wide and starts 50 into a view of 400. With overflow it stays at the view's corner.
    if (!(overflow & kPreviewOverflowX))
        CenterRectAxis(&destination.x0, &destination.x1, a.x, a.x + w.x);
    if (!(overflow & kPreviewOverflowY))
        CenterRectAxis(&destination.y0, &destination.y1, a.y, a.y + w.y);
    return destination;
}

bool Preview::CanBuildPicture() const {
    return GetCurrentDocMan() != nullptr;
}

Object* Preview::GetPicture() {
    if (picture_)
        return picture_.get();
    if (!CanBuildPicture())
        return nullptr;
    // The options may have changed since the room was last set, so it is refitted before the
    // build. A build that yields null is tried again on the next call.
    SetRect(ExpandForMarks(page_, options_), previewkind::kRoom);
    picture_ = BuildPicture();
    pictureScale_ = targetScale_;
    return picture_.get();
}

Object* Preview::GetTarget() {
    if (!window_ || !plat::isWindow(window_))
        throw ExceptionRec(0);
    if (!target_) {
        target_ = BuildTarget();
        ChangeFlag(kPreviewTargetBuilt, true);
    }
    return target_.get();
}

void Preview::CopyPicture(Object*, Object*, const FixedRect&, const FixedRect&) {}

void Preview::Draw() {
    try {
        int32_t overflow = 0;
        FixedRect visible = VisiblePart(&overflow);
        FixedRect destination = Destination(overflow);
        Object* target = GetTarget();
        const bool built = !picture_;
        Object* picture = GetPicture();
        // Building the picture can change the room, which limits the visible part and places a
        // mirrored page, so the earlier geometry may be stale.
        if (built) {
            visible = VisiblePart(&overflow);
            destination = Destination(overflow);
        }
        // The picture is null without a current document, and a build may yield null too, so an
        // override has to handle null for both objects.
        CopyPicture(picture, target, visible, destination);
    } catch (const ExceptionRec&) {
    }
}

// Init copies the rectangles, so page, target and view need to live only for the length of this
// call.
Preview* NewPreview(const FixedRect& page, const FixedRect& target, const FixedRect* view, ScalePair scale,
                    uint32_t options, plat::WindowId window) {
    return NewObjectInitWith<Preview>(
        [&](Preview& p) { p.Init(classid::kPreview, page, target, view, scale, options, window); });
}

}  // namespace iw
