#pragma once
// The inspector pages whose own behaviour comes later, in the least form
// that lets the switchers hold them: each is registered under its class id
// and shows its sheet, and applies nothing:
// choosing such a page in a type popup leaves the document as it is.
//
// The path, rectangle, text-on-path, text block and print-area pages are
// their own (PathPage.h, RectanglePage.h, TextOnPathPage.h, TextBlockPage.h,
// PrintAreaPage.h).
// The multi-colour, custom, lens, pattern, PostScript, textured and tiled fill pages, the
// pattern and PostScript stroke pages and the multiple-selection page are
// their own (GradientFillPage.h, CustomFillPage.h, LensFillPage.h,
// PatternFillPage.h, PostScriptPages.h, TexturedFillPage.h, TiledFillPage.h,
// PatternStrokePage.h,
// MultiSelectionPage.h).

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

// The sheet shown by a page that has none of its own yet.
inline constexpr int32_t kPendingPageTemplate = 20599;

// An element page that shows an empty sheet and applies nothing.
class PendingElementPage : public ElemEd {
public:
    void SetElement(Element* element) override { ElemEd::SetElement(element); }
    void Apply() override {}
    Object* CreateAide() override;
};

// A stroke page that shows its sheet and applies nothing.
class PendingStrokePage : public LineEd {
public:
    void Apply() override {}
    Object* CreateAide() override;
};

#define IW_PENDING_PAGE(Name, Base, Id)        \
    class Name : public Base {                 \
        IW_OBJECT_CLASS(Name, Id)              \
    public:                                    \
        Name() = default;                      \
    };


#undef IW_PENDING_PAGE

}  // namespace iw
