#pragma once
// VMpObj: the tag dictionary with the document-object protocol of the
// objects that take part in documents without being elements (text effects,
// page records, text attribute sets). It stores nothing beyond the
// dictionary; its dependency table lives in the memory-only tag 17193.

#include "Core/Object/VDict.h"

namespace iw {

class VMpObj : public VDict {
    IW_OBJECT_CLASS(VMpObj, classid::kVMpObj)
    IW_CLONEABLE(VMpObj)
public:
    VMpObj() = default;

protected:
    VMpObj(const VMpObj& other) = default;
};

// As for VDict: the element-like text kinds are no dictionaries in memory.
template <>
inline VMpObj* ObjectCast<VMpObj>(Object* obj) {
    return obj && obj->IsKindOf(classid::kVMpObj) && !obj->IsKindOf(classid::kVElement) ? static_cast<VMpObj*>(obj)
                                                                                          : nullptr;
}
template <>
inline const VMpObj* ObjectCast<VMpObj>(const Object* obj) {
    return obj && obj->IsKindOf(classid::kVMpObj) && !obj->IsKindOf(classid::kVElement)
               ? static_cast<const VMpObj*>(obj)
               : nullptr;
}

// An empty tag set (count 0); -108 when memory runs out.
VMpObj* NewVMpObj();

}  // namespace iw
