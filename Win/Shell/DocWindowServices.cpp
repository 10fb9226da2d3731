/*
 * Connects window code, which knows a document view only as a VeltoManager, with the GrafView
 * behind it. Each view function casts first and quietly does nothing, or returns false or null,
 * when the object is another kind of view. Drags coming in are read through a DragRefAide and a
 * PasteBd and dropped by the view; drags going out copy elements to such a board and render them
 * in the wanted format. InstallDocWindowServices puts the functions into the hook tables, and
 * until it has run the hooks do not lead here.
 */
#include "Win/Shell/DocWindowServices.h"

#include "Core/Db/DrawEnvZero.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/DocPrinterDialogs.h"
#include "Core/Db/DocPrinter.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/DragRefAide.h"
#include "Core/Command/PasteBd.h"
#include "Win/View/Rulers.h"
#include "Win/View/TrkDisp.h"
#include "Core/Props/VeltoManager.h"
#include "platform/dnd.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/FileLocations.h"
#include "Win/View/IWWindow.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/SymbolTree.h"
#include "Core/Props/Prefs.h"

namespace iw {


void DocumentViewDropColorAt(VeltoManager* documentView, Object* color, FixedPoint point) {
    // The drop is the view's element click with the colour.
    if (auto* view = ObjectCast<GrafView>(documentView))
        view->ClickObjectAt(color, point.x, point.y);
}

// The paint gets an extra reference before it is returned, so the caller owns one and must release
// it. Null means no document view or no paint at the point.
Object* DocumentViewPaintAt(VeltoManager* documentView, FixedPoint point) {
    auto* view = ObjectCast<GrafView>(documentView);
    Object* paint = view ? view->PaintAt(point.x, point.y) : nullptr;
    if (paint)
        paint->Retain();
    return paint;
}

void DocumentViewIdleStep(VeltoManager* documentView) {
    auto* view = ObjectCast<GrafView>(documentView);
    if (GrafViewAide* aide = view ? view->GetViewAide() : nullptr)
        aide->IdleTick();
}

// False also covers a view without an aide and an aide without a manager, not just another tool.
// True means that a step was drawn.
bool DocumentViewTraceStep(VeltoManager* documentView, int16_t mode) {
    auto* view = ObjectCast<GrafView>(documentView);
    GrafViewAide* aide = view ? view->GetViewAide() : nullptr;
    if (!aide || !aide->GetManager() || !aide->GetManager()->TraceToolIsCurrent())
        return false;
    // The animation step itself (3 buffered, 4 exclusive-or) between opening
    // and closing drawing on the view; the timer keeps running.
    DrawEnvZero* env = aide->GetDrawEnv();
    // A view may have no drawing environment; the feedback is then drawn without the opening and
    // closing calls.
    if (env)
        env->BeginDraw(true);
    try {
        // An error passes on to the caller, but only after EndDraw, so BeginDraw is matched on
        // every way out.
        aide->GetManager()->DrawTraceFeedback(mode);
    } catch (...) {
        if (env)
            env->EndDraw();
        throw;
    }
    if (env)
        env->EndDraw();
    return true;
}

void DocumentViewPlaceFileAt(VeltoManager* documentView, const std::string& path, FixedPoint point) {
    if (auto* view = ObjectCast<GrafView>(documentView))
        view->PlaceFileAt(path, point.x, point.y);
}

void DocumentViewDropStyleAt(VeltoManager* documentView, Object* style, FixedPoint point) {
    if (auto* view = ObjectCast<GrafView>(documentView))
        view->DropStyleAt(style, point.x, point.y);
}

// Turns the target point into a distance from the selection's centre. With the centre at (100, 50)
// and the point at (130, 40), the selection is nudged by (30, -10).
void DocumentViewMoveSelectionTo(VeltoManager* documentView, FixedPoint point) {
    auto* view = ObjectCast<GrafView>(documentView);
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (!doc)
        return;
    // Stands outside the try block so that the document is still the current one while the handler
    // posts the error.
    CurrentDocContextScope context(doc);
    try {
        FixedRect bounds{};
        // Without selection bounds there is no centre to measure from, so nothing moves.
        if (!view->GetSelectionBounds(&bounds))
            return;
        FixedPoint centre{};
        FixedRectCenter(bounds, centre);
        view->NudgeSelection(point.x - centre.x, point.y - centre.y);
    } catch (const ExceptionRec& e) {
        // Only ExceptionRec is turned into a posted error; other exceptions leave the function.
        PostError(e.code(), 0, nullptr);
    }
}

bool DocumentViewPasteDragAt(VeltoManager* documentView, const plat::DragData& data, FixedPoint point) {
    auto* view = ObjectCast<GrafView>(documentView);
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (!doc)
        return false;
    CurrentDocContextScope context(doc);
    try {
        OPtr<DragRefAide> reference(NewDragRefAide());
        // The reference needs its data before the board built on it is asked for contents.
        reference->SetDataObject(&data);
        OPtr<PasteBd> board = NewPasterForDrag(GetAppBoard(), reference.get());
        // contents is a plain pointer obtained from the board, so it is used while board and
        // reference are both still in scope. Null means that the data gave nothing to paste, which
        // is no error and posts none.
        Object* contents = board->GetContents(false, nullptr);
        if (!contents)
            return false;
        view->DropAt(contents, point.x, point.y);
        return true;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return false;
    }
}

// Goes the opposite way from DocumentViewPasteDragAt: the reference starts without a data object,
// the selection is copied to its board, and the board is then rendered into out. An ExceptionRec
// gives false without a posted error.
bool DocumentViewRenderSelection(VeltoManager* documentView, uint32_t format, std::vector<uint8_t>& out) {
    auto* view = ObjectCast<GrafView>(documentView);
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    if (!doc)
        return false;
    try {
        OPtr<DragRefAide> reference(NewDragRefAide());
        OPtr<PasteBd> board = NewPasterForDrag(GetAppBoard(), reference.get());
        // The last argument is null here; RenderDraggedElements passes its own element list in
        // that place.
        CopySelection(doc, nullptr, board.get(), nullptr, nullptr);
        return reference->RenderToDataObject(board.get(), format, out);
    } catch (const ExceptionRec&) {
        return false;
    }
}

// A symbol instance dragged out of the Library panel is written as a drag
// out of a document writes its selection.
bool RenderDraggedElements(DocMan* document, MList* elements, uint32_t format, std::vector<uint8_t>& out) {
    if (!document || !elements)
        return false;
    // The elements come from a panel and not from a document view, so their document is made
    // current for the copy and the rendering.
    CurrentDocContextScope context(document);
    try {
        OPtr<DragRefAide> reference(NewDragRefAide());
        OPtr<PasteBd> board = NewPasterForDrag(GetAppBoard(), reference.get());
        // The explicit list takes the place of the selection, which is why no view is needed.
        CopySelection(document, nullptr, board.get(), nullptr, elements);
        return reference->RenderToDataObject(board.get(), format, out);
    } catch (const ExceptionRec&) {
        return false;
    }
}

uint32_t DocumentWindowStartDrag(plat::WindowId window, const plat::DragSpec& spec) {
    MList* windows = GetWindowList();
    // A missing window list skips the loop. The first document window with this handle starts the
    // drag and gets only the formats; the rest of spec is used just in the fallback below.
    for (int32_t i = 0; windows && i < windows->Count(); ++i)
        if (auto* aide = dynamic_cast<IWWindowAide*>(windows->At(i)); aide && aide->GetHWND() == window)
            return aide->StartDrag(spec.formats);
    return plat::doDragDrop(window, spec);
}

void InstallDocWindowServices() {
    // Starts from the hooks already in place, so members not assigned here keep their values when
    // the table is set again.
    DocWindowHooks hooks = GetDocWindowHooks();
    hooks.viewIdleStep = &DocumentViewIdleStep;
    hooks.traceToolStep = &DocumentViewTraceStep;
    hooks.placeFileAt = &DocumentViewPlaceFileAt;
    hooks.dropStyleAt = &DocumentViewDropStyleAt;
    hooks.clickObjectAt = &DocumentViewDropColorAt;
    hooks.paintAt = &DocumentViewPaintAt;
    hooks.findDragImporter = &FindDragImporter;
    hooks.dragExportFormats = &DragExportFormats;
    hooks.moveSelectionTo = &DocumentViewMoveSelectionTo;
    hooks.pasteAt = &DocumentViewPasteDragAt;
    hooks.renderSelection = &DocumentViewRenderSelection;
    hooks.newTrackDisplay = [](BlackBoard* board) -> VeltoManager* { return NewTrkDisp(board); };
    SetDocWindowHooks(hooks);
    SetDragStarter(&DocumentWindowStartDrag);
    // Built new instead of from the current table, unlike the window and printer hooks, so a
    // member not filled here does not keep an earlier value.
    SymbolDragHooks symbolDrags;
    symbolDrags.elementFormats = &DragExportFormats;
    symbolDrags.renderElements = &RenderDraggedElements;
    SetSymbolDragHooks(symbolDrags);
    // Runs before the printer hooks are read, so whatever it puts into them is kept when the table
    // is written back.
    InstallDocPrinterServices();
    // A printer change refreshes the font lists and the Font menu, which
    // offers the families of the document's printer.
    DocPrinterHooks printerHooks = GetDocPrinterHooks();
    printerHooks.refreshFontsPanel = &RefreshFontListsAndMenu;
    SetDocPrinterHooks(printerHooks);
}

}  // namespace iw
