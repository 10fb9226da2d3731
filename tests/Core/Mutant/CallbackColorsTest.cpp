// The colour slots of the callback interfaces through the host's own tables:
// colours made, clamped and read back, tints of tints, the kind-checked
// comparison, the document's colour list inside and outside a plug-in
// command (one undo step), layer and style names, the version information,
// and the random numbers against the standard library's generator.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackFrame.h"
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

namespace iw::callback_colors_test {
namespace {

namespace fs = std::filesystem;

// Messages collected since the last clear. SetUp empties it before each test, and a test that
// expects the same text twice must clear it in between, or the earlier message would satisfy the
// later check.
std::vector<std::string> gSink;
// Fills the query slot of the table. It writes null before refusing, so a caller that ignores the
// result doesn't use an uninitialised pointer; out itself must not be null.
PexResult SinkQuery(::IPexMutantDebugger*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
// Stands in both reference-count slots. The sink is a static object that is never freed, so a
// constant answer is enough and nothing is counted.
uint32_t SinkRef(::IPexMutantDebugger*) {
    return 1;
}
// Copies the text into a string, so the caller's buffer may be reused or freed as soon as this
// returns.
void SinkPrint(::IPexMutantDebugger*, const char* text) {
    gSink.emplace_back(text);
}
// Filled by position: query, the two reference slots, print. The order has to match the fields of
// the table type, since the two SinkRef entries would not reveal a shift by one.
const IPexMutantDebuggerVtbl kSinkVtbl = {SinkQuery, SinkRef, SinkRef, SinkPrint};
// Holds nothing but the table pointer, which must come first: SetUp casts the address of this
// struct to the interface type, and calls find their functions through that first pointer.
struct SinkObj {
    const IPexMutantDebuggerVtbl* vtbl;
} gSinkObj{&kSinkVtbl};

// Compares whole messages, not parts of them, so the expected text needs its trailing newline and
// exact wording.
bool Said(const std::string& text) {
    for (const std::string& s : gSink)
        if (s == text)
            return true;
    return false;
}

class CallbackColors : public ::testing::Test {
protected:
    // Builds a fresh host and document for every test. The hooks and the plug-in folder are set
    // before the host starts, so that it starts with the test's own shell and an empty folder
    // rather than whatever was set before.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test processes that run at the same time out of each other's
        // folders; the removal that follows clears what a crashed run with the same id left
        // behind.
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
        // A fatal failure here leaves SetUp at once. The test body is then skipped but TearDown
        // still runs, with the companion pointers and doc_ still null.
        ASSERT_NE(cb_, nullptr);
        iw60_ = Companion<::IPexIw60Callback>(&PexIID_IPexIw60Callback);
        iw80_ = Companion<::IPexIw80Callback>(&PexIID_IPexIw80Callback);
        iw81_ = Companion<::IPexIw81Callback>(&PexIID_IPexIw81Callback);
        version_ = Companion<::IPexIwVersionInfo>(&PexIID_IPexIwVersionInfo);
        doc_ = std::make_unique<DocMan>();
        // The current-document setting gets a plain pointer while doc_ keeps ownership, so
        // TearDown has to clear the setting before it destroys the document.
        SetCurrentDocMan(doc_.get());
        gSink.clear();
        // Installed last, after the host has started, so a test begins with an empty list and sees
        // the messages of its own calls.
        SetModletDebugSinkForTesting(reinterpret_cast<::IPexMutantDebugger*>(&gSinkObj));
    }
    // Takes down in roughly the reverse order of SetUp. The interfaces are released and the
    // document destroyed before the host stops.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        // Resets the fault even when a test stopped halfway, so that it can't make calls in the
        // next test fail.
        SetCallbackFaultForTesting(0);
        // Ends the plug-in call that the test's callbacks belong to. Some tests have already done
        // this themselves, so a repeated call has to be harmless.
        CbkEndPluginCall();
        // Gives back the references that Companion took through QueryInterface. The null check
        // covers a SetUp that stopped early. cb_ did not come from a query here and is not
        // released.
        for (auto* p : {reinterpret_cast<IPexUnknown*>(iw60_), reinterpret_cast<IPexUnknown*>(iw80_),
                        reinterpret_cast<IPexUnknown*>(iw81_), reinterpret_cast<IPexUnknown*>(version_)})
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
    // Asks the main callback object for one of its other interfaces and returns the reference to
    // the caller, who must release it. It uses EXPECT because a fatal assertion can't be used in a
    // function that returns a value; a failed query is reported and its pointer is returned as it
    // was left.
    template <class T>
    T* Companion(const PexGuid* iid) {
        void* made = nullptr;
        EXPECT_EQ(cb_->vtbl->QueryInterface(cb_, iid, &made), 0);
        return static_cast<T*>(made);
    }
    MList* Colors() const { return doc_->AccessBlock()->GetColorList(); }
    // Turns a refused read into "(none)", so an unnamed colour can't be confused with one whose
    // name is empty. Names longer than 63 characters would be cut by the buffer.
    std::string NameOf(void* color) {
        char buffer[64];
        if (!cb_->vtbl->IWIColorGetName(cb_, color, buffer, sizeof buffer))
            return "(none)";
        return buffer;
    }
    // A failed read becomes a vector with the single element 0, which can't equal any four-ink
    // result, not even four zeros. The -1 prefill shows up if a successful call leaves an ink
    // unwritten.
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
    std::unique_ptr<DocMan> doc_;
};

TEST_F(CallbackColors, ColoursAreClampedKeptAndReadBack) {
    // Inks run from 0 to 65535 on the way in: -5 becomes 0 and 70000 becomes full ink. On the way
    // out full ink reads as 65536, which is 1.0 in 16.16 fixed point.
    void* cmyk = cb_->vtbl->IWINewCMYKColor(cb_, -5, 70000, 65535, 0);
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(CMYK(cmyk), (std::vector<int32_t>{0, 65536, 65536, 0})) << "full ink reads as 1.0";
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, cmyk), 1 | 4 | 16) << "normal, process, new";
    EXPECT_EQ(iw60_->vtbl->IWIColorGetModel(iw60_, cmyk), 1) << "CMYK reads as bit 1";

    // A spot colour without black is set from the inks' complement.
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 1000, 20000, 65535, 0);
    int32_t rgb[3] = {};
    ASSERT_EQ(iw60_->vtbl->IWIColorGetRGB(iw60_, spot, &rgb[0], &rgb[1], &rgb[2]), 1);
    // Each component is 65535 minus the ink: 65535 - 1000 = 64535, 65535 - 20000 = 45535, and full
    // yellow leaves 0.
    EXPECT_EQ(rgb[0], 64535);
    EXPECT_EQ(rgb[1], 45535);
    EXPECT_EQ(rgb[2], 0);
    // Bit 2 marks a spot colour where a process colour has bit 4. Bits 1 and 16 are the same for
    // both.
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, spot), 1 | 2 | 16);
    // A black of 1, the smallest amount above zero, is enough to keep the four inks as given
    // instead of turning them into RGB.
    void* spotK = cb_->vtbl->IWINewSpotColor(cb_, 100, 200, 300, 1);
    EXPECT_EQ(CMYK(spotK), (std::vector<int32_t>{100, 200, 300, 1})) << "with black the four inks are stored";

    // RGB is clamped like ink, 70000 to 65535 and -1 to 0, but a full component reads back as
    // 65535 and not as 65536.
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

    // The sixth ink, 70000, is clamped to 65535. Read through the six-ink call it stays 65535,
    // unlike full ink in the CMYK call.
    void* hex = iw60_->vtbl->IWINewColorEx(iw60_, 1, 2, 3, 4, 5, 70000);
    ASSERT_EQ(iw60_->vtbl->IWIColorGetSixInks(iw60_, hex, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]), 1);
    EXPECT_EQ(std::vector<int32_t>(six, six + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 65535}));
    // Tests bit 8 by mask, so the model may carry other bits beside it.
    EXPECT_NE(iw60_->vtbl->IWIColorGetModel(iw60_, hex) & 8, 0);
    // Overwrites the inks of the existing colour in place; the same pointer then reads back the
    // new values.
    ASSERT_EQ(iw80_->vtbl->IWIInitializeHexColor(iw80_, hex, 10, 20, 30, 40, 50, 60), 1);
    iw60_->vtbl->IWIColorGetSixInks(iw60_, hex, &six[0], &six[1], &six[2], &six[3], &six[4], &six[5]);
    EXPECT_EQ(std::vector<int32_t>(six, six + 6), (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));

    // A 50 % tint of a 50 % tint is a 25 % tint of the first base.
    void* half = cb_->vtbl->IWINewTintColor(cb_, spot, 32768);
    // 32768 is 0.5 in 16.16, so the product is 32768 * 32768 / 65536 = 16384. The new tint refers
    // to spot directly, not to half, so tints don't form chains.
    void* quarter = cb_->vtbl->IWINewTintColor(cb_, half, 32768);
    void* base = nullptr;
    int32_t tint = 0;
    ASSERT_EQ(cb_->vtbl->IWITintColorInfo(cb_, quarter, &base, &tint), 1);
    EXPECT_EQ(base, spot);
    EXPECT_EQ(tint, 16384);
    EXPECT_NE(cb_->vtbl->IWIColorGetFlags(cb_, quarter) & 8, 0);
    // A colour that is no tint answers 0 and also clears the base. The variable still held spot
    // from the call above, so null proves that it was written.
    EXPECT_EQ(cb_->vtbl->IWITintColorInfo(cb_, spot, &base, &tint), 0);
    EXPECT_EQ(base, nullptr);

    // After the call the colours are no longer new.
    CbkEndPluginCall();
    // This colour is made after the call has ended, and it carries the new bit as well.
    void* again = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, again) & 16, 16);
}

TEST_F(CallbackColors, ComparisonTolerancesAndKinds) {
    // One comparison: how far each ink of the second colour is moved, the tolerance passed, and
    // the expected answer. At tolerance 0 a difference of 2 still counts as equal and 3 does not.
    // Two inks may both sit at the limit, but one more unit in a third ink makes the colours
    // differ, as {3, 3, 1, 0} at 3 shows. The limit itself is included: 3 passes at 3, 100 fails
    // at 99.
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
        // Packs the row into one number for the failure output: {2, 2, 1, 0} with tolerance 0
        // reads as 2210. The fourth difference is left out because it is 0 in every row.
        SCOPED_TRACE(row.delta[0] * 1000 + row.delta[1] * 100 + row.delta[2] * 10 + row.tolerance);
        void* a = cb_->vtbl->IWINewCMYKColor(cb_, 1000, 1000, 1000, 1000);
        // The second ink moves down while the first and third move up. Differences with opposite
        // signs must add to each other and not cancel out.
        void* b = cb_->vtbl->IWINewCMYKColor(cb_, 1000 + row.delta[0], 1000 - row.delta[1], 1000 + row.delta[2],
                                             1000 + row.delta[3]);
        EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, a, b, row.tolerance, 0), row.equal);
    }
    void* process = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 65535);
    // The black is needed here: without it the spot colour would be set as RGB and would not hold
    // the same four inks as the process colour.
    void* spot = cb_->vtbl->IWINewSpotColor(cb_, 0, 0, 0, 65535);
    EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, process, spot, 0, 0), 1) << "same inks";
    EXPECT_EQ(cb_->vtbl->IWIColorsEqual(cb_, process, spot, 0, 1), 0) << "the kind differs";
}

TEST_F(CallbackColors, ColoursAPlugInHandsInAreChecked) {
    // Readable memory that holds no object, so the check has something to look at and must still
    // refuse it. The document's block in the third row is the other case, a real object of the
    // wrong class.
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
        // The second and third rows expect the same text. Without this, the message from the
        // second row would let the third pass.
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
    // Colours travel through the callbacks as void pointers to Object, so the way back goes
    // through Object before the cast down to Color6.
    static_cast<Color6*>(static_cast<Object*>(named))->SetName(name.get());
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The length passed is 5 while the buffer has 8 bytes: four characters and the terminator fill
    // bytes 0 to 4, and byte 5 must keep its 'x'.
    EXPECT_EQ(cb_->vtbl->IWIColorGetName(cb_, named, buffer, 5), 1);
    EXPECT_STREQ(buffer, "A ra");
    EXPECT_EQ(buffer[5], 'x') << "nothing past the length";
    // Refills the buffer, since byte 1 now holds the space from "A ra" and could not show whether
    // the next call stays within its length.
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
    // A new document may already list colours, so every later count is given relative to this one.
    const int32_t start = list->Count();
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start);
    CommandStack* stack = doc_->GetCommandStack();
    const int32_t steps = stack->Count();

    // Outside a command nothing changes.
    void* blue = cb_->vtbl->IWINewCMYKColor(cb_, 65535, 32768, 0, 0);
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, blue, -1, "Blue"), nullptr);
    EXPECT_TRUE(Said("Call IWIBeginCommand before modify operations.\n"));
    EXPECT_EQ(list->Count(), start);

    // Opens the command that the list changes below belong to. The colour itself was made before
    // it, which is allowed: making a colour needs no command, listing it does.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Plug-in Colours"), 1);
    void* first = cb_->vtbl->IWIColorListAdd(cb_, blue, -1, "Blue");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, blue) << "a copy goes into the list";
    // Adding blue again works because blue itself never entered the list. The name is already
    // taken, so this copy becomes "Blue-1".
    void* second = cb_->vtbl->IWIColorListAdd(cb_, blue, 0, "Blue");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(NameOf(first), "Blue");
    EXPECT_EQ(NameOf(second), "Blue-1");
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, first, -1, "Again"), nullptr) << "a listed colour";
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start + 2);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, 0), second);
    // With two colours added the valid positions are 0 to start + 1, so start + 2 is the first one
    // past the end.
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, start + 2), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, -1), nullptr);

    // A tint of an unnamed colour brings its base along.
    void* unnamed = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 0, 0);
    void* tint = cb_->vtbl->IWINewTintColor(cb_, unnamed, 32768);
    void* listedTint = cb_->vtbl->IWIColorListAdd(cb_, tint, -1, "Pink");
    ASSERT_NE(listedTint, nullptr);
    // One add brings two entries, the base and the tint, which takes the count from start + 2 to
    // start + 4.
    EXPECT_EQ(cb_->vtbl->IWIColorListCount(cb_), start + 4);
    void* listedBase = nullptr;
    int32_t t = 0;
    ASSERT_EQ(cb_->vtbl->IWITintColorInfo(cb_, listedTint, &listedBase, &t), 1);
    EXPECT_GE(list->IndexOf(static_cast<Object*>(listedBase)), 0) << "the tint's base is the listed one";

    // Moving, then a used colour cannot be removed and an unused one can.
    const int32_t at = list->IndexOf(static_cast<Object*>(first));
    ASSERT_EQ(cb_->vtbl->IWIColorListMove(cb_, at, 0), 1);
    EXPECT_EQ(cb_->vtbl->IWIColorListGetNth(cb_, 0), first);
    EXPECT_EQ(cb_->vtbl->IWIColorListMove(cb_, 0, list->Count() + 1), 0);
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, 100 << 16, 100 << 16}));
    OPtr<BasicFill> fill(NewBasicFill());
    Object* paint = static_cast<Object*>(first);
    // Gives the fill the listed colour. Once the fill is on the square and the square is in the
    // document, the colour counts as used.
    fill->AccessColor(&paint, 0, false);
    square->SetAttr(PropKey(Key::kFill), fill.get());
    doc_->InsertElement(square.get(), doc_->GetDefaultLayer(), 0x7FFF);
    const int32_t count = list->Count();
    // A null replacement asks for removal. Position 0 is first, moved there above, and the
    // square's fill still uses it.
    EXPECT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, nullptr), 0) << "in use";
    EXPECT_EQ(list->Count(), count);
    // A replacement must be a colour made in this call, not a listed one.
    gSink.clear();
    EXPECT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, second), 0);
    EXPECT_TRUE(Said("IWIColorListModify: theColor must be new color\n"));
    const int32_t secondAt = list->IndexOf(static_cast<Object*>(second));
    // No artwork uses second, so the same request succeeds and the count drops to start + 3.
    ASSERT_EQ(cb_->vtbl->IWIColorListModify(cb_, secondAt, nullptr), 1) << "unused";
    EXPECT_EQ(list->IndexOf(static_cast<Object*>(second)), -1);
    void* red = cb_->vtbl->IWINewCMYKColor(cb_, 0, 65535, 65535, 0);
    // The values of red are copied into the listed object and the object stays the same, so the
    // fill that points to it shows the new colour.
    ASSERT_EQ(cb_->vtbl->IWIColorListModify(cb_, 0, red), 1);
    EXPECT_EQ(CMYK(first), (std::vector<int32_t>{0, 65536, 65536, 0})) << "the listed colour takes the values";
    EXPECT_EQ(NameOf(first), "Blue") << "and keeps its name";
    // The command has to end before the stack is examined, since the changes are expected there as
    // one finished step.
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();

    // Fatal on purpose: with another number of steps, the undo below would not take back exactly
    // these changes.
    ASSERT_EQ(stack->Count(), steps + 1) << "the plug-in's changes are one step";
    doc_->UndoCommand();
    EXPECT_EQ(list->Count(), start) << "undo takes every colour out";
    // Reads first while it is out of the list; the object has to survive its removal for redo to
    // bring it back.
    EXPECT_EQ(CMYK(first), (std::vector<int32_t>{65536, 32768, 0, 0})) << "and gives the edited one its values";
    doc_->RedoCommand();
    // Two blues, the base and the tint make four, less the removed second one.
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
    // Stores a null name, so the test starts from an unnamed layer whatever name the new document
    // gave it.
    TagValue none = TagValue::Obj(nullptr);
    layer->PutTag(tag::kName, &none);
    char name[32];
    std::memset(name, 'x', sizeof name);
    // The fifth argument is 1 to read and 0 to write; the last is 1 for 8-bit text and 0 for
    // UTF-16.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, name, sizeof name, 1, 1), 1);
    EXPECT_EQ(name[0], 0);
    char text[] = "Artwork";
    // A write passes length 0 and still stores the full name, so the length limits reads and not
    // writes.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, text, 0, 0, 1), 1);
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, name, sizeof name, 1, 1), 1);
    EXPECT_STREQ(name, "Artwork");
    char16_t wide[4];
    // The length counts UTF-16 units, not bytes: 4 units hold "Art" and the terminator.
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, wide, 4, 1, 0), 1);
    EXPECT_EQ(std::u16string(wide), u"Art") << "cut to the buffer's units";
    // Puts a visible character back, so the zero checked below must come from the call.
    wide[0] = u'Q';
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last, wide, 1, 1, 0), 1);
    EXPECT_EQ(wide[0], 0) << "a length of 1 leaves the empty string";
    EXPECT_EQ(iw81_->vtbl->IWIGetSetLayerName(iw81_, last + 1, name, sizeof name, 1, 1), 0);
    EXPECT_TRUE(Said("IWIGetSetLayerName: Layer index out of range.\n"));

    EXPECT_EQ(iw81_->vtbl->IWIGetSetStyleName(iw81_, -1, name, sizeof name, 1, 1), 0);
    EXPECT_TRUE(Said("IWIGetSetStyleName: Style index out of range.\n"));
    const int32_t styles = iw81_->vtbl->IWIGetStyleCount81(iw81_);
    // A document without a style list is expected to answer -1, which keeps it apart from an empty
    // list with 0 styles.
    ASSERT_EQ(styles, block->GetStyles() ? block->GetStyles()->Count() : -1);
    // The count used as an index is one past the last style, or -1 without a list; both are out of
    // range.
    EXPECT_EQ(iw81_->vtbl->IWIDeleteStyle(iw81_, styles), 0);
    EXPECT_TRUE(Said("IWIDeleteStyle: Layer index out of range.\n"));
    EXPECT_EQ(iw81_->vtbl->IWIDeleteLayer(iw81_, last + 1), 0);
    EXPECT_TRUE(Said("IWIDeleteLayer: Layer index out of range.\n"));

    // Renaming a colour changes its name object; an unnamed colour has none.
    void* color = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    EXPECT_EQ(iw81_->vtbl->IWISetColorName(iw81_, color, "Ink", 1), 0);
    OPtr<UString> label(NewUString("Ink"));
    static_cast<Color6*>(static_cast<Object*>(color))->SetName(label.get());
    // The earlier attempt failed for want of a name object to change. Now that SetName has
    // supplied one, the rename works, here with UTF-16 text.
    EXPECT_EQ(iw81_->vtbl->IWISetColorName(iw81_, color, u"Ocean", 0), 1);
    EXPECT_EQ(NameOf(color), "Ocean");
}

TEST_F(CallbackColors, VersionSystemAndLanguage) {
    // Starting at -1, a value the version can't have, shows that all three numbers are written.
    int32_t major = -1, minor = -1, revision = -1;
    EXPECT_EQ(version_->vtbl->IWIGetVersion(version_, &major, &minor, &revision), 0);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(version_->vtbl->IWIGetVersion(version_, nullptr, nullptr, nullptr), 0);

    char os[16];
    std::memset(os, 'x', sizeof os);
    // The starting values differ from the expected results, so a skipped write is noticed; for
    // build the untouched -7 is itself the expected result.
    int32_t build = -7, reserved = -1, platform = 0;
    ASSERT_EQ(version_->vtbl->IWIGetOSVersion(version_, os, &major, &minor, &build, &reserved, &platform), 0);
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // atoi stops at the first character that is no digit, so a release such as "6.1.0" gives 6.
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
    // Both answers are accepted because the language depends on the machine's setup. The number is
    // checked on success alone, as a failed call may leave it unset.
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
    // One step multiplies the seed by 48271 modulo 2^31 - 1. From seed 1 that gives 48271, which
    // is both returned and stored as the next seed.
    EXPECT_EQ(cb_->vtbl->IWIRandom(cb_, &seed), 48271);
    EXPECT_EQ(seed, 48271);
    // Seeded with the state after the first step, so both sides continue together: the next value
    // is 48271 * 48271 mod (2^31 - 1) = 182605794.
    std::minstd_rand oracle(48271);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t value = cb_->vtbl->IWIRandom(cb_, &seed);
        ASSERT_EQ(uint32_t(value), oracle()) << i;
        // Zero would be a dead end, because multiplying it gives zero forever.
        ASSERT_NE(value, 0);
    }
    // A seed of 0 can't advance by multiplication, so the host must replace it before drawing.
    int32_t clockSeed = 0;
    EXPECT_GT(cb_->vtbl->IWIRandom(cb_, &clockSeed), 0);
    EXPECT_NE(clockSeed, 0);

    // Normal values come in pairs: the second call takes the kept partner.
    int32_t normalSeed = 12345;
    (void)cb_->vtbl->IWIRandomNormal(cb_, &normalSeed);
    // The kept partner lives in the host and not in the seed, so an unchanged seed is the sign
    // that the second call used it.
    const int32_t afterFirst = normalSeed;
    (void)cb_->vtbl->IWIRandomNormal(cb_, &normalSeed);
    EXPECT_EQ(normalSeed, afterFirst) << "the partner draws nothing";
    double sum = 0, squares = 0;
    constexpr int kCount = 1000000;
    for (int i = 0; i < kCount; ++i) {
        // Results are 16.16 fixed point, so 65536 stands for 1.0.
        const double v = cb_->vtbl->IWIRandomNormal(cb_, &normalSeed) / 65536.0;
        sum += v;
        squares += v * v;
    }
    const double mean = sum / kCount;
    // For a million independent draws the standard error of the mean is about 0.001 and that of
    // the variance about 0.0014, so both limits leave ample room. The start seed is fixed, which
    // makes the outcome repeatable.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(squares / kCount - mean * mean, 1.0, 0.02);
}

TEST_F(CallbackColors, DataTypesAndStandardColoursByName) {
    MName* registered = RegisterDataType("DataTypeCallbackColorsTest");
    ASSERT_NE(registered, nullptr);
    // Compares pointers: interning the same text again gives the same name object, so the lookup
    // must return that one and not a copy.
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, "DataTypeCallbackColorsTest"),
              MNameIntern("DataTypeCallbackColorsTest"));
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, "DataTypeNobodyRegistered"), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIFindDataType_229(cb_, nullptr), nullptr);

    Block* block = doc_->AccessBlock();
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 0), block->FindColorOfKind(kColorKindBlack));
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 1), block->FindColorOfKind(kColorKindWhite));
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 2), block->FindColorOfKind(kColorKindRegistration));
    // 3 and -1 lie just outside the three known numbers and must give null.
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, 3), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIGetStdColor(cb_, -1), nullptr);
}

TEST_F(CallbackColors, AFaultInsideAnOperationAnswersItsFailureValue) {
    // Made before the fault is set, so the calls below get a valid colour and can't fail because
    // of a bad argument.
    void* color = cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0);
    // Stays in force until it is set back to 0, so it covers the whole group of calls below. Calls
    // that return pointers answer null, the others 0.
    SetCallbackFaultForTesting(-108);
    EXPECT_EQ(cb_->vtbl->IWINewCMYKColor(cb_, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(cb_->vtbl->IWIColorGetFlags(cb_, color), 0);
    EXPECT_EQ(cb_->vtbl->IWIColorListAdd(cb_, color, -1, "X"), nullptr);
    EXPECT_EQ(iw81_->vtbl->IWIGetStyleCount81(iw81_), 0);
    SetCallbackFaultForTesting(0);
    EXPECT_EQ(Colors()->IndexOf(static_cast<Object*>(color)), -1);
}

}  // namespace
}  // namespace iw::callback_colors_test
