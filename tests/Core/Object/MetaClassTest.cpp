/*
 * Checks the class table that links ids and names to MetaClass records: lookup both ways, parent
 * chains, signatures, marks of use and sorted order. Marks and other runtime state are shared by
 * the process, so the fixture resets the runtime around each test. Some tests pin known ids and
 * texts; others scan the whole id range and derive the expected answer from the rows themselves.
 */
#include "Core/Object/MetaClass.h"

#include <gtest/gtest.h>

#include <set>

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

// Reset runs on both sides: a mark left by an earlier test cannot reach this one, and a mark set
// here does not outlive it.
class MetaClassTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(MetaClassTest, FindClassIdByStoredName) {
    struct Case {
        const char* name;
        int32_t id;
    };
    // Names match exactly, case included: "Line" is 197 but "line" is -1. An empty name is a miss
    // like any other.
    const Case cases[] = {
        {"Line", 197},        {"Rectangle", 351}, {"Object", 272},    {"Fileable", 143},
        {"MList", 234},       {"Path", 313},      {"KVXFont", 12},    {"ContourFill", 526},
        {"LineElement", -1},  {"RectFigure", -1}, {"line", -1},       {"", -1},
        {"NoSuchClass", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindClassIdByName(c.name), c.id) << c.name;
    EXPECT_EQ(FindClassByName("Nope"), nullptr);
    EXPECT_STREQ(GetClassNameById(197), "Line");
    // An id without a record gives null, and so does -1, the answer of a failed name lookup, so
    // the two lookups can be chained.
    EXPECT_EQ(GetClassNameById(238), nullptr);
    EXPECT_EQ(GetClassNameById(530), nullptr);
    EXPECT_EQ(GetClassNameById(-1), nullptr);
}

TEST_F(MetaClassTest, NewObjectByClassIdWithoutRecordRaises4) {
    for (int32_t id : {238, 530, -1, 0, 3}) {
        try {
            NewObjectByClassId(id);
            ADD_FAILURE() << "created class " << id;
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), err::kBadData) << id;
            EXPECT_EQ(e.context(), 0) << id;
        }
    }
}

TEST_F(MetaClassTest, PathKindChainAndSignatures) {
    const MetaClass* path = GetClassRecord(classid::kPath);
    ASSERT_NE(path, nullptr);
    for (int32_t id : {313, 140, 122, 256, 143, 272})
        EXPECT_TRUE(path->IsKindOf(id)) << id;
    EXPECT_FALSE(path->IsKindOf(118));
    EXPECT_EQ(path->GetFieldSignature(), "ss####ss@*Lss#####%!!##");
    EXPECT_EQ(path->GetElemSignature(), "s.Cffffff");
    // Depth counts the steps up to Object: the six ids above span five steps, so Path is at 5 and
    // Object at 0.
    EXPECT_EQ(path->GetDepth(), 5);
    EXPECT_EQ(GetClassRecord(classid::kObject)->GetDepth(), 0);
    EXPECT_EQ(GetClassRecord(classid::kFileable)->GetDepth(), 1);
}

TEST_F(MetaClassTest, HasElemsIsInherited) {
    EXPECT_TRUE(GetClassRecord(classid::kList)->HasElems());     // from MList
    EXPECT_TRUE(GetClassRecord(classid::kTString)->HasElems());  // from MList
    EXPECT_FALSE(GetClassRecord(classid::kElement)->HasElems());
    EXPECT_FALSE(GetClassRecord(classid::kObject)->HasElems());
    // Empty strings behave as no signature.
    EXPECT_EQ(GetClassRecord(classid::kOleFile)->GetFieldSignature(), "");
}

TEST_F(MetaClassTest, MarkingAContainerOfPathsStopsAtFileable) {
    ClearClassUsed();
    GetClassRecord(classid::kPath)->SetInUse(true);
    // Only Path is marked by hand. Marking Fileable then also marks the classes between the two
    // (140, 122, 256), while Object (272), above Fileable, stays unmarked.
    MarkClassUsed(classid::kFileable);
    std::set<int32_t> marked;
    for (int32_t id = 0; id < kClassTableSize; ++id)
        if (const MetaClass* r = GetClassRecord(id); r && r->IsInUse())
            marked.insert(id);
    EXPECT_EQ(marked, (std::set<int32_t>{313, 140, 122, 256, 143}));
    ClearClassUsed();
    EXPECT_FALSE(GetClassRecord(classid::kPath)->IsInUse());
}

TEST_F(MetaClassTest, ResetClearsMarks) {
    GetClassRecord(classid::kPath)->SetInUse(true);
    Runtime::Get().Reset();
    EXPECT_FALSE(GetClassRecord(classid::kPath)->IsInUse());
}

TEST_F(MetaClassTest, SortedTableListsParentsFirst) {
    SortClassTable();
    const auto& sorted = GetSortedClassTable();
    // A fatal check, because front() on an empty table would be undefined.
    ASSERT_FALSE(sorted.empty());
    EXPECT_STREQ(sorted.front()->name, "Object");
    std::set<int32_t> seen;
    size_t registered = 0;
    for (const MetaClass* r : sorted) {
        if (const MetaClass* parent = r->Parent()) {
            EXPECT_TRUE(seen.count(parent->classId)) << r->name << " before its parent";
        }
        // Inserted only after the parent check, so a row that named itself as its parent would
        // fail too.
        seen.insert(r->classId);
    }
    for (int32_t id = 0; id < kClassTableSize; ++id)
        registered += GetClassRecord(id) != nullptr;
    // The order check alone would pass on a table holding just Object; comparing the counts shows
    // rows that were left out.
    EXPECT_EQ(sorted.size(), registered);
}

TEST_F(MetaClassTest, EveryRowIsConsistent) {
    std::set<std::string> names;
    for (int32_t id = 0; id < kClassTableSize; ++id) {
        const MetaClass* r = GetClassRecord(id);
        if (!r)
            continue;
        EXPECT_EQ(r->classId, id);
        // insert().second is false for a name already present. A name lookup returns one id, so
        // two rows cannot share a name.
        EXPECT_TRUE(names.insert(r->name).second) << "duplicate name " << r->name;
        EXPECT_TRUE(r->IsKindOf(classid::kObject)) << r->name << " does not reach Object";
    }
    // Ids that classes answer without a record stay empty.
    for (int32_t id : {classid::kMPath, classid::kTempImage, classid::kEMFWrt,
                       classid::kEdgeWrt, classid::kTBarMonitor})
        EXPECT_EQ(GetClassRecord(id), nullptr) << id;
}

TEST_F(MetaClassTest, KindAndElementAnswersMatchTheParentWalk) {
    // Every pair of ids (outside ones included) against a walk up the
    // parents; a copy of a row, which is not the table's own, walks too.
    for (int32_t id = 0; id < kClassTableSize; ++id) {
        const MetaClass* r = GetClassRecord(id);
        if (!r)
            continue;
        // The walk starts at the row itself, so a class counts among its own ancestors, as
        // IsKindOf must answer.
        std::set<int32_t> ancestors;
        bool elems = false;
        for (const MetaClass* a = r; a; a = a->Parent()) {
            ancestors.insert(a->classId);
            elems = elems || a->elemSignature != nullptr;
        }
        EXPECT_EQ(r->HasElems(), elems) << r->name;
        const MetaClass copy = *r;
        // Two ids beyond each end of the table are asked as well; no walk contains them, so the
        // answer must be false.
        for (int32_t other = -2; other < kClassTableSize + 2; ++other) {
            ASSERT_EQ(r->IsKindOf(other), ancestors.count(other) == 1) << r->name << " " << other;
            ASSERT_EQ(copy.IsKindOf(other), ancestors.count(other) == 1) << r->name << " " << other;
        }
        EXPECT_EQ(copy.HasElems(), elems) << r->name;
    }
}

}  // namespace
}  // namespace iw
