// The component registry and its components as objects of the runtime:
// their class records, the registry's one reference to each component, a
// copy that copies every field, and the registry made again after the
// runtime is reset.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"

namespace iw::component_objects_test {
namespace {

TEST(ComponentObjects, TheRegistryAndItsComponentsAreObjectsOfTheirClasses) {
    Runtime::Get().Reset();
    CComponentRegistry& registry = GetComponentRegistry();
    EXPECT_EQ(&registry, &GetComponentRegistry()) << "one per process";
    struct {
        const Object* object;
        int32_t id;
        const char* name;
    } cases[] = {{&registry, 493, "CComponentRegistry"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.object->GetClassId(), c.id) << c.name;
        ASSERT_NE(c.object->GetMetaClass(), nullptr) << c.name;
        EXPECT_STREQ(c.object->GetMetaClass()->name, c.name);
        EXPECT_TRUE(c.object->GetMetaClass()->IsKindOf(classid::kObject)) << c.name;
    }

    CComponent made;
    made.name = "Sample Tool";
    made.itemIid = kIID_IPexIwToolItem;
    made.classId = PexGuid{0x1234, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
    made.present = false;
    CComponent* stored = registry.Add(made);
    ASSERT_NE(stored, &made) << "the registry keeps a copy";
    EXPECT_EQ(stored->GetClassId(), classid::kCComponent);
    EXPECT_STREQ(stored->GetMetaClass()->name, "CComponent");
    EXPECT_EQ(stored->GetRefCount(), 1) << "retained by the registry alone";
    EXPECT_EQ(stored->commandId, 10500);
    EXPECT_EQ(stored->name, "Sample Tool");
    EXPECT_EQ(stored->itemIid, kIID_IPexIwToolItem);
    EXPECT_EQ(stored->classId, made.classId);
    EXPECT_FALSE(stored->present);
    EXPECT_EQ(registry.FindByKey(10500), stored);

    // A copy copies every field and starts with no reference.
    const CComponent copy(*stored);
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_EQ(copy.commandId, 10500);
    EXPECT_EQ(copy.name, stored->name);
    EXPECT_EQ(copy.itemIid, stored->itemIid);
    EXPECT_EQ(copy.classId, stored->classId);
    EXPECT_EQ(copy.entry, stored->entry);
    EXPECT_EQ(copy.present, stored->present);

    // The registry goes with the runtime and is made again on first use.
    Runtime::Get().Reset();
    CComponentRegistry& again = GetComponentRegistry();
    EXPECT_EQ(again.Count(), 0u);
    EXPECT_EQ(again.NextKey(), 10500);
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::component_objects_test
