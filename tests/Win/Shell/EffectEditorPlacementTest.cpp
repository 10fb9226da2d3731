// The text effect editors (Underline, Strikethrough, Highlight, Inline and
// Zoom, opened from the text style editor's and the text panel's Options...)
// hold no position in their templates: each opens centred over the
// program's window, not at the window's top-left corner.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Core/Command/TextEffects.h"
#include "Core/Object/MName.h"
#include "Win/Panels/TextAttrPanel.h"
#include "platform/qt/testing.h"
#include "text/content/TEffect.h"
#include "tests/support/AppDocumentTest.h"

namespace effecteditorplacement_test {
namespace {

using namespace iw;

// Every test in this fixture starts with a program window of known place and size, and a document
// from the shared base class.
class EffectEditorPlacement : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-effectplace", false));
        // Puts the window off the screen's origin, 1000 wide and 760 high with its centre at (600,
        // 460), so a dialog left at a corner cannot pass as centred.
        plat::setPos(started.frame, 0, {100, 80, 1100, 840}, plat::SWP_NOZORDER);
    }
    void TearDown() override {
        // Also covers a test left by an exception before its own stopRepeats: the callback refers
        // to that test's locals and must not run after them.
        plat::testing::stopRepeats();
        AppDocumentTest::TearDown();
    }
};

TEST_F(EffectEditorPlacement, EachEditorOpensCentredOverTheProgramWindow) {
    const struct {
        int32_t code;
        const char* kind;
    } editors[] = {
        {7, "UnderlineEffect"}, {6, "StrikethroughEffect"}, {3, "HighlightEffect"},
        {4, "InlineEffect"},    {8, "ZoomEffect"},
    };
    const plat::Rect frame = plat::windowRect(started.frame);
    for (const auto& e : editors) {
        SCOPED_TRACE(e.kind);
        OPtr<TEffect> effect(NewTextEffect(doc, MNameIntern(e.kind), 65536));
        ASSERT_TRUE(effect);
        plat::Rect shown{};
        bool seen = false;
        // Set up before EditTextEffect, since that call returns only once this callback has
        // cancelled the dialog. False means try again, as long as the active window is none, the
        // program's own or not yet visible.
        plat::testing::repeatUntil([&] {
            const plat::WindowId dialog = plat::activeWindow();
            if (!dialog || dialog == started.frame || !plat::isVisible(dialog))
                return false;
            seen = true;
            // The rectangle is taken before the cancel, which ends the dialog.
            shown = plat::windowRect(dialog);
            plat::send(dialog, plat::Ev::Command, plat::IDCANCEL, plat::makeWparam(plat::IDCANCEL, 0), 0);
            return true;
        });
        OPtr<Object> edited;
        EXPECT_EQ(EditTextEffect(e.code, effect.get(), nullptr, &edited), 2) << "cancelled";
        plat::testing::stopRepeats();
        ASSERT_TRUE(seen) << "the editor was shown";
        const int32_t dx = (shown.left + shown.right) / 2 - (frame.left + frame.right) / 2;
        const int32_t dy = (shown.top + shown.bottom) / 2 - (frame.top + frame.bottom) / 2;
        // One pixel is allowed for the halving: a dialog 301 wide from 449 to 750 has its centre
        // at 599, against 600 for the window.
        EXPECT_LE(std::abs(dx), 1) << shown.left << "," << shown.top;
        EXPECT_LE(std::abs(dy), 1) << shown.left << "," << shown.top;
    }
}

}  // namespace
}  // namespace effecteditorplacement_test
