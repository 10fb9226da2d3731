// A clip group whose clipping path is a text block: its other members show
// only inside the outlines of the block's characters, the text is drawn
// over them unless the editing state draws it, and the group's PostScript
// carries the text without changing the block's border setting.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/TextCanvasTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"

namespace iw::text_clip_group_test {
namespace {

using testlit::F;

constexpr int kWidth = 320;
constexpr int kHeight = 120;

class TextClipGroup : public test::TextCanvasTest {
protected:
    TextClipGroup() : TextCanvasTest(kWidth, kHeight) {}

    // "HIH" in 72-point DejaVu Sans, frame 10..310 x 10..110.
    OPtr<TextBlock> Block() {
        OPtr<VDict> tags = DejaVuTags(F(72));
        const std::u16string chars = u"HIH";
        text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{F(10), F(10), F(310), F(110)}));
        OPtr<TextBlock> block(AsTextBlock(f.get()));
        block->Recompose(-1, 0);
        return block;
    }
    // Draws the element in preview mode into a fresh bitmap.
    std::vector<uint32_t> Drawn(Element* element) {
        Canvas();
        DrawInfo info;
        info.drawMode = kDrawPreview;
        element->Draw(info);
        PortPopAll();
        return Pixels();
    }

    OPtr<TString> text;
};

constexpr uint32_t kWhite = 0xFFFFFF;

// Pixels read as plat::rgb packs them: red in the low byte.
bool Reddish(uint32_t p) {
    const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
    return r > 180 && g < 100 && b < 100;
}

// The block drawn alone marks its glyphs: the independent reading of where
// the characters' outlines lie. Interior pixels have all eight neighbours
// inked; far pixels have no ink within three pixels.
struct GlyphMask {
    std::vector<bool> interior, far;
    int interiorCount = 0, farCount = 0;
};
GlyphMask MaskOf(const std::vector<uint32_t>& alone) {
    GlyphMask m;
    m.interior.assign(alone.size(), false);
    m.far.assign(alone.size(), false);
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && alone[static_cast<size_t>(y * kWidth + x)] != kWhite;
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool all = true, any = false;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const bool i = ink(x + dx, y + dy);
                    any = any || i;
                    if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
                        all = all && i;
                }
            const size_t k = static_cast<size_t>(y * kWidth + x);
            m.interior[k] = all;
            m.far[k] = !any;
            m.interiorCount += all;
            m.farCount += !any;
        }
    return m;
}

TEST_F(TextClipGroup, MembersShowOnlyInsideTheCharactersAndTheTextDrawsOverThem) {
    OPtr<TextBlock> block = Block();
    const GlyphMask mask = MaskOf(Drawn(block.get()));
    ASSERT_GT(mask.interiorCount, 500) << "three 72-point capitals";
    ASSERT_GT(mask.farCount, 10000);

    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<ClipGroup> group(NewClipGroup());
    OPtr<Path> member(testdoc::FilledRect(FixedRect{0, 0, F(kWidth), F(kHeight)}, red.get()));
    group->InsertElem(block.get(), kAppendIndex);
    group->InsertElem(member.get(), kAppendIndex);

    struct Case {
        const char* what;
        bool selected;  // the editing state then draws the text itself
    };
    OPtr<VDict> editor(NewTagSet());  // stands for the view's editing state
    for (const Case c : {Case{"text being edited", true}, Case{"text at rest", false}}) {
        SCOPED_TRACE(c.what);
        if (c.selected) {
            text->SetSelection(0, 3);
            text->AddDependent(editor.get(), kTextContainerDependency, kTextEditorWord);
        } else {
            text->ClearSelection();
            text->ForgetDependent(editor.get());
        }
        int32_t s = 0, n = 0;
        ASSERT_EQ(text->GetSelection(&s, &n), c.selected);
        const std::vector<uint32_t> clipped = Drawn(group.get());
        int redInside = 0, darkInside = 0, inkFar = 0;
        for (size_t k = 0; k < clipped.size(); ++k) {
            if (mask.interior[k]) {
                redInside += Reddish(clipped[k]);
                darkInside += (clipped[k] & 0xFF) < 60 && ((clipped[k] >> 16) & 0xFF) < 60;
            }
            if (mask.far[k])
                inkFar += clipped[k] != kWhite;
        }
        EXPECT_EQ(inkFar, 0) << "the member shows nowhere off the characters";
        if (c.selected) {
            EXPECT_EQ(redInside, mask.interiorCount) << "the member fills the characters";
        } else {
            EXPECT_EQ(redInside, 0);
            EXPECT_EQ(darkInside, mask.interiorCount) << "the text's black over the member";
        }
    }
    // A rectangle as clipping path still shows the member all over it.
    OPtr<ClipGroup> plain(NewClipGroup());
    OPtr<Path> clipRect(testdoc::FilledRect(FixedRect{F(100), F(20), F(200), F(100)}, red.get()));
    OPtr<Path> member2(testdoc::FilledRect(FixedRect{0, 0, F(kWidth), F(kHeight)}, red.get()));
    plain->InsertElem(clipRect.get(), kAppendIndex);
    plain->InsertElem(member2.get(), kAppendIndex);
    const std::vector<uint32_t> rect = Drawn(plain.get());
    EXPECT_TRUE(Reddish(rect[static_cast<size_t>((kHeight - 60) * kWidth + 150)]));
    EXPECT_EQ(rect[static_cast<size_t>((kHeight - 60) * kWidth + 50)], kWhite);
}

// The group's PostScript carries the block's own text after the clipped
// figure (read back by Ghostscript's text extraction); the block's border
// setting is what it was before.
TEST_F(TextClipGroup, PostScriptOfTheGroupCarriesTheTextAndKeepsTheBorderSetting) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    OPtr<TextBlock> block = Block();
    PutTagBool(block.get(), tag::kDisplayBorder, true);
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<ClipGroup> group(NewClipGroup());
    OPtr<Path> member(testdoc::FilledRect(FixedRect{0, 0, F(kWidth), F(kHeight)}, red.get()));
    group->InsertElem(block.get(), kAppendIndex);
    group->InsertElem(member.get(), kAppendIndex);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    group->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    group->WritePS(emitter.get());
    const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
    const auto words = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
    ASSERT_TRUE(words) << program;
    EXPECT_NE(words->find("HIH"), std::string::npos) << *words;
    EXPECT_TRUE(GetTagBool(block.get(), tag::kDisplayBorder));
}

}  // namespace
}  // namespace iw::text_clip_group_test
