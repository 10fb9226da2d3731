// A list whose member list is stored after the list itself: the writer puts
// it there when the member list is reached first through another object
// (here the container's root holds it, and a member's attribute list holds
// the list), and damaged reference numbers do the same. When the list's own
// record is read, its member list is still unread and empty; what it holds
// once read must pass the checks a member list read first passes (only
// elements, each once, none leading back, a composite's point limit), and
// its members are parented to the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"
#include "support/FixedLiterals.h"

namespace iw::member_list_read_later_test {
namespace {

using testlit::F;

class MemberListReadLaterTest : public testing::PropListModelTest {};

// The key under which the first member's attribute list holds the list.
MName* LinkKey() {
    return MNameIntern("MemberListLink");
}

// The container of a root list that holds the list's member list, whose
// first member's attribute list holds the list: the list's record comes
// before its member list's. extraAhead also makes the root an object
// referred to ahead of its record (the first member's attribute list holds
// it too). withString puts a string in the member list's last place, which
// the writer cannot write (it parents the members of the lists it
// collects): a path written there is turned into a string the first
// member's attribute list holds by changing the member list's last
// reference number. The links are taken apart again once written.
std::vector<uint8_t> WrittenWithMembersAfter(ElemList* list, bool extraAhead, bool withString = false) {
    MList* members = list->GetElems();
    auto* carrier = static_cast<Element*>(members->At(0));
    OPtr<MList> root(NewMList());
    root->Append(members);
    test::AttrListOf(carrier)->MDict::Set(LinkKey(), list);
    MName* rootKey = MNameIntern("MemberListRoot");
    MName* textKey = MNameIntern("MemberListText");
    if (extraAhead)
        test::AttrListOf(carrier)->MDict::Set(rootKey, root.get());
    OPtr<Path> placeholder(NewPath());
    OPtr<MString> text(NewMString("not an element"));
    if (withString) {
        members->Append(placeholder.get());
        test::AttrListOf(carrier)->MDict::Set(textKey, text.get());
    }
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    test::AttrListOf(carrier)->MDict::Remove(LinkKey());
    test::AttrListOf(carrier)->MDict::Remove(rootKey);
    test::AttrListOf(carrier)->MDict::Remove(textKey);
    if (withString)
        members->RemoveAt(members->Count() - 1);
    // The fixture is what it says: a record of the list's class comes
    // before the member list's, which is the last but the root's.
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    std::vector<std::string> classes;
    for (const uint16_t id : table.objectClassIds)
        classes.push_back(table.Find(id) ? table.Find(id)->name : "");
    const auto count = static_cast<uint32_t>(classes.size());
    const auto listAt = std::find(classes.begin(), classes.end(), list->GetClassName());
    EXPECT_TRUE(listAt < classes.end() - 2 && classes[count - 2] == members->GetClassName())
        << list->GetClassName();
    if (withString) {
        // The root's record (an element count, four counters, a class and
        // its one entry, two bytes each) ends the object area; before it
        // ends the member list's, with the number of the path, whose record
        // comes just before the member list's.
        const size_t last = table.tableOffset - 14 - 2;
        EXPECT_EQ((uint32_t{bytes[last]} << 8) | bytes[last + 1], count - 2);
        EXPECT_EQ(std::count(classes.begin(), classes.end(), text->GetClassName()), 1);
        const auto textNumber =
            static_cast<uint32_t>(std::find(classes.begin(), classes.end(), text->GetClassName()) - classes.begin()) + 1;
        bytes[last] = static_cast<uint8_t>(textNumber >> 8);
        bytes[last + 1] = static_cast<uint8_t>(textNumber);
    }
    return bytes;
}

// Takes apart the links of an opened container so that it can go; the list
// the first member's attribute list held (null when there is none).
OPtr<ElemList> Unlink(Object* opened) {
    auto* root = ObjectCast<MList>(opened);
    auto* members = root && root->Count() > 0 ? ObjectCast<MList>(root->At(0)) : nullptr;
    auto* carrier = members && members->Count() > 0 ? ObjectCast<Element>(members->At(0)) : nullptr;
    if (!carrier || !carrier->GetAttrList())
        return nullptr;
    OPtr<ElemList> list(ObjectCast<ElemList>(carrier->GetAttrList()->Get(LinkKey())));
    carrier->GetAttrList()->MDict::Remove(LinkKey());
    carrier->GetAttrList()->MDict::Remove(MNameIntern("MemberListRoot"));
    return list;
}

OPtr<Group> SixRectangles() {
    OPtr<Group> g(NewGroup());
    for (int i = 0; i < 6; ++i) {
        OPtr<Path> p(NewRectPath(FixedRect{F(10 * i), 0, F(10 * i + 5), F(5)}));
        g->InsertElem(p.get(), kAppendIndex);
    }
    return g;
}

TEST_F(MemberListReadLaterTest, MembersReadAfterTheirListAreCheckedAndParented) {
    struct Case {
        const char* label;
        // Adds what the member list is to hold beyond six rectangles; the
        // objects added are kept in held.
        std::function<void(Group* g, std::vector<OPtr<Object>>& held)> add;
        bool withString;
        int32_t expected;
    };
    const auto nothing = [](Group*, std::vector<OPtr<Object>>&) {};
    const Case cases[] = {
        {"elements only", nothing, false, 0},
        {"a string among the members", nothing, true, err::kBadData},
        {"the list among its own members", [](Group* g, std::vector<OPtr<Object>>&) { g->GetElems()->Append(g); },
         false, err::kBadData},
        {"a member twice",
         [](Group* g, std::vector<OPtr<Object>>&) { g->GetElems()->Append(g->GetElems()->At(2)); }, false,
         err::kBadData},
        {"a group among the members holding the list",
         [](Group* g, std::vector<OPtr<Object>>& held) {
             OPtr<Group> inner(NewGroup());
             inner->GetElems()->Append(g);
             g->GetElems()->Append(inner.get());
             held.emplace_back(inner.get());
         },
         false, err::kBadData},
    };
    for (const bool extraAhead : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.label) + (extraAhead ? ", root read ahead" : "");
            OPtr<Group> g = SixRectangles();
            std::vector<OPtr<Object>> held;
            c.add(g.get(), held);
            const std::vector<uint8_t> bytes = WrittenWithMembersAfter(g.get(), extraAhead, c.withString);
            // Undo the additions so that the objects can go.
            while (g->GetElems()->Count() > 6)
                g->GetElems()->RemoveAt(6);
            for (OPtr<Object>& object : held)
                if (auto* inner = ObjectCast<Group>(object.get()))
                    inner->GetElems()->RemoveAll();
            OPtr<Object> opened;
            EXPECT_EQ(test::RaisedCode([&] { opened = testing::ReadContainer("KVX5", bytes); }), c.expected) << label;
            if (!opened)
                continue;
            OPtr<ElemList> list = Unlink(opened.get());
            ASSERT_NE(list.get(), nullptr) << label;
            ASSERT_EQ(list->GetCount(), 6) << label;
            for (int16_t i = 0; i < 6; ++i)
                EXPECT_EQ(list->GetElem(i)->GetParent(), list.get()) << label << ", member " << i;
        }
    }
}

// A refused read that stops while the list's check still waits (the root,
// referred to ahead, is damaged): the list that holds a string is released
// without being taken for a tree of elements.
TEST_F(MemberListReadLaterTest, AReadRefusedBeforeTheCheckReleasesTheList) {
    for (const bool withString : {false, true}) {
        OPtr<Group> g = SixRectangles();
        std::vector<uint8_t> bytes = WrittenWithMembersAfter(g.get(), true, withString);
        // The root's record ends the object area with its one entry, the
        // member list's number: a number beyond the table refuses it.
        const testing::ContainerTable table = testing::ReadContainerTable(bytes);
        const auto beyond = static_cast<uint32_t>(table.objectClassIds.size() + 1);
        bytes[table.tableOffset - 2] = static_cast<uint8_t>(beyond >> 8);
        bytes[table.tableOffset - 1] = static_cast<uint8_t>(beyond);
        EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", bytes); }), err::kBadData) << withString;
    }
}

// Two paths of pointsEach points and four of none, put into the composite
// without the point check.
OPtr<CompositePath> BigComposite(int pointsEach) {
    OPtr<CompositePath> composite(NewCompositePath());
    for (int piece = 0; piece < 6; ++piece) {
        OPtr<Path> p(NewPath());
        const int n = piece >= 4 ? pointsEach : 0;
        p->ReservePoints(static_cast<int16_t>(n));
        for (int i = 0; i < n; ++i)
            p->AppendPoint(MakeCornerPoint(F(i % 500), F(piece * 600 + i / 500)));
        composite->GetElems()->Append(p.get());
        p->SetParent(composite.get());
    }
    return composite;
}

TEST_F(MemberListReadLaterTest, CompositesReadBeforeTheirMembersKeepThePointLimit) {
    struct Case {
        int pointsEach;
        int32_t expected;
    };
    for (const Case& c : {Case{16000, 0}, Case{16001, err::kBadData}}) {
        OPtr<CompositePath> composite = BigComposite(c.pointsEach);
        const std::vector<uint8_t> bytes = WrittenWithMembersAfter(composite.get(), false);
        OPtr<Object> opened;
        EXPECT_EQ(test::RaisedCode([&] { opened = testing::ReadContainer("KVX5", bytes); }), c.expected) << c.pointsEach;
        if (opened) {
            OPtr<ElemList> list = Unlink(opened.get());
            auto* composite = ObjectCast<CompositePath>(list.get());
            ASSERT_NE(composite, nullptr);
            EXPECT_EQ(composite->GetPointCount(), 2 * c.pointsEach);
        }
    }
}

}  // namespace
}  // namespace iw::member_list_read_later_test
