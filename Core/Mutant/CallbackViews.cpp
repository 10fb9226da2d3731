// The callback slots that read the current document's active view: its
// visible area (slot 179) and the size of one of its device pixels (slot
// 212) in document units.

#include <new>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {

namespace callbackviews_detail {

template <class F>
int32_t Guard(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (const ExceptionRec& e) {
        CbkReportError(e.code());
    } catch (const std::bad_alloc&) {
        CbkReportError(-108);
    } catch (...) {
        CbkReportError(-108);
    }
    return 0;
}

DocumentView* ActiveView(const char* name) {
    DocMan* document = CbkGetDocMan(name);
    return ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
}

int32_t GetViewRect(::IPexIwCallback*, PexFixedPoint* topLeft, PexFixedPoint* bottomRight) {
    return Guard([&]() -> int32_t {
        FixedRect area{};
        bool shown = false;
        if (DocumentView* view = ActiveView("IWIGetViewRect"))
            shown = view->GetVisibleDocRect(&area) && area.x0 < area.x1 && area.y0 < area.y1;
        if (!shown)
            area = FixedRect{};
        if (topLeft)
            *topLeft = PexFixedPoint{area.x0, area.y0};
        if (bottomRight)
            *bottomRight = PexFixedPoint{area.x1, area.y1};
        return shown ? 1 : 0;
    });
}

int32_t GetViewPixelSize(::IPexIwCallback*) {
    return Guard([&]() -> int32_t {
        DocumentView* view = ActiveView("IWIGetViewRect");
        if (!view)
            return 0;
        const Fixed size = view->GetPixelSize();
        return size > 0 ? size : 0;
    });
}

}  // namespace callbackviews_detail

void FillViewSlots(IPexIwCallbackVtbl& t) {
    t.IWIGetViewRect = callbackviews_detail::GetViewRect;
    // Slot 212 answers the active view's pixel size.
    t.IWISetViewRect = callbackviews_detail::GetViewPixelSize;
}

}  // namespace iw
