#pragma once
// The dialogs the document view runs itself: the cursor-key distance, the
// rasterize settings and the custom-views editor. Each keeps its working
// state in a small class that the dialog procedure drives, so that the
// rules can be run without a window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Command/ViewCmd.h"

namespace iw {

class DocMan;
class GrafView;
class MName;
class UnitHandler;

inline constexpr int32_t kCursorDistanceDialog = 23475;
inline constexpr int32_t kRasterizeDialog = 23722;
inline constexpr int32_t kEditViewsDialog = 30921;
// The resolution and anti-aliasing choices of the rasterize dialog.
inline constexpr int32_t kRasterizeResolutionList = 23710;
inline constexpr int32_t kRasterizeAntiAliasList = 23711;
// Cursor-key distances are kept within 0 .. 864 points.
inline constexpr Fixed kMaxCursorDistance = 864 * kFixedOne;
// The alert of two custom views with one name.
inline constexpr int32_t kErrDuplicateViewName = 62, kDuplicateViewNameContext = 115;
inline constexpr size_t kMaxEditedViewName = 99;

// --- Cursor-key distance ("CursorKeyDistance", "ShiftCursorKeyDistance")

Fixed ClampCursorDistance(Fixed points);
// The two preferences in points, clamped.
void ReadCursorDistances(Fixed* plain, Fixed* shifted);
// The two texts typed in the units' measure: each is read (empty or
// unreadable gives 0), a readable value is clamped, and both are stored
// back into their preferences as point texts.
void StoreCursorDistanceTexts(const UnitHandler* units, std::string_view plain, std::string_view shifted);
// Both distances, clamped, stored as point texts.
void StoreCursorDistances(Fixed plain, Fixed shifted);
// The dialog over the document's "Units"; its result (1 OK, 2 Cancel).
intptr_t RunCursorDistanceDialog(DocMan* document);

// --- Rasterize ("RasterizeResolution", "RasterizeAntiAlias")

struct RasterizeDialogSettings {
    int32_t resolution = 72;
    int32_t antiAlias = 2;
};
// The record the rasterizer takes: anti-aliasing (0 becomes 1), then the
// resolution.
using RasterizeRecord = RasterizeSettings;
RasterizeDialogSettings ReadRasterizeSettings();
// The resolution text is a sum of numbers ("100+50"); the truncated sum is
// stored and answered.
int32_t StoreRasterizeResolutionText(std::string_view text, RasterizeDialogSettings* settings);
// The anti-aliasing text is stored whole; the number at its start is the
// level.
int32_t StoreRasterizeAntiAliasText(std::string_view text, RasterizeDialogSettings* settings);
RasterizeRecord MakeRasterizeRecord(const RasterizeDialogSettings& settings);
// The rasterize builder the command hands the record to (the builders of
// placed graphics install it).
using RasterizeRunner = void (*)(DocMan* document, MName* name, const RasterizeRecord& record);
void SetRasterizeRunner(RasterizeRunner runner);
// The runner of the placed-graphic builders (RasterizeSelection), installed
// at start-up.
void InstallRasterizeRunner();
// The dialog, then, after OK, the runner with name item 95.
void RunRasterizeCommand(DocMan* document);
// The dialog alone; true after OK (the settings then hold what it stored).
bool RunRasterizeDialog(RasterizeDialogSettings* settings);

// --- Custom-views editor

// One record per custom view: the ViewCmd edit record, whose operation is
// the editor's status (3 kept, 2 deleted) and whose two names are the name
// after editing and the name when the editor opened.
using CustomViewEdit = ViewEditRecord;
inline constexpr int32_t kViewKept = kViewEditChange;
inline constexpr int32_t kViewDeleted = kViewEditRemove;

class CustomViewsEditor {
public:
    // One record per custom view of the document, in its order.
    explicit CustomViewsEditor(DocMan* document);

    // A name the label editor accepts: not empty, at most 99 characters,
    // not starting with "-" and without a backslash.
    static bool AcceptsName(std::string_view name);

    // The list items: their text and record, in record order.
    struct Item {
        std::string text;
        size_t record;
    };
    const std::vector<Item>& Items() const { return items_; }
    const std::vector<CustomViewEdit>& Records() const { return records_; }
    // The label editor's result for an item; false (nothing changes) when
    // the name is refused.
    bool Rename(size_t item, std::string_view name);
    // The records of the items take the view's zoom, centre and mode.
    void Redefine(const std::vector<size_t>& items, Fixed zoom, FixedPoint centre, int16_t mode);
    // The records of the items are deleted and the items leave the list.
    void Delete(std::vector<size_t> items);
    // OK: false when two items have one text (the alert is shown and the
    // item of the pair that was renamed gets its old name back); otherwise
    // each record takes its item's text as its new name (a deleted one its
    // old name) and true.
    bool Accept();
    // Runs the ViewCmd of the records (name item 94) on the document,
    // unless it would change no view (ViewCmd::IsEmpty).
    void RunCommand(DocMan* document);

private:
    std::vector<CustomViewEdit> records_;
    std::vector<Item> items_;
};

// The editor over the view's document; after OK the command runs.
intptr_t RunEditViewsDialog(DocMan* document, GrafView* view);

// --- Warnings of the view

inline constexpr int32_t kLaunchAndEditWarning = 4242, kSpotColorLensWarning = 4243;
inline constexpr uint32_t kDoNotWarnAgainBox = 100;
// Before an image goes to its external editor: dialog 4242, centred on the
// frame with the other windows disabled, OK or Cancel. On OK a ticked
// "do not warn again" box turns "WarnBeforeLaunchAndEdit" off. True (go on)
// for OK. The caller asks only while that preference is on.
bool WarnBeforeLaunchAndEdit();
// A lens over spot colours: dialog 4243 (OK only), shown at most once in a
// run of the program and only while "WarnSpotColorUnderLens" is on; OK with
// the box ticked turns the preference off.
void WarnSpotColorUnderLens();

}  // namespace iw
