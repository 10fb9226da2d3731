#pragma once
// The guides dialog (template 30003, position "EditGuidesDlg") and its two
// sub-dialogs, the guide series (30004, "AddGuideDlg") and the position of
// one guide (30005, "GuideLocation"). The guides of one page at a time are
// listed, added in series, moved, released into ordinary paths and
// removed on the guide dialog manager's working copy; OK turns every change
// into one undoable command named with command name 16 ("Guides").
//
// Positions show in the view's unit from the page's ruler origin (a copy of
// the unit handler per page, so the document's own handler never moves).

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class Element;
class GrafView;
class GuideDialogMgr;
class UnitHandler;

inline constexpr int32_t kGuidesDialog = 30003;
inline constexpr int32_t kAddGuidesDialog = 30004;
inline constexpr int32_t kGuideLocationDialog = 30005;
inline constexpr std::string_view kGuidesDialogPosition = "EditGuidesDlg";
inline constexpr std::string_view kAddGuidesDialogPosition = "AddGuideDlg";
inline constexpr std::string_view kGuideLocationPosition = "GuideLocation";
// The item texts: items 1 (path guide), 2 (horizontal), 3 (vertical), each
// a format with one "%s" for the position.
inline constexpr int32_t kGuideItemList = 1063;

// The guides dialog's controls.
inline constexpr uint32_t kGuidePageField = 101;
inline constexpr uint32_t kGuideList = 102;
inline constexpr uint32_t kGuideRelease = 103;
inline constexpr uint32_t kGuideRemove = 104;
inline constexpr uint32_t kGuideAdd = 105;
inline constexpr uint32_t kGuideEdit = 106;
inline constexpr uint32_t kGuidePreviousPage = 15000;
inline constexpr uint32_t kGuideNextPage = 15001;
// The series dialog's controls.
inline constexpr uint32_t kAddHorizontal = 101;
inline constexpr uint32_t kAddVertical = 102;
inline constexpr uint32_t kAddByCount = 103;
inline constexpr uint32_t kAddCount = 104;
inline constexpr uint32_t kAddByDistance = 105;
inline constexpr uint32_t kAddDistance = 106;
inline constexpr uint32_t kAddStart = 107;
inline constexpr uint32_t kAddEnd = 108;
inline constexpr uint32_t kAddEndLabel = 112;
inline constexpr uint32_t kAddFirstPage = 203;
inline constexpr uint32_t kAddLastPage = 205;
// The position field of the one-guide dialog.
inline constexpr uint32_t kGuideLocationField = 101;
// The scale of a guide the series adds (its scale value is 16 points).
inline constexpr Fixed kAddedGuideScale = kFixedOne / 16;

// Runs the guides dialog on the view's document (the current document
// without a view), the current page chosen, guide (may be null) chosen in
// the list when it is on that page. On OK the changes go to the document
// as one command. The end code (1 OK, 2 Cancel, 0 without a document or
// template).
intptr_t RunGuidesDialog(GrafView* view, Element* guide);

// A series of guides as the series dialog's OK adds them: pages
// first..last (0-based, clamped into the document, last at least first),
// from start to end (document coordinates on the page `fromPage`), by count
// (count guides spread over the span) or by distance (a guide every
// distance from start while within the span). On every page the series
// keeps its offset from the page's bottom (horizontal) or left edge
// (vertical). The manager's current page is `fromPage` again afterwards.
struct GuideSeries {
    int32_t firstPage = 0;
    int32_t lastPage = 0;
    bool horizontal = true;
    Fixed start = 0;
    Fixed end = 0;
    bool byCount = true;
    int32_t count = 1;
    Fixed distance = 0;
};
void AddGuideSeries(GuideDialogMgr* manager, int32_t fromPage, const GuideSeries& series);

// The list text of a guide: item type + 1 of list 1063 (path guide 1,
// horizontal 2, vertical 3) with the position in the handler's unit from
// its origin (the position left out for a path guide).
std::string GuideItemText(int16_t type, Fixed position, const UnitHandler* units);

// Installs RunGuidesDialog as the document view's guides dialog (part of
// InstallDocumentDialogs).
void InstallGuidesDialog();

}  // namespace iw
