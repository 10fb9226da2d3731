#pragma once
// The rules of the object inspector that do not depend on a window: which
// element the element pages show for a selection (InspectedElement), when
// the multiple-selection page is used (MultiSelectionPageId), the display
// name of an element's kind (ElementKindText) and the caption of the
// element switcher (SelectionCaption).

#include <cstdint>
#include <string>

namespace iw {

class DocMan;
class Element;
class Object;

// Class ids the inspectors name.
inline constexpr int32_t kMultiEdPage = 259;
inline constexpr int32_t kPrintAreaPage = 512;
// String lists: the switcher's caption (item 1 the start, item 2 the
// format of a count), the kind names (class names) and their display
// names, and the print-area caption (item 2).
inline constexpr int32_t kCaptionList = 20211;
inline constexpr int32_t kKindNameList = 20217;
inline constexpr int32_t kKindTextList = 20218;
inline constexpr int32_t kPrintAreaTextList = 25383;

// Null for no list or an empty one. One element: a clip group with a child
// gives its child 0, anything else the element. Two or more: only when the
// first is a text composer whose text selection starts and ends in one
// linked container, that container; else null.
Element* InspectedElement(Object* selection);
// 0 for no list or at most one element; otherwise 259 unless the first
// element is a page element (then 0).
int32_t MultiSelectionPageId(Object* selection);
// The display name of the element's kind (see the lists above); an image
// names its type; empty when the kind is not listed.
std::string ElementKindText(Element* element);

// The element switcher's caption for the document's selection: item 1 of
// list 20211 followed by the kind of a single element (a clip group's child
// 0 with the group's kind before it), the count format for two or more, the
// print-area text with nothing selected while the print-area tool is active
// on a print area. *locked tells whether every selected element is locked.
std::string SelectionCaption(DocMan* document, bool* locked);
// The status toolbar's selection display: control 655 shows the caption of
// the current document's selection, and control 689 is enabled exactly
// when every selected element is locked. The toolbar monitor runs it when
// the current selection changes, the element switcher when it updates.
void ShowSelectionStatus(const std::string& caption, bool locked);
void UpdateSelectionStatus();

}  // namespace iw
