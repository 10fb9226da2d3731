/*
 * Shows symbols as a grid inside a plain list box by taking over its window procedure. The list
 * box rows carry empty strings and only their number matters: row r stands for the entries of
 * symbols_ from r * columns_ on, and drawing and hit testing share that rule. A size event
 * recomputes the columns and the row count, and a left press goes through HitTest into Click,
 * which edits selected_ and repaints. Both vectors hold bare pointers, so the symbols have to
 * outlive the grid.
 */
#include "Win/Panels/SymbolList.h"

#include <algorithm>

#include "Core/Db/RasterizeElements.h"
#include "Core/Db/Element.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"
#include "Core/Object/UString.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw {

namespace symbollist_detail {
constexpr int32_t kMasterPageSymbolClass = 221;
constexpr int32_t kIconSymbol = 0;
constexpr int32_t kIconMasterPage = 7;
// Pixels at the foot of the cell for icon and name. The inner cell stops 2 pixels short of the
// edge, so in a 66-pixel cell the band runs from 48 to 64, clear of the preview area that ends at
// 45.
constexpr int32_t kTextBand = 16;
}  // namespace symbollist_detail

CSymbolList::CSymbolList(plat::WindowId listBox) : listBox_(listBox) {
    // The procedure holds this object by address. The former one is kept for passing events on and
    // for the destructor to put back.
    previous_ = plat::setProc(listBox_, [this](plat::Event& e) { return Proc(e); });
    plat::send(listBox_, plat::Ev::Control, plat::LB_SETITEMHEIGHT, 0, kSymbolCellHeight);
    Resize();
}

CSymbolList::~CSymbolList() {
    // The list box may be destroyed before this object, and then there is nothing to restore.
    if (plat::isWindow(listBox_) && previous_)
        plat::setProc(listBox_, previous_);
}

intptr_t CSymbolList::Proc(plat::Event& e) {
    // An exception must not escape into the event dispatch that called the procedure, so it ends
    // here with the result 0.
    try {
        switch (e.kind) {
        case plat::Ev::Size:
            Resize();
            break;
        case plat::Ev::DrawItem:
            if (auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam)) {
                DrawRow(*item);
                return 1;
            }
            break;
        case plat::Ev::ButtonDown:
            if (e.code == plat::VK_LBUTTON) {
                // The press is not passed on, because the list box would otherwise select a whole
                // row of cells by its own rules.
                Click(uint32_t(e.wparam), plat::pointOf(e.lparam));
                return 1;
            }
            break;
        default:
            break;
        }
        return previous_ ? previous_(e) : plat::defaultProc(e);
    } catch (...) {
        return 0;
    }
}

int32_t CSymbolList::GetRowCount() const {
    return int32_t(plat::send(listBox_, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
}

// Which row is removed does not matter since all are empty strings, so the first one goes until
// the count fits.
void CSymbolList::SetRows(int32_t rows) {
    while (GetRowCount() < rows)
        plat::send(listBox_, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
    while (GetRowCount() > rows && GetRowCount() > 0)
        plat::send(listBox_, plat::Ev::Control, plat::LB_DELETESTRING, 0, 0);
}

void CSymbolList::Resize() {
    // A client width of 300 gives 300 / 84 = 3 columns, and ten symbols then need (10 + 2) / 3 = 4
    // rows. A width below 84 would give 0 and divide by zero below, hence the minimum of 1.
    columns_ = std::max(1, plat::clientRect(listBox_).width() / cellWidth_);
    int32_t count = int32_t(symbols_.size());
    SetRows((count + columns_ - 1) / columns_);
}

// Walks depth first, so a nested library's symbols land in the flat list at the place of that
// library. Null entries and objects of other classes are passed over.
void CSymbolList::AddFrom(MList* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i) {
        Object* entry = library->At(i);
        if (!entry)
            continue;
        if (entry->IsKindOf(classid::kSymbolLibrary)) {
            AddFrom(static_cast<MList*>(entry));
        } else if (entry->IsKindOf(classid::kSymbolClass)) {
            symbols_.push_back(entry);
            // A row is added when the present cells are used up: with 3 columns and 2 rows, the
            // seventh symbol brings the third row.
            if (GetRowCount() * columns_ < int32_t(symbols_.size()))
                plat::send(listBox_, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
            plat::invalidate(listBox_, static_cast<const plat::Rect*>(nullptr), true);
        }
    }
}

void CSymbolList::AddSymbols(MList* library) { AddFrom(library); }

plat::Bitmap CSymbolList::PreviewOf(Object* symbol) {
    auto found = previews_.find(symbol);
    if (found != previews_.end())
        return found->second;
    plat::Bitmap picture;
    auto* owner = ObjectCast<SymbolClass>(symbol);
    Element* contents = owner ? owner->GetContents() : nullptr;
    FixedRect box{};
    const int32_t width = kSymbolPreviewArea.width(), height = kSymbolPreviewArea.height();
    if (contents && contents->GetBBox(3, &box) && box.x1 > box.x0 && box.y1 > box.y0) {
        // Fit the visual box into the area, centred; the drawing's origin
        // is the bitmap's bottom-left corner.
        double bw = FixedToDouble(box.x1 - box.x0), bh = FixedToDouble(box.y1 - box.y0);
        // The tightest of the three limits wins. The area is 76 x 42, so a box of 152 x 42 gets
        // min(0.5, 1, 4) = 0.5, while one of 10 x 10 would get 4.2 and is held at 4.
        double scale = std::min({double(width) / bw, double(height) / bh, double(kSymbolPreviewMaxScale)});
        double cx = FixedToDouble(box.x0) + bw / 2, cy = FixedToDouble(box.y0) + bh / 2;
        // The whole bitmap converted back to drawing units around the box's centre. For the 152 x
        // 42 box at 0.5 this is 152 x 84, which leaves equal spare room above and below.
        FixedRect area{DoubleToFixed(cx - width / (2 * scale)), DoubleToFixed(cy - height / (2 * scale)),
                       DoubleToFixed(cx + width / (2 * scale)), DoubleToFixed(cy + height / (2 * scale))};
        try {
            picture = DrawElementsToBitmap(contents, area, DoubleToFixed(scale), width, height);
        } catch (...) {
            // A symbol whose artwork cannot be drawn shows an empty cell.
            picture = plat::Bitmap();
        }
    }
    // Empty pictures are stored too, so a symbol that failed to draw is not tried again at each
    // repaint.
    previews_[symbol] = picture;
    return picture;
}

MList* CSymbolList::GetSelection() const {
    MList* list = NewMList(classid::kObject);
    for (Object* s : selected_)
        list->Append(s);
    return list;
}

void CSymbolList::DrawRow(const plat::DrawItemStruct& item) {
    namespace sd = symbollist_detail;
    if (!item.dc)
        return;
    plat::DC& dc = *item.dc;
    const plat::Rect& r = item.rect;
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    // A negative item is a request to paint the list box without a row, for which the background
    // is enough.
    if (item.itemId < 0)
        return;
    for (int32_t i = 0; i < columns_; ++i) {
        size_t index = size_t(item.itemId) * size_t(columns_) + size_t(i);
        // The last row may be partly filled: with ten symbols in 3 columns, row 3 draws index 9
        // and stops at 10.
        if (index >= symbols_.size())
            break;
        Object* symbol = symbols_[index];
        bool selected = std::find(selected_.begin(), selected_.end(), symbol) != selected_.end();
        int32_t x = cellWidth_ * i;
        plat::Rect cell{x, r.top, x + cellWidth_, r.bottom};
        if (selected) {
            dc.fillRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_HIGHLIGHT)));
        } else {
            dc.fillRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
            dc.frameRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
        }
        plat::Rect in{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        // Keeps the artwork on the window colour when the cell is highlighted. The box from (1, 1)
        // to (83, 47) encloses the preview area.
        dc.fillRect({x + 1, r.top + 1, x + 83, r.top + 47}, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
        plat::Bitmap preview = PreviewOf(symbol);
        if (!preview.empty()) {
            plat::Rect to{x + kSymbolPreviewArea.left, r.top + kSymbolPreviewArea.top, x + kSymbolPreviewArea.right,
                          r.top + kSymbolPreviewArea.bottom};
            dc.stretchDib(to, preview, {0, 0, preview.width(), preview.height()}, plat::SRCCOPY);
        }
        plat::Rect band{in.left, in.bottom - sd::kTextBand, in.right, in.bottom};
        if (images_)
            plat::drawImage(images_, symbol->IsKindOf(sd::kMasterPageSymbolClass) ? sd::kIconMasterPage : sd::kIconSymbol,
                            dc, {band.left, band.top});
        std::string name;
        TagValue v;
        symbol->GetTag(801, &v);
        if (auto* u = ObjectCast<UString>(v.AsObject()))
            name = u->GetString();
        plat::Rect text{band.left + 18, band.top, band.right, band.bottom};
        dc.setBkMode(plat::OPAQUE);
        dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_MENUTEXT));
        dc.setBkColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
        plat::drawText(dc, name, text, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS);
    }
}

// With 3 columns and row 2 on top, the point (100, 70) is column 1 of row 3, so index 10. That is
// a hit with eleven symbols and -1 with ten, where the cell is blank.
int32_t CSymbolList::HitTest(int32_t x, int32_t y) const {
    if (x < 0 || y < 0)
        return -1;
    int32_t column = x / cellWidth_;
    if (column >= columns_)
        return -1;
    int32_t top = int32_t(plat::send(listBox_, plat::Ev::Control, plat::LB_GETTOPINDEX, 0, 0));
    int32_t row = top + y / cellHeight_;
    if (row >= GetRowCount())
        return -1;
    int32_t band = (row - top) * cellHeight_;
    if (y < band || y >= band + cellHeight_)
        return -1;
    int32_t index = row * columns_ + column;
    return index < int32_t(symbols_.size()) ? index : -1;
}

void CSymbolList::Click(uint32_t keyState, plat::Point at) {
    int32_t hit = HitTest(at.x, at.y);
    if (keyState & plat::MK_CONTROL) {
        // A Control click toggles one symbol, and beside the cells it leaves the selection alone.
        if (hit >= 0) {
            Object* s = symbols_[size_t(hit)];
            auto it = std::find(selected_.begin(), selected_.end(), s);
            if (it == selected_.end())
                selected_.push_back(s);
            else
                selected_.erase(it);
        }
    } else if ((keyState & plat::MK_SHIFT) && !selected_.empty()) {
        // The range starts at the symbol selected last and is stored in walking order, so the
        // clicked one becomes the next start. From 5 to 2 the order is 5, 4, 3, 2, and a further
        // Shift click starts at 2. A click beside the cells leaves nothing selected.
        auto last = std::find(symbols_.begin(), symbols_.end(), selected_.back());
        selected_.clear();
        if (hit >= 0 && last != symbols_.end()) {
            int32_t from = int32_t(last - symbols_.begin()), to = hit;
            int32_t step = from <= to ? 1 : -1;
            for (int32_t i = from;; i += step) {
                selected_.push_back(symbols_[size_t(i)]);
                // Tested after the append, so both ends are included and a range of one symbol
                // works in either direction.
                if (i == to)
                    break;
            }
        }
    } else {
        selected_.clear();
        if (hit >= 0)
            selected_.push_back(symbols_[size_t(hit)]);
    }
    plat::invalidate(listBox_, static_cast<const plat::Rect*>(nullptr), true);
}

}  // namespace iw
