#pragma once
// UnkHolder: one plug-in object's interface pointer inside the host's object
// lists, held with a reference that the holder gives back when it goes. And
// IPexIwMonitorItem, the interface of a plug-in object told the name of a
// board key whose value changed.

#include <cstdint>

#include "Core/Mutant/PexRegistry.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

// IPexIwMonitorItem and its id are those of sdk/PexSdk.h (the table) and
// PexRegistry.h (kIID_IPexIwMonitorItem).

class UnkHolder : public Object {
    IW_OBJECT_CLASS(UnkHolder, classid::kUnkHolder)
public:
    UnkHolder() = default;
    // Releases the held pointer; an error raised by that release is
    // swallowed.
    ~UnkHolder() override;
    UnkHolder(const UnkHolder&) = delete;
    UnkHolder& operator=(const UnkHolder&) = delete;

    // Holds the pointer with a reference of its own (AddRef); the one held
    // before is released.
    void Hold(IPexUnknown* unknown);
    IPexUnknown* GetUnknown() const { return unknown_; }

private:
    IPexUnknown* unknown_ = nullptr;
};

// -108 when memory runs out.
UnkHolder* NewUnkHolder(IPexUnknown* unknown);

}  // namespace iw
