#include "tools/PrintAreaTool.h"

#include <new>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "tools/ToolInstances.h"

namespace iw {

namespace printareatool_detail {

struct PrintAreaToolState : RuntimeState {
    OPtr<PrintAreaTool> tool;
};

}  // namespace printareatool_detail

int32_t PrintAreaTool::GetInspectorPageId() {
    DocMan* doc = GetCurrentDocMan();
    if (!doc)
        return 0;
    FixedRect area{};
    doc->GetPrintArea(&area, true);
    return area.x0 < area.x1 && area.y0 < area.y1 ? 512 : 0;
}

void PrintAreaTool::RecordPreviousTool(Object* tool) {
    if (!tool || tool == this)
        return;
    previous_ = tool;
}

void PrintAreaTool::ReturnToPreviousTool(DocMan* doc) {
    if (previous_) {
        // Forgotten before it is published, so that the choice it causes
        // sees no recorded tool.
        OPtr<Object> previous = std::move(previous_);
        SetSelectedTool(previous.get());
    }
    if (!doc)
        return;
    if (List* selection = doc->GetSelection(); selection && selection->Count() > 0)
        doc->SelectAllOrNone(false);
    doc->ApplyPrintArea();
}

PrintAreaTool* GetPrintAreaTool() {
    OPtr<PrintAreaTool>& slot = Runtime::Get().State<printareatool_detail::PrintAreaToolState>().tool;
    if (!slot) {
        PrintAreaTool* made = nullptr;
        try {
            made = new PrintAreaTool();
        } catch (const std::bad_alloc&) {
            throw ExceptionRec(err::kMemory);
        }
        OPtr<PrintAreaTool> tool(made);
        tool->Init(classid::kPrintAreaTool);
        slot = tool;
    }
    slot->RecordPreviousTool(GetSelectedTool());
    return slot.get();
}

namespace {

Tool* PrintAreaToolGetter() {
    return GetPrintAreaTool();
}

}  // namespace

IW_REGISTER_TOOL_GETTER(classid::kPrintAreaTool, PrintAreaToolGetter);

}  // namespace iw
