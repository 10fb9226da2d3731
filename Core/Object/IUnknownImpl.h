#pragma once
// IUnknownImpl: the smallest reference-counted object in the shape of a
// component interface. The document container's filers derive from it; they
// are not Objects, are never stored and are held through CPtr.
//
// A new object has count 0: the creator holds it without a counted
// reference, and the first AddRef makes the count 1. Only the Release that
// brings a positive count to 0 destroys it.

#include <array>
#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

// A 16-byte component interface identifier.
using InterfaceId = std::array<uint8_t, 16>;

// {00000000-0000-0000-C000-000000000046}
inline constexpr InterfaceId kIID_IUnknown = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

inline constexpr int32_t kResultNoInterface = static_cast<int32_t>(0x80004002u);

class IUnknownImpl {
public:
    IUnknownImpl() = default;
    IUnknownImpl(const IUnknownImpl&) = delete;
    IUnknownImpl& operator=(const IUnknownImpl&) = delete;
    virtual ~IUnknownImpl() = default;

    // For IUnknown: stores this object in *out and answers 0 without
    // counting; any other identifier answers 0x80004002 (out untouched).
    virtual int32_t QueryInterface(const InterfaceId& iid, void** out);
    // The new count.
    virtual int32_t AddRef();
    // A count of 0 stays 0. Otherwise the count drops by 1; at 0 the deletion
    // hook runs and the object destroys itself. The new count.
    virtual int32_t Release();
    // AddRef under the name the owning pointer uses.
    int32_t Retain() { return AddRef(); }
    // Answers 1; no caller uses it.
    virtual int32_t Query1() { return 1; }
    // Called by Release just before the object deletes itself; answers 1.
    virtual int32_t OnFinalRelease() { return 1; }

    int32_t GetRefCount() const { return refCount_; }

private:
    int32_t refCount_ = 0;
};

// The counted interface pointer: taking a pointer adds a reference, letting
// go of it (reassignment, reset, destruction) releases it. The owning
// pointer of objects serves, through Retain.
template <class T>
using CPtr = OPtr<T>;

}  // namespace iw
