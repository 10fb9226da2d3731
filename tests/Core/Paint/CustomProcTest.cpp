// Custom PostScript procedures: the generated lines and their templates,
// parameter access, properties, comparison, storing, screen drawing, and
// every procedure's PostScript run through Ghostscript.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/LinePat.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

// Fixture that gives each test a freshly reset runtime and two process colours. The tests compare
// pointers to interned colours and procedures, so state left over from an earlier test could
// change the results.
class CustomProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
        black_ = NewColor6();
        // Components run from 0 to 65535 and are written to PostScript as 0 to 1, so this colour
        // appears as [0 0 0 1] in the expected lines and red_ as [0 1 1 0].
        black_->SetCMYK(0, 0, 0, 65535);
        red_ = NewColor6();
        red_->SetCMYK(0, 65535, 65535, 0);
    }
    void TearDown() override {
        // Drop both references before the Reset, while the runtime the colours were made in is
        // still in place.
        black_ = nullptr;
        red_ = nullptr;
        Runtime::Get().Reset();
    }

    // Returns the generated line and, if asked, appends the noted template numbers in order.
    // GeneratePS fills up to four slots; a slot left at 0 is unused and skipped. A failed
    // generation is reported by EXPECT_TRUE, but the test carries on with whatever text there is.
    static std::string Text(const CustomProc* proc, std::vector<uint16_t>* templates = nullptr) {
        std::string text;
        uint16_t t[4] = {};
        EXPECT_TRUE(proc->GeneratePS(&text, t, false));
        if (templates)
            for (uint16_t n : t)
                if (n)
                    templates->push_back(n);
        return text;
    }

    OPtr<Color6> black_;
    OPtr<Color6> red_;
};

// One unit in 16.16 fixed point. A size of 4 * kCustomPt is written as 4 and kCustomPt / 2 as 0.5.
constexpr Fixed kCustomPt = kFixedOne;

TEST_F(CustomProcTest, GeneratedLinesOfTheFillProcedures) {
    // The expected strings include the leading and trailing space. Values that are not set here,
    // such as 20 10 45, are the defaults of the procedure.
    OPtr<CustomProc> bricks(NewCustomFill(0));
    bricks->SetObjectProp(PropName(Prop::kColor), 0, red_.get());
    bricks->SetObjectProp(PropName(Prop::kColor2), 0, black_.get());
    // The second colour comes before the first.
    EXPECT_EQ(Text(bricks.get()), " 20 10 45 [0 0 0 1] [0 1 1 0] bricks ");

    OPtr<CustomProc> teeth(NewCustomFill(1));
    teeth->SetObjectProp(PropName(Prop::kColor), 0, red_.get());
    teeth->SetObjectProp(PropName(Prop::kColor2), 0, black_.get());
    // The order is the reverse of bricks: kColor is written first and kColor2 second.
    EXPECT_EQ(Text(teeth.get()), " 10 45 [0 1 1 0] [0 0 0 1] tigerteeth ");

    OPtr<CustomProc> hatch(NewCustomFill(2));
    const uint8_t yes = 1;
    // A boolean parameter is passed as one byte. Index 5 is the last parameter of this fill and
    // comes out as the word true.
    hatch->SetParam(5, kCustomBool, &yes);
    EXPECT_EQ(Text(hatch.get()), " 45 -30 5 1 [0 0 0 1] true newhatch ");

    // These fills are left untouched, so each text shows the defaults. Each also needs two
    // templates: 147, which they share, and one of its own.
    struct Case {
        int16_t number;
        const char* text;
        std::vector<uint16_t> templates;
    } cases[] = {{3, " 0 1 newnoise ", {147, 157}},
                 {4, " bwnoise ", {147, 158}},
                 {5, " 0.5 setgray topnoise ", {147, 159}},
                 {6, " 10 20 30 2 [0 0 0 1] squares ", {147, 153}},
                 {7, " 10 20 30 2 [0 0 0 1] circles ", {147, 152}},
                 {8, " 50 randomleaves ", {147, 155}},
                 {9, " 50 randomgrass ", {147, 156}}};
    for (const Case& c : cases) {
        OPtr<CustomProc> proc(NewCustomFill(c.number));
        std::vector<uint16_t> templates;
        EXPECT_EQ(Text(proc.get(), &templates), c.text) << c.number;
        EXPECT_EQ(templates, c.templates) << c.number;
    }
}

TEST_F(CustomProcTest, TexturesRopesAndNeon) {
    OPtr<CustomProc> heavy(NewCustomTexture(8, red_.get()));
    std::vector<uint16_t> templates;
    EXPECT_EQ(Text(heavy.get(), &templates), " (heavy-mezzo) [0 1 1 0] texture ");
    EXPECT_EQ(templates, (std::vector<uint16_t>{147, 149, 166}));
    // The flag says that the first parameter is a colour. A texture is a fill, so kCustomIsStroke
    // must be absent, unlike the rope below.
    EXPECT_EQ(heavy->GetFlags(), kCustomFirstIsColor);

    // The sizes are passed as width, length, spacing, but the line writes length before width: 4,
    // 8 and 0.5 come out as 8 4 0.5.
    OPtr<CustomProc> rope(NewCustomStroke(21, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, kCustomPt / 2));
    templates.clear();
    EXPECT_EQ(Text(rope.get(), &templates), " {heart} 8 4 0.5 [0 1 1 0] newrope ");
    EXPECT_EQ(templates, (std::vector<uint16_t>{147, 148, 190}));
    EXPECT_EQ(rope->GetFlags(), kCustomIsStroke | kCustomFirstIsColor);

    // Neon uses only the width. A missing colour and a length of 0 do not stop it from making
    // text, though either would stop a rope.
    OPtr<CustomProc> neon(NewCustomStroke(0, kCustomKindNeon, nullptr, 6 * kCustomPt, 0, 0));
    templates.clear();
    EXPECT_EQ(Text(neon.get(), &templates), " 6 neon ");
    EXPECT_EQ(templates, (std::vector<uint16_t>{147, 160}));

    // A rope without width, length or colour, and an unknown name, make no
    // text: nothing is written and nothing noted.
    OPtr<CustomProc> noWidth(NewCustomStroke(3, kCustomKindRope, red_.get(), 0, 8 * kCustomPt, 0));
    // A negative length is refused in the same way as a length of 0.
    OPtr<CustomProc> noLength(NewCustomStroke(3, kCustomKindRope, red_.get(), kCustomPt, -kCustomPt, 0));
    OPtr<CustomProc> noColor(NewCustomStroke(3, kCustomKindRope, nullptr, kCustomPt, kCustomPt, 0));
    OPtr<CustomProc> unknown(NewCustomFill(42));
    for (CustomProc* p : {noWidth.get(), noLength.get(), noColor.get(), unknown.get()}) {
        // Both output pointers may be null when only the yes or no answer is wanted.
        EXPECT_FALSE(p->GeneratePS(nullptr, nullptr, false));
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        p->CollectInks(emitter.get(), nullptr, 1);
        p->WritePS(emitter.get(), nullptr, false);
        EXPECT_TRUE(emitter->GetOutput().empty()) << emitter->GetOutput();
        EXPECT_TRUE(emitter->GetResourceKeys().empty());
    }
    // A number that names no procedure still gives a usable object: its editor id is 0 and its
    // name is null.
    EXPECT_EQ(unknown->GetEditorId(), 0);
    EXPECT_EQ(unknown->GetName(), nullptr);
}

TEST_F(CustomProcTest, ResourcesAreNotedOnlyWhenAsked) {
    OPtr<CustomProc> heavy(NewCustomTexture(8, red_.get()));
    OPtr<CustomProc> light(NewCustomTexture(6, red_.get()));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    // The last argument decides whether templates are noted. With 0 the key list stays empty even
    // though this texture needs three.
    heavy->CollectInks(emitter.get(), nullptr, 0);
    EXPECT_TRUE(emitter->GetResourceKeys().empty());
    heavy->CollectInks(emitter.get(), nullptr, 1);
    light->CollectInks(emitter.get(), nullptr, 1);
    // The two textures use the same templates, and a key is kept once, so the second call adds
    // nothing to the list.
    EXPECT_EQ(emitter->GetResourceKeys(), (std::vector<uint16_t>{147, 149, 166}));
    EXPECT_EQ(emitter->GetPlates(), 0b1111);  // a process colour is on all four plates
}

TEST_F(CustomProcTest, ParametersCheckIndexAndType) {
    OPtr<CustomProc> hatch(NewCustomFill(2));
    Fixed spacing = 0;
    // GetParam writes through the pointer, so the variable must have the width of the parameter's
    // type. Index 3 of this fill is a length whose default is 5.
    hatch->GetParam(3, kCustomLength, &spacing);
    EXPECT_EQ(spacing, 5 * kCustomPt);
    struct Case {
        int16_t index;
        // The valid indexes here are 0 to 5, so 6 is one past the end and -1 is below the start.
        // The other entries use a valid index with the wrong type; index 3 is refused as a width
        // even though it holds a length, which is also a Fixed.
        uint8_t type;
    } bad[] = {{6, kCustomLength}, {-1, kCustomLength}, {3, kCustomWidth}, {0, kCustomDash}, {5, 11}};
    for (const Case& c : bad) {
        int32_t value = 0;
        // The getter and the setter must make the same checks and throw the same code.
        for (bool set : {false, true}) {
            try {
                if (set)
                    hatch->SetParam(c.index, c.type, &value);
                else
                    hatch->GetParam(c.index, c.type, &value);
                ADD_FAILURE() << c.index << " " << int(c.type);
            } catch (const ExceptionRec& e) {
                EXPECT_EQ(e.code(), kErrCustomParam);
            }
        }
    }
    // This fill starts with no parameters, hence no flags. The appended colour becomes parameter
    // 0, and that is what turns on kCustomFirstIsColor.
    OPtr<CustomProc> empty(NewCustomFill(4));
    EXPECT_EQ(empty->GetFlags(), 0);
    // Object parameters are passed as the address of an Object pointer, so the colour is first put
    // in a variable of that exact type.
    Object* color = red_.get();
    empty->AddParam(kCustomColor, &color);
    EXPECT_EQ(empty->GetFlags(), kCustomFirstIsColor);
    Object* stored = nullptr;
    empty->GetParam(0, kCustomColor, &stored);
    EXPECT_EQ(stored, InternColor(red_.get()));  // colours are interned
}

TEST_F(CustomProcTest, PropertiesAndEditorPages) {
    OPtr<CustomProc> rope(NewCustomStroke(5, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, 2 * kCustomPt));
    EXPECT_EQ(rope->GetIntProp(PropName(Prop::kLength), 0), 8 * kCustomPt);
    EXPECT_EQ(rope->GetIntProp(PropName(Prop::kWidth), 0), 4 * kCustomPt);
    EXPECT_EQ(rope->GetIntProp(PropName(Prop::kSpacing), 0), 2 * kCustomPt);
    // Property access and parameters share the same storage: a spacing set by name is read back by
    // name, with no index or type needed.
    rope->SetIntProp(PropName(Prop::kSpacing), 0, 3 * kCustomPt);
    EXPECT_EQ(rope->GetIntProp(PropName(Prop::kSpacing), 0), 3 * kCustomPt);
    // The type tells the kinds of procedure apart and the id is the number given at creation, here
    // 5. Both are needed, because the same number also names a fill or a texture.
    EXPECT_EQ(rope->GetShortProp(PropName(Prop::kProcType), 0), 2);
    EXPECT_EQ(rope->GetShortProp(PropName(Prop::kProcId), 0), 5);
    EXPECT_EQ(rope->GetEditorId(), 48);
    EXPECT_EQ(rope->GetObjectProp(PropName(Prop::kColor), 0), InternColor(red_.get()));
    // Asking for a property the procedure lacks answers null, where GetParam with a bad index
    // throws.
    EXPECT_EQ(rope->GetObjectProp(PropName(Prop::kColor2), 0), nullptr);

    OPtr<CustomProc> noise(NewCustomFill(3));
    EXPECT_EQ(noise->GetObjectProp(PropName(Prop::kColor), 0), nullptr);
    EXPECT_EQ(noise->GetEditorId(), 61);
    OPtr<CustomProc> sand(NewCustomTexture(3, nullptr));
    EXPECT_EQ(sand->GetEditorId(), 435);

    TagValue name;
    // Tag 801 gives the name as an MName object. It is the readable name, not the PostScript word
    // written in the generated line.
    rope->GetTag(801, &name);
    ASSERT_NE(name.AsObject(), nullptr);
    EXPECT_EQ(static_cast<MName*>(name.AsObject())->GetString(), "Two waves");

    LineParams p;
    rope->GetLineParams(&p, true);
    EXPECT_EQ(p.width, 4 * kCustomPt);
    EXPECT_EQ(p.miterLimit, kDefaultMiterLimit);
    EXPECT_EQ(p.isStroke, 1);
    EXPECT_EQ(p.flags & 1, 0);  // never overprints
    OPtr<CustomProc> neon(NewCustomStroke(0, kCustomKindNeon, nullptr, 0, 0, 0));
    neon->GetLineParams(&p, true);
    EXPECT_EQ(p.width, kCustomPt);  // a width of 0 reads as 1.0
}

TEST_F(CustomProcTest, ComparisonIgnoresWidthWhenAskedAndScalingCopies) {
    OPtr<CustomProc> a(NewCustomStroke(2, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, 0));
    OPtr<CustomProc> b(NewCustomStroke(2, kCustomKindRope, red_.get(), 9 * kCustomPt, 8 * kCustomPt, 0));
    // The two ropes differ only in width, 4 against 9, so the result is negative. The last
    // argument set to true leaves the width out and makes them equal.
    EXPECT_LT(a->CompareFields(b.get(), false, false), 0);
    EXPECT_EQ(a->CompareFields(b.get(), false, true), 0);
    OPtr<CustomProc> other(NewCustomStroke(3, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, 0));
    EXPECT_NE(a->CompareFields(other.get(), false, true), 0);  // "Crepe" and "Snowflake"

    OPtr<Procedure> shared(InternProcedure(a.get()));
    TransformRecord t;
    MtxSetScale(t.matrix, 2 * kCustomPt, 2 * kCustomPt);
    // A shared procedure must not change under its other users, so scaling answers a different
    // object: the width of 4 doubles to 8 there and stays 4 in the original.
    OPtr<Procedure> scaled(shared->Transformed(t));
    ASSERT_NE(scaled.get(), shared.get());
    EXPECT_EQ(scaled->GetIntProp(PropName(Prop::kWidth), 0), 8 * kCustomPt);
    EXPECT_EQ(a->GetIntProp(PropName(Prop::kWidth), 0), 4 * kCustomPt);
    OPtr<CustomProc> fill(NewCustomFill(2));
    // The same transform leaves this fill as it is, and the very same object comes back instead of
    // a copy.
    EXPECT_EQ(fill->Transformed(t), fill.get());
}

TEST_F(CustomProcTest, ReplaceColorChangesEveryMatchingColour) {
    OPtr<CustomProc> bricks(NewCustomFill(0));
    bricks->SetObjectProp(PropName(Prop::kColor), 0, red_.get());
    bricks->SetObjectProp(PropName(Prop::kColor2), 0, red_.get());
    // The colour to be replaced is passed in its interned form, which is the pointer the
    // parameters hold. The new colour need not be interned: the checks below find its interned
    // form in both places.
    bricks->ReplaceColor(InternColor(red_.get()), black_.get());
    EXPECT_EQ(bricks->GetObjectProp(PropName(Prop::kColor), 0), InternColor(black_.get()));
    EXPECT_EQ(bricks->GetObjectProp(PropName(Prop::kColor2), 0), InternColor(black_.get()));
}

TEST_F(CustomProcTest, StoredFormRoundTripsAndRefusesDamage) {
    OPtr<LinePat> dash(NewLinePatFrom(0, 2, std::vector<Fixed>{2 * kCustomPt, kCustomPt}.data()));
    OPtr<CustomProc> rope(NewCustomStroke(9, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, kCustomPt));
    Object* dashObject = dash.get();
    // The dash is appended after the rope's own parameters, so the round trip also covers a
    // parameter that refers to another object.
    rope->AddParam(kCustomDash, &dashObject);
    // Interning before the round trip puts the rope in the shared table. The reader then finds an
    // equal procedure there and answers that object, so the check below can compare pointers.
    OPtr<Procedure> shared(InternProcedure(rope.get()));
    OPtr<MList> list(NewMList(0));
    list->Append(rope.get());
    for (int i = 0; i < 10; ++i) {
        OPtr<MList> pad(NewMList(0));
        list->Append(pad.get());
    }
    OPtr<Object> back = test::ContainerRoundTrip(list.get(), "KVX5");
    auto* read = ObjectCast<MList>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->At(0), rope.get());  // the shared equal procedure

    // A dash parameter holding a colour, and an unknown parameter type,
    // refuse the container.
    for (int variant = 0; variant < 2; ++variant) {
        // The rope is built anew for each variant, so the damage done in one does not carry over
        // to the other.
        OPtr<CustomProc> bad(NewCustomStroke(9, kCustomKindRope, red_.get(), 4 * kCustomPt, 8 * kCustomPt, kCustomPt));
        if (variant == 0) {
            Object* color = red_.get();
            // A rope has four parameters of its own, at 0 to 3, so the added one lands at index 4.
            // It goes in as a general object because that type accepts a colour; only its type is
            // altered afterwards.
            bad->AddParam(kCustomObject, &color);
            // Turn the object parameter into a dash parameter holding a colour.
            const_cast<CustomParam*>(bad->Params())[4].type = kCustomDash;
        } else {
            // The type is changed directly in the array, because SetParam checks the type and
            // would throw before anything could be stored.
            const_cast<CustomParam*>(bad->Params())[1].type = 12;
        }
        OPtr<MList> holder(NewMList(0));
        holder->Append(bad.get());
        for (int i = 0; i < 10; ++i) {
            OPtr<MList> pad(NewMList(0));
            holder->Append(pad.get());
        }
        try {
            test::ContainerRoundTrip(holder.get(), "KVX5");
            ADD_FAILURE() << variant;
        } catch (const ExceptionRec& e) {
            // The refusal must be the bad data error. Any other exception code fails the test.
            EXPECT_EQ(e.code(), err::kBadData) << variant;
        }
    }
}

TEST_F(CustomProcTest, ScreenDrawingOfFillsAndStrokes) {
    RecordingPort port;
    // Makes the recording port the current one for the rest of the test, so that Draw, which is
    // given no port, writes its calls to this log.
    PortScope scope(&port);
    DrawInfo request;
    request.pixelSize = kFixedOne;
    FigureShape shape;
    shape.kind = 1;
    shape.rect = FixedRect{0, 0, 20 * kCustomPt, 10 * kCustomPt};
    OPtr<CustomProc> hatch(NewCustomFill(2));
    hatch->Draw(request, shape);
    // In the default mode the hatch is shown on screen as a pen pattern filling the figure's
    // rectangle, not as the lines its PostScript would draw.
    EXPECT_EQ(port.Count("penpat 00001C222020221C 1"), 1);
    EXPECT_EQ(port.Count("fillrect 0 0 20 10"), 1);
    port.ClearLog();
    // In this mode the same rectangle is still filled, but no pattern may be set.
    request.drawMode = 4;
    hatch->Draw(request, shape);
    int patterns = 0;
    // rfind with position 0 matches only at the start of the line, so this counts the entries that
    // begin with penpat.
    for (const auto& l : port.Log())
        patterns += l.rfind("penpat", 0) == 0;
    EXPECT_EQ(patterns, 0);
    EXPECT_EQ(port.Count("fillrect 0 0 20 10"), 1);

    port.ClearLog();
    request.drawMode = 0;
    // On screen a rope is a plain outline of its width: the rectangle is framed with a line of 3,
    // not filled.
    OPtr<CustomProc> rope(NewCustomStroke(1, kCustomKindRope, red_.get(), 3 * kCustomPt, 8 * kCustomPt, kCustomPt));
    rope->Draw(request, shape);
    EXPECT_EQ(port.Count("linewidth 3"), 1);
    EXPECT_EQ(port.Count("framerect 0 0 20 10"), 1);
    EXPECT_EQ(port.Log().back(), "newpath");
}

// Every procedure's line runs in Ghostscript with the templates it noted
// and paints inside the figure (fills) or along it (strokes), and nothing
// far outside.
TEST_F(CustomProcTest, GhostscriptRunsEveryProcedure) {
    std::vector<OPtr<CustomProc>> procs;
    for (int16_t n = 0; n <= 9; ++n) {
        OPtr<CustomProc> fill(NewCustomFill(n));
        // The colours are set on each fill, including those without a colour parameter such as
        // number 3, so the setter must accept a property that has nowhere to go.
        fill->SetObjectProp(PropName(Prop::kColor), 0, black_.get());
        fill->SetObjectProp(PropName(Prop::kColor2), 0, red_.get());
        procs.push_back(fill);
    }
    for (int16_t n = 1; n <= 9; ++n)
        procs.push_back(NewCustomTexture(n, black_.get()));
    // Ropes 0 to 21 are 22 procedures. With 10 fills, 9 textures and neon the loop below renders
    // 42 programs.
    for (int16_t n = 0; n <= 21; ++n)
        procs.push_back(NewCustomStroke(n, kCustomKindRope, black_.get(), 8 * kCustomPt, 8 * kCustomPt, 0));
    procs.push_back(NewCustomStroke(0, kCustomKindNeon, nullptr, 8 * kCustomPt, 0, 0));
    for (const OPtr<CustomProc>& proc : procs) {
        // A new emitter for each procedure keeps the templates apart. One that failed to note a
        // template it needs cannot borrow it from the procedure before.
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        // The path below uses m and L, which PostScript itself does not define. The outline
        // procset is therefore requested by hand, as CollectInks notes just the procedure's own
        // templates.
        emitter->NeedResource(kPSOutlineProcSet);
        proc->CollectInks(emitter.get(), nullptr, 1);
        // The definitions must stand in the output before the path and the procedure's line that
        // use them, so this comes after the notes are collected and before the first Write.
        emitter->WriteResources();
        const bool stroke = proc->IsStroke();
        // A fill's square 20..80, or a stroke's line across the page at 50
        // (rope units reach past its ends).
        emitter->Write(stroke ? "10 50 m 90 50 L\n" : "20 20 m 80 20 L 80 80 L 20 80 L closepath\n");
        // With true the path stays current after the procedure, so the program ends it with its
        // own newpath.
        proc->WritePS(emitter.get(), nullptr, true);
        emitter->Write("newpath showpage\n");
        const std::string program = emitter->GetOutput();
        const test::GreyImage image = test::RenderPostScript(program);
        const std::string name = proc->GetNameText();
        // An empty image means the program did not render. The test stops here because the loop
        // below reads 100 by 100 pixels.
        ASSERT_FALSE(image.pixels.empty()) << name << "\n" << program;
        int inside = 0, outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                // Grey runs from 0 for black to 255 for white. The margin below 255 keeps very
                // faint pixels from counting as paint.
                const bool painted = image.At(x, y) < 250;
                // For a stroke only the distance from the line at 50 counts, 10 each way, and any
                // x is allowed. For a fill the square is 60 by 60, with the upper edge at 80 left
                // out.
                const bool near = stroke ? (y >= 40 && y <= 60) : (x >= 20 && x < 80 && y >= 20 && y < 80);
                (near ? inside : outside) += painted ? 1 : 0;
            }
        // The threshold is low on purpose of sparse patterns: for a fill it is 30 of 3600 pixels,
        // enough to show that something was painted.
        EXPECT_GT(inside, 30) << name;
        EXPECT_EQ(outside, 0) << name;
    }
}

// Adversarial parameters (zero, negative and huge sizes, counts and
// angles) and a figure far larger than the page: every line still runs in
// Ghostscript without a PostScript error.
TEST_F(CustomProcTest, GhostscriptAcceptsExtremeParameters) {
    struct Case {
        int16_t number;  // fill number, or 100 + rope number
        int16_t index;
        uint8_t type;
        // Counts are plain integers; the other types hold a Fixed. The largest, 30000 * kCustomPt,
        // is 1966080000 and still fits in 32 bits.
        int32_t value;
    } cases[] = {{0, 2, kCustomLength, 0},           {0, 3, kCustomLength, -5 * kCustomPt},
                 {0, 4, kCustomAngle, 30000 * kCustomPt},   {1, 2, kCustomCount, 0},
                 {1, 2, kCustomCount, -3},            {1, 2, kCustomCount, 32767},
                 {2, 3, kCustomLength, 0},            {2, 4, kCustomWidth, -kCustomPt},
                 {3, 0, kCustomPercent, -50 * kCustomPt},   {3, 1, kCustomPercent, 500 * kCustomPt},
                 {5, 0, kCustomPercent, 30000 * kCustomPt}, {6, 1, kCustomLength, 0},
                 {6, 2, kCustomLength, 0},            {7, 2, kCustomLength, -kCustomPt},
                 {8, 0, kCustomCount, -1},            {9, 0, kCustomCount, 32767},
                 {111, 3, kCustomLength, -100 * kCustomPt}, {118, 1, kCustomLength, kCustomPt / 100}};
    for (const Case& c : cases) {
        // A number of 100 or more selects a rope: 111 is rope 11 and 118 is rope 18. Smaller
        // numbers are fills.
        OPtr<CustomProc> proc(c.number >= 100 ? NewCustomStroke(static_cast<int16_t>(c.number - 100), kCustomKindRope,
                                                                black_.get(), 4 * kCustomPt, 8 * kCustomPt, kCustomPt)
                                              : NewCustomFill(c.number));
        // A count is handed over as 16 bits and the other values as 32, so the pointer must be to
        // a variable of the matching width.
        if (c.type == kCustomCount) {
            const auto count = static_cast<int16_t>(c.value);
            proc->SetParam(c.index, c.type, &count);
        } else {
            proc->SetParam(c.index, c.type, &c.value);
        }
        // The second figure is 16000 units across, so a procedure that repeats its pattern over
        // the figure has to cope with a very large area.
        for (const char* path : {"20 20 m 80 20 L 80 80 L 20 80 L closepath\n",
                                 "-8000 -8000 m 8000 -8000 L 8000 8000 L -8000 8000 L closepath\n"}) {
            OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
            emitter->NeedResource(kPSOutlineProcSet);
            proc->CollectInks(emitter.get(), nullptr, 1);
            emitter->WriteResources();
            emitter->Write(path);
            proc->WritePS(emitter.get(), nullptr, false);
            emitter->Write("newpath showpage\n");
            // Only a finished page is required here. Whether anything was painted is not checked,
            // since a size or count of 0 may leave the page blank.
            EXPECT_FALSE(test::RenderPostScript(emitter->GetOutput()).pixels.empty())
                << c.number << " " << c.index << " " << path << emitter->GetOutput();
        }
    }
}

TEST_F(CustomProcTest, OutputEndsThePathUnlessAPaintingFollows) {
    OPtr<CustomProc> noise(NewCustomFill(4));
    for (bool keep : {false, true}) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        noise->WritePS(emitter.get(), nullptr, keep);
        const std::string& out = emitter->GetOutput();
        // The line is wrapped in gsave and grestore, so its changes to the graphics state do not
        // reach what follows. The mixed line endings are part of the expected text.
        EXPECT_NE(out.find("gsave\n bwnoise \r\ngrestore"), std::string::npos) << out;
        // newpath must be present exactly when keep is false. With true the caller still needs the
        // path for a later painting.
        EXPECT_EQ(out.find("newpath") != std::string::npos, !keep) << out;
        EXPECT_EQ(out.find("closepath"), std::string::npos) << out;  // never closes a kept path
    }
}

}  // namespace
}  // namespace iw
