#pragma once
// The print-area page of the inspector (class 512): the box fields (x, y,
// width and height) show the document's print area while it has one, and
// what is typed there becomes the area.

#include "Win/Panels/InspectorPages.h"

namespace iw {

class DocMan;

class PrintAreaInspectorInfo : public BoxEd {
    IW_OBJECT_CLASS(PrintAreaInspectorInfo, classid::kPrintAreaInspectorInfo)
public:
    PrintAreaInspectorInfo() = default;
    // Not an element's box: the document's print area into the fields
    // when it is not empty, and the selection emptied.
    void SetElement(Element* element) override;
    // The fields' x, y, width and height become the area (x, y, x + width,
    // y + height).
    void Apply() override;
};

// A new print-area page; -108 when memory runs out.
PrintAreaInspectorInfo* NewPrintAreaInspectorInfo();

}  // namespace iw
