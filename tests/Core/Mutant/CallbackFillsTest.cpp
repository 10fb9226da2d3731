// The fill and stroke records of the callback interfaces through the host's
// own tables: every record made into its object and read back into an equal
// object, the clamps and refusals of the multi-colour records, the defaults
// of the Init operations, and an element's fill and stroke got and set
// (inside a plug-in command as one undo step, and the grey image's case).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/Command.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Props/PropertyNames.h"

namespace iw::callback_fills_test {
namespace {

namespace fs = std::filesystem;

// Messages the host prints, in order, filled through SinkPrint. It is shared by the whole program,
// so SetUp empties it, and a test that must see only new messages clears it again before the call
// it checks.
std::vector<std::string> gSink;
// The out pointer is set to null before refusing, so a caller that looks at the pointer and not
// the result still finds nothing to use.
PexResult SinkQuery(::IPexMutantDebugger*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
// Stands in the table for both reference operations. The sink object is static, so no count is
// kept and the answer is a constant 1.
uint32_t SinkRef(::IPexMutantDebugger*) {
    return 1;
}
void SinkPrint(::IPexMutantDebugger*, const char* text) {
    gSink.emplace_back(text);
}
// The initialisers are positional: query, the two reference operations, then print. SinkRef fills
// both middle slots, so a change in the table's member order must be followed here.
const IPexMutantDebuggerVtbl kSinkVtbl = {SinkQuery, SinkRef, SinkRef, SinkPrint};
// The table pointer is the first and only member, which is the layout a caller of the interface
// expects. The reinterpret_cast to IPexMutantDebugger in SetUp depends on it.
struct SinkObj {
    const IPexMutantDebuggerVtbl* vtbl;
} gSinkObj{&kSinkVtbl};

// Compares whole strings, so the expected text must carry the host's exact spelling and its
// closing newline. A match anywhere in gSink counts, whichever call printed it.
bool Said(const std::string& text) {
    for (const std::string& s : gSink)
        if (s == text)
            return true;
    return false;
}

// 1.0 in 16.16 fixed point, 65536. So kOne / 4 is 16384 for 0.25 and 45 * kOne is 45.0; a whole
// number of 32768 or more times kOne would overflow int32_t.
constexpr int32_t kOne = 0x10000;

// Gives each test a fresh runtime, a started host, a current document and three process colours.
// The callback pointers belong to the host started in SetUp, so a test that restarts the host must
// first let go of the ones it holds.
class CallbackFills : public ::testing::Test {
protected:
    // The order matters: the runtime is reset first, the shell hooks and the plug-in folder are in
    // place before the host starts, and the document is current before the colours are made.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests of one process share the name, so whatever an earlier run left there is removed
        // first.
        root_ = fs::temp_directory_path() / ("iw_cbkfills_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        // Each menu item gets the same command id. That is enough here, since no test of this
        // fixture looks an item up by id; the plug-in test installs hooks of its own.
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord* out) {
            out->commandId = 1000;
        };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        // The companion interfaces are asked of the main callback object, so cb_ must be valid
        // first; the assertion above leaves SetUp early when it is not, with both companions still
        // null.
        iw60_ = Companion<::IPexIw60Callback>(&PexIID_IPexIw60Callback);
        iw10_ = Companion<::IPexIw10Callback>(&PexIID_IPexIw10Callback);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        gSink.clear();
        SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
        // Inks run from 0 to 65535, in the order cyan, magenta, yellow, black. Full ink reads back
        // as 65536, which is 1.0, while the 32768 in blue_ reads back as it was given.
        red_ = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 65535, 0);
        blue_ = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 32768, 0, 0);
        green_ = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 0, 65535, 0);
    }
    // Undoes SetUp roughly backwards: the companions are released while the host still runs, and
    // the document stops being current before it is destroyed. GoogleTest runs this even after a
    // fatal failure in SetUp, so it must cope with members still null.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        CbkEndPluginCall();
        // Both tables begin with the three common interface operations, so either pointer can be
        // released through IPexUnknown. Null is skipped because the plug-in test releases the two
        // itself and clears them.
        for (auto* p : {reinterpret_cast<IPexUnknown*>(iw60_), reinterpret_cast<IPexUnknown*>(iw10_)})
            if (p)
                p->vtbl->Release(p);
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }
    // The pointer returned carries a reference that the caller must release. A failed query is
    // reported but does not stop the test, so the result can be null.
    template <class T>
    T* Companion(const PexGuid* iid) {
        void* made = nullptr;
        EXPECT_EQ(cb_->vtbl->QueryInterface(cb_, iid, &made), 0);
        return static_cast<T*>(made);
    }
    // Compares by content, not by address. Null on either side counts as unequal, so two
    // constructions that both fail cannot pass as a successful round trip.
    static bool Equal(void* a, void* b) {
        return a && b && CompareObjects(static_cast<Object*>(a), static_cast<Object*>(b)) == 0;
    }
    // The end stops live in color and color2 and only the middle ones in the arrays, so stopCount
    // is the middle stops plus two. Here that gives red at 0, green at 0.25 and blue at 1.0, with
    // an angle of 45 degrees.
    PexExtGradFillRec ThreeStops() {
        PexExtGradFillRec rec{};
        EXPECT_EQ(iw60_->vtbl->IWIInitExtGradFillRec(iw60_, &rec), 1);
        rec.color = red_;
        rec.color2 = blue_;
        rec.stopCount = 3;
        rec.colors[0] = green_;
        rec.positions[0] = kOne / 4;
        rec.angle = 45 * kOne;
        return rec;
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw60Callback* iw60_ = nullptr;
    ::IPexIw10Callback* iw10_ = nullptr;
    // Made current in SetUp. It has to stay alive until SetCurrentDocMan(nullptr) has run in
    // TearDown.
    std::unique_ptr<DocMan> doc_;
    // The three colours are compared by address in many checks, which tells the very same object
    // from an equal copy. The tests hold them as plain pointers and do not release them.
    void* red_ = nullptr;
    void* blue_ = nullptr;
    void* green_ = nullptr;
};

// Each record made into its object, read back, made again: an equal object,
// and the kind the type operations report.
TEST_F(CallbackFills, EveryRecordRoundTripsToAnEqualObject) {
    {
        PexBasicFillRec rec{red_, 1};
        void* fill = cb_->vtbl->IWINewBasicFill(cb_, &rec);
        // Zeroed first, so the colour and overprint found below can only have come from the read.
        PexBasicFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetBasicFillRec(cb_, &back, fill), 1);
        // Address equality: the fill hands back the colour object it was given, not a copy of it.
        EXPECT_EQ(back.color, red_);
        EXPECT_EQ(back.overprint, 1);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewBasicFill(cb_, &back), fill));
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 1);
    }
    {
        PexBasicStrokeRec rec{};
        ASSERT_EQ(cb_->vtbl->IWIInitBasicStrokeRec(cb_, &rec), 1);
        // 0x3DC28 is 252968, and 252968 / 65536 is 3.86, so the default miter limit is 3.86 cut
        // down to 16.16.
        EXPECT_EQ(rec.miterLimit, 0x3DC28);
        EXPECT_EQ(rec.width, kOne);
        rec.color = blue_;
        rec.width = 3 * kOne;
        rec.dashCount = 4;
        const int32_t dashes[4] = {6 * kOne, 2 * kOne, kOne, 2 * kOne};
        // The dash lengths are fixed-point like the width: 6.0, 2.0, 1.0, 2.0. Only the first
        // dashCount entries are filled here and compared below.
        std::memcpy(rec.dash, dashes, sizeof dashes);
        rec.lineCap = 1;
        rec.lineJoin = 2;
        rec.overprint = 1;
        void* stroke = cb_->vtbl->IWINewBasicStroke(cb_, &rec);
        ASSERT_NE(stroke, nullptr);
        PexBasicStrokeRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetBasicStrokeRec(cb_, &back, stroke), 1);
        EXPECT_EQ(back.color, blue_);
        EXPECT_EQ(back.width, 3 * kOne);
        EXPECT_EQ(back.dashCount, 4);
        EXPECT_EQ(std::vector<int32_t>(back.dash, back.dash + 4), std::vector<int32_t>(dashes, dashes + 4));
        EXPECT_EQ(back.lineCap, 1);
        EXPECT_EQ(back.lineJoin, 2);
        EXPECT_EQ(back.overprint, 1);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewBasicStroke(cb_, &back), stroke));
        EXPECT_EQ(cb_->vtbl->IWIStrokeGetType(cb_, stroke), 1);
        // A dash count past the record's room is refused.
        rec.dashCount = 9;
        EXPECT_EQ(cb_->vtbl->IWINewBasicStroke(cb_, &rec), nullptr);
        // The count is signed, so a negative one has to be refused as well as one that is too
        // large.
        rec.dashCount = -1;
        EXPECT_EQ(cb_->vtbl->IWINewBasicStroke(cb_, &rec), nullptr);
    }
    {
        // The fields are positional: first colour, second colour, angle, then the logarithmic
        // flag.
        PexGradFillRec rec{red_, blue_, 30 * kOne, 1};
        void* fill = cb_->vtbl->IWINewGradFill(cb_, &rec);
        PexGradFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetGradFillRec(cb_, &back, fill), 1);
        EXPECT_EQ(back.angle, 30 * kOne);
        EXPECT_EQ(back.logarithmic, 1);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewGradFill(cb_, &back), fill));
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 2);
    }
    {
        // -kOne / 5 is -13107, about -0.2, and 3 * kOne / 2 is 98304, or 1.5. One coordinate lies
        // below the 0 to 1 range and the other above it, so each bound is tried once.
        PexRadialFillRec rec{red_, blue_, -kOne / 5, 3 * kOne / 2};
        void* fill = cb_->vtbl->IWINewRadialFill(cb_, &rec);
        PexRadialFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetRadialFillRec(cb_, &back, fill), 1);
        EXPECT_EQ(back.centerX, 0) << "a negative centre is raised to 0";
        EXPECT_EQ(back.centerY, 3 * kOne / 2) << "with no upper bound";
        // The fill is made again from the clamped centre (0, 98304). Clamping that a second time
        // changes nothing, so the two objects stay equal although the first record held a negative
        // value.
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewRadialFill(cb_, &back), fill));
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 5);
    }
    {
        PexPatternFillRec rec{green_, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};
        void* fill = cb_->vtbl->IWINewPatternFill(cb_, &rec);
        PexPatternFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetPatternFillRec(cb_, &back, fill), 1);
        EXPECT_EQ(std::memcmp(back.pattern, rec.pattern, 8), 0);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewPatternFill(cb_, &back), fill));
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 3);
        // The stroke record is the fill's with a width between the colour and the eight pattern
        // bytes. Different bytes from the fill's keep the two checks independent.
        PexPatternStrokeRec line{green_, 2 * kOne, {1, 2, 3, 4, 5, 6, 7, 8}};
        void* stroke = cb_->vtbl->IWINewPatternStroke(cb_, &line);
        PexPatternStrokeRec lineBack{};
        ASSERT_EQ(cb_->vtbl->IWIGetPatternStrokeRec(cb_, &lineBack, stroke), 1);
        EXPECT_EQ(lineBack.width, 2 * kOne);
        EXPECT_EQ(std::memcmp(lineBack.pattern, line.pattern, 8), 0);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewPatternStroke(cb_, &lineBack), stroke));
        EXPECT_EQ(cb_->vtbl->IWIStrokeGetType(cb_, stroke), 2);
    }
    {
        // The PostScript kinds are made from plain arguments, not a record, so only their type
        // codes are checked.
        void* ps = cb_->vtbl->IWINewPsFill(cb_, red_, "0 setgray fill");
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, ps), 4);
        void* line = cb_->vtbl->IWINewPsStroke(cb_, red_, 2 * kOne, "stroke");
        EXPECT_EQ(cb_->vtbl->IWIStrokeGetType(cb_, line), 3);
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, red_), 0) << "a colour is no fill";
    }
    {
        PexExtGradFillRec rec = ThreeStops();
        void* fill = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 8);
        PexExtGradFillRec back{};
        ASSERT_EQ(iw60_->vtbl->IWIGetExtGradFillRec(iw60_, &back, fill), 1);
        EXPECT_EQ(back.stopCount, 3);
        EXPECT_EQ(back.colors[0], green_);
        EXPECT_EQ(back.positions[0], kOne / 4);
        // ThreeStops sets no value for the middle stop; the reader reports -1.0 for it.
        EXPECT_EQ(back.values[0], -kOne);
        EXPECT_EQ(back.angle, 45 * kOne);
        EXPECT_TRUE(Equal(iw60_->vtbl->IWINewExtGradFill(iw60_, &back), fill));
    }
    {
        PexExtRadialFillRec rec{};
        ASSERT_EQ(iw60_->vtbl->IWIInitExtRadialFillRec(iw60_, &rec), 1);
        rec.color = red_;
        rec.color2 = blue_;
        // The same centre as for the plain radial fill. Here -13107 becomes 0 and 98304 becomes
        // 65536, whereas the plain kind keeps the 98304.
        rec.centerX = -kOne / 5;
        rec.centerY = 3 * kOne / 2;
        void* fill = iw60_->vtbl->IWINewExtRadialFill(iw60_, &rec);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 9);
        PexExtRadialFillRec back{};
        ASSERT_EQ(iw60_->vtbl->IWIGetExtRadialFillRec(iw60_, &back, fill), 1);
        EXPECT_EQ(back.centerX, 0);
        EXPECT_EQ(back.centerY, kOne) << "the multi-colour radial clamps to 1.0";
        EXPECT_TRUE(Equal(iw60_->vtbl->IWINewExtRadialFill(iw60_, &back), fill));

        PexContourFillRec contour{};
        // A marker put in before the Init call. If Init wrote the field, the 77 would be gone.
        contour.taper = 77;
        ASSERT_EQ(iw10_->vtbl->IWIInitExtRadialFillRec10(iw10_, &contour), 1);
        EXPECT_EQ(contour.taper, 77) << "the taper is left as it was";
        // Replaces what Init put in the radial part with the record used above, its centre still
        // unclamped, so this object goes through the same construction with only the taper added.
        contour.radial = rec;
        contour.taper = 2;
        void* made = iw10_->vtbl->IWINewExtRadialFill10(iw10_, &contour);
        ASSERT_NE(made, nullptr);
        // The tapered kind reports 11 where the radial fill without a taper reported 9, so callers
        // can tell the two apart by type alone.
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, made), 11);
        PexContourFillRec contourBack{};
        ASSERT_EQ(iw10_->vtbl->IWIGetExtRadialFillRec10(iw10_, &contourBack, made), 1);
        EXPECT_EQ(contourBack.taper, 2);
        EXPECT_TRUE(Equal(iw10_->vtbl->IWINewExtRadialFill10(iw10_, &contourBack), made));
    }
}

TEST_F(CallbackFills, MultiColourRecordsRefuseWhatTheyCannotHold) {
    // The position goes into the first middle stop. The limits shown are 2 to 32 stops and a
    // middle position strictly between 0 and 1.0; the last row uses 1, which is 1/65536, the
    // smallest position above 0.
    struct Row {
        const char* name;
        int16_t count;
        int32_t position;
        bool made;
    } rows[] = {
        {"two stops", 2, kOne / 2, true},        {"one stop", 1, kOne / 2, false},
        {"33 stops", 33, kOne / 2, false},       {"negative count", -5, kOne / 2, false},
        {"a middle stop at 0", 3, 0, false},     {"a middle stop at 1.0", 3, kOne, false},
        {"a middle stop inside", 3, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PexExtGradFillRec rec = ThreeStops();
        rec.stopCount = row.count;
        rec.positions[0] = row.position;
        void* fill = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
        // Compares both ways, so a row fails when a bad record is accepted as well as when a good
        // one is refused.
        EXPECT_EQ(fill != nullptr, row.made);
        // ThreeStops also filled the first middle slot with green. With a count of 2 that slot
        // must be ignored, so the stored list holds just the two end colours.
        if (fill && row.count == 2) {
            auto* stops = ObjectCast<MultiColorList>(
                static_cast<Procedure*>(static_cast<Object*>(fill))->GetObjectProp(PropName(Prop::kColorList), 0));
            ASSERT_NE(stops, nullptr);
            EXPECT_EQ(stops->GetCount(), 2);
            EXPECT_EQ(stops->GetColor(0), red_);
            EXPECT_EQ(stops->GetColor(1), blue_);
        }
    }
    // 32 stops, given out of order, come back sorted by position.
    PexExtGradFillRec rec = ThreeStops();
    // The most a record may hold: 30 middle stops in the arrays plus the two ends.
    rec.stopCount = 32;
    for (int i = 0; i < 30; ++i) {
        rec.colors[i] = (i % 2) ? red_ : green_;
        // 7 and 30 share no factor, so (i * 7) % 30 + 1 gives each of 1 to 30 once: 1, 8, 15, 22,
        // 29, 6 and so on. Times 2048 that runs from 2048 to 61440, inside the open range and
        // without equal positions, which the strict comparison below needs.
        rec.positions[i] = ((i * 7) % 30 + 1) * (kOne / 32);
    }
    void* fill = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
    ASSERT_NE(fill, nullptr);
    PexExtGradFillRec back{};
    iw60_->vtbl->IWIGetExtGradFillRec(iw60_, &back, fill);
    ASSERT_EQ(back.stopCount, 32);
    for (int i = 1; i < 30; ++i)
        EXPECT_LT(back.positions[i - 1], back.positions[i]);

    // A middle colour that is no colour fails the whole record.
    int32_t notAColour = 0;
    rec = ThreeStops();
    // Points at a plain integer instead of an object, while the rest of the record is valid. The
    // refusal can then only come from this colour.
    rec.colors[0] = &notAColour;
    EXPECT_EQ(iw60_->vtbl->IWINewExtGradFill(iw60_, &rec), nullptr);
    EXPECT_TRUE(Said("IWINewExtGradFill: invalid color\n"));
}

TEST_F(CallbackFills, ReadingOtherKindsGivesTheDefaults) {
    PexBasicFillRec basic{red_, 0};
    void* plain = cb_->vtbl->IWINewBasicFill(cb_, &basic);
    PexExtGradFillRec rec{};
    // Reading a fill of another kind still answers 1, so the result does not tell a caller that
    // the fill was a multi-colour gradient; IWIFillGetType does.
    ASSERT_EQ(iw60_->vtbl->IWIGetExtGradFillRec(iw60_, &rec, plain), 1);
    EXPECT_EQ(rec.color, red_) << "the basic fill's colour first";
    EXPECT_EQ(rec.stopCount, 2);
    EXPECT_EQ(rec.angle, 270 * kOne);

    // The angle of 10 differs from the default on purpose: finding 270 after the read shows that
    // it was not taken from this fill.
    PexGradFillRec two{red_, blue_, 10 * kOne, 0};
    void* tapered = cb_->vtbl->IWINewGradFill(cb_, &two);
    ASSERT_EQ(iw60_->vtbl->IWIGetExtGradFillRec(iw60_, &rec, tapered), 1);
    EXPECT_EQ(rec.stopCount, 2);
    EXPECT_EQ(rec.color, red_);
    EXPECT_EQ(rec.color2, blue_);
    EXPECT_EQ(rec.angle, 270 * kOne) << "a plain gradient's angle is not read";

    // An invalid fill leaves the defaults and answers 1; the basic fill's
    // reader answers its Init's result.
    gSink.clear();
    EXPECT_EQ(cb_->vtbl->IWIGetGradFillRec(cb_, &two, nullptr), 1);
    EXPECT_TRUE(Said("IWIGetGradFillRec: proc is 0\n"));
    // The record held 10 degrees before the call, so 270 shows that the defaults were written even
    // though there was no fill to read.
    EXPECT_EQ(two.angle, 270 * kOne);
    EXPECT_EQ(cb_->vtbl->IWIGetBasicFillRec(cb_, &basic, red_), 1);
    EXPECT_TRUE(Said("IWIFillSet: invalid proc\n"));
    // The default colour belongs to the current document: the record's red_ must have been
    // replaced by the very black object this block finds.
    Block* block = doc_->AccessBlock();
    EXPECT_EQ(basic.color, block->FindColorOfKind(kColorKindBlack));
}

TEST_F(CallbackFills, AnElementsFillAndStrokeInsideACommand) {
    // Follows one element through a command the way a plug-in does it: begin the command, walk to
    // the element, set its fill and stroke, then end the walk and the command in the reverse
    // order.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 * kOne, 100 * kOne}));
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    CommandStack* stack = doc_->GetCommandStack();
    // Taken after the insertion, so whatever that did to the stack is not counted as the plug-in's
    // step.
    const int32_t steps = stack->Count();
    Object* before = GetTagObject(square.get(), tag::kFill);

    int32_t found = -1;
    // With no element the call answers the current document's own fill attribute, and the out
    // value gets the type code, 1 for a basic fill, as from IWIFillGetType.
    EXPECT_EQ(cb_->vtbl->IWIFillGet(cb_, nullptr, &found), doc_->AccessBlock()->GetAttr(PropKey(Key::kFill)));
    EXPECT_EQ(found, 1) << "the document's default fill";

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Spot Gradient"), 1);
    ASSERT_EQ(cb_->vtbl->IWIBeginElemTraversal(cb_, 0, 0), 1);
    ::ElemHandle h = cb_->vtbl->IWINextElem(cb_);
    ASSERT_NE(h, nullptr);
    PexExtGradFillRec rec = ThreeStops();
    void* fill = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
    ASSERT_EQ(cb_->vtbl->IWIFillSet(cb_, h, fill), 1);
    PexBasicStrokeRec line{};
    cb_->vtbl->IWIInitBasicStrokeRec(cb_, &line);
    line.width = 4 * kOne;
    ASSERT_EQ(cb_->vtbl->IWIStrokeSet(cb_, h, cb_->vtbl->IWINewBasicStroke(cb_, &line)), 1);
    cb_->vtbl->IWIEndElemTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    // Fetched from the layer again instead of used through square, so the checks hold whether the
    // command changed the element in place or put another object there.
    Element* now = doc_->GetDefaultLayer()->GetElem(0);
    auto* stored = ObjectCast<TaperedFillX>(GetTagObject(now, tag::kFill));
    ASSERT_NE(stored, nullptr) << "the square holds the gradient";
    EXPECT_EQ(stored->GetIntProp(PropName(Prop::kAngle), 0), 45 * kOne);
    EXPECT_EQ(GetTagObject(now, tag::kStroke)->IsKindOf(classid::kBasicLine), true);
    // Two attributes were set, yet the count rises by one: the steps are counted by command, not
    // by call.
    ASSERT_EQ(stack->Count(), steps + 1) << "one undo step";
    doc_->UndoCommand();
    // Compares addresses, so Undo must bring back the former fill object itself, not an equal one.
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);

    // Without a command a document element keeps its fill, and the answer
    // is still 1.
    h = reinterpret_cast<::ElemHandle>(GetElemHandle(doc_->GetDefaultLayer()->GetElem(0), true));
    EXPECT_EQ(cb_->vtbl->IWINewBasicFill(cb_, nullptr), nullptr) << "no record";
    // An answer of 1 does not prove that anything was stored, so each such call is followed by a
    // look at the element's tag. An answer of 0 is kept for an argument of the wrong kind.
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, nullptr), 1);
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, red_), 0) << "a colour is no fill";
    PexBasicFillRec basic{red_, 0};
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, cb_->vtbl->IWINewBasicFill(cb_, &basic)), 1);
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);
}


// The colours of a gradient path, a four-stop path and an unpainted path, in
// order, with the new-element flag on each element's first colour.
TEST_F(CallbackFills, TheColourTraversalVisitsEveryColourInOrder) {
    // Emptied so that the two warnings below are known to come from these calls. Both are compared
    // letter by letter, and the first is spelled as the host prints it.
    gSink.clear();
    int32_t flag = -1;
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), nullptr);
    EXPECT_TRUE(Said("WARINING: IWINextColor called without IWIBeginColorTraversal.\n"));
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, red_), 0);
    EXPECT_TRUE(Said("WARNING: IWIReplaceCurrentColor called without IWINextColor.\n"));

    // Puts a painted path into the default layer. Null for fill or stroke stores a null tag, which
    // is how the unpainted path is made. The pointer returned owns nothing; the path lives on
    // through the layer.
    auto add = [&](void* fill, void* stroke) {
        OPtr<Path> path(NewRectPath(FixedRect{0, 0, 10 * kOne, 10 * kOne}));
        PutTagObject(path.get(), tag::kFill, static_cast<Object*>(fill));
        PutTagObject(path.get(), tag::kStroke, static_cast<Object*>(stroke));
        // With 0x7FFF as the place, each new path comes after those already there, so the gradient
        // stays element 0 and the walk below meets the paths in the order they were added.
        doc_->InsertElement(path.get(), doc_->GetDefaultLayer(), 0x7FFF);
        return path.get();
    };
    PexGradFillRec grad{red_, blue_, 0, 0};
    PexBasicStrokeRec line{};
    cb_->vtbl->IWIInitBasicStrokeRec(cb_, &line);
    line.color = green_;
    Path* gradient = add(cb_->vtbl->IWINewGradFill(cb_, &grad), cb_->vtbl->IWINewBasicStroke(cb_, &line));
    PexExtGradFillRec four = ThreeStops();
    // Four stops are the two ends and two middle ones. The middle stops are given as 3/4 before
    // 1/4, so a walk in record order would return red, red, green, blue and fail the checks below.
    four.stopCount = 4;
    four.colors[0] = red_;
    four.positions[0] = 3 * kOne / 4;
    four.colors[1] = green_;
    four.positions[1] = kOne / 4;
    // The record is used again for the next stroke. The first stroke must keep its green, which
    // the third colour of the walk confirms.
    line.color = red_;
    add(iw60_->vtbl->IWINewExtGradFill(iw60_, &four), cb_->vtbl->IWINewBasicStroke(cb_, &line));
    add(nullptr, nullptr);
    CbkEndPluginCall();

    struct Seen {
        void* color;
        int32_t flag;
    };
    // Collects colours until the host returns null. The flag is written by the same call that
    // returns the colour, so it has to be read after the call and stored before the next one.
    auto walk = [&] {
        std::vector<Seen> seen;
        for (void* c; (c = cb_->vtbl->IWINextColor(cb_, &flag));)
            seen.push_back({c, flag});
        return seen;
    };
    ASSERT_EQ(cb_->vtbl->IWIBeginColorTraversal(cb_, 0), 1);
    // Starting a walk selects no colour. Replacing works on the colour last returned by
    // IWINextColor, so it answers 0 until there is one.
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, red_), 0) << "nothing returned yet";
    const std::vector<Seen> seen = walk();
    cb_->vtbl->IWIEndColorTraversal(cb_);
    // Eight is three from the first path (two gradient colours and a stroke), five from the second
    // (four stops and a stroke) and none from the third.
    ASSERT_EQ(seen.size(), 8u) << "the unpainted path gives nothing";
    EXPECT_EQ(seen[0].color, red_);
    EXPECT_EQ(seen[0].flag, 1);
    EXPECT_EQ(seen[1].color, blue_);
    EXPECT_EQ(seen[1].flag, 0);
    EXPECT_EQ(seen[2].color, green_) << "then the stroke";
    // The four stops in position order: red at 0, green at 1/4, red at 3/4,
    // blue at 1.0; then the stroke.
    EXPECT_EQ(seen[3].color, red_);
    EXPECT_EQ(seen[3].flag, 1);
    EXPECT_EQ(seen[4].color, green_);
    EXPECT_EQ(seen[5].color, red_);
    EXPECT_EQ(seen[6].color, blue_);
    EXPECT_EQ(seen[7].color, red_) << "the stroke";
    EXPECT_EQ(seen[7].flag, 0);

    // Replacing the gradient's second colour inside a command: one undo
    // step, the returned colour object itself unchanged.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Recolour"), 1);
    // A new walk starts again at the first element, so the first two colours are once more the
    // gradient's red and blue.
    ASSERT_EQ(cb_->vtbl->IWIBeginColorTraversal(cb_, 0), 1);
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), red_);
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), blue_);
    void* yellow = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 65535, 0);
    // Acts on blue_, the colour just returned. It has to be called before the next IWINextColor,
    // which would move on to the stroke.
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, yellow), 1);
    cb_->vtbl->IWIEndColorTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    Element* now = doc_->GetDefaultLayer()->GetElem(0);
    Object* second = nullptr;
    // Index 2 reads the second colour of this gradient, as the check after Undo confirms by
    // finding blue_ there.
    ObjectCast<Procedure>(GetTagObject(now, tag::kFill))->AccessColor(&second, 2, true);
    // Compared by content, since the fill may hold a copy of the replacement and not the object
    // passed in.
    EXPECT_EQ(CompareObjects(second, static_cast<Object*>(yellow)), 0);
    // Built by a lambda called on the spot, because the four inks come back through out pointers
    // and the vector is const.
    const std::vector<int32_t> blueInks = [&] {
        std::vector<int32_t> v(4);
        cb_->vtbl->IWIColorGetCMYK(cb_, blue_, &v[0], &v[1], &v[2], &v[3]);
        return v;
    }();
    EXPECT_EQ(blueInks, (std::vector<int32_t>{65536, 32768, 0, 0})) << "the returned colour stays";
    doc_->UndoCommand();
    ObjectCast<Procedure>(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill))->AccessColor(&second, 2, true);
    EXPECT_EQ(second, blue_);
    (void)gradient;
}

// Black replaced by a spot colour over 200 elements is one undo step.
TEST_F(CallbackFills, ReplacingAColourEverywhereIsOneStep) {
    // One black object is shared by the 200 fills below, which lets the loop further down
    // recognise it by address.
    void* black = cb_->vtbl->IWIGetStdColor(cb_, 0);
    ASSERT_NE(black, nullptr);
    PexBasicFillRec rec{black, 0};
    for (int i = 0; i < 200; ++i) {
        // One-unit squares side by side. The largest coordinate is 200 * 65536 = 13107200, well
        // inside int32_t.
        OPtr<Path> path(NewRectPath(FixedRect{i * kOne, 0, i * kOne + kOne, kOne}));
        PutTagObject(path.get(), tag::kFill, static_cast<Object*>(cb_->vtbl->IWINewBasicFill(cb_, &rec)));
        doc_->InsertElement(path.get(), doc_->GetDefaultLayer(), 0x7FFF);
    }
    CbkEndPluginCall();
    CommandStack* stack = doc_->GetCommandStack();
    const int32_t steps = stack->Count();
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Black to Spot"), 1);
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 0, 65535, 65535, 0);
    ASSERT_EQ(cb_->vtbl->IWIBeginColorTraversal(cb_, 0), 1);
    int32_t flag = 0, replaced = 0;
    // Replaces colours while the walk goes on, so a replacement must neither end the walk nor make
    // it return an element twice. Each success adds 1, and the sum of 200 would show either.
    for (void* c; (c = cb_->vtbl->IWINextColor(cb_, &flag));)
        if (c == black)
            replaced += cb_->vtbl->IWIReplaceCurrentColor(cb_, spot);
    cb_->vtbl->IWIEndColorTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    EXPECT_EQ(replaced, 200);
    EXPECT_EQ(stack->Count(), steps + 1);
    Layer* layer = doc_->GetDefaultLayer();
    int32_t spots = 0;
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        Object* c = nullptr;
        // A basic fill's colour is read at index 0, unlike the gradient's second colour at index 2
        // in the test above.
        ObjectCast<Procedure>(GetTagObject(layer->GetElem(i), tag::kFill))->AccessColor(&c, 0, true);
        // The condition adds 1 or 0, and a fill without a colour counts as 0 instead of being
        // dereferenced.
        spots += c && c->IsKindOf(classid::kSpotColor6);
    }
    EXPECT_EQ(spots, 200);
    doc_->UndoCommand();
    Object* c = nullptr;
    // Only the last element is looked at after Undo: index 199 is the far end of the 200, so a
    // step that covered just the first elements would show here.
    ObjectCast<Procedure>(GetTagObject(layer->GetElem(199), tag::kFill))->AccessColor(&c, 0, true);
    EXPECT_EQ(c, black);
}


// A C plug-in built against the SDK alone: its menu item lists a spot
// colour and gives the selected rectangle a three-stop gradient, one Undo
// taking both away.
TEST_F(CallbackFills, APlugInMakesASpotGradientInOneStep) {
    // An empty variable counts as unset. Otherwise the folder is found from the running program
    // through Linux's /proc/self/exe: a test program in build/bin looks in build/testplugins.
    std::string plugins;
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        plugins = env;
    else
        plugins = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
    // The host from SetUp was started with its built-in part only, so it is stopped and started
    // again in full. The companions are released first and set to null so that TearDown skips
    // them; cb_ also dates from the first start and is not used from here on.
    CbkEndPluginCall();
    for (auto* p : {reinterpret_cast<IPexUnknown*>(iw60_), reinterpret_cast<IPexUnknown*>(iw10_)})
        p->vtbl->Release(p);
    iw60_ = nullptr;
    iw10_ = nullptr;
    StopModletHost(true);
    // Static, so the hook below can reach it without a capture. It outlives the test, and clearing
    // it drops entries that a repeated run would have left from an earlier host.
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    entries.clear();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        entries.emplace_back(std::string(category) + "/" + name, entry);
        // The entry is already in the list when the id is worked out, so the first item gets 1001
        // and each later one the next number.
        out->commandId = uint16_t(1000 + entries.size());
    };
    SetModletShellHooks(hooks);
    // Must happen before the host starts. The folder was chosen in SetUp and still holds; there is
    // no need to set it again.
    fs::copy_file(fs::path(plugins) / "spot_gradient.m32", root_ / "plugins" / "spot_gradient.m32");
    // The plug-in is told through the environment where to write its result. The file lies under
    // root_, so TearDown removes it with the rest.
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    ::IPexDictionary* item = nullptr;
    // Found by category and name, as the host announced it through the hook. Without the plug-in
    // loaded the item stays null and the assertion stops the test before it is run.
    for (const auto& [path, entry] : entries)
        if (path == "Sample Edits/Make Spot Gradient")
            item = entry;
    ASSERT_NE(item, nullptr);

    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 * kOne, 100 * kOne}));
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    // The menu item works on the selection, so the rectangle has to be selected before the item
    // runs.
    OPtr<List> selection(NewObject<List>(classid::kElement));
    selection->Append(square.get());
    doc_->SetSelection(selection.get(), true);
    doc_->SnapshotSelection(false, false);
    MList* colors = doc_->AccessBlock()->GetColorList();
    // Both counts are taken just before the run, so the checks after it measure the plug-in's own
    // changes and do not depend on what a new document contains.
    const int32_t listed = colors->Count();
    const int32_t steps = doc_->GetCommandStack()->Count();
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "spot 1 1");
    ASSERT_EQ(colors->Count(), listed + 1);
    // The added colour is looked for at the end of the list, the place the count just shown to
    // have grown points to.
    auto* added = ObjectCast<Color6>(colors->At(colors->Count() - 1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetNameText(), "Plugin Red");
    EXPECT_TRUE(added->IsSpot(nullptr));
    auto* fill = ObjectCast<TaperedFillX>(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill));
    ASSERT_NE(fill, nullptr);
    auto* stops = ObjectCast<MultiColorList>(fill->GetObjectProp(PropName(Prop::kColorList), 0));
    ASSERT_NE(stops, nullptr);
    EXPECT_EQ(stops->GetCount(), 3);
    EXPECT_EQ(stops->GetColor(0), added) << "the listed colour, not the plug-in's own";
    ASSERT_EQ(doc_->GetCommandStack()->Count(), steps + 1);
    // Interned names are equal exactly when they are the same object, so the name can be compared
    // by address.
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Make Spot Gradient"));
    doc_->UndoCommand();
    EXPECT_EQ(colors->Count(), listed);
    // ObjectCast gives null for another class as well as for no fill, so this says only that the
    // gradient is gone.
    EXPECT_EQ(ObjectCast<TaperedFillX>(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill)), nullptr);
}


TEST_F(CallbackFills, LensKindsAmountsAndFlags) {
    void* made = nullptr;
    ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw80Callback, &made), 0);
    auto* iw80 = static_cast<::IPexIw80Callback*>(made);
    // Each row gives the input and what should be stored. Stored values differ from the input in
    // two rows: type 7 is kept as 0, and flags 9, binary 1001, keep their low three bits and
    // become 1. In refused rows the stored fields are not looked at.
    struct Row {
        const char* name;
        int32_t type;
        bool color;
        int32_t amount;
        int32_t flags;
        PexResult result;
        int32_t storedType, storedFlags;
    } rows[] = {
        {"magnify below 1.0", 1, false, kOne / 2, 0, PexResult(0x80040001u), 0, 0},
        {"magnify at 1.0", 1, false, kOne, 0, 0, 1, 0},
        {"magnify above 100", 1, false, 101 * kOne, 0, PexResult(0x80040001u), 0, 0},
        {"invert takes any amount", 4, false, -7 * kOne, 0, 0, 4, 0},
        {"transparency needs a colour", 0, false, kOne, 0, PexResult(0x80040001u), 0, 0},
        {"type 7 is transparency", 7, true, 50 * kOne, 0, 0, 0, 0},
        {"type 7 without a colour", 7, false, 50 * kOne, 0, PexResult(0x80040001u), 0, 0},
        {"monochrome needs a colour", 5, false, 0, 0, PexResult(0x80040001u), 0, 0},
        {"flags above 7 are dropped", 2, false, 10 * kOne, 9, 0, 2, 1},
        {"lighten below 0", 2, false, -1, 0, PexResult(0x80040001u), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as a non-null marker that is not followed, so finding null after a refusal shows
        // that the call cleared the output itself.
        void* lens = reinterpret_cast<void*>(1);
        EXPECT_EQ(iw80->vtbl->IWINewLensFill(iw80, row.type, row.color ? red_ : nullptr, row.amount, 0, 5 * kOne,
                                             6 * kOne, row.flags, &lens),
                  row.result);
        if (row.result != 0) {
            EXPECT_EQ(lens, nullptr);
            continue;
        }
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, lens), 10);
        // The outputs start at -1, which no row expects back, so a value the call failed to write
        // would be noticed.
        int32_t type = -1, amount = -1, flags = -1;
        void* color = nullptr;
        PexFixedPoint centre{-1, -1};
        ASSERT_EQ(iw80->vtbl->IWIGetLensFillInfo(iw80, lens, &type, &color, &amount, &centre, &flags), 0);
        EXPECT_EQ(type, row.storedType);
        EXPECT_EQ(amount, row.amount);
        EXPECT_EQ(flags, row.storedFlags);
        // Bit 1 of the flags keeps the centre passed in, here (5, 6). Only the row with flags 9
        // ends up with that bit; for the others the same centre is dropped and reads as 0.
        if (flags & 1) {
            EXPECT_EQ(centre.x, 5 * kOne);
        } else {
            EXPECT_EQ(centre.x, 0) << "without a fixed centre the centre is 0";
        }
        // Changing it in place, with the same rules.
        EXPECT_EQ(iw80->vtbl->IWISetLensFillInfo(iw80, lens, 1, nullptr, kOne / 2, 0, 0, 0, 0),
                  PexResult(0x80040001u));
        // The type may change along with the amount: whatever kind the row made, the lens is now
        // of type 3, which accepts 20.0 without a colour.
        EXPECT_EQ(iw80->vtbl->IWISetLensFillInfo(iw80, lens, 3, nullptr, 20 * kOne, 0, 0, 0, 0), 0);
        iw80->vtbl->IWIGetLensFillInfo(iw80, lens, &type, &color, &amount, &centre, &flags);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(amount, 20 * kOne);
    }
    // A colour is refused with the same code as a bad amount. The outputs may all be null here, as
    // nothing is reported.
    EXPECT_EQ(iw80->vtbl->IWIGetLensFillInfo(iw80, red_, nullptr, nullptr, nullptr, nullptr, nullptr),
              PexResult(0x80040001u));
    // This interface was queried by the test itself, not by the fixture, so TearDown knows nothing
    // of it and the reference is given back here.
    iw80->vtbl->Release(iw80);
}

// Reads one tiled fill in two ways: with 0 as the last argument as it was declared, and with 1
// with scale, angle and offset folded into the matrix.
TEST_F(CallbackFills, TiledFillsKeepTheirValuesAndNormalise) {
    PexTiledFillRec rec{};
    ASSERT_EQ(iw60_->vtbl->IWIInitTiledFillRec(iw60_, &rec), 1);
    EXPECT_NE(rec.contents, nullptr) << "a new empty group";
    EXPECT_EQ(rec.scaleX, kOne);
    // A tile of a 10 x 20 rectangle, scaled 2 x 3, turned 90 degrees, moved.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 10 * kOne, 20 * kOne}));
    OPtr<Group> group(NewGroup());
    group->InsertElem(square.get(), 0x7FFF);
    // Replaces the empty group Init supplied with one that has a size, which the output checks at
    // the end need.
    rec.contents = reinterpret_cast<::ElemHandle>(GetElemHandle(group.get(), false));
    rec.scaleX = 2 * kOne;
    rec.scaleY = 3 * kOne;
    rec.angle = 90 * kOne;
    rec.offsetX = 4 * kOne;
    rec.offsetY = 5 * kOne;
    void* fill = iw60_->vtbl->IWINewTiledFill(iw60_, &rec);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 7);
    PexTiledFillRec back{};
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillRec(iw60_, &back, fill, 0), 1);
    EXPECT_EQ(back.scaleX, 2 * kOne);
    EXPECT_EQ(back.scaleY, 3 * kOne);
    EXPECT_EQ(back.angle, 90 * kOne);
    EXPECT_EQ(back.offsetX, 4 * kOne);
    PexTiledFillRec normal{};
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillRec(iw60_, &normal, fill, 1), 1);
    EXPECT_EQ(normal.scaleX, kOne);
    EXPECT_EQ(normal.scaleY, kOne);
    EXPECT_EQ(normal.angle, 0);
    EXPECT_EQ(normal.offsetX, 0);
    // The matrix alone turns and scales: (1, 0) goes to (0, 2) or (0, -2).
    EXPECT_EQ(normal.matrix.a, 0);
    // Scaled by 2 and turned by 90 degrees, (1, 0) lands on the other axis at distance 2, so a is
    // 0 and b is 2.0 in size; likewise (0, 1) scaled by 3 gives c a size of 3.0. The absolute
    // values leave the direction of the turn open.
    EXPECT_EQ(std::abs(normal.matrix.b), 2 * kOne);
    EXPECT_EQ(std::abs(normal.matrix.c), 3 * kOne);

    // Another kind of fill answers 0; an invalid element still gives the
    // tile's size.
    PexBasicFillRec basic{red_, 0};
    // Unlike the gradient readers, which answer 1 with defaults, this one reports the wrong kind
    // of fill.
    EXPECT_EQ(iw60_->vtbl->IWIGetTiledFillRec(iw60_, &back, cb_->vtbl->IWINewBasicFill(cb_, &basic), 0), 0);
    PexTileOutputRec out{};
    int32_t notAHandle = 0;
    gSink.clear();
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillOutput(iw60_, &out, reinterpret_cast<::ElemHandle>(&notAHandle), fill), 1);
    EXPECT_TRUE(Said("IWIGetTiledFillOutput: invalid element.\n"));
    // The size is that of the contents before scaling: 10 by 20, not 20 by 60.
    EXPECT_EQ(out.width, 10 * kOne);
    EXPECT_EQ(out.height, 20 * kOne);
    // With an element: enough columns and rows to cover it, two beyond.
    OPtr<Path> big(NewRectPath(FixedRect{0, 0, 200 * kOne, 100 * kOne}));
    // The path is not part of the document; a handle to a loose element is enough to measure the
    // tiles against.
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillOutput(iw60_, &out, reinterpret_cast<::ElemHandle>(GetElemHandle(big.get(), false)),
                                                 fill),
              1);
    // Only a lower bound is checked, so the exact number of tiles for a 200 by 100 element is left
    // open.
    EXPECT_GE(out.columns, 2);
    EXPECT_GE(out.rows, 2);
}

}  // namespace
}  // namespace iw::callback_fills_test
