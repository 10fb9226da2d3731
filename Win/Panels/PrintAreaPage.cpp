/*
 * Carries the print area between the document and the page's box: SetElement turns the stored
 * corners into x, y, width and height, and Apply turns the fields back into corners and stores
 * them.
 */
#include "Win/Panels/PrintAreaPage.h"

#include <algorithm>
#include <new>

#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "tools/PrintAreaTool.h"

namespace iw {

IW_REGISTER_CLASS(PrintAreaInspectorInfo);

void PrintAreaInspectorInfo::SetElement(Element*) {
    DocMan* doc = DocManFromManager(this);
    if (!doc)
        return;
    FixedRect area{};
    doc->GetPrintArea(&area, true);
    // An unset area leaves both the fields and the selection as they were.
    if (!PrintAreaInfo::IsSet(area))
        return;
    if (auto* aide = ObjectCast<BoxEdAide>(GetAide()))
        aide->SetBox(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    if (List* selection = doc->GetSelection(); selection && selection->Count() > 0)
        doc->SelectAllOrNone(false);
}

void PrintAreaInspectorInfo::Apply() {
    DocMan* doc = DocManFromManager(this);
    auto* aide = ObjectCast<BoxEdAide>(GetAide());
    if (!doc || !aide)
        return;
    Fixed x = 0, y = 0, width = 0, height = 0;
    aide->GetBox(&x, &y, &width, &height);
    // Summed in 64 bits and clamped, so an x + width past the 32-bit range stops at INT32_MAX
    // instead of wrapping to a negative corner.
    auto add = [](Fixed a, Fixed b) { return Fixed(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); };
    FixedRect area{x, y, add(x, width), add(y, height)};
    doc->GetPrintArea(&area, false);
}

PrintAreaInspectorInfo* NewPrintAreaInspectorInfo() {
    try {
        auto* page = new PrintAreaInspectorInfo();
        page->Init(classid::kPrintAreaInspectorInfo);
        return page;
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(err::kMemory);
    }
}

}  // namespace iw
