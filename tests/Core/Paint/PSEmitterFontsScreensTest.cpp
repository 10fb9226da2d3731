// The fonts of a PostScript job (list, definitions, selection, font matrix)
// and the halftone screens' angles and spot functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Halftone.h"
#include "Core/Object/CharSet.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/DrawPort.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"

namespace iw {
namespace psemitter_fonts_test {

using testlit::F;

// Accepts any template number and gives back a marker line that names the number and lays its
// escapes out between bars. After expansion "@52(Times-Roman|0||||)" reads as template 52 with ^0
// = Times-Roman and ^1 = 0; an escape without a value leaves its field empty.
bool MarkerTemplate(int32_t number, std::string* text) {
    *text = "@" + std::to_string(number) + "(^0|^1|^2|^R|^S|^T)\n";
    return true;
}

// Saves the installed font services before a test and puts them back afterwards, so a test may
// install its own without undoing that itself. The runtime is reset on both sides.
class PSEmitterFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
        saved = GetPSFontServices();
    }
    void TearDown() override {
        // The services are the program's (the text layer installs them):
        // put them back for the suites that follow in this process.
        SetPSFontServices(saved);
        Runtime::Get().Reset();
    }
    PSFontServices saved;
    // A matrix with a and d on its diagonal and zeros elsewhere: a scales x, d scales y.
    static FixedMatrix Scale(Fixed a, Fixed d) {
        FixedMatrix m{};
        MtxSetValues(m, a, 0, 0, d, 0, 0);
        return m;
    }
};

// Font references stand in as objects the installed services know: a
// string object whose text is "family/PostScript name".
PSFontServices FakeServices() {
    // The callbacks cast to MString without a check, so they hold for string objects and not for
    // interned names. isDoubleByte and verticalVariant stay unset here; the vertical text test
    // adds them.
    PSFontServices s;
    // Comparing the text rather than the pointer makes two separate objects with equal text one
    // font, which the list test needs.
    s.sameFont = [](Object* a, Object* b) {
        return static_cast<MString*>(a)->GetText() == static_cast<MString*>(b)->GetText();
    };
    // The part before the slash. In a text without a slash find gives npos, and substr then
    // returns the whole text.
    s.familyName = [](Object* f) {
        const std::string_view t = static_cast<MString*>(f)->GetText();
        return std::string(t.substr(0, t.find('/')));
    };
    // The part after the slash. Without a slash npos + 1 wraps to 0, so the whole text comes back
    // here too.
    s.postScriptName = [](Object* f) {
        const std::string_view t = static_cast<MString*>(f)->GetText();
        return std::string(t.substr(t.find('/') + 1));
    };
    // Writes a readable line into the emitter's own output, so a test sees definitions in their
    // order among the template markers.
    s.defineFont = [](PSEmitter* e, Object* f, int32_t index, bool) {
        e->Write("define " + PSEmitter::FontPostScriptName(f) + " " + std::to_string(index) + "\n");
    };
    // Writes the index and the flags as numbers, so the expected output pins the arguments the
    // emitter passes.
    s.downloadAndSelect = [](PSEmitter* e, Object* f, int32_t index, int32_t flags) {
        e->Write("download " + PSEmitter::FontPostScriptName(f) + " " + std::to_string(index) + " " +
                 std::to_string(flags) + "\n");
    };
    return s;
}

// Fonts take their index in order of first use, here Times 0, Helvetica 1, Symbol 2, whether they
// come as references or as names.
TEST_F(PSEmitterFontsTest, TheListMatchesFontsAndSelectionWritesOnlyChanges) {
    SetPostTemplateSource(MarkerTemplate);
    SetPSFontServices(FakeServices());
    OPtr<MString> times(NewMString("Times/Times-Roman"));
    OPtr<MString> timesAgain(NewMString("Times/Times-Roman"));
    OPtr<MString> symbol(NewMString("Symbol/Symbol"));
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, kPSPrinting));
    EXPECT_EQ(e->AddFont(times.get()), times.get());
    // A second object for a listed font adds no entry: the reference already in the list comes
    // back.
    EXPECT_EQ(e->AddFont(timesAgain.get()), times.get());
    e->NoteFontName("Helvetica");
    e->NoteFontName("Helvetica");
    EXPECT_EQ(e->AddFont(symbol.get()), symbol.get());
    // The name "Symbol" is the family Symbol's reference.
    EXPECT_EQ(e->AddFont(MNameIntern("Symbol")), symbol.get());
    ASSERT_EQ(e->GetFonts()->Count(), 3);
    EXPECT_EQ(e->FontIndex(MNameIntern("Helvetica")), 1);
    EXPECT_EQ(e->FontIndex(symbol.get()), 2);
    // A name that is not listed answers 0, the same as the first entry, so 0 alone does not show
    // that a font is in the list.
    EXPECT_EQ(e->FontIndex(MNameIntern("Courier")), 0);

    e->DownloadFonts();
    // Definitions follow the list order. References go to the defineFont service, while the bare
    // name Helvetica is written with templates 53 and 249.
    EXPECT_EQ(e->GetOutput(), "define Times-Roman 0\n@53(Helvetica|1||||)\n@249(Helvetica|1||||)\ndefine Symbol 2\n");
    e->ClearOutput();
    // Selection: by index (printing), once per change; null is "Symbol";
    // a font outside the list is looked up by its name.
    e->SetFont(timesAgain.get());
    // Equal to the font selected just before through another object, so this writes nothing.
    e->SetFont(times.get());
    e->SetFont(nullptr);
    // Null has already selected the Symbol reference and the name resolves to the same entry, so
    // this is no change either.
    e->SetFont(MNameIntern("Symbol"));
    e->SetFont(MNameIntern("Courier"));
    // Five requests leave three selections. Listed references use template 52; the unlisted name
    // Courier uses 53, with index 0.
    EXPECT_EQ(e->GetOutput(), "@52(Times-Roman|0||||)\n@52(Symbol|2||||)\n@53(Courier|0||||)\n");
    // A grestore forgets the selection, which is a definition.
    e->ClearOutput();
    // The four markers counted below are the gsave, the grestore, the fill rule that follows a
    // grestore, and Courier's second selection. The selection inside the gsave writes nothing,
    // because Courier is still the current font.
    e->SetState(kPSGsave);
    e->SetFont(MNameIntern("Courier"));
    e->SetState(kPSGrestore);
    e->SetFont(MNameIntern("Courier"));
    EXPECT_EQ(std::count(e->GetOutput().begin(), e->GetOutput().end(), '@'), 4) << e->GetOutput();
    // Without the cache every selection is written.
    e->ClearOutput();
    e->SetCaching(false);
    e->SetFont(times.get());
    e->SetFont(times.get());
    EXPECT_EQ(e->GetOutput(), "@52(Times-Roman|0||||)\n@52(Times-Roman|0||||)\n");
}

TEST_F(PSEmitterFontsTest, VerticalDoubleByteTextSelectsTheAtFont) {
    SetPostTemplateSource(MarkerTemplate);
    PSFontServices services = FakeServices();
    // rfind with position 0 can match only at the start, so this is a prefix test: texts that
    // begin with "Mincho" are double-byte.
    services.isDoubleByte = [](Object* f) { return static_cast<MString*>(f)->GetText().rfind("Mincho", 0) == 0; };
    // Puts "@" before both halves, so "Mincho/Mincho-Ps" becomes "@Mincho/@Mincho-Ps" and its
    // PostScript name reads "@Mincho-Ps".
    services.verticalVariant = [](Object* f) -> Object* {
        const std::string_view t = static_cast<MString*>(f)->GetText();
        return NewMString("@" + std::string(t.substr(0, t.find('/'))) + "/@" + std::string(t.substr(t.find('/') + 1)));
    };
    SetPSFontServices(services);
    OPtr<MString> mincho(NewMString("Mincho/Mincho-Ps"));
    OPtr<MString> times(NewMString("Times/Times-Roman"));
    // The vertical flag is the drawing port's.
    PortInit();
    // Closes the port however the test body ends. Declared after the fonts, it is destroyed before
    // them, and so before TearDown resets the runtime.
    struct Shutdown {
        ~Shutdown() { PortShutdown(); }
    } shutdown;
    // The "@" font needs three things at once: edition code 1, the vertical flag and a double-byte
    // font. The first row has them all and each later row lacks one.
    const struct {
        int edition;
        bool vertical;
        Object* font;
        const char* written;
    } cases[] = {
        {1, true, mincho.get(), "@53(@Mincho-Ps|0||||)\n"},
        {1, false, mincho.get(), "@53(Mincho-Ps|0||||)\n"},
        {1, true, times.get(), "@53(Times-Roman|0||||)\n"},
        {0, true, mincho.get(), "@53(Mincho-Ps|0||||)\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.edition) + (k.vertical ? " vertical" : ""));
        SetEditionCode(k.edition);
        PortSetTextFlags(k.vertical, false);
        // A new emitter for each row, since a cached selection could hide the next write. Created
        // without kPSPrinting, it writes references with template 53 by name, not with 52.
        OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, 0));
        e->SetFont(k.font);
        EXPECT_EQ(e->GetOutput(), k.written);
        PortSetTextFlags(false, false);
    }
    // The edition code outlives the emitters made in the loop, so it goes back to 0 for the tests
    // that follow.
    SetEditionCode(0);
}

// With kPSDownloadWhereUsed a font is defined at its selection instead of ahead of the job, and
// template 12 is written before each such definition.
TEST_F(PSEmitterFontsTest, DownloadWhereUsedReclaimsAndDownloads) {
    SetPostTemplateSource(MarkerTemplate);
    SetPSFontServices(FakeServices());
    OPtr<MString> times(NewMString("Times/Times-Roman"));
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, kPSPrinting | kPSDownloadWhereUsed));
    e->AddFont(times.get());
    // No font of the family Symbol is listed here, so the name becomes an entry of its own with
    // index 1, unlike in the list test.
    e->AddFont(MNameIntern("Symbol"));
    e->AddFont(MNameIntern("Helvetica"));
    // Only the name "Symbol" is defined in the prolog.
    e->DownloadFonts();
    EXPECT_EQ(e->GetOutput(), "@53(Symbol|1||||)\n@249(Symbol|1||||)\n");
    e->ClearOutput();
    e->SetState(kPSSave);
    e->SetFont(times.get());
    e->SetFont(MNameIntern("Helvetica"));
    // 11 is the save. Times, a reference, then gets 12 and the download service; Helvetica, a
    // name, gets 12 and the same pair 53 and 249 that defines names in the prolog.
    EXPECT_EQ(e->GetOutput(), "@11(|||||)\n@12(|||||)\ndownload Times-Roman 0 3\n@12(|||||)\n"
                              "@53(Helvetica|2||||)\n@249(Helvetica|2||||)\n");
}

// A scale too close to zero is replaced by the fixed-point value just below 0.01: 655/65536 is
// about 0.0099945 and prints as 0.009995. A negative scale keeps its sign, and zero becomes
// positive.
TEST_F(PSEmitterFontsTest, FontMatrixKeepsAScaleOfAtLeastOneHundredth) {
    SetPostTemplateSource(MarkerTemplate);
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, 0));
    // Helvetica is not in the font list, which is why the expected lines carry index 0.
    e->SetFont(MNameIntern("Helvetica"));
    struct Case {
        FixedMatrix matrix;
        const char* written;
    } cases[] = {
        {Scale(F(0.001), F(12)), "[0.009995 0 0 12 0 0]"},
        {Scale(F(12), F(-0.001)), "[12 0 0 -0.009995 0 0]"},
        {Scale(0, F(12)), "[0.009995 0 0 12 0 0]"},
        {Scale(F(12), F(12)), "[12 0 0 12 0 0]"},
    };
    for (const Case& c : cases) {
        // Drops the text of the selection above and of the previous row, leaving just the matrix
        // template to compare.
        e->ClearOutput();
        e->WriteFontMatrix(c.matrix);
        EXPECT_EQ(e->GetOutput(), std::string("@54(Helvetica|0|") + c.written + "|||)\n");
    }
    // A turned matrix keeps its zeros.
    FixedMatrix turned{};
    // Both diagonal values are 0 while the other two are -20 and 20. The lower limit must not
    // touch such zeros, or a quarter turn would gain a slight skew.
    MtxSetValues(turned, 0, F(-20), F(20), 0, 0, 0);
    e->ClearOutput();
    e->WriteFontMatrix(turned);
    EXPECT_EQ(e->GetOutput(), "@54(Helvetica|0|[0 -20 20 0 0 0]|||)\n");
}

// The real templates: the prolog defines the fonts, the selection and the
// matrix set the font that Ghostscript then shows with.
TEST_F(PSEmitterFontsTest, GhostscriptShowsInTheSelectedFont) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "gs missing";
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, kPSPrinting));
    e->NoteFontName("Times-Roman");
    e->NoteFontName("Courier");
    e->DownloadFonts();
    e->SetCurrentFont("Courier");
    e->SetFontMatrix(Scale(F(10), F(10)));
    // Repeats the same font and matrix, so it adds no selection: three matrix calls count as two,
    // Courier at 10 and Times-Roman at 24.
    e->SetFontMatrix(Scale(F(10), F(10)));
    e->SetCurrentFont("Times-Roman");
    e->SetFontMatrix(Scale(F(24), F(24)));
    EXPECT_EQ(e->FontSelections(), 2);
    // The appended query prints the current font's name and its x scale times 1000. A font with
    // 1000 units to the em has 0.001 in its matrix, so size 24 gives 0.024 and prints 24.
    const auto out = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -",
                                   e->GetOutput() + "currentfont /FontName get = currentfont /FontMatrix get 0 get "
                                                    "1000 mul round cvi = 0 0 moveto (A) show\n");
    ASSERT_TRUE(out.has_value()) << e->GetOutput();
    // Ghostscript's Times-Roman is its URW substitute, named as asked.
    EXPECT_NE(out->find("Times-Roman"), std::string::npos) << *out;
    // The line breaks around 24 keep the digits from matching inside a longer number.
    EXPECT_NE(out->find("\n24\n"), std::string::npos) << *out;
}

TEST_F(PSEmitterFontsTest, PseudoFontsJoinTheFontList) {
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, kPSPrinting));
    std::vector<char16_t> chars;
    // The vector's size ends the loop, not c. 85 characters fill the first pseudo font, so the
    // 86th opens SC_Pseudo_Font_1 and the list gets two entries.
    for (char16_t c = 0x8140; chars.size() < 86; ++c)
        chars.push_back(c);
    e->AddPseudoChars(nullptr, "MS-Mincho", chars.data(), static_cast<int32_t>(chars.size()));
    e->RegisterPseudoFonts();
    ASSERT_EQ(e->GetFonts()->Count(), 2);
    // Interned names with equal text are one object, so comparing pointers is enough.
    EXPECT_EQ(e->GetFonts()->At(1), MNameIntern("SC_Pseudo_Font_1"));
    EXPECT_EQ(e->FontIndex(MNameIntern("SC_Pseudo_Font_1")), 1);
}

// Screen angles: 90 minus the angle, mirrored, turned for a rotated page.
TEST_F(PSEmitterFontsTest, ScreenAngles) {
    // The order is mirror, then turn: -30 gives 120, mirrored 240, turned 330. Results are brought
    // into one turn however far off they are: 90 - 32767 = -32677, and 91 turns more make 83. An
    // angle of -1 means unset and comes back untouched, even on a rotated page.
    struct Case {
        double angle;
        int32_t flags;
        double written;
    } cases[] = {
        {45, 0, 45},
        {45, kPSRotatedPage, 135},
        {0, kPSMirrored, 270},
        {0, 0, 90},
        {120, 0, 330},
        {15, kPSMirrored, 285},
        {-30, kPSMirrored | kPSRotatedPage, 330},
        {300, kPSRotatedPage, 240},
        {-1, kPSRotatedPage, -1},
        {32767, 0, 83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(PSEmitter::ScreenAngle(F(c.angle), c.flags), F(c.written));
    }
}

TEST_F(PSEmitterFontsTest, SpotFunctionsComeFromTheDescriptionOrTheBuiltInTexts) {
    SetPostTemplateSource(MarkerTemplate);
    // Spells a missing name as "null", so a failed lookup shows up as a text mismatch rather than
    // a crash.
    auto text = [](MName* n) { return std::string(n ? n->GetText() : std::string_view("null")); };
    // Without a description: the built-in texts.
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, ScreenName(kScreenLine))), "@143(^0|^1|^2|^R|^S|^T)\n");
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, ScreenName(kScreenRoundDot))), "@142(^0|^1|^2|^R|^S|^T)\n");
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, ScreenName(kScreenDot))), "@142(^0|^1|^2|^R|^S|^T)\n");
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, ScreenName(kScreenEllipse))), "@144(^0|^1|^2|^R|^S|^T)\n");
    // A name without a built-in text of its own gets template 141, and so does a null name.
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, MNameIntern("Square"))), "@141(^0|^1|^2|^R|^S|^T)\n");
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(nullptr, nullptr)), "@141(^0|^1|^2|^R|^S|^T)\n");
    // A description's procedures; "Round dot" falls back to its "Dot".
    OPtr<MDict> procs(NewMDict());
    OPtr<MString> dot(NewMString("{dup mul exch dup mul add 1 exch sub}"));
    OPtr<MString> line(NewMString("{exch pop}"));
    procs->Set(ScreenName(kScreenDot), dot.get());
    procs->Set(ScreenName(kScreenLine), line.get());
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(procs.get(), ScreenName(kScreenRoundDot))), dot->GetText());
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(procs.get(), ScreenName(kScreenLine))), "{exch pop}");
    // The description has no entry for the ellipse, so the built-in text is used although a
    // description is given.
    EXPECT_EQ(text(PSEmitter::SpotFunctionFor(procs.get(), ScreenName(kScreenEllipse))), "@144(^0|^1|^2|^R|^S|^T)\n");
}

// In template 48 ^R takes the frequency, ^S the angle and ^T the spot function. A frequency of -1
// or 0 is replaced by the text of template 145, and an unset angle by that of 146, with " 90 add"
// behind it on a rotated page. Inserted texts keep their own escapes unexpanded.
TEST_F(PSEmitterFontsTest, ScreenTemplateReceivesFrequencyAngleAndSpotFunction) {
    SetPostTemplateSource(MarkerTemplate);
    struct Case {
        const char* label;
        Fixed angle;
        int16_t frequency;
        int32_t flags;
        const char* written;
    } cases[] = {
        {"set", F(45), 60, 0, "@48(|||60|45|@143(^0|^1|^2|^R|^S|^T)\n)\n"},
        {"unset frequency", F(45), -1, 0, "@48(|||@145(^0|^1|^2|^R|^S|^T)\n|45|@143(^0|^1|^2|^R|^S|^T)\n)\n"},
        {"zero frequency", F(45), 0, 0, "@48(|||@145(^0|^1|^2|^R|^S|^T)\n|45|@143(^0|^1|^2|^R|^S|^T)\n)\n"},
        {"unset angle, rotated", -kFixedOne, 50, kPSRotatedPage,
         "@48(|||50|@146(^0|^1|^2|^R|^S|^T)\n 90 add|@143(^0|^1|^2|^R|^S|^T)\n)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, c.flags));
        OPtr<Halftone> h(NewHalftone(ScreenName(kScreenLine), c.angle, c.frequency));
        Object* o = h.get();
        // The value for a halftone request is the address of an Object pointer, not the object
        // itself.
        e->SetState(kPSHalftone, &o);
        const std::string& out = e->GetOutput();
        const size_t screen = out.find("@48(");
        ASSERT_NE(screen, std::string::npos) << out;
        // The comparison runs to the end of the output, so the screen must also be the last thing
        // the request writes.
        EXPECT_EQ(out.substr(screen), c.written);
    }
}

}  // namespace psemitter_fonts_test
}  // namespace iw
