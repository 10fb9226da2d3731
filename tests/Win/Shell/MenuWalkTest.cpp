// The menu walk: every item of the menu bar that is enabled, chosen as the
// user chooses it (a menu command sent to the frame) with a document open,
// must show a visible effect: a window or a dialog (modal runs are caught
// and cancelled here), an error message posted for the user, a changed
// document, view, selection or clipboard, a changed menu (a check mark, an
// item's text, a submenu's items). An item whose command is not there yet
// must be grey.
//
// The walk takes whatever the menus enable, so it follows the program as
// commands are added: `ctest -R MenuWalk` runs it; with IW_MENU_WALK_LIST=1
// (QT_QPA_PLATFORM=offscreen bin/test_win_shell --gtest_filter='MenuWalk.*')
// it prints every item with its state and effect, the grey ones included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/DocViewList.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MenuIds.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Panels/PanelGroupKeys.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/plat/UnexpectedModals.h"

namespace menuwalk_test {

using namespace iw;
namespace fs = std::filesystem;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Items the walk does not choose: Quit ends the program the test runs in.
constexpr int32_t kNotChosen[] = {303};

// Items whose effect needs a state the fresh start does not have, each with
// the reason. The walk still chooses them and reports what they did, but
// does not require an effect. Keep it short: an item is better given the
// state it acts on (kSetUps below).
struct Unchecked {
    int32_t id;
    const char* reason;
};
const Unchecked kUnchecked[] = {
    {300, "the printer choice needs a printer; the test machine has none"},
    {301, "the print dialog needs a printer; without one it ends with warning 1008, counted only before the main loop runs"},
    {414, "Simplify finds no point of a rectangle to drop"},
    {696, "Envelope > Paste needs an envelope on the clipboard"},
    {402, "the contents open in the desktop's help viewer, outside the program"},
    // The text commands act on a selected text block or the text being
    // edited; without one they set the defaults of new text.
    {315, "text"}, {390, "text"}, {391, "text"}, {330, "text"}, {316, "text"}, {317, "text"}, {318, "text"},
    {502, "text"}, {468, "text"}, {469, "text"}, {470, "text"}, {548, "text"}, {549, "text"}, {550, "text"},
    {501, "text"}, {500, "text"}, {499, "text"}, {498, "text"}, {552, "text"}, {553, "text"}, {284, "text"},
    {285, "text"}, {272, "text"}, {282, "text"}, {283, "text"}, {340, "text"}, {320, "text"}, {280, "text"},
    {281, "text"}, {392, "text"}, {393, "text"}, {454, "text"}, {455, "text"}, {456, "text"}, {457, "text"},
    {458, "text"}, {459, "text"}, {460, "text"}, {461, "text"}, {462, "text"}, {463, "text"}, {464, "text"},
    {465, "text"},
};

void Pump() {
    plat::Event e;
    for (int i = 0; i < 2000 && plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true); ++i)
        plat::dispatch(e);
}

// An item of the bar: where it is and its path of texts.
struct WalkItem {
    plat::MenuId menu = 0;
    uint32_t id = 0;
    std::string path;
};

void CollectItems(plat::MenuId menu, const std::string& path, std::vector<WalkItem>& out) {
    for (int32_t pos = 0, n = plat::menuItemCount(menu); pos < n; ++pos) {
        const std::string text = NormalizeMenuText(plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION));
        if (const plat::MenuId sub = plat::subMenu(menu, pos)) {
            CollectItems(sub, path + "\\" + text, out);
            continue;
        }
        const uint32_t id = plat::menuItemId(menu, pos);
        if (id == 0 || id == 0xFFFFFFFFu)
            continue;
        out.push_back({menu, id, path + "\\" + text});
    }
}

// What the user can see of the program, in a comparable text.
std::string MenuState(plat::MenuId menu) {
    std::ostringstream out;
    const int32_t n = plat::menuItemCount(menu);
    out << "[" << n;
    for (int32_t pos = 0; pos < n; ++pos) {
        const uint32_t state = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION);
        out << "|" << plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION) << ((state & plat::MF_CHECKED) ? "*" : "");
        if (const plat::MenuId sub = plat::subMenu(menu, pos))
            out << MenuState(sub);
    }
    out << "]";
    return out.str();
}

void ElementsState(Element* e, std::ostringstream& out) {
    auto* list = ObjectCast<ElemList>(e);
    for (int16_t i = 0; list && i < list->GetCount(); ++i) {
        Element* member = list->GetElem(i);
        if (!member)
            continue;
        FixedRect box{};
        member->GetBBox(0, &box);
        out << "(" << member << " " << member->GetClassId() << (member->IsLocked() ? "L" : "") << " " << box.x0 << "," << box.y0
            << "," << box.x1 << "," << box.y1;
        ElementsState(member, out);
        out << ")";
    }
}

class MenuWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-menuwalk");
        fs::create_directories(dir / "bin");
        // Mail goes to a stub mail program that notes its run.
        mailLog = dir / "mail.txt";
        const fs::path stub = dir / "bin" / "xdg-email";
        std::ofstream(stub) << "#!/bin/sh\necho sent >> '" << mailLog.string() << "'\nexit 0\n";
        ::chmod(stub.c_str(), 0755);
        // Help topics go to a stub viewer that does nothing.
        const fs::path viewer = dir / "bin" / "xdg-open";
        std::ofstream(viewer) << "#!/bin/sh\nexit 0\n";
        ::chmod(viewer.c_str(), 0755);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir / "bin").string() + ":" + savedPath).c_str(), 1);
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::setPos(frame, plat::kZTop, {0, 0, 1200, 900}, plat::SWP_NOZORDER);
        plat::show(frame, plat::SW_SHOW);
        client = aide->GetMDIClient();
        // A modal run the walk starts is noted as the item's effect and
        // cancelled before it shows.
        plat::testing::setUnexpectedModalReport([this](const std::string& what) {
            ++modalRuns;
            lastModal = what;
        });
    }

    void TearDown() override {
        fixtureLayer.reset();
        test::ReportUnexpectedModals();
        apptest::CloseApplication(started);
        ::setenv("PATH", savedPath.c_str(), 1);
        apptest::RemoveScratchSettings(dir);
    }

    // Every item starts from the same state: one new document holding
    // three filled rectangles, the last two grouped, the first rectangle
    // and the group selected, shown at 37 % (no zoom item's own value).
    void FreshStart() {
        fixtureLayer.reset();
        apptest::CloseAllDocuments(app);
        Pump();
        aide->NewDocument();
        Pump();
        DocMan* doc = GetCurrentDocMan();
        ASSERT_NE(doc, nullptr);
        // On the current layer, where new elements and groups go.
        auto* layer = ObjectCast<Layer>(doc->GetValue("CurrentLayer"));
        if (!layer)
            layer = doc->GetDefaultLayer();
        ASSERT_NE(layer, nullptr);
        fixtureLayer = OPtr<Element>(layer);
        std::vector<OPtr<Path>> rects;
        {
            CurrentDocContextScope scope(doc);
            for (int i = 0; i < 3; ++i) {
                // Each its own ink, so that attributes copied from one
                // change another.
                Color6* ink = NewColor6();
                ink->SetCMYK(uint16_t(20000 * i), 65535, 65535, 0);
                OPtr<Color6> shared(InternColor(ink));
                if (shared.get() != ink) {
                    ink->Retain();
                    ink->Release();
                }
                OPtr<BasicFill> fill(MakeBasicFill(shared.get()));
                OPtr<Path> r(NewRectPath(FixedRect{F(100 + 40 * i), F(300 + 30 * i), F(160 + 40 * i), F(360 + 30 * i)}));
                r->SetAttr(PropKey(Key::kFill), fill.get());
                r->AddTo(layer, kAppendIndex);
                rects.push_back(r);
            }
        }
        Select(doc, {rects[1].get(), rects[2].get()}, 0);
        Choose(279);  // Group
        Pump();
        Select(doc, {rects[0].get()}, 1);
        doc->NotifyChanges(true);
        if (auto* view = ObjectCast<GrafView>(doc->GetValue("ActiveView"))) {
            FixedPoint centre{};
            view->GetVisibleCenter(centre);
            if (GrafViewAideLink* link = view->GetAideLink())
                link->ZoomAtPoint(F(0.37), centre);
        }
        Pump();
        PasteBd::Get();
    }

    // Mode 0 replaces the selection, 1 adds to it.
    static void Select(DocMan* doc, const std::vector<Element*>& elements, int32_t mode) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->ReplaceSelection(list.get(), mode);
    }

    void Choose(uint32_t id) { plat::send(frame, plat::Ev::Command, id, plat::makeWparam(id, 0), 0); }

    // The state some items act on, made after the fresh start: what a user
    // does before choosing them.
    void SetUpFor(uint32_t id) {
        DocMan* doc = GetCurrentDocMan();
        switch (id) {
            case 429: Choose(428); break;  // Paste Attributes: copied ones
            case 544:
                // Align Again: an alignment made, and undone.
                Choose(604);
                Pump();
                Choose(342);
                break;
            case 707: Choose(706); break;  // Delete Page: a second page
            case 336:
            case 278:
                // Bring to Front, Move Forward: the rectangle behind.
                if (auto* layer = ObjectCast<Layer>(fixtureLayer.get()); layer && layer->GetCount() > 1)
                    Select(doc, {layer->GetElem(0)}, 0);
                break;
            case 268:
            case 337:
                // Move Backward, Send to Back: the group, in front.
                if (auto* layer = ObjectCast<Layer>(fixtureLayer.get()); layer && layer->GetCount() > 1)
                    Select(doc, {layer->GetElem(layer->GetCount() - 1)}, 0);
                break;
            case 399:
                // Arrange Icons: a minimised window moved away from its place.
                if (const plat::WindowId w = plat::mdi::active(client)) {
                    plat::mdi::minimize(client, w);
                    plat::setPos(w, plat::kZTop, plat::offset(plat::windowRect(w), 150, -200),
                                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                }
                break;
            default:
                // The Window menu's entries of the documents: another
                // document in front, so that choosing the entry switches.
                if (id >= kFirstDocumentWindowId && id < kFirstDocumentWindowId + 40)
                    aide->NewDocument();
                break;
        }
        if (doc)
            doc->NotifyChanges(true);
        Pump();
    }

    std::string Snapshot() {
        std::ostringstream out;
        auto* docs = ObjectCast<MList>(app->GetValue(AppKey("DocList")));
        out << "docs " << (docs ? docs->Count() : 0) << "\n";
        for (plat::WindowId w : plat::children(client))
            out << "window " << w << " " << plat::text(w) << " " << (plat::isVisible(w) ? "shown " : "hidden ")
                << (plat::isIconic(w) ? "icon " : "") << plat::windowRect(w).left << "," << plat::windowRect(w).top
                << "," << plat::windowRect(w).right << "," << plat::windowRect(w).bottom << "\n";
        out << "active " << plat::mdi::active(client) << "\n";
        // Floating panels shown over the frame (the transform panel).
        for (plat::WindowId w : plat::topLevels())
            if (w != frame && plat::isVisible(w))
                out << "floating " << w << " " << plat::text(w) << "\n";
        if (DocMan* doc = GetCurrentDocMan()) {
            out << "doc " << doc << (doc->IsModified() ? " modified" : "") << " at "
                << (doc->GetCommandStack() ? doc->GetCommandStack()->GetPosition() : -1) << "\n";
            if (List* selection = doc->GetSelection()) {
                out << "selection";
                for (int32_t i = 0; i < selection->Count(); ++i)
                    out << " " << selection->At(i);
                out << "\n";
            }
            if (MList* layers = doc->GetLayers())
                for (int32_t i = 0; i < layers->Count(); ++i)
                    if (auto* layer = ObjectCast<Layer>(layers->At(i))) {
                        out << "layer" << (layer->IsVisible() ? "" : " hidden") << (layer->IsLocked() ? " locked" : "");
                        ElementsState(layer, out);
                        out << "\n";
                    }
            // The fresh start's layer, found from its elements: the layers
            // list of the document does not hold every layer it draws.
            if (fixtureLayer) {
                out << "fixture layer";
                ElementsState(fixtureLayer.get(), out);
                out << "\n";
            }
            auto* pages = ObjectCast<MList>(doc->GetValue("PageList"));
            out << "pages " << (pages ? pages->Count() : 0) << " current " << doc->GetValue("CurrentPage") << "\n";
            for (const char* key : {"Units", "CurrentCustomView", "PreviousCustomView"})
                out << key << " " << doc->GetValue(key) << "\n";
            if (auto* view = ObjectCast<GrafView>(doc->GetValue("ActiveView"))) {
                FixedPoint centre{};
                view->GetVisibleCenter(centre);
                out << "view " << view << " zoom " << view->GetZoom() << " at " << centre.x << "," << centre.y
                    << " mode " << view->GetDrawFlags() << " rulers " << doc->GetViewFlag(view, 1) << "\n";
            }
        }
        for (const char* key : {"SelectedTool", "CurrentTool"})
            out << key << " " << app->GetValue(AppKey(key)) << "\n";
        out << "clipboard " << PasteBd::Get().PutCount() << "\n";
        // An error posted is shown to the user at the next idle.
        out << "errors " << PendingErrorCount() << "\n";
        std::error_code ec;
        out << "mail " << (fs::exists(mailLog, ec) ? fs::file_size(mailLog, ec) : 0) << "\n";
        out << "menu " << MenuState(plat::menuOf(frame)) << "\n";
        // The tabbed panels of the panel groups, and the sheet in front.
        for (int32_t g = 0; g < kPanelGroupCount; ++g)
            if (IWKUITabPanel* panel = PanelGroupPanel(g); panel && panel->GetHandle())
                out << "panel group " << g << (plat::isVisible(panel->GetHandle()) ? " shown" : " hidden") << " sheet "
                    << panel->GetCurrentSheetIndex() << "\n";
        return out.str();
    }

    fs::path dir, mailLog;
    std::string savedPath;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0, client = 0;
    OPtr<Element> fixtureLayer;
    int modalRuns = 0;
    std::string lastModal;
};

TEST_F(MenuWalk, EveryEnabledItemHasAVisibleEffect) {
    const bool list = std::getenv("IW_MENU_WALK_LIST") != nullptr;
    FreshStart();
    if (list)
        std::cerr << "the fresh start:\n" << Snapshot();
    std::vector<WalkItem> items;
    CollectItems(plat::menuOf(frame), "", items);
    ASSERT_GT(items.size(), 250u);
    int enabled = 0, greyed = 0;
    std::vector<std::string> grey;
    for (const WalkItem& item : items) {
        FreshStart();
        const uint32_t state = plat::menuState(item.menu, item.id, plat::MF_BYCOMMAND);
        if (state == 0xFFFFFFFFu)
            continue;  // a run-time item the fresh start removed
        if (state & (plat::MF_GRAYED | plat::MF_DISABLED)) {
            ++greyed;
            grey.push_back(item.path);
            if (list)
                std::cerr << "grey    " << item.id << " " << item.path << "\n";
            continue;
        }
        bool chosen = true;
        for (int32_t skip : kNotChosen)
            chosen = chosen && item.id != uint32_t(skip);
        if (!chosen)
            continue;
        const char* unchecked = nullptr;
        for (const Unchecked& u : kUnchecked)
            if (item.id == uint32_t(u.id))
                unchecked = u.reason;
        // The Font menu's entries are command 315 under ids of their own.
        if (const MMItem* record = aide->GetMenu()->FindItem(int32_t(item.id));
            record && record->GetKind() == kMenuItemAlias && record->GetCommand() == kFontMenuItemCommand)
            for (const Unchecked& u : kUnchecked)
                if (u.id == kFontMenuItemCommand)
                    unchecked = u.reason;
        // A radio choice already made (the current perspective grid)
        // changes nothing when chosen again.
        if (state & plat::MF_CHECKED)
            if (const MMItem* record = aide->GetMenu()->FindItem(int32_t(item.id));
                record && record->GetKind() == kMenuItemAlias && record->GetCommand() == 799)
                unchecked = "the current grid chosen again";
        SetUpFor(item.id);
        if (plat::menuState(item.menu, item.id, plat::MF_BYCOMMAND) & (plat::MF_GRAYED | plat::MF_DISABLED))
            continue;
        ++enabled;
        ClearPendingErrors();
        const std::string before = Snapshot();
        const int modalsBefore = modalRuns;
        Choose(item.id);
        Pump();
        const std::string after = Snapshot();
        const bool dialog = modalRuns != modalsBefore;
        if (list)
            std::cerr << "enabled " << item.id << " " << item.path << ": "
                      << (dialog ? "dialog " + lastModal : after != before ? "changed" : "NOTHING") << "\n";
        if (!unchecked)
            EXPECT_TRUE(dialog || after != before)
                << item.path << " (" << item.id << ") is enabled and had no visible effect";
        else if (list)
            std::cerr << "        (not required: " << unchecked << ")\n";
    }
    RecordProperty("EnabledItems", enabled);
    RecordProperty("GreyItems", greyed);
    EXPECT_GT(enabled, 100) << "most of the bar works with a document open";
}

}  // namespace menuwalk_test

namespace menuwalk_test {

// View > New Window opens a second window on the same document: both are
// titled with the document's name and their number, the new one in front;
// closing one leaves the other, titled with the name alone again, and the
// document open. Before, the command was taken and did nothing.
TEST_F(MenuWalk, NewWindowShowsTheDocumentInASecondNumberedWindow) {
    aide->NewDocument();
    Pump();
    DocMan* doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(plat::children(client).size(), 1u);
    const plat::WindowId first = plat::mdi::active(client);
    const std::string name = plat::text(first);
    ASSERT_EQ(name.find(':'), std::string::npos) << name;
    Choose(493);
    Pump();
    ASSERT_EQ(plat::children(client).size(), 2u);
    const plat::WindowId second = plat::mdi::active(client);
    EXPECT_NE(second, first) << "the new window comes to the front";
    EXPECT_EQ(plat::text(first), name + ":1");
    EXPECT_EQ(plat::text(second), name + ":2");
    EXPECT_EQ(doc->GetWindowList()->Count(), 2);
    auto* docs = ObjectCast<MList>(app->GetValue(AppKey("DocList")));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->Count(), 1) << "one document in both windows";
    plat::send(second, plat::Ev::Close, 0, 0, 0);
    Pump();
    ASSERT_EQ(plat::children(client).size(), 1u);
    EXPECT_TRUE(plat::isWindow(first));
    EXPECT_EQ(plat::text(first), name) << "one window: the name alone";
    EXPECT_EQ(docs->Count(), 1) << "the document stays open with its other window";
    EXPECT_EQ(modalRuns, 0) << "closing one of two windows asks nothing: " << lastModal;
}

}  // namespace menuwalk_test

namespace menuwalk_test {

// New Window keeps the document's last view settings when new documents
// open their own default view ("CreateDefaultDoc"), stores the current
// page's fitted view otherwise, and opens nothing with a full view list,
// reporting error 52.
TEST_F(MenuWalk, NewWindowFollowsCreateDefaultDocAndRefusesAFullViewList) {
    aide->NewDocument();
    Pump();
    DocMan* doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    auto text = [doc](std::string_view key) {
        auto* s = ObjectCast<MString>(doc->GetDocPropValue(key));
        return s ? s->GetString() : std::string();
    };
    OPtr<MString> marker(NewMString("7"));
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "CreateDefaultDoc yes" : "CreateDefaultDoc no");
        SetPrefByName("CreateDefaultDoc", keep ? "Yes" : "No");
        doc->SetDocPropValue("LastDocViewScale", marker.get());
        doc->SetDocPropValue("LastDocViewCenter", marker.get());
        const size_t windows = plat::children(client).size();
        Choose(493);
        Pump();
        EXPECT_EQ(plat::children(client).size(), windows + 1);
        EXPECT_EQ(text("LastDocViewScale") == "7", keep);
        EXPECT_EQ(text("LastDocViewCenter") == "7", keep);
    }
    SetPrefByName("CreateDefaultDoc", "Yes");
    // The view list filled up: nothing opens, and the error is reported.
    auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList"));
    ASSERT_NE(views, nullptr);
    std::vector<OPtr<MString>> fillers;
    while (!views->IsFull()) {
        fillers.push_back(OPtr<MString>(NewMString("filler")));
        views->AddView(fillers.back().get());
    }
    const size_t windows = plat::children(client).size();
    const int modalsBefore = modalRuns;
    ClearPendingErrors();
    Choose(493);
    bool reported = false;
    for (int32_t i = 0; i < PendingErrorCount(); ++i)
        reported = reported || PendingErrorAt(i).code == err::kViewListFull;
    Pump();
    EXPECT_EQ(plat::children(client).size(), windows) << "no window";
    EXPECT_TRUE(reported || modalRuns > modalsBefore) << "error 52 reported";
    for (const auto& filler : fillers)
        views->RemoveView(filler.get());
}

}  // namespace menuwalk_test
