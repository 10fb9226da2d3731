// The callback slots that read the current document and its active view:
// the document's file state (slot 206), the view's visible area (slot 179)
// and the size of one of its device pixels (slot 212) in document units,
// the element under a point (slots 178, 269 and 280), and the swatch drag
// with its drop applied or only located (slots 176, 177 and 272).

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "text/composition/TextBlock.h"

namespace iw {

namespace callbackviews_detail {

template <class F>
int32_t Guard(F&& body) {
    return CbkGuarded<int32_t>(0, std::forward<F>(body));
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

// The part of the element under the point, with the element's matrix to
// the page: a text block answers its text parts (baselines, characters),
// every other element its own hit test. The tolerance is the "PickDistance"
// preference (whole pixels, low 16 bits) in document units of the active
// view when asked for, else 0. parameter (may be null) receives the part's
// own parameter where the element gives one (text blocks), else 0.
int32_t FindPart(::IPexIwCallback* self, ::ElemHandle h, const PexFixedPoint* point, int32_t usePickDistance,
                 int32_t* part, int32_t* parameter) {
    if (parameter)
        *parameter = 0;
    return Guard([&]() -> int32_t {
        auto* element = ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIFindPart",
                                                           kCbkRead));
        if (!element || !point)
            Raise(-108);
        Fixed tolerance = 0;
        if (usePickDistance) {
            if (!CbkGetDocMan("IWIFindPart"))
                Raise(-108);
            void* made = nullptr;
            int32_t pixels = 0;
            if (self->vtbl->QueryInterface(self, &PexIID_IPexStdPrefs, &made) == 0 && made) {
                auto* prefs = static_cast<::IPexStdPrefs*>(made);
                pixels = prefs->vtbl->StdPrefsGetInt(prefs, "PickDistance") & 0xFFFF;
                prefs->vtbl->Release(prefs);
            }
            tolerance = Fixed(int64_t(pixels) * GetViewPixelSize(self));
        }
        FixedMatrix matrix = kIdentityMatrix;
        element->GetMatrix(&matrix, nullptr, false);
        int32_t found = 0;
        if (auto* block = ObjectCast<TextBlock>(element)) {
            int32_t value = 0;
            found = block->HitTestPart(point->x, point->y, tolerance, &matrix, &value);
            if (parameter)
                *parameter = value;
        } else {
            Object* hit = nullptr;
            found = element->HitTest(point->x, point->y, tolerance, &matrix, &hit);
        }
        if (part)
            *part = found;
        return 1;
    });
}

bool IsColor(void* color) {
    return IsValidObject(color) && static_cast<Object*>(color)->IsKindOf(classid::kColor6);
}

// A colour dropped on the active view at the point (slot 177; the list
// names it IWIViewScroll): applied as a drop of the colour there would be.
// 1 when there is an active view; the colour must be a live colour object.
int32_t DropOnView(::IPexIwCallback*, void* color, const PexFixedPoint* point) {
    return Guard([&]() -> int32_t {
        if (!point || !IsColor(color))
            return 0;
        const ModletShellHooks& hooks = GetModletShellHooks();
        return hooks.dropOnView && hooks.dropOnView(static_cast<Object*>(color), point->x, point->y) ? 1 : 0;
    });
}

// The host's swatch drag of a colour (slot 176; the list names it
// IWIShowPanel): a drop on a view applies the colour there.
void DragSwatch(::IPexIwCallback*, void* color) {
    Guard([&]() -> int32_t {
        const ModletShellHooks& hooks = GetModletShellHooks();
        if (IsColor(color) && hooks.dragSwatch)
            hooks.dragSwatch(static_cast<Object*>(color), nullptr, nullptr);
        return 0;
    });
}

// The swatch drag with the drop redirected (slot 272; the list names it
// IWIElemMeasure): 1 and the drop point when the swatch landed on a view.
int32_t TrackSwatchDrop(::IPexIwCallback*, void* color, PexFixedPoint* point) {
    return Guard([&]() -> int32_t {
        const ModletShellHooks& hooks = GetModletShellHooks();
        if (!IsColor(color) || !hooks.dragSwatch)
            return 0;
        int32_t x = 0, y = 0;
        if (!hooks.dragSwatch(static_cast<Object*>(color), &x, &y))
            return 0;
        if (point)
            *point = PexFixedPoint{x, y};
        return 1;
    });
}

// The part the active view finds under the point (slot 178): the element
// there as a plug-in reference; null when the view finds nothing.
::ElemHandle ViewHitElem(::IPexIwCallback*, const PexFixedPoint* point) {
    try {
        CbkMaybeFault();
        const ModletShellHooks& hooks = GetModletShellHooks();
        if (!point || !hooks.viewHitElem)
            return nullptr;
        Object* hit = hooks.viewHitElem(point->x, point->y);
        return hit ? reinterpret_cast<::ElemHandle>(GetElemHandle(hit, true)) : nullptr;
    } catch (const ExceptionRec& e) {
        CbkReportError(e.code());
    } catch (const std::bad_alloc&) {
        CbkReportError(-108);
    } catch (...) {
        CbkReportError(-108);
    }
    return nullptr;
}

// The current document's file state (CbkFillDocFileInfo).
int32_t GetDocFileInfo(::IPexIwCallback*, char* path, void* record) {
    return Guard([&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWIGetDocFileInfo");
        return document && CbkFillDocFileInfo(document, path, record) ? 1 : 0;
    });
}

}  // namespace callbackviews_detail

bool CbkFillDocFileInfo(DocMan* document, char* path, void* record) {
    auto* bytes = static_cast<uint8_t*>(record);
    if (bytes && document->IsModified())
        bytes[7] = 1;
    IWDoc* files = ObjectCast<IWDoc>(document->GetValue("Document"));
    if (path && files) {
        if (auto* file = ObjectCast<MFile>(files->GetFile())) {
            std::string text;
            file->GetPath(text);
            const size_t n = std::min<size_t>(text.size(), 259);
            std::memcpy(path, text.data(), n);
            path[n] = '\0';
        }
    }
    if (bytes && files && files->GetFile() && files->GetSourceFile() && files->SameFile())
        bytes[6] = 1;
    if (bytes) {
        int16_t resolution = 0;
        if (auto* text = ObjectCast<MString>(document->GetValue("TargetResolution"))) {
            resolution = MStringToShort(text);
        } else if (IWDocHeader* header = document->GetHeader()) {
            TagValue v;
            header->GetTag(tag::kHeaderShortA, &v);
            resolution = int16_t(v.AsInt());
        }
        std::memcpy(bytes + 4, &resolution, sizeof resolution);
    }
    return true;
}

namespace callbackviews_detail {

// The element the document's pick finds at the point, as a plug-in sees it:
// a member of a composite path stands for the whole path, a clip group for
// its first member (the clipping path).
::ElemHandle PickElement(const PexFixedPoint* point, int16_t mode, bool preferBelow, bool searchSelection,
                         bool substitute) {
    try {
        CbkMaybeFault();
        DocMan* document = CbkGetDocMan("IWIFindElemAtPoint");
        if (!document || !point)
            return nullptr;
        Element* hit = document->PickAt(mode, point->x, point->y, preferBelow, searchSelection, substitute);
        while (hit && ObjectCast<CompositePath>(hit->GetParentElement()))
            hit = hit->GetParentElement();
        if (auto* clip = ObjectCast<ClipGroup>(hit))
            hit = clip->GetCount() > 0 ? clip->GetElem(0) : nullptr;
        return hit ? reinterpret_cast<::ElemHandle>(GetElemHandle(hit, true)) : nullptr;
    } catch (const ExceptionRec& e) {
        CbkReportError(e.code());
    } catch (const std::bad_alloc&) {
        CbkReportError(-108);
    } catch (...) {
        CbkReportError(-108);
    }
    return nullptr;
}

// Precision 2 where the active view previews the artwork, 0 in keyline
// view (outlines only).
int16_t ViewPrecision() {
    DocMan* document = GetCurrentDocMan();
    auto* view = ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
    return view && view->GetBoardFlag("ViewKeylineFlag") ? 0 : 2;
}

::ElemHandle FindElemAtPoint(::IPexIwCallback*, const PexFixedPoint* point) {
    return PickElement(point, ViewPrecision(), false, false, true);
}

// Slot 280: the pick with the plug-in's flags; exact asks for precision 3.
::ElemHandle FindElemAtPointEx(::IPexIwCallback*, const PexFixedPoint* point, int32_t exact, int32_t flagA,
                               int32_t flagB, int32_t flagC) {
    return PickElement(point, exact ? 3 : ViewPrecision(), flagA != 0, flagB != 0, flagC != 0);
}

}  // namespace callbackviews_detail

void FillViewSlots(IPexIwCallbackVtbl& t) {
    // Slot 206 answers the document's file state.
    t.IWIGetDocPrefs = callbackviews_detail::GetDocFileInfo;
    t.IWIGetViewRect = callbackviews_detail::GetViewRect;
    t.IWIFindElemAtPoint = callbackviews_detail::FindElemAtPoint;
    // Slot 280 answers the element under a point with the plug-in's flags.
    t.IWIGetPickDistance = callbackviews_detail::FindElemAtPointEx;
    // Slot 212 answers the active view's pixel size.
    t.IWISetViewRect = callbackviews_detail::GetViewPixelSize;
    t.IWIFindPart = callbackviews_detail::FindPart;
    t.IWIViewScroll = callbackviews_detail::DropOnView;
    t.IWIShowPanel = callbackviews_detail::DragSwatch;
    t.IWIElemMeasure = callbackviews_detail::TrackSwatchDrop;
    t.IWIViewHitElem = callbackviews_detail::ViewHitElem;
}

}  // namespace iw
