#include "tools/LaunchAndEdit.h"

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Props/Prefs.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewDialogs.h"

namespace iw {

namespace launchandedit_detail {

constexpr int32_t kErrNoMemory = -108;
constexpr int32_t kErrNotPlacedImage = 14;

// Whether a component format carries graphics of the file type.
bool HasComponentFormat(const std::string& fileType) {
    for (const ComponentClipboardFormat& f : GetClipboardFormatTable())
        if (f.fileType == fileType)
            return true;
    return false;
}

}  // namespace launchandedit_detail

std::vector<ComponentClipboardFormat> GetClipboardFormatTable() {
    return {};
}

int32_t MapLaunchError(int64_t code) {
    switch (static_cast<uint32_t>(code)) {
        case 0x80040001u: case 0x80040004u: case 0x80040014u: case 0x800412CCu: return -1;
        case 0x80040002u: return 44;
        case 0x80040064u: case 0x80040069u: case 0x800412C2u: case 0x800412C3u: return 14;
        case 0x800412C4u: return 28;
        case 0x800412C7u: case 0x800412CBu: return 57;
        case 0x800412C8u: return 59;
        case 0x80045208u: return 0;
        default: return static_cast<int32_t>(code);
    }
}

void GrafView::LaunchAndEdit() {
    using namespace launchandedit_detail;
    try {
        if (GetPrefBool("WarnBeforeLaunchAndEdit") && !WarnBeforeLaunchAndEdit())
            return;
        DocMan* doc = GetDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        auto* element = selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
        if (!element)
            throw ExceptionRec(kErrNoMemory);
        auto* image = ObjectCast<ImageImport>(element);
        if (!image || !element->IsKindOf(classid::kImageImport))
            throw ExceptionRec(kErrNotPlacedImage);
        // The format that carries the graphic to the editor; without one
        // the graphic cannot be handed over.
        if (!HasComponentFormat(image->GetTypeText()))
            throw ExceptionRec(kErrNotPlacedImage);
    } catch (const ExceptionRec& e) {
        const int32_t code = MapLaunchError(e.code());
        if (code != 0 || e.context() != 0)
            PostError(code, e.context(), nullptr);
    }
}

}  // namespace iw
