#pragma once
// The symbol grid of the symbol import and export dialog: an owner-drawn
// list box whose rows each hold as many 84 x 66 symbol cells as fit across.
// A cell shows the symbol's artwork fitted into its upper part (the preview
// area, kSymbolPreviewArea inside the cell) over the icon and the name.
// The object subclasses the list box to size, draw and select; plain,
// Shift and Control clicks select as in a file list.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace plat {
struct DrawItemStruct;
}

namespace iw {

class MList;
class Object;

inline constexpr int32_t kSymbolCellWidth = 84;
inline constexpr int32_t kSymbolCellHeight = 66;
inline constexpr uint32_t kSymbolListItem = 112;
// The preview area inside a cell (cell coordinates): the artwork is fitted
// into it, centred, keeping its proportions, at most kSymbolPreviewMaxScale
// pixels per point so that a tiny symbol does not turn into a blur of blocks.
inline constexpr plat::Rect kSymbolPreviewArea{4, 3, 80, 45};
inline constexpr int32_t kSymbolPreviewMaxScale = 4;

class CSymbolList {
public:
    explicit CSymbolList(plat::WindowId listBox);
    CSymbolList(const CSymbolList&) = delete;
    CSymbolList& operator=(const CSymbolList&) = delete;
    virtual ~CSymbolList();

    // Appends the library's symbols (class 500), entering nested libraries
    // (class 499), adding rows as needed.
    void AddSymbols(MList* library);
    // A new list of the selected symbols in the order they were selected.
    MList* GetSelection() const;

    // Columns = client width / 84 (at least 1); rows made to fit the
    // symbols.
    void Resize();
    void DrawRow(const plat::DrawItemStruct& item);
    // The symbol index under the client point, or -1.
    int32_t HitTest(int32_t x, int32_t y) const;
    // A click with the key state (MK_SHIFT, MK_CONTROL) at the point.
    void Click(uint32_t keyState, plat::Point at);

    int32_t GetColumns() const { return columns_; }
    int32_t GetRowCount() const;
    const std::vector<Object*>& Symbols() const { return symbols_; }
    const std::vector<Object*>& Selected() const { return selected_; }
    void SetImageList(uint32_t images) { images_ = images; }
    // The artwork of the symbol drawn on white at the size of the preview
    // area; empty for a symbol without contents or with an empty box.
    // Made once per symbol while the list lives (the dialog is modal, the
    // symbols do not change under it).
    plat::Bitmap PreviewOf(Object* symbol);

private:
    intptr_t Proc(plat::Event& e);
    void SetRows(int32_t rows);
    void AddFrom(MList* library);

    std::vector<Object*> symbols_;   // not retained
    std::vector<Object*> selected_;  // not retained
    std::unordered_map<Object*, plat::Bitmap> previews_;
    plat::WindowId listBox_ = 0;
    plat::WndProc previous_;
    uint32_t images_ = 0;
    int32_t columns_ = 1;
    int32_t cellHeight_ = kSymbolCellHeight;
    int32_t cellWidth_ = kSymbolCellWidth;
};

}  // namespace iw
