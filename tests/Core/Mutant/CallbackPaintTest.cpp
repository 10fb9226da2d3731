// The colour, fill and stroke slots of the callback interfaces through the
// host's own tables: colours made, clamped and read back, tints of tints,
// the kind-checked comparison, the document's colour list inside and
// outside a plug-in command (one undo step), layer and style names, the
// version information, the random numbers against the standard library's
// generator; every fill record made into its object and read back into an
// equal one, the multi-colour records' refusals, lenses and tiles, an
// element's fill and stroke, the colour traversal, and a C plug-in that
// paints through them.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cmath>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/Command.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackFrame.h"
#include "DebugSinkForTests.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/ElementTypes.h"

namespace iw::callback_paint_test {
namespace {

namespace fs = std::filesystem;

// This is a reference to the list behind the shared sink, not a copy, so gSink.clear() empties the
// real list. Tests clear it just before a call whose message they want to pin to that call.
std::vector<std::string>& gSink = mutant_test::SinkTexts();

bool Said(const std::string& text) {
    return mutant_test::SinkSaid(text);
}

// Each test gets a fresh runtime, its own running host and an empty document. The callback
// pointers belong to the host that SetUp started, so a test that stops or restarts the host must
// not go on using them.
class CallbackColors : public ::testing::Test {
protected:
    // The order matters. The plug-in folder and the shell hooks are set before StartModletHost,
    // the callback object is fetched once the host runs, and the companions are then queried from
    // it. The sink is cleared and installed last, so messages from start-up cannot satisfy a later
    // Said check.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests in one process share the name, which is why any leftover folder is removed before
        // it is created again.
        root_ = fs::temp_directory_path() / ("iw_cbkcolors_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord* out) {
            out->commandId = 1000;
        };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        // Companion calls through cb_, so a null object must stop SetUp here. The test body is
        // then skipped, but TearDown still runs and has to cope with null companions and no
        // document.
        ASSERT_NE(cb_, nullptr);
        iw60_ = Companion<::IPexIw60Callback>(&PexIID_IPexIw60Callback);
        iw80_ = Companion<::IPexIw80Callback>(&PexIID_IPexIw80Callback);
        iw81_ = Companion<::IPexIw81Callback>(&PexIID_IPexIw81Callback);
        version_ = Companion<::IPexIwVersionInfo>(&PexIID_IPexIwVersionInfo);
        iw10_ = Companion<::IPexIw10Callback>(&PexIID_IPexIw10Callback);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        gSink.clear();
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    // Tear-down goes roughly backwards. The fault is switched off early, so a test that stopped
    // while it was set does not disturb the clean-up. The companions are released while the host
    // still runs, and the current document is set to null before doc_ is destroyed, so the global
    // never points at a dead document.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        SetCallbackFaultForTesting(0);
        CbkEndPluginCall();
        ReleaseCompanions();
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }
    // Each pointer is released only if it was obtained and is then set to null, which makes a
    // second call harmless. That is needed: APlugInMakesASpotGradientInOneStep calls this before
    // it stops the host, and TearDown calls it again.
    void ReleaseCompanions() {
        for (auto* p : {reinterpret_cast<IPexUnknown*>(iw60_), reinterpret_cast<IPexUnknown*>(iw80_),
                        reinterpret_cast<IPexUnknown*>(iw81_), reinterpret_cast<IPexUnknown*>(version_),
                        reinterpret_cast<IPexUnknown*>(iw10_)})
            if (p)
                p->vtbl->Release(p);
        iw60_ = nullptr;
        iw80_ = nullptr;
        iw81_ = nullptr;
        version_ = nullptr;
        iw10_ = nullptr;
    }
    // The result carries a reference that ReleaseCompanions gives back. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value. When the query fails
    // and writes nothing, the null start value is returned.
    template <class T>
    T* Companion(const PexGuid* iid) {
        void* made = nullptr;
        EXPECT_EQ(cb_->vtbl->QueryInterface(cb_, iid, &made), 0);
        return static_cast<T*>(made);
    }
    MList* Colors() const { return doc_->AccessBlock()->GetColorList(); }
    // The text "(none)" stands for an answer of 0, so a colour without a name can be told from one
    // whose name is empty. The buffer holds 63 characters and the terminator, enough for the names
    // used here.
    std::string NameOf(void* color) {
        char buffer[64];
        if (!cb_->vtbl->IWIColorGetName(cb_, color, buffer, sizeof buffer))
            return "(none)";
        return buffer;
    }
    // A refused colour gives a vector of one element, {0}. It can never equal a four-ink result,
    // so a refusal is not mistaken for the valid colour {0, 0, 0, 0}. The start value -1 would
    // show an ink that the call left unwritten.
    std::vector<int32_t> CMYK(void* color) {
        std::vector<int32_t> v(4, -1);
        if (!cb_->vtbl->IWIColorGetCMYK(cb_, color, &v[0], &v[1], &v[2], &v[3]))
            v.assign(1, 0);
        return v;
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    ::IPexIw60Callback* iw60_ = nullptr;
    ::IPexIw80Callback* iw80_ = nullptr;
    ::IPexIw81Callback* iw81_ = nullptr;
    ::IPexIwVersionInfo* version_ = nullptr;
    ::IPexIw10Callback* iw10_ = nullptr;
    // The fixture owns the document; SetCurrentDocMan receives only the raw pointer, so it has to
    // be reset before this member lets go.
    std::unique_ptr<DocMan> doc_;
};

TEST_F(CallbackColors, ColoursAreClampedKeptAndReadBack) {
    // One call covers both ends of the clamp: -5 is raised to 0 and 70000 is brought down to full
    // ink. The given 65535 and the clamped 70000 both read back as 65536, while 0 stays 0.
    void* cmyk = cb_->vtbl->IWINewCMYKColor(cb_, -5, 70000, 65535, 0);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(CMYK(cmyk), (std::vector<int32_t>{0, 65536, 65536, 0})) << "full ink reads as 1.0";
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, cmyk), 1 | 4 | 16) << "normal, process, new";
    EXPECT_EQ(iw60_->vtbl->IWIColorGetModel(iw60_, cmyk), 1) << "CMYK reads as bit 1";

    // A spot colour without black is set from the inks' complement.
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 1000, 20000, 65535, 0);
    int32_t rgb[3] = {};
    ASSERT_EQ(iw60_->vtbl->IWIColorGetRGB(iw60_, spot, &rgb[0], &rgb[1], &rgb[2]), 1);
    // The complement is taken from 65535: 65535 - 1000 = 64535, 65535 - 20000 = 45535 and 65535 -
    // 65535 = 0.
    EXPECT_EQ(rgb[0], 64535);
    EXPECT_EQ(rgb[1], 45535);
    EXPECT_EQ(rgb[2], 0);
    // Compared with the process colour above, bit 2 takes the place of bit 4, so the kind is told
    // by which of the two is set.
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, spot), 1 | 2 | 16);
    // A black of 1, the smallest amount above zero, is already enough to switch from the
    // complement to storing the inks. The values come back exactly as given.
    void* spotK = cb_->vtbl->IWINewSpotColor(cb_, 100, 200, 300, 1);
    EXPECT_EQ(CMYK(spotK), (std::vector<int32_t>{100, 200, 300, 1})) << "with black the four inks are stored";

    // RGB is clamped too, but full strength reads back as 65535 here, not as the 65536 that
    // IWIColorGetCMYK gives.
    void* rgbOnly = iw60_->vtbl->IWINewRGBProcessColor(iw60_, 70000, -1, 32768);
    ASSERT_EQ(iw60_->vtbl->IWIColorGetRGB(iw60_, rgbOnly, &rgb[0], &rgb[1], &rgb[2]), 1);
    EXPECT_EQ(rgb[0], 65535);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 32768);
    EXPECT_EQ(iw60_->vtbl->IWIColorGetModel(iw60_, rgbOnly), 2) << "RGB reads as bit 2";
    int32_t six[6] = {};
    EXPECT_EQ(iw60_->vtbl->IWIColorGetSixInks(iw60_, rgbOnly, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]),
              0)
        << "no six inks stored";

    // The sixth ink shows the clamp for six-ink colours: 70000 is stored and read as 65535. As
    // with RGB, it is not turned into 65536 on reading.
    void* hex = iw60_->vtbl->IWINewColorEx(iw60_, 1, 2, 3, 4, 5, 70000);
    ASSERT_EQ(iw60_->vtbl->IWIColorGetSixInks(iw60_, hex, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]), 1);
    EXPECT_EQ(std::vector<int32_t>(six, six + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 65535}));
    // Only bit 8 is tested, so the colour may report other models as well without failing this
    // line.
    EXPECT_NE(iw60_->vtbl->IWIColorGetModel(iw60_, hex) & 8, 0);
    // This changes the existing colour object in place and makes no new one, so the same pointer
    // is read again afterwards.
    ASSERT_EQ(iw80_->vtbl->IWIInitializeHexColor(iw80_, hex, 10, 20, 30, 40, 50, 60), 1);
    iw60_->vtbl->IWIColorGetSixInks(iw60_, hex, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]);
    EXPECT_EQ(std::vector<int32_t>(six, six + 6), (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));

    // A 50 % tint of a 50 % tint is a 25 % tint of the first base.
    void* half = cb_->vtbl->IWINewTintColor(cb_, spot, 32768);
    // A tint is a fraction of 65536. Half of a half is 0.5 * 0.5 = 0.25, which is 16384. The base
    // reported is the spot colour and not the tint in between, so a chain of tints collapses when
    // it is made.
    void* quarter = cb_->vtbl->IWINewTintColor(cb_, half, 32768);
    void* base = nullptr;
    int32_t tint = 0;
    ASSERT_EQ(cb_->vtbl->IWITintColorInfo(cb_, quarter, &base, &tint), 1);
    EXPECT_EQ(base, spot);
    EXPECT_EQ(tint, 16384);
    EXPECT_NE(cb_->vtbl->IWIColorGetFlags(cb_, quarter) & 8, 0);
    // For a colour that is not a tint the call answers 0 and also clears the base. The variable
    // still held the spot colour from the call above, so finding null shows that it was written.
    EXPECT_EQ(cb_->vtbl->IWITintColorInfo(cb_, spot, &base, &tint), 0);
    EXPECT_EQ(base, nullptr);

    // After the call the colours are no longer new.
    CbkEndPluginCall();
    void* again = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, again) & 16, 16);
}

TEST_F(CallbackColors, ComparisonTolerancesAndKinds) {
    // The rows fix where equality ends. Tolerance 0 still accepts a difference of 2 in one or two
    // inks but not 3. One or two inks may be off by the full tolerance, yet a third ink off by
    // just 1 makes the colours differ, as in {3, 3, 1, 0} with tolerance 3.
    struct Row {
        int32_t delta[4];
        int32_t tolerance;
        int32_t equal;
    } rows[] = {
        {{0, 0, 0, 0}, 0, 1},     {{2, 0, 0, 0}, 0, 1},  {{2, 2, 0, 0}, 0, 1}, {{2, 2, 1, 0}, 0, 0},
        {{3, 0, 0, 0}, 0, 0},     {{3, 0, 0, 0}, 3, 1},  {{3, 3, 0, 0}, 3, 1}, {{3, 3, 1, 0}, 3, 0},
        {{100, 0, 0, 0}, 99, 0},
    };
    for (const Row& row : rows) {
        // The number packs the row into one value for the failure text: {2, 2, 1, 0} with
        // tolerance 0 gives 2210.
        SCOPED_TRACE(row.delta[0] * 1000 + row.delta[1] * 100 + row.delta[2] * 10 + row.tolerance);
        void* a = cb_->vtbl->IWINewCMYKColor(cb_, 1000, 1000, 1000, 1000);
        // The second ink is lowered while the others are raised. For {2, 2, 0, 0} the differences
        // are +2 and -2, so a comparison that summed them with their signs would see 0 and hide a
        // mistake.
        void* b = cb_->vtbl->IWINewCMYKColor(cb_, 1000 + row.delta[0], 1000 - row.delta[1], 1000 + row.delta[2],
                                             1000 + row.delta[3]);
        EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, a, b, row.tolerance, 0), row.equal);
    }
    void* process = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 65535);
    // Full black is used on purpose. With black above zero a spot colour keeps its four inks, so
    // both colours hold the same values and only the last argument, which adds the kind to the
    // comparison, can tell them apart.
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 0, 0, 0, 65535);
    EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, process, spot, 0, 0), 1) << "same inks";
    EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, process, spot, 0, 1), 0) << "the kind differs";
}

TEST_F(CallbackColors, ColoursAPlugInHandsInAreChecked) {
    // This is zeroed memory of the test's own, large enough for a check to look into without
    // leaving the array. The document's block in the table covers the other case: a real object of
    // the wrong class, which must give the same message.
    int32_t notAnObject[16] = {};
    struct Row {
        void* color;
        const char* message;
    } rows[] = {
        {nullptr, "IWIColorGetFlags: theColor is 0\n"},
        {notAnObject, "IWIColorGetFlags: invalid color\n"},
        {doc_->AccessBlock(), "IWIColorGetFlags: invalid color\n"},
    };
    for (const Row& row : rows) {
        gSink.clear();
        EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, row.color), 0);
        EXPECT_TRUE(Said(row.message)) << row.message;
        EXPECT_EQ(CMYK(row.color), std::vector<int32_t>{0});
        EXPECT_EQ(iw60_->vtbl->IWIColorGetModel(iw60_, row.color), 0);
        int32_t r = 7;
        EXPECT_EQ(iw60_->vtbl->IWIColorGetRGB(iw60_, row.color, &r, &r, &r), 0);
        EXPECT_EQ(cb_->vtbl->IWINewTintColor(cb_, row.color, 100), nullptr);
    }
    // The name is cut to the plug-in's buffer; a length of 1 holds the
    // terminator only.
    void* named = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    OPtr<UString> name(NewUString("A rather long colour name"));
    // The name is set on the object itself because the callback cannot give a first name:
    // IWISetColorName answers 0 for a colour without a name object, as LayerAndStyleNames shows.
    static_cast<Color6*>(static_cast<Object*>(named))->SetName(name.get());
    char buffer[8];
    // Filling the buffer with 'x' makes untouched bytes visible. A length of 5 leaves room for
    // four characters and the terminator, so "A ra" ends at buffer[4] and buffer[5] must still be
    // 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(cb_->vtbl->IWIColorGetName(cb_, named, buffer, 5), 1);
    EXPECT_STREQ(buffer, "A ra");
    EXPECT_EQ(buffer[5], 'x') << "nothing past the length";
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(cb_->vtbl->IWIColorGetName(cb_, named, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(cb_->vtbl->IWIColorGetName(cb_, cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0), buffer, 8), 0)
        << "an unnamed colour";
}

TEST_F(CallbackColors, TheColourListChangesInOneUndoStep) {
    MList* list = Colors();
    ASSERT_NE(list, nullptr);
    // A new document may already list colours of its own, so every count below is measured from
    // this one.
    const int32_t start = list->Count();
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start);
    CommandStack* stack = doc_->GetCommandStack();
    const int32_t steps = stack->Count();

    // Outside a command nothing changes.
    void* blue = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 32768, 0, 0);
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, blue, -1, "Blue"), nullptr);
    EXPECT_TRUE(Said("Call IWIBeginCommand before modify operations.\n"));
    EXPECT_EQ(list->Count(), start);

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Plug-in Colours"), 1);
    void* first = cb_->vtbl->IWIColorListAdd(cb_, blue, -1, "Blue");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, blue) << "a copy goes into the list";
    // Position 0 puts this copy in front, which IWIColorListGetNth confirms below. The name is
    // already taken by the first copy, so it is made unique with a suffix instead of being
    // refused.
    void* second = cb_->vtbl->IWIColorListAdd(cb_, blue, 0, "Blue");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(NameOf(first), "Blue");
    EXPECT_EQ(NameOf(second), "Blue-1");
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, first, -1, "Again"), nullptr) << "a listed colour";
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start + 2);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, 0), second);
    // With two colours added the valid indexes run from 0 to start + 1, so start + 2 is the first
    // one past the end.
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, start + 2), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, -1), nullptr);

    // A tint of an unnamed colour brings its base along.
    void* unnamed = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 0, 0);
    void* tint = cb_->vtbl->IWINewTintColor(cb_, unnamed, 32768);
    void* listedTint = cb_->vtbl->IWIColorListAdd(cb_, tint, -1, "Pink");
    ASSERT_NE(listedTint, nullptr);
    // The one add puts two entries in the list, the tint and its base: start + 2 becomes start +
    // 4.
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start + 4);
    void* listedBase = nullptr;
    int32_t t = 0;
    ASSERT_EQ(cb_->vtbl->IWITintColorInfo(cb_, listedTint, &listedBase, &t), 1);
    // The check is on membership and not on equality with the colour made above, because adding
    // puts copies into the list.
    EXPECT_GE(list->IndexOf(static_cast<Object*>(listedBase)), 0) << "the tint's base is the listed one";

    // Moving, then a used colour cannot be removed and an unused one can.
    const int32_t at = list->IndexOf(static_cast<Object*>(first));
    // Moving the colour to the front also fixes its index. The calls to IWIColorListModify further
    // down with index 0 all mean this colour.
    ASSERT_EQ(cb_->vtbl->IWIColorListMove(cb_, at, 0), 1);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, 0), first);
    EXPECT_EQ(cb_->vtbl->IWIColorListMove(cb_, 0, list->Count() + 1), 0);
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 << 16, 100 << 16}));
    OPtr<BasicFill> fill(NewBasicFill());
    Object* paint = static_cast<Object*>(first);
    // With false as the last argument the colour is put into the fill; with true, as used in later
    // tests, it is read out. The fill must hold the colour and the path must be in the document
    // before the removal is tried, or the colour would not count as used.
    fill->AccessColor(&paint, 0, false);
    square->SetAttr(PropKey(Key::kFill), fill.get());
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    const int32_t count = list->Count();
    // A null replacement asks for removal. It is refused with 0, and the unchanged count shows
    // that nothing was taken out halfway.
    EXPECT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, nullptr), 0) << "in use";
    EXPECT_EQ(list->Count(), count);
    // A replacement must be a colour made in this call, not a listed one.
    gSink.clear();
    EXPECT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, second), 0);
    EXPECT_TRUE(Said("IWIColorListModify: theColor must be new color\n"));
    // The index is looked up again because the later adds and the move have shifted the entries
    // since this colour was put at 0.
    const int32_t secondAt = list->IndexOf(static_cast<Object*>(second));
    ASSERT_EQ(cb_->vtbl->IWIColorListModify(cb_, secondAt, nullptr), 1) << "unused";
    EXPECT_EQ(list->IndexOf(static_cast<Object*>(second)), -1);
    void* red = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 65535, 0);
    // Replacing does not swap the entry. The listed object keeps its identity and takes over the
    // new inks, so the pointer in first, and the fill that uses it, see the change.
    ASSERT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, red), 1);
    EXPECT_EQ(CMYK(first), (std::vector<int32_t>{0, 65536, 65536, 0})) << "the listed colour takes the values";
    EXPECT_EQ(NameOf(first), "Blue") << "and keeps its name";
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    ASSERT_EQ(stack->Count(), steps + 1) << "the plug-in's changes are one step";
    // The undo has to revert adds, a move, a removal and an edit together. The pointer in first is
    // still read afterwards, so the test relies on the object outliving its removal from the list.
    doc_->UndoCommand();
    EXPECT_EQ(list->Count(), start) << "undo takes every colour out";
    EXPECT_EQ(CMYK(first), (std::vector<int32_t>{65536, 32768, 0, 0})) << "and gives the edited one its values";
    doc_->RedoCommand();
    // Four entries were added, namely two blues, the tint and its base, and one blue was removed
    // again, which leaves start + 3.
    EXPECT_EQ(list->Count(), start + 3);
    EXPECT_EQ(CMYK(first), (std::vector<int32_t>{0, 65536, 65536, 0}));
}

TEST_F(CallbackColors, LayerAndStyleNames) {
    Block* block = doc_->AccessBlock();
    MList* layers = block->GetLayers();
    ASSERT_NE(layers, nullptr);
    const int32_t last = layers->Count() - 1;
    // A layer without a name reads as empty; writing it makes one.
    auto* layer = ObjectCast<Layer>(layers->At(last));
    ASSERT_NE(layer, nullptr);
    // Writing a null name object makes sure the layer has no name, whatever a new document gives
    // it. Without this the empty result below would depend on the document's defaults.
    TagValue none = TagValue::Obj(nullptr);
    layer->PutTag(tag::kName, &none);
    char name[32];
    std::memset(name, 'x', sizeof name);
    // The fourth argument selects the direction, 1 to read and 0 to write. The last one selects
    // the text form, 1 for char and 0 for char16_t.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, name, sizeof name, 1, 1), 1);
    EXPECT_EQ(name[0], 0);
    char text[] = "Artwork";
    // The length passed for writing is 0 and the whole name is still stored, so when writing the
    // end of the text is taken from its terminator.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, text, 0, 0, 1), 1);
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, name, sizeof name, 1, 1), 1);
    EXPECT_STREQ(name, "Artwork");
    char16_t wide[4];
    // The length counts 16-bit units and includes the terminator: 4 units hold "Art" and the
    // closing zero.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, wide, 4, 1, 0), 1);
    EXPECT_EQ(std::u16string(wide), u"Art") << "cut to the buffer's units";
    wide[0] = u'Q';
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, wide, 1, 1, 0), 1);
    EXPECT_EQ(wide[0], 0) << "a length of 1 leaves the empty string";
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last + 1, name, sizeof name, 1, 1), 0);
    EXPECT_TRUE(Said("IWIGetSetLayerName: Layer index out of range.\n"));

    EXPECT_EQ(iw81_->vtbl->IWIGetSetStyleName(iw81_, -1, name, sizeof name, 1, 1), 0);
    EXPECT_TRUE(Said("IWIGetSetStyleName: Style index out of range.\n"));
    const int32_t styles = iw81_->vtbl->IWIGetStyleCount81(iw81_);
    // A block without a style list is reported as -1, which differs from an empty list with 0.
    // Either way the number is no valid index, so it serves as the out-of-range index for
    // IWIDeleteStyle on the next line.
    ASSERT_EQ(styles, block->GetStyles() ? block->GetStyles()->Count() : -1);
    EXPECT_EQ(iw81_->vtbl->IWIDeleteStyle(iw81_, styles), 0);
    EXPECT_TRUE(Said("IWIDeleteStyle: Layer index out of range.\n"));
    EXPECT_EQ(iw81_->vtbl->IWIDeleteLayer(iw81_, last + 1), 0);
    EXPECT_TRUE(Said("IWIDeleteLayer: Layer index out of range.\n"));

    // Renaming a colour changes its name object; an unnamed colour has none.
    void* color = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    // Renaming needs a name object to change, so it answers 0 here and works only once SetName has
    // given the colour one.
    EXPECT_EQ(iw81_->vtbl->IWISetColorName(iw81_, color, "Ink", 1), 0);
    OPtr<UString> label(NewUString("Ink"));
    static_cast<Color6*>(static_cast<Object*>(color))->SetName(label.get());
    EXPECT_EQ(iw81_->vtbl->IWISetColorName(iw81_, color, u"Ocean", 0), 1);
    EXPECT_EQ(NameOf(color), "Ocean");
}

TEST_F(CallbackColors, VersionSystemAndLanguage) {
    int32_t major = -1, minor = -1, revision = -1;
    EXPECT_EQ(version_->vtbl->IWIGetVersion(version_, &major, &minor, &revision), 0);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(version_->vtbl->IWIGetVersion(version_, nullptr, nullptr, nullptr), 0);

    char os[16];
    std::memset(os, 'x', sizeof os);
    // The start values are ones the call should not produce by itself, so a field that is left
    // alone can be told from one that is written. The build keeps its -7, while the reserved field
    // must turn from -1 into 0.
    int32_t build = -7, reserved = -1, platform = 0;
    ASSERT_EQ(version_->vtbl->IWIGetOSVersion(version_, os, &major, &minor, &build, &reserved, &platform), 0);
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // The release is a text such as "6.8.0", and atoi stops at the first dot, which leaves the
    // major number.
    EXPECT_EQ(major, std::atoi(names.release));
    EXPECT_EQ(os[0], 0) << "no name for this platform";
    EXPECT_EQ(build, -7) << "the build is not written";
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(platform, 3);

    int32_t flag = -1;
    EXPECT_EQ(version_->vtbl->IWIIsDbcsMode(version_, &flag), 0);
    EXPECT_EQ(flag, 0);
    char language[255];
    int32_t number = -1;
    // Both outcomes are accepted because the answer depends on whether a language is set up where
    // the test runs. Only the pairing is fixed: success comes with a number from 0 to 12, anything
    // else must be PEX_E_FAILED.
    const PexResult answer = version_->vtbl->IWIGetUiLanguage(version_, language, &number);
    if (answer == 0) {
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 12);
    } else {
        EXPECT_EQ(answer, PEX_E_FAILED) << "no language set up";
    }
}

TEST_F(CallbackColors, RandomNumbersFollowTheMinimalStandardGenerator) {
    int32_t seed = 1;
    EXPECT_EQ(cb_->vtbl->IWIRandom(cb_, &seed), 48271);
    EXPECT_EQ(seed, 48271);
    // The generator multiplies its state by 48271 modulo 2^31 - 1, and the value returned is the
    // new state. Seed 1 therefore gave 48271, and the library's generator is started from that
    // state so that its first output matches the host's second.
    std::minstd_rand oracle(48271);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t value = cb_->vtbl->IWIRandom(cb_, &seed);
        ASSERT_EQ(uint32_t(value), oracle()) << i;
        // The modulus is prime, so a state that is not zero can never step to zero.
        ASSERT_NE(value, 0);
    }
    // Zero would stay zero under the multiplication, so the host has to replace it. The new seed
    // is not predictable for the test, which is why only its being nonzero and the result being
    // positive are checked.
    int32_t clockSeed = 0;
    EXPECT_GT(cb_->vtbl->IWIRandom(cb_, &clockSeed), 0);
    EXPECT_NE(clockSeed, 0);

    // Normal values come in pairs: the second call takes the kept partner.
    int32_t normalSeed = 12345;
    (void)cb_->vtbl->IWIRandomNormal(cb_, &normalSeed);
    // The seed shows whether a call drew new numbers. It must be unchanged after the second call,
    // which also leaves no partner waiting, so the loop below starts on a fresh pair.
    const int32_t afterFirst = normalSeed;
    (void)cb_->vtbl->IWIRandomNormal(cb_, &normalSeed);
    EXPECT_EQ(normalSeed, afterFirst) << "the partner draws nothing";
    double sum = 0, squares = 0;
    constexpr int kCount = 1000000;
    for (int i = 0; i < kCount; ++i) {
        // The values are fixed-point numbers with 65536 as 1.0, so dividing gives the real value.
        const double v = cb_->vtbl->IWIRandomNormal(cb_, &normalSeed) / 65536.0;
        sum += v;
        squares += v * v;
    }
    const double mean = sum / kCount;
    // With a million samples the standard error is about 0.001 for the mean and 0.0014 for the
    // variance. The limits of 0.01 and 0.02 are therefore about ten times wider or more, and the
    // fixed seed keeps chance out of the result.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(squares / kCount - mean * mean, 1.0, 0.02);
}

TEST_F(CallbackColors, DataTypesAndStandardColoursByName) {
    MName* registered = RegisterDataType("DataTypeCallbackColorsTest");
    ASSERT_NE(registered, nullptr);
    // Names are interned, so equal text gives the same MName and comparing pointers is enough.
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, "DataTypeCallbackColorsTest"),
              MNameIntern("DataTypeCallbackColorsTest"));
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, "DataTypeNobodyRegistered"), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, nullptr), nullptr);

    Block* block = doc_->AccessBlock();
    // The index picks the colour: 0 black, 1 white, 2 registration. Any other index gives null.
    // The test that recolours 200 elements relies on 0 being black.
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 0), block->FindColorOfKind(kColorKindBlack));
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 1), block->FindColorOfKind(kColorKindWhite));
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 2), block->FindColorOfKind(kColorKindRegistration));
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 3), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, -1), nullptr);
}

TEST_F(CallbackColors, AFaultInsideAnOperationAnswersItsFailureValue) {
    void* color = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    // While the fault is set, each call answers the failure value of its own return type: null for
    // objects, 0 for flags and counts. The style count answers 0 here, not the -1 that stands for
    // a missing list. The colour is made before this line because no colour can be made
    // afterwards.
    SetCallbackFaultForTesting(-108);
    EXPECT_EQ(cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, color), 0);
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, color, -1, "X"), nullptr);
    EXPECT_EQ(iw81_->vtbl->IWIGetStyleCount81(iw81_), 0);
    SetCallbackFaultForTesting(0);
    EXPECT_EQ(Colors()->IndexOf(static_cast<Object*>(color)), -1);
}

// --- Fills and strokes

constexpr int32_t kOne = 0x10000;

// Adds three process colours, made anew for each test, that the fill and stroke records point to.
// Reading a record gives back the same colour objects, so tests compare them by pointer.
class CallbackFills : public CallbackColors {
protected:
    void SetUp() override {
        CallbackColors::SetUp();
        red_ = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 65535, 0);
        blue_ = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 32768, 0, 0);
        green_ = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 0, 65535, 0);
    }
    // Two null pointers do not count as equal. Otherwise a record that failed to make an object
    // both times would pass as a round trip.
    static bool Equal(void* a, void* b) {
        return a && b && CompareObjects(static_cast<Object*>(a), static_cast<Object*>(b)) == 0;
    }
    // The two end colours have their own fields, and the arrays hold only the stops between them,
    // while stopCount counts all of them. A count of 3 thus means red, one middle stop in
    // colors[0] at position 16384, and blue. Fields not set here keep what the Init call gave
    // them.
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
        // The record read into starts out as zeros and is separate from the one that was passed
        // in, so each value checked below must have come out of the fill.
        PexBasicFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetBasicFillRec(cb_, &back, fill), 1);
        EXPECT_EQ(back.color, red_);
        EXPECT_EQ(back.overprint, 1);
        EXPECT_TRUE(Equal(cb_->vtbl->IWINewBasicFill(cb_, &back), fill));
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, fill), 1);
    }
    {
        PexBasicStrokeRec rec{};
        ASSERT_EQ(cb_->vtbl->IWIInitBasicStrokeRec(cb_, &rec), 1);
        EXPECT_EQ(rec.miterLimit, 0x3DC28);
        EXPECT_EQ(rec.width, kOne);
        rec.color = blue_;
        rec.width = 3 * kOne;
        rec.dashCount = 4;
        const int32_t dashes[4] = {6 * kOne, 2 * kOne, kOne, 2 * kOne};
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
        // Strokes and fills are numbered separately: 2 is a gradient as a fill but a pattern as a
        // stroke.
        EXPECT_EQ(cb_->vtbl->IWIStrokeGetType(cb_, stroke), 1);
        // A dash count past the record's room is refused.
        rec.dashCount = 9;
        EXPECT_EQ(cb_->vtbl->IWINewBasicStroke(cb_, &rec), nullptr);
        rec.dashCount = -1;
        EXPECT_EQ(cb_->vtbl->IWINewBasicStroke(cb_, &rec), nullptr);
    }
    {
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
        // The centre is given out of range on both axes: -kOne / 5 is -13107 and 3 * kOne / 2 is
        // 98304. Clamping happens when the fill is made, so the record read back holds the stored
        // values and making it again gives an equal object.
        PexRadialFillRec rec{red_, blue_, -kOne / 5, 3 * kOne / 2};
        void* fill = cb_->vtbl->IWINewRadialFill(cb_, &rec);
        PexRadialFillRec back{};
        ASSERT_EQ(cb_->vtbl->IWIGetRadialFillRec(cb_, &back, fill), 1);
        EXPECT_EQ(back.centerX, 0) << "a negative centre is raised to 0";
        EXPECT_EQ(back.centerY, 3 * kOne / 2) << "with no upper bound";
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
        // ThreeStops does not set this value, so -kOne is what a stop reads back as when none was
        // given for it.
        EXPECT_EQ(back.values[0], -kOne);
        EXPECT_EQ(back.angle, 45 * kOne);
        EXPECT_TRUE(Equal(iw60_->vtbl->IWINewExtGradFill(iw60_, &back), fill));
    }
    {
        PexExtRadialFillRec rec{};
        ASSERT_EQ(iw60_->vtbl->IWIInitExtRadialFillRec(iw60_, &rec), 1);
        rec.color = red_;
        rec.color2 = blue_;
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
        // The odd number is set before the Init call so that a write to the taper would show.
        contour.taper = 77;
        ASSERT_EQ(iw10_->vtbl->IWIInitExtRadialFillRec10(iw10_, &contour), 1);
        EXPECT_EQ(contour.taper, 77) << "the taper is left as it was";
        // The contour record is a whole multi-colour radial record plus a taper, so the radial
        // record from above is reused as it is.
        contour.radial = rec;
        contour.taper = 2;
        void* made = iw10_->vtbl->IWINewExtRadialFill10(iw10_, &contour);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(cb_->vtbl->IWIFillGetType(cb_, made), 11);
        PexContourFillRec contourBack{};
        ASSERT_EQ(iw10_->vtbl->IWIGetExtRadialFillRec10(iw10_, &contourBack, made), 1);
        EXPECT_EQ(contourBack.taper, 2);
        EXPECT_TRUE(Equal(iw10_->vtbl->IWINewExtRadialFill10(iw10_, &contourBack), made));
    }
}

TEST_F(CallbackFills, MultiColourRecordsRefuseWhatTheyCannotHold) {
    // The rows mark the limits: a count from 2 to 32, and middle positions strictly between 0 and
    // kOne. Position 1 is the smallest one that passes.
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
        // With a count of 2 there is no middle stop, so this position and the green colour are
        // ignored. The stop list must then hold red and blue only.
        rec.positions[0] = row.position;
        void* fill = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
        EXPECT_EQ(fill != nullptr, row.made);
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
    // This is the largest count accepted: 30 middle stops and the two ends.
    rec.stopCount = 32;
    for (int i = 0; i < 30; ++i) {
        rec.colors[i] = (i % 2) ? red_ : green_;
        // Since 7 and 30 share no factor, (i * 7) % 30 takes each value from 0 to 29 once, but not
        // in order: i = 4 gives 59392 and i = 5 gives 12288. The positions are distinct multiples
        // of 2048 from 2048 to 61440, all strictly inside the range, so the strict comparison
        // below can hold.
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
    rec.colors[0] = &notAColour;
    EXPECT_EQ(iw60_->vtbl->IWINewExtGradFill(iw60_, &rec), nullptr);
    EXPECT_TRUE(Said("IWINewExtGradFill: invalid color\n"));
}

TEST_F(CallbackFills, ReadingOtherKindsGivesTheDefaults) {
    PexBasicFillRec basic{red_, 0};
    void* plain = cb_->vtbl->IWINewBasicFill(cb_, &basic);
    PexExtGradFillRec rec{};
    ASSERT_EQ(iw60_->vtbl->IWIGetExtGradFillRec(iw60_, &rec, plain), 1);
    EXPECT_EQ(rec.color, red_) << "the basic fill's colour first";
    EXPECT_EQ(rec.stopCount, 2);
    EXPECT_EQ(rec.angle, 270 * kOne);

    // The angle of 10 differs from the default of 270, so the result shows which one the reader
    // used. The two colours are taken over, the angle is not.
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
    // The record still holds an angle of 10 from above. Finding 270 afterwards shows that the
    // defaults were written even though no fill was passed.
    EXPECT_EQ(cb_->vtbl->IWIGetGradFillRec(cb_, &two, nullptr), 1);
    EXPECT_TRUE(Said("IWIGetGradFillRec: proc is 0\n"));
    EXPECT_EQ(two.angle, 270 * kOne);
    EXPECT_EQ(cb_->vtbl->IWIGetBasicFillRec(cb_, &basic, red_), 1);
    EXPECT_TRUE(Said("IWIFillSet: invalid proc\n"));
    Block* block = doc_->AccessBlock();
    EXPECT_EQ(basic.color, block->FindColorOfKind(kColorKindBlack));
}

TEST_F(CallbackFills, AnElementsFillAndStrokeInsideACommand) {
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 * kOne, 100 * kOne}));
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    CommandStack* stack = doc_->GetCommandStack();
    const int32_t steps = stack->Count();
    // The fill is remembered as a pointer, so the checks after the undo ask for the very same
    // object to be back and not just an equal one.
    Object* before = GetTagObject(square.get(), tag::kFill);

    int32_t found = -1;
    // A null element handle asks for the document's default attribute instead of an element's own.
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

    // The element is looked up in the layer again, so the check is on what the document holds now
    // and not on the pointer used to build it.
    Element* now = doc_->GetDefaultLayer()->GetElem(0);
    auto* stored = ObjectCast<TaperedFillX>(GetTagObject(now, tag::kFill));
    ASSERT_NE(stored, nullptr) << "the square holds the gradient";
    EXPECT_EQ(stored->GetIntProp(PropName(Prop::kAngle), 0), 45 * kOne);
    EXPECT_EQ(GetTagObject(now, tag::kStroke)->IsKindOf(classid::kBasicLine), true);
    ASSERT_EQ(stack->Count(), steps + 1) << "one undo step";
    doc_->UndoCommand();
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);

    // Without a command a document element keeps its fill, and the answer
    // is still 1.
    h = reinterpret_cast<::ElemHandle>(GetElemHandle(doc_->GetDefaultLayer()->GetElem(0), true));
    EXPECT_EQ(cb_->vtbl->IWINewBasicFill(cb_, nullptr), nullptr) << "no record";
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, nullptr), 1);
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, red_), 0) << "a colour is no fill";
    PexBasicFillRec basic{red_, 0};
    // An answer of 1 says only that the fill was acceptable, not that the element changed. The
    // line after it shows the old fill still in place, so a caller has to begin a command to get
    // any effect.
    EXPECT_EQ(cb_->vtbl->IWIFillSet(cb_, h, cb_->vtbl->IWINewBasicFill(cb_, &basic)), 1);
    EXPECT_EQ(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill), before);
}


// The colours of a gradient path, a four-stop path and an unpainted path, in
// order, with the new-element flag on each element's first colour.
TEST_F(CallbackFills, TheColourTraversalVisitsEveryColourInOrder) {
    gSink.clear();
    int32_t flag = -1;
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), nullptr);
    EXPECT_TRUE(Said("WARINING: IWINextColor called without IWIBeginColorTraversal.\n"));
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, red_), 0);
    EXPECT_TRUE(Said("WARNING: IWIReplaceCurrentColor called without IWINextColor.\n"));

    // The tags are set straight on the path before it goes into the document, so no command is
    // needed. A null fill or stroke leaves that part unpainted.
    auto add = [&](void* fill, void* stroke) {
        OPtr<Path> path(NewRectPath(FixedRect{0, 0, 10 * kOne, 10 * kOne}));
        PutTagObject(path.get(), tag::kFill, static_cast<Object*>(fill));
        PutTagObject(path.get(), tag::kStroke, static_cast<Object*>(stroke));
        doc_->InsertElement(path.get(), doc_->GetDefaultLayer(), 0x7FFF);
        return path.get();
    };
    PexGradFillRec grad{red_, blue_, 0, 0};
    PexBasicStrokeRec line{};
    cb_->vtbl->IWIInitBasicStrokeRec(cb_, &line);
    line.color = green_;
    Path* gradient = add(cb_->vtbl->IWINewGradFill(cb_, &grad), cb_->vtbl->IWINewBasicStroke(cb_, &line));
    PexExtGradFillRec four = ThreeStops();
    // The two middle stops are given in reverse, 3/4 before 1/4, so the order of the visit shows
    // that it follows the position and not the order in the record.
    four.stopCount = 4;
    four.colors[0] = red_;
    four.positions[0] = 3 * kOne / 4;
    four.colors[1] = green_;
    four.positions[1] = kOne / 4;
    line.color = red_;
    add(iw60_->vtbl->IWINewExtGradFill(iw60_, &four), cb_->vtbl->IWINewBasicStroke(cb_, &line));
    add(nullptr, nullptr);
    CbkEndPluginCall();

    struct Seen {
        void* color;
        int32_t flag;
    };
    auto walk = [&] {
        std::vector<Seen> seen;
        // A null colour ends the walk. The flag is stored at once because the next call overwrites
        // the same variable.
        for (void* c; (c = cb_->vtbl->IWINextColor(cb_, &flag));)
            seen.push_back({c, flag});
        return seen;
    };
    ASSERT_EQ(cb_->vtbl->IWIBeginColorTraversal(cb_, 0), 1);
    // Beginning the traversal does not select a colour yet. Replacing acts on the colour last
    // returned by IWINextColor, so at least one such call must come first.
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, red_), 0) << "nothing returned yet";
    const std::vector<Seen> seen = walk();
    cb_->vtbl->IWIEndColorTraversal(cb_);
    // The count is two gradient colours and a stroke, then four stops and a stroke: 3 + 5 = 8.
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
    ASSERT_EQ(cb_->vtbl->IWIBeginColorTraversal(cb_, 0), 1);
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), red_);
    EXPECT_EQ(cb_->vtbl->IWINextColor(cb_, &flag), blue_);
    void* yellow = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 65535, 0);
    // The last colour returned was blue, so only the second colour of the gradient is replaced.
    // Making yellow in between does not move the traversal.
    EXPECT_EQ(cb_->vtbl->IWIReplaceCurrentColor(cb_, yellow), 1);
    cb_->vtbl->IWIEndColorTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    Element* now = doc_->GetDefaultLayer()->GetElem(0);
    Object* second = nullptr;
    ObjectCast<Procedure>(GetTagObject(now, tag::kFill))->AccessColor(&second, 2, true);
    // The new colour is compared by its content, while after the undo the pointer itself must be
    // the old blue again.
    EXPECT_EQ(CompareObjects(second, static_cast<Object*>(yellow)), 0);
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
    void* black = cb_->vtbl->IWIGetStdColor(cb_, 0);
    ASSERT_NE(black, nullptr);
    PexBasicFillRec rec{black, 0};
    for (int i = 0; i < 200; ++i) {
        OPtr<Path> path(NewRectPath(FixedRect{i * kOne, 0, i * kOne + kOne, kOne}));
        // Every path gets a fill object of its own, but all the fills refer to the one black. The
        // loop below depends on this when it compares each returned colour with black by pointer.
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
    for (void* c; (c = cb_->vtbl->IWINextColor(cb_, &flag));)
        if (c == black)
            replaced += cb_->vtbl->IWIReplaceCurrentColor(cb_, spot);
    cb_->vtbl->IWIEndColorTraversal(cb_);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    // Each successful replacement adds 1 and a refused one adds 0. Exactly 200 also shows that
    // nothing else in the document, such as a stroke, was returned as black.
    EXPECT_EQ(replaced, 200);
    EXPECT_EQ(stack->Count(), steps + 1);
    Layer* layer = doc_->GetDefaultLayer();
    int32_t spots = 0;
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        Object* c = nullptr;
        ObjectCast<Procedure>(GetTagObject(layer->GetElem(i), tag::kFill))->AccessColor(&c, 0, true);
        spots += c && c->IsKindOf(classid::kSpotColor6);
    }
    EXPECT_EQ(spots, 200);
    doc_->UndoCommand();
    Object* c = nullptr;
    ObjectCast<Procedure>(GetTagObject(layer->GetElem(199), tag::kFill))->AccessColor(&c, 0, true);
    EXPECT_EQ(c, black);
}


// A C plug-in built against the SDK alone: its menu item lists a spot
// colour and gives the selected rectangle a three-stop gradient, one Undo
// taking both away.
TEST_F(CallbackFills, APlugInMakesASpotGradientInOneStep) {
    std::string plugins;
    // The variable names the folder of the built plug-ins. If it is unset or empty, the folder is
    // found relative to the test program: testplugins, beside the directory that holds the
    // program.
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        plugins = env;
    else
        plugins = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
    // SetUp started the host with its built-in parts only, so it is stopped and started again in
    // full. The call is ended and the companions are released first, while their host still runs.
    // The callback pointers from SetUp are not used after this.
    CbkEndPluginCall();
    ReleaseCompanions();
    StopModletHost(true);
    // The list is static so that the menu hook can reach it without a capture. It therefore
    // outlives the test and is emptied before use.
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    entries.clear();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        entries.emplace_back(std::string(category) + "/" + name, entry);
        // The entry is added first, so the ids start at 1001 and each item gets a different one.
        out->commandId = uint16_t(1000 + entries.size());
    };
    SetModletShellHooks(hooks);
    // The plug-in has to be in the folder, and the marker variable set, before the host starts,
    // because the plug-ins are loaded in the full start.
    fs::copy_file(fs::path(plugins) / "spot_gradient.m32", root_ / "plugins" / "spot_gradient.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : entries)
        if (path == "Sample Edits/Make Spot Gradient")
            item = entry;
    ASSERT_NE(item, nullptr);

    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 * kOne, 100 * kOne}));
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    OPtr<List> selection(NewObject<List>(classid::kElement));
    selection->Append(square.get());
    doc_->SetSelection(selection.get(), true);
    // The selection is made and recorded before the counts are taken, so the differences measured
    // below come from the menu item alone.
    doc_->SnapshotSelection(false, false);
    MList* colors = doc_->AccessBlock()->GetColorList();
    const int32_t listed = colors->Count();
    const int32_t steps = doc_->GetCommandStack()->Count();
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "spot 1 1");
    ASSERT_EQ(colors->Count(), listed + 1);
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
    // The undo step carries the text of the menu item. Names are interned, so the pointers can be
    // compared.
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Make Spot Gradient"));
    doc_->UndoCommand();
    EXPECT_EQ(colors->Count(), listed);
    EXPECT_EQ(ObjectCast<TaperedFillX>(GetTagObject(doc_->GetDefaultLayer()->GetElem(0), tag::kFill)), nullptr);
}


TEST_F(CallbackFills, LensKindsAmountsAndFlags) {
    void* made = nullptr;
    ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw80Callback, &made), 0);
    auto* iw80 = static_cast<::IPexIw80Callback*>(made);
    // Each row gives the input, the expected result and what should be stored. Type 7 is stored as
    // 0. Only the low three bits of the flags are kept: 9 & 7 = 1. Magnify accepts exactly 1.0 but
    // neither 0.5 nor 101, and the types that need a colour fail without one. For refused rows the
    // stored values are not looked at.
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
        // The pointer starts as a value that is not null, so a refused call must clear it to pass.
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
        int32_t type = -1, amount = -1, flags = -1;
        void* color = nullptr;
        PexFixedPoint centre{-1, -1};
        ASSERT_EQ(iw80->vtbl->IWIGetLensFillInfo(iw80, lens, &type, &color, &amount, &centre, &flags), 0);
        EXPECT_EQ(type, row.storedType);
        EXPECT_EQ(amount, row.amount);
        EXPECT_EQ(flags, row.storedFlags);
        // Every row passes the same centre, but it is kept only when bit 1 of the flags is set. Of
        // the rows that succeed, only the one with flags 9 reaches this branch.
        if (flags & 1) {
            EXPECT_EQ(centre.x, 5 * kOne);
        } else {
            EXPECT_EQ(centre.x, 0) << "without a fixed centre the centre is 0";
        }
        // Changing it in place, with the same rules.
        EXPECT_EQ(iw80->vtbl->IWISetLensFillInfo(iw80, lens, 1, nullptr, kOne / 2, 0, 0, 0, 0),
                  PexResult(0x80040001u));
        // Whatever type the lens had, it becomes type 3 with an amount of 20. Reading it through
        // the same pointer shows that the object was changed in place.
        EXPECT_EQ(iw80->vtbl->IWISetLensFillInfo(iw80, lens, 3, nullptr, 20 * kOne, 0, 0, 0, 0), 0);
        iw80->vtbl->IWIGetLensFillInfo(iw80, lens, &type, &color, &amount, &centre, &flags);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(amount, 20 * kOne);
    }
    // A colour is refused as a lens even when no output is asked for, so the kind is checked
    // whether or not there is anything to write.
    EXPECT_EQ(iw80->vtbl->IWIGetLensFillInfo(iw80, red_, nullptr, nullptr, nullptr, nullptr, nullptr),
              PexResult(0x80040001u));
    // This gives back the reference from the query at the top of the test. The fixture's own
    // companion pointer is separate and is released in TearDown.
    iw80->vtbl->Release(iw80);
}

TEST_F(CallbackFills, TiledFillsKeepTheirValuesAndNormalise) {
    PexTiledFillRec rec{};
    ASSERT_EQ(iw60_->vtbl->IWIInitTiledFillRec(iw60_, &rec), 1);
    EXPECT_NE(rec.contents, nullptr) << "a new empty group";
    EXPECT_EQ(rec.scaleX, kOne);
    // A tile of a 10 x 20 rectangle, scaled 2 x 3, turned 90 degrees, moved.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 10 * kOne, 20 * kOne}));
    OPtr<Group> group(NewGroup());
    group->InsertElem(square.get(), 0x7FFF);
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
    // With the last argument set to 1 the scale, angle and offset read as neutral values and their
    // effect moves into the matrix. Code that uses the matrix from this form must not apply the
    // scale or angle again.
    PexTiledFillRec normal{};
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillRec(iw60_, &normal, fill, 1), 1);
    EXPECT_EQ(normal.scaleX, kOne);
    EXPECT_EQ(normal.scaleY, kOne);
    EXPECT_EQ(normal.angle, 0);
    EXPECT_EQ(normal.offsetX, 0);
    // The matrix alone turns and scales: (1, 0) goes to (0, 2) or (0, -2).
    EXPECT_EQ(normal.matrix.a, 0);
    // The scale of 2 and the turn by 90 degrees leave 2 * cos 90 = 0 in a and 2 * sin 90 = 2 in b,
    // and the other axis gives 3 in c. The absolute value is taken so that the test does not
    // depend on the direction of the turn.
    EXPECT_EQ(std::abs(normal.matrix.b), 2 * kOne);
    EXPECT_EQ(std::abs(normal.matrix.c), 3 * kOne);

    // Another kind of fill answers 0; an invalid element still gives the
    // tile's size.
    PexBasicFillRec basic{red_, 0};
    EXPECT_EQ(iw60_->vtbl->IWIGetTiledFillRec(iw60_, &back, cb_->vtbl->IWINewBasicFill(cb_, &basic), 0), 0);
    PexTileOutputRec out{};
    int32_t notAHandle = 0;
    gSink.clear();
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillOutput(iw60_, &out, reinterpret_cast<::ElemHandle>(&notAHandle), fill), 1);
    EXPECT_TRUE(Said("IWIGetTiledFillOutput: invalid element.\n"));
    // The size is that of the tile's own contents, 10 x 20, and not the scaled 20 x 60. It comes
    // from the fill, so it is available even though the element was refused.
    EXPECT_EQ(out.width, 10 * kOne);
    EXPECT_EQ(out.height, 20 * kOne);
    // With an element: enough columns and rows to cover it, two beyond.
    OPtr<Path> big(NewRectPath(FixedRect{0, 0, 200 * kOne, 100 * kOne}));
    ASSERT_EQ(iw60_->vtbl->IWIGetTiledFillOutput(iw60_, &out, reinterpret_cast<::ElemHandle>(GetElemHandle(big.get(), false)),
                                                 fill),
              1);
    // Only a lower bound is checked, because the exact count depends on how the turned and scaled
    // tile falls on the 200 x 100 element.
    EXPECT_GE(out.columns, 2);
    EXPECT_GE(out.rows, 2);
}

}  // namespace
}  // namespace iw::callback_paint_test
