// Text effects and older effect records under colour adjustments and in the
// print pre-pass: which colours a lens replaces, which prolog keys and
// colours each kind notes, and the named-property setters of the older
// records.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"
#include "text/content/TextEffs.h"

namespace iw::effect_resources_test {
namespace {

// The lens adjustments and the runtime are shared by the whole process, so each test starts from a
// reset runtime and leaves neither behind. The static helpers build one effect, its colours and a
// print emitter, and read back what the emitter noted.
class EffectResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        // A fatal assertion returns from a test at once, so a pushed lens could still be in force
        // here; without this clear it would change the colours of the next test.
        ClearLensEffects();
        Runtime::Get().Reset();
    }
    // Only cyan and black vary, on a scale of 0 to 65535: Ink(0, 65535) is full black and Ink(0,
    // 0) is white.
    static OPtr<Color6> Ink(uint16_t c, uint16_t k) {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(c, 0, 0, k);
        return color;
    }
    // Both colour tags are set whatever the kind, so a test can tell a colour the kind passes over
    // from one that was not there.
    static OPtr<TEffect> Effect(const char* kind, Object* first, Object* second) {
        OPtr<TEffect> e(NewTEffect(MNameIntern(kind)));
        PutTagObject(e.get(), tag::kEffectColor, first);
        PutTagObject(e.get(), tag::kEffectColor2, second);
        return e;
    }
    static OPtr<PSEmitter> Emitter() {
        FixedRect bounds{0, 0, 100 << 16, 100 << 16};
        return OPtr<PSEmitter>(PSEmitter::Create(&bounds, 300, 1, 0));
    }
    // An emitter without a colour list counts as having noted nothing.
    static bool Noted(PSEmitter* emitter, Object* color) {
        MList* colors = emitter->GetColors();
        return colors && colors->IndexOf(color) >= 0;
    }
    // The keys come back in the emitter's order, and the tests compare whole vectors, so an extra
    // key or a different order fails too.
    static std::vector<uint16_t> Keys(PSEmitter* emitter) { return emitter->GetResourceKeys(); }
};

TEST_F(EffectResourcesTest, LensesReplaceTheEffectsColours) {
    struct Case {
        const char* kind;
        bool first, second;
    } cases[] = {
        {"UnderlineEffect", true, false}, {"StrikethroughEffect", true, false}, {"HighlightEffect", true, false},
        {"InlineEffect", true, true},     {"ZoomEffect", true, true},           {"ShadowEffect", false, false},
    };
    // One push serves every row of the table and lasts until the clear after the loop.
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
    for (const Case& c : cases) {
        OPtr<Color6> a = Ink(0, 65535);
        OPtr<Color6> b = Ink(0, 0);
        OPtr<TEffect> e = Effect(c.kind, a.get(), b.get());
        e->ApplyLensEffects();
        auto* first = ObjectCast<Color6>(GetTagObject(e.get(), tag::kEffectColor));
        auto* second = ObjectCast<Color6>(GetTagObject(e.get(), tag::kEffectColor2));
        // Replacement is judged by pointer: the lens puts another colour object into the tag, so
        // an untouched tag still holds the very object made above. The shadow keeps both of its
        // colours although both tags are filled.
        EXPECT_EQ(first != a.get(), c.first) << c.kind;
        EXPECT_EQ(second != b.get(), c.second) << c.kind;
        if (c.first) {
            // The components come back in the order cyan, magenta, yellow, black, so index 3 is
            // the black that Ink set to 65535 and the inversion takes to 0.
            uint16_t cmyk[4];
            first->GetCMYK(cmyk);
            EXPECT_EQ(cmyk[3], 0) << "black inverts to white: " << c.kind;
        }
    }
    // Without adjustments nothing changes.
    ClearLensEffects();
    OPtr<Color6> a = Ink(0, 65535);
    OPtr<TEffect> e = Effect("UnderlineEffect", a.get(), nullptr);
    e->ApplyLensEffects();
    EXPECT_EQ(GetTagObject(e.get(), tag::kEffectColor), a.get());
}

TEST_F(EffectResourcesTest, EffectsNoteKeysAndColours) {
    struct Case {
        const char* kind;
        std::vector<uint16_t> keys;
        bool first, second;
    } cases[] = {
        {"InlineEffect", {64, 67}, true, true},
        {"ZoomEffect", {64, 66}, true, true},
        {"UnderlineEffect", {64}, true, false},
        {"ShadowEffect", {64}, false, false},
    };
    for (const Case& c : cases) {
        OPtr<Color6> a = Ink(1000, 0);
        OPtr<Color6> b = Ink(2000, 0);
        OPtr<TEffect> e = Effect(c.kind, a.get(), b.get());
        OPtr<PSEmitter> emitter = Emitter();
        // With true the effect notes its prolog keys besides its colours. The null block is
        // accepted, and a shadow then notes neither of its own two colours.
        e->NoteResources(emitter.get(), nullptr, true);
        EXPECT_EQ(Keys(emitter.get()), c.keys) << c.kind;
        EXPECT_EQ(Noted(emitter.get(), a.get()), c.first) << c.kind;
        EXPECT_EQ(Noted(emitter.get(), b.get()), c.second) << c.kind;
        // A fresh emitter is needed because the first one already holds the keys; with false none
        // may appear.
        OPtr<PSEmitter> quiet = Emitter();
        e->NoteResources(quiet.get(), nullptr, false);
        EXPECT_TRUE(Keys(quiet.get()).empty()) << c.kind;
    }
    // A shadow prints in the job's colour of kind 2.
    OPtr<Block> block(NewBlock());
    Color6* kind2 = block->FindColorOfKind(2);
    ASSERT_NE(kind2, nullptr);
    OPtr<TEffect> shadow = Effect("ShadowEffect", nullptr, nullptr);
    OPtr<PSEmitter> emitter = Emitter();
    // The flag is false here, yet the colour is noted: it holds back the keys alone.
    shadow->NoteResources(emitter.get(), block.get(), false);
    EXPECT_TRUE(Noted(emitter.get(), kind2));
}

TEST_F(EffectResourcesTest, OlderRecordsNoteTheirColoursAndKeys) {
    struct Case {
        int16_t kind;
        std::vector<uint16_t> keys;
    } cases[] = {{5, {64}}, {122, {66}}, {123, {67}}, {6, {}}};
    for (const Case& c : cases) {
        OPtr<Color6> ink = Ink(3000, 0);
        OPtr<TextEffs> effs(NewTextEffs(ink.get()));
        // The kind changes after the record was made with its ink, and that ink is still noted
        // under every kind in the table.
        effs->SetKind(c.kind);
        OPtr<PSEmitter> emitter = Emitter();
        effs->CollectPSUsage(emitter.get(), nullptr, 1);
        EXPECT_EQ(Keys(emitter.get()), c.keys) << c.kind;
        EXPECT_TRUE(Noted(emitter.get(), ink.get())) << c.kind;
    }
}

TEST_F(EffectResourcesTest, NamedPropertySetters) {
    auto setting = [](int16_t type, int32_t value) {
        TextEffs::Setting s;
        s.words[0] = type;
        s.value = value;
        return s;
    };
    // Kind 6 as new records hold it: object, colour, width, fill flag, fill
    // on, stroke flag, stroke on.
    {
        OPtr<Color6> ink = Ink(0, 65535);
        OPtr<TextEffs> effs(NewTextEffs(ink.get()));
        // The index picks the part: 1 is the stroke and 0 the fill. The width is 16.16 fixed
        // point, so 5 << 16 stands for 5.
        effs->SetIntProp(MNameIntern("width"), 1, 5 << 16);
        EXPECT_EQ(effs->Settings()[2].value, 5 << 16);
        effs->SetIntProp(MNameIntern("width"), 0, 7 << 16);  // only with index 1
        EXPECT_EQ(effs->Settings()[2].value, 5 << 16);
        effs->SetShortProp(MNameIntern("visible"), 1, 1);
        EXPECT_EQ(effs->Settings()[6].value, 0);  // the stroke off, whatever the value
        EXPECT_EQ(effs->Settings()[4].value, 1);
        // The fill flag goes from 1 to 0 although the value passed is 1, as with the stroke above.
        effs->SetShortProp(MNameIntern("visible"), 0, 1);
        EXPECT_EQ(effs->Settings()[4].value, 0);
        effs->SetShortProp(MNameIntern("overprint"), 1, 1);
        EXPECT_EQ(effs->Settings()[5].value, 0);
        OPtr<Color6> other = Ink(9, 9);
        // Index 1 reaches the colour in slot 1 and index 0 the object in slot 0, where null
        // empties the slot.
        effs->SetObjectProp(MNameIntern("color"), 1, other.get());
        EXPECT_EQ(effs->Settings()[1].object.get(), other.get());
        effs->SetObjectProp(MNameIntern("color"), 0, nullptr);
        EXPECT_EQ(effs->Settings()[0].object.get(), nullptr);
    }
    // Kind 122 (zoom): offsets and percentage without the flag, two colours.
    {
        OPtr<TextEffs> effs(NewTextEffs());
        effs->SetKind(122);
        // The setters write into these five slots by position: color2, color, offsetx, offsety,
        // percentage. The first two hold objects, the others numbers.
        effs->SetSettings({setting(1, 0), setting(1, 0), setting(2, 0), setting(2, 0), setting(2, 0)});
        effs->SetShortProp(MNameIntern("offsetx"), 0, 4);
        effs->SetShortProp(MNameIntern("offsety"), 0, -3);
        effs->SetShortProp(MNameIntern("percentage"), 0, 50);
        effs->SetShortProp(MNameIntern("percentage"), 1, 99);  // not with the flag
        EXPECT_EQ(effs->Settings()[2].value, 4);
        EXPECT_EQ(effs->Settings()[3].value, -3);
        EXPECT_EQ(effs->Settings()[4].value, 50);
        OPtr<Color6> a = Ink(1, 1);
        OPtr<Color6> b = Ink(2, 2);
        effs->SetObjectProp(MNameIntern("color"), 0, a.get());
        effs->SetObjectProp(MNameIntern("color2"), 0, b.get());
        EXPECT_EQ(effs->Settings()[1].object.get(), a.get());
        EXPECT_EQ(effs->Settings()[0].object.get(), b.get());
        // The older record turns into a zoom with those values.
        OPtr<TEffect> zoom(effs->MakeTEffect(nullptr));
        ASSERT_NE(zoom.get(), nullptr);
        // The names cross over in the conversion: what the older record calls color, in slot 1,
        // becomes the second colour of the zoom.
        EXPECT_EQ(GetTagObject(zoom.get(), tag::kEffectColor2), a.get());
    }
    // Kind 123 (inline): width and count with the flag.
    {
        OPtr<TextEffs> effs(NewTextEffs());
        effs->SetKind(123);
        // Width lands in slot 1 and count in slot 3; no setter here touches slot 2. Unlike in kind
        // 6, the width is a plain whole number set through the short setter.
        effs->SetSettings({setting(1, 0), setting(2, 0), setting(2, 0), setting(2, 0)});
        effs->SetShortProp(MNameIntern("width"), 1, 2);
        effs->SetShortProp(MNameIntern("count"), 1, 3);
        effs->SetShortProp(MNameIntern("count"), 0, 9);  // not without it
        EXPECT_EQ(effs->Settings()[1].value, 2);
        EXPECT_EQ(effs->Settings()[3].value, 3);
    }
}

}  // namespace
}  // namespace iw::effect_resources_test
