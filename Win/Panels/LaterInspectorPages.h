#pragma once
// The inspector pages whose own behaviour comes later, in the least form
// that lets the switchers hold them: each is registered under its class id
// and shows its sheet, and applies nothing:
// choosing such a page in a type popup leaves the document as it is.
//
// Two element pages are box pages already: the rectangle (RectEd) and path
// (PathEd) pages show and apply the position and size of their element
// through the box fields, which is what they share with the generic box
// page; their own fields come later. The print-area page is its own
// (PrintAreaPage.h).
// The text-on-a-path page (PathTEd) shows an empty sheet and applies
// nothing; the text block page is its own (TextBlockPage.h).
// The multi-colour, custom, lens and pattern fill pages, the pattern
// stroke page and the multiple-selection page are their own
// (GradientFillPage.h, CustomFillPage.h, LensFillPage.h,
// PatternFillPage.h, PatternStrokePage.h, MultiSelectionPage.h).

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

// A box page of its own class (the rectangle and path pages).
class BoxPageOfClass : public BoxEd {};

// A fill or stroke page that shows its sheet and applies nothing.
class PendingFillPage : public FillEd {
public:
    void Apply() override {}
    Object* CreateAide() override;
};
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

IW_PENDING_PAGE(RectEd, BoxPageOfClass, classid::kRectEd)
IW_PENDING_PAGE(PathEd, BoxPageOfClass, classid::kPathEd)
IW_PENDING_PAGE(PathTEd, PendingElementPage, classid::kPathTEd)
IW_PENDING_PAGE(TilFlEd, PendingFillPage, classid::kTilFlEd)
IW_PENDING_PAGE(PSFlEd, PendingFillPage, classid::kPSFlEd)
IW_PENDING_PAGE(TxturEd, PendingFillPage, classid::kTxturEd)
IW_PENDING_PAGE(PSLnEd, PendingStrokePage, classid::kPSLnEd)
IW_PENDING_PAGE(BrushLineEdit, PendingStrokePage, classid::kBrushLineEdit)

#undef IW_PENDING_PAGE

}  // namespace iw
