#include "Win/Shell/EditionCodePage.h"

#include "Core/Object/CharSet.h"
#include "fonts/CIwFontFamily.h"
#include "platform/base.h"

namespace iw {

int EditionCodePage(int edition) {
    static constexpr int kPages[] = {0, 932, 950, 936, 949};
    if (edition < 1 || edition > 4)
        return 0;
    return kPages[edition];
}

void ApplyRightToLeftEdition(bool on) {
    if (!on)
        return;
    SetRightToLeftEdition(true);
    SetSystemCharset(kCharsetHebrew);
    plat::setCodePage(1255);
}

int ApplyEditionCodePage() {
    const int page = EditionCodePage(GetEditionCode());
    // A code page the conversion library lacks leaves the old one in force
    // (the edition's characters then show as single bytes, nothing breaks).
    if (page != 0)
        plat::setCodePage(page);
    return plat::codePage();
}

}  // namespace iw
