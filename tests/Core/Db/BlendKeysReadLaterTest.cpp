// Blends read from damaged or reordered containers. A blend's key list is
// stored after the blend when the writer reaches the list first through
// another object (here the container's root holds it, and the first key's
// attribute list holds the blend), and damaged reference numbers do the
// same: when the blend's record is read its key list is still unread and
// empty. Once read, the keys must be the blend's (parented to it) and pass
// the checks a key list read first passes: only elements, and a multi-path
// blend's subpath table fitting the keys. What opens is drawn, recomputed
// and expanded; what does not is refused with 4.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "ElemTestUtil.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"

namespace iw::blend_keys_read_later_test {
namespace {

using test::F;

class BlendKeysReadLaterTest : public test::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        RegisterPrefs();
    }
};

MName* LinkKey() {
    return MNameIntern("BlendKeysLink");
}

// A composite path of two squares of side 10 at x and x + 20.
OPtr<Element> TwoSquares(double x) {
    OPtr<CompositePath> c(NewCompositePath());
    for (double left : {x, x + 20}) {
        OPtr<Path> p(test::RectPath(left, 0, left + 10, 10));
        c->InsertElem(p.get(), kAppendIndex);
    }
    return OPtr<Element>(c.get());
}

OPtr<Element> Square(double x) {
    return OPtr<Element>(test::RectPath(x, 0, x + 10, 10));
}

// A built blend of three keys with four steps per pair.
OPtr<NewBlend> ThreeKeyBlend(bool multi) {
    OPtr<NewBlend> blend(multi ? static_cast<NewBlend*>(NewMultiBlend()) : NewNewBlend());
    OPtr<MList> keys(NewMList());
    for (double x : {0.0, 100.0, 200.0})
        keys->Append((multi ? TwoSquares(x) : Square(x)).get());
    blend->InitFromList(keys.get(), nullptr);
    blend->SetShortProp(PropName(Prop::kSteps), 0, 4);
    blend->SetIntProp(PropName(Prop::kFinish), 0, 100 * kFixedOne);
    blend->SetupStartPoints(nullptr);
    blend->Rebuild();
    return blend;
}

// The container of the blend. With keysAfter, the root is a list holding
// the blend's key list and the first key's attribute list holds the blend,
// so that the blend's record comes before its key list's (checked here);
// else the root is a list holding the blend.
std::vector<uint8_t> Written(NewBlend* blend, bool keysAfter) {
    MList* keys = blend->GetKeys();
    OPtr<MList> root(NewMList());
    if (!keysAfter) {
        root->Append(blend);
        return testing::WriteContainer("KVX5", root.get());
    }
    auto* carrier = ObjectCast<Element>(keys->At(0));
    EXPECT_NE(carrier, nullptr);
    test::AttrListOf(carrier)->MDict::Set(LinkKey(), blend);
    root->Append(keys);
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    test::AttrListOf(carrier)->MDict::Remove(LinkKey());
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    std::vector<std::string> classes;
    for (const uint16_t id : table.objectClassIds)
        classes.push_back(table.Find(id) ? table.Find(id)->name : "");
    const auto blendAt = std::find(classes.begin(), classes.end(), blend->GetClassName());
    EXPECT_TRUE(blendAt < classes.end() - 2 && classes[classes.size() - 2] == keys->GetClassName())
        << "the blend's record before its key list's";
    return bytes;
}

// The blend of an opened container, its link taken apart.
OPtr<NewBlend> BlendOf(Object* opened, bool keysAfter) {
    auto* root = ObjectCast<MList>(opened);
    if (!root || root->Count() == 0)
        return nullptr;
    if (!keysAfter)
        return OPtr<NewBlend>(ObjectCast<NewBlend>(root->At(0)));
    auto* keys = ObjectCast<MList>(root->At(0));
    auto* carrier = keys && keys->Count() > 0 ? ObjectCast<Element>(keys->At(0)) : nullptr;
    if (!carrier || !carrier->GetAttrList())
        return nullptr;
    OPtr<NewBlend> blend(ObjectCast<NewBlend>(carrier->GetAttrList()->Get(LinkKey())));
    carrier->GetAttrList()->MDict::Remove(LinkKey());
    return blend;
}

// Draws the blend, recomputes it, expands it and answers what each made:
// the elements drawn and the elements of the expansion.
std::pair<int32_t, int32_t> Walk(NewBlend* blend) {
    DrawInfo info;
    blend->Draw(info);
    blend->Recompute();
    OPtr<Group> expanded = blend->ExpandToGroup();
    return {info.drawnCount, expanded->GetCount()};
}

TEST_F(BlendKeysReadLaterTest, KeysReadAfterTheirBlendAreCheckedAndParented) {
    struct Case {
        const char* label;
        bool multi;
        // Damages the blend before it is written; undone by restore.
        std::function<void(NewBlend* blend)> damage;
        std::function<void(NewBlend* blend)> restore;
        int32_t expected;
    };
    const auto nothing = [](NewBlend*) {};
    OPtr<MString> text(NewMString("not an element"));
    const Case cases[] = {
        {"blend", false, nothing, nothing, 0},
        {"multi-path blend", true, nothing, nothing, 0},
        // A subpath table that does not fit the keys is built again.
        {"multi-path blend without its subpath table", true, [](NewBlend* b) { ASSERT_TRUE(b->SetElemCount(0)); },
         nothing, 0},
        {"multi-path blend with a child twice in its order", true,
         [](NewBlend* b) { b->Records()[1].order = 0; }, nothing, 0},
        {"a string among the keys", false, [&](NewBlend* b) { b->GetKeys()->Append(text.get()); },
         [](NewBlend* b) { b->GetKeys()->RemoveAt(b->GetKeys()->Count() - 1); }, err::kBadData},
        {"a string among the keys of a multi-path blend", true,
         [&](NewBlend* b) { b->GetKeys()->Append(text.get()); },
         [](NewBlend* b) { b->GetKeys()->RemoveAt(b->GetKeys()->Count() - 1); }, err::kBadData},
    };
    for (const bool keysAfter : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.label) + (keysAfter ? ", keys stored after" : "");
            OPtr<NewBlend> blend = ThreeKeyBlend(c.multi);
            const std::pair<int32_t, int32_t> made = Walk(blend.get());
            c.damage(blend.get());
            const std::vector<uint8_t> bytes = Written(blend.get(), keysAfter);
            c.restore(blend.get());
            OPtr<Object> opened;
            EXPECT_EQ(test::RaisedCode([&] { opened = testing::ReadContainer("KVX5", bytes); }), c.expected) << label;
            if (!opened)
                continue;
            OPtr<NewBlend> back = BlendOf(opened.get(), keysAfter);
            if (!back || back->KeyCount() != 3) {
                ADD_FAILURE() << label << ": the blend and its three keys";
                continue;
            }
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(back->KeyAt(k)->GetParent(), back.get()) << label << ", key " << k;
                EXPECT_EQ(FindEnclosingBlend(back->KeyAt(k)), back.get()) << label << ", key " << k;
            }
            if (auto* multi = ObjectCast<MultiBlend>(back.get())) {
                EXPECT_TRUE(multi->SubpathTableValid()) << label;
            }
            EXPECT_EQ(Walk(back.get()), made) << label;
        }
    }
}

// Every reference to a list in a blend's container (its key list, its
// stored start and end paths) changed to none, for a blend off and on a
// path: what opens is drawn, recomputed and expanded without fault (a blend
// without a key list gets an empty one), the rest is refused with 4.
TEST_F(BlendKeysReadLaterTest, ListReferencesChangedToNone) {
    for (const uint16_t onPath : {uint16_t{0}, kBlendOnPath}) {
        OPtr<NewBlend> blend = ThreeKeyBlend(false);
        blend->SetBlendFlags(static_cast<uint16_t>(blend->GetBlendFlags() | onPath));
        const std::vector<uint8_t> saved = Written(blend.get(), false);
        const testing::ContainerTable table = testing::ReadContainerTable(saved);
        std::vector<bool> isList(table.objectClassIds.size() + 1, false);
        for (size_t i = 0; i + 1 < table.objectClassIds.size(); ++i)
            isList[i + 1] = table.Find(table.objectClassIds[i])->name == std::string(blend->GetKeys()->GetClassName());
        int opened = 0;
        for (size_t at = 12; at + 1 < table.tableOffset; ++at) {
            const uint32_t value = (uint32_t{saved[at]} << 8) | saved[at + 1];
            if (value >= isList.size() || !isList[value])
                continue;
            std::vector<uint8_t> bytes = saved;
            bytes[at] = bytes[at + 1] = 0;
            const std::string label = "number at " + std::to_string(at) + (onPath ? ", on a path" : "");
            OPtr<Object> read;
            const int32_t code = test::RaisedCode([&] { read = testing::ReadContainer("KVX5", bytes); });
            if (code != 0) {
                EXPECT_EQ(code, err::kBadData) << label;
                continue;
            }
            OPtr<NewBlend> back = BlendOf(read.get(), false);
            if (!back)
                continue;
            ++opened;
            EXPECT_NE(back->GetKeys(), nullptr) << label;
            Walk(back.get());
        }
        EXPECT_GE(opened, 3) << onPath;
    }
}

}  // namespace
}  // namespace iw::blend_keys_read_later_test
