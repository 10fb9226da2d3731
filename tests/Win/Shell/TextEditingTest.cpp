// In-place text editing in a view: the text commands, the on-screen text
// manager (idle timer, edit bounds, the end of editing) and the text
// ruler's geometry, hit testing and drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Xform.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EditHelpers.h"
#include "support/CommandTestDocument.h"
#include "Core/Db/AppShell.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "Core/Props/ActionManager.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/TextToolbar.h"
#include "platform/gfx.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MenuManager.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Props/Prefs.h"
#include "Win/View/RulerPresenter.h"
#include "Win/View/RunaroundDialog.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/Block.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Object/StreamTestSupport.h"
#include "Win/View/TextCommands.h"
#include "Win/View/ViewCommands.h"
#include "Core/Object/CharSet.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "tests/support/PortTestUtil.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw::text_editing_test {
namespace {

using testlit::F;

class TimerAide : public MemoryViewAide {
public:
    TimerAide() : MemoryViewAide(200, 150) {}
    void SetIdleTimer(int32_t milliseconds) override {
        timer = milliseconds;
        MemoryViewAide::SetIdleTimer(milliseconds);
    }
    int32_t timer = -1;
};

class TextEditing : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        SetPrefByName("TextRulersVisible", "Yes");
        SetPrefByName("FloatTextRulers", "No");
        SetPrefByName("EditsChangeDefaults", "No");
    }
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        view.reset();
        aide.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    void MakeView() {
        aide = std::make_unique<TimerAide>();
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
    }

    TextFormatter* MakeBlock(const std::u16string& chars, const FixedRect& frame) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), frame);
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        return block.get();
    }

    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
    std::unique_ptr<TimerAide> aide;
    OPtr<GrafView> view;
};

TEST_F(TextEditing, SizeItemsReadAsPointsOrKyu) {
    Fixed size = 0;
    ASSERT_TRUE(SizeFromItemText("12", false, &size));
    EXPECT_EQ(size, F(12));
    SetPrefByName("FontUnitsArePoints", "Yes");
    ASSERT_TRUE(SizeFromItemText("12", true, &size));
    EXPECT_EQ(size, F(12));
    SetPrefByName("FontUnitsArePoints", "No");
    ASSERT_TRUE(SizeFromItemText("12", true, &size));
    EXPECT_EQ(size, FixedMul(F(12), 46442));  // 12 kyu, a quarter millimetre each
    EXPECT_FALSE(SizeFromItemText("big", false, &size));
}

TEST_F(TextEditing, CapturedFontIsTheOneApplied) {
    OPtr<VDict> typing(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Mono"), 2, F(17)));
    PutTagObject(typing.get(), tag::kFont, font.get());
    doc->SetValue("TextAttrsCur", typing.get());
    EXPECT_EQ(GetCapturedFont().family, "NONE");
    CaptureTextFont(doc.get());
    EXPECT_EQ(GetCapturedFont().family, "Mono");
    EXPECT_EQ(GetCapturedFont().size, F(17));
    EXPECT_EQ(GetCapturedFont().style, 2);
    // Applied to a selected block: family, size and style all arrive.
    TextFormatter* block = MakeBlock(u"abc", FixedRect{F(0), F(0), F(100), F(50)});
    block->GetText()->SetSelection(0, 3);
    Select({block});
    ApplyCapturedFont(doc.get());
    TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    auto* applied = ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(1), tag::kFont));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetSize(), F(17));
    EXPECT_EQ(applied->GetStyle(), 2);
    EXPECT_EQ(applied->GetFamilyText(), "Mono");
}

TEST_F(TextEditing, AlignmentAndEffectCommandsResetTheirPendingValues) {
    TextFormatter* block = MakeBlock(u"abc\rdef", FixedRect{F(0), F(0), F(100), F(50)});
    block->GetText()->SetSelection(0, 5);
    Select({block});
    MakeView();
    ViewCommands commands(view.get(), nullptr);
    const int32_t before = doc->GetCommandStack()->GetPosition();
    EXPECT_TRUE(ObeyTextCommand(commands, 499, 499, nullptr));  // code 2
    EXPECT_EQ(PendingAlignmentCode(), -1);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1);
    TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    EXPECT_EQ(GetTagInt(text->ParagraphAt(0)->GetTags(), tag::kAlignment), 2);
    EXPECT_EQ(GetTagInt(text->ParagraphAt(1)->GetTags(), tag::kAlignment), 2);
    // An underline through SetUnderlineEffect needs more than one element.
    SetUnderlineEffect(doc.get());
    EXPECT_EQ(PendingEffectName(), nullptr);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1);
    // The menu's underline (468) works.
    EXPECT_TRUE(ObeyTextCommand(commands, 468, 468, nullptr));
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 2);
    text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    EXPECT_NE(GetTagObject(text->CharTagsAt(0), tag::kTextEffect), nullptr);
    EXPECT_FALSE(ObeyTextCommand(commands, 264, 264, nullptr));
}

TEST_F(TextEditing, IdleTimerRunsEvery700MsWhileAttached) {
    MakeView();
    OnscreenTextMgr* mgr = EnsureTextManager(view.get());
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(aide->timer, 700);
    EXPECT_TRUE(TextEditingActive());
    EXPECT_EQ(GetTagObject(mgr, tag::kOsRulerPresenter), mgr->GetRuler());
    EXPECT_EQ(mgr->TagState(tag::kOsTextPresenter), 7);
    mgr->Idle();
    EXPECT_EQ(aide->timer, 700);
    ReleaseOnscreenMgr(view.get());
    EXPECT_EQ(aide->timer, 0);
    EXPECT_FALSE(TextEditingActive());
    EXPECT_EQ(view->GetValue(MNameIntern("OSMgr")), nullptr);
}

// The view starts in-place editing when the selection's first element has
// a caret or a range in its text, and the editor follows the selection
// until it no longer holds that text; a deactivated view lets its editor go
// and takes it back when it is active again.
TEST_F(TextEditing, TheViewStartsEditingAtACaretAndTheEditorFollowsTheSelection) {
    MakeView();
    view->Activate();
    TextFormatter* a = MakeBlock(u"hello", FixedRect{F(0), F(0), F(100), F(50)});
    TextFormatter* plain = MakeBlock(u"no caret", FixedRect{F(0), F(60), F(100), F(110)});
    OPtr<Path> rect(NewRectPath(FixedRect{F(200), F(0), F(250), F(50)}));
    doc->InsertElement(rect.get(), layer, kAppendIndex);
    auto editor = [&] { return ObjectCast<OnscreenTextMgr>(doc->GetValue("OSMgr")); };
    // The document publishes its new selection at once.
    auto select = [&](std::initializer_list<Element*> elements) {
        Select(elements);
        doc->NotifyChanges(true);
    };

    select({plain});
    EXPECT_EQ(editor(), nullptr) << "a text without a caret is not edited";
    a->GetText()->SetSelection(1, 0);
    select({a});
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->GetEditedText(), a->GetText());
    EXPECT_EQ(editor()->GetView(), view.get());
    EXPECT_EQ(editor()->GetRuler()->GetElement(), a);
    EXPECT_EQ(aide->timer, 700);
    EXPECT_TRUE(TextEditingActive());

    // The idle step blinks the caret through a redraw of the selection and
    // runs the timer on.
    aide->timer = -1;
    view->OnScreenManagerIdle();
    EXPECT_EQ(aide->timer, 700);

    // Deactivated, the view keeps the editor for the document but lets it
    // go; activated again, it takes it back.
    OnscreenTextMgr* kept = editor();
    view->Deactivate();
    EXPECT_EQ(editor(), kept);
    EXPECT_EQ(kept->GetView(), nullptr);
    EXPECT_EQ(aide->timer, 0);
    view->Activate();
    EXPECT_EQ(kept->GetView(), view.get());
    EXPECT_EQ(aide->timer, 700);

    // A selection without the edited text ends editing.
    select({rect.get()});
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(aide->timer, 0);
    EXPECT_FALSE(TextEditingActive());
    view->Deactivate();
}

TEST_F(TextEditing, EditingFollowsTheSelectionAndDeletesUntypedBlocks) {
    TextFormatter* a = MakeBlock(u"linked text", FixedRect{F(0), F(0), F(100), F(50)});
    TextFormatter* b = MakeBlock(u"", FixedRect{F(0), F(100), F(100), F(150)});
    PutTagObject(b, tag::kText, a->GetText());
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    a->GetText()->SetSelection(2, 0);
    OPtr<OnscreenTextMgr> mgr(NewOnscreenTextMgr(doc.get()));
    OPtr<List> both(NewList(classid::kElement));
    both->Append(a);
    both->Append(b);
    mgr->SelectionChanged(both.get());
    EXPECT_EQ(mgr->GetEditedText(), a->GetText()) << "two blocks of one text keep editing";
    // A block and a rectangle end it.
    TextFormatter* fresh = MakeBlock(u"", FixedRect{F(200), F(0), F(300), F(50)});
    PutTagInt(fresh, tag::kAutoExpand, 3);
    fresh->GetText()->SetSelection(0, 0);
    OPtr<List> mixed(NewList(classid::kElement));
    mixed->Append(a);
    OPtr<Path> rect(NewRectPath(FixedRect{F(0), F(0), F(5), F(5)}));
    mixed->Append(rect.get());
    mgr->SelectionChanged(mixed.get());
    EXPECT_EQ(mgr->GetEditedText(), nullptr);
    // A block made by a click and left untyped is deleted when editing
    // moves on.
    OPtr<List> only(NewList(classid::kElement));
    only->Append(fresh);
    mgr->SelectionChanged(only.get());
    EXPECT_EQ(mgr->GetEditedText(), fresh->GetText());
    EXPECT_GE(layer->IndexOfChild(fresh), 0);
    a->GetText()->SetSelection(0, 0);
    OPtr<List> back(NewList(classid::kElement));
    back->Append(a);
    back->Append(b);
    mgr->SelectionChanged(back.get());
    EXPECT_LT(layer->IndexOfChild(fresh), 0);
    a->RemoveTag(tag::kNextBlock);
    b->RemoveTag(tag::kPrevBlock);
}

// Editing that ends because the selection went away altogether (a tool
// took it over) tells the document's action bus that the edited blocks
// changed, so that mirroring documents follow; a new selection elsewhere
// reports them through the document alone.
TEST_F(TextEditing, EditingEndedWithoutASelectionAnnouncesTheBlocksOnTheBus) {
    struct Recorder : IItemChanges {
        void ItemAdded(Object*) override {}
        void ItemRemoved(Object*) override {}
        void ItemChanged(Object* element) override { changed.push_back(element); }
        std::vector<Object*> changed;
    } recorder;
    OPtr<ItemChangesAction> action(NewObject<ItemChangesAction>(&recorder));
    doc->Register(action.get());
    TextFormatter* a = MakeBlock(u"edited", FixedRect{F(0), F(0), F(100), F(50)});
    OPtr<Path> rect(NewRectPath(FixedRect{F(200), F(0), F(250), F(50)}));
    doc->InsertElement(rect.get(), layer, kAppendIndex);
    OPtr<OnscreenTextMgr> mgr(NewOnscreenTextMgr(doc.get()));
    OPtr<List> blocks(NewList(classid::kElement));
    blocks->Append(a);
    OPtr<List> other(NewList(classid::kElement));
    other->Append(rect.get());
    for (List* next : {other.get(), static_cast<List*>(nullptr)}) {
        SCOPED_TRACE(next ? "another selection" : "no selection");
        recorder.changed.clear();
        a->GetText()->SetSelection(2, 1);
        mgr->SelectionChanged(blocks.get());
        ASSERT_EQ(mgr->GetEditedText(), a->GetText());
        recorder.changed.clear();
        mgr->SelectionChanged(next);
        EXPECT_EQ(mgr->GetEditedText(), nullptr);
        if (next)
            EXPECT_TRUE(recorder.changed.empty());
        else
            EXPECT_EQ(recorder.changed, std::vector<Object*>{a});
    }
    doc->Unregister(action.get());
}

TEST_F(TextEditing, EditBoundsWithoutRulerAre10PixelsLeftAnd4Right) {
    MakeView();
    TextFormatter* block = MakeBlock(u"abc", FixedRect{F(20), F(20), F(120), F(60)});
    OnscreenTextMgr* mgr = EnsureTextManager(view.get());
    block->GetText()->SetSelection(0, 1);
    OPtr<List> list(NewList(classid::kElement));
    list->Append(block);
    mgr->SelectionChanged(list.get());
    const Fixed p = view->GetPixelSize();
    FixedRect drawn{};
    block->GetBBox(0, &drawn);
    SetPrefByName("TextRulersVisible", "No");
    const FixedRect plain = mgr->ComputeEditBounds(p);
    EXPECT_EQ(plain.x0, drawn.x0 - 10 * p);
    EXPECT_EQ(plain.x1, drawn.x1 + 4 * p);
    EXPECT_EQ(plain.y0, drawn.y0);
    EXPECT_EQ(plain.y1, drawn.y1);
    SetPrefByName("TextRulersVisible", "Yes");
    const FixedRect ruled = mgr->ComputeEditBounds(p);
    EXPECT_EQ(ruled.y1, drawn.y1 + 44 * p);
    EXPECT_EQ(ruled.x1, drawn.x1 + 4 * p + 21 * p);
    ReleaseOnscreenMgr(view.get());
}

TEST_F(TextEditing, RulerGeometry) {
    // A 50-point block at 100 %: the minimum length.
    TextFormatter* block = MakeBlock(u"abc", FixedRect{F(20), F(20), F(70), F(60)});
    OPtr<RulerPresenter> ruler(NewRulerPresenter(nullptr));
    ruler->SetTextElement(block);
    EXPECT_TRUE(ruler->IsShown());
    ruler->PlaceRuler(kFixedOne, nullptr);
    EXPECT_EQ(ruler->GetRulerRect().x1, F(123));
    // A 200-point block at 100 % is 200 pixels long.
    PutTagFixed(block, tag::kRowWidth, F(200));
    ruler->PlaceRuler(kFixedOne, nullptr);
    EXPECT_EQ(ruler->GetRulerRect().x1, F(200));
    // The ruler hangs above the text origin, clear of the first line: its
    // top edge 44 pixels up, its lower edge (43 down the ruler) one pixel
    // above the origin; ruler y grows down.
    const FixedPoint origin = MtxTransformPoint(ruler->GetRulerMatrix(), 0, 0);
    EXPECT_EQ(origin.x, F(20));
    EXPECT_EQ(origin.y, F(104));
    EXPECT_EQ(MtxTransformPoint(ruler->GetRulerMatrix(), 0, F(14)).y, F(90));
    EXPECT_EQ(MtxTransformPoint(ruler->GetRulerMatrix(), 0, F(43)).y, F(61));
    // Mirrored and turned blocks.
    FixedMatrix mirror;
    MtxSetScale(mirror, -kFixedOne, kFixedOne);
    EXPECT_TRUE(RulerPresenter::MatrixMirrors(mirror));
    FixedMatrix turn;
    MtxSetRotate(turn, F(90));
    EXPECT_FALSE(RulerPresenter::MatrixMirrors(turn));
    OPtr<Xform> turned(NewXform(turn));
    PutTagObject(block, tag::kBlockTransform, turned.get());
    ruler->PlaceRuler(kFixedOne, nullptr);
    const FixedPoint along = MtxTransformDelta(ruler->GetRulerMatrix(), F(10), 0);
    EXPECT_NEAR(along.x, 0, 2);
    EXPECT_NEAR(along.y, F(10), 2);
    // Text on a path shows no ruler.
    OPtr<TFOnPath> onPath(NewTFOnPath(nullptr, nullptr, block->GetText(), nullptr, 0, 0));
    ruler->SetTextElement(onPath.get());
    EXPECT_FALSE(ruler->IsShown());
}

TEST_F(TextEditing, RulerDropsAndPicks) {
    TextFormatter* block = MakeBlock(u"abc", FixedRect{F(0), F(0), F(200), F(60)});
    OPtr<RulerPresenter> ruler(NewRulerPresenter(nullptr));
    ruler->SetTextElement(block);
    ruler->PlaceRuler(kFixedOne, nullptr);
    // A tab dropped 30 pixels below the band is removed; within it, it stays.
    EXPECT_EQ(ruler->DropPosition(0, F(50), F(14 + 30)), F(-32000));
    EXPECT_EQ(ruler->DropPosition(0, F(50), F(20)), F(50));
    EXPECT_EQ(ruler->DragY(0, F(20), 0), F(14));
    // The tab well gives its button kinds; default stops and kind 9 are
    // never picked.
    EXPECT_EQ(RulerPresenter::HitTabWell(F(20), F(30)), 1);
    EXPECT_EQ(RulerPresenter::HitTabWell(F(16), F(30)), -1);
    OPtr<VDict> settings(NewTagSet());
    OPtr<TabTable> tabs(NewTabTable({{2, F(60)}}));
    PutTagObject(settings.get(), tag::kTabTable, tabs.get());
    PutTagFixed(settings.get(), tag::kLeftIndent, F(10));
    int32_t kind = -1;
    Fixed position = 0, dx = 0, dy = 0;
    ASSERT_TRUE(RulerPresenter::HitTestMarkers(settings.get(), F(61), F(17), kFixedOne, F(200), &kind, &position,
                                               &dx, &dy));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(position, F(60));
    ASSERT_TRUE(RulerPresenter::HitTestMarkers(settings.get(), F(11), F(17), kFixedOne, F(200), &kind, &position,
                                               &dx, &dy));
    EXPECT_EQ(kind, 7);
    // Past the explicit stop the default stops (kind 5) are not markers.
    EXPECT_FALSE(RulerPresenter::HitTestMarkers(settings.get(), F(73), F(17), kFixedOne, F(200), &kind, &position,
                                                &dx, &dy));
    EXPECT_EQ(RulerPresenter::MarkerBounds(10).x1, 0);
}

struct RunaroundSeen {
    bool on = false;
    Fixed insets[4] = {};
    int calls = 0;
};
RunaroundSeen& Seen() {
    static RunaroundSeen seen;
    return seen;
}

TEST_F(TextEditing, EditRunaroundStartsFromCommonStandoffs) {
    MakeView();
    SetRunaroundDialogRunner([](bool* on, Fixed insets[4], UnitHandler*) {
        Seen().on = *on;
        std::copy(insets, insets + 4, Seen().insets);
        ++Seen().calls;
        *on = true;
        insets[0] = F(9);
        return true;
    });
    Seen() = RunaroundSeen{};
    OPtr<Path> a(NewRectPath(FixedRect{F(0), F(0), F(10), F(10)}));
    OPtr<Path> b(NewRectPath(FixedRect{F(20), F(0), F(30), F(10)}));
    doc->InsertElement(a.get(), layer, kAppendIndex);
    doc->InsertElement(b.get(), layer, kAppendIndex);
    Select({a.get(), b.get()});
    view->EditRunaround();  // no standoffs yet: off, zeros; the dialog sets them
    EXPECT_EQ(Seen().calls, 1);
    EXPECT_FALSE(Seen().on);
    EXPECT_EQ(Seen().insets[0], 0);
    view->EditRunaround();  // now shared: on, with the values
    EXPECT_EQ(Seen().calls, 2);
    EXPECT_TRUE(Seen().on);
    EXPECT_EQ(Seen().insets[0], F(9));
    // A group refuses with warning 3 before the dialog.
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, kAppendIndex);
    Select({group.get()});
    const int32_t warnings = WarningCount(3);
    view->EditRunaround();
    EXPECT_EQ(WarningCount(3), warnings + 1);
    EXPECT_EQ(Seen().calls, 2);
    SetRunaroundDialogRunner(nullptr);
}

}  // namespace
}  // namespace iw::text_editing_test

namespace iw::text_editing_test {
namespace {

// The ruler drawn in device space (ruler space is device pixels, y down).
class TextRulerPixels : public test::PortCanvasTest {};

TEST_F(TextRulerPixels, BodyBaselineAndTabWell) {
    UseDeviceSpace();
    RulerPresenter::DrawRulerBody(F(123), false);
    const plat::Color white = plat::rgb(255, 255, 255);
    const plat::Color black = plat::rgb(0, 0, 0);
    EXPECT_EQ(Pixel(50, 7), white);      // inside the tick band
    EXPECT_EQ(Pixel(50, 14), black);     // the baseline
    EXPECT_EQ(Pixel(0, 10), black);      // the left edge
    EXPECT_EQ(Pixel(123, 10), black);    // the right edge at the length
    EXPECT_EQ(Pixel(100, 24), black);    // the body's bottom beyond the well
    EXPECT_EQ(Pixel(50, 43), black);     // the well's bottom
    EXPECT_EQ(Pixel(5, 32), plat::rgb(128, 128, 128));  // a button's shadow frame
    EXPECT_EQ(Pixel(8, 36), plat::rgb(192, 192, 192));  // its face
    // Nothing outside the outline.
    EXPECT_EQ(Pixel(130, 10), white);
    EXPECT_EQ(Pixel(100, 35), white);
    int painted = 0;
    for (int x = 124; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
            painted += Painted(x, y);
    EXPECT_EQ(painted, 0);
}

TEST_F(TextRulerPixels, MixedSettingsShadeTheBand) {
    UseDeviceSpace();
    RulerPresenter::DrawRulerBody(F(150), true);
    EXPECT_EQ(Pixel(60, 7), plat::rgb(128, 128, 128));
    EXPECT_EQ(Pixel(140, 20), plat::rgb(128, 128, 128));
    EXPECT_EQ(Pixel(60, 14), plat::rgb(0, 0, 0));
}

TEST_F(TextRulerPixels, FilledIndentMarkerBelowTheBaseline) {
    UseDeviceSpace();
    RulerPresenter::DrawMarker(7, F(40), F(14));
    // Kind 7: (0,1) (4,5) (0,5) filled, anchored at (40, 14).
    EXPECT_TRUE(Painted(41, 18));
    EXPECT_FALSE(Painted(44, 15));
    EXPECT_FALSE(Painted(40, 12));
}

}  // namespace
}  // namespace iw::text_editing_test

namespace iw::text_editing_test {
namespace {

// The Text menu's commands sent through the view's dispatch with the
// English menu bar loaded, on a text block that is selected.
class TextMenuCommands : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        bar = NewIWMenu();
        bar->MakeCurrent();
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        SetCurrentDocMan(nullptr);
        commands.reset();
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        bar.reset();
        FrameworkTest::TearDown();
    }

    // The view's in-place editor editing the block, the selection made of
    // the block alone (kept in `selection` for the test's later changes).
    void EditBlock(TextFormatter* block, OnscreenTextMgr** mgr, OPtr<List>* selection) {
        *mgr = EnsureTextManager(view.get());
        ASSERT_TRUE(*mgr);
        OPtr<List> made(NewList(classid::kElement));
        made->Append(block);
        (*mgr)->SelectionChanged(made.get());
        *selection = made;
        ASSERT_EQ((*mgr)->GetEditedText(), block->GetText());
    }
    // A rectangle path made in the document's context and added to its
    // default layer.
    OPtr<Path> InsertedRectPath() {
        OPtr<Path> path;
        {
            CurrentDocContextScope scope(doc.get());
            path = NewRectPath(FixedRect{F(20), F(100), F(120), F(160)});
        }
        doc->InsertElement(path.get(), doc->GetDefaultLayer(), kAppendIndex);
        return path;
    }
    // The element alone as the selection.
    void SelectOnly(Element* element) {
        OPtr<List> only(NewList(classid::kElement));
        only->Append(element);
        doc->SetSelection(only.get(), false);
    }
    TextFormatter* SelectedBlock(double size, const std::u16string& chars = u"Sized text") {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(size)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        Element* layer = doc->GetDefaultLayer();
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), FixedRect{F(20), F(20), F(200), F(80)});
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        OPtr<List> list(NewList(classid::kElement));
        list->Append(block.get());
        doc->SetSelection(list.get(), false);
        return block.get();
    }
    // The block on the layer (a command may replace it) and its text.
    TString* Text() {
        auto* layer = ObjectCast<ElemList>(doc->GetDefaultLayer());
        auto* block = layer && layer->GetCount() > 0 ? AsTextFormatter(layer->GetElem(layer->GetCount() - 1)) : nullptr;
        return block ? block->GetText() : nullptr;
    }
    Fixed SizeAt(int32_t position) {
        auto* font = Text() ? ObjectCast<KVXFont>(GetTagObject(Text()->CharTagsAt(position), tag::kFont)) : nullptr;
        return font ? font->GetSize() : -1;
    }
    Fixed FirstSize() { return SizeAt(0); }
    // The label of a menu item, as the menu shows it, without its
    // mnemonic mark.
    std::string Label(const char* submenuPath, int32_t id) {
        const plat::MenuId menu = FindSubMenuByPath(bar->GetHMENU(), submenuPath, 0);
        std::string text = menu ? plat::menuString(menu, uint32_t(id), plat::MF_BYCOMMAND) : std::string();
        std::erase(text, '&');
        return text;
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
    OPtr<IWMenu> bar;
};

// Each item of Text > Size sets the size its label shows: every item
// carries its own id, and the label is read from the item of that id.
// Typing into an edited block in the double-byte and right-to-left
// editions: a character the typing font cannot show switches the typing
// font to the script font before the character goes in; any other key
// leaves the typing font as it is.
TEST_F(TextMenuCommands, TypingACharacterTheFontCannotShowSwitchesTheTypingFont) {
    struct Case {
        const char* what;
        int edition;  // 0 none, 1 Japanese; -1 the right-to-left edition
        int32_t key;
        int32_t fontCharset;  // the typing font's character set
        bool switches;
    };
    const Case cases[] = {
        {"double-byte character, Latin font, Japanese edition", 1, 0x82A0, 0, true},
        {"double-byte character, Latin font, other edition", 0, 0x82A0, 0, false},
        {"Latin character, Latin font, Japanese edition", 1, 'a', 0, false},
        {"double-byte character, double-byte font, Japanese edition", 1, 0x82A0, 128, false},
        {"Latin character, keyboard still Latin, right-to-left edition", -1, 'a', 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEditionCode(c.edition > 0 ? c.edition : 0);
        SetRightToLeftEdition(c.edition < 0);
        SetSystemCharset(c.edition > 0 ? 128 : 0);
        SetCurrentScriptFontName(MNameIntern("Gothic"));
        TextFormatter* block = SelectedBlock(12, u"ab");
        block->GetText()->SetSelection(1, 0);
        OnscreenTextMgr* mgr = nullptr;
        OPtr<List> selection;
        ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
        OPtr<VDict> typing(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagInt(font.get(), tag::kFontCharset, c.fontCharset);
        PutTagObject(typing.get(), tag::kFont, font.get());
        doc->SetValue("TextAttrsCur", typing.get());
        const std::string family = font->GetFamilyText();
        ASSERT_NE(Text(), nullptr);
        const size_t length = Text()->Characters().size();
        view->Key(c.key);
        auto* now = ObjectCast<KVXFont>(GetTagObject(ObjectCast<VDict>(doc->GetValue("TextAttrsCur")), tag::kFont));
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->GetFamilyText(), c.switches ? std::string("Gothic") : family);
        EXPECT_EQ(now->GetSize(), F(12)) << "the size stays";
        // The edit goes on at the caret, with the key typed there; the
        // block's own text keeps its font.
        EXPECT_EQ(doc->GetValue("OSMgr"), mgr);
        ASSERT_NE(Text(), nullptr);
        EXPECT_EQ(Text()->Characters().size(), length + 1);
        auto* first = ObjectCast<KVXFont>(GetTagObject(Text()->CharTagsAt(0), tag::kFont));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetFamilyText(), family);
        ReleaseOnscreenMgr(view.get());
        ClearPendingErrors();
    }
    SetEditionCode(0);
    SetRightToLeftEdition(false);
    SetSystemCharset(0);
    SetCurrentScriptFontName(nullptr);
}

// Numbers typed into right-to-left text through the editing state: under a
// Hebrew or Arabic keyboard each digit goes in at the number's start (the
// text keeps the number so that it reads left to right), and a letter after
// it goes after the whole number; other keyboards and other editions type
// in order.
TEST_F(TextMenuCommands, NumbersTypedUnderAHebrewKeyboardKeepTheirRun) {
    struct Case {
        const char* what;
        bool rightToLeftEdition;
        std::vector<uint16_t> keyboard;  // the layouts' languages, the first in use
        std::u16string expected;
    };
    const Case cases[] = {
        {"Hebrew keyboard", true, {0x040D}, u"\u05D0.21\u05D2\u05D1"},
        {"Arabic keyboard", true, {0x0401}, u"\u05D0.21\u05D2\u05D1"},
        {"US keyboard", true, {0x0409}, u"\u05D012.\u05D2\u05D1"},
        {"no keyboard known", true, {}, u"\u05D012.\u05D2\u05D1"},
        {"Hebrew keyboard outside the right-to-left edition", false, {0x040D}, u"\u05D012.\u05D2\u05D1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRightToLeftEdition(c.rightToLeftEdition);
        if (c.keyboard.empty())
            plat::testing::useServerKeyboardLayouts();
        else
            plat::testing::setKeyboardLayouts(c.keyboard, 0);
        TextFormatter* block = SelectedBlock(12, u"\u05D0\u05D1");
        block->GetText()->SetSelection(1, 0);
        OnscreenTextMgr* mgr = nullptr;
        OPtr<List> selection;
        ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
        for (char16_t key : std::u16string(u"12.\u05D2"))
            view->Key(key);
        ASSERT_NE(Text(), nullptr);
        EXPECT_EQ(Text()->Characters().substr(0, c.expected.size()), c.expected);
        EXPECT_FALSE(Text()->BidiRunActive()) << "the letter ended the number";
        ReleaseOnscreenMgr(view.get());
        ClearPendingErrors();
    }
    plat::testing::useServerKeyboardLayouts();
    SetRightToLeftEdition(false);
}

TEST_F(TextMenuCommands, EachSizeItemSetsTheSizeItsLabelShows) {
    SelectedBlock(11);
    int tried = 0;
    for (int32_t id = 454; id <= 465; ++id) {
        const std::string label = Label("\\Text\\Size", id);
        SCOPED_TRACE(std::to_string(id) + " \"" + label + "\"");
        ASSERT_FALSE(label.empty());
        ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        EXPECT_EQ(FirstSize(), F(std::stod(label)));
        ++tried;
    }
    EXPECT_EQ(tried, 12);
    // Each choice is one undoable step: Undo gives back the size before it.
    doc->UndoCommand();
    EXPECT_EQ(FirstSize(), F(72));
}

// Text > Font lists the installed families (as many as the screen's height
// allows), and each entry applies its family to the selected text as one
// undoable command.
TEST_F(TextMenuCommands, TheFontMenuListsTheInstalledFamiliesAndEachAppliesItsFamily) {
    const struct {
        int32_t height, limit;
    } limits[] = {{480, 20}, {599, 20}, {600, 30}, {700, 20}, {768, 40}, {1080, 40}};
    for (const auto& l : limits)
        EXPECT_EQ(FontMenuLimit(l.height), l.limit) << l.height;
    const std::vector<std::string> families = InstalledFamilyNames();
    ASSERT_GE(families.size(), 2u) << "the machine's fonts";
    const plat::MenuId menu = FindSubMenuByPath(bar->GetHMENU(), "\\Text\\Font", 0);
    ASSERT_NE(menu, plat::MenuId(0));
    const int32_t shown = RebuildFontMenu(families);
    const int32_t want = std::min<int32_t>(int32_t(families.size()), FontMenuLimit(plat::screenSize().cy));
    EXPECT_EQ(shown, want);
    ASSERT_EQ(plat::menuItemCount(menu), want);
    for (int32_t i = 0; i < want; ++i)
        EXPECT_EQ(NameOfMenuText(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION)), families[size_t(i)]);
    // Rebuilt, the menu holds each family once.
    EXPECT_EQ(RebuildFontMenu(families), want);
    EXPECT_EQ(plat::menuItemCount(menu), want);
    TextFormatter* block = SelectedBlock(12);
    block->Recompose(-1, 0);
    auto family = [&] {
        auto* font = Text() ? ObjectCast<KVXFont>(GetTagObject(Text()->CharTagsAt(0), tag::kFont)) : nullptr;
        return font ? font->GetFamilyText() : std::string();
    };
    // The composed width of the block's text.
    auto composedWidth = [&] {
        FixedRect r{};
        block->GetRangeBounds(&r, 0, 10);
        return r.x1 - r.x0;
    };
    const std::string before = family();
    const Fixed widthBefore = composedWidth();
    // A monospaced family when one is listed: its text composes wider.
    int32_t pick = families[0] == before ? 1 : 0;
    for (int32_t i = 0; i < want; ++i)
        if (families[size_t(i)].find("Mono") != std::string::npos && families[size_t(i)] != before)
            pick = i;
    const uint32_t itemId = plat::menuItemId(menu, pick);
    MMItem* item = bar->FindItem(int32_t(itemId));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCommand(), kFontMenuItemCommand);
    ASSERT_TRUE(commands->ObeyCommand(int32_t(itemId), nullptr, true, kFontMenuItemCommand));
    EXPECT_EQ(family(), families[size_t(pick)]);
    // The block, selected as an element (its text holds no selection), is
    // composed again with the new family.
    EXPECT_NE(composedWidth(), widthBefore) << "the block shows the text in its new family";
    doc->UndoCommand();
    EXPECT_EQ(family(), before) << "one undo step";
}

// Each item of Text > Case changes the text as its label says; Small Caps
// makes the lower-case letters capitals at a smaller size.
TEST_F(TextMenuCommands, EachCaseItemChangesTheCaseItsLabelNames) {
    const struct {
        const char* label;
        std::u16string result;
    } cases[] = {
        {"Upper", u"HELLO WORLD. SECOND SENTENCE"},
        {"Lower", u"hello world. second sentence"},
        {"Title", u"Hello World. Second Sentence"},
        {"Sentence", u"Hello world. Second sentence"},
        {"Small Caps", u"HELLO WORLD. SECOND SENTENCE"},
    };
    SelectedBlock(20, u"hello World. second sentence");
    std::vector<std::string> seen;
    for (int32_t id = 669; id <= 673; ++id) {
        const std::string label = Label("\\Text\\Case", id);
        SCOPED_TRACE(std::to_string(id) + " \"" + label + "\"");
        const auto* c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return label == k.label; });
        ASSERT_NE(c, std::end(cases));
        seen.push_back(label);
        ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        EXPECT_EQ(Text()->Characters(), c->result + u"\r");
        // Small capitals: "h" became a smaller capital, "W" kept its size.
        const bool small = label == "Small Caps";
        EXPECT_EQ(SizeAt(0) < F(20), small);
        EXPECT_EQ(SizeAt(6), F(20));
        doc->UndoCommand();
        EXPECT_EQ(Text()->Characters(), u"hello World. second sentence\r");
    }
    EXPECT_EQ(seen.size(), std::size(cases));
}

// A case item that changes no character adds no undo step: upper case on
// a block already in capitals, and sentence case on one already so.
TEST_F(TextMenuCommands, ACaseItemThatChangesNoCharacterAddsNoUndoStep) {
    const struct {
        const char* label;
        std::u16string text;
        bool changes;
    } cases[] = {
        {"Upper", u"HELLO WORLD", false},
        {"Small Caps", u"HELLO WORLD", false},
        {"Sentence", u"Hello world. Second", false},
        {"Lower", u"HELLO WORLD", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SelectedBlock(20, c.text);
        int32_t id = 669;
        while (id <= 673 && Label("\\Text\\Case", id) != c.label)
            ++id;
        ASSERT_LE(id, 673);
        Command* before = doc->GetCommandStack()->Top();
        ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        EXPECT_EQ(doc->GetCommandStack()->Top() != before, c.changes);
        EXPECT_EQ(Text()->Characters() != c.text + u"\r", c.changes);
    }
}

// A style, effect, alignment, leading or size item adds an undo step only
// when it changes the text: given again, or given what the text has
// already, it adds none, and Undo still takes back the step that changed
// it. At a caret an item changes only the typing style, which Undo would
// not give back: it adds no step either.
TEST_F(TextMenuCommands, AnAttributeItemThatChangesNoRunAddsNoUndoStep) {
    const struct {
        const char* what;
        std::vector<int32_t> ids;
        int32_t steps;
        bool caret = false;
    } cases[] = {
        {"Plain on plain text", {330}, 0},
        {"Italic twice", {317, 317}, 1},
        {"Bold, then Plain twice", {316, 330, 330}, 2},
        {"Underline twice", {468, 468}, 1},
        {"Highlight twice", {470, 470}, 1},
        {"no effect on text without one", {502}, 0},
        {"Align Left twice", {501, 501}, 1},
        {"Solid leading twice", {552, 552}, 1},
        {"the size the text has", {454}, 0},
        {"another size, twice", {455, 455}, 1},
        {"Bold at a caret", {316}, 0, true},
    };
    const Fixed size = F(std::stod(Label("\\Text\\Size", 454)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectedBlock(FixedToDouble(size), u"Plain text");
        if (c.caret) {
            Text()->SetSelection(3, 0);
            doc->SetValue("TextAttrsCur", Text()->CharTagsAt(3));
        }
        CommandStack* stack = doc->GetCommandStack();
        const int32_t start = stack->GetPosition();
        for (int32_t id : c.ids)
            ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        EXPECT_EQ(PendingErrorCount(), 0);
        EXPECT_EQ(stack->GetPosition(), start + c.steps);
        if (c.caret) {
            auto* typing = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
            auto* font = ObjectCast<KVXFont>(GetTagObject(typing, tag::kFont));
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->GetStyle(), 1) << "what is typed next is bold";
        }
        // The steps taken back give back the plain text.
        for (int32_t i = 0; i < c.steps; ++i)
            doc->UndoCommand();
        EXPECT_EQ(stack->GetPosition(), start);
        auto* font = ObjectCast<KVXFont>(GetTagObject(Text()->CharTagsAt(0), tag::kFont));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetStyle(), 0);
        EXPECT_EQ(font->GetSize(), size);
        EXPECT_EQ(GetTagObject(Text()->CharTagsAt(0), tag::kTextEffect), nullptr);
    }
}

// Each item of Text > Special Characters types the character its label
// names into the text being edited, at the caret.
TEST_F(TextMenuCommands, EachSpecialCharacterItemTypesTheCharacterItsLabelNames) {
    const struct {
        const char* label;
        char16_t character;
    } characters[] = {
        {"Em Dash", 0x2014},          {"En Dash", 0x2013},     {"Discretionary Hyphen", 31},
        {"Em Space", 0x2003},         {"En Space", 0x2002},    {"Thin Space", 0x2009},
        {"Non-breaking Space", 0xA0}, {"End of Column", 11},   {"End of Line", 0x2028},
    };
    TextFormatter* block = SelectedBlock(12, u"ab");
    block->GetText()->SetSelection(1, 0);
    OnscreenTextMgr* mgr = nullptr;
    OPtr<List> selection;
    ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
    std::vector<std::string> seen;
    for (int32_t id : {272, 280, 281, 282, 283, 284, 285, 320, 340}) {
        const std::string label = Label("\\Text\\Special Characters", id);
        SCOPED_TRACE(std::to_string(id) + " \"" + label + "\"");
        const auto* c = std::find_if(std::begin(characters), std::end(characters),
                                     [&](const auto& k) { return label == k.label; });
        ASSERT_NE(c, std::end(characters));
        seen.push_back(label);
        ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        const std::u16string now = mgr->GetEditedText()->Characters();
        ASSERT_EQ(now.size(), 4u);
        EXPECT_EQ(now[1], c->character);
        doc->UndoCommand();
        mgr->GetEditedText()->SetSelection(1, 0);
        mgr->SelectionChanged(selection.get());
    }
    EXPECT_EQ(seen.size(), std::size(characters));
    ReleaseOnscreenMgr(view.get());
}

// Paste and Paste Attributes end the in-place editor's edit of its text
// (its selection goes) but keep the editor; a transform while the view is
// drawing releases the editor itself.
TEST_F(TextMenuCommands, PastingEndsTheEditAndATransformEndsTheEditor) {
    InstallOnscreenEditingEnd();
    for (int32_t id : {305, 429}) {
        SCOPED_TRACE(id);
        TextFormatter* block = SelectedBlock(12, u"abcd");
        block->GetText()->SetSelection(1, 2);
        OnscreenTextMgr* mgr = nullptr;
        OPtr<List> selection;
        ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
        ASSERT_TRUE(commands->ObeyCommand(id, nullptr, false, 0));
        int32_t start = -1, length = -1;
        EXPECT_FALSE(block->GetText()->GetSelection(&start, &length)) << "the edit of the text ended";
        EXPECT_EQ(doc->GetValue("OSMgr"), mgr) << "the editor stays";
        ClearPendingErrors();
        ReleaseOnscreenMgr(view.get());
    }
    // A nudge of the selection while the active view's drawing environment
    // is live releases the editor.
    TextFormatter* block = SelectedBlock(12, u"moved");
    block->GetText()->SetSelection(0, 0);
    // A view aide whose drawing environment is live (as while the view
    // shows a tool's feedback).
    class LiveEnvAide : public MemoryViewAide {
    public:
        LiveEnvAide() : MemoryViewAide(200, 150), env_(NewObject<DrawEnvZero>()) {}
        DrawEnvZero* GetDrawEnv() override { return env_.get(); }

    private:
        OPtr<DrawEnvZero> env_;
    };
    auto live = std::make_unique<LiveEnvAide>();
    view->SetAideLink(live.get());
    doc->GetDocBoard()->Declare(MNameIntern("ActiveView"), nullptr);
    view->Activate();
    ASSERT_EQ(doc->GetValue("ActiveView"), view.get());
    ASSERT_TRUE(EnsureTextManager(view.get()));
    FixedRect before{}, after{};
    block->GetBBox(0, &before);
    view->NudgeSelection(F(10), 0);
    auto* layer = ObjectCast<ElemList>(doc->GetDefaultLayer());
    ASSERT_TRUE(layer && layer->GetCount() > 0);
    layer->GetElem(layer->GetCount() - 1)->GetBBox(0, &after);
    EXPECT_EQ(after.x0 - before.x0, F(10)) << "the block moved";
    EXPECT_EQ(doc->GetValue("OSMgr"), nullptr);
    EXPECT_FALSE(TextEditingActive());
    view->Deactivate();
    view->SetAideLink(link.get());
    SetOnscreenEndHook(nullptr);
}

// While the view edits a text in place, a typed character goes into the
// text at the caret; the editor takes the editing keys too, so an arrow
// does not move the block.
TEST_F(TextMenuCommands, TypingGoesIntoTheEditedTextAndTheEditorTakesTheArrows) {
    TextFormatter* block = SelectedBlock(12, u"ab");
    block->GetText()->SetSelection(1, 0);
    OnscreenTextMgr* mgr = nullptr;
    OPtr<List> selection;
    ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
    view->TextCommand('x');
    ASSERT_TRUE(Text());
    EXPECT_EQ(Text()->Characters(), u"axb\r");  // the text ends with its paragraph mark
    view->TextCommand(7);  // a control code is not typed
    EXPECT_EQ(Text()->Characters(), u"axb\r");  // the text ends with its paragraph mark
    FixedRect before{}, after{};
    auto* layer = ObjectCast<ElemList>(doc->GetDefaultLayer());
    layer->GetElem(layer->GetCount() - 1)->GetBBox(0, &before);
    view->TextCommand(kTextRight);
    layer->GetElem(layer->GetCount() - 1)->GetBBox(0, &after);
    EXPECT_EQ(after.x0, before.x0) << "the editor took the arrow";
    EXPECT_EQ(Text()->Characters(), u"axb\r");  // the text ends with its paragraph mark
    ClearPendingErrors();
    ReleaseOnscreenMgr(view.get());
}

// Text > Attach to Path on a lone path makes an empty text on the path with
// a caret: the active view starts editing it, and what the user types goes
// onto the path.
TEST_F(TextMenuCommands, AttachToPathOnALonePathStartsEditingTheNewText) {
    view->Activate();
    OPtr<Path> path = InsertedRectPath();
    SelectOnly(path.get());
    doc->NotifyChanges(true);
    EXPECT_EQ(doc->GetValue("OSMgr"), nullptr);
    ASSERT_TRUE(commands->ObeyCommand(273, nullptr, false, 0));
    doc->NotifyChanges(true);
    auto* mgr = ObjectCast<OnscreenTextMgr>(doc->GetValue("OSMgr"));
    ASSERT_NE(mgr, nullptr) << "the view edits the new text";
    ASSERT_NE(mgr->GetEditedText(), nullptr);
    EXPECT_EQ(mgr->GetView(), view.get());
    for (char c : std::string("on"))
        view->TextCommand(c);
    auto* layer = ObjectCast<ElemList>(doc->GetDefaultLayer());
    ASSERT_TRUE(layer && layer->GetCount() == 1);
    Element* made = layer->GetElem(0);
    EXPECT_EQ(made->GetClassId(), classid::kTFOnPath);
    auto* text = ObjectCast<TString>(GetTagObject(made, tag::kText));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Characters().substr(0, 2), u"on");
    ClearPendingErrors();
    ReleaseOnscreenMgr(view.get());
    view->Deactivate();
}

// With text blocks selected the menu offers the Case items and Convert
// to Paths, and with a text block and a closed path Attach to Path and
// Flow Inside Path; each item that is offered does its work as one step.
TEST_F(TextMenuCommands, TextPathAndCaseItemsAreOfferedAndRunForTextBlocks) {
    OPtr<MenuMgr> manager(NewMenuMgr());
    manager->AttachDocument(doc->GetDocBoard());
    auto enabled = [&](int32_t id) {
        doc->NotifyChanges(true);
        return bar->IsItemEnabled(MenuItemPath(id), id);
    };
    auto kinds = [&] {
        std::vector<int32_t> classes;
        auto* layer = ObjectCast<ElemList>(doc->GetDefaultLayer());
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            classes.push_back(layer->GetElem(i)->GetClassId());
        return classes;
    };
    TextFormatter* block = SelectedBlock(12, u"case text");
    for (int32_t id : {669, 670, 671, 672, 673, 271})
        EXPECT_TRUE(enabled(id)) << id;
    const std::vector<int32_t> start = kinds();
    ASSERT_TRUE(commands->ObeyCommand(271, nullptr, false, 0));
    EXPECT_EQ(kinds(), std::vector<int32_t>{classid::kGroup}) << "the block became a group of outlines";
    doc->UndoCommand();
    EXPECT_EQ(kinds(), start);

    OPtr<Path> path = InsertedRectPath();
    const struct {
        int32_t id;
        int32_t made;
    } placements[] = {{273, classid::kTFOnPath}, {286, classid::kTextInPath}};
    for (const auto& p : placements) {
        SCOPED_TRACE(p.id);
        OPtr<List> both(NewList(classid::kElement));
        both->Append(block);
        both->Append(path.get());
        doc->SetSelection(both.get(), false);
        EXPECT_TRUE(enabled(p.id));
        const std::vector<int32_t> before = kinds();
        ASSERT_TRUE(commands->ObeyCommand(p.id, nullptr, false, 0));
        EXPECT_EQ(kinds(), std::vector<int32_t>{p.made}) << "the block and the path became one text element";
        doc->UndoCommand();
        EXPECT_EQ(kinds(), before);
    }
    manager->Hide();
}

// Text flowed inside a path keeps the path as its child: written and read
// back, the path's parent is the text again (a path without its parent
// was written without one by the next save).
TEST_F(TextMenuCommands, TextInsideAPathKeepsItsPathThroughWriteAndRead) {
    auto write = [](Object* root) {
        CPtr<Filer> filer(new KVX4Filer());
        filer->SetMagic("KVX4");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        filer->Write(root, stream.get());
        return stream->bytes;
    };
    auto pathText = [](Block* block) -> TextFormatter* {
        MList* layers = block ? block->GetLayers() : nullptr;
        for (int32_t l = 0; layers && l < layers->Count(); ++l)
            if (auto* layer = ObjectCast<ElemList>(layers->At(l)))
                for (int16_t i = 0; i < layer->GetCount(); ++i)
                    if (layer->GetElem(i)->IsKindOf(classid::kTextInPath))
                        return AsTextFormatter(layer->GetElem(i));
        return nullptr;
    };
    auto parentIsText = [](TextFormatter* text) {
        auto* path = ObjectCast<Element>(GetTagObject(text, tag::kTextPath));
        return path && path->GetParent() == text;
    };
    OPtr<Path> path = InsertedRectPath();
    SelectOnly(path.get());
    ASSERT_TRUE(commands->ObeyCommand(286, nullptr, false, 0));
    TextFormatter* made = pathText(doc->AccessBlock());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(parentIsText(made)) << "made";
    Block* block = doc->AccessBlock();
    const std::vector<uint8_t> bytes = write(block);
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    OPtr<Object> root = reader->Read(in.get());
    TextFormatter* read = pathText(ObjectCast<Block>(root.get()));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(parentIsText(read)) << "read back";
}

// Text > Detach From Path, offered while a text inside or along a path is
// selected, leaves a copy of the path where the path was and puts the text
// into an ordinary block over the path's box: the block's origin is the
// box's top-left corner, its cell the text's row width and column height
// (at least 36 and 24 points, else the box's whole points, else 144; 432
// points high for text along a path). Undo gives the text on its path
// back; Redo detaches it again.
TEST_F(TextMenuCommands, DetachFromPathLeavesThePathAndABlockOfTheText) {
    OPtr<MenuMgr> manager(NewMenuMgr());
    manager->AttachDocument(doc->GetDocBoard());
    auto enabled = [&](int32_t id) {
        doc->NotifyChanges(true);
        return bar->IsItemEnabled(MenuItemPath(id), id);
    };
    Layer* layer = doc->GetDefaultLayer();
    auto members = [&] {
        std::vector<Element*> out;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            out.push_back(layer->GetElem(i));
        return out;
    };
    const struct {
        int32_t place;
        int32_t made;
    } cases[] = {{286, classid::kTextInPath}, {273, classid::kTFOnPath}};
    TextFormatter* block = SelectedBlock(12, u"detached words");
    OPtr<Path> path = InsertedRectPath();  // 20,100 to 120,160
    const std::vector<Element*> start = members();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        OPtr<List> both(NewList(classid::kElement));
        both->Append(block);
        both->Append(path.get());
        doc->SetSelection(both.get(), false);
        EXPECT_FALSE(enabled(287)) << "a block and a path: nothing to detach";
        ASSERT_TRUE(commands->ObeyCommand(c.place, nullptr, false, 0));
        ASSERT_EQ(layer->GetCount(), 1);
        Element* onPath = layer->GetElem(0);
        ASSERT_EQ(onPath->GetClassId(), c.made);
        auto* text = ObjectCast<TString>(GetTagObject(onPath, tag::kText));
        ASSERT_NE(text, nullptr);
        SelectOnly(onPath);
        ASSERT_TRUE(enabled(287));
        onPath->SetLocked(true);
        SelectOnly(onPath);
        EXPECT_FALSE(enabled(287)) << "a locked text stays on its path";
        onPath->SetLocked(false);
        SelectOnly(onPath);
        ASSERT_TRUE(enabled(287));
        const Fixed rowWidth = GetTagFixed(onPath, tag::kRowWidth);
        const Fixed columnHeight = GetTagFixed(onPath, tag::kColumnHeight);

        ASSERT_TRUE(commands->ObeyCommand(287, nullptr, false, 0));
        std::vector<Element*> after = members();
        ASSERT_EQ(after.size(), 2u);
        const bool blockFirst = after[0]->IsKindOf(classid::kTextFormatter);
        Element* shape = after[blockFirst ? 1 : 0];
        auto* detached = AsTextFormatter(after[blockFirst ? 0 : 1]);
        ASSERT_TRUE(shape->IsKindOf(classid::kPath) && !shape->IsKindOf(classid::kTextFormatter));
        ASSERT_NE(detached, nullptr);
        EXPECT_EQ(detached->GetClassId(), classid::kTextColumn);
        EXPECT_EQ(detached->GetText(), text) << "the same text";
        FixedRect box{};
        shape->GetBBoxXformed(false, nullptr, &box);
        EXPECT_EQ(box.x0, F(20));
        EXPECT_EQ(box.y0, F(100));
        EXPECT_EQ(box.x1, F(120));
        EXPECT_EQ(box.y1, F(160));
        EXPECT_EQ(GetTagFixed(detached, tag::kOriginX), F(20));
        EXPECT_EQ(GetTagFixed(detached, tag::kOriginY), F(160));
        const Fixed width = rowWidth >= F(36) ? rowWidth : F(100);
        const Fixed height = c.made == classid::kTFOnPath ? F(432) : columnHeight >= F(24) ? columnHeight : F(60);
        EXPECT_EQ(GetTagFixed(detached, tag::kRowWidth), width);
        EXPECT_EQ(GetTagFixed(detached, tag::kColumnHeight), height);
        EXPECT_TRUE(GetTagBool(detached, tag::kDisplayBorder));
        EXPECT_GT(detached->Lines()->CountLines(), 0) << "composed";
        List* selection = doc->GetSelection();
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->Count(), 2) << "the path and the block";
        EXPECT_FALSE(enabled(287)) << "nothing left on a path";

        doc->UndoCommand();
        ASSERT_EQ(members(), std::vector<Element*>{onPath});
        EXPECT_EQ(GetTagObject(onPath, tag::kText), text);
        auto* ownPath = ObjectCast<Element>(GetTagObject(onPath, tag::kTextPath));
        ASSERT_NE(ownPath, nullptr);
        EXPECT_EQ(ownPath->GetParent(), onPath) << "the path is the text's child again";
        doc->RedoCommand();
        ASSERT_EQ(members(), after);
        doc->UndoCommand();
        doc->UndoCommand();
        ASSERT_EQ(members(), start);
    }
    manager->Hide();
}

// A text inside a path that continues a block's flow keeps its place in
// the flow when it is detached: the block links to the new block, which
// links back and shows the same story; Undo links the block to the text
// inside the path again.
TEST_F(TextMenuCommands, DetachingALinkedTextRelinksItsNeighbour) {
    TextFormatter* block = SelectedBlock(12, u"a story that runs from the block into the path and on");
    OPtr<Path> path = InsertedRectPath();
    LinkTextBlocks(doc.get(), MNameIntern("Link Text"), block, path.get());
    auto* linked = ObjectCast<Element>(GetTagObject(block, tag::kNextBlock));
    ASSERT_NE(linked, nullptr);
    ASSERT_TRUE(linked->IsKindOf(classid::kTextInPath));
    SelectOnly(linked);
    ASSERT_TRUE(commands->ObeyCommand(287, nullptr, false, 0));
    auto* made = ObjectCast<Element>(GetTagObject(block, tag::kNextBlock));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassId(), classid::kTextColumn);
    EXPECT_EQ(GetTagObject(made, tag::kPrevBlock), block);
    EXPECT_EQ(GetTagObject(made, tag::kText), block->GetText()) << "one story";
    doc->UndoCommand();
    EXPECT_EQ(GetTagObject(block, tag::kNextBlock), linked);
    EXPECT_EQ(GetTagObject(linked, tag::kPrevBlock), block);
}

// Typing into an empty paragraph keeps the paragraph's format: the typed
// text carries the paragraph tags of the place as well as its character
// tags.
TEST_F(TextMenuCommands, TypingIntoAnEmptyParagraphKeepsItsFormat) {
    TextFormatter* block = SelectedBlock(12, u"ab\r");
    const TagValue centred = TagValue::Int(2);
    block->GetText()->PutParaTag(tag::kAlignment, &centred, 0, 4);
    ASSERT_EQ(GetTagInt(block->GetText()->ParaTagsAt(3), tag::kAlignment), 2);
    block->GetText()->SetSelection(3, 0);
    OnscreenTextMgr* mgr = nullptr;
    OPtr<List> selection;
    ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
    view->Key('x');
    ASSERT_NE(Text(), nullptr);
    EXPECT_TRUE(Text()->Characters() == u"ab\rx\r");
    EXPECT_EQ(GetTagInt(Text()->ParaTagsAt(3), tag::kAlignment), 2);
    EXPECT_EQ(GetTagInt(Text()->ParaTagsAt(0), tag::kAlignment), 2);
    ReleaseOnscreenMgr(view.get());
}

}  // namespace
}  // namespace iw::text_editing_test

namespace iw::text_editing_test {
namespace {

// A block whose editing ended when another tool took over (the pointer's
// press lets the editor go) and that is then selected as a whole takes a
// text menu attribute on every character; undo gives the plain text back.
TEST_F(TextMenuCommands, AnAttributeItemOnABlockSelectedAsAWholeChangesAllItsText) {
    const struct {
        const char* what;
        int32_t id;
        const char* effect;  // the effect every character gets, or none
        int32_t style;       // the font style every character gets
    } cases[] = {
        {"Underline", 468, "UnderlineEffect", 0}, {"Strikethrough", 469, "StrikethroughEffect", 0},
        {"Highlight", 470, "HighlightEffect", 0},  {"Bold", 316, nullptr, 1},
        {"Italic", 317, nullptr, 2},
    };
    const std::u16string chars = u"Hello world";
    const auto count = static_cast<int32_t>(chars.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextFormatter* block = SelectedBlock(12, chars);
        // Editing as after typing: the caret at the end of the text.
        block->GetText()->SetSelection(count, 0);
        OnscreenTextMgr* mgr = nullptr;
        OPtr<List> selection;
        ASSERT_NO_FATAL_FAILURE(EditBlock(block, &mgr, &selection));
        ReleaseOnscreenMgr(view.get());
        SelectOnly(block);
        EXPECT_EQ(view->GetValue(MNameIntern("OSMgr")), nullptr) << "the block selected again is not edited";
        CommandStack* stack = doc->GetCommandStack();
        const int32_t start = stack->GetPosition();
        ASSERT_TRUE(commands->ObeyCommand(c.id, nullptr, false, 0));
        EXPECT_EQ(PendingErrorCount(), 0);
        ASSERT_EQ(stack->GetPosition(), start + 1);
        for (int32_t i = 0; i < count; ++i) {
            VDict* tags = Text()->CharTagsAt(i);
            auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont));
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->GetStyle(), c.style) << "character " << i;
            auto* effect = ObjectCast<TEffect>(GetTagObject(tags, tag::kTextEffect));
            if (c.effect) {
                ASSERT_NE(effect, nullptr) << "character " << i;
                EXPECT_EQ(effect->GetKind(), MNameIntern(c.effect)) << "character " << i;
            } else {
                EXPECT_EQ(effect, nullptr) << "character " << i;
            }
        }
        doc->UndoCommand();
        EXPECT_EQ(stack->GetPosition(), start);
        auto* font = ObjectCast<KVXFont>(GetTagObject(Text()->CharTagsAt(count - 1), tag::kFont));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetStyle(), 0);
        EXPECT_EQ(GetTagObject(Text()->CharTagsAt(count - 1), tag::kTextEffect), nullptr);
    }
}

}  // namespace
}  // namespace iw::text_editing_test

namespace iw {
namespace {

// The Text > Align items are named after what their codes do in the
// composer: code 1 keeps the right edge, code 2 the centre.
TEST(TextAlignMenu, EachItemIsNamedAfterTheAlignmentItsCodeGives) {
    const char* root = std::getenv("IW_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/resources/lang/English/menus.iwr");
    ASSERT_TRUE(in);
    std::map<int, std::string> labels;
    std::string line;
    bool inAlign = false;
    while (std::getline(in, line)) {
        if (line.find("popup \"&Align\"") != std::string::npos)
            inAlign = true;
        else if (inAlign && line.find_first_not_of(" \t") != std::string::npos &&
                 line.substr(line.find_first_not_of(" \t")) == "end")
            inAlign = false;
        int id = 0;
        char text[64] = {};
        if (inAlign && std::sscanf(line.c_str(), " item %d \"%63[^\"]\"", &id, text) == 2)
            labels[id] = text;
    }
    // Commands 501, 500, 499, 498 set the codes 0, 1, 2, 3.
    const std::map<int, std::string> expected = {
        {501, "&Left"}, {500, "&Right"}, {499, "&Centered"}, {498, "&Justified"}};
    for (const auto& [id, label] : expected)
        EXPECT_EQ(labels[id], label) << id;
}

}  // namespace
}  // namespace iw
