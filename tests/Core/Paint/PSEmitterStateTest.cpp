// The graphics-state cache of the PostScript emitter: which templates each
// request writes (through marker templates), what the real templates leave
// in Ghostscript's graphics state, and seeded request sequences whose cached
// output renders as the output that writes every request.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/Ghostscript.h"

namespace iw {
namespace psemitter_state_test {

using testlit::F;

// Every template as "@n(" and its escapes ")": the sequence of numbers
// written can be read back, with the values of the escapes.
bool MarkerTemplate(int32_t number, std::string* text) {
    *text = "@" + std::to_string(number) + "(^0|^1|^2|^4|^8|^9|^R|^S|^T)\n";
    return true;
}

// Reads back the template numbers in output order. Markers nested in another template's escape
// count too: a spot function inside a screen gives 48, then 142. Text without the marker form is
// skipped.
std::vector<int> Sequence(const std::string& out) {
    std::vector<int> numbers;
    static const std::regex marker("@([0-9]+)\\(");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), marker); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1].str()));
    return numbers;
}

// Components run from 0 to 65535 for full ink. A new object is made at each call, so two calls
// with equal values give colours that differ in identity but not in value.
OPtr<Color6> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    OPtr<Color6> colour(NewColor6());
    colour->SetCMYK(c, m, y, k);
    return colour;
}

// SetState takes an untyped pointer, and the kind decides what it must point to: a Fixed for
// widths and miter limits, a byte for joins, caps and overprints, an int16_t for flatness, a
// FixedMatrix for concats, an Object pointer for colours and halftones. A value of the wrong type
// would compile and be misread.
class PSEmitterStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override {
        // Removes an effect that a test left pushed by ending early, which would otherwise reach
        // the colours of later tests.
        ClearLensEffects();
        Runtime::Get().Reset();
    }
    static void Set(PSEmitter* e, int32_t kind, const void* value = nullptr) { e->SetState(kind, value); }
    // The pointer is to a local, so it is good for the length of the call and no longer.
    static void Width(PSEmitter* e, double w) {
        const Fixed v = F(w);
        e->SetState(kPSLineWidth, &v);
    }
    // Passes the address of the pointer c. Handing over c itself would also compile, since the
    // parameter is a void pointer.
    static void Colour(PSEmitter* e, Object* c, int32_t kind = kPSColor) { e->SetState(kind, &c); }
};

// A table of request sequences and the templates they write.
TEST_F(PSEmitterStateTest, RequestsWriteOnlyWhatChanged) {
    SetPostTemplateSource(MarkerTemplate);
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    // Equal to red but a different object, so a cache that compared pointers would write it again.
    OPtr<Color6> red2 = Cmyk(0, 65535, 65535, 0);
    OPtr<Color6> blue = Cmyk(65535, 65535, 0, 0);
    OPtr<Halftone> screen(NewHalftone(ScreenName(kScreenRoundDot), F(45), 60));
    // One row: the emitter's flags, whether it caches, the requests to make, and the template
    // numbers they must write, in order.
    struct Case {
        const char* label;
        int32_t flags;
        bool caching;
        std::function<void(PSEmitter*)> requests;
        std::vector<int> written;
    };
    const Case cases[] = {
        {"one width twice", 0, true, [](PSEmitter* e) { Width(e, 2); Width(e, 2); }, {4}},
        {"one width twice without the cache", 0, false, [](PSEmitter* e) { Width(e, 2); Width(e, 2); }, {4, 4}},
        {"miter 0.5 is 1, then 1 again", 0, true,
         [](PSEmitter* e) {
             // A miter limit below 1 is raised to 1 before it is compared, so the second request
             // brings no change and template 3 is written once.
             const Fixed half = F(0.5), one = F(1);
             Set(e, kPSMiterLimit, &half);
             Set(e, kPSMiterLimit, &one);
         },
         {3}},
        {"the same colour by value", 0, true,
         [&](PSEmitter* e) { Colour(e, red.get()); Colour(e, red2.get()); Colour(e, blue.get()); }, {20, 20}},
        {"a grestore writes the colour again and the fill rule", 0, true,
         [&](PSEmitter* e) {
             // The interpreter has red again after the grestore, but the emitter no longer counts
             // on it and writes 20 at the next request. The fill rule 17 does not wait for a
             // request: it follows the grestore directly.
             Colour(e, red.get());
             Set(e, kPSGsave);
             Set(e, kPSGrestore);
             Colour(e, red.get());
         },
         {20, 0, 1, 17, 20}},
        {"even-odd kept through the grestore", 0, true,
         [](PSEmitter* e) {
             // The rule written after the grestore is the one in force before the gsave: 16 for
             // even-odd, where the row above gets 17.
             Set(e, kPSEvenOdd);
             Set(e, kPSEvenOdd);
             Set(e, kPSGsave);
             Set(e, kPSGrestore);
         },
         {16, 0, 1, 16}},
        {"reclaim waits inside a gsave", 0, true,
         [](PSEmitter* e) {
             // 25 steps pass the count of 20, yet no 12 appears between 0 and 1. The reclaim is
             // put off until the gsave is closed, and the two steps after it give a single 12, not
             // one each.
             Set(e, kPSSave);
             Set(e, kPSGsave);
             for (int i = 0; i < 25; ++i)
                 Set(e, kPSReclaimStep);
             Set(e, kPSGrestore);
             Set(e, kPSReclaimStep);
             Set(e, kPSReclaimStep);
         },
         {11, 0, 1, 17, 12}},
        {"every 20 elements", 0, true,
         [](PSEmitter* e) {
             // The count starts again after each reclaim, so 40 steps give two.
             Set(e, kPSSave);
             for (int i = 0; i < 40; ++i)
                 Set(e, kPSReclaimStep);
         },
         {11, 12, 12}},
        {"reclaim of a tile's contents", kPSTileContents, true,
         [](PSEmitter* e) {
             // In a tile's contents the reclaim is followed by templates 221 and 220.
             Set(e, kPSSave);
             Set(e, kPSReclaimNow);
         },
         {11, 12, 221, 220}},
        {"identity concat", 0, true,
         [](PSEmitter* e) {
             // Concatenating the identity would change nothing, so neither direction writes its
             // template.
             FixedMatrix m = kIdentityMatrix;
             Set(e, kPSConcat, &m);
             Set(e, kPSInverseConcat, &m);
         },
         {}},
        {"halftones ignored", kPSIgnoreHalftones, true,
         [&](PSEmitter* e) {
             // Start and end are both dropped. If the end still wrote its grestore, it would close
             // a gsave that was never opened.
             Object* h = screen.get();
             Set(e, kPSHalftone, &h);
             Set(e, kPSEndHalftone, &h);
         },
         {}},
        {"a halftone in a gsave", 0, true,
         [&](PSEmitter* e) {
             // The start opens a gsave of its own before the screen, and the end closes it. So the
             // two must come in pairs, and the end brings the fill rule 17 like any other
             // grestore.
             Object* h = screen.get();
             Set(e, kPSHalftone, &h);
             Set(e, kPSEndHalftone, &h);
         },
         // 142: the round dot's spot function, in the screen's text.
         {0, 48, 142, 1, 17}},
        {"no halftone object", 0, true,
         [](PSEmitter* e) {
             // There are two ways to have no halftone, a pointer to a null object and a null
             // value. Both write nothing, and neither does the matching end.
             Object* h = nullptr;
             Set(e, kPSHalftone, &h);
             Set(e, kPSEndHalftone, &h);
             Set(e, kPSHalftone, nullptr);
         },
         {}},
        {"kinds outside 0..28 and 19", 0, true,
         [](PSEmitter* e) {
             // Kinds are plain integers, so values without a request can arrive; they are ignored
             // and leave no output.
             Set(e, -1);
             Set(e, 29);
             Set(e, 19);
             Set(e, 1000);
         },
         {}},
        {"defaults", 0, true,
         [](PSEmitter* e) {
             // The defaults also enter the cache: width 1, overprint off and the non-zero rule,
             // requested afterwards, add nothing to the ten templates.
             Set(e, kPSDefaults);
             Width(e, 1);
             const uint8_t zero = 0;
             Set(e, kPSOverprint, &zero);
             Set(e, kPSNonZero);
         },
         {29, 2, 3, 4, 5, 6, 8, 14, 17, 20}},
        {"Illustrator defaults", kPSIllustrator, true, [](PSEmitter* e) { Set(e, kPSDefaults); },
         {2, 3, 4, 5, 6, 14, 22, 21}},
        {"Illustrator colours and overprints", kPSIllustrator, true,
         [&](PSEmitter* e) {
             // Fill and stroke are remembered apart. The equal fill red2 is skipped and 22 appears
             // once, while the stroke goes from red to blue and writes 21 twice. The overprints, 9
             // for fill and 10 for stroke, are cached in the same way.
             Colour(e, red.get(), kPSFillColorAI);
             Colour(e, red2.get(), kPSFillColorAI);
             Colour(e, red.get(), kPSStrokeColorAI);
             Colour(e, blue.get(), kPSStrokeColorAI);
             const uint8_t on = 1;
             Set(e, kPSFillOverprintAI, &on);
             Set(e, kPSFillOverprintAI, &on);
             Set(e, kPSStrokeOverprintAI, &on);
         },
         {22, 21, 21, 9, 10}},
        {"Illustrator grestore forgets both colours", kPSIllustrator, true,
         [&](PSEmitter* e) {
             // Both remembered colours must go at the grestore. If one stayed, its last request
             // would be skipped and 22 or 21 would be absent from the end.
             Colour(e, red.get(), kPSFillColorAI);
             Colour(e, red.get(), kPSStrokeColorAI);
             Set(e, kPSGsave);
             Set(e, kPSGrestore);
             Colour(e, red.get(), kPSFillColorAI);
             Colour(e, red.get(), kPSStrokeColorAI);
         },
         {22, 21, 0, 1, 17, 22, 21}},
        {"group levels", 0, true,
         [](PSEmitter* e) {
             // Closing a group level forgets the line width, so the same width 3 is written again
             // after 294.
             Set(e, kPSOpenUntil);
             Width(e, 3);
             Set(e, kPSCloseUntil);
             Width(e, 3);
         },
         {293, 4, 294, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts with a new emitter and so with an empty cache; nothing a former row
        // wrote can suppress a request.
        OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, c.flags | kPSLevel2Output));
        e->SetCaching(c.caching);
        c.requests(e.get());
        EXPECT_EQ(Sequence(e->GetOutput()), c.written) << e->GetOutput();
    }
}

TEST_F(PSEmitterStateTest, ALensColourEffectWritesTheColourAtEveryRequest) {
    SetPostTemplateSource(MarkerTemplate);
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    OPtr<Color6> lens = Cmyk(0, 0, 65535, 0);
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, kPSIllustrator));
    // With a lens effect in place the written colour depends on more than the requested one, so an
    // equal request cannot be taken as no change.
    ASSERT_TRUE(PushLensEffect(kLensTransparency, lens.get(), F(50), 0, nullptr, 1));
    for (int i = 0; i < 3; ++i) {
        Colour(e.get(), red.get());
        Colour(e.get(), red.get(), kPSFillColorAI);
    }
    PopLensEffect();
    // Once the lens is gone the cache holds nothing: the next request writes.
    Colour(e.get(), red.get());
    // Caching is back after the pop: this repeat writes nothing. Three rounds of 20 and 22 and the
    // one 20 after the pop make the seven numbers.
    Colour(e.get(), red.get());
    EXPECT_EQ(Sequence(e->GetOutput()), (std::vector<int>{20, 22, 20, 22, 20, 22, 20}));
}

// Concat maps the clip bounds through the inverse, the inverse concat
// through the matrix itself: one after the other they leave them as they
// were.
TEST_F(PSEmitterStateTest, ConcatsMapTheClipBounds) {
    SetPostTemplateSource(MarkerTemplate);
    const FixedRect page{0, 0, F(100), F(50)};
    OPtr<PSEmitter> e(PSEmitter::Create(&page, 300, 0, 0));
    FixedMatrix scale{};
    // Maps x to 2x + 10 and y to 4y. The values divide exactly, so the bounds can be compared
    // without a tolerance.
    MtxSetValues(scale, F(2), 0, 0, F(4), F(10), 0);
    // The clip is kept in the new user space: x goes to (0 - 10) / 2 = -5 and (100 - 10) / 2 = 45,
    // and the top to 50 / 4 = 12.5.
    Set(e.get(), kPSConcat, &scale);
    FixedRect clip{};
    e->GetClip(&clip);
    EXPECT_EQ(clip.x0, F(-5));
    EXPECT_EQ(clip.x1, F(45));
    EXPECT_EQ(clip.y1, F(12.5));
    // The way back uses the matrix itself: 2 * -5 + 10 = 0, 2 * 45 + 10 = 100 and 4 * 12.5 = 50.
    Set(e.get(), kPSInverseConcat, &scale);
    e->GetClip(&clip);
    EXPECT_EQ(clip.x0, 0);
    EXPECT_EQ(clip.x1, F(100));
    EXPECT_EQ(clip.y1, F(50));
    // Five bars come before the matrix, so it fills the sixth field: template 292 receives it
    // through ^9.
    EXPECT_NE(e->GetOutput().find("@292(|||||[2 0 0 4 10 0]"), std::string::npos) << e->GetOutput();
}

// What the real templates leave in the interpreter's graphics state.
TEST_F(PSEmitterStateTest, GhostscriptReadsTheStateTheTemplatesSet) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "gs missing";
    OPtr<Color6> green = Cmyk(65535, 0, 65535, 0);
    struct Case {
        const char* label;
        int32_t flags;
        std::function<void(PSEmitter*)> requests;
        const char* query;
        const char* expected;
    };
    // Queries print from the top of the stack, so results come in reverse: currentcmykcolor is
    // read as k, y, m, c, and currentdash as the offset before the array's length.
    const Case cases[] = {
        {"defaults", 0,
         [](PSEmitter* e) {
             // Width 7 and the even-odd rule are set first, so the query shows that the defaults
             // replace earlier values and do not just match the interpreter's own.
             const Fixed w = F(7);
             Set(e, kPSLineWidth, &w);
             Set(e, kPSEvenOdd);
             Set(e, kPSDefaults);
         },
         "currentlinewidth = currentmiterlimit 100 mul round cvi = currentlinejoin = currentlinecap = "
         "currentdash = length = currentoverprint = currentcmykcolor = = = = /IwFill load /fill load eq =",
         "1.0\n386\n0\n0\n0.0\n0\nfalse\n1.0\n0.0\n0.0\n0.0\ntrue\n"},
        {"defaults with a colour", 0,
         [&](PSEmitter* e) {
             // Given a colour object, the defaults set that colour instead of black. Green has
             // full c and y, which prints as 0, 1, 0, 1 from k to c.
             Object* c = green.get();
             Set(e, kPSDefaults, &c);
         },
         "currentcmykcolor = = = =", "0.0\n1.0\n0.0\n1.0\n"},
        {"concat then inverse concat", 0,
         [](PSEmitter* e) {
             // The matrix has shear and offset and a determinant of 2 * 3 - 1 * 0.5 = 5.5, so it
             // can be inverted. The query divides the current matrix by the default one;
             // thousandths, rounded, hide small fixed-point errors around the identity.
             FixedMatrix m{};
             MtxSetValues(m, F(2), F(1), F(0.5), F(3), F(10), F(-20));
             Set(e, kPSConcat, &m);
             Set(e, kPSInverseConcat, &m);
         },
         "matrix currentmatrix matrix defaultmatrix matrix invertmatrix matrix concatmatrix "
         "{1000 mul round cvi =} forall",
         "1000\n0\n0\n1000\n0\n0\n"},
        {"a screen", 0,
         [](PSEmitter* e) {
             // The query drops the spot function and prints the angle before the frequency. Angle
             // 30 is written as 90 - 30 = 60.
             OPtr<Halftone> h(NewHalftone(ScreenName(kScreenLine), F(30), 50));
             Object* o = h.get();
             Set(e, kPSHalftone, &o);
         },
         "currentscreen pop round cvi = round cvi =", "60\n50\n"},
        {"a screen on a rotated page", kPSRotatedPage,
         [](PSEmitter* e) {
             // 90 - 45 = 45, and the rotated page adds 90, which makes 135.
             OPtr<Halftone> h(NewHalftone(ScreenName(kScreenRoundDot), F(45), 80));
             Object* o = h.get();
             Set(e, kPSHalftone, &o);
         },
         "currentscreen pop round cvi = round cvi =", "135\n80\n"},
        {"a screen without angle and frequency keeps the printer's", kPSRotatedPage,
         [](PSEmitter* e) {
             OPtr<Halftone> h(NewHalftone(MNameIntern("Custom"), -kFixedOne, -1));
             // Plays the printer's own screen and has to come before the request. The unset
             // frequency keeps its 100, and the unset angle takes its 17 plus 90 for the rotated
             // page, so 107 is expected.
             e->Write("100 17 {pop 0} setscreen\n");
             Object* o = h.get();
             Set(e, kPSHalftone, &o);
         },
         "currentscreen pop round cvi = round cvi =", "107\n100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, c.flags | kPSLevel2Output));
        // The procedures the figures' output relies on.
        e->WriteTemplate(kPSOutlineProcSet);
        c.requests(e.get());
        // The device draws no page; what is compared is the text the query prints. The resolution
        // of 300 is the one the emitter was created with.
        const auto out = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -r300 -",
                                       e->GetOutput() + c.query + "\n");
        ASSERT_TRUE(out.has_value()) << e->GetOutput();
        EXPECT_EQ(*out, c.expected) << e->GetOutput();
    }
}

// Seeded sequences of requests with a mark drawn after each: the cached
// output renders exactly as the output that writes every request, and no
// state operator is written twice between two marks.
TEST_F(PSEmitterStateTest, CachedOutputRendersAsWritingEverything) {
    // Without Ghostscript the test still runs: the checks on the text need no interpreter, and
    // only the comparison of the images is left out.
    const bool gs = test::ToolAvailable("gs");
    std::vector<OPtr<Color6>> colours = {Cmyk(0, 0, 0, 65535), Cmyk(65535, 0, 0, 0), Cmyk(0, 32768, 65535, 0),
                                         Cmyk(0, 0, 0, 16384)};
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The standard fixes the numbers mt19937 yields for a seed, but not how a distribution
        // maps them. Taking the remainder keeps a seed's sequence the same with any library.
        auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        OPtr<PSEmitter> cached(PSEmitter::Create(nullptr, 72, 0, 0));
        OPtr<PSEmitter> every(PSEmitter::Create(nullptr, 72, 0, 0));
        every->SetCaching(false);
        // Counts the open gsaves. Both emitters get the same requests, so one count serves the
        // two.
        int depth = 0;
        for (PSEmitter* e : {cached.get(), every.get()}) {
            e->WriteTemplate(kPSOutlineProcSet);
            Set(e, kPSDefaults);
        }
        std::vector<std::string> marks;
        for (int step = 0; step < 120; ++step) {
            // All values are drawn once per step, ahead of the loop over the emitters. Drawing
            // inside it would give the two different requests and make their output incomparable.
            const int kind = pick(9);
            const Fixed width = F(1 + pick(4));
            const Fixed miter = F(1 + pick(3));
            const uint8_t join = static_cast<uint8_t>(pick(3));
            const uint8_t cap = static_cast<uint8_t>(pick(3));
            const int16_t flat = static_cast<int16_t>(pick(2));
            Object* colour = colours[static_cast<size_t>(pick(4))].get();
            // Nesting stops at three levels. pick runs only below that depth, which still repeats
            // exactly for a given seed.
            const bool gsave = depth < 3 && pick(2);
            for (PSEmitter* e : {cached.get(), every.get()}) {
                switch (kind) {
                case 0: Set(e, kPSLineWidth, &width); break;
                case 1: Set(e, kPSMiterLimit, &miter); break;
                case 2: Set(e, kPSLineJoin, &join); break;
                case 3: Set(e, kPSLineCap, &cap); break;
                case 4: Set(e, kPSFlatness, &flat); break;
                case 5: Set(e, kPSColor, &colour); break;
                // Borrows the join value as a coin: 0 asks for the non-zero rule, 1 and 2 for
                // even-odd.
                case 6: Set(e, join ? kPSEvenOdd : kPSNonZero); break;
                // A grestore is requested only while a gsave is open; at depth 0 the step becomes
                // a reclaim step.
                case 7: Set(e, gsave ? kPSGsave : (depth > 0 ? kPSGrestore : kPSReclaimStep)); break;
                default: Set(e, kPSReclaimStep); break;
                }
            }
            // Must follow the loop above, because case 7 reads depth for both emitters. Changed
            // between them, it could give the second one another request.
            if (kind == 7)
                depth += gsave ? 1 : (depth > 0 ? -1 : 0);
            // Places the marks ten to a row. Step 23 gives x = 5 + 3 * 19 = 62 and y = 5 + 2 * 16
            // = 37.
            const int x = 5 + (step % 10) * 19, y = 5 + (step / 10) * 16;
            // The fill runs inside its own gsave, so the path survives for the stroke and one mark
            // shows colour, fill rule and line style together. The closing "%mark" is a PostScript
            // comment that serves as a separator for the search below.
            const std::string mark = std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 12) +
                                     " " + std::to_string(y + 9) + " L " + std::to_string(x + 3) + " " +
                                     std::to_string(y + 11) + " L closepath gsave IwFill grestore stroke %mark\n";
            for (PSEmitter* e : {cached.get(), every.get()})
                e->Write(mark);
        }
        // Between two marks no state operator is written twice (the text
        // before the first mark holds the procedure set too).
        const std::string& out = cached->GetOutput();
        // 5 is the length of "%mark", so the search starts just behind the first mark.
        size_t start = out.find("%mark") + 5;
        for (size_t end = out.find("%mark", start); end != std::string::npos; end = out.find("%mark", start)) {
            // One step's output, from the end of a mark to the next separator, which includes the
            // next mark's own path text.
            const std::string between = out.substr(start, end - start);
            for (const char* op : {"setlinewidth", "setmiterlimit", "setlinejoin", "setlinecap", "setflat",
                                   "setcmykcolor", "/IwFill /eofill", "/IwFill /fill"}) {
                const size_t first = between.find(op);
                EXPECT_TRUE(first == std::string::npos || between.find(op, first + 1) == std::string::npos)
                    << op << " twice in\n" << between;
            }
            start = end + 5;
        }
        // Guards against a cache that skips nothing, which would pass the comparison of the
        // images.
        EXPECT_LT(cached->GetOutput().size(), every->GetOutput().size());
        if (gs) {
            const test::GreyImage a = test::RenderPostScript(cached->GetOutput() + "showpage\n", 200, 140);
            const test::GreyImage b = test::RenderPostScript(every->GetOutput() + "showpage\n", 200, 140);
            // Two failed renderings would both be empty and compare as equal, so the first one
            // must have pixels.
            ASSERT_FALSE(a.pixels.empty()) << cached->GetOutput();
            EXPECT_EQ(a.pixels, b.pixels);
        }
    }
}

// The output goes to the stream the emitter is given; GetOutput is the
// emitter's own memory stream.
TEST_F(PSEmitterStateTest, TheStreamIsTheOutput) {
    SetPostTemplateSource(MarkerTemplate);
    OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
    const FixedRect page{0, 0, F(10), F(10)};
    // This form takes the stream, the page bounds, the resolution 600, the flatness 3 and the
    // flags.
    OPtr<PSEmitter> e(PSEmitter::Create(stream.get(), nullptr, &page, 600, 3, kPSPrinting));
    EXPECT_EQ(e->GetStream(), stream.get());
    Width(e.get(), 2);
    e->Write("text\n");
    EXPECT_EQ(stream->text, "@4(||2||||||)\ntext\n");
    // The emitter's own memory stream stays empty as long as another stream is set.
    EXPECT_EQ(e->GetOutput(), "");
    EXPECT_EQ(e->GetReclaimCountdown(), 20);
    EXPECT_EQ(e->GetResolution(), 600);
    // The emitter's flatness 3 appears in the low half, which was 0 in the argument, while the
    // high half 0x1234 comes back as it was.
    EXPECT_EQ(e->GetFlatness(0x12340000), 0x12340003);
    FixedRect bounds{};
    e->GetBounds(&bounds);
    EXPECT_EQ(bounds.x1, F(10));
    // Back to a memory stream of its own.
    e->SetStream(nullptr);
    // Width 3 differs from the 2 requested before, so it is written whether or not the cache
    // outlives the change of stream.
    Width(e.get(), 3);
    EXPECT_EQ(e->GetOutput(), "@4(||3||||||)\n");
    EXPECT_EQ(stream->text, "@4(||2||||||)\ntext\n");
    // A tile's rectangle becomes the page and clip bounds.
    const FixedRect tile{F(1), F(2), F(3), F(4)};
    e->SetPageBounds(tile);
    FixedRect clip{};
    e->GetClip(&clip);
    EXPECT_EQ(clip.x0, F(1));
    // A null clip goes back to the page bounds, now the tile's, so the upper y is 4.
    e->SetClip(nullptr);
    e->GetClip(&clip);
    EXPECT_EQ(clip.y1, F(4));
    e->SetPlate(3, 2);
    int16_t index = 0;
    // The plate is the return value and its index comes through the pointer, which may be omitted
    // as in the last call.
    EXPECT_EQ(e->GetPlate(&index), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(e->GetPlate(), 3);
}

TEST_F(PSEmitterStateTest, ProcessColoursNeedTheirPlates) {
    OPtr<PSEmitter> e(PSEmitter::Create(nullptr, 300, 0, 0));
    EXPECT_EQ(e->GetPlatesUsed(), 0);
    OPtr<Color6> cmyk = Cmyk(1, 2, 3, 4);
    // Even the smallest amounts count: components of 1 to 4 out of 65535 mark all four process
    // plates, 0xF.
    EXPECT_EQ(e->NoteColor(cmyk.get()), 0xF);
    OPtr<Color6> rgb(NewColor6());
    rgb->SetRGB(65535, 0, 0);
    // The RGB colour brings in the bit 0x10 beside the four process bits already noted, 0xF | 0x10
    // = 0x1F.
    EXPECT_EQ(e->NoteColor(rgb.get()), 0x1F);
}

}  // namespace psemitter_state_test
}  // namespace iw
