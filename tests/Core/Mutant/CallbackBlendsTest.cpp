// Blends made through the host's callback tables: start points (leftmost on
// closed keys, clamped and corrected indexes), the step count and range, a
// rectangle key turned into its path, out-of-range step counts, the blend on
// a path and from a list, and the matrix of a child within a blend.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "DebugSinkForTests.h"
#include "support/FixedLiterals.h"
#include "text/composition/TextBlock.h"

namespace iw::callback_blends_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// The path belongs to no document; points are appended in list order after SetupTrack, so a
// position in the list is also the point index that the tests pass as a start point. The caller
// gets a raw pointer and passes it to Handle, which stores it in kept_.
Path* NewPolyPath(const std::vector<std::pair<double, double>>& points, bool closed) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
        p.SetEvenOdd(false);
        for (const auto& [x, y] : points)
            p.AppendPoint(MakeCornerPoint(F(x), F(y)));
    });
}

class CallbackBlends : public ::testing::Test {
protected:
    // The plug-in folder and the shell hooks are set before StartModletHost, so the host already
    // has them when it starts. The document is made and set as the current one after the host is
    // up.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id in the name keeps test processes that run side by side out of one
        // another's folders; a folder left under the same name is removed first.
        root_ = fs::temp_directory_path() / ("iw_cbkblends_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord*) {};
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        void* made = nullptr;
        // QueryInterface answers 0 on success and writes the interface to made. The reference it
        // hands out is given back in TearDown.
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw80Callback, &made), 0);
        iw80_ = static_cast<::IPexIw80Callback*>(made);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        mutant_test::SinkTexts().clear();
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    // Runs even when an ASSERT in SetUp stopped early, hence the null check on iw80_. The
    // interface is released while the host still runs, and the kept elements go before the
    // document and the runtime they were made under.
    void TearDown() override {
        if (iw80_)
            iw80_->vtbl->Release(iw80_);
        SetModletDebugSinkForTesting(nullptr);
        CbkEndPluginCall();
        kept_.clear();
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }

    ::ElemHandle Handle(Element* e) {
        // A plain handle would not keep the element in kept_, so the pointer is stored first. It
        // stays there until TearDown, which lets a test pass a newly made path straight into a
        // call.
        kept_.emplace_back(e);
        return reinterpret_cast<::ElemHandle>(GetElemHandle(e, false));
    }
    // Turns a handle back into the blend behind it. The tests check the result for null before
    // using it, which also covers a handle that leads to another kind of element.
    NewBlend* BlendOf(::ElemHandle h) {
        return ObjectCast<NewBlend>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "test", kCbkRead));
    }
    // The start point of key k: its only point carrying the start mark.
    static int32_t StartOf(NewBlend* blend, int32_t k) {
        // The cast checks that the key is a path; the answer itself comes from the record with the
        // same index. A key of another kind gives -2, which no row of the case table expects, so
        // it shows up as a failure.
        auto* key = ObjectCast<Path>(blend->KeyAt(k));
        if (!key)
            return -2;
        return blend->Records()[k].startPoint;
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw80Callback* iw80_ = nullptr;
    std::unique_ptr<DocMan> doc_;
    std::vector<OPtr<Element>> kept_;
};

// Two closed keys whose leftmost points are at index 2 and 1.
std::vector<std::pair<double, double>> kDiamondA = {{50, 0}, {100, 50}, {0, 60}, {40, 100}};
// The smallest x is 0 at index 2 in the first list and 200 at index 1 here. As the indexes differ,
// one shared start index for both keys would fail the test.
std::vector<std::pair<double, double>> kDiamondB = {{300, 0}, {200, 50}, {300, 100}, {350, 50}};

TEST_F(CallbackBlends, StartPointsFromIndexes) {
    struct Case {
        const char* what;
        bool closed;
        int32_t first, second;
        int32_t startA, startB;
    };
    // One negative index is enough to drop both: the first row passes 3 for the second key and
    // still expects 1, its leftmost point. On open keys an end point survives, so 3 stays 3 while
    // 2 becomes 0; with -5 beside it, even the valid 3 becomes 0.
    const Case cases[] = {
        {"negative on closed keys: leftmost points", true, -1, 3, 2, 1},
        {"as given on closed keys", true, 1, 3, 1, 3},
        {"beyond the count: the last index", true, 9, 40, 3, 3},
        {"middle of an open key: 0", false, 2, 3, 0, 3},
        {"negative on open keys: 0", false, 3, -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, Handle(NewPolyPath(kDiamondA, c.closed)), c.first,
                                                    Handle(NewPolyPath(kDiamondB, c.closed)), c.second, 5);
        ASSERT_NE(blend, nullptr);
        NewBlend* b = BlendOf(blend);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->KeyCount(), 2);
        EXPECT_EQ(StartOf(b, 0), c.startA);
        EXPECT_EQ(StartOf(b, 1), c.startB);
        EXPECT_TRUE(GetTagBool(b, tag::kChangePending));
        EXPECT_EQ(b->GetParent(), nullptr) << "not in the document";
    }
}

TEST_F(CallbackBlends, StepCountAndRange) {
    struct Case {
        int32_t asked, steps;
    };
    // Counts below one and above the limit are brought into range.
    for (const Case c : {Case{5, 5}, Case{1, 1}, Case{0, 1}, Case{-7, 1}, Case{256, 256}, Case{5000, 256}}) {
        SCOPED_TRACE(c.asked);
        ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, Handle(NewPolyPath(kDiamondA, true)), -1,
                                                    Handle(NewPolyPath(kDiamondB, true)), -1, c.asked);
        NewBlend* b = BlendOf(blend);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetSteps(), c.steps);
        // 0x640000 is 100 in 16.16 fixed point. Five steps give 6553600 / 6 = 1092266, about
        // 16.67, and the finish is 5461334, about 83.33. The division truncates, but since the
        // finish is the remainder the two always add up to exactly 100; with one step both are 50.
        const Fixed start = 0x640000 / (c.steps + 1);
        EXPECT_EQ(b->GetIntProp(PropName(Prop::kStart), 0), start);
        EXPECT_EQ(b->GetIntProp(PropName(Prop::kFinish), 0), 0x640000 - start);
    }
    ::ElemHandle five = cb_->vtbl->IWINewBlend(cb_, Handle(NewPolyPath(kDiamondA, true)), -1,
                                               Handle(NewPolyPath(kDiamondB, true)), -1, 5);
    NewBlend* b = BlendOf(five);
    EXPECT_NEAR(b->GetIntProp(PropName(Prop::kStart), 0) / 65536.0, 16.66, 0.01);
    EXPECT_NEAR(b->GetIntProp(PropName(Prop::kFinish), 0) / 65536.0, 83.33, 0.01);
    // The steps exist: the blend made with them has keys and five steps.
    OPtr<Element> step = b->MakeStep(0, 2);
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->IsKindOf(classid::kPath));
}

// Covers what happens to keys that are not two closed paths: a rectangle is converted, one open
// key opens the other as well, and an element that cannot be a key makes the call answer null.
TEST_F(CallbackBlends, KeysOfOtherKinds) {
    const PexFixedPoint tl{F(10), F(10)}, br{F(60), F(40)};
    ::ElemHandle rect = cb_->vtbl->IWINewRect(cb_, &tl, &br, 0);
    ASSERT_NE(rect, nullptr);
    ::ElemHandle diamond = Handle(NewPolyPath(kDiamondB, true));
    cb_->vtbl->IWICopyAttrs(cb_, rect, diamond);
    ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, rect, -1, diamond, -1, 3);
    NewBlend* b = BlendOf(blend);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->KeyAt(0)->IsKindOf(classid::kPath)) << "the rectangle's path equivalent";
    EXPECT_EQ(b->KeyAt(0)->GetPointCount(), 4);
    // A closed and an open key: both keys open.
    ::ElemHandle mixed = cb_->vtbl->IWINewBlend(cb_, Handle(NewPolyPath(kDiamondA, true)), 0,
                                                Handle(NewPolyPath(kDiamondB, false)), 0, 3);
    NewBlend* m = BlendOf(mixed);
    ASSERT_NE(m, nullptr);
    // Key 0 was made from a closed path, so this shows that the open partner changed it. Both
    // start indexes are 0, a valid end of an open key.
    EXPECT_FALSE(m->KeyAt(0)->IsClosed());
    EXPECT_FALSE(m->KeyAt(1)->IsClosed());
    // Not figures, or unknown handles: null.
    OPtr<TextBlock> text(NewObject<TextBlock>());
    EXPECT_EQ(cb_->vtbl->IWINewBlend(cb_, Handle(text.get()), 0, Handle(NewPolyPath(kDiamondB, true)), 0, 3),
              nullptr);
    // The text block above is a real element of the wrong kind, while this null handle leads to no
    // element at all. Both must end in a null result.
    EXPECT_EQ(cb_->vtbl->IWINewBlend(cb_, nullptr, 0, rect, 0, 3), nullptr);
}

TEST_F(CallbackBlends, OnAPathFromAListAndChildMatrices) {
    ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, Handle(NewPolyPath(kDiamondA, true)), -1,
                                                Handle(NewPolyPath(kDiamondB, true)), -1, 4);
    ASSERT_NE(blend, nullptr);
    ::ElemHandle line = Handle(NewPolyPath({{0, 300}, {600, 300}}, false));
    ::ElemHandle onPath = iw80_->vtbl->IWINewBlendOnAPath(iw80_, blend, line);
    NewBlend* p = BlendOf(onPath);
    ASSERT_NE(p, nullptr);
    // The new blend takes over the two keys and the four steps of the blend it was made from;
    // being on a path is the difference.
    EXPECT_TRUE(p->IsOnPath());
    EXPECT_EQ(p->KeyCount(), 2);
    EXPECT_EQ(p->GetSteps(), 4);
    // A key of the blend on a path has a placement along it; a key of the
    // blend off a path answers 0.
    ::ElemHandle key = Handle(p->KeyAt(1));
    PexFixedMatrix m{};
    EXPECT_EQ(iw80_->vtbl->IWINewBlendGetMatrix(iw80_, onPath, key, &m), 1);
    // The blend and the key are the same as in the call that answered 1, so the null matrix
    // pointer alone accounts for the 0.
    EXPECT_EQ(iw80_->vtbl->IWINewBlendGetMatrix(iw80_, onPath, key, nullptr), 0);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendGetMatrix(iw80_, line, key, &m), 0) << "not a blend";
    // A rectangle as the path is taken as its outline; a text block or a
    // path as the blend answers null.
    const PexFixedPoint tl{F(0), F(0)}, br{F(400), F(200)};
    EXPECT_NE(iw80_->vtbl->IWINewBlendOnAPath(iw80_, blend, cb_->vtbl->IWINewRect(cb_, &tl, &br, 0)), nullptr);
    OPtr<TextBlock> text(NewObject<TextBlock>());
    EXPECT_EQ(iw80_->vtbl->IWINewBlendOnAPath(iw80_, blend, Handle(text.get())), nullptr);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendOnAPath(iw80_, line, line), nullptr);

    // From a list: three keys, copied (the list's elements stay where they are).
    ::PexElemList list = iw80_->vtbl->IWIListCreate(iw80_);
    // Kept under a name so that the first key of the new blend can be compared with it below.
    Path* a = NewPolyPath(kDiamondA, true);
    for (Path* e : {a, NewPolyPath(kDiamondB, true), NewPolyPath({{500, 0}, {560, 0}, {560, 60}, {500, 60}}, true)})
        ASSERT_EQ(iw80_->vtbl->IWIListInsertLast(iw80_, list, Handle(e)), 0);
    ::ElemHandle fromList = iw80_->vtbl->IWINewBlendFromList(iw80_, blend, list);
    NewBlend* l = BlendOf(fromList);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->KeyCount(), 3);
    // A different pointer, together with a still having no parent, shows that the blend holds its
    // own copy and did not take the list's element.
    EXPECT_NE(l->KeyAt(0), a);
    EXPECT_EQ(a->GetParent(), nullptr);
    // The list carries no step count; the 4 comes from the blend passed beside it.
    EXPECT_EQ(l->GetSteps(), 4);
    EXPECT_EQ(iw80_->vtbl->IWINewBlendFromList(iw80_, line, list), nullptr) << "not a blend";
    // The value 1 was not handed out by IWIListCreate, so it has to be refused as a list and
    // answered with null.
    EXPECT_EQ(iw80_->vtbl->IWINewBlendFromList(iw80_, blend, reinterpret_cast<::PexElemList>(1)), nullptr);
}

}  // namespace
}  // namespace iw::callback_blends_test
