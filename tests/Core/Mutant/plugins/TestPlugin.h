/* Ids and interfaces the test plug-ins and their tests share. */
#ifndef IW_TEST_PLUGIN_H
#define IW_TEST_PLUGIN_H

#include "Core/Mutant/sdk/PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class ids of the test plug-ins: {d1-7E57-0001-10..17}. */
#define TEST_CLASS_GUID(d1) {(d1), 0x7E57, 0x0001, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}

/* An item: slot 3 answers the value its library was built with, slot 4 the
 * instance's own word. */
PEX_GUID(TestIID_Item, 0x7E570001, 0, 0, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27);
/* The same form under other ids: the wildcard library's interface, another
 * library's extension of a class, and the interface a hook answers for the
 * callback object. */
PEX_GUID(TestIID_Wild, 0x7E570002, 0, 0, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27);
PEX_GUID(TestIID_Other, 0x7E570003, 0, 0, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27);
PEX_GUID(TestIID_Hooked, 0x7E570004, 0, 0, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27);

typedef struct ITestItem ITestItem;
typedef struct ITestItemVtbl {
    PEX_UNKNOWN_SLOTS(ITestItem);
    int32_t (*Value)(ITestItem* self);
    int32_t (*Word)(ITestItem* self);
} ITestItemVtbl;
struct ITestItem {
    const ITestItemVtbl* vtbl;
};

#ifdef __cplusplus
}
#endif

#endif
