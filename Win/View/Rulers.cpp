/*
 * Draws the rulers along a window's scroll view and the marks that follow the pointer or a range
 * on them. RulerCell turns units and scale into a cached tick layout and paints it; the ruler and
 * origin views host the drawing and pass mouse events to the runtime's tracking hooks. RulerMgr
 * listens on the board and drives RulerMgrAide, which holds the two rulers and the current marks.
 * Marks are drawn by inverting pixels, so each must be drawn again at the same place before its
 * position changes.
 */
#include "Win/View/Rulers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/IWWindow.h"
#include "Win/Framework/MApp.h"
#include "platform/window.h"
#include "Win/View/ScrollView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace iw {

IW_REGISTER_CLASS(RulerCell);
IW_REGISTER_CLASS(IWRulerView);
IW_REGISTER_CLASS(IWOriginView);
IW_REGISTER_CLASS(RulerMgr);
IW_REGISTER_CLASS(RulerMgrAide);

namespace rulers_detail {

// Points per unit (16.16) and the label multiple of crowded units, by unit
// code 0 .. 7.
constexpr Fixed kUnitSize[8] = {kFixedOne, 12 * kFixedOne, 72 * kFixedOne, 72 * kFixedOne,
                                185771,    46442,          1857710,        kFixedOne};
constexpr int32_t kUnitMultiple[8] = {4, 3, 4, 5, 5, 5, 5, 4};

// Subdivision rules: 0 points, 2 fractional inches, 3 decimal units, and the
// custom styles' 10 (36/12/9/3) and 11 (8/4/n).
int32_t SubdivisionsByRule(int rule, int32_t n) {
    switch (rule) {
        case 0: return n >= 12 ? 12 : n >= 6 ? 6 : 3;
        case 2: return n >= 32 ? 32 : n >= 16 ? 16 : n >= 8 ? 8 : 4;
        case 3: return n >= 10 ? 10 : 5;
        case 10: return n >= 36 ? 36 : n >= 12 ? 12 : n >= 9 ? 9 : 3;
        case 11: return n >= 8 ? 8 : n >= 4 ? 4 : std::max<int32_t>(n, 1);
        default: return 4;
    }
}

int RuleOfUnit(int32_t unit) {
    switch (unit) {
        case 2: return 2;
        case 3: case 4: case 5: case 6: return 3;
        default: return 0;
    }
}

// Agrees with RuleOfUnit for 0 to 7. Rule 4 has no case of its own in SubdivisionsByRule and
// reaches its default.
int RuleOfStyle(int32_t style) {
    switch (style) {
        case 0: case 1: case 7: case 9: case 15: case 16: return 0;
        case 2: return 2;
        case 3: case 4: case 5: case 6: case 13: case 14: return 3;
        case 10: return 10;
        case 11: case 12: return 11;
        default: return 4;  // style 8 and above 16: four subdivisions
    }
}

// The label multiple of a custom style; style 8 and those above 16 have none
// of their own and take 4.
int32_t MultipleOfStyle(int32_t style) {
    switch (style) {
        case 1: case 9: case 15: case 16: return 3;
        case 7: case 10: return 9;
        case 3: case 4: case 5: case 6: case 13: case 14: return 5;
        default: return 4;
    }
}

// What Layout needs to know of a unit. The custom flag lets the label multiple grow by fives when
// a unit is extremely small.
struct UnitInfo {
    Fixed size = kFixedOne;
    int32_t multiple = 4;
    int rule = 0;
    bool custom = false;
};

UnitInfo DescribeUnit(int32_t unit, const UnitHandler* handler) {
    UnitInfo info;
    if (unit >= 0 && unit < 8) {
        info.size = kUnitSize[unit];
        info.multiple = kUnitMultiple[unit];
        info.rule = RuleOfUnit(unit);
        return info;
    }
    info.custom = true;
    // A custom unit is a base unit times num / den: base 72 with 3 over 2 gives 108 points. If
    // either number is zero the plain base size stands.
    CustomUnit custom;
    if (handler)
        handler->GetCustomUnit(&custom);
    // A base unit outside 0 .. 7 counts as points.
    Fixed base = custom.base >= 0 && custom.base < 8 ? kUnitSize[custom.base] : kFixedOne;
    double size = FixedToDouble(base);
    if (custom.num != 0 && custom.den != 0)
        size = size * FixedToDouble(custom.num) / FixedToDouble(custom.den);
    // The upper limit keeps the size within 16.16, and the lower one keeps zero and negative
    // ratios from reaching Layout as a size.
    size = std::clamp(size, 1.0 / 256.0, 16000.0);
    info.size = DoubleToFixed(size);
    info.multiple = MultipleOfStyle(custom.display);
    info.rule = RuleOfStyle(custom.display);
    return info;
}

// The narrowest average widths a vertical ruler's label may be squeezed to.
constexpr int32_t kNarrowWidths = 4;

// The shared label fonts and cursor.
struct RulerShared : RuntimeState {
    plat::Font font;
    std::array<plat::Font, kNarrowWidths> narrow;
    bool fontMade = false;
    std::array<bool, kNarrowWidths> narrowMade{};
    plat::CursorId arrow = 0;
};

plat::LogFont LabelLogFont() {
    plat::LogFont lf;
    lf.height = 9;
    lf.charSet = plat::ANSI_CHARSET;
    lf.outPrecision = 5;  // OUT_DEVICE_PRECIS
    lf.quality = plat::PROOF_QUALITY;
    lf.faceName = "Small Fonts";
    return lf;
}

const plat::Font& LabelFont() {
    RulerShared& s = Runtime::Get().State<RulerShared>();
    if (!s.fontMade) {
        s.font = plat::createFont(LabelLogFont());
        s.fontMade = true;
    }
    return s.font;
}

// The label font squeezed to characters of the average width (1 to
// kNarrowWidths), for the labels of a vertical ruler that would otherwise
// run past its thickness: where the small label face is not installed its
// stand-in has wider digits, and four or five of them no longer fit across
// the strip.
const plat::Font& NarrowLabelFont(int32_t width) {
    RulerShared& s = Runtime::Get().State<RulerShared>();
    // Maps width 1 to 4 onto index 0 to 3, and the font is then made for index + 1, so a width
    // outside the range shares the nearest font.
    const size_t i = static_cast<size_t>(std::clamp(width, 1, kNarrowWidths) - 1);
    if (!s.narrowMade[i]) {
        plat::LogFont lf = LabelLogFont();
        lf.width = static_cast<int32_t>(i) + 1;
        s.narrow[i] = plat::createFont(lf);
        s.narrowMade[i] = true;
    }
    return s.narrow[i];
}

plat::Point ToPixel(const FixedMatrix& m, Fixed x, Fixed y) {
    FixedPoint p = MtxTransformPoint(m, x, y);
    return {FixedToInt(FixedRoundWhole(p.x)), FixedToInt(FixedRoundWhole(p.y))};
}

int32_t RoundedPixel(int64_t fixedValue) {
    return static_cast<int32_t>((fixedValue + 0x8000) >> 16);
}

// The client-pixel rectangle of a view-coordinate rectangle of the canvas.
plat::Rect ToPixelRect(const FixedMatrix& m, const FixedRect& r) {
    // The canvas matrix may flip an axis, which would swap the corners, so they are sorted again
    // into left, top, right and bottom.
    plat::Point a = ToPixel(m, r.x0, r.y0), b = ToPixel(m, r.x1, r.y1);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

struct TrackingHooks : RuntimeState {
    RulerTrackingHooks hooks;
};

// Starts at the superview and looks for that exact class id. A view outside such a scroll view
// yields null, which the mouse handlers check before calling a hook.
IWScrollView* ScrollViewOf(MView* view) {
    for (MView* v = view ? view->GetSuperview() : nullptr; v; v = v->GetSuperview())
        if (v->GetClassId() == classid::kIWScrollView)
            return static_cast<IWScrollView*>(v);
    return nullptr;
}

// The arrow while a ruler tracks (loaded once).
void SetArrowCursor() {
    RulerShared& s = Runtime::Get().State<RulerShared>();
    // Zero means not loaded yet, so a load that failed is tried again at the next call.
    if (!s.arrow)
        s.arrow = plat::loadCursor(plat::IDC_ARROW);
    if (s.arrow)
        plat::setCursor(s.arrow);
}

// Interned names let Notify compare keys by pointer instead of by text.
MName* Key(std::string_view name) {
    return MNameIntern(name);
}

}  // namespace rulers_detail

// The whole set is replaced by a copy: a hook left empty in it is off for every ruler in the
// runtime.
void SetRulerTrackingHooks(const RulerTrackingHooks& hooks) {
    Runtime::Get().State<rulers_detail::TrackingHooks>().hooks = hooks;
}

const RulerTrackingHooks& GetRulerTrackingHooks() {
    return Runtime::Get().State<rulers_detail::TrackingHooks>().hooks;
}

// --- RulerCell

RulerCell::~RulerCell() {
    // The member is emptied before the release, so code that runs during the release finds null
    // rather than a dying object.
    ReleaseObj(std::exchange(unitHandler_, nullptr));
}

Object* RulerCell::Init(int32_t classId) {
    Object::Init(classId);
    scale_ = kFixedOne;
    zeroPoint_ = 0;
    // The cell starts in inches. SetUnits retains the handler, so the local reference can go at
    // the end of the block.
    OPtr<UnitHandler> handler(NewUnitHandler());
    handler->SetUnits(kUnitInches);
    SetUnits(handler.get());
    return this;
}

RulerCell* NewRulerCell() {
    return NewObjectInitWith<RulerCell>([](RulerCell& c) { c.Init(RulerCell::kClassId); });
}

void RulerCell::SetUnitHandler(UnitHandler* handler) {
    // Retained before the old one is released, so passing the handler already held cannot destroy
    // it. Unlike SetUnits, this neither rereads the unit code nor asks for a new layout.
    RetainObj(handler);
    ReleaseObj(std::exchange(unitHandler_, handler));
}

void RulerCell::SetRulerScale(Fixed scale) {
    scale_ = scale;
    // Bit 0 marks the tick layout as stale; Draw sees it and runs Layout once, however many
    // setters were called before.
    flags_ |= 1;
}

void RulerCell::SetUnits(UnitHandler* handler) {
    SetUnitHandler(handler);
    // Without a handler the ruler counts in points.
    unit_ = handler ? handler->GetUnits() : kUnitPoints;
    flags_ |= 1;
}

void RulerCell::SetZeroPoint(Fixed zero) {
    zeroPoint_ = zero;
    flags_ |= 1;
}

// Computes spacing, subdivisions, tick offsets and lengths for one major interval, starting at its
// major tick. Lengths along the ruler are stored at the reduced scale, and Draw shifts them left
// by shift_ to bring them back to full size.
void RulerCell::Layout(Fixed thickness) {
    const Fixed T = thickness > 0 ? thickness : kRulerThickness;
    // 1. The scale brought to 2.0 or less by k halvings.
    Fixed s = scale_ > 0 ? scale_ : kFixedOne;
    // A scale of 6.0 becomes 3.0 and then 1.5, with k = 2. Large zooms would otherwise push unit
    // sizes out of the 16.16 range.
    int16_t k = 0;
    while (s > 2 * kFixedOne) {
        s >>= 1;
        ++k;
    }
    shift_ = k;
    // 2. One unit at the reduced scale.
    rulers_detail::UnitInfo unit = rulers_detail::DescribeUnit(unit_, unitHandler_);
    // At least one raw step, because the size is a divisor further down.
    Fixed b = std::max<Fixed>(FixedMul(unit.size, s), 1);
    // 3. 7-pixel steps in one unit.
    int64_t steps = (static_cast<int64_t>(b / 7) << k) >> 16;
    int32_t n = steps < 0 || steps > 32000 ? 32000 : static_cast<int32_t>(steps);
    unitSteps_ = n;
    int32_t levels = 1;
    bool grade = true;
    int64_t spacing = b;
    labelStep_ = 1;
    // Three steps or fewer means a unit narrower than 28 pixels, where labelling every unit may be
    // too dense.
    if (n <= 3) {
        // 5. Crowded units: enough of them to make 20 pixels.
        double r = 20.0 / FixedToDouble(b);
        r = std::ldexp(r, -k);
        if (r < 1.0)
            r = 1.0;
        int64_t t = 1;
        // Points at scale 1.0 need 20 units, so t runs 4, 8, 16, 32 and a label stands at every
        // 32nd point. A unit already 20 pixels wide keeps t = 1 and falls through to the normal
        // rule. The cap on t ends the loop whatever the ratio is.
        if (r > 1.0) {
            t = unit.multiple;
            while (static_cast<double>(t) < r && t < (int64_t{1} << 40))
                t *= unit.custom && r > 1000.0 ? 5 : 2;
        }
        spacing = static_cast<int64_t>(b) * t;
        labelStep_ = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
        if (labelStep_ != 1) {
            // The label step is split by the largest divisor found among 5 to 2, so minor ticks
            // fall on whole units: a step of 32 gets 4 parts of 8 units, a step of 10 gets 5 parts
            // of 2. These ticks all keep one length.
            subdivisions_ = 1;
            for (int32_t d : {5, 4, 3, 2})
                if (labelStep_ % d == 0) {
                    subdivisions_ = static_cast<int16_t>(d);
                    break;
                }
            grade = false;
        }
    }
    if (labelStep_ == 1) {
        // 6. The unit's (or style's) subdivision rule.
        subdivisions_ = static_cast<int16_t>(rulers_detail::SubdivisionsByRule(unit.rule, n));
        // Counts how often the division can be halved, plus one: 8 gives 4 levels, 12 gives 3, 5
        // gives 1.
        for (int32_t h = 2; subdivisions_ % h == 0; h *= 2)
            ++levels;
    }
    majorSpacing_ = static_cast<Fixed>(std::min<int64_t>(spacing, INT32_MAX));
    // 7. Tick 0 is the major tick; the others share one length first.
    tickLengths_.fill(0);
    tickOffsets_.fill(0);
    tickLengths_[0] = T;
    // Grading takes 2.0 off a tick up to levels - 1 times, so this floor leaves at least 2.0. With
    // 8 parts the floor is 8.0: odd ticks lose 6.0, quarters 4.0 and the half 2.0.
    Fixed minor = std::max<Fixed>(2 * kFixedOne * levels, T - 12 * kFixedOne);
    for (int32_t i = 1; i < subdivisions_; ++i) {
        // Multiplied before dividing, in 64 bits, so rounding errors do not add up from tick to
        // tick.
        tickOffsets_[static_cast<size_t>(i)] = static_cast<Fixed>(spacing * i / subdivisions_);
        tickLengths_[static_cast<size_t>(i)] = minor;
    }
    // 8. Halves stay longest, quarters shorter, and so on.
    if (grade && labelStep_ == 1 && subdivisions_ >= 2)
        for (int32_t h = 2; subdivisions_ % h == 0; h *= 2)
            for (int32_t i = 1; i < subdivisions_; ++i)
                if (i % h != 0)
                    tickLengths_[static_cast<size_t>(i)] -= 2 * kFixedOne;
    flags_ &= static_cast<uint8_t>(~1u);
}

void RulerCell::Draw(const FixedRect* update, const FixedRect& strip, bool baseline, MCanvas* canvas, Fixed thickness,
                     bool monochrome) {
    if (!canvas || !canvas->GetHDC())
        return;
    const Fixed T = thickness > 0 ? thickness : kRulerThickness;
    // The layout is cached between drawings and computed here just when a setter has marked it
    // stale.
    if (flags_ & 1)
        Layout(T);
    plat::DC& dc = *canvas->GetHDC();
    FixedMatrix m;
    canvas->GetMatrix(m);
    // Clip, pen, font and text settings are all changed below; the restore at the end hands the
    // device back as it was, also after an ExceptionRec, which ends the drawing quietly.
    const int saved = dc.save();
    try {
        const FixedRect area = update ? *update : strip;
        plat::Color face = monochrome ? plat::rgb(255, 255, 255) : plat::sysColor(plat::COLOR_BTNFACE);
        plat::Color ink = monochrome ? plat::rgb(0, 0, 0) : plat::sysColor(plat::COLOR_BTNTEXT);
        plat::Rect fill = rulers_detail::ToPixelRect(m, area);
        // Clipping to the update area lets ticks and labels be drawn whole without touching pixels
        // outside it.
        dc.intersectClipRect(fill);
        dc.fillRect(fill, plat::Brush::solid(face));
        dc.setPen(plat::Pen{plat::PS_SOLID, 1, ink});
        dc.setRop2(plat::R2_COPYPEN);
        // Along and across to the canvas's view coordinates: a vertical strip
        // runs upwards with across growing leftwards from its right edge.
        auto local = [&](int64_t along, Fixed across) -> plat::Point {
            // Positions are 64-bit because of the shift by k. Held to half the 32-bit range, they
            // leave headroom for adding the strip's origin.
            Fixed a = static_cast<Fixed>(std::clamp<int64_t>(along, INT32_MIN / 2, INT32_MAX / 2));
            if (vertical_)
                return rulers_detail::ToPixel(m, strip.x0 + T - across, strip.y0 + a);
            return rulers_detail::ToPixel(m, strip.x0 + a, strip.y0 + across);
        };
        const int64_t rangeStart = vertical_ ? int64_t{area.y0} - strip.y0 : int64_t{area.x0} - strip.x0;
        // The extra 20 pixels take in a major tick just past the end: a horizontal label lies left
        // of its tick and can still reach into the area.
        const int64_t rangeEnd = (vertical_ ? int64_t{area.y1} - strip.y0 : int64_t{area.x1} - strip.x0) + 20 * kFixedOne;
        if (baseline) {
            plat::Point a = local(rangeStart, kFixedOne), b = local(rangeEnd, kFixedOne);
            dc.moveTo(a);
            dc.lineTo(b);
        }
        const int k = shift_;
        // At least 1, since the interval count below divides by it.
        const int64_t major = std::max<int64_t>(int64_t{majorSpacing_} << k, 1);
        // Multiplied at the reduced scale and widened before the shift. A distance of 7200 at
        // scale 6.0 would be 43200, too large for 16.16; at 1.5 it is 10800, and the shift by 2
        // then happens in 64 bits.
        int64_t p = int64_t{FixedMul(zeroPoint_ - origin_, scale_ > 2 * kFixedOne ? (scale_ >> k) : scale_)} << k;
        int64_t counter = 0;
        // The last major position at or before the range start.
        int64_t back = p - rangeStart;
        // Rounds up for a zero point after the range start and down for one before it. With a
        // major spacing of 72, a zero at 100 and a start at 0, two intervals go back to -44; a
        // zero at -100 steps forward once to -28. The counter moves along, so it stays 0 at the
        // zero point.
        int64_t intervals = back > 0 ? (back + major - 1) / major : -((-back) / major);
        p -= intervals * major;
        counter -= intervals * labelStep_;
        dc.setTextColor(ink);
        dc.setBkMode(plat::TRANSPARENT);
        dc.setTextAlign(plat::TA_LEFT | plat::TA_TOP);
        dc.setFont(rulers_detail::LabelFont());
        for (; p < rangeEnd; p += major, counter += labelStep_) {
            for (int32_t i = 0; i < subdivisions_; ++i) {
                int64_t at = p + (int64_t{tickOffsets_[static_cast<size_t>(i)]} << k);
                // The interval that straddles the start has ticks on both sides of it, so each
                // tick is checked by itself.
                if (at < rangeStart || at > rangeEnd)
                    continue;
                plat::Point a = local(at, 0), b = local(at, tickLengths_[static_cast<size_t>(i)]);
                dc.moveTo(a);
                dc.lineTo(b);
            }
            // A major tick more than 40 pixels before the range loses its label, though its minor
            // ticks inside the range have been drawn above.
            if (p < rangeStart - 40 * int64_t{kFixedOne})
                continue;
            // Numbers grow away from the zero point on both sides, without a sign.
            std::string label = std::to_string(counter < 0 ? -counter : counter);
            if (vertical_) {
                // The label runs across the strip from its outer edge and
                // must end before the document edge.
                const int32_t room = (T >> 16) - 1;
                bool squeezed = false;
                // The normal font is measured first, then widths 4 down to 1 until the label fits.
                // If even the narrowest is too wide, the label is drawn with it all the same.
                for (int32_t width = rulers_detail::kNarrowWidths; width >= 1 && dc.textExtent(label).cx > room;
                     --width) {
                    dc.setFont(rulers_detail::NarrowLabelFont(width));
                    squeezed = true;
                }
                dc.textOut(local(p + 8 * int64_t{kFixedOne}, T), label);
                // Back to the normal font, or the next label would be measured and drawn squeezed
                // even if it fits.
                if (squeezed)
                    dc.setFont(rulers_detail::LabelFont());
            } else {
                // Placed by its measured width so that it ends one pixel left of its major tick.
                plat::Point at = local(p, T);
                int32_t w = dc.textExtent(label).cx;
                dc.textOut({at.x - 1 - w, at.y}, label);
            }
        }
    } catch (const ExceptionRec&) {
    }
    dc.restore(saved);
}

// --- IWRulerView

IWRulerView::~IWRulerView() {
    ReleaseObj(std::exchange(cell_, nullptr));
}

void IWRulerView::Dispose() {
    // Gives up the cell early. The destructor then finds null, and the setters and drawing methods
    // check for a missing cell.
    ReleaseObj(std::exchange(cell_, nullptr));
    MView::Dispose();
}

void IWRulerView::InitRuler(const FixedRect* frame) {
    InitView(kClassId, frame);
    cell_ = NewRulerCell();
    // Takes the reference that Dispose or the destructor gives back.
    cell_->Retain();
}

IWRulerView* NewIWRulerView(const FixedRect* frame) {
    auto* view = new IWRulerView();
    try {
        view->InitRuler(frame);
    } catch (...) {
        // A view whose setup failed is discarded here, before the exception goes on to the caller,
        // who never receives the pointer.
        DiscardHalfMadeView(view);
        throw;
    }
    return view;
}

void IWRulerView::SetRulerOrigin(Fixed origin) {
    // Kept in the view as well as in the cell, because MarkPosition converts positions with the
    // view's own origin and scale.
    origin_ = origin;
    if (cell_)
        cell_->SetRulerOrigin(origin);
}

void IWRulerView::SetRulerScale(Fixed scale) {
    scale_ = scale;
    if (cell_)
        cell_->SetRulerScale(scale);
}

void IWRulerView::SetUnitHandler(UnitHandler* handler) {
    if (cell_)
        cell_->SetUnitHandler(handler);
}

void IWRulerView::SetUnits(UnitHandler* handler) {
    if (cell_)
        cell_->SetUnits(handler);
}

void IWRulerView::SetVertical(bool vertical) {
    if (cell_)
        cell_->SetVertical(vertical);
}

void IWRulerView::SetZeroPoint(Fixed zero) {
    if (cell_)
        cell_->SetZeroPoint(zero);
}

void IWRulerView::DrawSelf(const FixedRect* rects, int32_t count) {
    FixedRect interior;
    GetInterior(&interior);
    FixedRect area = interior;
    // Without update rectangles the whole interior is drawn. The interior is passed to the cell
    // separately as the strip, so tick positions do not depend on which part is being updated.
    if (rects && count > 0)
        if (!FixedRectIntersect(rects[0], interior, area))
            return;
    if (FixedRectIsEmpty(area))
        return;
    // The cell draws on the device directly, past the port's lazy state:
    // the device still holds the clip of the view drawn before (the clip
    // view's, beside the strip), which would hide the whole strip.
    PortSyncClip();
    if (cell_)
        cell_->Draw(&area, interior, true, GetCanvas(), kRulerThickness, false);
}

Fixed IWRulerView::MarkPosition(Fixed position) const {
    // From a document coordinate to a distance along the strip: position 100 with origin 40 at
    // scale 2.0 lies at 120.
    return FixedMul(position - origin_, scale_);
}

// Inverts pixels instead of painting them, so a second call with the same values restores what was
// there. Marks are erased this way, without redrawing the ruler.
void IWRulerView::DrawInvertedBand(Fixed from, Fixed to) {
    MCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    FocusDraw();
    PortSyncClip();
    if (plat::DC* dc = canvas->GetHDC()) {
        FixedRect interior;
        GetInterior(&interior);
        FixedMatrix m;
        canvas->GetMatrix(m);
        const bool vertical = cell_ && cell_->IsVertical();
        const int saved = dc->save();
        dc->setRop2(plat::R2_NOT);
        // R2_NOT ignores the pen's colour; just its width of one pixel counts.
        dc->setPen(plat::Pen{plat::PS_SOLID, 1, 0});
        // An empty band would invert nothing, so it becomes a line across the strip. Cursor marks
        // use this by passing the same value twice.
        if (from == to) {
            plat::Point a = vertical ? rulers_detail::ToPixel(m, interior.x0, interior.y0 + from)
                                     : rulers_detail::ToPixel(m, interior.x0 + from, interior.y0);
            plat::Point b = vertical ? rulers_detail::ToPixel(m, interior.x1, interior.y0 + from)
                                     : rulers_detail::ToPixel(m, interior.x0 + from, interior.y1);
            dc->moveTo(a);
            dc->lineTo(b);
        } else {
            if (from > to)
                std::swap(from, to);
            FixedRect band = vertical ? FixedRect{interior.x0, interior.y0 + from, interior.x1, interior.y0 + to}
                                      : FixedRect{interior.x0 + from, interior.y0, interior.x0 + to, interior.y1};
            dc->invertRect(rulers_detail::ToPixelRect(m, band));
        }
        dc->restore(saved);
    }
    Unfocus();
}

void IWRulerView::DrawCursorMark(Fixed position) {
    Fixed q = MarkPosition(position);
    DrawInvertedBand(q, q);
}

void IWRulerView::DrawRangeMarks(const FixedRect& rect) {
    const bool vertical = cell_ && cell_->IsVertical();
    Fixed a = MarkPosition(vertical ? rect.y0 : rect.x0);
    Fixed b = MarkPosition(vertical ? rect.y1 : rect.x1);
    DrawInvertedBand(a, b);
}

MRespond* IWRulerView::Click(const ClickInfo& info) {
    IWScrollView* scroll = rulers_detail::ScrollViewOf(this);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (scroll && hooks.begin) {
        // The ruler's direction picks the guide tool. Without a scroll view or a begin hook the
        // press starts nothing, yet the view is still returned.
        RulerDrag tool = cell_ && cell_->IsVertical() ? RulerDrag::kVertGuide : RulerDrag::kHorzGuide;
        hooks.begin(scroll, tool, info);
    }
    return this;
}

void IWRulerView::Track(int16_t phase, Fixed x, Fixed y) {
    rulers_detail::SetArrowCursor();
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (IWScrollView* scroll = rulers_detail::ScrollViewOf(this); scroll && hooks.track)
        hooks.track(scroll, phase, x, y);
}

void IWRulerView::MouseUp(Fixed x, Fixed y) {
    IWScrollView* scroll = rulers_detail::ScrollViewOf(this);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (!scroll || !hooks.end)
        return;
    // The end hook gets the point in the document view's coordinates, while Track passes it on as
    // it came. If there is no document view, the point stays unconverted here too.
    FixedPoint doc{x, y};
    if (MView* docView = scroll->GetDocumentView())
        docView->ConvertPointFrom(nullptr, x, y, &doc);
    hooks.end(scroll, doc);
}

// --- IWOriginView

IWOriginView* NewIWOriginView(const FixedRect* frame) {
    auto* view = new IWOriginView();
    try {
        view->InitView(IWOriginView::kClassId, frame);
    } catch (...) {
        DiscardHalfMadeView(view);
        throw;
    }
    return view;
}

void IWOriginView::DrawSelf(const FixedRect*, int32_t) {
    MCanvas* canvas = GetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return;
    // The drawing below goes straight to the device, so the port's clip has to be brought up to
    // date first.
    PortSyncClip();
    FixedRect r;
    GetInterior(&r);
    FixedMatrix m;
    canvas->GetMatrix(m);
    const int saved = dc->save();
    dc->fillRect(rulers_detail::ToPixelRect(m, r), plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    dc->setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
    dc->setRop2(plat::R2_COPYPEN);
    auto line = [&](Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
        dc->moveTo(rulers_detail::ToPixel(m, x0, y0));
        dc->lineTo(rulers_detail::ToPixel(m, x1, y1));
    };
    // Two lines cross 6 units in from the y0 and x0 sides, showing the point from which a press
    // drags the origin.
    const Fixed six = 6 * kFixedOne;
    line(r.x0, r.y0 + six, r.x1, r.y0 + six);
    line(r.x0 + six, r.y0, r.x0 + six, r.y1);
    // The border one pixel inside the bottom and right edges.
    line(r.x0, r.y0 + kFixedOne, r.x1 - kFixedOne, r.y0 + kFixedOne);
    line(r.x1 - kFixedOne, r.y0 + kFixedOne, r.x1 - kFixedOne, r.y1);
    dc->restore(saved);
}

MRespond* IWOriginView::Click(const ClickInfo& info) {
    IWScrollView* scroll = rulers_detail::ScrollViewOf(this);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (scroll && hooks.begin)
        hooks.begin(scroll, RulerDrag::kOrigin, info);
    return this;
}

void IWOriginView::Track(int16_t phase, Fixed x, Fixed y) {
    rulers_detail::SetArrowCursor();
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (IWScrollView* scroll = rulers_detail::ScrollViewOf(this); scroll && hooks.track)
        hooks.track(scroll, phase, x, y);
}

void IWOriginView::MouseUp(Fixed x, Fixed y) {
    IWScrollView* scroll = rulers_detail::ScrollViewOf(this);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    if (!scroll || !hooks.end)
        return;
    FixedPoint doc{x, y};
    if (MView* docView = scroll->GetDocumentView())
        docView->ConvertPointFrom(nullptr, x, y, &doc);
    hooks.end(scroll, doc);
}

// --- RulerMgrAide

RulerMgrAide::~RulerMgrAide() {
    ReleaseObj(std::exchange(horizontal_, nullptr));
    ReleaseObj(std::exchange(vertical_, nullptr));
    ReleaseObj(std::exchange(scrollView_, nullptr));
}

void RulerMgrAide::AttachScrollView(IWScrollView* scrollView) {
    // Each new object is retained before the old one is released, so attaching the same scroll
    // view again is harmless. Null lets go of the scroll view and both rulers.
    RetainObj(scrollView);
    ReleaseObj(std::exchange(scrollView_, scrollView));
    IWRulerView* h = scrollView ? scrollView->GetHorizontalRuler() : nullptr;
    IWRulerView* v = scrollView ? scrollView->GetVerticalRuler() : nullptr;
    RetainObj(h);
    ReleaseObj(std::exchange(horizontal_, h));
    RetainObj(v);
    ReleaseObj(std::exchange(vertical_, v));
}

// Draws or erases, depending on whether the lines are there already. An axis set to kNoRulerMark
// is left out, and cursor_ must not change between the two calls.
void RulerMgrAide::DrawCursor() {
    if (horizontal_ && cursor_.x != kNoRulerMark)
        horizontal_->DrawCursorMark(cursor_.x);
    if (vertical_ && cursor_.y != kNoRulerMark)
        vertical_->DrawCursorMark(cursor_.y);
}

void RulerMgrAide::DrawRange() {
    if (horizontal_)
        horizontal_->DrawRangeMarks(range_);
    if (vertical_)
        vertical_->DrawRangeMarks(range_);
}

void RulerMgrAide::EraseMarks() {
    // The flags are cleared first, so a second call does nothing rather than inverting the marks
    // back in. One branch is enough because both setters erase before they draw, so cursor and
    // range marks are not up together.
    bool cursor = std::exchange(cursorDrawn_, false);
    bool range = std::exchange(rangeDrawn_, false);
    if (cursor)
        DrawCursor();
    else if (range)
        DrawRange();
}

void RulerMgrAide::ShowRulers(bool show) {
    if (show)
        cursor_ = {kNoRulerMark, kNoRulerMark};
    if (scrollView_)
        scrollView_->ShowRulers(show);
}

void RulerMgrAide::UnitsChanged(UnitHandler* handler) {
    // Cleared without erasing: the redraw below paints over the inverted pixels, and erasing
    // afterwards would leave new marks behind.
    cursorDrawn_ = rangeDrawn_ = false;
    Fixed zx = handler ? handler->GetOriginX() : 0;
    Fixed zy = handler ? handler->GetOriginY() : 0;
    for (auto [ruler, zero] : {std::pair{horizontal_, zx}, std::pair{vertical_, zy}}) {
        if (!ruler)
            continue;
        ruler->SetUnits(handler);
        ruler->SetZeroPoint(zero);
        // A ruler that is off screen takes the new units but is not drawn; its cell stays marked
        // for layout until the next Draw.
        if (ruler->GetSuperview() && ruler->IsOnScreen())
            ruler->Draw(nullptr, 0);
    }
}

void RulerMgrAide::SetCursorMarks(Fixed x, Fixed y) {
    // The old lines must go while cursor_ still holds their place; once it is overwritten they
    // could no longer be found. SetRangeMarks keeps the same order.
    EraseMarks();
    cursor_ = {x, y};
    cursorDrawn_ = true;
    DrawCursor();
}

void RulerMgrAide::SetRangeMarks(const FixedRect& rect) {
    EraseMarks();
    range_ = rect;
    rangeDrawn_ = true;
    DrawRange();
}

// --- RulerMgr

RulerMgr::~RulerMgr() = default;

RulerMgr* NewRulerMgr(BlackBoard* board) {
    return NewObjectInitWith<RulerMgr>([board](RulerMgr& m) { m.InitWithBoard(RulerMgr::kClassId, board); });
}

Object* RulerMgr::CreateAide() {
    return NewObjectInitWith<RulerMgrAide>([](RulerMgrAide& a) { a.InitAide(RulerMgrAide::kClassId); });
}

void RulerMgr::AttachWindow(VeltoManager* windowManager) {
    auto* aide = static_cast<RulerMgrAide*>(GetAide());
    // Stays null unless the manager is an IWWindow with an aide of the expected kind, and the
    // ruler aide is then detached from any earlier scroll view.
    IWScrollView* scroll = nullptr;
    if (windowManager && windowManager->IsKindOf(classid::kIWWindow))
        if (Object* windowAide = windowManager->GetAide())
            if (windowAide->IsKindOf(classid::kIWWindowAide))
                scroll = static_cast<IWWindowAide*>(windowAide)->GetScrollView();
    if (aide)
        aide->AttachScrollView(scroll);
    Subscribe(rulers_detail::Key("ChangedFlags"), selector::kNotify, true);
    Subscribe(rulers_detail::Key("ViewClosing"), selector::kNotify, false);
    Subscribe(rulers_detail::Key("DocClosing"), selector::kNotify, false);
}

void RulerMgr::Forget() {
    // The window's board may hold the last reference: dropping the board
    // must not end this object while it still forgets its aide.
    OPtr<RulerMgr> keep(this);
    Unsubscribe(nullptr);
    SetBoard(nullptr);
    if (Object* aide = PeekAide())
        if (aide->GetClassId() == classid::kRulerMgrAide)
            static_cast<RulerMgrAide*>(aide)->AttachScrollView(nullptr);
    ReleaseAide();
}

void RulerMgr::Notify(Object* key, Object* value) {
    using rulers_detail::Key;
    if (key == Key("Units")) {
        // A value that is not a UnitHandler is passed on as null, which sets the rulers to points
        // with their zero at 0.
        if (RulerMgrAide* aide = GetRulerAide())
            aide->UnitsChanged(value && value->GetClassId() == classid::kUnitHandler ? static_cast<UnitHandler*>(value)
                                                                                      : nullptr);
        return;
    }
    if (key == Key("ChangedFlags")) {
        bool on = GetBool(Key("ViewRulerFlag"));
        // Other flags arrive under the same key. Returning when the ruler flag is unchanged avoids
        // subscribing twice.
        if (on == shown_)
            return;
        if (on) {
            Subscribe(Key("Units"), selector::kNotify, true);
            Subscribe(Key("TrackUpdateInfo"), selector::kRulers, false);
            Subscribe(Key("ViewClosing"), selector::kNotify, false);
        } else {
            Unsubscribe(Key("Units"));
            Unsubscribe(Key("TrackUpdateInfo"));
            Unsubscribe(Key("ViewClosing"));
            // Erased before ShowRulers hides the rulers, while the inverted lines can still be
            // undone in place.
            EraseMarks();
        }
        if (RulerMgrAide* aide = GetRulerAide())
            aide->ShowRulers(on);
        shown_ = on;
        return;
    }
    if (key == Key("ViewClosing") || key == Key("DocClosing"))
        Forget();
}

void RulerMgr::OnSelector21(Object*, Object* value) {
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    // The hook receives this manager along with the value and can place its marks through
    // SetCursorMarks or SetRangeMarks.
    if (value && hooks.showFeedback)
        hooks.showFeedback(value, this);
}

void RulerMgr::EraseMarks() {
    // Without an aide there are no rulers to mark, and the call does nothing; the two setters
    // below behave the same way.
    if (RulerMgrAide* aide = GetRulerAide())
        aide->EraseMarks();
}

void RulerMgr::SetCursorMarks(Fixed x, Fixed y) {
    if (RulerMgrAide* aide = GetRulerAide())
        aide->SetCursorMarks(x, y);
}

void RulerMgr::SetRangeMarks(const FixedRect& rect) {
    if (RulerMgrAide* aide = GetRulerAide())
        aide->SetRangeMarks(rect);
}

}  // namespace iw
