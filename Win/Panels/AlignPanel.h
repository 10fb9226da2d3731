#pragma once
// The align panel (panel 24, Window > Align): a floating panel in which the
// user picks a horizontal and a vertical align or distribute choice (the
// choice numbers 0 to 7 of AlignCmd.h) from two lists or by clicking the
// preview, sees their effect on four sample shapes, optionally ticks
// "relative to page", and applies them to the selection with RunAlign.
// AlignMgr follows the current document's selection and enables Apply;
// AlignMgrAide owns the panel window (template 20170, placement 24).
//
// Preview (control 101, W x H client pixels, w8 = W / 8, h8 = H / 8): the
// inner square (w8, h8)-(7 w8, 7 h8) is cut in three columns and three
// rows, a click there picking left/centre/right and top/centre/bottom (the
// distribute choices 4 to 6 while the list shows a distribute choice); the
// band around it is cut by the corner diagonals into four trapezoids, each
// picking one edge and clearing the other axis. A double click applies.

#include <cstdint>

#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class MList;

inline constexpr int32_t kAlignPanelTemplate = 20170;
inline constexpr int32_t kAlignHorizontalList = 20170, kAlignVerticalList = 20171;
inline constexpr uint32_t kAlignApplyItem = 1, kAlignPreviewItem = 101, kAlignHorizontalItem = 104,
                          kAlignVerticalItem = 105, kAlignToPageItem = 4433, kAlignHorizontalIconItem = 4432,
                          kAlignVerticalIconItem = 4324;
// The Window menu's Align command (its check follows the panel).
inline constexpr int32_t kAlignPanelCommand = 269;

class AlignMgr : public DocPanel {
    IW_OBJECT_CLASS(AlignMgr, classid::kAlignMgr)
public:
    AlignMgr() = default;
    // The base attach, then the document's "Selection", delivered at once.
    void AttachDocument() override;
    // A new selection enables or disables Apply.
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return classid::kAlignMgrAide; }
    // -108 when memory runs out; the half-made aide is released on any
    // other error.
    Object* CreateAide() override;
    // The choices remembered and run on the manager's document (nothing
    // without one).
    void Apply(int32_t hChoice, int32_t vChoice, bool relativeToPage);
};

class AlignMgrAide : public DialogAide {
    IW_OBJECT_CLASS(AlignMgrAide, classid::kAlignMgrAide)
public:
    AlignMgrAide() = default;
    ~AlignMgrAide() override;
    // Also makes the panel window (once).
    VeltoAide* InitAide(int32_t classId) override;
    // Only the Apply button follows the enable state.
    void Enable(bool flag) override;
    void Activate() override;
    void Dismiss() override;
    plat::WindowId Window() const { return GetDialogWindow(); }

    // The window's start, its commands and the preview's and icons' events
    // (public for the window classes).
    void OnInitDialog(plat::WindowId w);
    void HandleCommand(uint32_t id, uint32_t notification);
    intptr_t PreviewEvent(plat::Event& e);
    void Forget() { panelWindow_ = nullptr; }

private:
    void PaintPreview(plat::WindowId preview);
    void ReadLists();
    void ShowChoices();
    void ApplyChoices();

    plat::WndProc previewProc_;
    plat::WndProc iconProc_;
    plat::IconId horizontalIcon_ = 0, verticalIcon_ = 0;
    plat::WindowId verticalIconWindow_ = 0;
    void* panelWindow_ = nullptr;  // the panel window object while it lives
};

// The panel's choices and page flag (process-wide, 0 at start); the
// last-choice memory of the align command is kept apart and updated from
// them.
void GetAlignPanelChoices(int16_t* hChoice, int16_t* vChoice, bool* relativeToPage);
void SetAlignPanelChoices(int16_t hChoice, int16_t vChoice, bool relativeToPage);

// The align command's last-choice memory set from the choices; when the
// page flag changed and a manager is given, its Apply button is refreshed.
void SetAlignChoices(int32_t hChoice, int32_t vChoice, bool relativeToPage, AlignMgr* manager);
// Whether Apply may run on the selection: two or more elements; one when
// relative to the page, or when it is a path (or a clip group whose first
// member is a path) with two or more selected points; never for none or a
// selection of a page.
bool AlignApplyEnabled(MList* selection, bool relativeToPage);
// Enables or disables the manager's Apply button by AlignApplyEnabled.
void UpdateAlignApply(AlignMgr* manager, MList* selection);

// The choices a click at (x, y) in a preview of width x height pixels
// picks, starting from the current ones.
void AlignPreviewHit(int32_t width, int32_t height, int32_t x, int32_t y, int16_t* hChoice, int16_t* vChoice);
// The four sample shapes (tall bar, square one, square two, flat bar) for
// the choices, as rectangles from the drawing area's top-left corner; the
// area is width x height pixels (the preview less w8 and h8 each side).
void AlignSampleShapes(int32_t width, int32_t height, int16_t hChoice, int16_t vChoice, plat::Rect out[4]);
// The preview's side: the smallest 8k + 4 not below its width; when that
// would reach the check box below (room pixels from the preview's top to
// the box's top), the largest 8k + 4 below room.
int32_t AlignPreviewSide(int32_t width, int32_t room);

// A new manager initialised as panel 24; -108 when memory runs out.
AlignMgr* NewAlignMgr();

}  // namespace iw
