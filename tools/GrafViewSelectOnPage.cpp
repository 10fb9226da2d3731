// The document view's Select All and Select All on Page: they release the
// page tool's selected pages first, so they are defined with the tools.
#include <cstdint>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/DocumentContext.h"
#include "Win/View/GrafView.h"
#include "tools/PageTool.h"

namespace iw {

namespace grafview_select_detail {

// The selected pages of the page tool let go when it is the view's tool.
void ReleasePageSelection(GrafView* view, DocMan* doc) {
    Object* tool = view->GetTool();
    if ((tool && tool->IsKindOf(classid::kPageTool)) || PageToolIsCurrent(doc))
        if (auto* pages = ObjectCast<PageTool>(tool && tool->IsKindOf(classid::kPageTool) ? tool : GetPageTool()))
            pages->ClearPageSelection();
}

void SelectEverything(GrafView* view) {
    if (SelectAllInTextEditor(view))
        return;
    DocMan* doc = view->GetDocMan();
    if (!doc)
        return;
    ReleasePageSelection(view, doc);
    ::iw::SelectAll(doc, true);
}

}  // namespace grafview_select_detail

void GrafView::SelectAll() {
    try {
        grafview_select_detail::SelectEverything(this);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

void GrafView::SelectAllOnPage() {
    using namespace grafview_select_detail;
    try {
        DocMan* doc = GetDocMan();
        if (!doc)
            return;
        if (!doc->AcceptsElements()) {
            SelectEverything(this);
            return;
        }
        Object* page = doc->GetValue("CurrentPage");
        if (!page)
            return;
        if (SelectAllInTextEditor(this))
            return;
        // The elements inside the page's bleed, without the hidden ones and
        // those that refuse area selection (the master-page instances).
        OPtr<List> found(doc->PageElements(page));
        OPtr<MList> chosen(NewMList(classid::kElement));
        for (int32_t i = 0; found && i < found->Count(); ++i)
            chosen->Append(found->At(i));
        ReleasePageSelection(this, doc);
        doc->SetValue("UndrawSelection", nullptr);
        doc->SetSelection(chosen.get(), false);
        doc->UpdateSelection(true);
        doc->SetValue("RedrawSelection", nullptr);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

}  // namespace iw
