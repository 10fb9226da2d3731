#pragma once
// Watcher: a manager in a document's "Watchers" list that follows what
// happens to the document's elements. Insertions and removals reach it as
// board messages (selector 18 inserted, 19 about to be removed, through
// OnSelector18 and OnSelector19); six further hooks are called directly
// by the document manager, from the end of the list to its start.

#include <cstdint>

#include "Core/Props/VeltoManager.h"

namespace iw {

class Element;

class Watcher : public VeltoManager {
    IW_OBJECT_CLASS(Watcher, classid::kWatcher)
public:
    Watcher() = default;

    // A copy to the clipboard is being built.
    virtual void CopyBegin(Object* object) { (void)object; }
    // The paster placed pasted elements.
    virtual void Pasted(Object* pasted, Object* target, bool flag) { (void)pasted, (void)target, (void)flag; }
    // An element was copied: the source and its copy; for a copy to the
    // clipboard each object of the clipboard's copy, with no second
    // element (the clipboard manager comes with CopyBegin's command).
    virtual void ElementCopied(Element* element, Element* copy) { (void)element, (void)copy; }
    // Editable copies of elements were made.
    virtual void CopiesMade(Object* copies, Object* elements) { (void)copies, (void)elements; }
    // An element changed (flags of the change).
    virtual void ElementChanged(Element* element, int32_t flags) { (void)element, (void)flags; }
    // The copy or attribute command ran.
    virtual void CopyDone(Object* object) { (void)object; }
    // A paste given a watcher argument placed the copy of a source
    // element; the argument is the paste's caller's.
    virtual void ElementPasted(Element* source, Element* copy, Object* argument) {
        (void)source, (void)copy, (void)argument;
    }
};

}  // namespace iw
