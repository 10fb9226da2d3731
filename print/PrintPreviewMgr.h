#pragma once
// PrintPreviewMgr (class 331): the previews of one preview pane for one
// print job. It makes a preview for a page (through the print preview
// maker the window side installs), keeps the previews in a list, sets each
// one's flags, options and paper from the job's settings, and redraws them.
//
// Errors: NewPrintPreviewMgr without a job or window raises ExceptionRec 0
// (nothing made); AddPreview and RedrawAll swallow errors (no preview, or
// nothing drawn).

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"
#include "print/Preview.h"

namespace iw {

class MList;
class PrintDoc;

// The rectangle kinds a print preview adds to Preview's: the paper and its
// printable area.
namespace previewkind {
inline constexpr int32_t kPaper = 10, kImageable = 13;
}  // namespace previewkind

// Creation flags of a print preview.
inline constexpr uint32_t kPrintPreviewFit = 0x2, kPrintPreviewManualTiles = 0x10, kPrintPreviewRegistration = 0x20,
                          kPrintPreviewCrop = 0x40;

// Makes the print preview of a page (index from 1; 0 the print area) with
// the paper and printable rectangles (paper at (0, 0)), the pane's client
// rectangle, the creation flags and the pane window; count 0, or null.
using PrintPreviewMaker = Preview* (*)(PrintDoc* job, int32_t page, const FixedRect& paper,
                                       const FixedRect& imageable, const FixedRect& client, uint32_t flags,
                                       plat::WindowId window);
void SetPrintPreviewMaker(PrintPreviewMaker maker);

class PrintPreviewMgr : public Object {
    IW_OBJECT_CLASS(PrintPreviewMgr, classid::kPrintPreviewMgr)
public:
    PrintPreviewMgr() = default;
    ~PrintPreviewMgr() override;

    void Init(int32_t classId, PrintDoc* job, plat::WindowId window);
    // The new preview (held by the list), or null.
    Preview* AddPreview(int32_t page);
    void RemovePreview(Preview* preview);
    void RemovePreviewAt(int32_t index);
    // -1 when not listed; 0 for null.
    int32_t IndexOf(Preview* preview) const;
    // Makes the preview's index current when it lies in 1 .. count - 1 and
    // answers the previous current index (0 when not taken); -1 when the
    // preview is not listed.
    int32_t SetCurrent(Preview* preview);
    int32_t GetCurrentIndex() const { return current_; }
    void SetPrintDoc(PrintDoc* job);
    void ConfigureAll();
    void ConfigurePreview(Preview* preview);
    void RedrawAll();
    MList* GetPreviews() const { return previews_.get(); }
    plat::WindowId GetWindow() const { return window_; }
    PrintDoc* GetPrintDoc() const;

private:
    int16_t unused_ = 0;
    int16_t current_ = 0;
    OPtr<Object> job_;
    OPtr<MList> previews_;
    plat::WindowId window_ = 0;
};

PrintPreviewMgr* NewPrintPreviewMgr(PrintDoc* job, plat::WindowId window);

}  // namespace iw
