#pragma once
// UnkHolder: one plug-in object's interface pointer inside the host's object
// lists, held with a reference that the holder gives back when it goes. And
// IPexIwMonitorItem, the interface of a plug-in object told the name of a
// board key whose value changed.

#include <cstdint>

#include "Core/Mutant/PexRegistry.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr PexGuid kIID_IPexIwMonitorItem{0xAC50DE19, 0x0004, 0x4B86, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// The first operation after QueryInterface, AddRef and Release is told the
// key's name (a C string of at most 260 bytes with its NUL).
class IPexIwMonitorItem : public IPexUnknown {
public:
    virtual int32_t KeyChanged(const char* keyName) = 0;

protected:
    ~IPexIwMonitorItem() = default;
};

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
