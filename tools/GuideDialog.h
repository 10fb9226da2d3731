#pragma once
// The guides dialog in its least form: the guides of the current page in a
// list (direction and position from the ruler origin, in the document's
// unit), the position of the chosen guide in a field, and OK, which moves
// that guide to the typed position as one guides command. Run modally over
// the application window; it keeps its window position ("EditGuidesDlg").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class Element;
class GrafView;
class Object;

inline constexpr int32_t kGuidesDialog = 30003;
inline constexpr std::string_view kGuidesDialogPosition = "EditGuidesDlg";
// The list of guides and the position field.
inline constexpr uint32_t kGuideListItem = 102;
inline constexpr uint32_t kGuidePositionItem = 104;

// One guide the dialog lists: its figure, the combined index in the page's
// guides element, whether it is vertical, and its position on the page.
struct GuideDialogEntry {
    Element* figure = nullptr;
    int32_t index = -1;
    bool vertical = true;
    Fixed position = 0;
};

// The vertical and horizontal guides of the page, in the guide group's
// order.
std::vector<GuideDialogEntry> ListPageGuides(Object* page);
// The list text of an entry: "Vertical" or "Horizontal", a tab, the
// position from the page's ruler origin in the document's unit.
std::string GuideEntryText(const GuideDialogEntry& entry, DocMan* doc, Object* page);

// Runs the dialog for the document of the view, the guide (may be null)
// chosen in the list. Answers the dialog's end (1 OK, 2 Cancel; 0 without
// template, document or page).
intptr_t RunGuidesDialog(GrafView* view, Element* guide);

}  // namespace iw
