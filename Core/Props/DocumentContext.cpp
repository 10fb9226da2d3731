/*
 * Answers which elements belong to a document, what area it covers, and who hears about changes to
 * its items. The ownership test compares the context an element recorded with this one, unless the
 * accept-all flag, which AcceptAllScope sets and restores, overrides it. Events go to an action
 * manager that is made on demand and released with the context; until then firing does nothing.
 */
#include "Core/Props/DocumentContext.h"

#include <algorithm>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Props/ActionManager.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Render/DrawInfo.h"

namespace iw {

void DocumentContextCallback::VisitMainDocument(DocumentContext*, void*) {}
void DocumentContextCallback::VisitMasterPageDocument(DocumentContext*, void*) {}
void DocumentContextCallback::VisitSymbolDocument(DocumentContext*, void*) {}

void DocumentContext::Visit(DocumentContextCallback* visitor, void* argument) {
    if (visitor)
        visitor->VisitMainDocument(this, argument);
}

bool OwnsElement(const DrawInfo& record, const Fileable* element) {
    // Without a document even a null element passes here, whereas the context's own test refuses
    // null.
    return !record.document || record.document->OwnsElement(element);
}

bool OwnsElement(const HitRequest& record, const Fileable* element) {
    return !record.context || record.context->OwnsElement(element);
}

void DocumentContext::GetBounds(FixedRect* out) const {
    *out = kDefaultDocBounds;
}

bool DocumentContext::OwnsElement(const Fileable* element) const {
    if (!element)
        return false;
    // Tested after the null check, so accept-all never admits a null element.
    if (acceptAll_)
        return true;
    const DocumentContext* recorded = element->GetDocContext();
    return recorded == this || recorded == nullptr;
}

DocumentContext::~DocumentContext() {
    ReleaseObj(actions_);
}

ActionManager* DocumentContext::EnsureActionManager() {
    if (!actions_)
        actions_ = static_cast<ActionManager*>(RetainObj(ActionManager::Create()));
    return actions_;
}

void DocumentContext::Register(Action* action) {
    if (action)
        EnsureActionManager()->Register(action);
}

void DocumentContext::Unregister(Action* action) {
    // Does not go through EnsureActionManager: without a manager nothing was registered, and none
    // should be made just to remove an action.
    if (actions_)
        actions_->Unregister(action);
}

void DocumentContext::FireBefore(ArgumentDescriptor* event) {
    if (actions_)
        actions_->FireBefore(event);
}

void DocumentContext::FireAfter(ArgumentDescriptor* event) {
    if (actions_)
        actions_->FireAfter(event);
}

void DocumentContext::FireItemsChanged(Object* item, bool inserted) {
    // Leaves before the event is built, so changes cost nothing while there is no manager.
    if (!actions_)
        return;
    // The event is held here for the length of the call. It is sent through FireBefore only,
    // although the change may already be done.
    OPtr<ItemChangesArgumentDescriptor> event(
        NewObject<ItemChangesArgumentDescriptor>(inserted ? &ItemAddedCallback : &ItemRemovedCallback, item));
    FireBefore(event.get());
}

void DocumentContext::FireItemChanged(Object* item) {
    if (!actions_)
        return;
    OPtr<ItemChangesArgumentDescriptor> event(NewObject<ItemChangesArgumentDescriptor>(&ItemChangedCallback, item));
    FireBefore(event.get());
}

void GetElementDocBounds(const Fileable* element, FixedRect* out) {
    const DocumentContext* context = element ? element->GetDocContext() : nullptr;
    if (context)
        context->GetBounds(out);
    else
        *out = kDefaultDocBounds;
}

void CheckRectInDocBounds(DocumentContext* context, const FixedRect& rect, const FixedMatrix* matrix) {
    // The mapped box is what gets compared, so a rotated rectangle can fail although its unrotated
    // form fits.
    const FixedRect box = matrix ? RectTransform(*matrix, rect) : rect;
    FixedRect bounds = kDefaultDocBounds;
    if (context)
        context->GetBounds(&bounds);
    if (box.x0 < bounds.x0 || box.y0 < bounds.y0 || box.x1 > bounds.x1 || box.y1 > bounds.y1)
        Raise(err::kOutsideDocument);
}

bool PointInElementDoc(const Fileable* element, FixedPoint point) {
    FixedRect bounds;
    GetElementDocBounds(element, &bounds);
    return FixedRectContains(bounds, point.x, point.y);
}

void AcceptAllScope::Enter(DocumentContext* context) {
    // A second Enter is ignored; it would otherwise save the true set by the first as the previous
    // value, and Leave would never clear the flag.
    if (!context || entered_)
        return;
    context_ = context;
    previous_ = context->GetAcceptAll();
    context->SetAcceptAll(true);
    entered_ = true;
}

void AcceptAllScope::Leave() {
    if (!entered_)
        return;
    // Restores the saved value rather than false, so an inner scope leaves the flag on for the
    // outer one. The context is not retained and must outlive the scope.
    context_->SetAcceptAll(previous_);
    entered_ = false;
}

}  // namespace iw
