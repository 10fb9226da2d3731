// The path operations' dialogs, driven headless through the document
// view's menu items (Modify > Alter Path): Expand Stroke, Inset Path,
// Transparency and Simplify, each with the values a user types, clamped as
// the dialog clamps them, Cancel changing nothing, and the simplify preview
// undone when the dialog ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/UnitHandler.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/IwApp.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/PathOpDialogs.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/DocumentEditing.h"
#include "tests/support/MemoryDocView.h"

namespace fwtest::pathop_dialogs_test {
namespace {

using namespace iw;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

constexpr int32_t kSimplifyItem = 414, kExpandItem = 416, kInsetItem = 421, kTransparencyItem = 423;

class PathOpDialogsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        layer = doc->GetDefaultLayer();
        InstallDocumentDialogs();
        SetPrefByName("RemoveOriginalPaths", "Yes");
    }
    void TearDown() override {
        SetPathOpDialogHooks(PathOpDialogHooks{});
        SetCurrentDocMan(nullptr);
        commands.reset();
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        LanguageFrameworkTest::TearDown();
    }

    Path* Rect(double x, double y, double w, double h) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), layer, 0x7FFF);
        return p.get();
    }
    // A closed path of many points on a circle (simplify takes most away).
    Path* Circle(double r, int32_t points) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewPath();
        }
        for (int32_t i = 0; i < points; ++i) {
            const double a = 2 * M_PI * i / points;
            p->InsertPoint(p->GetPointCount(), MakeCornerPoint(F(r * std::cos(a)), F(r * std::sin(a))), false);
        }
        p->SetClosed(true, true);
        doc->InsertElement(p.get(), layer, 0x7FFF);
        return p.get();
    }
    void Select(const std::vector<Element*>& elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc.get()); }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // What the layer holds, element by element (nested ones too): class,
    // point count and box. Two states with equal outlines read equal.
    std::vector<std::vector<int64_t>> Outlines() {
        std::vector<std::vector<int64_t>> out;
        std::function<void(Element*)> walk = [&](Element* parent) {
            for (int16_t i = 0; i < parent->GetCount(); ++i) {
                Element* e = parent->GetElem(i);
                FixedRect box{};
                e->GetBBox(0, &box);
                out.push_back({e->GetClassId(), e->GetPointCount(), box.x0, box.y0, box.x1, box.y1});
                walk(e);
            }
        };
        walk(layer);
        return out;
    }
    int32_t PointsOnLayer() {
        int32_t n = 0;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (auto* p = ObjectCast<Path>(layer->GetElem(i)))
                n += p->GetPointCount();
        return n;
    }

    static plat::WindowId Find(const std::string& caption) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == caption)
                return w;
        return 0;
    }
    static void Click(plat::WindowId dlg, uint32_t id) {
        plat::send(dlg, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(dlg, id)));
    }
    static void Scroll(plat::WindowId dlg, uint32_t bar, uint32_t request, int32_t pos = 0) {
        plat::send(dlg, plat::Ev::HScroll, request, plat::makeWparam(request, uint32_t(pos)),
                   intptr_t(plat::dlgItem(dlg, bar)));
    }
    static int32_t BarPos(plat::WindowId dlg, uint32_t bar) {
        plat::ScrollInfo info;
        info.mask = plat::SIF_POS;
        plat::scrollInfo(plat::dlgItem(dlg, bar), plat::SB_CTL, info);
        return info.pos;
    }
    // Runs the menu item with the steps played on the dialog of the caption.
    bool Run(int32_t item, const std::string& caption, const std::function<void(plat::WindowId)>& act) {
        return RunDialogScript("PathOpDialogsTestDriver",
                               {{[caption] { return Find(caption) != 0; }, [caption, act] { act(Find(caption)); }}},
                               [&] {
                                   plat::testing::ExpectModalRuns driven;
                                   commands->ObeyCommand(item, nullptr, false, 0);
                               });
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
    Layer* layer = nullptr;
};

// Expand Stroke shows the stroke of the selection, clamps a width of 500
// points to 288 and a miter limit of 0.5 to 1, keeps the chosen cap and
// join; the operation runs as one command with them; Cancel runs nothing.
TEST_F(PathOpDialogsTest, ExpandStrokeTakesTheTypedWidthCapAndJoin) {
    Path* square = Rect(0, 0, 40, 40);
    Select({square});
    std::string shownWidth;
    const int32_t before = Position();
    ASSERT_TRUE(Run(kExpandItem, "Expand Stroke", [&](plat::WindowId dlg) {
        shownWidth = plat::dlgItemText(dlg, kPathOpValueItem);
        EXPECT_EQ(plat::isDlgButtonChecked(dlg, kCapButtItem), plat::BST_CHECKED);
        plat::setDlgItemText(dlg, kPathOpValueItem, "500");
        plat::setDlgItemText(dlg, kPathOpMiterItem, "0.5");
        Click(dlg, kCapRoundItem);
        Click(dlg, kJoinBevelItem);
        Click(dlg, plat::IDOK);
    }));
    EXPECT_FALSE(shownWidth.empty());
    EXPECT_EQ(Position(), before + 1) << "one command";
    Fixed width = 0, miter = 0;
    int16_t join = 0, cap = 0;
    ASSERT_TRUE(RunExpandDialog(true, &width, &join, &miter, &cap));
    EXPECT_EQ(width, F(288));
    EXPECT_EQ(miter, F(1));
    EXPECT_EQ(cap, 1);
    EXPECT_EQ(join, 2);

    doc->UndoCommand();
    Select({square});
    const std::vector<uint8_t> bytes = Bytes();
    ASSERT_TRUE(Run(kExpandItem, "Expand Stroke", [](plat::WindowId dlg) { Click(dlg, plat::IDCANCEL); }));
    EXPECT_EQ(Bytes(), bytes) << "cancelled";
}

// The width's scroll bar steps the field by the document's unit (a line
// one point, a page ten) within the bar's 0..50 points.
TEST_F(PathOpDialogsTest, TheScrollBarStepsTheWidthInPoints) {
    Path* square = Rect(0, 0, 40, 40);
    Select({square});
    std::vector<int32_t> positions;
    ASSERT_TRUE(Run(kExpandItem, "Expand Stroke", [&](plat::WindowId dlg) {
        plat::setDlgItemText(dlg, kPathOpValueItem, "3");
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        Scroll(dlg, kPathOpValueBar, plat::SB_LINEDOWN);
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        Scroll(dlg, kPathOpValueBar, plat::SB_PAGEDOWN);
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        Scroll(dlg, kPathOpValueBar, plat::SB_THUMBPOSITION, 50);
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        Click(dlg, plat::IDOK);
    }));
    EXPECT_EQ(positions, (std::vector<int32_t>{3, 4, 14, 50}));
    Fixed width = 0, miter = 0;
    int16_t join = 0, cap = 0;
    ASSERT_TRUE(RunExpandDialog(true, &width, &join, &miter, &cap));
    EXPECT_EQ(width, F(50));
    EXPECT_EQ(ScrollStepInUnits(F(10), kUnitPicas, plat::SB_PAGEUP, 0, 0, F(288)), F(0)) << "a pica page is 12";
    EXPECT_EQ(ScrollStepInUnits(F(10), kUnitInches, plat::SB_LINEDOWN, 0, 0, F(288)), F(14.5));
}

// Inset Path starts from its last results, takes the steps (clamped to
// 1..1000) and their spacing into the preferences, and the operation makes
// that many insets.
TEST_F(PathOpDialogsTest, InsetPathStoresStepsAndSpacingAndInsets) {
    Path* square = Rect(0, 0, 100, 100);
    Select({square});
    std::string shown;
    ASSERT_TRUE(Run(kInsetItem, "Inset Path", [&](plat::WindowId dlg) {
        shown = plat::dlgItemText(dlg, kPathOpValueItem);
        plat::setDlgItemText(dlg, kPathOpValueItem, "5");
        plat::setDlgItemText(dlg, kInsetStepsItem, "3");
        plat::send(plat::dlgItem(dlg, kInsetModeItem), plat::Ev::Control, plat::CB_SETCURSEL, 2, 0);
        Click(dlg, plat::IDOK);
    }));
    EXPECT_EQ(shown, "10") << "the first inset starts at 10 points";
    EXPECT_EQ(GetPrefNumber("InsetSteps"), 3);
    EXPECT_EQ(GetPrefNumber("InsetMode"), 2);
    auto* group = ObjectCast<Group>(layer->GetElem(layer->GetCount() - 1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 3);

    doc->UndoCommand();
    Select({square});
    ASSERT_TRUE(Run(kInsetItem, "Inset Path", [&](plat::WindowId dlg) {
        shown = plat::dlgItemText(dlg, kPathOpValueItem);
        plat::setDlgItemText(dlg, kInsetStepsItem, "5000");
        Click(dlg, plat::IDOK);
    }));
    EXPECT_EQ(shown, "5") << "the last inset";
    EXPECT_EQ(GetPrefNumber("InsetSteps"), 1000);
}

// Transparency starts at 75 % and shows the last accepted percentage;
// paging below 0 keeps the bar; OK stores the typed value (clamped to 100)
// for the operation and for a silent repeat.
TEST_F(PathOpDialogsTest, TransparencyStoresItsPercentage) {
    Path* a = Rect(0, 0, 40, 40);
    Path* b = Rect(20, 20, 40, 40);
    Select({a, b});
    std::string first;
    ASSERT_TRUE(Run(kTransparencyItem, "Transparency", [&](plat::WindowId dlg) {
        first = plat::dlgItemText(dlg, kPathOpValueItem);
        plat::setDlgItemText(dlg, kPathOpValueItem, "5");
        Click(dlg, plat::IDOK);
    }));
    EXPECT_EQ(first, "75");
    EXPECT_EQ(layer->GetCount(), 3) << "the overlap became its own path";
    // The dialog again, asked for by the dispatcher's entry.
    std::vector<int32_t> positions;
    int16_t percentage = 0;
    auto act = [&](plat::WindowId dlg) {
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        Scroll(dlg, kPathOpValueBar, plat::SB_PAGEUP);
        positions.push_back(BarPos(dlg, kPathOpValueBar));
        EXPECT_EQ(plat::dlgItemText(dlg, kPathOpValueItem), "5");
        plat::setDlgItemText(dlg, kPathOpValueItem, "250");
        Click(dlg, plat::IDOK);
    };
    ASSERT_TRUE(RunDialogScript("PathOpDialogsTestDriver",
                                {{[] { return Find("Transparency") != 0; }, [&] { act(Find("Transparency")); }}},
                                [&] {
                                    plat::testing::ExpectModalRuns driven;
                                    EXPECT_TRUE(RunAlphaDialog(false, &percentage));
                                }));
    EXPECT_EQ(positions, (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(percentage, 100);
    percentage = 0;
    ASSERT_TRUE(RunAlphaDialog(true, &percentage));
    EXPECT_EQ(percentage, 100);
    EXPECT_EQ(GetPrefNumber("AlphaValue"), 100);
}

// Silent calls before any dialog give the first values; the values handed
// to the inset dialog land in the expand slots, so a silent expand after an
// inset dialog returns the inset caller's distance, join and miter limit
// with the last cap. The dialogs are stood in by hooks that accept.
TEST_F(PathOpDialogsTest, SilentCallsGiveTheLastAcceptedValues) {
    Fixed width = 1, miter = 1;
    int16_t join = 7, cap = 7;
    ASSERT_TRUE(RunExpandDialog(true, &width, &join, &miter, &cap));
    EXPECT_EQ(width, 10 * kFixedOne);
    EXPECT_EQ(miter, 253212);
    EXPECT_EQ(join, 0);
    EXPECT_EQ(cap, 0);
    Fixed distance = 1, insetMiter = 1;
    int16_t insetJoin = 7, mode = 7, steps = 7;
    ASSERT_TRUE(RunInsetDialog(true, &distance, &insetJoin, &insetMiter, &mode, &steps));
    EXPECT_EQ(distance, 10 * kFixedOne);
    EXPECT_EQ(insetMiter, 253212);
    EXPECT_EQ(insetJoin, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(steps, 1);
    int16_t percentage = 0;
    ASSERT_TRUE(RunAlphaDialog(true, &percentage));
    EXPECT_EQ(percentage, 75);

    PathOpDialogHooks accept;
    accept.expand = [](bool, Fixed*, int16_t*, Fixed*, int16_t*, const PathOpContext*) { return true; };
    accept.inset = [](bool, Fixed*, int16_t*, Fixed*, const PathOpContext*) { return true; };
    SetPathOpDialogHooks(accept);
    width = 20 * kFixedOne, join = 1, miter = 4 * kFixedOne, cap = 2;
    ASSERT_TRUE(RunExpandDialog(false, &width, &join, &miter, &cap));
    distance = 3 * kFixedOne, insetJoin = 2, insetMiter = 6 * kFixedOne;
    ASSERT_TRUE(RunInsetDialog(false, &distance, &insetJoin, &insetMiter, &mode, &steps));
    EXPECT_EQ(distance, 10 * kFixedOne) << "the inset results stay the last accepted ones";
    width = 0, join = 0, miter = 0, cap = 0;
    ASSERT_TRUE(RunExpandDialog(true, &width, &join, &miter, &cap));
    EXPECT_EQ(width, 3 * kFixedOne);
    EXPECT_EQ(join, 2);
    EXPECT_EQ(miter, 6 * kFixedOne);
    EXPECT_EQ(cap, 2);
}

// Simplify's preview simplifies the selection while the dialog is open;
// Cancel gives the document back byte for byte; OK with 12 stores 10, runs
// the operation as one command, and enters the typed text in the history.
TEST_F(PathOpDialogsTest, SimplifyPreviewsAndCancelLeavesTheDocument) {
    Path* circle = Circle(50, 200);
    Select({circle});
    const std::vector<uint8_t> bytes = Bytes();
    const int32_t before = Position();
    int32_t previewed = 0;
    ASSERT_TRUE(Run(kSimplifyItem, "Simplify", [&](plat::WindowId dlg) {
        plat::setDlgItemText(dlg, kSimplifyToleranceItem, "0.01");
        Click(dlg, kSimplifyPreviewItem);
        Click(dlg, kSimplifyPreviewItem);
        previewed = PointsOnLayer();
        Click(dlg, plat::IDCANCEL);
    }));
    EXPECT_GT(previewed, 0);
    EXPECT_LT(previewed, 200) << "the preview simplified the circle";
    EXPECT_EQ(Bytes(), bytes) << "cancel undid the preview";
    EXPECT_EQ(Position(), before);

    for (int i = 0; i < 10; ++i)
        SetPrefByName("SimplifyTolerance" + std::to_string(i), "-1");
    Select({circle});
    ASSERT_TRUE(Run(kSimplifyItem, "Simplify", [&](plat::WindowId dlg) {
        plat::setDlgItemText(dlg, kSimplifyToleranceItem, "12");
        Click(dlg, kSimplifyPreviewItem);
        Click(dlg, plat::IDOK);
    }));
    MString* stored = GetPrefValue("SimplifyTolerance");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetString(), "10");
    MString* first = GetPrefValue("SimplifyTolerance0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetString(), "12");
    EXPECT_EQ(Position(), before + 1) << "one command";
    EXPECT_LT(PointsOnLayer(), previewed);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), bytes);
}

// Expand, inset and transparency preview their operation with the values
// the dialog shows: the preview gives the outlines the operation run
// directly gives, a second preview replaces the first rather than adding
// to it, Cancel gives the document back byte for byte with no undo step,
// and OK after a preview leaves one command with the same outlines.
TEST_F(PathOpDialogsTest, PreviewsMatchTheOperationRunDirectly) {
    struct Case {
        const char* label;
        int32_t item;
        const char* caption;
        std::function<void(plat::WindowId)> type;
        std::function<OPtr<AssocCmd>(const PathOpContext&)> direct;
    };
    const Case cases[] = {
        {"expand", kExpandItem, "Expand Stroke",
         [](plat::WindowId dlg) {
             plat::setDlgItemText(dlg, kPathOpValueItem, "6");
             Click(dlg, kJoinRoundItem);
         },
         [](const PathOpContext& c) { return ExpandStrokeOp(c, F(6), 1, 253212, 0); }},
        {"inset", kInsetItem, "Inset Path",
         [](plat::WindowId dlg) {
             plat::setDlgItemText(dlg, kPathOpValueItem, "4");
             plat::setDlgItemText(dlg, kInsetStepsItem, "2");
             plat::send(plat::dlgItem(dlg, kInsetModeItem), plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
         },
         [](const PathOpContext& c) { return InsetPathOp(c, F(4), 0, 253212, 2, 0); }},
        {"transparency", kTransparencyItem, "Transparency",
         [](plat::WindowId dlg) { plat::setDlgItemText(dlg, kPathOpValueItem, "40"); },
         [](const PathOpContext& c) { return TransparencyOp(c, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, true);
        Path* a = Rect(0, 0, 60, 60);
        Path* b = Rect(30, 30, 60, 60);
        const std::vector<Element*> sources{a, b};
        Select(sources);
        const auto original = Outlines();
        // The operation run directly, then undone.
        const int32_t start = Position();
        {
            PathOpContext context = PathOpContextFor(doc.get(), nullptr);
            context.keepSources = PathOpsKeepSources();
            OPtr<AssocCmd> command = c.direct(context);
            ASSERT_TRUE(command);
        }
        const auto direct = Outlines();
        ASSERT_NE(direct, original);
        doc->UndoCommand();
        ASSERT_EQ(Outlines(), original);
        ASSERT_EQ(Position(), start);
        Select(sources);
        const std::vector<uint8_t> bytes = Bytes();

        std::vector<std::vector<int64_t>> first, second;
        bool previewEnabled = false;
        ASSERT_TRUE(Run(c.item, c.caption, [&](plat::WindowId dlg) {
            previewEnabled = plat::isEnabled(plat::dlgItem(dlg, kPathOpPreviewItem));
            c.type(dlg);
            Click(dlg, kPathOpPreviewItem);
            first = Outlines();
            Click(dlg, kPathOpPreviewItem);
            second = Outlines();
            Click(dlg, plat::IDCANCEL);
        }));
        EXPECT_TRUE(previewEnabled);
        EXPECT_EQ(first, direct) << "the preview is the operation";
        EXPECT_EQ(second, direct) << "a second preview takes the first back";
        EXPECT_EQ(Bytes(), bytes) << "cancel undid the preview";
        EXPECT_EQ(Position(), start);

        Select(sources);
        ASSERT_TRUE(Run(c.item, c.caption, [&](plat::WindowId dlg) {
            c.type(dlg);
            Click(dlg, kPathOpPreviewItem);
            Click(dlg, plat::IDOK);
        }));
        EXPECT_EQ(Position(), start + 1) << "one command, the previews not among them";
        EXPECT_EQ(Outlines(), direct);
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), bytes);
    }
}

}  // namespace
}  // namespace fwtest::pathop_dialogs_test
