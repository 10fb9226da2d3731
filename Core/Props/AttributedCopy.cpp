#include "Core/Props/AttributedCopy.h"

#include "Core/Object/ClassIds.h"
#include "Core/Props/MpObject.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"

namespace iw {

Object* CloneIfAttributed(Object* object, DocumentContext* target, Block* block, Object* container,
                          DocMan* docMan) {
    if (auto* mp = ObjectCast<MpObject>(object))
        return mp->Duplicate(target, block, container, docMan);
    // Text containers are Elements in memory though the class table files
    // them under the text kinds: they are copied like every element, not
    // handed back themselves (a paste would put the clipboard's own text
    // block into the document, and a second paste move it). Every element
    // is an MpObject whose Duplicate the element classes override; an
    // object of the text kind that is not one in memory stays out, as in
    // the cast to Element.
    if (object && (object->IsKindOf(classid::kElement) || object->IsKindOf(classid::kVElement)))
        if (auto* element = dynamic_cast<MpObject*>(object))
            return element->Duplicate(target, block, container, docMan);
    if (auto* list = ObjectCast<PropLst>(object))
        return list->Duplicate(target, block, container, docMan);
    if (auto* settings = ObjectCast<VMpObj>(object))
        return settings->Duplicate(target, block, container, docMan);
    return object;
}

namespace {

// The copy of a dictionary's object value: a dictionary by its own
// Duplicate, any other object as CloneIfAttributed copies it. Dictionaries
// nested in dictionaries count as nested copies (at most ten deep), so that
// a dictionary read from a damaged file that holds itself is refused
// instead of copied without end.
Object* DuplicateTagValue(Object* value, DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    if (auto* dict = ObjectCast<VDict>(value)) {
        EnterTagObjectDuplicate();
        try {
            Object* copy = dict->Duplicate(target, block, container, docMan);
            LeaveTagObjectDuplicate(false);
            return copy;
        } catch (...) {
            LeaveTagObjectDuplicate(true);
            throw;
        }
    }
    return CloneIfAttributed(value, target, block, container, docMan);
}

[[maybe_unused]] const bool g_tagValueDuplicatorInstalled = (SetVDictValueDuplicator(&DuplicateTagValue), true);

}  // namespace

}  // namespace iw
