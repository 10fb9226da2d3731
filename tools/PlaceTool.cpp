/*
 * Places a queue of files into the document, one for each press and release. SetPlaceFiles reads
 * the files into two parallel lists, the references and their documents, and a track always works
 * on the first entry. The press measures that entry and picks the mode, the moves shape the
 * rectangle, and the release pastes the artwork and removes the entry from both lists. The
 * overrides of the tool protocol at the end wrap the inner methods of the same names and deal with
 * their errors. When the lists are empty, the cleanup hands over to another tool.
 */
#include "tools/PlaceTool.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "Core/Command/PasteCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "platform/window.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace placetool_detail {

// The layer filter of the natural bounds: text frames count.
constexpr int32_t kNaturalBoundsFilter = 8;
// A drag wider or taller than this many pixels fits the file into it.
constexpr int32_t kClickPixels = 5;
// A lone text column's file: its block has four layers, the fourth a
// foreground layer holding the column alone.
constexpr int32_t kTextColumnLayers = 4;
constexpr int32_t kMaxTrackName = 255;

// Sets an application-wide flag for the time SetPlaceFiles reads the files; without an application
// object it does nothing.
void PublishPlacing(bool placing) {
    if (VeltoApp* app = PeekAppObject())
        app->SetBool(MNameIntern("WeArePlacingFile"), placing);
}

// Null means that the object is no document header or that its block is missing; SetPlaceFiles
// treats both as nothing to place.
Block* BlockOf(Object* header) {
    auto* h = ObjectCast<IWDocHeader>(header);
    return h ? ObjectCast<Block>(h->GetBlock()) : nullptr;
}

// The lone text column of the artwork, or null.
Element* LoneTextColumn(Block* block) {
    // Each condition must hold: exactly four layers, the last one a foreground layer, and a single
    // text column in it. A second element in that layer makes the file ordinary artwork.
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers || layers->Count() != kTextColumnLayers)
        return nullptr;
    auto* layer = ObjectCast<Layer>(layers->At(kTextColumnLayers - 1));
    if (!layer || !layer->IsForeground() || layer->GetCount() != 1)
        return nullptr;
    Element* only = layer->GetElem(0);
    return only && only->IsKindOf(classid::kTextColumn) ? only : nullptr;
}

std::string ChannelName(Object* channel) {
    std::string name;
    if (auto* c = ObjectCast<Channel>(channel))
        c->GetName(name);
    return name;
}

// The error of one file, reported at the next idle with the file's name.
void ReportFileError(int32_t code, int32_t context, Object* channel) {
    // The memory error is posted without the file's name, so that no string has to be allocated
    // right after an allocation failed.
    if (code == err::kFirstAllocFailure) {
        PostError(err::kMemory, context, nullptr);
        return;
    }
    OPtr<MString> name(NewMString(ChannelName(channel)));
    PostError(code, kPlaceFileErrorContext, name.get());
}

// Orders two corners given in any order: (30, 20) and (10, 50) give the rectangle 10, 20, 30, 50.
FixedRect Normalised(FixedPoint a, FixedPoint b) {
    return FixedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace placetool_detail

PlaceTool::PlaceTool() {
}

// The two cursors are plain pointers that hold a reference from Init, so they have to be released
// by hand.
PlaceTool::~PlaceTool() {
    ReleaseObj(std::exchange(place1_, nullptr));
    ReleaseObj(std::exchange(place2_, nullptr));
}

Object* PlaceTool::Init(int32_t classId) {
    Object* self = Tool::Init(classId);
    // Loading a cursor shows it in an active document window; the cursor
    // shown stays what it was until the tool is used.
    const plat::CursorId shown = plat::cursor();
    for (auto [slot, name] : {std::pair{&place1_, "place1"}, std::pair{&place2_, "place2"}}) {
        MCursor* cursor = LoadMCursor(classid::kMCursor, name);
        // The new cursor is retained before the old one is released; if Init runs again and loads
        // the same object, it does not lose its last reference in between.
        RetainObj(cursor);
        ReleaseObj(std::exchange(*slot, cursor));
    }
    SetDefaultCursor(place1_);
    if (shown && plat::cursor() != shown)
        plat::setCursor(shown);
    return self;
}

int32_t PlaceTool::FileCount() const {
    return files_ ? files_->Count() : 0;
}

// Builds both lists aside and stores them together, so that entry i of one belongs to entry i of
// the other. A file that raises an ExceptionRec is reported and skipped, and the rest are still
// read. Null empties the tool.
void PlaceTool::SetPlaceFiles(MList* files) {
    using namespace placetool_detail;
    if (!files) {
        files_.reset();
        contents_.reset();
        return;
    }
    OPtr<MList> read(NewMList());
    OPtr<MList> contents(NewMList());
    PublishPlacing(true);
    try {
        for (int32_t i = 0; i < files->Count(); ++i) {
            Object* reference = files->At(i);
            try {
                auto* channel = ObjectCast<Channel>(reference);
                Object* header = channel ? channel->GetDocument() : nullptr;
                // The handler just below catches this, so a file without artwork is reported in
                // the same way as one that cannot be read.
                if (!header || !BlockOf(header))
                    Raise(kErrNothingToPlace);
                read->Append(reference);
                contents->Append(header);
            } catch (const ExceptionRec& e) {
                ReportFileError(e.code(), e.context(), reference);
            }
        }
    } catch (...) {
        // Reached by whatever the handler for a single file lets through; the flag must not stay
        // set, and the lists the tool had before are kept.
        PublishPlacing(false);
        throw;
    }
    files_ = read;
    contents_ = contents;
    PublishPlacing(false);
}

// Without a readable block the mode is proportional and the natural size empty, which TrackMove
// takes as no proportions to keep.
void PlaceTool::MeasureFirstFile() {
    using namespace placetool_detail;
    natural_ = kEmptyRect;
    mode_ = kPlaceProportional;
    Block* block = contents_ && contents_->Count() > 0 ? BlockOf(contents_->At(0)) : nullptr;
    if (!block)
        return;
    FixedRect bounds = kEmptyRect;
    block->UnionLayerBounds(kNaturalBoundsFilter, nullptr, &bounds);
    natural_ = bounds;
    if (LoneTextColumn(block))
        mode_ = kPlaceTextColumn;
}

void PlaceTool::TrackBegin(DocMan* doc, GrafView* view, FixedPoint point) {
    SetHoverCursor(nullptr);
    // The pixel size at the press serves the whole track, both as the snap tolerance and for
    // telling a click from a drag. Without a view it is one unit.
    pixelSize_ = view ? view->GetPixelSize() : kFixedOne;
    if (doc)
        doc->SnapPoint(&point, pixelSize_, kPlaceSnapRequest);
    press_ = point;
    current_ = point;
    state_ = kBegun;
    tracking_ = true;
    view_ = view;
    cursorView_ = view;
    invertedShown_ = false;
    if (FileCount() > 0)
        MeasureFirstFile();
}

void PlaceTool::TrackMove(DocMan* doc, FixedPoint point) {
    if (!tracking_)
        return;
    // The view pointer doubles as a first-move mark: it is cleared below, so the cursor is
    // switched once for each track.
    if (cursorView_) {
        // From the first motion the cursor says that a drag sizes the file.
        SetTrackCursor(place2_);
        if (MCursor* shown = GetCursor())
            plat::setCursor(shown->GetHandle());
        cursorView_ = nullptr;
    }
    SetHoverCursor(nullptr);
    if (doc)
        doc->SnapPoint(&point, pixelSize_, kPlaceSnapRequest);
    // A lone text column skips this step and may be dragged to any shape.
    if (mode_ == kPlaceProportional) {
        // The point moves so that the rectangle keeps the artwork's
        // proportions, along the direction that was dragged further.
        const double w = double(natural_.x1) - natural_.x0, h = double(natural_.y1) - natural_.y0;
        if (w > 0 && h > 0) {
            const double bx = double(point.x) - press_.x, by = double(point.y) - press_.y;
            // For artwork of 200 by 100 dragged by (100, 20), rx is 0.5 and ry is 0.2, so y moves
            // to 0.5 * 100 = 50 from the press. Dragged by (100, -20) it moves to -50, as the sign
            // of the drag is kept.
            const double rx = std::abs(bx) / w, ry = std::abs(by) / h;
            auto clampFixed = [](double v) {
                // Converting a double that does not fit the integer type is undefined, and a long
                // drag of very narrow artwork can get that far, so the value is limited first.
                return Fixed(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
            };
            if (ry < rx)
                point.y = clampFixed(press_.y + (by < 0 ? -1 : 1) * rx * h);
            else
                point.x = clampFixed(press_.x + (bx < 0 ? -1 : 1) * ry * w);
        }
    }
    current_ = point;
    state_ = kMoving;
}

// Places the first file. The tracking state and the cursor are reset before the early return, so a
// release with no document or no file still ends the track.
void PlaceTool::TrackEnd(DocMan* doc) {
    using namespace placetool_detail;
    if (!tracking_)
        return;
    tracking_ = false;
    state_ = kEnded;
    cursorView_ = nullptr;
    SetTrackCursor(nullptr);
    GrafView* view = std::exchange(view_, nullptr);
    (void)view;
    if (!doc || FileCount() == 0 || !contents_ || contents_->Count() == 0)
        return;
    FixedRect r = Normalised(press_, current_);
    // The threshold and the differences are computed in 64 bits, because the width between two far
    // corners can exceed 32 bits. Exactly five pixels still counts as a click, and exceeding it in
    // one direction is enough for a drag.
    const int64_t click = int64_t{kClickPixels} * pixelSize_;
    int16_t kind = kPlaceAtNaturalSize;
    FixedPoint corner{};
    Object* header = contents_->At(0);
    try {
        if (int64_t{r.x1} - r.x0 > click || int64_t{r.y1} - r.y0 > click) {
            // The press stored only the mode, so the column itself is looked up again.
            Element* column = mode_ == kPlaceTextColumn ? LoneTextColumn(BlockOf(header)) : nullptr;
            if (column) {
                // The column takes the dragged size and is placed with its
                // lower-left corner at the press.
                PutTagFixed(column, tag::kRowWidth, r.x1 - r.x0);
                PutTagFixed(column, tag::kColumnHeight, r.y1 - r.y0);
                PutTagInt(column, tag::kRecompose, 1);
                corner = press_;
                kind = kPlaceAtNaturalSize;
            } else {
                kind = kPlaceFitted;
                corner = FixedPoint{r.x0, r.y1};
            }
        } else {
            // A click: natural size, the lower-left corner at the point.
            corner = current_;
            // The rectangle shrinks to the point, so a jitter of a few pixels leaves no trace in
            // the command.
            r = FixedRect{current_.x, current_.y, current_.x, current_.y};
        }
        // The artwork is pasted; an image in it stays linked to its file
        // (or embeds it) as the reader made it.
        PlaceFileCmd(doc, GetCommandName(kPlaceFileCommandItem), header, kind, corner, r, false);
    } catch (...) {
        // A failed placement drops the files still waiting too; TrackCleanup then finds the queue
        // empty and leaves the tool.
        files_->RemoveAll();
        contents_->RemoveAll();
        throw;
    }
    // Both lists lose their first entry together, which keeps the indexes matched and makes the
    // next file the one to place.
    files_->RemoveAt(0);
    contents_->RemoveAt(0);
}

// Ends the track without touching the file lists, so the same file can be placed with the next
// press.
void PlaceTool::CancelTrack() {
    tracking_ = false;
    state_ = kEnded;
    view_ = nullptr;
    cursorView_ = nullptr;
    invertedShown_ = false;
    SetTrackCursor(nullptr);
}

void PlaceTool::DrawFeedback(DrawEnvZero* env) {
    if (!env || !tracking_)
        return;
    const FixedRect r = placetool_detail::Normalised(press_, current_);
    env->FrameRect(r, 0, true);
    // The sums are taken in 64 bits, since adding two large coordinates could overflow before the
    // halving.
    env->DrawHandle(4, static_cast<Fixed>((int64_t{r.x0} + r.x1) / 2), static_cast<Fixed>((int64_t{r.y0} + r.y1) / 2));
}

// The tool stays selected while files remain: three files take three presses.
Object* PlaceTool::NextTool() {
    return FileCount() > 0 ? this : nullptr;
}

void PlaceTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || FileCount() == 0)
        return;
    // Shows the name of the file that the next release places, cut to 255 bytes.
    std::string name = placetool_detail::ChannelName(files_->At(0));
    if (name.size() > size_t(placetool_detail::kMaxTrackName))
        name.resize(size_t(placetool_detail::kMaxTrackName));
    display->ShowName(name);
}

OPtr<PlaceTool> NewPlaceTool(MList* files) {
    OPtr<PlaceTool> tool(new PlaceTool);
    tool->Init(classid::kPlaceTool);
    tool->SetPlaceFiles(files);
    // Files that failed have been reported one by one by now, so an empty queue ends as a cancel
    // instead of as one more error.
    if (tool->FileCount() == 0)
        Raise(err::kCancel);
    return tool;
}

// The class id is compared exactly, so an object of a derived class with its own id is not
// accepted; the match is what permits the static cast.
PlaceTool* CurrentPlaceTool(DocMan* doc) {
    Object* tool = doc ? doc->GetValue("CurrentTool") : nullptr;
    return tool && tool->GetClassId() == classid::kPlaceTool ? static_cast<PlaceTool*>(tool) : nullptr;
}

// --- The tool protocol: the view's dispatch drives the place tool

Tool* PlaceTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    try {
        TrackBegin(doc, view, FixedPoint{x, y});
    } catch (...) {
        // Clears the tracking state that the inner method may have set before it failed, then
        // passes the error on.
        CancelTrack();
        throw;
    }
    return this;
}

int32_t PlaceTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = Tool::TrackMove(x, y, doc);
    // The inner method snaps its own copy of the point, while the base class got the pointer
    // position as it came.
    TrackMove(doc, FixedPoint{x, y});
    return word;
}

void PlaceTool::TrackEnd(DocMan* doc, GrafView* view) {
    try {
        TrackEnd(doc);
    } catch (const ExceptionRec& e) {
        // An ExceptionRec stops here and is posted under the command's name, so the base class
        // still finishes its own part of the track.
        CancelTrack();
        PostError(e.code(), 0, GetCommandName(kPlaceFileCommandItem));
    }
    Tool::TrackEnd(doc, view);
}

void PlaceTool::TrackCleanup() {
    // TrackEnd clears this mark, so finding it set means that the track ended without a release.
    if (tracking_)
        CancelTrack();
    if (FileCount() == 0) {
        // The last file is placed (or none is left after an error): the
        // tool that was selected before comes back.
        Object* previous = GetPreviousTool();
        // The previous tool may be this one, which has nothing left to place; the shared pointer
        // tool is taken then, as it is when there is no previous tool.
        SetSelectedTool(previous && previous != this ? previous : SharedPointerTool());
    }
}

void PlaceTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    DrawFeedback(env);
}

}  // namespace iw
