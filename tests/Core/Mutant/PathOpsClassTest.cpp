// The path operations as a built-in component: the registry entries its
// registration writes, the typed dictionary the entries are kept in, the
// item instances and their interface objects, and invoking an item with
// and without a document.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/PathOpsClass.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"

namespace iw::pathops_class_test {
namespace {

class PathOpsClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
        RegisterPrefs();
    }
    void TearDown() override {
        SetCurrentDocMan(nullptr);
        ClearPendingErrors();
        Runtime::Get().Reset();
    }

    // An item instance of the class initialised from an entry with the code.
    static PexInstance* Item(int32_t code) {
        int32_t error = 0;
        PexInstance* instance = PexInstance::Create(PathOpsClassRecord(), &error);
        EXPECT_EQ(error, 0);
        IPexDictionary* entry = IPexDictionary::Create(6);
        entry->Put(kPexTypeInt32, &code, 4, "IwItemRefCon");
        void* out = nullptr;
        EXPECT_EQ(instance->QueryInterface(kIID_IPexInitFromDict, &out), 0);
        auto* init = static_cast<IPexInitFromDict*>(out);
        EXPECT_EQ(init->InitFromDict(entry), 0);
        init->Release();
        entry->Release();
        return instance;
    }
};

struct Seen {
    std::string iid, name, help, category;
    bool hasCategory = false;
    int32_t refCon = -1;
};

int32_t Collect(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user) {
    auto* seen = static_cast<std::vector<Seen>*>(user);
    EXPECT_TRUE(*classId == kCLSID_PathOpsClass);
    Seen s;
    s.iid = *iid == kIID_IPexIwMenuItem ? "menu" : *iid == kIID_IPexIwButtonItem ? "button" : "other";
    char text[260] = {};
    EXPECT_EQ(entry->Get(kPexTypeString, text, sizeof text, "IPex_Item_Name"), 0);
    s.name = text;
    EXPECT_EQ(entry->Get(kPexTypeString, text, sizeof text, "IPex_Item_Help"), 0);
    s.help = text;
    s.hasCategory = entry->Get(kPexTypeString, text, sizeof text, "IPex_Item_Category") == 0;
    if (s.hasCategory)
        s.category = text;
    EXPECT_EQ(entry->Get(kPexTypeInt32, &s.refCon, 4, "IwItemRefCon"), 0);
    seen->push_back(s);
    return 0;
}

TEST_F(PathOpsClassTest, RegisteringWritesThirteenMenuAndThirteenButtonEntries) {
    IPexCache* cache = IPexCache::Create();
    IPexDictionary* classDict = nullptr;
    ASSERT_EQ(cache->AddClassDictionary(&classDict), 0);
    int32_t error = 0;
    PexInstance* instance = PexInstance::Create(PathOpsClassRecord(), &error);
    void* out = nullptr;
    ASSERT_EQ(instance->QueryInterface(kIID_IPexRegister, &out), 0);
    auto* reg = static_cast<IPexRegister*>(out);
    EXPECT_EQ(reg->Register(cache, classDict), 0);
    reg->Release();
    instance->Release();

    std::vector<Seen> seen;
    cache->EnumerateRegistryEntries(Collect, &seen);
    ASSERT_EQ(seen.size(), 26u);
    // Entries go to the front: the last registered comes first.
    struct Expected {
        const char* name;
        int32_t code;
        const char* category;
    };
    const Expected order[13] = {
        {"Correct Direction", 1, "Path"}, {"Reverse Direction", 3, "Path"}, {"Remove Overlap", 4, "Path"},
        {"Simplify", 5, "Path"},          {"Blend", 0, "Create"},           {"Intersect", 2, "Combine"},
        {"Punch", 7, "Combine"},          {"Divide", 13, "Combine"},        {"Union", 8, "Combine"},
        {"Expand Stroke", 11, "Combine"}, {"Inset Path", 10, "Combine"},    {"Transparency", 9, "Combine"},
        {"Clip", 12, "Combine"},
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(order[i].name);
        const Seen& button = seen[size_t(24 - 2 * i)];
        const Seen& menu = seen[size_t(25 - 2 * i)];
        EXPECT_EQ(button.iid, "button");
        EXPECT_FALSE(button.hasCategory);
        EXPECT_EQ(menu.iid, "menu");
        EXPECT_TRUE(menu.hasCategory);
        EXPECT_EQ(menu.category, order[i].category);
        for (const Seen* s : {&menu, &button}) {
            EXPECT_EQ(s->name, order[i].name);
            EXPECT_EQ(s->help, order[i].name);
            EXPECT_EQ(s->refCon, order[i].code);
        }
    }
    cache->Release();
}

TEST_F(PathOpsClassTest, CodesWithoutAKeyFallInCategorySeven) {
    EXPECT_EQ(PathOpsKeyForCode(6), nullptr);
    EXPECT_EQ(PathOpsKeyForCode(14), nullptr);
    EXPECT_EQ(PathOpsCategoryForCode(6), 7);
    EXPECT_EQ(PathOpsCategoryForCode(99), 7);
    EXPECT_STREQ(PathOpsKeyForCode(13), "QuorlDivide");
    EXPECT_EQ(PathOpsCategoryForCode(0), 2);
}

TEST_F(PathOpsClassTest, InterfaceObjectsHoldTheirInstanceAndCountAsLive) {
    PexInstance* instance = Item(8);
    EXPECT_EQ(PathOpsClass::GetCode(instance), 8);
    // The code sits in the last four bytes of the 32 bytes of instance data.
    EXPECT_EQ(instance->DataSize(), 32u);
    EXPECT_EQ(instance->Data()[28], 8);
    EXPECT_EQ(HostLiveObjectCount(), 0);
    void* out = nullptr;
    ASSERT_EQ(instance->QueryInterface(kIID_IPexIwButtonItem, &out), 0);
    auto* button = static_cast<IPexIwButtonItem*>(out);
    EXPECT_EQ(HostLiveObjectCount(), 1);
    // QueryInterface of an interface object is the instance's.
    void* menuOut = nullptr;
    ASSERT_EQ(button->QueryInterface(kIID_IPexIwMenuItem, &menuOut), 0);
    EXPECT_EQ(HostLiveObjectCount(), 2);
    void* none = nullptr;
    EXPECT_EQ(button->QueryInterface(PexGuid{1, 2, 3, {}}, &none), kPexNoInterface);
    button->AddRef();
    EXPECT_EQ(button->Release(), 1u);
    EXPECT_EQ(button->Release(), 0u);
    EXPECT_EQ(static_cast<IPexIwMenuItem*>(menuOut)->Release(), 0u);
    EXPECT_EQ(HostLiveObjectCount(), 0);
    // Every reference the interface objects took on the instance is back.
    EXPECT_EQ(instance->Release(), 0u);
}

TEST_F(PathOpsClassTest, WithoutADocumentAnInvokeAnswersNotAvailable) {
    PexInstance* instance = Item(8);
    void* out = nullptr;
    ASSERT_EQ(instance->QueryInterface(kIID_IPexIwMenuItem, &out), 0);
    auto* menu = static_cast<IPexIwMenuItem*>(out);
    EXPECT_EQ(menu->Invoke(0), kPexNotAvailable);
    menu->Release();
    ASSERT_EQ(instance->QueryInterface(kIID_IPexIwButtonItem, &out), 0);
    auto* button = static_cast<IPexIwButtonItem*>(out);
    EXPECT_EQ(button->Invoke(1), kPexNotAvailable);
    button->Release();
    instance->Release();
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(PathOpsClassTest, AButtonWithoutKeyOrIconHasNoIcon) {
    for (int32_t code : {6, 8}) {
        PexInstance* instance = Item(code);
        void* out = nullptr;
        ASSERT_EQ(instance->QueryInterface(kIID_IPexIwButtonItem, &out), 0);
        auto* button = static_cast<IPexIwButtonItem*>(out);
        uint32_t icon = 77;
        // Code 6 has no key; no script resources are loaded here for 8.
        EXPECT_EQ(button->GetButtonIcon(&icon), kPexNotAvailable) << code;
        EXPECT_EQ(icon, 0u);
        button->Release();
        instance->Release();
    }
}

TEST_F(PathOpsClassTest, BlendFromTheMenuItemBlendsTheTwoSelectedPaths) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> selection(NewList());
    for (int i = 0; i < 2; ++i) {
        const Fixed x = i * 100 * 65536;
        OPtr<Path> path(NewRectPath(FixedRect{x, 0, x + 40 * 65536, 40 * 65536}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
        selection->Append(path.get());
    }
    doc->SetSelection(selection.get(), true);
    SetCurrentDocMan(doc.get());
    PexInstance* instance = Item(0);
    void* out = nullptr;
    ASSERT_EQ(instance->QueryInterface(kIID_IPexIwButtonItem, &out), 0);
    auto* button = static_cast<IPexIwButtonItem*>(out);
    EXPECT_EQ(button->Invoke(0), 0);
    button->Release();
    instance->Release();
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0)->GetClassId(), classid::kNewBlend);
    SetCurrentDocMan(nullptr);
}

TEST_F(PathOpsClassTest, UnionFromTheMenuItemJoinsTheSelectedPaths) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> selection(NewList());
    for (int i = 0; i < 2; ++i) {
        const Fixed x = i * 20 * 65536;
        OPtr<Path> path(NewRectPath(FixedRect{x, 0, x + 40 * 65536, 40 * 65536}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
        selection->Append(path.get());
    }
    doc->SetSelection(selection.get(), true);
    SetCurrentDocMan(doc.get());
    PexInstance* instance = Item(8);
    void* out = nullptr;
    ASSERT_EQ(instance->QueryInterface(kIID_IPexIwMenuItem, &out), 0);
    auto* menu = static_cast<IPexIwMenuItem*>(out);
    EXPECT_EQ(menu->Invoke(0), 0);
    menu->Release();
    instance->Release();
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_EQ(layer->GetCount(), 1);
    FixedRect box;
    layer->GetElem(0)->GetBBox(0, &box);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 60 * 65536);
    SetCurrentDocMan(nullptr);
}

TEST_F(PathOpsClassTest, DictionaryPutAndGetRules) {
    IPexDictionary* d = IPexDictionary::Create(0);
    int32_t v = 7;
    const std::string longKey(260, 'k');
    struct Case {
        const char* label;
        int32_t result;
        int32_t expected;
    };
    uint8_t bytes[2] = {1, 2};
    const Case cases[] = {
        {"type 0", d->Put(0, &v, 4, "a"), kPexWrongType},
        {"type 13", d->Put(13, &v, 4, "a"), kPexWrongType},
        {"empty byte block", d->Put(kPexTypeBytes, bytes, 0, "a"), kPexBufferTooSmall},
        {"string size too small", d->Put(kPexTypeString, "abc", 3, "a"), kPexBufferTooSmall},
        {"integer of 3 bytes", d->Put(kPexTypeInt32, &v, 3, "a"), kPexBufferTooSmall},
        {"key too long", d->Put(kPexTypeInt32, &v, 4, longKey.c_str()), kPexOutOfMemory},
        {"integer", d->Put(kPexTypeInt32, &v, 0, "int"), 0},
        {"string", d->Put(kPexTypeString, "abc", 0, "str"), 0},
        {"bytes", d->Put(kPexTypeBytes, bytes, 2, "bytes"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.label;
    int32_t count = 0;
    d->Count(&count);
    EXPECT_EQ(count, 3);
    char small[3];
    EXPECT_EQ(d->Get(kPexTypeString, small, sizeof small, "str"), kPexBufferTooSmall);
    EXPECT_EQ(d->Get(kPexTypeInt32, small, sizeof small, "str"), kPexWrongType);
    EXPECT_EQ(d->Get(kPexTypeInt32, &v, 4, "absent"), kPexKeyAbsent);
    uint8_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(d->TypeAndSize(&type, &size, "str"), 0);
    EXPECT_EQ(type, kPexTypeString);
    EXPECT_EQ(size, 4u);
    // A replaced value takes the new one; a sub-dictionary is held by its
    // parent alone.
    v = 9;
    EXPECT_EQ(d->Put(kPexTypeInt32, &v, 4, "int"), 0);
    int32_t read = 0;
    EXPECT_EQ(d->Get(kPexTypeInt32, &read, 4, "int"), 0);
    EXPECT_EQ(read, 9);
    IPexDictionary* sub = nullptr;
    EXPECT_EQ(d->NewSubDictionary("sub", &sub), 0);
    EXPECT_EQ(sub->Put(kPexTypeBoolean, bytes, 1, "flag"), 0);
    EXPECT_EQ(d->Remove("int"), 0);
    EXPECT_EQ(d->Remove("int"), kPexKeyAbsent);
    d->Release();
}

}  // namespace
}  // namespace iw::pathops_class_test
