/*
 * Looks up the document's "ActiveView" and falls back to 1.0 whenever no positive size comes of
 * it, a null document included.
 */
#include "Core/Command/ViewPixelSize.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"

namespace iw {

Fixed ActiveViewPixelSize(DocMan* document) {
    auto* view = ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
    if (!view)
        return kFixedOne;
    const Fixed size = view->GetPixelSize();
    return size > 0 ? size : kFixedOne;
}

}  // namespace iw
