#pragma once
// The place tool: it puts the files chosen in File > Import into the
// document, one file per click. Each file is read into a document when the
// tool is made; a click places the next file at its natural size with its
// lower-left corner at the click point, a drag fits it into the dragged
// rectangle (proportionally, or for a file whose artwork is one text column
// by giving the column the dragged size). While files remain the tool stays
// current; after the last one the tool that was current before comes back.
// A new tool is made for every import.
//
// The document view drives it through its tool tracking (the GrafView
// operations in PageTool.cpp route here while a place tool is current).

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "tools/Tool.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;
class MCursor;
class MList;
class TrkDisp;

// The command name of a placement (item of the command names).
inline constexpr int32_t kPlaceFileCommandItem = 54;
// The context word of an error reported for one file.
inline constexpr int32_t kPlaceFileErrorContext = 108;
// The error of a file that gives no artwork.
inline constexpr int32_t kErrNothingToPlace = 14;
// Placing modes: the dragged rectangle keeps the artwork's proportions, or
// sizes the lone text column.
inline constexpr int16_t kPlaceProportional = 1, kPlaceTextColumn = 2;
// Placement kinds of the placing command: natural size with the lower-left
// corner at the point, or fitted into the rectangle.
inline constexpr int16_t kPlaceAtNaturalSize = 2, kPlaceFitted = 3;
// The snap request of the tool's points.
inline constexpr int32_t kPlaceSnapRequest = 79;

class PlaceTool : public Tool {
    IW_OBJECT_CLASS(PlaceTool, classid::kPlaceTool)
public:
    PlaceTool();
    ~PlaceTool() override;

    // Loads the cursors "place1" (the default, while the tool waits for a
    // click) and "place2" (from the first motion of a drag).
    Object* Init(int32_t classId) override;

    // Reads every file (file channels) into a document, in order, while the
    // application's "WeArePlacingFile" says yes. A file that gives nothing
    // (error 14) or fails is reported with context 108 and the file's name
    // and skipped; the files read replace the tool's lists. Null releases
    // the lists.
    void SetPlaceFiles(MList* files);
    MList* GetFiles() const { return files_.get(); }
    MList* GetContents() const { return contents_.get(); }
    int32_t FileCount() const;

    // The tool current before this one, given back after the last file.
    void SetPreviousTool(Object* tool) { previous_ = tool; }
    Object* GetPreviousTool() const { return previous_.get(); }

    // The mouse: press, drag and release in the view's document space.
    // The points are snapped (request 79); a drag of more than 5 pixels in
    // either direction fits the file into the rectangle, a smaller one is a
    // click. The release places the first file as one undoable command and
    // takes it off the lists.
    void TrackBegin(DocMan* doc, GrafView* view, FixedPoint point);
    void TrackMove(DocMan* doc, FixedPoint point);
    void TrackEnd(DocMan* doc);
    void CancelTrack();
    bool IsTracking() const { return tracking_; }
    GrafView* GetTrackView() const { return view_; }
    FixedPoint GetPressPoint() const { return press_; }

    // The rectangle of the press and current points, framed with a handle
    // at its centre.
    bool DrawsFeedback() override { return true; }
    void DrawFeedback(DrawEnvZero* env);
    bool& InvertedFeedbackShown() { return invertedShown_; }

    // This tool while files remain, else none.
    Object* NextTool() override;

    // --- The tool protocol (the view's dispatch): the operations above; a
    // failed release is reported under the name of the placement, and the
    // clean-up after the last file selects the tool chosen before the
    // import again.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void TrackCleanup() override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // The current point and the name of the file placed next.
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

    // Of the first file, found at the press: the union of its layers'
    // bounds and the placing mode.
    const FixedRect& GetNaturalBounds() const { return natural_; }
    int16_t GetPlacingMode() const { return mode_; }

private:
    void MeasureFirstFile();

    OPtr<MList> files_;
    OPtr<MList> contents_;
    OPtr<Object> previous_;
    MCursor* place1_ = nullptr;  // retained
    MCursor* place2_ = nullptr;  // retained
    FixedRect natural_{};
    int16_t mode_ = kPlaceProportional;
    FixedPoint press_{};
    Fixed pixelSize_ = kFixedOne;
    GrafView* view_ = nullptr;      // the view of the press, not owned
    GrafView* cursorView_ = nullptr;  // waiting for the first motion
    bool tracking_ = false;
    bool invertedShown_ = false;
};

// A new place tool for the files (file channels), each read. When no file
// could be read it raises 0 (a silent cancel), after each was reported.
OPtr<PlaceTool> NewPlaceTool(MList* files);

// The place tool the document's current tool is, or null.
PlaceTool* CurrentPlaceTool(DocMan* doc);


}  // namespace iw
