/*
 * Sorts registered objects into two lists made on demand and holds a reference to each list until
 * its own destruction.
 */
#include "Core/Object/InstanceListHolder.h"

#include "Core/Object/MList.h"

namespace iw {

InstanceListHolder::~InstanceListHolder() {
    ReleaseObj(imports_);
    ReleaseObj(texts_);
}

void InstanceListHolder::Register(Object* object) {
    if (!object)
        return;
    MList** list = nullptr;
    // Tested first, so an object of both kinds would go to this list alone.
    if (object->IsKindOf(classid::kImport))
        list = &imports_;
    else if (object->IsKindOf(classid::kTextFormatter))
        list = &texts_;
    else
        return;
    if (!*list)
        *list = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
    (*list)->Append(object);
}

MList* InstanceListHolder::GetList(int32_t kind) const {
    // Ids are compared exactly; a derived class's id answers null.
    if (kind == classid::kImport)
        return imports_;
    if (kind == classid::kTextFormatter)
        return texts_;
    return nullptr;
}

InstanceListHolder* NewInstanceListHolder() {
    return new InstanceListHolder();
}

}  // namespace iw
