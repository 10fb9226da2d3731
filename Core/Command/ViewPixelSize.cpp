#include "Core/Command/ViewPixelSize.h"

#include "Core/Db/DocMan.h"
#include "Win/View/GrafView.h"

namespace iw {

Fixed ActiveViewPixelSize(DocMan* document) {
    auto* view = ObjectCast<GrafView>(document ? document->GetValue("ActiveView") : nullptr);
    if (!view)
        return kFixedOne;
    const Fixed size = view->GetPixelSize();
    return size > 0 ? size : kFixedOne;
}

}  // namespace iw
