#pragma once
// PathOpsClass: the path operations offered to the component host as a
// built-in component class, so that they appear in menus and toolbars the
// way plug-in items do. Its registration writes one menu entry and one
// button entry per operation; an item instance keeps the operation code
// (the entry's "IwItemRefCon") in the last four bytes of its 32 bytes of
// instance data and runs the operation on the current document when
// invoked.

#include <cstdint>

#include "Core/Mutant/PexRegistry.h"

namespace iw {

// {AB96F26D-31FE-223D-7095-080007160DC3}
inline constexpr PexGuid kCLSID_PathOpsClass{0xAB96F26D, 0x31FE, 0x223D, {0x70, 0x95, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr int32_t kPathOpsClassVersion = 1;
inline constexpr uint32_t kPathOpsInstanceSize = 32;
inline constexpr int32_t kPathOpsItemCount = 13;

// One item: its key (also the name of its string list: string 0 the name,
// string 1 the help), its operation code and its standard category.
struct PathOpsItem {
    const char* key;
    int32_t code;
    int32_t category;
};
// The items in registration order.
const PathOpsItem* PathOpsItems();
// The key of an operation code; null for a code without one.
const char* PathOpsKeyForCode(int32_t code);
// The category of an operation code: 7 for a code without a key.
int32_t PathOpsCategoryForCode(int32_t code);

// The class-table record the host creates instances from.
const PexClassRecord& PathOpsClassRecord();

// The interfaces' operations, on an instance.
class PathOpsClass {
public:
    // Writes the 26 registry entries; always 0.
    static int32_t Register(IPexCache* registry, IPexDictionary* classContext);
    // Reads "IwItemRefCon" (a 4-byte integer) into the instance's code.
    static int32_t InitFromDict(PexInstance* instance, IPexDictionary* dictionary);
    // Runs the item on the current document: 0, or kPexNotAvailable when
    // there is none. An operation's error is posted, not answered.
    static int32_t DoMenuItem(PexInstance* instance, int32_t repeat);
    // The item's icon from the script resources: 0 with the icon, or
    // kPexNotAvailable (no key for the code, or no icon).
    static int32_t GetButtonIcon(PexInstance* instance, uint32_t* iconOut);

    static int32_t GetCode(PexInstance* instance);
    static void SetCode(PexInstance* instance, int32_t code);
};

// The interfaces, in their slot order after QueryInterface, AddRef and
// Release.
class IPexRegister : public IPexUnknown {
public:
    virtual int32_t Register(IPexCache* registry, IPexDictionary* classContext) = 0;

protected:
    ~IPexRegister() = default;
};
class IPexIwMenuItem : public IPexUnknown {
public:
    virtual int32_t Invoke(int32_t repeat) = 0;

protected:
    ~IPexIwMenuItem() = default;
};
class IPexIwButtonItem : public IPexUnknown {
public:
    virtual int32_t Invoke(int32_t repeat) = 0;
    virtual int32_t GetButtonIcon(uint32_t* iconOut) = 0;

protected:
    ~IPexIwButtonItem() = default;
};
class IPexInitFromDict : public IPexUnknown {
public:
    virtual int32_t InitFromDict(IPexDictionary* dictionary) = 0;

protected:
    ~IPexInitFromDict() = default;
};

}  // namespace iw
