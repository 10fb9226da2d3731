#pragma once
// The brush chooser of the brush import and export dialogs: an owner-drawn
// list box whose rows each hold as many 187 x 70 brush cells as fit across.
// A cell shows the brush drawn along a straight line (its preview artwork,
// made once per brush while the view lives) over the brush's name. The
// view subclasses the list box to lay out, draw and select; plain, Shift
// and Control clicks select as in a file list, in the order chosen.

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"
#include "platform/window.h"

namespace plat {
struct DrawItemStruct;
}

namespace iw {

class MDict;
class MList;
class Element;

inline constexpr int32_t kBrushCellWidth = 187, kBrushCellHeight = 70;

class BrushListView {
public:
    // Subclasses the list box (control 104 of the dialogs), sets its item
    // height to 70 and lays it out.
    explicit BrushListView(plat::WindowId listBox);
    BrushListView(const BrushListView&) = delete;
    BrushListView& operator=(const BrushListView&) = delete;
    ~BrushListView();

    // Appends every brush of the list (anything else is skipped), adding
    // rows as they are needed.
    void SetBrushes(MList* brushes);
    // Columns = client width / 187 (at least 1); rows made to fit.
    void Layout();
    // The brush's preview artwork, made once and kept (retained for the
    // caller); null for a brush that draws nothing.
    OPtr<Element> GetPreview(Object* brush);
    void DrawRow(const plat::DrawItemStruct& item);
    // The brush of the cell under the client point, or null.
    Object* BrushAt(int32_t x, int32_t y) const;
    // A click with the key state (MK_SHIFT 4, MK_CONTROL 8) at the point.
    void Click(uint32_t keyState, int32_t x, int32_t y);
    void ToggleSelected(Object* brush);
    // A new list (element class 272) of the selected brushes in the order
    // they were selected.
    MList* GetSelected() const;

    int32_t Columns() const { return columns_; }
    int32_t Rows() const;
    const std::vector<Object*>& Brushes() const { return brushes_; }
    const std::vector<Object*>& Selected() const { return selected_; }

private:
    intptr_t Proc(plat::Event& e);
    void SetRows(int32_t rows);

    std::vector<Object*> brushes_;   // not retained (the dialog's list holds them)
    std::vector<Object*> selected_;  // not retained
    OPtr<MDict> previews_;
    plat::WindowId window_ = 0;
    plat::WndProc previous_;
    int32_t columns_ = 1;
};

}  // namespace iw
