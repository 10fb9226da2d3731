#pragma once
// DocumentContext: how an element reaches its document. Every Fileable
// records the context current when it was made (Core/Object/DocContext.h);
// the document manager is a context, and the base answers for objects
// without a document: the full document area (-36 to 16128 points on both
// axes), no layers, no default container.
//
// Containers tell the context when they insert or remove a member (the
// items-changed event): the event is fired on the context's action bus
// (Core/Props/ActionManager.h), made on first registration.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Action;
class ActionManager;
class ArgumentDescriptor;
class DocumentContext;
class Element;
class Fileable;
class MList;
class Object;
struct DrawInfo;
struct HitRequest;

// The visitor DocumentContext::Visit hands a context to: one operation per
// kind of document, so that a caller (the menus, a panel) can act on the
// kind without testing classes. Each does nothing unless overridden.
class DocumentContextCallback {
public:
    virtual void VisitMainDocument(DocumentContext* context, void* argument);
    virtual void VisitMasterPageDocument(DocumentContext* context, void* argument);
    virtual void VisitSymbolDocument(DocumentContext* context, void* argument);

protected:
    ~DocumentContextCallback() = default;
};

class DocumentContext {
public:
    DocumentContext() = default;
    virtual ~DocumentContext();
    DocumentContext(const DocumentContext& other) : acceptAll_(other.acceptAll_) {}
    DocumentContext& operator=(const DocumentContext&) = delete;

    virtual bool IsEditable() { return true; }
    // Calls the visitor's operation for this kind of document with this
    // context and the argument: a context that is no sub-document is a
    // main document (the master-page and symbol documents override it).
    // Nothing for a null visitor.
    virtual void Visit(DocumentContextCallback* visitor, void* argument);
    virtual Object* GetDefaultContainer() { return nullptr; }
    virtual MList* GetLayers() { return nullptr; }
    // The document's area.
    virtual void GetBounds(FixedRect* out) const;
    virtual Object* GetGuidesLayer() { return nullptr; }
    virtual Object* GetOtherLayer() { return nullptr; }
    virtual bool IsSubDocument() const { return false; }
    virtual bool AcceptsElements() const { return true; }

    // False for null; true with accept-all set; otherwise true when the
    // element records this context or no context at all.
    bool OwnsElement(const Fileable* element) const;
    bool GetAcceptAll() const { return acceptAll_; }
    void SetAcceptAll(bool on) { acceptAll_ = on; }

    // The action bus: Register makes the manager on first use; the other
    // operations do nothing without one.
    ActionManager* EnsureActionManager();
    ActionManager* GetActionManager() const { return actions_; }
    void Register(Action* action);
    void Unregister(Action* action);
    void FireBefore(ArgumentDescriptor* event);
    void FireAfter(ArgumentDescriptor* event);
    // Fires the items-changed event for an inserted (true) or removed item;
    // FireItemChanged for an item changed in place.
    void FireItemsChanged(Object* item, bool inserted);
    void FireItemChanged(Object* item);

private:
    bool acceptAll_ = false;
    ActionManager* actions_ = nullptr;  // retained
};

// The owner tests of the records handed down an element walk: a drawing
// pass skips the members its document does not own, a hit search those its
// context does not own; a record that names no document owns every element.
bool OwnsElement(const DrawInfo& record, const Fileable* element);
bool OwnsElement(const HitRequest& record, const Fileable* element);

// The bounds of the element's document; the full document area without one.
void GetElementDocBounds(const Fileable* element, FixedRect* out);
// Raises 34 when the rectangle, mapped by the matrix when given (the box of
// the mapped corners), leaves the context's bounds on any side (edges
// belong to the bounds). A null context uses the full document area.
void CheckRectInDocBounds(DocumentContext* context, const FixedRect& rect, const FixedMatrix* matrix);
// Whether the point lies within the bounds of the element's document (edges
// included).
bool PointInElementDoc(const Fileable* element, FixedPoint point);

// Sets the context's accept-all flag for a stretch of work.
class AcceptAllScope {
public:
    explicit AcceptAllScope(DocumentContext* context) { Enter(context); }
    ~AcceptAllScope() { Leave(); }
    AcceptAllScope(const AcceptAllScope&) = delete;
    AcceptAllScope& operator=(const AcceptAllScope&) = delete;
    void Enter(DocumentContext* context);
    void Leave();

private:
    DocumentContext* context_ = nullptr;
    bool previous_ = false;
    bool entered_ = false;
};

}  // namespace iw
