/*
 * Drives the property protocol of MpObject through small stub subclasses that give fixed answers
 * and count or record the calls they receive. The change-only setters and InterpolateAttr are run
 * against these stubs, so a skipped write shows as an unchanged counter and a redirected call by
 * the object that recorded it. Dependencies are tested twice: through an object that hands out its
 * AssocTable by tag, then on a bare table for growth and dead entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Props/AssocTable.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Halftone.h"
#include "Core/Object/MName.h"
#include "tests/Core/Db/ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;

using MpObjectTest = ElementTest;

// The 66 property names in the order they are interned.
const std::vector<std::string> kNames = {
    "alignment2", "angle", "arrow1", "arrow2", "autocurvature", "blendMode", "blendOrder", "bcp1location",
    "bcp2location", "centered", "centerx", "centery", "closed", "color", "color2", "colorcount", "complexproc",
    "count", "cropoffsetx", "cropoffsety", "cropwwidth", "cropheight", "dash", "evenodd", "finish", "flatness",
    "fromlist", "fullrect", "height", "keepcrop", "length", "linecap", "linejoin", "location", "miterlimit",
    "nextselected", "offsetx", "offsety", "orilist", "overprint", "colorlist", "percentage", "pointtype",
    "postscript", "posx", "posy", "procid", "proctype", "rotate", "roundness", "scalex", "scaley", "sel1", "sel2",
    "showPath", "spacing", "start", "steps", "taper", "tile", "tolist", "transparent", "visible", "width",
    "xformasunit", "radmode"};

// Ties the Prop values to kNames by position: index i cast to Prop must give the i-th spelling. A
// name inserted in only one of the two orders fails from that index on.
TEST_F(MpObjectTest, SixtySixNamesAreInternedInTableOrder) {
    ASSERT_EQ(kNames.size(), 66u);
    InitNameTable();
    // Taken after InitNameTable, so names the table already holds do not enter the difference of
    // 66.
    const int32_t before = NameTableUsed();
    InternPropertyNames();
    EXPECT_EQ(NameTableUsed(), before + 66);  // all new, all distinct
    for (size_t i = 0; i < kNames.size(); ++i) {
        const auto p = static_cast<Prop>(i);
        EXPECT_EQ(PropText(p), kNames[i]) << i;
        // Compares MName pointers: interning the same spelling again must give the very object
        // that PropName returns, which is what lets names be compared by address.
        EXPECT_EQ(PropName(p), MNameIntern(kNames[i])) << kNames[i];
    }
    InternPropertyNames();  // a second call interns nothing
    EXPECT_EQ(NameTableUsed(), before + 66);
}

// A property holder that answers one name of each kind and counts writes.
class Holder : public MpObject {
    IW_OBJECT_CLASS(Holder, classid::kMpObject)
public:
    // These starting values are what the change-only setters compare against, so the tests below
    // rely on them: 7, 0x1234, null and the point (10, 20).
    int32_t value = 7;
    int16_t shortValue = 0x1234;
    Object* object = nullptr;
    FixedPoint point{F(10), F(20)};
    int writes = 0;
    // The getters ignore the name and the index, so a test may pass whichever property name it
    // likes.
    int32_t GetIntProp(MName*, int32_t) override { return value; }
    int16_t GetShortProp(MName*, int32_t) override { return shortValue; }
    Object* GetObjectProp(MName*, int32_t) override { return object; }
    void GetPointProp(MName*, int32_t, FixedPoint* out) override { *out = point; }
    // The assignment binds tighter than the comma, so the value is stored first and the write is
    // then counted. A write of an equal value would count too, which is how an unneeded one is
    // noticed.
    void SetIntProp(MName*, int32_t, int32_t v) override { value = v, ++writes; }
    void SetShortProp(MName*, int32_t, int16_t v) override { shortValue = v, ++writes; }
    void SetObjectProp(MName*, int32_t, Object* v) override { object = v, ++writes; }
    void SetPointProp(MName*, int32_t, Fixed x, Fixed y) override { point = {x, y}, ++writes; }
};

TEST_F(MpObjectTest, DefaultsAnswerNothingAndIgnoreWrites) {
    OPtr<MpObject> o(NewObject<MpObject>());
    MName* name = PropName(Prop::kAlignment2);
    EXPECT_EQ(o->GetIntProp(name, 0), 0);
    EXPECT_EQ(o->GetShortProp(name, 0), 0);
    EXPECT_EQ(o->GetObjectProp(name, 0), nullptr);
    // Starts at (1, 1) so that a getter that left the output untouched would fail; the default has
    // to store zeros.
    FixedPoint p{1, 1};
    o->GetPointProp(name, 3, &p);
    EXPECT_EQ(p, (FixedPoint{0, 0}));
    o->SetIntProp(name, 0, 5);
    EXPECT_EQ(o->GetIntProp(name, 0), 0);
    EXPECT_EQ(o->TagState(809), 0);
    // Starts true for the same reason: GetStyle must itself set the flag to false when there is no
    // style.
    bool own = true;
    EXPECT_EQ(o->GetStyle(&own), nullptr);
    EXPECT_FALSE(own);
}

// Property lists reach the value protocol through MpObject: fills and
// strokes answer the shared equal procedure, and a fill or halftone whose
// parent value it equalled is no longer needed when that value goes; other
// objects answer themselves both times.
TEST_F(MpObjectTest, PropertyValuesAnswerTheirSharedFormAndTheirRebase) {
    OPtr<BasicFill> shared(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> equal(NewBasicFill());
    equal->SetColorAndFlags(shared->GetColor(), 0);
    // Without two separate objects the check of SharedValue would pass even if the fill simply
    // answered itself.
    ASSERT_NE(equal.get(), shared.get());
    OPtr<Halftone> halftone(NewHalftone(nullptr, 45 * kFixedOne, 60));
    OPtr<MpObject> plain(NewObject<MpObject>());
    struct Case {
        const char* label;
        MpObject* value;
        Object* sharedForm;
        Object* rebasedWhenTheParentsEqualValueGoes;
    };
    const Case cases[] = {
        {"fill", equal.get(), shared.get(), nullptr},
        {"halftone", halftone.get(), halftone.get(), nullptr},
        {"plain object", plain.get(), plain.get(), plain.get()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value->SharedValue(), c.sharedForm) << c.label;
        // The first argument is the parent's value before the change, here the object itself, and
        // None means the parent has no value afterwards. Null as the result says that the own
        // value can be dropped.
        EXPECT_EQ(c.value->Rebase(PropValue{c.value}, PropValue::None()), c.rebasedWhenTheParentsEqualValueGoes)
            << c.label;
    }
}

TEST_F(MpObjectTest, SetIfChangedWritesOnlyDifferences) {
    OPtr<Holder> h(NewObject<Holder>());
    MName* name = PropName(Prop::kWidth);
    // The holder already has 7, so the value comes back and no setter runs.
    EXPECT_EQ(SetIntPropIfChanged(h.get(), name, 0, 7), 7);
    EXPECT_EQ(h->writes, 0);
    SetIntPropIfChanged(h.get(), name, 0, 8);
    EXPECT_EQ(h->writes, 1);
    // Only the low 16 bits count for shorts.
    SetShortPropIfChanged(h.get(), name, 0, 0x7FFF1234);
    // 0x7FFF1234 cut to 16 bits is 0x1234, which the holder already has, so the count stays at the
    // 1 left by the integer write.
    EXPECT_EQ(h->writes, 1);
    SetShortPropIfChanged(h.get(), name, 0, 0x1235);
    EXPECT_EQ(h->writes, 2);
    OPtr<MpObject> other(NewObject<MpObject>());
    // The holder's object is still null, so storing null is no change; objects are compared with
    // null as a valid value.
    SetObjectPropIfChanged(h.get(), name, 0, nullptr);
    EXPECT_EQ(h->writes, 2);
    SetObjectPropIfChanged(h.get(), name, 0, other.get());
    EXPECT_EQ(h->writes, 3);
}

// The area runs from -36 to 16128 with both edges included. The cases outside miss an edge by
// 0.0001, and a point outside is dropped as a whole, not moved to the edge.
TEST_F(MpObjectTest, SetPointIfChangedKeepsToTheDocumentArea) {
    OPtr<Holder> h(NewObject<Holder>());
    MName* name = PropName(Prop::kLocation);
    struct Case {
        const char* label;
        double x, y;
        int writes;
    };
    const Case cases[] = {
        {"same point", 10, 20, 0},         {"inside", 11, 20, 1},
        {"left edge", -36, 0, 1},          {"right edge", 16128, 16128, 1},
        {"left of the area", -36.0001, 0, 0}, {"below the area", 0, 16128.0001, 0},
    };
    for (const Case& c : cases) {
        h->writes = 0;
        // Each case must start from (10, 20) again, since an accepted point replaces the stored
        // one and would become the base of the next comparison.
        h->point = FixedPoint{F(10), F(20)};
        SetPointPropIfChanged(h.get(), name, 0, F(c.x), F(c.y));
        EXPECT_EQ(h->writes, c.writes) << c.label;
    }
}

// An attribute that blends and records how it was asked.
class Blendable : public MpObject {
    IW_OBJECT_CLASS(Blendable, classid::kMpObject)
public:
    // A value that is neither null nor a real object, so that a recorded null can be told from no
    // call at all. It is only compared, never dereferenced.
    Object* lastOther = reinterpret_cast<Object*>(1);
    Fixed lastT = -1;
    Object* Interpolate(Object* other, Fixed t, int32_t, int16_t* status) override {
        lastOther = other;
        lastT = t;
        *status = 9;
        return this;
    }
};

// With the first attribute missing, the second is asked instead, with null as its partner and the
// fraction counted from its own end: 1 - 0.25 = 0.75.
TEST_F(MpObjectTest, InterpolateAttrMirrorsTheFractionForAMissingFirst) {
    OPtr<Blendable> a(NewObject<Blendable>());
    OPtr<Blendable> b(NewObject<Blendable>());
    int16_t status = 0;
    EXPECT_EQ(InterpolateAttr(a.get(), b.get(), F(0.25), 0, &status), a.get());
    EXPECT_EQ(a->lastOther, b.get());
    EXPECT_EQ(a->lastT, F(0.25));
    EXPECT_EQ(InterpolateAttr(nullptr, b.get(), F(0.25), 0, &status), b.get());
    EXPECT_EQ(b->lastOther, nullptr);
    EXPECT_EQ(b->lastT, F(0.75));
    // Set to a nonzero value so that the 0 below must have been written by the call with both
    // attributes missing.
    status = 5;
    EXPECT_EQ(InterpolateAttr(nullptr, nullptr, F(0.25), 0, &status), nullptr);
    EXPECT_EQ(status, 0);
}

// A dependent that records its notifications.
class Dependent : public Object {
    IW_OBJECT_CLASS(Dependent, classid::kObject)
public:
    std::vector<std::pair<int32_t, int16_t>> calls;
    void UpdateDependent(Object*, Object*, int32_t bits, void*, int16_t kind) override {
        calls.emplace_back(bits, kind);
    }
};

// An object that keeps its dependency table under tag 17193.
class WithTable : public MpObject {
    IW_OBJECT_CLASS(WithTable, classid::kMpObject)
public:
    // The object owns its table through the OPtr, while GetTag passes on the plain pointer. Other
    // tags get an empty value.
    OPtr<AssocTable> table = NewAssocTable();
    void GetTag(TagId id, TagValue* value) const override {
        *value = id == tag::kAssocTable ? TagValue::Obj(table.get()) : TagValue();
    }
};

TEST_F(MpObjectTest, DependenciesForwardToTheTable) {
    OPtr<WithTable> o(NewObject<WithTable>());
    OPtr<Dependent> d(NewObject<Dependent>());
    o->SetAssoc(d.get(), 3, 4);
    o->SetAssoc(d.get(), 5, 6);  // the same dependent keeps one entry
    EXPECT_EQ(o->table->Count(), 1);
    // The bits wait in the table until UpdateAssoc delivers them, and delivery clears them: two
    // updates after one mark make one call.
    o->MarkAssocChanged(0x10);
    o->UpdateAssoc(nullptr);
    o->UpdateAssoc(nullptr);  // nothing pending the second time
    ASSERT_EQ(d->calls.size(), 1u);
    // The kind is 6, from the second SetAssoc, so setting a dependent again replaces its entry.
    // 0x10 shares no bit with the 5 given there, yet the call arrives.
    EXPECT_EQ(d->calls[0], (std::pair<int32_t, int16_t>{0x10, 6}));
    o->ForgetAssoc(d.get());
    o->MarkAssocChanged(1);
    o->UpdateAssoc(nullptr);
    EXPECT_EQ(d->calls.size(), 1u);
}

TEST_F(MpObjectTest, AssocTableGrowsByFiveAndDropsDeadDependents) {
    OPtr<AssocTable> table(NewAssocTable());
    std::vector<OPtr<Dependent>> deps;
    for (int i = 0; i < 6; ++i) {
        deps.emplace_back(NewObject<Dependent>());
        table->Set(deps.back().get(), i, static_cast<int16_t>(i));
        // i == 4 is the fifth entry, which still fits the first five slots; the sixth raises the
        // capacity to 10.
        if (i == 4) {
            EXPECT_EQ(table->Capacity(), 5);
        }
    }
    EXPECT_EQ(table->Capacity(), 10);
    deps[2].reset();  // destroyed without being forgotten
    table->MarkChanged(2);
    EXPECT_TRUE(table->UpdateDependents(nullptr, nullptr, nullptr));
    // The dead dependent's slot is emptied in place. Had the later entries moved down, slot 2
    // would now hold deps[3].
    EXPECT_EQ(table->EntryAt(2).dependent, nullptr);
    // The entry behind the emptied slot is still reached.
    EXPECT_EQ(deps[5]->calls.size(), 1u);
}

}  // namespace
}  // namespace iw
