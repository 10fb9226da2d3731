#include "Win/Framework/OwnerDrawnButtons.h"

#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace ownerdrawnbuttons_detail {

constexpr int32_t kDefaultIconSize = 32;

// The 3D face around the image rectangle, the image, and the focus.
void DrawButton(const plat::DrawItemStruct& item, const plat::Bitmap& image, int32_t width, int32_t height,
                uint32_t downId, bool flat) {
    plat::DC* dc = item.dc;
    if (!dc)
        return;
    const plat::Rect r = item.rect;
    const bool disabled = (item.itemState & (plat::ODS_DISABLED | plat::ODS_GRAYED)) != 0;
    const bool pressed = !flat && ((item.itemState & plat::ODS_SELECTED) || item.ctlId == downId);
    // The face: plain, or for a disabled button the hatched pattern in the
    // grey-text colour over the face colour.
    if (disabled) {
        const plat::Color text = dc->setTextColor(plat::sysColor(plat::COLOR_GRAYTEXT));
        const plat::Color back = dc->setBkColor(plat::sysColor(plat::COLOR_BTNFACE));
        dc->fillRect(r, plat::Brush::pattern8x8(kHatchRows));
        dc->setTextColor(text);
        dc->setBkColor(back);
    } else {
        dc->fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    }
    // The edges: a black outline on the lit sides when pressed (both sides
    // when flat), then the shadow and highlight frames inside.
    const plat::Brush black = plat::Brush::solid(plat::rgb(0, 0, 0));
    const plat::Brush shadow = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW));
    const plat::Brush light = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    const plat::Brush dark = plat::Brush::solid(plat::sysColor(plat::COLOR_3DDKSHADOW));
    auto topLeft = [&](const plat::Rect& a, const plat::Brush& b) {
        dc->fillRect(plat::Rect{a.left, a.top, a.right, a.top + 1}, b);
        dc->fillRect(plat::Rect{a.left, a.top, a.left + 1, a.bottom}, b);
    };
    auto bottomRight = [&](const plat::Rect& a, const plat::Brush& b) {
        dc->fillRect(plat::Rect{a.left, a.bottom - 1, a.right, a.bottom}, b);
        dc->fillRect(plat::Rect{a.right - 1, a.top, a.right, a.bottom}, b);
    };
    const plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (flat) {
        dc->frameRect(r, black);
    } else if (pressed) {
        topLeft(r, black);
        bottomRight(r, light);
        topLeft(inner, shadow);
    } else {
        topLeft(r, light);
        bottomRight(r, dark);
        bottomRight(inner, shadow);
    }
    // The image, centred, one pixel right and down when pressed.
    if (!image.empty() && width > 0 && height > 0) {
        const int32_t shift = pressed ? 1 : 0;
        const int32_t x = r.left + (r.width() - width) / 2 + shift;
        const int32_t y = r.top + (r.height() - height) / 2 + shift;
        dc->stretchDib(plat::Rect{x, y, x + width, y + height}, image,
                       plat::Rect{0, 0, image.width(), image.height()}, plat::SRCCOPY);
    }
    if (item.itemState & plat::ODS_FOCUS) {
        const plat::Rect focus{r.left + 2, r.top + (pressed ? 3 : 2), r.right - 2, r.bottom - 2};
        plat::drawFocusRect(*dc, focus);
    }
}

}  // namespace ownerdrawnbuttons_detail

void FillHatchedRect(plat::DC& dc, const plat::Rect& rect) {
    const plat::Brush old = dc.setBrush(plat::Brush::pattern8x8(kHatchRows));
    dc.patBlt(rect, plat::ROP_DPA);
    dc.setBrush(old);
}

void DrawIconButton(const plat::DrawItemStruct& item, int32_t iconWidth, int32_t iconHeight, uint32_t downId,
                    bool flat) {
    const int32_t w = iconWidth > 0 ? iconWidth : ownerdrawnbuttons_detail::kDefaultIconSize;
    const int32_t h = iconHeight > 0 ? iconHeight : ownerdrawnbuttons_detail::kDefaultIconSize;
    const plat::Module* module = GetLanguageModule();
    const plat::Bitmap icon = module ? module->icon(plat::ResId(item.ctlId), w) : plat::Bitmap();
    ownerdrawnbuttons_detail::DrawButton(item, icon, w, h, downId, flat);
}

void DrawBitmapButton(const plat::DrawItemStruct& item, int32_t bitmapWidth, int32_t bitmapHeight, uint32_t downId,
                      bool flat) {
    const plat::Module* module = GetLanguageModule();
    const plat::Bitmap bitmap = module ? module->bitmap(plat::ResId(item.ctlId)) : plat::Bitmap();
    const int32_t w = bitmapWidth > 0 ? bitmapWidth : bitmap.width();
    const int32_t h = bitmapHeight > 0 ? bitmapHeight : bitmap.height();
    ownerdrawnbuttons_detail::DrawButton(item, bitmap, w, h, downId, flat);
}

}  // namespace iw
