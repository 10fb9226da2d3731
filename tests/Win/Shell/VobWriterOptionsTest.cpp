// A format translator's export options, as the user closes the bitmap
// options dialog: the three main preferences stored, the background alpha
// only when it changed (and only then the drawing refreshed), and button
// 105 opening the translator's own settings over the dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/MString.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "Win/Shell/PrefsStandIns.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest::vob_writer_options_test {
namespace {

using namespace iw;
namespace fs = std::filesystem;

// A translator whose writing side only has a settings dialog, which notes
// the window it was given.
struct Translator {
    IPexTranslatorDesc base;
    IPexWriteTranslator writer;
    int32_t refs = 1;
    int32_t dialogs = 0;
    intptr_t window = 0;
    static Translator* Of(IPexTranslatorDesc* d) { return reinterpret_cast<Translator*>(d); }
    static Translator* Of(IPexWriteTranslator* w) {
        return reinterpret_cast<Translator*>(reinterpret_cast<char*>(w) - offsetof(Translator, writer));
    }
    template <class T>
    static PexResult Q(T*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    template <class T>
    static uint32_t Ref(T* p) {
        return uint32_t(++Of(p)->refs);
    }
    template <class T>
    static uint32_t Unref(T* p) {
        return uint32_t(--Of(p)->refs);
    }
    template <class T>
    static PexResult No(T*) {
        return PEX_E_MISSING;
    }
    static PexResult Info(IPexTranslatorDesc*, PexTranslatorInfo*) { return PEX_E_MISSING; }
    static PexResult Describe(IPexTranslatorDesc*, PexTransDescriptor*, void*) { return 0; }
    static PexResult MakeReader(IPexTranslatorDesc*, IPexTransSource*, IPexReadTranslator**) { return PEX_E_MISSING; }
    static PexResult MakeWriter(IPexTranslatorDesc* d, IPexReader*, IPexWriteTranslator** out) {
        ++Of(d)->refs;
        *out = &Of(d)->writer;
        return 0;
    }
    static PexResult Apply(IPexWriteTranslator*, IPexDictionary*) { return 0; }
    static PexResult Dialog(IPexWriteTranslator* w, intptr_t window, IPexDictionary**) {
        ++Of(w)->dialogs;
        Of(w)->window = window;
        return 0;
    }
    static PexResult ToFile(IPexWriteTranslator*, const PexFileSpec*) { return PEX_E_MISSING; }
    static PexResult ToStream(IPexWriteTranslator*, ::IPexStream*) { return PEX_E_MISSING; }
    static constexpr IPexTranslatorDescVtbl kDesc = {Q<IPexTranslatorDesc>, Ref<IPexTranslatorDesc>,
                                                     Unref<IPexTranslatorDesc>, Info, Describe,
                                                     No<IPexTranslatorDesc>, MakeReader, MakeWriter};
    static constexpr IPexWriteTranslatorVtbl kWriter = {
        Q<IPexWriteTranslator>,  Ref<IPexWriteTranslator>, Unref<IPexWriteTranslator>, No<IPexWriteTranslator>,
        No<IPexWriteTranslator>, No<IPexWriteTranslator>,  Apply,                      No<IPexWriteTranslator>,
        No<IPexWriteTranslator>, Dialog,                   No<IPexWriteTranslator>,    ToFile,
        ToStream};
    Translator() {
        base.vtbl = &kDesc;
        writer.vtbl = &kWriter;
    }
};

class VobWriterOptionsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        folder = fs::temp_directory_path() / ("iw_vobopts_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetModletFolderForTesting(folder.native());
        StartModletHost(kModletStartBuiltIn);
    }
    void TearDown() override {
        StopModletHost(true);
        SetModletFolderForTesting("");
        fs::remove_all(folder);
        LanguageFrameworkTest::TearDown();
    }
    // Runs the writer's options while act changes the dialog, then presses
    // the button.
    void Drive(VobWrite* writer, const std::function<void(plat::WindowId)>& act, uint32_t button) {
        bool shown = false;
        RunWithDialogDriver(
            "VobOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Bitmap Export Options") {
                        shown = true;
                        act(w);
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                writer->ShowOptions(nullptr);
            });
        EXPECT_TRUE(shown);
    }
    static std::string Pref(const char* name) {
        MString* v = GetPrefValue(name);
        return v ? std::string(v->GetText()) : std::string();
    }

    fs::path folder;
    Translator translator;
};

TEST_F(VobWriterOptionsTest, OkStoresThePreferencesAndRefreshesOnlyForTheBackgroundAlpha) {
    SetVobOptionsRunner(&RunVobWriterOptions);
    OPtr<VobWrite> writer = NewVobWrite(&translator.base);
    struct Case {
        int32_t formatSelection;  // the oversampling list: selection + 1
        bool tickBackground;
        const char* overSampling;
        const char* bgAlpha;
        int32_t refreshes;
        const char* label;
    } cases[] = {
        {2, false, "3", "No", 0, "only the oversampling: no redraw"},
        {0, true, "1", "Yes", 1, "the background alpha changed: stored and redrawn"},
    };
    for (const Case& c : cases) {
        SetPrefByName("VOBOverSampling", "2");
        SetPrefByName("VOBResolution", "150");
        SetPrefByName("VOBUseAlpha", "Yes");
        SetPrefByName("VOBBgAlpha", "No");
        const int32_t before = TileProcRefreshCount();
        Drive(
            writer.get(),
            [&](plat::WindowId w) {
                SetDlgComboSel(w, kBitmapFormatItem, c.formatSelection);
                if (c.tickBackground)
                    CheckDlgItem(w, kBitmapSecondFlagItem, true);
            },
            plat::IDOK);
        EXPECT_EQ(Pref("VOBOverSampling"), c.overSampling) << c.label;
        EXPECT_EQ(Pref("VOBResolution"), "150") << c.label;
        EXPECT_EQ(Pref("VOBUseAlpha"), "Yes") << c.label;
        EXPECT_EQ(Pref("VOBBgAlpha"), c.bgAlpha) << c.label;
        EXPECT_EQ(TileProcRefreshCount() - before, c.refreshes) << c.label;
    }
    // Cancel stores nothing.
    SetPrefByName("VOBOverSampling", "2");
    Drive(writer.get(), [&](plat::WindowId w) { SetDlgComboSel(w, kBitmapFormatItem, 3); }, plat::IDCANCEL);
    EXPECT_EQ(Pref("VOBOverSampling"), "2");
    SetVobOptionsRunner(nullptr);
}

TEST_F(VobWriterOptionsTest, ButtonOneHundredFiveOpensTheTranslatorsSettingsOverTheDialog) {
    SetVobOptionsRunner(&RunVobWriterOptions);
    OPtr<VobWrite> writer = NewVobWrite(&translator.base);
    bool visible = false;
    plat::WindowId dialog{};
    Drive(
        writer.get(),
        [&](plat::WindowId w) {
            dialog = w;
            visible = plat::isVisible(plat::dlgItem(w, kBitmapOptionsItem));
            plat::send(w, plat::Ev::Command, kBitmapOptionsItem, plat::makeWparam(kBitmapOptionsItem, plat::BN_CLICKED),
                       intptr_t(plat::dlgItem(w, kBitmapOptionsItem)));
        },
        plat::IDCANCEL);
    EXPECT_TRUE(visible);
    EXPECT_EQ(translator.dialogs, 1);
    EXPECT_EQ(translator.window, intptr_t(dialog)) << "owned by the options dialog";
    SetVobOptionsRunner(nullptr);
}

}  // namespace
}  // namespace fwtest::vob_writer_options_test
