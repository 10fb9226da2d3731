#pragma once
// The print-area tool (class 511, tool command 801): one instance per
// process. This is its least form: the tool remembers the tool that was
// selected when it was chosen and gives the selection back to it
// (ReturnToPreviousTool, which Escape in the document view runs). Drawing,
// moving and resizing the print area with the tool, its cursors and its
// inspector page are not built yet; the tracking is the Tool base's.

#include <cstdint>

#include "Core/Object/Object.h"
#include "tools/Tool.h"

namespace iw {

class DocMan;

class PrintAreaTool : public Tool {
    IW_OBJECT_CLASS(PrintAreaTool, classid::kPrintAreaTool)
    IW_CLONEABLE(PrintAreaTool)
public:
    PrintAreaTool() = default;

    int32_t GetToolCmdId() override { return 801; }
    // The print-area page (512) while the current document has a print
    // area (left < right and top < bottom); 0 otherwise.
    int32_t GetInspectorPageId() override;

    // Records the tool as the one to return to (nothing for null or for
    // this tool itself, so that choosing the tool twice keeps the first).
    void RecordPreviousTool(Object* tool);
    Object* GetPreviousTool() const { return previous_.get(); }
    // Forgets the recorded tool (the toolbox takes the tool at start-up,
    // when there is nothing to return to).
    void ForgetPreviousTool() { previous_.reset(); }

    // When a previous tool is recorded it becomes the selected tool again
    // and is forgotten; then, with a document, everything selected is
    // deselected and the stored print area is applied again.
    void ReturnToPreviousTool(DocMan* doc);

private:
    OPtr<Object> previous_;
};

// The process's print-area tool, made on first use (-108 when memory runs
// out). Every call records the selected tool ("SelectedTool") as the tool
// to return to.
PrintAreaTool* GetPrintAreaTool();

}  // namespace iw
