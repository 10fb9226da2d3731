/*
 * Exercises groups, clipping groups and the relinking of a group's members through small scenes of
 * squares built in memory. Each test builds a group with a fixture helper, does one operation on
 * it and reads back boxes, attributes, parents or hits. Where an edit goes through an AssocCmd,
 * the tests look at the copy that the command holds for an object. The relinking test works
 * differently: it builds two equal random scenes from one seed, runs RelinkChildren on one and a
 * plain reference loop on the other, and compares call logs, parents, entries and holes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Xform.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"
#include "ElemTestUtil.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;
using test::R;

class GroupTest : public test::PortTest {
protected:
    // A group of n unit-spaced 10-point squares.
    Group* Squares(int n, Group* into = nullptr) {
        // Square i covers x from 20i to 20i + 10, so Squares(3) gives 0-10, 20-30 and 40-50 with
        // gaps of 10. The pointer comes back raw, and the tests put it straight into an OPtr. The
        // local OPtr of each path ends with its loop turn, so from then on the member lives
        // through the group.
        Group* g = into ? into : NewGroup();
        for (int i = 0; i < n; ++i) {
            OPtr<Path> p(test::RectPath(20 * i, 0, 20 * i + 10, 10));
            g->InsertElem(p.get(), kAppendIndex);
        }
        return g;
    }
};

// With no members the box is inside out, its low edge above its high edge, so joining it with a
// real box would give just that box. The two calls use different extremes, 32000 and 32767, so
// code that tests for an empty box has to know which call produced it.
TEST_F(GroupTest, EmptyListBounds) {
    OPtr<Group> g(NewGroup());
    FixedRect b;
    g->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(b.x0, F(32000));
    EXPECT_EQ(b.x1, F(-32000));
    g->GetBoundsUntransformed(&b);
    EXPECT_EQ(b.x0, F(32767));
    EXPECT_EQ(b.y1, F(-32767));
}

// The element is still in the list at index 0 when it is inserted at index 1. The insert must
// neither add a second entry nor move the first: the count stays 2, the element stays at 0, and
// only the parent cleared beforehand is set again.
TEST_F(GroupTest, InsertingAMemberAgainOnlyReparents) {
    OPtr<Group> g(Squares(2));
    Element* first = g->GetElem(0);
    first->SetParent(nullptr);
    g->InsertElem(first, 1);
    EXPECT_EQ(g->GetCount(), 2);
    EXPECT_EQ(g->GetElem(0), first);
    EXPECT_EQ(first->GetParent(), g.get());
}

// A group passes an attribute on instead of keeping it: both members hold the very same fill
// object, compared by pointer, while HasAttr on the group itself stays false.
TEST_F(GroupTest, SetAttrReachesTheMembers) {
    OPtr<Group> g(Squares(2));
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    g->SetAttr(PropKey(Key::kFill), red.get());
    EXPECT_EQ(g->GetElem(0)->GetAttr(PropKey(Key::kFill)), red.get());
    EXPECT_EQ(g->GetElem(1)->GetAttr(PropKey(Key::kFill)), red.get());
    EXPECT_FALSE(g->HasAttr(PropKey(Key::kFill), nullptr));
}

// One colour is reported only when the members agree. With different fills the answer is a shared
// marker object, recognised by its address, so callers must compare with it before using the
// result as a colour. Once both members have the red fill, the answer is that fill's own colour
// object.
TEST_F(GroupTest, MixedColoursAreMultiValued) {
    OPtr<Group> g(Squares(2));
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> blue(test::Fill(65535, 0, 0, 0));
    test::SetFill(g->GetElem(0), red.get());
    test::SetFill(g->GetElem(1), blue.get());
    Object* color = nullptr;
    g->AccessColor(1, &color, true);
    EXPECT_EQ(color, MultiValuedMarker());
    test::SetFill(g->GetElem(1), red.get());
    g->AccessColor(1, &color, true);
    EXPECT_EQ(color, red->GetColor());
}

// No transform happens between on and off, so there is nothing to write into the members, and
// switching the property must not shift them by itself.
TEST_F(GroupTest, TransformAsUnitOnAndOffLeavesMembersAlone) {
    OPtr<Group> g(Squares(1));
    FixedRect before, after;
    g->GetElem(0)->GetBBoxXformed(false, nullptr, &before);
    g->SetShortProp(PropName(Prop::kXformAsUnit), 0, 1);
    EXPECT_EQ(g->GetShortProp(PropName(Prop::kXformAsUnit), 0), 1);
    g->SetShortProp(PropName(Prop::kXformAsUnit), 0, 0);
    EXPECT_EQ(g->GetShortProp(PropName(Prop::kXformAsUnit), 0), 0);
    g->GetElem(0)->GetBBoxXformed(false, nullptr, &after);
    EXPECT_EQ(before.x0, after.x0);
    EXPECT_EQ(before.y1, after.y1);
}

// While the property is on, a move is kept in the group's own matrix. The member's box still
// starts at 0, the group's box starts at 100, and the member's matrix to the page takes (0, 0) to
// (100, 50). Switching the property off writes the matrix into the members, so the member's own
// box then starts at 100.
TEST_F(GroupTest, OwnTransformCollectsMovesAndBakesIn) {
    OPtr<Group> g(Squares(1));
    g->SetShortProp(PropName(Prop::kXformAsUnit), 0, 1);
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(100), F(50));
    g->Transform(move, kPartWhole, 0);
    FixedRect box;
    g->GetElem(0)->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, 0);  // members untouched
    g->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(100));  // the group's matrix applies on top
    FixedMatrix toPage;
    g->GetElem(0)->GetMatrix(&toPage, nullptr, false);
    EXPECT_EQ(MtxTransformPoint(toPage, 0, 0), (FixedPoint{F(100), F(50)}));
    g->SetShortProp(PropName(Prop::kXformAsUnit), 0, 0);
    g->GetElem(0)->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, F(100));
}

TEST_F(GroupTest, SingularTransformsAreRefused) {
    OPtr<Group> g(Squares(1));
    FixedMatrix flat;
    // Scaling y by 0 flattens everything onto a line, so the matrix has no inverse, which picking
    // inside a transformed group relies on.
    MtxSetScale(flat, F(2), 0);
    EXPECT_FALSE(g->ReplaceTransform(&flat));
    EXPECT_EQ(g->GetXform(), nullptr);
    FixedMatrix rotate;
    MtxSetRotate(rotate, F(30));
    EXPECT_TRUE(g->ReplaceTransform(&rotate));
    // The second half is evaluated only if the call returns true, so this line by itself would
    // accept a replacement that left d nonzero. The check of b below settles it: b is nonzero for
    // a 30 degree rotation and 0 for the flat scale, so equality shows that the rotation is still
    // in place.
    EXPECT_FALSE(g->ReplaceTransform(&flat) && g->GetXform()->GetMatrix().d == 0);
    FixedMatrix kept;
    g->GetTransform(&kept);
    EXPECT_EQ(kept.b, rotate.b);
}

TEST_F(GroupTest, RotatedGroupsPickThroughTheirInverse) {
    OPtr<Group> g(NewGroup());
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(p.get(), fill.get());
    g->InsertElem(p.get(), kAppendIndex);
    FixedMatrix rotate;
    MtxSetRotate(rotate, F(90));
    g->ReplaceTransform(&rotate);
    // (5, 5) turned a quarter is (-5, 5) on the page.
    HitRequest inside = MakeHitRequest(F(-5), F(5), F(1));
    int16_t status = 0;
    EXPECT_EQ(g->FindHit(inside, false, 2, nullptr, &status), p.get());
    // The inverse quarter turn takes (x, y) to (y, -x). The first point, (-5, 5), goes back to (5,
    // 5), inside the square; this one goes back to (5, -5), five points outside it. A search that
    // skipped the inverse would get both answers the wrong way round.
    HitRequest outside = MakeHitRequest(F(5), F(5), F(1));
    EXPECT_EQ(g->FindHit(outside, false, 2, nullptr, &status), nullptr);
}

// The lock must not stop the copying of members, and it must carry over to the copy. The members
// are new elements whose parent is the duplicate; if they kept the source group as parent, later
// edits would go to the wrong group.
TEST_F(GroupTest, DuplicateOfALockedGroupStaysLocked) {
    OPtr<Group> g(Squares(2));
    g->SetLocked(true);
    OPtr<Object> copy(g->Duplicate(nullptr, nullptr, nullptr, nullptr));
    auto* dup = ObjectCast<Group>(copy.get());
    EXPECT_TRUE(dup->GetFlags() & kElemLocked);
    EXPECT_EQ(dup->GetCount(), 2);
    EXPECT_NE(dup->GetElem(0), g->GetElem(0));
    EXPECT_EQ(dup->GetElem(0)->GetParent(), dup);
}

TEST_F(GroupTest, RemovingTheLastMemberThroughACommandRemovesTheGroup) {
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    OPtr<Group> g(Squares(1));
    layer->InsertElem(g.get(), kAppendIndex);
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    // The removal is made on the command's copy of the group, which is why the count of 0 is read
    // from the object that Lookup returns and not from g.
    g->RemoveChildViaCommand(cmd.get(), g->GetElem(0));
    Object* copy = nullptr;
    ASSERT_TRUE(cmd->Lookup(g.get(), &copy));
    EXPECT_EQ(static_cast<Group*>(copy)->GetCount(), 0);
    // The layer is asked to remove the group; the layer itself records
    // nothing, which the document model adds with its own commands.
    EXPECT_EQ(layer->GetCount(), 1);
}

// What the relinking asks and does, in order: (member's number, 'g' for
// a question of its parent, 's' for a new parent).
using RelinkLog = std::vector<std::pair<int, char>>;

// A path that logs the relinking's calls and, given a parent, may edit the
// member list it is in: remove an entry, leave a hole, grow the list (its
// slots move) or empty it.
class RelinkLoggedPath : public Path {
    IW_OBJECT_CLASS(RelinkLoggedPath, classid::kPath)
public:
    // The order matters: RelinkScene casts 1 plus a random number from 0 to 3 to this type, so
    // kNone must stay 0 and the four edits must follow it without gaps.
    enum class Edit { kNone, kRemoveEntry, kMarkRemoved, kAppend, kRemoveAll };
    int number = 0;
    // Null while a scene is built or torn down; SetParent then neither logs nor edits the list.
    RelinkLog* log = nullptr;
    Edit edit = Edit::kNone;
    int32_t editAt = 0;
    MList* list = nullptr;
    Object* appended = nullptr;

    Object* GetParent() const override {
        if (log)
            log->emplace_back(number, 'g');
        return Path::GetParent();
    }
    void SetParent(Object* parent) override {
        // The parent is stored before anything is logged or edited, so an edit already sees this
        // path linked to its new parent.
        Path::SetParent(parent);
        if (!log)
            return;
        log->emplace_back(number, 's');
        // The edit is cleared before it runs, so each path changes the list at most once, even if
        // it is given a parent again, as can happen when its entry is appended a second time.
        switch (std::exchange(edit, Edit::kNone)) {
        case Edit::kNone:
            break;
        case Edit::kRemoveEntry:
            // The index was drawn for the list's first size, and earlier edits may have shortened
            // the list, so it is held to the last entry: 140 becomes 96 when 97 entries are left.
            list->RemoveAt(std::min(editAt, list->Count() - 1));
            break;
        case Edit::kMarkRemoved:
            list->MarkRemoved(list->At(std::min(editAt, list->Count() - 1)));
            break;
        case Edit::kAppend:
            for (int k = 0; k < 40; ++k)
                list->Append(appended);
            break;
        case Edit::kRemoveAll:
            list->RemoveAll();
            break;
        }
    }
};

// One seeded arrangement of a group's member list: members with the group
// as parent already, with another parent or none, nulls, members that are
// no elements (odd seeds only: such a member is given the group every
// time), holes left before the relinking, members that edit the list when
// given a parent. Made twice from one seed, the two are alike.
struct RelinkScene {
    // Members are destroyed in reverse order, so the log goes first and the group, whose list
    // still refers to the paths, goes last.
    OPtr<Group> group{NewGroup()};
    OPtr<Group> elsewhere{NewGroup()};
    std::vector<OPtr<RelinkLoggedPath>> paths;
    OPtr<MList> notAnElement{NewMList()};
    RelinkLog log;

    explicit RelinkScene(uint32_t seed) {
        // Each choice below draws from this one generator in a fixed order. Adding, dropping or
        // reordering a draw changes what every seed produces, and with it the totals that the test
        // demands at its end.
        std::mt19937 random(seed);
        const int sizes[] = {0, 1, 2, 95, 96, 97, 98, 150, 193, 250};
        const int n = sizes[random() % std::size(sizes)];
        MList* list = group->GetElems();
        // Each turn appends exactly one entry, so the list holds n entries before holes are made.
        // Of 100 kinds, 0-3 give a null and, for odd seeds, 4-6 the list object; the rest give a
        // path, whose parent is the group below 60, the other group from 60 to 79, and none from
        // 80 up.
        for (int i = 0; i < n; ++i) {
            const uint32_t kind = random() % 100;
            if (kind < 4) {
                list->Append(nullptr);
                continue;
            }
            if (kind < 7 && seed % 2 == 1) {
                list->Append(notAnElement.get());
                continue;
            }
            auto& path = paths.emplace_back(NewObject<RelinkLoggedPath>());
            path->number = static_cast<int>(paths.size());
            path->list = list;
            // The first path stands in for any appended entry. The vector may move its OPtrs as it
            // grows, but the path they point to stays where it is, so the raw pointer holds.
            path->appended = paths.front().get();
            path->SetParent(kind < 60 ? static_cast<Object*>(group.get())
                            : kind < 80 ? static_cast<Object*>(elsewhere.get())
                                        : nullptr);
            if (random() % 25 == 0) {
                const uint32_t edit = random() % 4;
                path->edit = static_cast<RelinkLoggedPath::Edit>(1 + edit);
                path->editAt = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
            }
            list->Append(path.get());
        }
        if (n > 0 && random() % 5 == 0)
            for (int holes = 1 + static_cast<int>(random() % 3); holes > 0 && list->Count() > 0; --holes)
                list->MarkRemoved(list->At(static_cast<int32_t>(random() % static_cast<uint32_t>(list->Count()))));
        // Logging starts only once the scene is complete, so the parents given above leave no
        // trace and the log holds just the relinking's calls.
        for (auto& path : paths)
            path->log = &log;
    }
    // The log is destroyed before the paths and the group, so the pointers are cleared first; a
    // parent call made during teardown would otherwise write to a vector that is gone.
    ~RelinkScene() {
        for (auto& path : paths)
            path->log = nullptr;
    }
    // Each entry by number (0 for null, -1 for the list that is no element).
    std::vector<int> Entries() const {
        std::vector<int> numbers;
        for (int32_t i = 0; i < group->GetElems()->Count(); ++i) {
            // The comparison with notAnElement must come before the cast, since that entry is not
            // a path and has no number.
            Object* entry = group->GetElems()->At(i);
            numbers.push_back(!entry ? 0 : entry == notAnElement.get() ? -1
                                                                       : static_cast<RelinkLoggedPath*>(entry)->number);
        }
        return numbers;
    }
    // Each path's parent: 0 none, 1 the group, 2 the other group.
    std::vector<int> Parents() const {
        // The qualified Path::GetParent bypasses the logging override, so reading the result adds
        // nothing to the log being compared.
        std::vector<int> parents;
        for (const auto& path : paths)
            parents.push_back(!path->Path::GetParent() ? 0 : path->Path::GetParent() == group.get() ? 1 : 2);
        return parents;
    }
};

// The relinking's every turn as the entry look-ups give it: from the last
// live entry down, each asked for its parent and given the group when it
// names another.
void RelinkByLookUps(Group* group) {
    // The count is read once, so entries appended during the loop are not visited, while a list
    // that shrinks can leave i past its end. If the entry at 96 empties the list, the next turn
    // still asks for entry 95. RelinkChildren has to match this, including the exception. A member
    // numbered 7 without a parent logs (7, 'g') and then (7, 's'); one already in the group logs
    // only 'g'.
    for (int32_t i = group->GetElems()->Count() - 1; i >= 0; --i) {
        auto* member = static_cast<Fileable*>(group->GetElems()->At(i));
        if (member && member->GetParent() != group)
            member->SetParent(group);
    }
}

TEST_F(GroupTest, RelinkingReadingTheSlotsMatchesTheEntryLookUps) {
    int raised = 0, edited = 0, holed = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        RelinkScene fast(seed), plain(seed);
        // Holes and pending edits are counted before the relinking, because running an edit resets
        // it to kNone and can change the holes as well.
        holed += fast.group->GetElems()->Holes() > 0;
        for (const auto& path : fast.paths)
            edited += path->edit != RelinkLoggedPath::Edit::kNone;
        bool fastRaised = false, plainRaised = false;
        try {
            fast.group->RelinkChildren();
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), err::kAssertion);
            fastRaised = true;
        }
        try {
            RelinkByLookUps(plain.group.get());
        } catch (const ExceptionRec&) {
            plainRaised = true;
        }
        raised += plainRaised;
        // The state is compared even when both runs raised, so the faster loop must also stop at
        // the same member, with the same calls made and the same parents set.
        ASSERT_EQ(fastRaised, plainRaised) << "seed " << seed;
        ASSERT_EQ(fast.log, plain.log) << "seed " << seed;
        ASSERT_EQ(fast.Parents(), plain.Parents()) << "seed " << seed;
        ASSERT_EQ(fast.Entries(), plain.Entries()) << "seed " << seed;
        ASSERT_EQ(fast.group->GetElems()->Holes(), plain.group->GetElems()->Holes()) << "seed " << seed;
    }
    // The seeds reach lists with holes, lists edited while relinked and
    // turns past the count.
    EXPECT_GT(holed, 20);
    // These totals guard the test itself: if the draws changed so that such lists hardly came up,
    // the comparisons would still pass but prove little.
    EXPECT_GT(edited, 50);
    EXPECT_GT(raised, 0);
}

// Once all members of a group are in the list, the group takes their place. Four entries become
// two: the loose path, now first, and the group after it, not at the position its members had.
TEST_F(GroupTest, CollapseWholeCollectors) {
    OPtr<Group> g(Squares(3));
    OPtr<Path> loose(test::RectPath(0, 0, 1, 1));
    OPtr<MList> list(NewMList());
    for (int16_t i = 0; i < 3; ++i)
        list->Append(g->GetElem(i));
    list->Append(loose.get());
    EXPECT_TRUE(CollapseWholeCollectors(list.get(), nullptr, false));
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(0), loose.get());
    EXPECT_EQ(list->At(1), g.get());
    // Two of three members collapse nothing.
    OPtr<MList> partial(NewMList());
    partial->Append(g->GetElem(0));
    partial->Append(g->GetElem(1));
    EXPECT_FALSE(CollapseWholeCollectors(partial.get(), nullptr, false));
}

// The members pass to the group's parent, here the layer, and take the group's matrix with them:
// the first square's left edge goes from 0 to 5. Without that they would jump back when the group
// goes.
TEST_F(GroupTest, UngroupingCarriesTheTransform) {
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    OPtr<Group> g(Squares(2));
    layer->InsertElem(g.get(), kAppendIndex);
    FixedMatrix move;
    MtxSetTranslate(move, F(5), 0);
    g->ReplaceTransform(&move);
    OPtr<Object> result(g->ConvertToPath(nullptr));
    auto* list = ObjectCast<MList>(result.get());
    ASSERT_EQ(list->Count(), 2);
    auto* first = static_cast<Element*>(list->At(0));
    EXPECT_EQ(first->GetParent(), layer.get());
    FixedRect box;
    first->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, F(5));
}

// --- Clipping groups

class ClipGroupTest : public GroupTest {
protected:
    // A clip group of a 100-point square (filled) and a content square at
    // (20, 20)-(40, 40) and one at (200, 200)-(220, 220).
    ClipGroup* Make() {
        ClipGroup* clip = NewClipGroup();
        OPtr<Path> outline(test::RectPath(0, 0, 100, 100));
        OPtr<BasicLine> stroke(test::Stroke(2));
        test::SetStroke(outline.get(), stroke.get());
        // Order gives the roles: the first member is the clipping path, and those after it are
        // contents. The second content square lies wholly outside the clip, so tests can tell what
        // is clipped from what is merely present.
        clip->InsertElem(outline.get(), kAppendIndex);
        for (double at : {20.0, 200.0}) {
            OPtr<Path> content(test::RectPath(at, at, at + 20, at + 20));
            OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
            test::SetFill(content.get(), fill.get());
            clip->InsertElem(content.get(), kAppendIndex);
        }
        return clip;
    }
};

// The box ends at 100 although a content square reaches 220, so contents never widen it. A clip
// group without members has no clipping path at all; it must draw nothing and report no hit.
TEST_F(ClipGroupTest, GeometryIsTheClippingPath) {
    OPtr<ClipGroup> clip(Make());
    FixedRect box;
    clip->GetBBox(0, &box);
    EXPECT_EQ(box.x1, F(100));
    OPtr<ClipGroup> empty(NewClipGroup());
    DrawInfo info;
    empty->Draw(info);
    EXPECT_TRUE(port.Log().empty());
    HitRequest request = MakeHitRequest(F(10), F(10), F(1));
    int16_t status = 0;
    EXPECT_EQ(empty->FindHit(request, false, 2, nullptr, &status), nullptr);
}

TEST_F(ClipGroupTest, DrawsContentsInsideTheClip) {
    OPtr<ClipGroup> clip(Make());
    DrawInfo info;
    clip->Draw(info);
    EXPECT_EQ(port.Count("clip"), 1);
    EXPECT_EQ(port.Count("fill"), 2);  // both contents (the clip limits what shows)
    EXPECT_EQ(port.Count("stroke"), 1);  // the clipping path's stroke
    // Outline view with "DrawContentsInKeyline" off: only the clipping path.
    SetPrefByName("DrawContentsInKeyline", "No");
    // Clearing the log makes the counts below belong to the second drawing alone; the first one's
    // clip call would otherwise still be counted.
    port.ClearLog();
    info.drawMode = kDrawKeylineOutline;
    clip->Draw(info);
    EXPECT_EQ(port.Count("clip"), 0);
    EXPECT_EQ(port.Count("stroke"), 1);
}

// The point (210, 210) lies in the second content square but outside the clip, so nothing is
// found. A hit on the clipping path's edge gives the clip group itself, while a hit on visible
// content gives that member.
TEST_F(ClipGroupTest, PickingSeesOnlyWhatTheClipShows) {
    OPtr<ClipGroup> clip(Make());
    int16_t status = 0;
    HitRequest insideContent = MakeHitRequest(F(30), F(30), F(1));
    EXPECT_EQ(clip->FindHit(insideContent, false, 2, nullptr, &status), clip->GetElem(1));
    HitRequest outsideClip = MakeHitRequest(F(210), F(210), F(1));
    EXPECT_EQ(clip->FindHit(outsideClip, false, 2, nullptr, &status), nullptr);
    HitRequest onOutline = MakeHitRequest(F(100), F(50), F(1));
    EXPECT_EQ(clip->FindHit(onOutline, false, 2, nullptr, &status), clip.get());
}

TEST_F(ClipGroupTest, ContentsHandleDragMovesOnlyTheContents) {
    OPtr<ClipGroup> clip(Make());
    // The handle sits at the centre of the 100-point clipping path. The test below it picks one
    // point away, at (50, 51), and still gets the contents part.
    EXPECT_EQ(clip->ContentsPoint(), (FixedPoint{F(50), F(50)}));
    EXPECT_EQ(clip->HitTest(F(50), F(51), F(1), nullptr, nullptr), kPartContents);
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    TransformRecord drag;
    MtxSetTranslate(drag.matrix, F(10), 0);
    // The drag is made on the copy held by the command, so the new offset is read from the copy;
    // the group's own members are checked only after Do.
    Element* copy = clip->TransformCopy(cmd.get(), drag, kPartContents, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<ClipGroup*>(copy)->GetContentsOffset(), (FixedPoint{F(10), 0}));
    cmd->Do();
    FixedRect box;
    clip->GetElem(1)->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, F(30));  // the content moved
    clip->GetElem(0)->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, 0);  // the clipping path did not
    // A later move of the whole group puts the handle back at the centre.
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(5), 0);
    move.options = kXformContents;
    clip->Transform(move, kPartWhole, 0);
    EXPECT_EQ(clip->GetContentsOffset(), (FixedPoint{0, 0}));
}

// Contents cannot stay without a path to clip them, so the whole clip group leaves its parent. The
// change is recorded for the outer group alone: the command holds no copy of the clip group,
// because its own member list is not edited.
TEST_F(ClipGroupTest, RemovingTheClippingPathRemovesTheGroup) {
    OPtr<Group> outer(NewGroup());
    OPtr<ClipGroup> clip(Make());
    outer->InsertElem(clip.get(), kAppendIndex);
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    clip->RemoveChildViaCommand(cmd.get(), clip->GetElem(0));
    Object* outerCopy = nullptr;
    ASSERT_TRUE(cmd->Lookup(outer.get(), &outerCopy));
    EXPECT_EQ(static_cast<Group*>(outerCopy)->GetCount(), 0);
    EXPECT_FALSE(cmd->Lookup(clip.get(), nullptr));
}

TEST_F(ClipGroupTest, OldPasteInsideBecomesAClipGroup) {
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    OPtr<Path> holder(test::RectPath(0, 0, 50, 50));
    OPtr<Group> contents(Squares(2));
    // Here the contents hang on the path as an attribute, not as members of a group. The
    // conversion dissolves the contents group, takes the attribute off the path, and puts the clip
    // group in the path's place in the layer with the path's serial of 9.
    holder->SetAttr(PropKey(Key::kContents), contents.get());
    layer->InsertElem(holder.get(), kAppendIndex);
    const TagValue serial = TagValue::Int(9);
    holder->PutTag(tag::kUserWord, &serial);
    OPtr<Element> made(ContentsToClipGroup(holder.get()));
    auto* clip = ObjectCast<ClipGroup>(made.get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetCount(), 3);  // the path and the group's two members
    EXPECT_EQ(clip->GetElem(0)->GetAttr(PropKey(Key::kContents)), nullptr);
    EXPECT_EQ(layer->GetElem(0), clip);
    EXPECT_EQ(clip->GetSerial(), 9);
    EXPECT_EQ(clip->GetElem(1)->GetParent(), clip);
    // Inside a composite path the attribute is dropped instead.
    OPtr<CompositePath> composite(NewCompositePath());
    OPtr<Path> sub(test::RectPath(0, 0, 5, 5));
    composite->InsertElem(sub.get(), kAppendIndex);
    sub->SetAttr(PropKey(Key::kContents), contents.get());
    // The same element comes back when no clip group is made, so a caller has to check the type of
    // the result before treating it as one.
    EXPECT_EQ(ContentsToClipGroup(sub.get()), sub.get());
    EXPECT_EQ(sub->GetAttr(PropKey(Key::kContents)), nullptr);
}

}  // namespace
}  // namespace iw
