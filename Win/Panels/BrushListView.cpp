/*
 * Shows brushes as a grid of cells inside a list box whose window procedure it takes over. The
 * list box supplies rows and scrolling, while the cells, the hit test and the selection are worked
 * out here from brushes_, columns_ and selected_. Brush number i sits in row i / columns_, column
 * i % columns_, and layout, drawing and clicks must all keep to that rule. A resize recomputes the
 * columns and rows, a draw request paints one row of cells, and a left click changes selected_ and
 * repaints.
 */
#include "Win/Panels/BrushListView.h"

#include <algorithm>

#include "Core/Db/Element.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/SymbolLibraryPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "symbols/Brush.h"

namespace iw {

namespace brush_list_view_detail {
// Both are pixels within a cell: the preview's lower edge measured from the cell's top, and the
// height of the name strip at its foot.
constexpr int32_t kPreviewBottom = 50;
constexpr int32_t kNameBand = 16;
}  // namespace brush_list_view_detail

// Layout comes last but must run here, because SetBrushes and DrawRow count with columns_.
BrushListView::BrushListView(plat::WindowId listBox) : previews_(NewMDict()), window_(listBox) {
    previous_ = plat::setProc(window_, [this](plat::Event& e) { return Proc(e); });
    plat::send(window_, plat::Ev::Control, plat::LB_SETITEMHEIGHT, 0, kBrushCellHeight);
    Layout();
}

// The installed procedure captures this, so it must not outlive the object. The window may already
// be gone by now, hence the test before the old procedure is put back.
BrushListView::~BrushListView() {
    if (plat::isWindow(window_) && previous_)
        plat::setProc(window_, previous_);
}

intptr_t BrushListView::Proc(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::Size:
            // The size event still goes on to the previous procedure afterwards, unlike the
            // drawing and left click cases, which end here with 1.
            Layout();
            break;
        case plat::Ev::DrawItem:
            if (auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam)) {
                DrawRow(*item);
                return 1;
            }
            break;
        case plat::Ev::ButtonDown:
            if (e.code == plat::VK_LBUTTON) {
                const plat::Point at = plat::pointOf(e.lparam);
                // The list box does not get the left click, so its own selection plays no part and
                // selected_ alone decides what is highlighted.
                Click(uint32_t(e.wparam), at.x, at.y);
                return 1;
            }
            break;
        default:
            break;
        }
        return previous_ ? previous_(e) : plat::defaultProc(e);
    } catch (...) {
        // A brush that cannot be drawn or a list that cannot grow leaves
        // the chooser as it was.
        return 0;
    }
}

int32_t BrushListView::Rows() const {
    return int32_t(plat::send(window_, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
}

void BrushListView::SetRows(int32_t rows) {
    // A refused row ends the loop, since the count would otherwise never reach the target.
    while (Rows() < rows)
        if (plat::send(window_, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("")) < 0)
            break;
    // Which row goes does not matter, because DrawRow finds its brushes from the row index alone.
    while (Rows() > rows && Rows() > 0)
        plat::send(window_, plat::Ev::Control, plat::LB_DELETESTRING, 0, 0);
}

void BrushListView::Layout() {
    // At least one column even in a window narrower than a cell, as the row count below divides by
    // it.
    columns_ = std::max(1, plat::clientRect(window_).width() / kBrushCellWidth);
    const auto count = int32_t(brushes_.size());
    // A part-filled last row counts as a whole one: 7 brushes in 3 columns give 2 + 1 = 3 rows.
    SetRows(count / columns_ + (count % columns_ ? 1 : 0));
}

// Appends to the brushes already held and skips objects that are not brushes. A null list only
// repaints.
void BrushListView::SetBrushes(MList* brushes) {
    for (int32_t i = 0; brushes && i < brushes->Count(); ++i) {
        Object* brush = brushes->At(i);
        if (!ObjectCast<Brush>(brush))
            continue;
        brushes_.push_back(brush);
        // A row is added only when the grid is full: with 3 columns and 2 rows, the seventh brush
        // brings the third row.
        if (Rows() * columns_ < int32_t(brushes_.size()))
            plat::send(window_, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
    }
    plat::invalidate(window_, static_cast<const plat::Rect*>(nullptr), true);
}

// Previews are made on first drawing and kept by brush object. A failed one is not kept, so the
// next drawing tries again.
OPtr<Element> BrushListView::GetPreview(Object* brush) {
    if (Object* kept = previews_ ? previews_->Lookup(brush) : nullptr)
        return OPtr<Element>(ObjectCast<Element>(kept));
    auto* b = ObjectCast<Brush>(brush);
    OPtr<Element> preview = b ? MakeBrushPreview(b) : OPtr<Element>();
    if (preview && previews_)
        previews_->Set(brush, preview.get());
    return preview;
}

// Builds a new list at each call, in the order of selected_: click order, or grid order after a
// shift range.
MList* BrushListView::GetSelected() const {
    MList* list = NewMList(272);
    for (Object* b : selected_)
        list->Append(b);
    return list;
}

void BrushListView::DrawRow(const plat::DrawItemStruct& item) {
    namespace bd = brush_list_view_detail;
    if (!item.dc)
        return;
    plat::DC& dc = *item.dc;
    const plat::Rect& r = item.rect;
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    // A negative item is what an empty list box sends; only the background is painted.
    if (item.itemId < 0)
        return;
    for (int32_t i = 0; i < columns_; ++i) {
        // Row 2 of 3 columns covers indexes 6 to 8; with 7 brushes the loop stops after the first
        // cell.
        const size_t index = size_t(item.itemId) * size_t(columns_) + size_t(i);
        if (index >= brushes_.size())
            break;
        Object* brush = brushes_[index];
        const bool selected = std::find(selected_.begin(), selected_.end(), brush) != selected_.end();
        const int32_t c = kBrushCellWidth * i;
        plat::Rect cell{c, r.top, c + kBrushCellWidth, r.bottom};
        if (selected) {
            dc.fillRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_HIGHLIGHT)));
        } else {
            dc.fillRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
            dc.frameRect(cell, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
        }
        const plat::Rect in{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        // Keeps the window colour behind the preview even in a selected cell, so the highlight
        // shows around it and behind the name.
        dc.fillRect({c + 1, r.top + 1, c + kBrushCellWidth - 1, r.top + 1 + bd::kPreviewBottom},
                    plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
        if (OPtr<Element> preview = GetPreview(brush)) {
            // Restoring keeps device state changed by the preview from reaching the name drawn
            // next.
            const int saved = dc.save();
            DrawSymbolPreview(dc, {c + 2, r.top + 2, c + kBrushCellWidth - 2, r.top + bd::kPreviewBottom}, preview.get());
            dc.restore(saved);
        }
        std::string name;
        // The static_cast relies on SetBrushes admitting only objects that pass ObjectCast to
        // Brush.
        if (auto* u = ObjectCast<UString>(static_cast<Brush*>(brush)->GetName()))
            name = u->GetString();
        plat::Rect text{in.left, in.bottom - bd::kNameBand, in.right, in.bottom};
        dc.setBkMode(plat::OPAQUE);
        dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_MENUTEXT));
        dc.setBkColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
        plat::drawText(dc, name, text, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
    }
}

Object* BrushListView::BrushAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0)
        return nullptr;
    const int32_t column = x / kBrushCellWidth;
    // The strip right of the last column belongs to no cell; without this test it would hit a
    // brush of the next row.
    if (column >= columns_)
        return nullptr;
    const auto top = int32_t(plat::send(window_, plat::Ev::Control, plat::LB_GETTOPINDEX, 0, 0));
    const int32_t row = top + y / kBrushCellHeight;
    if (row >= Rows())
        return nullptr;
    const int32_t band = (row - top) * kBrushCellHeight;
    if (y < band || y >= band + kBrushCellHeight)
        return nullptr;
    // With 3 columns and top row 2, a click in column 1 of the second visible row gives row 3 and
    // index 1 + 3 * 3 = 10.
    const size_t index = size_t(column) + size_t(row) * size_t(columns_);
    return index < brushes_.size() ? brushes_[index] : nullptr;
}

// A brush added here goes to the end, which makes it the start of the next shift range.
void BrushListView::ToggleSelected(Object* brush) {
    auto it = std::find(selected_.begin(), selected_.end(), brush);
    if (it == selected_.end())
        selected_.push_back(brush);
    else
        selected_.erase(it);
}

void BrushListView::Click(uint32_t keyState, int32_t x, int32_t y) {
    Object* hit = BrushAt(x, y);
    if (keyState & plat::MK_CONTROL) {
        if (hit)
            ToggleSelected(hit);
    } else if ((keyState & plat::MK_SHIFT) && !selected_.empty()) {
        // The range starts at the last entry of selected_, read before the clear. After a range
        // from 2 to 5, a shift click on 7 selects 5 to 7.
        Object* last = selected_.back();
        selected_.clear();
        auto from = std::find(brushes_.begin(), brushes_.end(), last);
        auto to = std::find(brushes_.begin(), brushes_.end(), hit);
        // A shift click on no brush leaves the selection empty.
        if (hit && from != brushes_.end() && to != brushes_.end()) {
            // Ordering the ends lets a range run backwards, and the loop below includes both.
            if (from > to)
                std::swap(from, to);
            for (auto it = from; it <= to; ++it)
                selected_.push_back(*it);
        }
    } else {
        selected_.clear();
        if (hit)
            selected_.push_back(hit);
    }
    plat::invalidate(window_, static_cast<const plat::Rect*>(nullptr), true);
}

}  // namespace iw
