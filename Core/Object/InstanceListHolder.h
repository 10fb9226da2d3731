#pragma once
// InstanceListHolder: collects the placed graphics and the text containers
// met while one container is read, so that the root can finish them once
// the whole graph exists (ReadComplete). Objects register themselves through
// the field stream's RegisterInstance.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MList;

class InstanceListHolder : public Object {
public:
    InstanceListHolder() = default;
    ~InstanceListHolder() override;

    // A placed graphic (kind of Import, 181) goes to the first list, a text
    // container (kind of TextFormatter, 409) to the second; null and any
    // other object are ignored. Each list is created on first use (-108 when
    // memory runs out).
    void Register(Object* object);
    // The list for kind 181 or 409; null for any other kind or while nothing
    // of that kind was registered.
    MList* GetList(int32_t kind) const;

private:
    MList* imports_ = nullptr;  // retained
    MList* texts_ = nullptr;    // retained
};

// A new empty holder (count 0); -108 when memory runs out.
InstanceListHolder* NewInstanceListHolder();

}  // namespace iw
