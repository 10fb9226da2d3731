// The text ruler following the editing state: a new container, or the
// selection moved into paragraphs with other indents and tabs.

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"

namespace iw {

void RulerPresenter::InvalidateRuler() {
    if (!manager_ || !element_)
        return;
    DocMan* document = manager_->GetDocument();
    GrafView* view = manager_->GetView();
    if (!document || !view)
        return;
    // Placed for the view the manager edits in, so that the area is the
    // one the view shows.
    // The area the ruler covered before: a selection that moved into
    // another column moves the ruler with it, and both places redraw.
    // The areas go to the view, which draws them at its next idle pass
    // even when no change of the document follows (a caret moved into
    // another column).
    FixedRect before{};
    const bool had = shown_ && GetRulerBounds(&before);
    PlaceRuler(view->GetPixelSize(), nullptr);
    if (had && moved_)
        view->InvalidateDocRects(&before, 1, false);
    FixedRect bounds{};
    if (shown_ && GetRulerBounds(&bounds))
        view->InvalidateDocRects(&bounds, 1, false);
}

void RulerPresenter::Update(Element* element) {
    OPtr<RulerPresenter> hold(this);
    InvalidateRuler();
    SetTextElement(element);
    InvalidateRuler();
}

void RulerPresenter::Refresh() {
    OPtr<RulerPresenter> hold(this);
    if (!element_)
        return;
    OPtr<Element> element(element_);
    SetTextElement(element.get());
    InvalidateRuler();
}

}  // namespace iw
