/*
 * Runs a colour swatch gadget by messages: MessageProc takes them in and turns to the owner for
 * the rectangle, repainting, colour editing and notification. The held colour changes through
 * SetColor alone, which keeps retain and release balanced, and Paint draws from that colour and
 * the owner's current rectangle. The gadgets share two globals: the live count, and an unretained
 * pointer to the gadget whose swatch is under a drag, which the destructor clears. A gadget starts
 * with one count of its own and is deleted when InnerRelease takes the last.
 */
#include "Win/Panels/ColorWell.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Core/Object/MString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/AppShell.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace {

std::atomic<int32_t> gLiveWells{0};
IWColorWell* gDropTarget = nullptr;

// Red goes in the low byte and blue in the third: (255, 128, 0) gives 255 + 128 * 256 = 33023.
// Each part must be 0 to 255, or it spills into the next.
plat::Color RGBColor(int32_t r, int32_t g, int32_t b) {
    return static_cast<plat::Color>(r | g << 8 | b << 16);
}

void Line(plat::DC& dc, plat::Point from, plat::Point to, plat::Color color) {
    const plat::Pen pen = dc.setPen(plat::Pen{plat::PS_SOLID, 1, color});
    dc.moveTo(from);
    dc.lineTo(to);
    dc.setPen(pen);
}

// A sunken edge two pixels wide inside the rectangle: the outer ring in
// shadow and highlight, the inner one in dark shadow and light.
void SunkenEdge(plat::DC& dc, plat::Rect r) {
    const int rings[2][2] = {{plat::COLOR_BTNSHADOW, plat::COLOR_BTNHIGHLIGHT},
                             {plat::COLOR_3DDKSHADOW, plat::COLOR_3DLIGHT}};
    for (const auto& ring : rings) {
        const plat::Color topLeft = plat::sysColor(ring[0]);
        const plat::Color bottomRight = plat::sysColor(ring[1]);
        Line(dc, {r.left, r.bottom - 1}, {r.left, r.top}, topLeft);
        Line(dc, {r.left, r.top}, {r.right, r.top}, topLeft);
        Line(dc, {r.right - 1, r.top + 1}, {r.right - 1, r.bottom}, bottomRight);
        Line(dc, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, bottomRight);
        r = plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

// The text as it fits the width, ending with "..." when it was cut.
std::string FitWithEllipsis(const plat::DC& dc, std::string text, int32_t width) {
    if (dc.textExtent(text).cx <= width)
        return text;
    // Drops one char at a time from the end until the rest plus the dots fits: "Red" is tried as
    // "Re...", "R..." and then "..." alone. Empty text comes back when even the dots are too wide.
    while (!text.empty()) {
        text.pop_back();
        const std::string candidate = text + "...";
        if (dc.textExtent(candidate).cx <= width)
            return candidate;
    }
    return text;
}

}  // namespace

IWColorWell* IWColorWell::Create(GadgetOwner* owner) {
    return new IWColorWell(owner);
}

IWColorWell::IWColorWell(GadgetOwner* owner) : owner_(owner) {
    owner_->Retain();
    ++gLiveWells;
}

IWColorWell::~IWColorWell() {
    if (gDropTarget == this)
        gDropTarget = nullptr;
    SetColor(nullptr);
    --gLiveWells;
    owner_->Release();
}

int32_t IWColorWell::InnerAddRef() {
    return ++refs_;
}

int32_t IWColorWell::InnerRelease() {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const int32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

void IWColorWell::SetColor(Color6* color) {
    // Retaining first matters when the new colour is the one already held: releasing it first
    // could free it before it is stored again.
    if (color)
        color->Retain();
    if (color_)
        color_->Release();
    color_ = color;
}

plat::Rect IWColorWell::Swatch() const {
    plat::Rect r = owner_->GetItemRect();
    // An item 100 wide and 20 high gives a 20 by 20 swatch; one 12 wide and 20 high is cut at 12,
    // so the swatch stays inside the item.
    r.right = std::min(r.right, r.left + r.height());
    return r;
}

void IWColorWell::Paint(plat::DC& dc) const {
    const plat::Rect item = owner_->GetItemRect();
    const plat::Rect swatch = Swatch();
    SunkenEdge(dc, swatch);
    plat::Color fill = RGBColor(255, 255, 255);
    if (color_) {
        uint16_t rgb[3];
        color_->GetDisplayRGB(rgb);
        fill = RGBColor(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
    }
    dc.fillRect(plat::Rect{swatch.left + 2, swatch.top + 2, swatch.right - 2, swatch.bottom - 2},
                plat::Brush::solid(fill));
    const plat::Rect label{swatch.right + 2, item.top, item.right, item.bottom};
    if (label.empty())
        return;
    // The background is filled before the name is looked at, so an earlier name is wiped even when
    // there is none to draw now.
    dc.fillRect(label, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    const MString* name = color_ ? ObjectCast<MString>(color_->GetName()) : nullptr;
    if (!name || name->GetText().empty())
        return;
    const plat::Font font = dc.font();
    dc.setFont(GetDialogFont(1));
    const plat::Color textColor = dc.setTextColor(plat::sysColor(plat::COLOR_BTNTEXT));
    const int mode = dc.setBkMode(plat::TRANSPARENT);
    const std::string text = FitWithEllipsis(dc, std::string(name->GetText()), label.width());
    const int32_t top = label.top + (label.height() - dc.textExtent(text).cy) / 2;
    dc.extTextOut(plat::Point{label.left, top}, plat::ETO_CLIPPED, &label, text);
    dc.setBkMode(mode);
    dc.setTextColor(textColor);
    dc.setFont(font);
}

int32_t IWColorWell::MessageProc(const GadgetMessage& m) {
    switch (m.message) {
    case kGadgetCreate:
        data_ = m.data;
        SetColor(nullptr);
        owner_->Redraw();
        return 1;
    case kGadgetClick:
        if (color_ && Swatch().contains(m.point))
            owner_->EditColor(color_);
        return 1;
    case kGadgetPaint:
        if (m.dc)
            Paint(*m.dc);
        return 1;
    case kGadgetGetValue:
        if (m.code != kColorWellValueCode)
            return 0;
        if (m.out)
            *m.out = color_;
        return 1;
    case kGadgetSetValue:
        if (m.code != kColorWellValueCode)
            return 0;
        // A value that is not a Color6 casts to null and empties the well. Unlike a drop, setting
        // the value does not notify the parent.
        SetColor(ObjectCast<Color6>(m.value));
        owner_->Redraw();
        return 1;
    case kGadgetDrop:
        if (Color6* dropped = ObjectCast<Color6>(m.value); dropped && Swatch().contains(m.point)) {
            SetColor(dropped);
            owner_->Redraw();
            owner_->NotifyParent(kGadgetValueChanged, owner_->GetItemId());
        }
        return 1;
    case kGadgetDragOver:
    case kGadgetDragEnter:
    case kGadgetDragLeave:
        // A drag over the item but outside the swatch clears the target, because a drop there
        // would be ignored too.
        gDropTarget = m.message != kGadgetDragLeave && Swatch().contains(m.point) ? this : nullptr;
        return 1;
    default:
        return 0;
    }
}

int32_t ColorWellLiveCount() {
    return gLiveWells;
}

IWColorWell* ColorWellDropTarget() {
    return gDropTarget;
}

}  // namespace iw
