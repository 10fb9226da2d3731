#pragma once
// The arrowhead editor's editing surface: a document window of the editor's
// private document that sits inside the editor dialog in place of one of its
// controls (the placeholder), and the document view shown in it.
//
// ArrowEditWindow is a document window (IWWindow) whose view is an
// ArrowEditView; it keeps what the editor changed in the application while
// it runs (the selected tool, "TransformLines") so that closing can put it
// back, the side of the stroke the arrowhead is for, whether the shape is
// stored at a fifth of its editing size, and the tracking flag the editor's
// select tool sets while it drags a marquee (board changes are then not
// passed on). ArrowEditWindowAide is the window side: a bordered child of
// class "MDOCUMENT" in the dialog with the placeholder's rectangle.
//
// ArrowEditView is the ordinary document view with the editor's rules:
// zooming never goes below the fourth entry of the zoom table, Fit All fits
// the selected shape (or shows the centre at 800 % without one), and typed
// characters do nothing (Backspace, Delete, Tab, the arrows and the text
// presenter's bracket keys still act).

#include <cstdint>
#include <functional>

#include "Core/Object/ClassIds.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"

namespace iw {

// The lowest zoom table index the editor's view zooms to.
inline constexpr int32_t kArrowEditMinZoomIndex = 3;
// The zoom without a selection to fit.
inline constexpr Fixed kArrowEditEmptyZoom = 8 * kFixedOne;
// The margin around a fitted shape: 3276/65536 of its width and height on
// each side.
inline constexpr Fixed kArrowEditFitMargin = 3276;

class ArrowEditView : public GrafView {
    IW_OBJECT_CLASS(ArrowEditView, classid::kArrowEditView)
public:
    ArrowEditView() = default;

    // Without a selection the centre of the document bounds at 800 %; with
    // one the first selected element's bounds with the margin, at the zoom
    // that fits them (at most the table's last entry); then the selection
    // snapshot is renewed.
    void ZoomToFitAll() override;
    // The zoom around the centre of what the view shows now (the zoom
    // combo's magnifications). Nothing without the view's aide.
    void ZoomAtCentre(Fixed zoom);
    // As the document view's, but no zoom below the table's fourth entry:
    // a rectangle takes the first entry not smaller than its fit (the last
    // when none is); steps move through the table from the current zoom.
    void ZoomTo(bool byRect, const FixedRect& rect, FixedPoint point, int32_t steps) override;
    // Only Backspace, Delete, Tab, the arrows and the four bracket codes
    // of the text presenter reach the view's keys; other characters do
    // nothing.
    void TextCommand(int32_t code) override;
    // "DrawGrid" and "SnapToGrid" of the editing document, then a redraw.
    void SetGridShown(bool shown);
    // Pasting while the ordinary select tool is the view's tool makes the
    // editor's select tool the selected and the view's tool first (so that
    // the pasted shape is handled by the editor's rules); then the
    // document view's paste.
    void Paste(Object* formats) override;
    // The editor's select tool, which the editor gives its view.
    void SetEditorSelectTool(Object* tool) { editorSelectTool_ = tool; }
    Object* GetEditorSelectTool() const { return editorSelectTool_.get(); }

    // The editor's zoom table rules, without a window: the entry index for
    // a fitting zoom, and the zoom a step gives from the current one.
    static int32_t ZoomIndexForFit(Fixed fit);
    static Fixed ZoomStep(Fixed current, int32_t steps);

private:
    OPtr<Object> editorSelectTool_;
};

class ArrowEditWindow : public IWWindow {
    IW_OBJECT_CLASS(ArrowEditWindow, classid::kArrowEditWindow)
public:
    // The board changes the editor follows (Selection, SelectionInfo,
    // DoneCmd, UndoneCmd).
    using ChangeListener = std::function<void(Object* key, Object* value)>;

    ArrowEditWindow() = default;
    ~ArrowEditWindow() override;

    int32_t GetAideClassId() override { return classid::kArrowEditWindowAide; }
    // An ArrowEditWindowAide in the host dialog.
    Object* CreateAide() override;
    // An ArrowEditView on the window's board.
    VeltoManager* NewDocumentView(BlackBoard* windowBoard) override;
    // Passes the four editor keys to the listener unless tracking; then
    // the document window's own handling.
    void KeyChanged(Object* key, Object* value) override;
    // The window leaves its document; the document closes with its last
    // window, without asking to save.
    bool CanClose(bool) override { return true; }

    ArrowEditView* GetView();
    plat::WindowId GetHostDialog() const { return dialog_; }
    uint32_t GetPlaceholderId() const { return placeholder_; }

    void SetListener(ChangeListener listener) { listener_ = std::move(listener); }
    // Subscribes (with immediate delivery) to the four keys, or stops.
    void ListenToEditorKeys(bool on);

    Object* GetSavedTool() const { return savedTool_.get(); }
    void SetSavedTool(Object* tool) { savedTool_ = tool; }
    bool GetSavedTransformLines() const { return savedTransformLines_; }
    void SetSavedTransformLines(bool on) { savedTransformLines_ = on; }
    bool GetSide() const { return side_; }
    void SetSide(bool start) { side_ = start; }
    bool GetScaleOnStore() const { return scaleOnStore_; }
    void SetScaleOnStore(bool on) { scaleOnStore_ = on; }
    bool IsTracking() const { return tracking_; }
    void SetTracking(bool on) { tracking_ = on; }

private:
    friend ArrowEditWindow* NewArrowEditWindow(DocMan* document, plat::WindowId dialog, uint32_t placeholder);
    plat::WindowId dialog_ = 0;
    uint32_t placeholder_ = 0;
    ChangeListener listener_;
    OPtr<Object> savedTool_;
    bool savedTransformLines_ = true;
    bool side_ = false;
    bool scaleOnStore_ = true;
    bool tracking_ = false;
    bool listening_ = false;
};

// A new editing window of the document in the dialog, taking the place of
// its control `placeholder` (count 1 for the caller). A full view list
// raises 0; -108 when memory runs out; a failure releases the window.
ArrowEditWindow* NewArrowEditWindow(DocMan* document, plat::WindowId dialog, uint32_t placeholder);

class ArrowEditWindowAide : public IWWindowAide {
    IW_OBJECT_CLASS(ArrowEditWindowAide, classid::kArrowEditWindowAide)
public:
    ArrowEditWindowAide() = default;
    // Destroys the placeholder and makes a visible, bordered "MDOCUMENT"
    // child of the dialog with its rectangle and id.
    plat::WindowId CreateWindow(void* creationArgument) override;
    // F9 types "0"; everything else as in a document window.
    intptr_t WindowProc(plat::Event& e) override;
    // The window is no child of the MDI client: it comes to the top of the
    // dialog's children, is shown the first time and becomes the active
    // window aide.
    void Show() override;
    // A child window, not an MDI child: the plain default handling.
    intptr_t DefaultProc(plat::Event& e) override;
    // The editor's view stays the active view while its dialog runs: a
    // panel taking or losing the activation does not deactivate it (the
    // panels are disabled under the modal dialog anyway).
    void PanelDeactivated() override {}

private:
    friend ArrowEditWindowAide* NewArrowEditWindowAide(plat::WindowId dialog, uint32_t placeholder);
    plat::WindowId dialog_ = 0;
    uint32_t placeholder_ = 0;
};

ArrowEditWindowAide* NewArrowEditWindowAide(plat::WindowId dialog, uint32_t placeholder);

}  // namespace iw
