#pragma once
// IDklIterator: the class library's iterator over an ordered map of names
// to objects, in the shape of a component interface. It holds three
// positions in the map (current, first, end) and a before-first flag; it
// retains neither the map nor its values, so it must not outlive the map
// (for the font manager's families: the manager or a refresh of the fonts).
// Its reference count starts at 1; Release at 0 deletes it.

#include <map>
#include <string>

#include "Core/Object/IUnknownImpl.h"
#include "Core/Object/Object.h"

namespace iw {

// {E99115C4-2E2C-11D2-9365-00104B7341B8}
inline constexpr InterfaceId kIID_IDklIterator = {0xC4, 0x15, 0x91, 0xE9, 0x2C, 0x2E, 0xD2, 0x11,
                                                  0x93, 0x65, 0x00, 0x10, 0x4B, 0x73, 0x41, 0xB8};
inline constexpr int32_t kResultInvalidArg = static_cast<int32_t>(0x80070057u);  // E_INVALIDARG

using DklMap = std::map<std::string, OPtr<Object>>;

class IDklIterator {
public:
    virtual ~IDklIterator() = default;
    // IUnknown and IDklIterator: this iterator, counted; any other
    // identifier E_NOINTERFACE and null; a null out pointer E_INVALIDARG.
    virtual int32_t QueryInterface(const InterfaceId& iid, void** out) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t Reserved() = 0;  // E_NOTIMPL
    // Every operation with an out pointer answers E_POINTER for a null one;
    // 1 where the map is empty or the walk has nothing more.
    virtual int32_t First(Object** out) = 0;
    virtual int32_t SetCurrent(Object* value) = 0;
    virtual int32_t Last(Object** out) = 0;
    virtual int32_t Next(Object** out) = 0;
    virtual int32_t Previous(Object** out) = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t Current(Object** out) = 0;
};

// A new iterator at the first entry of map (count 1); null when memory runs out.
IDklIterator* NewDklIterator(DklMap& map);

}  // namespace iw
