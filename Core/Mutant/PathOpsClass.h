#pragma once
// PathOpsClass: the path operations offered to the component host as a
// class of the main program's library, so that they appear in menus and toolbars the
// way plug-in items do. Its registration writes one menu entry and one
// button entry per operation; an item instance keeps the operation code
// (the entry's "IwItemRefCon") in the last four bytes of its 32 bytes of
// instance data and runs the operation on the current document when
// invoked.

#include <cstdint>

#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/PexRuntime.h"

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

// The class as one class of the main program's library, through the five
// callbacks a plug-in library exports: class information (the class's own
// record and its four interfaces, version 1), its class form (the instance
// header, then 32 bytes of instance data; the initialise hook answers 0 and
// the terminate hook does nothing), the interface objects of an instance,
// no class object, and never unloading.
PexResult PathOpsGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out);
PexResult PathOpsGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out);
PexResult PathOpsGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                              PexDestructor* destructor);
PexResult PathOpsCanUnloadNow();
PexResult PathOpsGetClassInfo(IPexCalloc* allocator, PexClassInfo** out);
// Offers the class to an open session through the main program's library
// (PexSetAppClassCallbacks); the session's answer.
PexResult RegisterPathOpsClass(PexSession* session);

// The interfaces' operations, on an instance.
class PathOpsClass {
public:
    // Writes the 26 registry entries; always 0.
    static int32_t Register(IPexCache* registry, IPexDictionary* classContext);
    // Reads "IwItemRefCon" (a 4-byte integer) into the instance's code.
    static int32_t InitFromDict(PexInstanceHeader* instance, IPexDictionary* dictionary);
    // Runs the item on the current document: 0, or kPexNotAvailable when
    // there is none. An operation's error is posted, not answered.
    static int32_t DoMenuItem(PexInstanceHeader* instance, int32_t repeat);
    // The item's icon from the script resources: 0 with the icon, or
    // kPexNotAvailable (no key for the code, or no icon).
    static int32_t GetButtonIcon(PexInstanceHeader* instance, uint32_t* iconOut);

    static int32_t GetCode(PexInstanceHeader* instance);
    static void SetCode(PexInstanceHeader* instance, int32_t code);
};

}  // namespace iw
