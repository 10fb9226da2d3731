/*
 * Checks which elements an ElemTraversal reports, and in what order, for given flags, a depth
 * limit and deep nesting. Walk pushes a root and steps the current element until the stack is
 * empty, collecting an element whenever a step returns true, and the tests compare that list with
 * the expected one. The fixture offers a group of three paths; tests that need other trees build
 * their own. Stack errors arrive as an ExceptionRec with the code kTraversalStack.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/ElemTraversal.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;

using TraversalTest = ElementTest;

std::vector<Element*> Walk(Element* root, uint32_t flags, int16_t limit = kTraverseNoLimit) {
    std::vector<Element*> visited;
    ElemTraversal t(flags, limit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            visited.push_back(t.current);
    return visited;
}

class TraversalFixture : public TraversalTest {
protected:
    void SetUp() override {
        TraversalTest::SetUp();
        group = NewGroup();
        for (int i = 0; i < 3; ++i) {
            OPtr<Path> p(test::RectPath(i, 0, i + 1, 1));
            group->InsertElem(p.get(), kAppendIndex);
            paths.push_back(p.get());
        }
    }
    void TearDown() override {
        group.reset();
        TraversalTest::TearDown();
    }
    OPtr<Group> group;
    // Plain pointers: the group owns the paths, so they are valid only while it holds them.
    std::vector<Element*> paths;
};

TEST_F(TraversalFixture, FlagsChooseWhatIsVisited) {
    Element* g = group.get();
    Element *a = paths[0], *b = paths[1], *c = paths[2];
    struct Case {
        const char* label;
        uint32_t flags;
        int16_t limit;
        std::vector<Element*> expected;
    };
    // The flags add up: 2 asks for members, 1 reverses them, 0x10 leaves out the root and 0x20
    // containers. Reversing keeps the group ahead of its members.
    const Case cases[] = {
        {"members", 2, kTraverseNoLimit, {g, a, b, c}},
        {"members, root skipped", 0x12, kTraverseNoLimit, {a, b, c}},
        {"members, containers skipped", 0x22, kTraverseNoLimit, {a, b, c}},
        {"reverse", 3, kTraverseNoLimit, {g, c, b, a}},
        {"root only by limit", 2, 1, {g}},
        {"no members asked", 0, kTraverseNoLimit, {g}},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(Walk(g, cs.flags, cs.limit), cs.expected) << cs.label;
}

TEST_F(TraversalFixture, PastedInContentsNeedTheirFlag) {
    OPtr<Path> figure(test::RectPath(0, 0, 10, 10));
    figure->SetAttr(PropKey(Key::kContents), group.get());
    EXPECT_EQ(Walk(figure.get(), 2).size(), 1u);
    EXPECT_EQ(Walk(figure.get(), 6), (std::vector<Element*>{figure.get(), group.get(), paths[0], paths[1], paths[2]}));
}

TEST_F(TraversalFixture, ClipGroupsOfferTheirContentsOnlyWithFlag4) {
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> outline(test::RectPath(0, 0, 10, 10));
    // The first member serves as the outline and later ones as the clipped contents, so the order
    // of insertion matters.
    clip->InsertElem(outline.get(), kAppendIndex);
    clip->InsertElem(paths[0], kAppendIndex);
    EXPECT_EQ(Walk(clip.get(), 0x22), (std::vector<Element*>{clip.get(), outline.get()}));
    EXPECT_EQ(Walk(clip.get(), 0x26), (std::vector<Element*>{clip.get(), outline.get(), paths[0]}));
    group->InsertElem(paths[0], kAppendIndex);  // back home for tear-down
}

TEST_F(TraversalTest, ThirtyOneNestedGroupsOverflowTheStack) {
    OPtr<Group> root(NewGroup());
    Group* inner = root.get();
    // The root and 30 nested groups make 31 levels, one more than the stack takes.
    for (int i = 1; i < 31; ++i) {
        OPtr<Group> g(NewGroup());
        inner->InsertElem(g.get(), kAppendIndex);
        inner = g.get();
    }
    try {
        Walk(root.get(), 2);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kTraversalStack);
    }
    // Thirty levels are walked.
    Group* last = static_cast<Group*>(inner->GetParentElement());
    last->RemoveElem(inner);
    EXPECT_EQ(Walk(root.get(), 2).size(), 30u);
}

TEST_F(TraversalTest, PopOfAnEmptyStackIsAnError) {
    ElemTraversal t;
    try {
        t.Pop();
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kTraversalStack);
    }
}

TEST_F(TraversalTest, CompositePathsHideTheirSubpathsWith0x80) {
    OPtr<CompositePath> composite(NewCompositePath());
    OPtr<Path> a(test::RectPath(0, 0, 1, 1)), b(test::RectPath(2, 0, 3, 1)), contents(test::RectPath(0, 0, 5, 5));
    composite->InsertElem(a.get(), kAppendIndex);
    composite->InsertElem(b.get(), kAppendIndex);
    composite->SetAttr(PropKey(Key::kContents), contents.get());
    // 0x86 is 0x80 + 4 + 2, so the contents are offered and the subpaths are not. With 0x22 the
    // contents drop out, yet the composite itself is still reported, unlike a plain group.
    EXPECT_EQ(Walk(composite.get(), 0x86), (std::vector<Element*>{composite.get(), contents.get()}));
    EXPECT_EQ(Walk(composite.get(), 0x22), (std::vector<Element*>{composite.get(), a.get(), b.get()}));
}

}  // namespace
}  // namespace iw
