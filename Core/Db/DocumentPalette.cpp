/*
 * Feeds a block's colour list into a fresh palette manager and returns a copy of the resulting
 * palette.
 */
#include "Core/Db/DocumentPalette.h"

#include "Core/Db/Block.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/IWPaletteMgr.h"
#include "Core/Render/DisplayPalette.h"

namespace iw {

plat::Palette MakeDocumentPalette(const Block* block) {
    OPtr<IWPaletteMgr> manager(NewIWPaletteMgr());
    // A null block, or one without a colour list, still gets the manager's own palette.
    if (block && block->GetColorList()) {
        MList* colors = block->GetColorList();
        for (int32_t i = 0; i < colors->Count(); ++i)
            if (Color6* color = ObjectCast<Color6>(colors->At(i)))
                manager->AddColor(color);
    }
    return CopyPalette(manager.get());
}

}  // namespace iw
