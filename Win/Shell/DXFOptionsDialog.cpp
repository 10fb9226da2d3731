#include "Win/Shell/DXFOptionsDialog.h"

#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "import/DXFRdr.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"

namespace iw {

namespace dxfoptions_detail {

constexpr int32_t kDXFOptionsDialog = 25501;
constexpr uint32_t kInvisibleItem = 101, kBlackStrokesItem = 102, kBlackFillsItem = 103;

bool Checked(plat::WindowId dialog, uint32_t id) {
    return plat::isDlgButtonChecked(dialog, id) == plat::BST_CHECKED;
}

void Check(plat::WindowId dialog, uint32_t id, bool on) {
    plat::checkDlgButton(dialog, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

void RunOverFrame() {
    MApp* frame = GetFrameAide();
    RunDXFOptionsDialog(frame ? frame->GetFrameWindow() : plat::WindowId{});
}

}  // namespace dxfoptions_detail

intptr_t RunDXFOptionsDialog(plat::WindowId owner) {
    using namespace dxfoptions_detail;
    return RunResourceDialog(kDXFOptionsDialog, owner, 0, [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog) {
            const DxfOptions options = DxfReadOptions();
            Check(e.window, kInvisibleItem, options.importInvisible);
            Check(e.window, kBlackStrokesItem, options.blackStrokes);
            Check(e.window, kBlackFillsItem, options.blackFills);
            return 1;
        }
        if (e.kind != plat::Ev::Command || (e.code != plat::IDOK && e.code != plat::IDCANCEL))
            return 0;
        if (e.code == plat::IDOK)
            DxfWriteOptions(DxfOptions{Checked(e.window, kInvisibleItem), Checked(e.window, kBlackStrokesItem),
                                       Checked(e.window, kBlackFillsItem)});
        plat::endDialog(e.window, e.code);
        return 1;
    });
}

void InstallDXFOptionsDialog() {
    SetDxfOptionsDialogHook(&dxfoptions_detail::RunOverFrame);
}

}  // namespace iw
