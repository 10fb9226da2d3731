// The document window's services in a running program: a colour dropped on
// an element fills it, a dropped native file is placed at the drop point
// and undone as one command, a drag from a ruler adds a guide to the page
// under the pointer (none over the pasteboard), the right button opens the
// selection's context menu, and the trace timer stops without a trace tool.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Framework/Alerts.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/View/ClipView.h"
#include "Win/View/ContextMenus.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Db/DocPrinter.h"
#include "Win/View/DocPrinterDialogs.h"
#include "Win/Shell/DocWindowServices.h"
#include "Core/Mutant/ModletHost.h"
#include "platform/qt/testing.h"
#include "Win/Shell/DragRefAide.h"
#include "Win/Framework/FontCombo.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/CommandStack.h"
#include "Core/Object/VDict.h"
#include "tools/OriginTool.h"
#include "tools/PageTool.h"
#include "tools/PlaceTool.h"
#include "Core/Db/ImageImport.h"
#include "Core/Object/Channel.h"
#include "support/ImageFiles.h"
#include <fstream>
#include <tuple>
#include "Core/Command/PageCmd.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Object/UnitHandler.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "tools/GuideTools.h"
#include "tools/InkwrightTool.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MWindow.h"
#include "Win/View/OnscreenMgr.h"
#include "Core/Props/Prefs.h"
#include "Win/View/Rulers.h"
#include "Win/View/TrkDisp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/ScrollView.h"
#include "tests/support/WindowPixels.h"
#include "platform/clipboard.h"
#include "platform/dnd.h"
#include "platform/gfx.h"
#include "support/ExternalTool.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "platform/print.h"
#include "tests/Win/Shell/AppHarness.h"
#include "Core/Object/MString.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"

namespace iw::docwindowservices_test {

namespace fs = std::filesystem;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

constexpr FixedRect kSquare{F(20), F(20), F(80), F(80)};
constexpr FixedPoint kCentre{F(50), F(50)};

Color6* Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

bool Reddish(uint32_t c) { return plat::redOf(c) > 200 && plat::greenOf(c) < 60 && plat::blueOf(c) < 60; }
bool Greenish(uint32_t c) { return plat::greenOf(c) > 120 && plat::redOf(c) < 90 && plat::blueOf(c) < 120; }

struct Shown {
    int count = 0;
    plat::MenuId menu = 0;
};
Shown gShown;

class DocWindowServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        cwd = fs::current_path();
        dir = apptest::MakeScratchSettings("iw-docservices");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        // An alert that opens is confirmed and counted, so that a failure
        // shows as a failed expectation rather than a wait.
        alertsSeen = std::make_shared<int>(0);
        stopAlerts = std::make_shared<bool>(false);
        apptest::ConfirmAlertsUntil(alertsSeen, stopAlerts);
        gShown = {};
        SetContextMenuTracker([](plat::MenuId menu, uint32_t, plat::Point, plat::WindowId) -> uint32_t {
            ++gShown.count;
            gShown.menu = menu;
            return 0;
        });
    }

    void TearDown() override {
        *stopAlerts = true;
        SetContextMenuTracker(nullptr);
        apptest::CloseApplication(started);
        fs::current_path(cwd);
        apptest::RemoveScratchSettings(dir);
    }

    // A native document with one red square on its first page, in preview.
    std::string WriteSquare(const std::string& name) {
        OPtr<IWDoc> d(IWDoc::Create(nullptr, nullptr));
        d->NewContent(false);
        auto* header = dynamic_cast<IWDocHeader*>(d->GetRoot());
        auto* block = dynamic_cast<Block*>(header->GetBlock());
        Layer* layer = block->GetDefaultLayer();
        header->shorts[IWDocHeader::kViewFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] & ~0x1);
        OPtr<Color6> red(Cmyk(0, 65535, 65535, 0));
        OPtr<Path> square(NewRectPath(kSquare));
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        square->SetAttr(PropKey(Key::kFill), fill.get());
        square->AddTo(layer, kAppendIndex);
        const std::string path = (dir / name).string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), header);
        return path;
    }

    void Open() {
        OPtr<IWFile> file = OpenIWFileAtPath(WriteSquare("square.iw10"));
        ASSERT_TRUE(file);
        ASSERT_NO_THROW(aide->OpenFileIntoDocument(file.get()));
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        ASSERT_TRUE(docs && docs->Count() == 1);
        auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
        doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
        ASSERT_NE(doc, nullptr);
        window = dynamic_cast<IWWindow*>(doc->GetWindowList()->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        plat::setPos(hwnd, 0, {0, 0, 420, 320}, plat::SWP_NOZORDER);
        view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetViewAide(), nullptr);
        view->GetAideLink()->ZoomAtPoint(F(1), kCentre);
        Paint();
    }
    void Paint() {
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
    }
    // The window pixel of a document point.
    plat::Point PixelOf(FixedPoint p) const {
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        return plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)};
    }
    // The window (16.16, y up) point of a document point.
    FixedPoint WindowPoint(FixedPoint p) const {
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        return device;
    }
    int32_t Elements() {
        Layer* layer = doc->GetDefaultLayer();
        return layer ? layer->GetCount() : -1;
    }

    fs::path dir, cwd;
    std::shared_ptr<int> alertsSeen;
    std::shared_ptr<bool> stopAlerts;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
    DocMan* doc = nullptr;
    IWWindow* window = nullptr;
    plat::WindowId hwnd = 0;
    GrafView* view = nullptr;
};

TEST_F(DocWindowServices, TheStartUpInstallsTheServices) {
    const DocWindowHooks& hooks = GetDocWindowHooks();
    EXPECT_EQ(hooks.clickObjectAt, &DocumentViewDropColorAt);
    EXPECT_EQ(hooks.placeFileAt, &DocumentViewPlaceFileAt);
    EXPECT_EQ(hooks.viewIdleStep, &DocumentViewIdleStep);
    EXPECT_EQ(hooks.traceToolStep, &DocumentViewTraceStep);
    EXPECT_NE(GetRulerTrackingHooks().begin, nullptr);
    EXPECT_EQ(hooks.findDragImporter, &FindDragImporter);
    EXPECT_EQ(hooks.dragExportFormats, &DragExportFormats);
    EXPECT_EQ(hooks.moveSelectionTo, &DocumentViewMoveSelectionTo);
    EXPECT_EQ(hooks.pasteAt, &DocumentViewPasteDragAt);
    EXPECT_EQ(hooks.renderSelection, &DocumentViewRenderSelection);
    EXPECT_NE(hooks.newTrackDisplay, nullptr) << "every document window gets a tracking display";
    EXPECT_NE(GetRulerTrackingHooks().showFeedback, nullptr) << "the tracking tool marks the rulers";
}

// The window pixel of a document point in a view.
plat::Point PixelIn(GrafView* v, plat::WindowId w, FixedPoint p) {
    FixedPoint device{};
    v->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
    const int32_t height = plat::clientRect(w).height();
    return plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)};
}

FixedPoint CentreOf(Element* e) {
    FixedRect box{};
    e->GetBBox(0, &box);
    FixedPoint c{};
    FixedRectCenter(box, c);
    return c;
}

// A character typed in the document window reaches the view's keys: a tool
// shortcut picks its tool (the window once dropped every character on the
// missing list of its text-command key).
TEST_F(DocWindowServices, ATypedToolShortcutPicksItsTool) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        char typed;
        int32_t classId;
    } rows[] = {{'r', classid::kRectTool}, {'o', classid::kOvalTool}, {'d', classid::kPageTool},
                {'v', classid::kSelectTool}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        plat::send(hwnd, plat::Ev::Char, uint8_t(row.typed), uint8_t(row.typed), 1);
        Object* selected = app->GetValue(AppKey("SelectedTool"));
        ASSERT_NE(selected, nullptr);
        EXPECT_TRUE(selected->IsKindOf(row.classId));
        EXPECT_EQ(view->GetTool(), selected) << "the view clicks with it";
    }
    EXPECT_EQ(*alertsSeen, 0);
}

TEST_F(DocWindowServices, ADraggedSelectionMovesInItsWindowAndIsCopiedWithAltOrFromAnotherWindow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWWindow* second = NewIWWindow(doc->GetBoard());
    second->Release();  // the document's window list holds it
    second->GetWindowAide()->Show();
    const plat::WindowId hwnd2 = second->GetWindowAide()->GetHWND();
    plat::setPos(hwnd2, 0, {440, 0, 860, 320}, plat::SWP_NOZORDER);
    auto* view2 = dynamic_cast<GrafView*>(GetWindowDocumentView(second));
    ASSERT_NE(view2, nullptr);
    view2->GetAideLink()->ZoomAtPoint(F(1), kCentre);

    SelectAll(doc, true);
    Object* header = DocumentHeaderOf(doc);
    ASSERT_NE(header, nullptr);
    const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);
    const int32_t count = Elements();
    const std::vector<uint32_t> formats = DragExportFormats();
    ASSERT_FALSE(formats.empty());

    struct Case {
        const char* what;
        bool otherWindow;
        bool alt;
        uint32_t effect;
        int32_t added;
    } cases[] = {
        {"within its window: moved", false, false, 2, 0},
        {"within its window with Alt: copied", false, true, 1, 1},
        {"into the other window: copied", true, false, 1, 1},
    };
    const FixedPoint to{F(200), F(150)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const plat::WindowId target = c.otherWindow ? hwnd2 : hwnd;
        const plat::Point at = c.otherWindow ? PixelIn(view2, hwnd2, to) : PixelIn(view, hwnd, to);
        uint32_t dropped = 0;
        plat::testing::setDragDriver(
            [&](const QMimeData* mime) { dropped = plat::testing::dropOnWindow(mime, target, at, c.alt); });
        window->GetWindowAide()->StartDrag(formats);
        plat::testing::setDragDriver(nullptr);
        EXPECT_EQ(dropped, c.effect);
        ASSERT_EQ(Elements(), count + c.added);
        // The moved square, or the copy (on top), has its centre at the
        // drop point.
        auto* moved = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(Elements() - 1));
        ASSERT_NE(moved, nullptr);
        EXPECT_NEAR(FixedToDouble(CentreOf(moved).x), 200.0, 1.0);
        EXPECT_NEAR(FixedToDouble(CentreOf(moved).y), 150.0, 1.0);
        if (c.added) {
            auto* original = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(count - 1));
            EXPECT_NEAR(FixedToDouble(CentreOf(original).x), 50.0, 0.01) << "the original stays";
        }
        doc->UndoCommand();
        EXPECT_EQ(Elements(), count);
        // Undo gives the document's bytes back, the copies' serial numbers
        // included; redo and undo again do the same.
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undo restores the document's bytes";
        doc->RedoCommand();
        EXPECT_EQ(Elements(), count + c.added);
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undone again after a redo";
    }
    // A serial number taken after the copy (by anything else) is not given
    // out twice: the copy's undo then leaves the counter alone.
    {
        plat::testing::setDragDriver(
            [&](const QMimeData* mime) { plat::testing::dropOnWindow(mime, hwnd2, PixelIn(view2, hwnd2, to), false); });
        window->GetWindowAide()->StartDrag(formats);
        plat::testing::setDragDriver(nullptr);
        ASSERT_EQ(Elements(), count + 1);
        Block* block = doc->AccessBlock();
        block->NextSerial();
        const int32_t counter = block->GetSerialCounter();
        doc->UndoCommand();
        EXPECT_EQ(Elements(), count);
        EXPECT_EQ(block->GetSerialCounter(), counter) << "the counter stays past the serial taken";
    }
    EXPECT_EQ(*alertsSeen, 0) << "no error was shown";
}

// Little-endian fields of the rendered pictures.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}
uint16_t Le16At(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// The picture formats of a selection dragged out of its view to another
// program's window: the drag offers them, and each is drawn when the
// target asks for it. The bitmap holds the red square; the enhanced
// metafile is a well-formed EMF sized in points around a stretched DIB;
// the plain metafile, read by ImageMagick, shows the square.
TEST_F(DocWindowServices, ASelectionDraggedOutOffersItselfAsBitmapAndMetafiles) {
    ASSERT_NO_FATAL_FAILURE(Open());
    SelectAll(doc, true);
    std::vector<uint32_t> offered;
    std::vector<uint8_t> dib, emf, wmf;
    plat::DropTarget target;
    target.enter = [&](const plat::DragData& data, plat::Point, uint32_t, uint32_t) -> uint32_t {
        offered = data.formats();
        return 1;
    };
    target.over = [](plat::Point, uint32_t, uint32_t) -> uint32_t { return 1; };
    target.leave = [] {};
    target.drop = [&](const plat::DragData& data, plat::Point, uint32_t, uint32_t) -> uint32_t {
        data.get(plat::CF_DIB, dib);
        data.get(plat::CF_ENHMETAFILE, emf);
        data.get(plat::CF_METAFILEPICT, wmf);
        return 1;
    };
    ASSERT_TRUE(plat::registerDropTarget(frame, std::move(target)));
    uint32_t dropped = 0;
    plat::testing::setDragDriver(
        [&](const QMimeData* mime) { dropped = plat::testing::dropOnWindow(mime, frame, plat::Point{20, 20}, false); });
    // The drag out of the view, as the view starts it when the pointer
    // leaves the window.
    view->GetViewAide()->DragOut();
    plat::testing::setDragDriver(nullptr);
    plat::revokeDropTarget(frame);
    EXPECT_EQ(dropped, 1u);
    for (uint32_t f : {plat::CF_DIB, plat::CF_BITMAP, plat::CF_ENHMETAFILE, plat::CF_METAFILEPICT})
        EXPECT_NE(std::find(offered.begin(), offered.end(), f), offered.end()) << "format " << f << " offered";

    // The bitmap: the square (60 points and its stroke) at 72 dots per inch,
    // red in the middle, 2835 pixels per metre.
    plat::Bitmap picture = plat::Bitmap::fromPackedDib(dib.data(), dib.size());
    ASSERT_FALSE(picture.empty());
    EXPECT_NEAR(picture.width(), 60, 3);
    EXPECT_NEAR(picture.height(), 60, 3);
    EXPECT_TRUE(Reddish(picture.pixel(picture.width() / 2, picture.height() / 2)));
    EXPECT_EQ(Le32At(dib, 24), 2835u);

    // The enhanced metafile: header, the dragged document as comments
    // ("IncludeDocInEMF" is Yes: "KVX1-Begin", the document, "KVX1-End"),
    // one stretched DIB, end; sizes add up.
    ASSERT_GE(emf.size(), 108u);
    EXPECT_EQ(Le32At(emf, 0), 1u);
    EXPECT_EQ(Le32At(emf, 40), 0x464D4520u);
    EXPECT_EQ(Le32At(emf, 48), emf.size());
    size_t at = Le32At(emf, 4);
    std::vector<uint32_t> records;
    std::vector<std::string> comments;
    while (at + 8 <= emf.size() && records.size() < 1000) {
        records.push_back(Le32At(emf, at));
        if (records.back() == 70)
            comments.emplace_back(emf.begin() + static_cast<std::ptrdiff_t>(at + 12),
                                  emf.begin() + static_cast<std::ptrdiff_t>(at + 12 + Le32At(emf, at + 8)));
        if (Le32At(emf, at + 4) < 8)
            break;
        at += Le32At(emf, at + 4);
    }
    EXPECT_EQ(Le32At(emf, 52), records.size() + 1);
    ASSERT_GE(comments.size(), 3u);
    EXPECT_EQ(comments.front(), "KVX1-Begin");
    EXPECT_EQ(comments.back(), "KVX1-End");
    EXPECT_EQ(std::vector<uint32_t>(records.end() - 2, records.end()), (std::vector<uint32_t>{81, 14}));
    EXPECT_EQ(std::count(records.begin(), records.end(), 70u), static_cast<std::ptrdiff_t>(records.size() - 2));
    EXPECT_EQ(at, emf.size());
    // The frame in hundredths of a millimetre: about 60 points.
    EXPECT_NEAR(static_cast<double>(Le32At(emf, 32)), 60 * 2540.0 / 72.0, 80.0);

    // The plain metafile (after the three METAFILEPICT fields) as another
    // program reads it.
    ASSERT_GT(wmf.size(), 12u + 18u);
    EXPECT_EQ(Le16At(wmf, 12), 1u);
    EXPECT_EQ(Le16At(wmf, 14), 9u);
    EXPECT_EQ(Le32At(wmf, 18) * 2, wmf.size() - 12) << "the header counts the metafile's words";
    if (!iw::test::ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const fs::path file = dir / "drag.wmf";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(wmf.data() + 12, 1, wmf.size() - 12, out);
        std::fclose(out);
    }
    std::optional<std::string> ppm = iw::test::RunTool("convert '" + file.string() + "' -depth 8 ppm:-");
    ASSERT_TRUE(ppm.has_value()) << "ImageMagick reads the metafile";
    int w = 0, h = 0, maxval = 0, used = 0;
    ASSERT_EQ(std::sscanf(ppm->c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used), 3);
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 10);
    const size_t pixels = static_cast<size_t>(used) + 1;
    ASSERT_GE(ppm->size(), pixels + static_cast<size_t>(w) * h * 3);
    const auto px = [&](int x, int y) {
        const size_t o = pixels + (static_cast<size_t>(y) * w + x) * 3;
        return plat::rgb(static_cast<uint8_t>((*ppm)[o]), static_cast<uint8_t>((*ppm)[o + 1]),
                         static_cast<uint8_t>((*ppm)[o + 2]));
    };
    EXPECT_TRUE(Reddish(px(w / 2, h / 2))) << "the square in the middle of the metafile";
}

TEST_F(DocWindowServices, AColourDroppedOnTheSquareFillsItAndUndoes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const plat::Point inside = PixelOf(FixedPoint{F(30), F(30)});
    ASSERT_TRUE(Reddish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)));
    OPtr<Color6> green(Cmyk(65535, 0, 65535, 0));
    DocumentViewDropColorAt(view, green.get(), FixedPoint{F(30), F(30)});
    EXPECT_TRUE(doc->IsModified());
    Paint();
    EXPECT_TRUE(Greenish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)))
        << std::hex << fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y);
    doc->UndoCommand();
    Paint();
    EXPECT_TRUE(Reddish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)));
    // Over the pasteboard nothing takes the colour and nothing runs.
    doc->SetModified(false);
    DocumentViewDropColorAt(view, green.get(), FixedPoint{F(-500), F(-500)});
    EXPECT_FALSE(doc->IsModified());
}

// The C test plug-in's one entry (built against the SDK alone): the view's
// part under the point, the located drop, and on request the plain drag.
using SwatchProbeFn = int32_t (*)(::IPexIwCallback*, void*, int32_t, int32_t, ::ElemHandle*, PexFixedPoint*, int32_t);

// The swatch drags and the view's part as a plug-in reaches them: dropped
// over the square the plain drag fills the square; the located drop only
// tells where it landed and the document stays as it was; off every view
// nothing is located or applied. The part the view finds under a point is
// the element the document's pick finds there, by the same reference.
TEST_F(DocWindowServices, APluginSwatchDragDropsOrLocatesAndTheViewFindsTheElementPart) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const fs::path library = fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins" / "swatch_probe.m32";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto probe = reinterpret_cast<SwatchProbeFn>(::dlsym(handle, "SwatchProbe"));
    ASSERT_NE(probe, nullptr);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    const PexFixedPoint at{F(30), F(30)};
    const plat::Point inside = PixelOf(FixedPoint{at.x, at.y});
    plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
    plat::testing::setPointer(plat::toScreen(hwnd, inside));
    OPtr<Color6> green(Cmyk(65535, 0, 65535, 0));

    doc->SetModified(false);
    ::ElemHandle part = nullptr;
    PexFixedPoint dropped{-1, -1};
    EXPECT_EQ(probe(cb, green.get(), at.x, at.y, &part, &dropped, 0), 1);
    EXPECT_FALSE(doc->IsModified()) << "a located drop applies nothing";
    EXPECT_NEAR(FixedToDouble(dropped.x), 30.0, 1.5);
    EXPECT_NEAR(FixedToDouble(dropped.y), 30.0, 1.5);
    EXPECT_NE(part, nullptr);
    EXPECT_EQ(part, cb->vtbl->IWIFindElemAtPoint(cb, &at)) << "one element, one reference";
    int notAColour = 0;
    EXPECT_EQ(probe(cb, &notAColour, F(-500), F(-500), &part, &dropped, 0), 0);
    EXPECT_EQ(part, nullptr) << "the view's nothing is null";
    EXPECT_EQ(cb->vtbl->IWIViewHitElem(cb, nullptr), nullptr);

    EXPECT_EQ(probe(cb, green.get(), at.x, at.y, nullptr, nullptr, 1), 1) << "located without a point";
    EXPECT_TRUE(doc->IsModified()) << "the plain drag applies the colour";
    Paint();
    EXPECT_TRUE(Greenish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)));
    doc->UndoCommand();

    // Dropped off every window: nothing located, nothing applied.
    plat::testing::setPointer({-4000, -4000});
    doc->SetModified(false);
    EXPECT_EQ(probe(cb, green.get(), at.x, at.y, nullptr, &dropped, 1), 0);
    EXPECT_FALSE(doc->IsModified());
    ::dlclose(handle);
}

TEST_F(DocWindowServices, ADroppedFileIsPlacedAtThePointAsOneCommand) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string other = WriteSquare("other.iw10");
    const int32_t before = Elements();
    DocumentViewPlaceFileAt(view, other, FixedPoint{F(200), F(150)});
    EXPECT_EQ(*alertsSeen, 0);
    ASSERT_EQ(Elements(), before + 1);
    FixedRect box{};
    auto* placed = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(before));
    ASSERT_NE(placed, nullptr);
    placed->GetBBox(0, &box);
    // Natural size with its lower-left corner at the (snapped) point.
    EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), 60.0, 1.0);
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 60.0, 1.0);
    doc->UndoCommand();
    EXPECT_EQ(Elements(), before);
    // A file that is not there posts its error and places nothing.
    ClearPendingErrors();
    DocumentViewPlaceFileAt(view, (dir / "missing.iw10").string(), FixedPoint{F(10), F(10)});
    EXPECT_EQ(Elements(), before);
    EXPECT_GT(PendingErrorCount() + *alertsSeen, 0) << "the error is posted (and shown at idle)";
    ClearPendingErrors();
}

TEST_F(DocWindowServices, FilesDroppedFromOutsideArePlacedWhateverTheLengthOfTheirPath) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A folder path of more than 260 characters.
    fs::path deep = dir;
    while (deep.string().size() < 300)
        deep /= std::string(40, 'd');
    fs::create_directories(deep);
    const std::string source = WriteSquare("far.iw10");
    const fs::path far = deep / "far.iw10";
    fs::copy_file(source, far);
    ASSERT_GT(far.string().size(), 260u);
    const int32_t before = Elements();
    const FixedPoint at{F(200), F(150)};
    // What the view's file placing gives at the point, for comparison.
    DocumentViewPlaceFileAt(view, far.string(), at);
    ASSERT_EQ(Elements(), before + 1);
    FixedRect expected{};
    dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(before))->GetBBox(0, &expected);
    doc->UndoCommand();
    ASSERT_EQ(Elements(), before);

    EXPECT_EQ(plat::testing::dropFilesOnWindow(hwnd, PixelOf(at), {far.string()}), 1u);
    plat::Event e;
    while (plat::peekEvent(e, hwnd, plat::Ev::DropFiles, plat::Ev::DropFiles, true))
        plat::dispatch(e);
    EXPECT_EQ(*alertsSeen, 0);
    ASSERT_EQ(Elements(), before + 1);
    auto* placed = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(before));
    ASSERT_NE(placed, nullptr);
    FixedRect box{};
    placed->GetBBox(0, &box);
    EXPECT_NEAR(FixedToDouble(box.x0), FixedToDouble(expected.x0), 1.0) << "placed at the drop point";
    EXPECT_NEAR(FixedToDouble(box.y0), FixedToDouble(expected.y0), 1.0);
    EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), FixedToDouble(expected.x1 - expected.x0), 0.01);
    doc->UndoCommand();
    EXPECT_EQ(Elements(), before);
}

TEST_F(DocWindowServices, ADragFromTheHorizontalRulerAddsAGuideToThePage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_NE(scroll, nullptr);
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    Object* page = pages->At(0);
    const FixedRect pageRect = PageGetRect(page);
    auto* guides = dynamic_cast<Element*>(PageGetGuideGroup(page));
    ASSERT_NE(guides, nullptr);
    const int32_t count = CountGuides(guides);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    ASSERT_TRUE(hooks.begin && hooks.track && hooks.end);
    // Pressed in the ruler, dragged onto the page, released there.
    const FixedPoint target{pageRect.x0 + F(100), pageRect.y0 + F(150)};
    ClickInfo press;
    press.where = WindowPoint(FixedPoint{target.x, pageRect.y1 + F(400)});
    ASSERT_TRUE(hooks.begin(scroll, RulerDrag::kHorzGuide, press));
    const FixedPoint w = WindowPoint(target);
    hooks.track(scroll, 1, w.x, w.y);
    GuideTool* tool = GetHorzGuideTool();
    EXPECT_TRUE(tool->IsHorizontal());
    EXPECT_EQ(tool->GetClassId(), kHorzGuideToolClass);
    // The feedback spans the page under the pointer.
    EXPECT_EQ(tool->LineFrom().x, pageRect.x0);
    EXPECT_EQ(tool->LineTo().x, pageRect.x1);
    hooks.end(scroll, target);
    EXPECT_EQ(CountGuides(guides), count + 1);
    // The page's guides hold the new horizontal guide at the snapped y.
    auto* runs = dynamic_cast<Guides*>(PageGetGuides(page));
    ASSERT_NE(runs, nullptr);
    bool found = false;
    Fixed y = 0;
    for (int32_t i = 0; runs->GetGuideValue(i, false, &y); ++i)
        found = found || y == tool->GetCurrentPoint().y;
    EXPECT_TRUE(found);
    EXPECT_NEAR(FixedToDouble(tool->GetCurrentPoint().y), FixedToDouble(target.y), 1.0);
    doc->UndoCommand();
    EXPECT_EQ(CountGuides(guides), count);
    // Released over the pasteboard: no guide.
    ASSERT_TRUE(hooks.begin(scroll, RulerDrag::kVertGuide, press));
    const FixedPoint away{pageRect.x1 + F(300), pageRect.y1 + F(300)};
    hooks.end(scroll, away);
    EXPECT_EQ(CountGuides(guides), count);
}

// Duplicate Page gives the copy the page's guides moved with it: the guide
// figures in its guide holder and the guide positions its guides draw and
// snap to. The copy's holder once came empty (attaching it to the guides
// layer started it afresh) and its positions stayed on the source page.
TEST_F(DocWindowServices, ADuplicatedPageTakesCopiesOfItsGuidesMovedWithIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_NE(scroll, nullptr);
    Object* page = doc->GetPageList()->At(0);
    const FixedRect pageRect = PageGetRect(page);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    const FixedPoint target{pageRect.x0 + F(100), pageRect.y0 + F(150)};
    for (RulerDrag tool : {RulerDrag::kHorzGuide, RulerDrag::kVertGuide}) {
        ClickInfo press;
        press.where = WindowPoint(FixedPoint{pageRect.x0 - F(400), pageRect.y1 + F(400)});
        ASSERT_TRUE(hooks.begin(scroll, tool, press));
        const FixedPoint w = WindowPoint(target);
        hooks.track(scroll, 1, w.x, w.y);
        hooks.end(scroll, target);
    }
    auto* holder = dynamic_cast<Element*>(PageGetGuideGroup(page));
    auto* runs = dynamic_cast<Guides*>(PageGetGuides(page));
    ASSERT_TRUE(holder && runs);
    ASSERT_EQ(CountGuides(holder), 2);
    Fixed y = 0, x = 0;
    ASSERT_TRUE(runs->GetGuideValue(0, false, &y));
    ASSERT_TRUE(runs->GetGuideValue(0, true, &x));
    std::vector<FixedRect> figures;
    for (int16_t i = 0; i < holder->GetCount(); ++i) {
        FixedRect box{};
        holder->GetElem(i)->GetBBox(0, &box);
        figures.push_back(box);
    }
    Object* header = DocumentHeaderOf(doc);
    ASSERT_NE(header, nullptr);
    const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);

    plat::send(frame, plat::Ev::Command, 708u, 708u, 0);
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    Object* copy = doc->GetValue("CurrentPage");
    ASSERT_TRUE(copy && copy != page);
    const Fixed dx = PageGetRect(copy).x0 - pageRect.x0;
    const Fixed dy = PageGetRect(copy).y0 - pageRect.y0;
    ASSERT_TRUE(dx != 0 || dy != 0);
    auto expectMovedGuides = [&] {
        auto* copied = dynamic_cast<Element*>(PageGetGuideGroup(copy));
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, holder);
        ASSERT_EQ(CountGuides(copied), 2) << "the copy's holder holds the guide figures";
        for (int16_t i = 0; i < copied->GetCount(); ++i) {
            FixedRect box{};
            copied->GetElem(i)->GetBBox(0, &box);
            const FixedRect& from = figures[size_t(i)];
            EXPECT_EQ(box.x0, from.x0 + dx) << "figure " << i;
            EXPECT_EQ(box.y0, from.y0 + dy) << "figure " << i;
            EXPECT_EQ(box.x1, from.x1 + dx) << "figure " << i;
            EXPECT_EQ(box.y1, from.y1 + dy) << "figure " << i;
        }
        auto* copiedRuns = dynamic_cast<Guides*>(PageGetGuides(copy));
        ASSERT_TRUE(copiedRuns && copiedRuns != runs);
        Fixed v = 0;
        ASSERT_TRUE(copiedRuns->GetGuideValue(0, false, &v));
        EXPECT_EQ(v, y + dy) << "the horizontal guide lies on the copy";
        ASSERT_TRUE(copiedRuns->GetGuideValue(0, true, &v));
        EXPECT_EQ(v, x + dx) << "the vertical guide lies on the copy";
        // The source page keeps its own.
        EXPECT_EQ(CountGuides(holder), 2);
        Fixed kept = 0;
        EXPECT_TRUE(runs->GetGuideValue(0, false, &kept) && kept == y);
    };
    expectMovedGuides();
    const std::vector<uint8_t> done = testing::WriteContainer("KVX4", header);
    doc->UndoCommand();
    EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undo restores the document's bytes";
    doc->RedoCommand();
    EXPECT_EQ(doc->GetValue("CurrentPage"), copy);
    expectMovedGuides();
    EXPECT_EQ(testing::WriteContainer("KVX4", header), done) << "redo gives the done state's bytes";
    EXPECT_EQ(*alertsSeen, 0);
}

TEST_F(DocWindowServices, ADragFromTheOriginBoxMovesTheRulerOriginOfTheCurrentPage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    Object* page = RulerOriginPage(doc);
    ASSERT_NE(page, nullptr);
    const FixedRect pageRect = PageGetRect(page);
    const FixedPoint old = PageRulerOrigin(page);
    FixedRect visible{};
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    // Pressed in the corner box (above and left of the visible area).
    ClickInfo press;
    press.where = WindowPoint(FixedPoint{visible.x0 - F(10), visible.y1 + F(10)});
    auto drag = [&](FixedPoint to) {
        ASSERT_TRUE(hooks.begin(scroll, RulerDrag::kOrigin, press));
        const FixedPoint w = WindowPoint(to);
        hooks.track(scroll, 1, w.x, w.y);
        hooks.end(scroll, to);
    };
    // Released inside the visible area: both coordinates move there.
    const FixedPoint target{visible.x0 + (visible.x1 - visible.x0) / 2 + F(7),
                            visible.y0 + (visible.y1 - visible.y0) / 2 + F(3)};
    ASSERT_NO_FATAL_FAILURE(drag(target));
    const FixedPoint moved = PageRulerOrigin(page);
    EXPECT_EQ(moved.x, GetOriginTool()->GetCurrentPoint().x);
    EXPECT_EQ(moved.y, GetOriginTool()->GetCurrentPoint().y);
    EXPECT_NEAR(FixedToDouble(moved.x), FixedToDouble(target.x), 1.0);
    EXPECT_NEAR(FixedToDouble(moved.y), FixedToDouble(target.y), 1.0);
    auto* handler = dynamic_cast<UnitHandler*>(doc->GetValue("Units"));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetOriginX(), moved.x) << "the rulers' zero point follows";
    EXPECT_EQ(handler->GetOriginY(), moved.y);
    // The feedback crossed the visible area through the point.
    EXPECT_EQ(GetOriginTool()->HorizontalLine().x0, visible.x0);
    EXPECT_EQ(GetOriginTool()->VerticalLine().y1, visible.y1);
    doc->UndoCommand();
    EXPECT_EQ(PageRulerOrigin(page).x, old.x);
    EXPECT_EQ(PageRulerOrigin(page).y, old.y);

    // Released over the horizontal ruler (above the visible area): only x
    // moves.
    ASSERT_NO_FATAL_FAILURE(drag(FixedPoint{target.x, visible.y1 + F(5)}));
    EXPECT_NEAR(FixedToDouble(PageRulerOrigin(page).x), FixedToDouble(target.x), 1.0);
    EXPECT_EQ(PageRulerOrigin(page).y, old.y);
    doc->UndoCommand();

    // Released at the old origin, or at the press point: no command.
    doc->SetModified(false);
    ASSERT_NO_FATAL_FAILURE(drag(FixedPoint{visible.x0 - F(10), visible.y1 + F(10)}));
    EXPECT_FALSE(doc->IsModified());

    // A double click in the box puts the origin on the page's corner.
    ASSERT_NO_FATAL_FAILURE(drag(target));
    ASSERT_NE(PageRulerOrigin(page).x, pageRect.x0);
    ClickInfo twice = press;
    twice.count = 2;
    ASSERT_TRUE(hooks.begin(scroll, RulerDrag::kOrigin, twice));
    hooks.end(scroll, FixedPoint{visible.x0 - F(10), visible.y1 + F(10)});
    EXPECT_EQ(PageRulerOrigin(page).x, pageRect.x0);
    EXPECT_EQ(PageRulerOrigin(page).y, pageRect.y0);

    // With Shift the crosshair keeps to multiples of 45 degrees about the
    // press point: a flat drag keeps the press point's height, which lies
    // over the ruler, so only x moves.
    const FixedPoint flat{target.x, visible.y1 - F(10)};
    plat::testing::setAsyncKey(plat::VK_SHIFT, true);
    ASSERT_TRUE(hooks.begin(scroll, RulerDrag::kOrigin, press));
    const FixedPoint w = WindowPoint(flat);
    hooks.track(scroll, 1, w.x, w.y);
    EXPECT_EQ(GetOriginTool()->GetCurrentPoint().y, GetOriginTool()->GetPressPoint().y);
    hooks.end(scroll, flat);
    plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    EXPECT_NEAR(FixedToDouble(PageRulerOrigin(page).x), FixedToDouble(target.x), 1.0);
    EXPECT_EQ(PageRulerOrigin(page).y, pageRect.y0);
}

TEST_F(DocWindowServices, WithThePageToolTheArrowsNudgeThePagesAndDeleteRemovesThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() == 1);
    Object* first = pages->At(0);
    const FixedRect firstRect = PageGetRect(first);
    // The page tool chosen as the toolbox chooses it.
    SetSelectedTool(GetPageTool());
    doc->SetValue("CurrentTool", GetPageTool());
    doc->SetValue("ActiveTool", GetPageTool());
    ASSERT_TRUE(PageToolIsCurrent(doc));

    // The only page is never deleted.
    GetPageTool()->SelectPages({first});
    plat::send(hwnd, plat::Ev::KeyDown, plat::VK_DELETE, plat::VK_DELETE, 1);
    EXPECT_EQ(doc->GetPageList()->Count(), 1);

    // A second page, made by the page commands, with a square on it.
    FixedRect area{firstRect.x0, firstRect.y0, firstRect.x1 + (firstRect.x1 - firstRect.x0) * 3, firstRect.y1};
    ASSERT_NO_THROW(AddPagesCmd(doc, GetCommandName(83), 1, 0, F(300), F(200), 0, false, &area, nullptr));
    pages = doc->GetPageList();
    ASSERT_EQ(pages->Count(), 2);
    Object* second = pages->At(0) == first ? pages->At(1) : pages->At(0);
    const FixedRect rect = PageGetRect(second);
    OPtr<Path> onPage(NewRectPath(FixedRect{rect.x0 + F(10), rect.y0 + F(10), rect.x0 + F(50), rect.y0 + F(50)}));
    onPage->AddTo(doc->GetDefaultLayer(), kAppendIndex);
    const FixedPoint artCentre = CentreOf(onPage.get());
    GetPageTool()->SelectPages({second});
    Object* header = DocumentHeaderOf(doc);
    // One nudge and its undo first (see the drag test).
    GetPageTool()->MoveSelectedPages(doc, F(1), 0);
    doc->UndoCommand();
    const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);

    struct Case {
        uint32_t vk;
        bool shift;
        double dx, dy;
    } cases[] = {
        {plat::VK_RIGHT, true, 10, 0}, {plat::VK_RIGHT, false, 1, 0}, {plat::VK_UP, false, 0, 1},
        {plat::VK_LEFT, true, -10, 0}, {plat::VK_DOWN, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        plat::testing::setAsyncKey(plat::VK_SHIFT, c.shift);
        plat::send(hwnd, plat::Ev::KeyDown, c.vk, c.vk, 1);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        const FixedRect now = PageGetRect(second);
        EXPECT_EQ(now.x0 - rect.x0, F(c.dx));
        EXPECT_EQ(now.y0 - rect.y0, F(c.dy));
        EXPECT_EQ(PageGetRect(first).x0, firstRect.x0) << "an unselected page stays";
        // The page's artwork goes with it.
        EXPECT_EQ(CentreOf(onPage.get()).x - artCentre.x, F(c.dx));
        EXPECT_EQ(CentreOf(onPage.get()).y - artCentre.y, F(c.dy));
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undo restores the document's bytes";
    }

    // A move onto the other page is refused: nothing moves, no command.
    doc->SetModified(false);
    GetPageTool()->MoveSelectedPages(doc, firstRect.x0 - rect.x0, firstRect.y0 - rect.y0);
    EXPECT_EQ(PageGetRect(second).x0, rect.x0);
    EXPECT_FALSE(doc->IsModified());

    // Backspace deletes the selected page (its artwork taken off first, so
    // that no question is asked); undo brings it back.
    onPage->RemoveVia(doc);
    const int alerts = *alertsSeen;
    const std::vector<uint8_t> two = testing::WriteContainer("KVX4", header);
    plat::send(hwnd, plat::Ev::KeyDown, plat::VK_BACK, plat::VK_BACK, 1);
    EXPECT_EQ(*alertsSeen, alerts) << "an empty page goes without a question";
    ASSERT_EQ(doc->GetPageList()->Count(), 1);
    EXPECT_EQ(doc->GetPageList()->At(0), first);
    EXPECT_EQ(GetPageTool()->GetSelectedPages()->Count(), 0);
    doc->UndoCommand();
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    EXPECT_EQ(PageGetRect(second).x0, rect.x0);
    doc->SetValue("CurrentTool", nullptr);
    doc->SetValue("ActiveTool", nullptr);
    SetSelectedTool(SharedPointerTool());
}

// The document window's keys with the pointer: an arrow moves the selection
// by the nudge distance (Shift: the larger one, 10 and 1 points by default),
// Delete or Backspace clears it, each as one undoable command, and Tab
// deselects everything. While a text is edited in place the keys go to the
// text manager.
TEST_F(DocWindowServices, TheArrowsNudgeTheSelectionDeleteClearsItAndTabDeselects) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* square = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(0));
    ASSERT_NE(square, nullptr);
    const FixedPoint start = CentreOf(square);
    Object* header = DocumentHeaderOf(doc);
    const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);
    auto press = [this](uint32_t vk, bool shift) {
        plat::testing::setAsyncKey(plat::VK_SHIFT, shift);
        plat::send(hwnd, plat::Ev::KeyDown, vk, vk, 1);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    };

    struct Nudge {
        uint32_t vk;
        bool shift;
        double dx, dy;
    } nudges[] = {
        {plat::VK_RIGHT, false, 1, 0}, {plat::VK_RIGHT, true, 10, 0}, {plat::VK_LEFT, false, -1, 0},
        {plat::VK_UP, true, 0, 10},    {plat::VK_DOWN, false, 0, -1},
    };
    for (const Nudge& n : nudges) {
        SCOPED_TRACE(::testing::Message() << "key " << n.vk << (n.shift ? " with Shift" : ""));
        SelectAll(doc, true);
        press(n.vk, n.shift);
        EXPECT_EQ(CentreOf(square).x - start.x, F(n.dx));
        EXPECT_EQ(CentreOf(square).y - start.y, F(n.dy));
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "one command, undone";
    }

    // Nothing selected: nothing moves.
    SelectAll(doc, false);
    press(plat::VK_RIGHT, false);
    EXPECT_EQ(CentreOf(square).x, start.x);

    // Delete (a key) and Backspace (a character) clear the selection.
    for (bool backspace : {false, true}) {
        SCOPED_TRACE(backspace ? "Backspace" : "Delete");
        SelectAll(doc, true);
        if (backspace)
            plat::send(hwnd, plat::Ev::Char, 8, 8, 1);
        else
            press(plat::VK_DELETE, false);
        EXPECT_EQ(Elements(), 0);
        doc->UndoCommand();
        ASSERT_EQ(Elements(), 1);
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before);
    }

    // Tab deselects.
    SelectAll(doc, true);
    ASSERT_GT(doc->GetSelection()->Count(), 0);
    press(plat::VK_TAB, false);
    EXPECT_EQ(doc->GetSelection()->Count(), 0);

    // In-place text editing takes the keys.
    SelectAll(doc, true);
    ASSERT_NE(EnsureTextManager(view), nullptr);
    press(plat::VK_RIGHT, false);
    press(plat::VK_DELETE, false);
    ReleaseOnscreenMgr(view);
    EXPECT_EQ(CentreOf(square).x, start.x) << "no nudge while editing text";
    EXPECT_EQ(Elements(), 1) << "no clear while editing text";
}

// The page tool with the mouse on a document read from a file: a click
// selects a page and makes it current without a command, Shift-click adds
// and takes away, a drag shows the page's outline following the pointer and
// moves the page at the release as one command, which undo takes back to
// the document's bytes; a marquee from the pasteboard selects the pages
// inside it.
TEST_F(DocWindowServices, ThePageToolSelectsAndDragsPagesWithTheMouse) {
    ASSERT_NO_FATAL_FAILURE(Open());
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() == 1);
    Object* first = pages->At(0);
    ASSERT_NE(doc->FindPageElem(first), nullptr) << "the page read from the file has its page element";
    const FixedRect firstRect = PageGetRect(first);
    FixedRect area{firstRect.x0, firstRect.y0, firstRect.x1 + (firstRect.x1 - firstRect.x0) * 3, firstRect.y1};
    ASSERT_NO_THROW(AddPagesCmd(doc, GetCommandName(83), 1, 0, F(300), F(200), 0, false, &area, nullptr));
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    Object* second = doc->GetPageList()->At(0) == first ? doc->GetPageList()->At(1) : doc->GetPageList()->At(0);
    const FixedRect secondRect = PageGetRect(second);
    // Both pages in view, with room around them.
    const FixedRect both{std::min(firstRect.x0, secondRect.x0) - F(72), std::min(firstRect.y0, secondRect.y0) - F(72),
                         std::max(firstRect.x1, secondRect.x1) + F(72), std::max(firstRect.y1, secondRect.y1) + F(72)};
    FixedPoint middle{};
    FixedRectCenter(both, middle);
    view->GetAideLink()->ZoomAtPoint(view->GetAideLink()->ZoomForRect(both), middle);
    Paint();
    const Fixed pixel = view->GetPixelSize();
    // The page tool chosen as the toolbox chooses it.
    SetSelectedTool(GetPageTool());
    doc->SetValue("CurrentTool", GetPageTool());
    doc->SetValue("ActiveTool", GetPageTool());
    GetPageTool()->ClearPageSelection();

    auto mouse = [&](plat::Ev kind, FixedPoint at, bool shift) {
        plat::testing::setAsyncKey(plat::VK_SHIFT, shift);
        const plat::Point px = PixelOf(at);
        const uint32_t keys = (kind == plat::Ev::ButtonUp ? 0u : uint32_t{plat::MK_LBUTTON}) | (shift ? plat::MK_SHIFT : 0u);
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : uint32_t{plat::VK_LBUTTON}, keys,
                   plat::makeLparam(px.x, px.y));
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    };
    auto click = [&](FixedPoint at, bool shift) {
        mouse(plat::Ev::ButtonDown, at, shift);
        mouse(plat::Ev::ButtonUp, at, shift);
    };
    auto selected = [&] {
        std::vector<Object*> out;
        MList* list = GetPageTool()->GetSelectedPages();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.push_back(list->At(i));
        return out;
    };
    auto centre = [](const FixedRect& r) { return FixedPoint{r.x0 / 2 + r.x1 / 2, r.y0 / 2 + r.y1 / 2}; };
    const FixedPoint onFirst = centre(firstRect);
    const FixedPoint onSecond = centre(secondRect);
    CommandStack* stack = doc->GetCommandStack();
    ASSERT_NE(stack, nullptr);
    const int32_t commands = stack->Count();

    // Clicks select: alone, Shift adds, Shift on a selected page takes it
    // away; none of them is a command.
    doc->SetValue("CurrentPage", second);
    click(onFirst, false);
    EXPECT_EQ(selected(), (std::vector<Object*>{first}));
    EXPECT_EQ(doc->GetValue("CurrentPage"), first) << "the clicked page becomes current";
    ASSERT_TRUE(doc->GetSelection() && doc->GetSelection()->Count() == 1);
    EXPECT_EQ(doc->GetSelection()->At(0), doc->FindPageElem(first)) << "the page element is the selection";
    click(onSecond, true);
    EXPECT_EQ(selected(), (std::vector<Object*>{first, second}));
    click(onFirst, true);
    EXPECT_EQ(selected(), (std::vector<Object*>{second}));
    click(onFirst, false);
    EXPECT_EQ(selected(), (std::vector<Object*>{first}));
    EXPECT_EQ(stack->Count(), commands) << "clicks make no command";
    EXPECT_FALSE(GetPageTool()->IsTracking());

    // A nudge of the read page and its undo first (see the drag test).
    GetPageTool()->MoveSelectedPages(doc, F(1), 0);
    EXPECT_EQ(PageGetRect(first).x0, firstRect.x0 + F(1));
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(first).x0, firstRect.x0);
    Object* header = DocumentHeaderOf(doc);
    const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);

    // A drag: inside the first pixels no outline; then the outline follows
    // the pointer, and the release moves the page by the drag.
    mouse(plat::Ev::ButtonDown, onFirst, false);
    ASSERT_TRUE(GetPageTool()->IsTracking());
    EXPECT_EQ(GetPageTool()->GetMode(), PageTool::kMovingPages);
    mouse(plat::Ev::MouseMove, FixedPoint{onFirst.x + 2 * pixel, onFirst.y}, false);
    EXPECT_TRUE(GetPageTool()->GetFeedbackOutlines().empty()) << "within the dead zone nothing is drawn";
    const FixedPoint steps[] = {{onFirst.x - 10 * pixel, onFirst.y - 8 * pixel},
                                {onFirst.x - 25 * pixel, onFirst.y - 30 * pixel}};
    for (const FixedPoint& to : steps) {
        mouse(plat::Ev::MouseMove, to, false);
        const FixedPoint drag{GetPageTool()->GetCurrentPoint().x - GetPageTool()->GetPressPoint().x,
                              GetPageTool()->GetCurrentPoint().y - GetPageTool()->GetPressPoint().y};
        EXPECT_NEAR(FixedToDouble(drag.x), FixedToDouble(to.x - onFirst.x), 1.5 * FixedToDouble(pixel));
        EXPECT_NEAR(FixedToDouble(drag.y), FixedToDouble(to.y - onFirst.y), 1.5 * FixedToDouble(pixel));
        const std::vector<FixedRect>& outlines = GetPageTool()->GetFeedbackOutlines();
        ASSERT_EQ(outlines.size(), 1u);
        EXPECT_EQ(outlines[0].x0, firstRect.x0 + drag.x);
        EXPECT_EQ(outlines[0].y1, firstRect.y1 + drag.y);
        EXPECT_EQ(PageGetRect(first).x0, firstRect.x0) << "the page stays until the release";
    }
    mouse(plat::Ev::ButtonUp, steps[1], false);
    EXPECT_FALSE(GetPageTool()->IsTracking());
    const FixedPoint drag{GetPageTool()->GetCurrentPoint().x - GetPageTool()->GetPressPoint().x,
                          GetPageTool()->GetCurrentPoint().y - GetPageTool()->GetPressPoint().y};
    ASSERT_NE(drag.x, 0);
    EXPECT_EQ(PageGetRect(first).x0, firstRect.x0 + drag.x);
    EXPECT_EQ(PageGetRect(first).y0, firstRect.y0 + drag.y);
    EXPECT_EQ(doc->FindPageElem(first)->GetRect().x0, firstRect.x0 + drag.x) << "its page element moved with it";
    EXPECT_EQ(PageGetRect(second).x0, secondRect.x0);
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(first).x0, firstRect.x0);
    EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undo restores the document's bytes";

    // A marquee from the pasteboard around both pages selects them both;
    // one around the second alone with Shift takes it away again.
    const int32_t afterDrag = stack->Count();
    const FixedPoint corner{both.x0 + F(20), both.y0 + F(20)};
    const FixedPoint far{both.x1 - F(20), both.y1 - F(20)};
    mouse(plat::Ev::ButtonDown, corner, false);
    EXPECT_EQ(GetPageTool()->GetMode(), PageTool::kMarquee);
    EXPECT_TRUE(selected().empty()) << "a press off every page without Shift empties the selection";
    mouse(plat::Ev::MouseMove, far, false);
    mouse(plat::Ev::ButtonUp, far, false);
    std::vector<Object*> got = selected();
    std::sort(got.begin(), got.end());
    std::vector<Object*> want{first, second};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // (Pressed beyond the selected page's turn zones, three pick distances
    // wide.)
    const FixedPoint nearSecond{secondRect.x1 + 15 * pixel, secondRect.y0 - 15 * pixel};
    const FixedPoint beyondSecond{secondRect.x0 - F(10), secondRect.y1 + F(10)};
    mouse(plat::Ev::ButtonDown, nearSecond, true);
    mouse(plat::Ev::MouseMove, beyondSecond, true);
    mouse(plat::Ev::ButtonUp, beyondSecond, true);
    EXPECT_EQ(selected(), (std::vector<Object*>{first}));
    EXPECT_EQ(stack->Count(), afterDrag) << "marquees make no command";

    // The handle in the middle of the selected page's right edge: the drag
    // widens the page alone, which becomes a custom size; undo gives it
    // back.
    click(onSecond, false);
    ASSERT_EQ(selected(), (std::vector<Object*>{second}));
    const FixedPoint rightMiddle{secondRect.x1, secondRect.y0 / 2 + secondRect.y1 / 2};
    mouse(plat::Ev::ButtonDown, rightMiddle, false);
    ASSERT_EQ(GetPageTool()->GetMode(), PageTool::kHandleDrag);
    EXPECT_EQ(GetPageTool()->GetHandleCode(), 4);
    const FixedPoint wider{rightMiddle.x + 40 * pixel, rightMiddle.y + 3 * pixel};
    mouse(plat::Ev::MouseMove, wider, false);
    mouse(plat::Ev::ButtonUp, wider, false);
    const FixedRect widened = PageGetRect(second);
    EXPECT_EQ(widened.x0, secondRect.x0);
    EXPECT_EQ(widened.y0, secondRect.y0);
    EXPECT_EQ(widened.y1, secondRect.y1) << "only the right edge moves";
    EXPECT_NEAR(FixedToDouble(widened.x1 - secondRect.x1), 40 * FixedToDouble(pixel), 1.5 * FixedToDouble(pixel));
    EXPECT_EQ(widened.x1, GetPageTool()->GetPendingRect().x1);
    EXPECT_EQ(GetTagInt(second, tag::kPageKind), 0);
    EXPECT_EQ(doc->FindPageElem(second)->GetRect().x1, widened.x1) << "the page element follows its record";
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(second).x1, secondRect.x1);

    // The turn zone just above the middle of the top edge: a sideways drag
    // of more than 15 pixels turns the page about its centre.
    const Fixed t = 3 * pixel;
    const FixedPoint aboveTop{secondRect.x0 / 2 + secondRect.x1 / 2, secondRect.y1 + 2 * t};
    mouse(plat::Ev::ButtonDown, aboveTop, false);
    ASSERT_EQ(GetPageTool()->GetMode(), PageTool::kHandleDrag);
    EXPECT_EQ(GetPageTool()->GetHandleCode(), 9);
    const FixedPoint sideways{aboveTop.x + 25 * pixel, aboveTop.y};
    mouse(plat::Ev::MouseMove, sideways, false);
    mouse(plat::Ev::ButtonUp, sideways, false);
    const FixedRect turned = PageGetRect(second);
    EXPECT_EQ(turned.x1 - turned.x0, secondRect.y1 - secondRect.y0);
    EXPECT_EQ(turned.y1 - turned.y0, secondRect.x1 - secondRect.x0);
    EXPECT_EQ(turned.x0 / 2 + turned.x1 / 2, secondRect.x0 / 2 + secondRect.x1 / 2) << "about its centre";
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(second).x1, secondRect.x1);
    EXPECT_EQ(*alertsSeen, 0) << "no error was shown";
    doc->SetValue("CurrentTool", nullptr);
    doc->SetValue("ActiveTool", nullptr);
    SetSelectedTool(SharedPointerTool());
}

// The handle drag's rectangles, from the rows of its table: handles move
// edges (Shift keeps the proportions), the corner turn zones keep a corner,
// a master-page document's page stays at (0, 0).
TEST(PageToolHandles, EachHandleCodeGivesItsRectangle) {
    constexpr Fixed d = 15 * kFixedOne;
    const FixedRect portrait{F(100), F(100), F(300), F(500)};  // 200 x 400
    const FixedRect landscape{F(100), F(100), F(500), F(300)};  // 400 x 200
    struct Case {
        const char* what;
        bool editable;
        FixedRect rect;
        int16_t code;
        double dx, dy;
        uint16_t modifiers;
        FixedRect want;
    } cases[] = {
        {"top edge", true, portrait, 1, 5, 20, 0, {F(100), F(100), F(300), F(520)}},
        {"top edge, proportional", true, portrait, 1, 5, 20, kModShift, {F(100), F(100), F(310), F(520)}},
        {"left edge", true, portrait, 3, -30, 7, 0, {F(70), F(100), F(300), F(500)}},
        {"right edge, proportional", true, portrait, 4, 10, 0, kModShift, {F(100), F(100), F(310), F(520)}},
        {"bottom left corner", true, portrait, 8, -10, -20, 0, {F(90), F(80), F(300), F(500)}},
        {"top right corner, proportional", true, portrait, 7, 99, 40, kModShift, {F(100), F(100), F(320), F(540)}},
        {"dragged past the other edge", true, portrait, 4, -250, 0, 0, {F(50), F(100), F(100), F(500)}},
        {"top middle turn zone, small drag", true, portrait, 9, 10, 0, 0, portrait},
        {"top middle turn zone", true, portrait, 9, 16, 0, 0, {F(0), F(200), F(400), F(400)}},
        {"left middle turn zone", true, landscape, 11, 0, -16, 0, {F(200), F(0), F(400), F(400)}},
        {"corner 13 rightwards, portrait", true, portrait, 13, 20, 0, 0, {F(100), F(100), F(500), F(300)}},
        {"corner 13 rightwards, landscape", true, landscape, 13, 20, 0, 0, {F(300), F(100), F(500), F(500)}},
        {"corner 14 downwards, portrait", true, portrait, 14, 0, 20, 0, {F(100), F(300), F(500), F(500)}},
        {"corner 16 inside the dead square", true, portrait, 16, 10, -10, 0, portrait},
        {"not editable: moved to the origin", false, portrait, 4, 10, 0, 0, {F(0), F(0), F(210), F(400)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FixedRect got = PageTool::ApplyHandleDrag(c.editable, c.rect, c.code, F(c.dx), F(c.dy), c.modifiers, d);
        EXPECT_EQ(got.x0, c.want.x0);
        EXPECT_EQ(got.y0, c.want.y0);
        EXPECT_EQ(got.x1, c.want.x1);
        EXPECT_EQ(got.y1, c.want.y1);
    }
}

// An uncompressed 8-bit RGB TIFF of one colour, width x height pixels at
// 72 pixels per inch (one point a pixel).
std::vector<uint8_t> SolidTiff(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    using test::Field;
    std::vector<uint8_t> strip;
    for (uint32_t i = 0; i < width * height; ++i)
        strip.insert(strip.end(), {r, g, b});
    std::vector<Field> fields = {{256, 3, {width}},  {257, 3, {height}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                 {262, 3, {2}},      {273, 4, {0}},      {277, 3, {3}},       {278, 3, {height}},
                                 {279, 4, {uint32_t(strip.size())}}, {282, 5, {72, 1}}, {283, 5, {72, 1}},
                                 {296, 3, {2}}};
    const auto offset = static_cast<uint32_t>(test::MakeTiff(fields, false).size());
    fields[5].values = {offset};
    std::vector<uint8_t> file = test::MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

bool Bluish(uint32_t c) { return plat::blueOf(c) > 160 && plat::redOf(c) < 90 && plat::greenOf(c) < 90; }

// File > Import of 8-bit TIFFs: the dialog's files are read at once and
// the place tool becomes current; each click places the next file at its
// natural size with its lower-left corner at the point, a drag fits it into
// the rectangle with its proportions, each placement one undoable command.
// After the last file the tool chosen before comes back. The placed image
// shows in the window.
TEST_F(DocWindowServices, ImportedTiffsArePlacedOnePerClickAndShow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const fs::path first = dir / "blue.tif", second = dir / "wide.tif";
    for (const auto& [path, w, h] : {std::tuple{first, 40u, 30u}, std::tuple{second, 40u, 30u}}) {
        const std::vector<uint8_t> bytes = SolidTiff(w, h, 0, 0, 255);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    Object* before = app->GetValue(AppKey("SelectedTool"));
    auto answered = std::make_shared<bool>(false);
    const std::string answer = "\"blue.tif\" \"wide.tif\"";
    plat::testing::repeatUntil([answered, answer] {
        if (plat::WindowId dialog = plat::testing::fileDialogFrame(); dialog && !*answered) {
            *answered = true;
            if (!plat::testing::acceptFileDialog(answer))
                plat::endDialog(dialog, 0);
        }
        return *answered && !plat::testing::fileDialogFrame();
    });
    fs::current_path(dir);
    ClearPendingErrors();
    EXPECT_TRUE(aide->DoCommand(302, nullptr, false, 1));
    ASSERT_TRUE(*answered);
    EXPECT_EQ(PendingErrorCount(), 0);
    PlaceTool* tool = CurrentPlaceTool(doc);
    ASSERT_NE(tool, nullptr) << "the place tool is current";
    ASSERT_EQ(tool->FileCount(), 2);
    EXPECT_EQ(tool->GetContents()->Count(), 2) << "each file read when the tool is made";
    EXPECT_EQ(tool->GetCursor(), tool->GetDefaultCursor());

    auto mouse = [&](plat::Ev kind, FixedPoint at) {
        const plat::Point px = PixelOf(at);
        const uint32_t keys = kind == plat::Ev::ButtonUp ? 0u : uint32_t{plat::MK_LBUTTON};
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : uint32_t{plat::VK_LBUTTON}, keys,
                   plat::makeLparam(px.x, px.y));
    };
    const int32_t elements = Elements();
    CommandStack* stack = doc->GetCommandStack();
    const int32_t commands = stack->Count();
    // A click: natural size (40 x 30 points), lower-left corner at the point
    // (inside the window, which shows the document around (50, 50)).
    const FixedPoint at{F(150), F(160)};
    mouse(plat::Ev::ButtonDown, at);
    mouse(plat::Ev::ButtonUp, at);
    ASSERT_EQ(Elements(), elements + 1);
    auto* image = dynamic_cast<ImageImport*>(doc->GetDefaultLayer()->GetElem(int16_t(elements)));
    ASSERT_NE(image, nullptr) << "a placed image";
    FixedRect box{};
    image->GetBBox(0, &box);
    EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), 40.0, 0.5);
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 30.0, 0.5);
    EXPECT_NEAR(FixedToDouble(box.x0), 150.0, 1.0);
    EXPECT_NEAR(FixedToDouble(box.y1), 160.0, 1.0);
    EXPECT_EQ(stack->Count(), commands + 1) << "one command";
    EXPECT_EQ(CurrentPlaceTool(doc), tool) << "one file left: the tool stays";
    EXPECT_EQ(tool->FileCount(), 1);
    // It shows: the window is blue at the image's centre.
    Paint();
    FixedPoint middle{};
    FixedRectCenter(box, middle);
    const fwtest::WindowPixels shot = fwtest::SnapshotWindow(hwnd);
    const plat::Point px = PixelOf(middle);
    EXPECT_TRUE(Bluish(shot.pixel(px.x, px.y))) << std::hex << shot.pixel(px.x, px.y);

    // A drag of 100 x 30 points: the rectangle keeps the file's 4 : 3, along
    // the direction dragged further, and the file is fitted into it.
    const FixedPoint from{F(90), F(100)}, to{F(190), F(130)};
    mouse(plat::Ev::ButtonDown, from);
    EXPECT_TRUE(tool->IsTracking());
    EXPECT_EQ(tool->GetTrackView(), view);
    EXPECT_TRUE(view->IsTracking());
    EXPECT_EQ(tool->GetCursor(), tool->GetDefaultCursor()) << "place2 only from the first motion";
    mouse(plat::Ev::MouseMove, FixedPoint{F(140), F(115)});
    EXPECT_NE(tool->GetCursor(), tool->GetDefaultCursor());
    mouse(plat::Ev::MouseMove, to);
    mouse(plat::Ev::ButtonUp, to);
    ASSERT_EQ(Elements(), elements + 2);
    dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(int16_t(elements + 1)))->GetBBox(0, &box);
    EXPECT_NEAR(FixedToDouble(box.x0), 90.0, 1.0);
    EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), 100.0, 1.0);
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 75.0, 1.0) << "100 wide keeps 4 : 3";
    EXPECT_EQ(stack->Count(), commands + 2);
    // The last file placed: the tool chosen before is back.
    EXPECT_EQ(CurrentPlaceTool(doc), nullptr);
    EXPECT_EQ(app->GetValue(AppKey("SelectedTool")), before);
    // Each placement undoes on its own.
    doc->UndoCommand();
    EXPECT_EQ(Elements(), elements + 1);
    doc->UndoCommand();
    EXPECT_EQ(Elements(), elements);
}

// A chosen file that gives no artwork is reported with its name (error 14
// in the placing context) and skipped; with none left the import ends
// without a tool and places nothing.
TEST_F(DocWindowServices, AnImportOfFilesThatGiveNothingReportsEachAndPlacesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::ofstream(dir / "broken.tif", std::ios::binary) << std::string("II*\0garbage", 11);
    OPtr<MList> files(NewMList(classid::kFileChannel));
    OPtr<IWFile> file = NewIWFile((dir / "broken.tif").string(), nullptr);
    OPtr<FileChannel> channel(NewFileChannel(file.get()));
    files->Append(channel.get());
    Object* before = app->GetValue(AppKey("CurrentTool"));
    ClearPendingErrors();
    const int32_t elements = Elements();
    try {
        OPtr<PlaceTool> tool = NewPlaceTool(files.get());
        ADD_FAILURE() << "a tool without files";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0) << "a silent cancel";
    }
    ASSERT_EQ(PendingErrorCount(), 1) << "the file is reported";
    const PendingError error = PendingErrorAt(0);
    EXPECT_EQ(error.code, kErrNothingToPlace);
    EXPECT_EQ(error.word, kPlaceFileErrorContext);
    auto* name = dynamic_cast<MString*>(error.context);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "broken.tif");
    ClearPendingErrors();
    EXPECT_EQ(Elements(), elements);
    EXPECT_EQ(app->GetValue(AppKey("CurrentTool")), before);
    EXPECT_FALSE(app->GetBool(AppKey("WeArePlacingFile")));
}

TEST_F(DocWindowServices, TheRightButtonOpensTheSelectionsContextMenu) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_GE(ContextMenuUseCount(), 1) << "the window loaded the context menus";
    const plat::Point p = PixelOf(FixedPoint{F(300), F(300)});
    plat::send(hwnd, plat::Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, plat::makeLparam(p.x, p.y));
    plat::send(hwnd, plat::Ev::ButtonUp, plat::VK_RBUTTON, 0, plat::makeLparam(p.x, p.y));
    EXPECT_EQ(gShown.count, 1);
    EXPECT_EQ(gShown.menu, ContextMenuOfKind(kContextNothing));
    // The context key does the same.
    plat::send(hwnd, plat::Ev::KeyUp, plat::VK_APPS, plat::VK_APPS, 0);
    EXPECT_EQ(gShown.count, 2);
}

TEST_F(DocWindowServices, WithoutATraceToolTheTraceTimerStops) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(DocumentViewTraceStep(view, 3));
    DocumentViewIdleStep(view);
    EXPECT_FALSE(DocumentViewTraceStep(nullptr, 4));
}

std::vector<plat::PrinterInfo> TwoPrinters() {
    return {{"Office_Laser", false}, {"PDF", true}};
}

TEST_F(DocWindowServices, AMissingPrinterIsReportedOnceAndTheChosenPrinterIsBound) {
    plat::setPrintersForTesting(&TwoPrinters);
    ASSERT_NO_FATAL_FAILURE(Open());
    const DocPrinterHooks& hooks = GetDocPrinterHooks();
    EXPECT_EQ(hooks.choosePrinter, &ChoosePrinterForDocument);
    EXPECT_EQ(hooks.checkFonts, &CheckDocumentFonts);
    EXPECT_EQ(hooks.refreshFontsPanel, &RefreshFontListsAndMenu);
    ASSERT_TRUE(hooks.linkCheckRunning && hooks.pluginCallActive);
    EXPECT_FALSE(hooks.linkCheckRunning());
    EXPECT_FALSE(hooks.pluginCallActive());
    Object* header = DocumentHeaderOf(doc);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetDocumentPrinterProperty(header), "PDF") << "opening bound the default printer";
    OPtr<MString> gone(NewMString("Gone,LPT1:"));
    static_cast<Fileable*>(static_cast<IWDocHeader*>(header)->GetPropDict())->Set(MNameIntern("winPrinter"), gone.get());

    // The choice dialog is stood in for here: it takes the first printer.
    static int choices = 0;
    choices = 0;
    DocPrinterHooks stub = hooks;
    stub.choosePrinter = [](DocMan* d, IWScrollView*) {
        ++choices;
        SetDocumentPrinterName("Office_Laser", DocumentHeaderOf(d));
        return true;
    };
    static int missing = 0;
    missing = 0;
    stub.missingPrinterAlert = [](const std::string& name) {
        EXPECT_EQ(name, "Gone");
        ++missing;
    };
    SetDocPrinterHooks(stub);
    int* dialogs = &choices;
    int* alertsShown = &missing;
    const int alerts = 0;
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    scroll->Activate(true);
    EXPECT_EQ(*alertsShown - alerts, 1) << "alert 20990 once";
    EXPECT_EQ(*dialogs, 1);
    EXPECT_EQ(GetDocumentPrinterProperty(header), "OFFICE_LASER");
    scroll->Activate(true);
    EXPECT_EQ(*alertsShown - alerts, 1) << "bound now: no second alert";
    EXPECT_EQ(*dialogs, 1);
    plat::setPrintersForTesting(nullptr);
}

// The square of an opened document has no serial number (the file carries
// none); each command's undo gives the document's bytes back, serial
// numbers and counter included, and so does undo after a redo.
TEST_F(DocWindowServices, UndoOfEachCommandGivesBackTheOpenedDocumentsBytes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* header = DocumentHeaderOf(doc);
    ASSERT_NE(header, nullptr);
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"nudge", [&] { view->NudgeSelection(F(10), 0); }},
        {"lock", [&] { RunLockCmd(doc, GetCommandName(30), true); }},
        {"group", [&] { RunGroupOrUngroup(doc, GetCommandName(30), true); }},
        {"clone", [&] { RunCloneCmd(doc, GetCommandName(30)); }},
        {"duplicate", [&] { RunDuplicateCmd(doc, GetCommandName(30)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectAll(doc, true);
        const std::vector<uint8_t> before = testing::WriteContainer("KVX4", header);
        const int32_t position = doc->GetCommandStack()->GetPosition();
        c.run();
        ASSERT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command ran";
        const std::vector<uint8_t> after = testing::WriteContainer("KVX4", header);
        EXPECT_NE(after, before);
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undo restores the document's bytes";
        doc->RedoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), after) << "redo gives the done state's bytes";
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), before) << "undone again after a redo";
    }
    EXPECT_EQ(*alertsSeen, 0) << "no error was shown";
}

// View > Pages through the frame's command message: Add Page and Duplicate
// Page each add one page beside the first without overlapping it (the
// duplicate with a copy of the path on the page, inside the
// fifth-of-the-pasteboard square on the page's corner and the visible
// area), Delete Page removes the current page with the path on it; every
// command is one undoable step whose undo and redo give back the
// document's bytes and its pages in their order.
TEST_F(DocWindowServices, ThePagesMenuAddsDeletesAndDuplicatesPagesAsOneUndoableStep) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* header = DocumentHeaderOf(doc);
    ASSERT_NE(header, nullptr);
    Object* first = doc->GetPageList()->At(0);
    ASSERT_EQ(doc->GetValue("CurrentPage"), first);
    const FixedRect firstRect = PageGetRect(first);
    OPtr<Path> onPage(
        NewRectPath(FixedRect{firstRect.x0 + F(10), firstRect.y0 + F(10), firstRect.x0 + F(50), firstRect.y0 + F(50)}));
    onPage->AddTo(doc->GetDefaultLayer(), kAppendIndex);
    // Zoomed out on the page so that the visible area holds several pages.
    view->GetAideLink()->ZoomAtPoint(
        F(0.1), FixedPoint{(firstRect.x0 + firstRect.x1) / 2, (firstRect.y0 + firstRect.y1) / 2});
    auto pageOrder = [&] {
        std::vector<Object*> order;
        for (int32_t i = 0; i < doc->GetPageList()->Count(); ++i)
            order.push_back(doc->GetPageList()->At(i));
        return order;
    };
    // The page list is kept in reading order: the new page is found by
    // identity.
    auto newPage = [&](Object* old) -> Object* {
        for (Object* page : pageOrder())
            if (page != old)
                return page;
        return nullptr;
    };
    auto command = [&](int32_t id) { plat::send(frame, plat::Ev::Command, uint32_t(id), uint32_t(id), 0); };

    // The only page is never deleted.
    const std::vector<uint8_t> one = testing::WriteContainer("KVX4", header);
    const int32_t start = doc->GetCommandStack()->GetPosition();
    command(707);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), start);
    EXPECT_EQ(testing::WriteContainer("KVX4", header), one);

    FixedRect visible;
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    const Fixed side = (kPasteboardMax - kPasteboardMin) / 5;
    struct Case {
        const char* what;
        int32_t id;
        int32_t elements;  // on the default layer afterwards
        bool nearTheCorner;
    } cases[] = {
        {"add", 706, 2, false},
        {"duplicate", 708, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t position = doc->GetCommandStack()->GetPosition();
        command(c.id);
        ASSERT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command ran";
        ASSERT_EQ(doc->GetPageList()->Count(), 2);
        Object* added = newPage(first);
        ASSERT_NE(added, nullptr);
        const std::vector<Object*> order = pageOrder();
        EXPECT_EQ(doc->GetValue("CurrentPage"), added) << "the new page is current";
        const FixedRect rect = PageGetRect(added);
        EXPECT_EQ(rect.x1 - rect.x0, firstRect.x1 - firstRect.x0);
        EXPECT_EQ(rect.y1 - rect.y0, firstRect.y1 - firstRect.y0);
        EXPECT_EQ(GetTagInt(added, tag::kPageKind), GetTagInt(first, tag::kPageKind));
        EXPECT_TRUE(rect.x0 >= firstRect.x1 || rect.x1 <= firstRect.x0 || rect.y0 >= firstRect.y1 ||
                    rect.y1 <= firstRect.y0)
            << "beside the first page";
        if (c.nearTheCorner) {
            EXPECT_GE(rect.x0, std::max(firstRect.x0, visible.x0));
            EXPECT_GE(rect.y0, std::max(firstRect.y0, visible.y0));
            EXPECT_LE(rect.x1, std::min(firstRect.x0 + side, visible.x1));
            EXPECT_LE(rect.y1, std::min(firstRect.y0 + side, visible.y1));
        }
        EXPECT_EQ(Elements(), c.elements);
        const std::vector<uint8_t> after = testing::WriteContainer("KVX4", header);
        EXPECT_NE(after, one);
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), one) << "undo restores the document's bytes";
        EXPECT_EQ(pageOrder(), std::vector<Object*>{first});
        doc->RedoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), after) << "redo gives the done state's bytes";
        EXPECT_EQ(pageOrder(), order);
        doc->UndoCommand();
        EXPECT_EQ(testing::WriteContainer("KVX4", header), one) << "undone again after a redo";
    }

    // Delete Page takes the current page and the path on it; the other page
    // becomes current.
    command(706);
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    Object* second = newPage(first);
    const std::vector<Object*> two = pageOrder();
    doc->SetValue("CurrentPage", first);
    const std::vector<uint8_t> twoBytes = testing::WriteContainer("KVX4", header);
    const int32_t position = doc->GetCommandStack()->GetPosition();
    command(707);
    ASSERT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command ran";
    EXPECT_EQ(pageOrder(), std::vector<Object*>{second});
    EXPECT_EQ(doc->GetValue("CurrentPage"), second);
    EXPECT_EQ(Elements(), 1) << "the path went with its page";
    const std::vector<uint8_t> deleted = testing::WriteContainer("KVX4", header);
    doc->UndoCommand();
    EXPECT_EQ(testing::WriteContainer("KVX4", header), twoBytes) << "undo restores the document's bytes";
    EXPECT_EQ(pageOrder(), two) << "and the pages in their order";
    EXPECT_EQ(Elements(), 2);
    doc->RedoCommand();
    EXPECT_EQ(testing::WriteContainer("KVX4", header), deleted);
    doc->UndoCommand();
    EXPECT_EQ(testing::WriteContainer("KVX4", header), twoBytes);
    EXPECT_EQ(*alertsSeen, 0) << "no error was shown";
    EXPECT_EQ(PendingErrorCount(), 0);
}

int gFontWalks = 0;

// The frame's font-change message has the font-name list made again at the
// document window's next activation; activations alone keep it.
TEST_F(DocWindowServices, AFontChangeHasTheFontNameListMadeAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    gFontWalks = 0;
    SetFontNameSources(
        [] {
            ++gFontWalks;
            return std::vector<std::string>{"Alpha"};
        },
        nullptr);
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_NE(scroll, nullptr);
    scroll->Activate(true);
    EXPECT_EQ(gFontWalks, 1) << "new sources: made again";
    scroll->Activate(true);
    scroll->Activate(true);
    EXPECT_EQ(gFontWalks, 1) << "the same printer and fonts: kept";
    plat::send(frame, plat::Ev::FontChange, 0, 0, 0);
    scroll->Activate(true);
    EXPECT_EQ(gFontWalks, 2) << "the installed fonts changed";
    ASSERT_NE(GetFontNameList(), nullptr);
    EXPECT_EQ(GetFontNameList()->Count(), 1);
    SetFontNameSources(nullptr, nullptr);
}

}  // namespace iw::docwindowservices_test

namespace iw::docwindowservices_test {

// The page tool's pointer: the cursor it shows over each handle and turn
// zone of a selected page and while pages are dragged with Alt or Ctrl,
// the rulers' marks, and the tracking display's texts of a drag.
class PageToolPointer : public DocWindowServices {
protected:
    void SetUpPage() {
        ASSERT_NO_FATAL_FAILURE(Open());
        page = doc->GetPageList()->At(0);
        rect = PageGetRect(page);
        const FixedRect around{rect.x0 - F(60), rect.y0 - F(60), rect.x1 + F(60), rect.y1 + F(60)};
        FixedPoint middle{};
        FixedRectCenter(around, middle);
        view->GetAideLink()->ZoomAtPoint(view->GetAideLink()->ZoomForRect(around), middle);
        Paint();
        pixel = view->GetPixelSize();
        // The page tool chosen as the toolbox chooses it.
        SetSelectedTool(GetPageTool());
        doc->SetValue("CurrentTool", GetPageTool());
        doc->SetValue("ActiveTool", GetPageTool());
        GetPageTool()->ClearPageSelection();
    }
    void TearDown() override {
        for (uint32_t vk : {plat::VK_SHIFT, plat::VK_MENU, plat::VK_CONTROL})
            plat::testing::setAsyncKey(vk, false);
        if (doc) {
            doc->SetValue("CurrentTool", nullptr);
            doc->SetValue("ActiveTool", nullptr);
            SetSelectedTool(SharedPointerTool());
        }
        DocWindowServices::TearDown();
    }
    void Send(plat::Ev kind, FixedPoint at, bool button) {
        const plat::Point px = PixelOf(at);
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : uint32_t{plat::VK_LBUTTON},
                   button && kind != plat::Ev::ButtonUp ? uint32_t{plat::MK_LBUTTON} : 0u,
                   plat::makeLparam(px.x, px.y));
    }
    void Hover(FixedPoint at) { Send(plat::Ev::MouseMove, at, false); }
    plat::CursorId Shown(const char* name) const {
        return LoadCursorResource(GetProgramModule(), plat::ResId(name));
    }
    TrkDispAide* Display() const {
        auto* display = dynamic_cast<TrkDisp*>(window->GetValue(MNameIntern("TrackDisplay")));
        return display ? display->GetTrackAide() : nullptr;
    }
    Object* page = nullptr;
    FixedRect rect{};
    Fixed pixel = kFixedOne;
};

// Numbers of a display text, in order ("dX: -12.5  dY: 3" gives -12.5, 3).
std::vector<double> NumbersIn(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '.') && p[1] >= '0' && p[1] <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

TEST_F(PageToolPointer, TheCursorOverEachHandleAndTurnZoneOfASelectedPage) {
    ASSERT_NO_FATAL_FAILURE(SetUpPage());
    PageTool* tool = GetPageTool();
    for (int16_t i = 0; i < PageTool::kCursorCount; ++i)
        ASSERT_NE(tool->GetNamedCursor(i), nullptr) << PageTool::CursorName(i) << " is a cursor resource";
    EXPECT_EQ(tool->GetDefaultCursor(), tool->GetNamedCursor(PageTool::kCursorPage));
    const FixedPoint centre{rect.x0 / 2 + rect.x1 / 2, rect.y0 / 2 + rect.y1 / 2};
    // Not selected yet: the handles are not there.
    Hover(FixedPoint{rect.x1, centre.y});
    EXPECT_EQ(plat::cursor(), Shown("PAGETOOL"));
    Send(plat::Ev::ButtonDown, centre, true);
    Send(plat::Ev::ButtonUp, centre, true);
    ASSERT_TRUE(tool->GetSelectedPages() && tool->GetSelectedPages()->Count() == 1);
    // Each handle and turn zone (two pick distances outside the edge) by
    // the code the hit test gives it.
    const Fixed out = 2 * 3 * pixel;
    const struct {
        FixedPoint at;
        int16_t code;
        const char* cursor;
    } rows[] = {
        {{rect.x0, rect.y0}, 8, "SCALEHNDD"},      {{rect.x0, rect.y1}, 5, "SCALEHNDU"},
        {{rect.x1, rect.y1}, 7, "SCALEHNDD"},      {{rect.x1, rect.y0}, 6, "SCALEHNDU"},
        {{rect.x0, centre.y}, 3, "SCALEHNDX"},     {{centre.x, rect.y1}, 1, "SCALEHNDY"},
        {{rect.x1, centre.y}, 4, "SCALEHNDX"},     {{centre.x, rect.y0}, 2, "SCALEHNDY"},
        {{rect.x0 - out, rect.y0 - out}, 16, "ROTATEHND6"}, {{rect.x0 - out, rect.y1 + out}, 13, "ROTATEHND8"},
        {{rect.x1 + out, rect.y1 + out}, 15, "ROTATEHND2"}, {{rect.x1 + out, rect.y0 - out}, 14, "ROTATEHND4"},
        {{rect.x0 - out, centre.y}, 11, "ROTATEHND7"},      {{centre.x, rect.y1 + out}, 9, "ROTATEHND1"},
        {{rect.x1 + out, centre.y}, 12, "ROTATEHND3"},      {{centre.x, rect.y0 - out}, 10, "ROTATEHND5"},
        {centre, 0, "PAGETOOL"},
        {{rect.x1 + F(40), centre.y}, 0, "PAGETOOL"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cursor);
        SCOPED_TRACE(row.code);
        Hover(row.at);
        EXPECT_EQ(plat::cursor(), Shown(row.cursor));
        EXPECT_EQ(tool->GetCursor(), tool->GetDefaultCursor()) << "the shown cursor is the default cursor";
        // A press there starts the drag of that handle.
        if (row.code != 0) {
            Send(plat::Ev::ButtonDown, row.at, true);
            EXPECT_EQ(tool->GetHandleCode(), row.code);
            EXPECT_EQ(tool->GetMode(), PageTool::kHandleDrag);
            Send(plat::Ev::ButtonUp, row.at, true);
        }
    }
    // While pages are dragged: Alt shows the copy cursor, Ctrl the move
    // without artwork, neither the page tool's; a handle drag keeps its
    // cursor.
    const struct {
        bool alt, ctrl;
        const char* cursor;
    } drags[] = {{false, false, "PAGETOOL"}, {true, false, "PAGEDUP"}, {false, true, "PAGEMOVEWITHOUT"},
                 {true, true, "PAGEDUP"}};
    int32_t step = 0;
    for (const auto& d : drags) {
        SCOPED_TRACE(d.cursor);
        Send(plat::Ev::ButtonDown, centre, true);
        ASSERT_EQ(tool->GetMode(), PageTool::kMovingPages);
        plat::testing::setAsyncKey(plat::VK_MENU, d.alt);
        plat::testing::setAsyncKey(plat::VK_CONTROL, d.ctrl);
        // (Each drag moves to another pixel, inside the dead zone.)
        ++step;
        Send(plat::Ev::MouseMove, FixedPoint{centre.x + step * pixel, centre.y - step * pixel}, true);
        EXPECT_EQ(plat::cursor(), Shown(d.cursor));
        plat::testing::setAsyncKey(plat::VK_MENU, false);
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        Send(plat::Ev::ButtonUp, centre, true);
    }
    Hover(FixedPoint{rect.x1, centre.y});
    Send(plat::Ev::ButtonDown, FixedPoint{rect.x1, centre.y}, true);
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    Send(plat::Ev::MouseMove, FixedPoint{rect.x1 + 3 * pixel, centre.y}, true);
    EXPECT_EQ(plat::cursor(), Shown("SCALEHNDX")) << "a handle drag keeps its cursor";
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    Send(plat::Ev::ButtonUp, FixedPoint{rect.x1 + 3 * pixel, centre.y}, true);
    doc->UndoCommand();
    // A page with a master page applied offers no handle.
    PageElem* element = doc->FindPageElem(page);
    ASSERT_NE(element, nullptr);
    element->SetMasterPage(page);
    Hover(FixedPoint{rect.x1, centre.y - pixel});
    EXPECT_EQ(plat::cursor(), Shown("PAGETOOL"));
    Send(plat::Ev::ButtonDown, FixedPoint{rect.x1, centre.y - pixel}, true);
    EXPECT_EQ(tool->GetHandleCode(), 0);
    EXPECT_NE(tool->GetMode(), PageTool::kHandleDrag);
    Send(plat::Ev::ButtonUp, FixedPoint{rect.x1, centre.y - pixel}, true);
    element->SetMasterPage(nullptr);
    EXPECT_EQ(*alertsSeen, 0);
}

TEST_F(PageToolPointer, TheRulersMarkThePointerAndTheExtentOfDraggedPages) {
    ASSERT_NO_FATAL_FAILURE(SetUpPage());
    window->SetBool(MNameIntern("ViewRulerFlag"), true);
    doc->SetValue("ChangedFlags", SharedYes());
    Paint();
    auto* rulers = dynamic_cast<RulerMgr*>(window->GetValue(MNameIntern("RulerMgr")));
    ASSERT_TRUE(rulers && rulers->RulersShown());
    RulerMgrAide* marks = rulers->GetRulerAide();
    ASSERT_NE(marks, nullptr);
    const FixedPoint centre{rect.x0 / 2 + rect.x1 / 2, rect.y0 / 2 + rect.y1 / 2};
    // Hovering: the marks follow the pointer.
    const FixedPoint hover{centre.x + F(10), centre.y - F(7)};
    Hover(hover);
    EXPECT_TRUE(marks->CursorMarksDrawn());
    EXPECT_NEAR(FixedToDouble(marks->GetCursorMark().x), FixedToDouble(hover.x), 1.5 * FixedToDouble(pixel));
    EXPECT_NEAR(FixedToDouble(marks->GetCursorMark().y), FixedToDouble(hover.y), 1.5 * FixedToDouble(pixel));
    EXPECT_EQ(marks->GetCursorMark().x, GetPageTool()->GetCurrentPoint().x);
    // Dragging the page: the rulers mark its moved extent.
    Send(plat::Ev::ButtonDown, centre, true);
    const FixedPoint to{centre.x - 30 * pixel, centre.y + 20 * pixel};
    Send(plat::Ev::MouseMove, to, true);
    ASSERT_EQ(GetPageTool()->GetMode(), PageTool::kMovingPages);
    EXPECT_TRUE(marks->RangeMarksDrawn());
    EXPECT_FALSE(marks->CursorMarksDrawn()) << "one kind of mark at a time";
    const Fixed dx = GetPageTool()->GetCurrentPoint().x - GetPageTool()->GetPressPoint().x;
    const Fixed dy = GetPageTool()->GetCurrentPoint().y - GetPageTool()->GetPressPoint().y;
    EXPECT_NEAR(FixedToDouble(dx), -30 * FixedToDouble(pixel), 1.5 * FixedToDouble(pixel));
    const FixedRect range = marks->GetRangeMark();
    EXPECT_EQ(range.x0, rect.x0 + dx);
    EXPECT_EQ(range.x1, rect.x1 + dx);
    EXPECT_EQ(range.y0, rect.y0 + dy);
    EXPECT_EQ(range.y1, rect.y1 + dy);
    // The release erases the marks.
    Send(plat::Ev::ButtonUp, to, true);
    EXPECT_FALSE(marks->RangeMarksDrawn());
    EXPECT_FALSE(marks->CursorMarksDrawn());
    EXPECT_EQ(PageGetRect(page).x0, rect.x0 + dx);
    doc->UndoCommand();
    EXPECT_EQ(*alertsSeen, 0);
}

TEST_F(PageToolPointer, TheTrackingDisplayShowsThePositionTheMoveAndTheNewSize) {
    ASSERT_NO_FATAL_FAILURE(SetUpPage());
    TrkDispAide* display = Display();
    ASSERT_NE(display, nullptr) << "every document window has a tracking display";
    const FixedPoint centre{rect.x0 / 2 + rect.x1 / 2, rect.y0 / 2 + rect.y1 / 2};
    auto* units = dynamic_cast<UnitHandler*>(doc->GetValue("Units"));
    const double ox = units ? FixedToDouble(units->GetOriginX()) : 0.0;
    const double oy = units ? FixedToDouble(units->GetOriginY()) : 0.0;
    ASSERT_TRUE(!units || units->GetUnits() == kUnitPoints) << "the document is in points";
    // Hovering shows the position alone.
    Hover(centre);
    std::vector<double> pos = NumbersIn(display->GetPositionText());
    ASSERT_EQ(pos.size(), 2u) << display->GetPositionText();
    EXPECT_NEAR(pos[0], FixedToDouble(GetPageTool()->GetCurrentPoint().x) - ox, 0.01);
    EXPECT_NEAR(pos[1], FixedToDouble(GetPageTool()->GetCurrentPoint().y) - oy, 0.01);
    // A page drag: the offset, its length and its angle.
    Send(plat::Ev::ButtonDown, centre, true);
    const FixedPoint to{centre.x + 30 * pixel, centre.y + 40 * pixel};
    Send(plat::Ev::MouseMove, to, true);
    const double dx = FixedToDouble(GetPageTool()->GetCurrentPoint().x - GetPageTool()->GetPressPoint().x);
    const double dy = FixedToDouble(GetPageTool()->GetCurrentPoint().y - GetPageTool()->GetPressPoint().y);
    ASSERT_GT(dx, 0.0);
    std::vector<double> move = NumbersIn(display->GetStatusText());
    ASSERT_EQ(move.size(), 4u) << display->GetStatusText();
    EXPECT_NEAR(move[0], dx, 0.01);
    EXPECT_NEAR(move[1], dy, 0.01);
    EXPECT_NEAR(move[2], std::hypot(dx, dy), 0.01);
    EXPECT_NEAR(move[3], std::atan2(dy, dx) * 180.0 / std::numbers::pi, 0.01);
    Send(plat::Ev::ButtonUp, to, true);
    doc->UndoCommand();
    // A handle drag: the new width and height.
    const FixedPoint right{rect.x1, centre.y};
    Send(plat::Ev::ButtonDown, right, true);
    ASSERT_EQ(GetPageTool()->GetMode(), PageTool::kHandleDrag);
    Send(plat::Ev::MouseMove, FixedPoint{right.x + 50 * pixel, right.y}, true);
    const FixedRect pending = GetPageTool()->GetPendingRect();
    std::vector<double> size = NumbersIn(display->GetStatusText());
    ASSERT_EQ(size.size(), 2u) << display->GetStatusText();
    EXPECT_NEAR(size[0], FixedToDouble(pending.x1 - pending.x0), 0.01);
    EXPECT_NEAR(size[1], FixedToDouble(rect.y1 - rect.y0), 0.01);
    EXPECT_GT(size[0], FixedToDouble(rect.x1 - rect.x0) + 40 * FixedToDouble(pixel));
    Send(plat::Ev::ButtonUp, FixedPoint{right.x + 50 * pixel, right.y}, true);
    doc->UndoCommand();
    EXPECT_EQ(*alertsSeen, 0);
}

// The pencil with variable width reports its point with the current pen
// width while it draws, and the point alone while it hovers.
TEST_F(PageToolPointer, ThePencilsTrackingDisplayShowsThePointWithTheWidth) {
    ASSERT_NO_FATAL_FAILURE(SetUpPage());
    TrkDispAide* display = Display();
    ASSERT_NE(display, nullptr);
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "2.0");
    SetPrefByName("IWToolMaxWidth", "10.0");
    InkwrightTool* pencil = GetInkwrightTool();
    pencil->ReadOptions();
    SetSelectedTool(pencil);
    doc->SetValue("CurrentTool", pencil);
    doc->SetValue("ActiveTool", pencil);
    auto* units = dynamic_cast<UnitHandler*>(doc->GetValue("Units"));
    const double ox = units ? FixedToDouble(units->GetOriginX()) : 0.0;
    const double oy = units ? FixedToDouble(units->GetOriginY()) : 0.0;
    const FixedPoint from{rect.x0 + F(40), rect.y0 + F(40)};
    Send(plat::Ev::ButtonDown, from, true);
    FixedPoint at = from;
    for (int i = 1; i <= 10; ++i) {
        at = {from.x + 8 * i * pixel, from.y + 3 * i * pixel};
        Send(plat::Ev::MouseMove, at, true);
    }
    const std::vector<double> shown = NumbersIn(display->GetStatusText());
    ASSERT_EQ(shown.size(), 3u) << display->GetStatusText();
    EXPECT_NEAR(shown[0], FixedToDouble(pencil->GetCurrentPoint().x) - ox, 0.01);
    EXPECT_NEAR(shown[1], FixedToDouble(pencil->GetCurrentPoint().y) - oy, 0.01);
    EXPECT_NEAR(shown[2], FixedToDouble(pencil->CurrentWidth()), 0.01);
    EXPECT_GE(shown[2], 2.0) << "within the minimum and maximum widths";
    EXPECT_LE(shown[2], 10.0);
    Send(plat::Ev::ButtonUp, at, true);
    SetPrefByName("IWToolVariableWidth", "No");
    pencil->ReadOptions();
}

// A view without buffers inverts the outlines of dragged pages: each move
// takes the last outlines off before drawing the new ones, and the release
// takes the last ones off, so that no trail of outlines stays on the window.
TEST_F(PageToolPointer, ADragLeavesNoTrailOfPageOutlines) {
    ASSERT_NO_FATAL_FAILURE(SetUpPage());
    ASSERT_FALSE(GetPrefBool("BufferedDrawing")) << "the view inverts its feedback";
    PageTool* tool = GetPageTool();
    const FixedPoint centre{rect.x0 / 2 + rect.x1 / 2, rect.y0 / 2 + rect.y1 / 2};
    Send(plat::Ev::ButtonDown, centre, true);
    Send(plat::Ev::ButtonUp, centre, true);
    ASSERT_TRUE(tool->GetSelectedPages() && tool->GetSelectedPages()->Count() == 1);
    Paint();
    const fwtest::WindowPixels before = fwtest::SnapshotWindow(hwnd);
    const int32_t row = PixelOf(centre).y;
    // The window columns of the outline's left and right edges now.
    auto edges = [&] {
        const Fixed dx = tool->GetCurrentPoint().x - tool->GetPressPoint().x;
        return std::vector<int32_t>{PixelOf(FixedPoint{rect.x0 + dx, centre.y}).x,
                                    PixelOf(FixedPoint{rect.x1 + dx, centre.y}).x};
    };
    std::vector<int32_t> earlier;
    Send(plat::Ev::ButtonDown, centre, true);
    for (int32_t step : {12, 24, 36}) {
        SCOPED_TRACE(step);
        Send(plat::Ev::MouseMove, FixedPoint{centre.x + step * pixel, centre.y}, true);
        ASSERT_EQ(tool->GetMode(), PageTool::kMovingPages);
        const fwtest::WindowPixels now = fwtest::SnapshotWindow(hwnd);
        const std::vector<int32_t> shown = edges();
        for (int32_t x : shown)
            EXPECT_NE(now.pixel(x, row), before.pixel(x, row)) << "the outline's edge at column " << x << " is drawn";
        for (int32_t x : earlier) {
            if (std::find(shown.begin(), shown.end(), x) != shown.end())
                continue;
            EXPECT_EQ(now.pixel(x, row), before.pixel(x, row)) << "the earlier edge at column " << x << " is off";
        }
        earlier.insert(earlier.end(), shown.begin(), shown.end());
    }
    // Back at the press point and released: the page stays, and neither the
    // last outline nor an earlier one is left.
    Send(plat::Ev::MouseMove, centre, true);
    Send(plat::Ev::ButtonUp, centre, true);
    EXPECT_EQ(PageGetRect(page).x0, rect.x0) << "not moved";
    const fwtest::WindowPixels after = fwtest::SnapshotWindow(hwnd);
    for (int32_t x : earlier)
        EXPECT_EQ(after.pixel(x, row), before.pixel(x, row)) << "the edge at column " << x << " is off";
    EXPECT_TRUE(after == before) << "the window shows what it showed before the drag";
    EXPECT_EQ(*alertsSeen, 0);
}

// The reports of the tracking display on a window's board: the texts of
// the move, the name and the size, in points and after a unit change.
TEST_F(DocWindowServices, TheTrackingDisplayFormatsItsReports) {
    OPtr<BlackBoard> board(NewBlackBoard());
    board->SetParent(GetAppBoard());
    OPtr<TrkDisp> display(NewTrkDisp(board.get()));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->GetClassId(), 431);
    TrkDispAide* aide = display->GetTrackAide();
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(aide->GetClassId(), 432);
    display->ShowDragVector(F(3), F(4), 0, 0);
    EXPECT_EQ(NumbersIn(aide->GetStatusText()).size(), 4u) << aide->GetStatusText();
    EXPECT_NE(aide->GetStatusText().find("dX: 3  dY: 4  Distance: 5"), std::string::npos) << aide->GetStatusText();
    const struct {
        const char* name;
        const char* shown;
    } names[] = {{"Letter.iw10", "Letter"}, {"my.file.eps", "my.file"}, {"Untitled", "Untitled"}, {".hidden", ""}};
    for (const auto& n : names) {
        display->ShowName(n.name);
        EXPECT_EQ(aide->GetStatusText(), n.shown) << n.name;
    }
    display->ShowRect(F(72), F(144), F(36), F(7.5));
    EXPECT_EQ(aide->GetPositionText(), "X: 72  Y: 144");
    EXPECT_EQ(aide->GetStatusText(), "W: 36  H: 7.5");
    // After a change to millimetres the values are millimetres, without
    // unit letters.
    OPtr<UnitHandler> mm(NewObject<UnitHandler>());
    mm->SetUnits(kUnitMillimetres);
    aide->SetUnits(mm.get());
    display->ShowRect(F(72), 0, F(72), F(36));
    std::vector<double> v = NumbersIn(aide->GetPositionText() + " " + aide->GetStatusText());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], 25.4, 0.01);
    EXPECT_NEAR(v[2], 25.4, 0.01);
    EXPECT_NEAR(v[3], 12.7, 0.01);
    EXPECT_EQ(aide->GetStatusText().find("mm"), std::string::npos);
    display->Clear();
    EXPECT_EQ(aide->GetPositionText(), "");
    EXPECT_EQ(aide->GetStatusText(), "");

    // Seeded drags in points against hypot in double precision, to the
    // display's precision.
    aide->SetUnits(nullptr);
    std::mt19937 random(1775);
    std::uniform_real_distribution<double> coordinate(-16000.0, 16000.0);
    for (int i = 0; i < 200; ++i) {
        const double x = coordinate(random), y = coordinate(random), rx = coordinate(random) / 4,
                     ry = coordinate(random) / 4;
        display->ShowDragVector(F(x), F(y), F(rx), F(ry));
        const std::vector<double> shown = NumbersIn(aide->GetStatusText());
        ASSERT_GE(shown.size(), 3u) << aide->GetStatusText();
        const double dx = FixedToDouble(F(x) - F(rx)), dy = FixedToDouble(F(y) - F(ry));
        // Six significant digits: within half of the last one shown.
        auto within = [](double v) { return std::max(0.006, std::abs(v) * 5e-6); };
        const double length = std::hypot(dx, dy);
        EXPECT_NEAR(shown[0], dx, within(dx)) << aide->GetStatusText();
        EXPECT_NEAR(shown[1], dy, within(dy)) << aide->GetStatusText();
        EXPECT_NEAR(shown[2], length, within(length) + 0.001) << aide->GetStatusText();
    }
}

}  // namespace iw::docwindowservices_test

namespace iw::docwindowservices_test {

// A drag out of a ruler, or out of the origin box, draws its lines inverted
// in an unbuffered window: each move takes the lines off where they were
// before drawing them at the new point, and the release takes them off, so
// that the window then equals a full paint. The lines once stayed wherever
// the pointer had been until the next full redraw. A buffered window
// restores what its layer held instead.
TEST_F(DocWindowServices, RulerDragsLeaveNoLinesBehind) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    const FixedRect pageRect = PageGetRect(doc->GetPageList()->At(0));
    const struct {
        bool buffered;
        double zoom;
        RulerDrag tool;
        const char* label;
    } cases[] = {{false, 1.0, RulerDrag::kHorzGuide, "horizontal guide at 100 %"},
                 {false, 0.5, RulerDrag::kHorzGuide, "horizontal guide at 50 %"},
                 {false, 0.5, RulerDrag::kVertGuide, "vertical guide at 50 %"},
                 {false, 0.5, RulerDrag::kOrigin, "ruler origin at 50 %"},
                 {true, 0.5, RulerDrag::kHorzGuide, "buffered, horizontal guide at 50 %"},
                 {true, 0.5, RulerDrag::kOrigin, "buffered, ruler origin at 50 %"}};
    for (const auto& c : cases) {
        if (c.buffered != view->GetViewAide()->IsDoubleBuffered())
            SetPrefByName("BufferedDrawing", c.buffered ? "Yes" : "No");
        ASSERT_EQ(view->GetViewAide()->IsDoubleBuffered(), c.buffered) << c.label;
        view->GetAideLink()->ZoomAtPoint(F(c.zoom), FixedPoint{pageRect.x0 + F(150), pageRect.y0 + F(300)});
        Paint();
        FixedRect visible{};
        ASSERT_TRUE(view->GetVisibleDocRect(&visible));
        const FixedPoint a{pageRect.x0 + F(100), pageRect.y0 + F(250)};
        ClickInfo press;
        press.where = WindowPoint(FixedPoint{visible.x0 - F(5), visible.y1 + F(5)});
        ASSERT_TRUE(hooks.begin(scroll, c.tool, press)) << c.label;
        // Three stops, one of them twice, then the release at the last.
        const FixedPoint stops[] = {a, FixedPoint{a.x + F(40), a.y - F(60)}, FixedPoint{a.x + F(40), a.y - F(60)},
                                    FixedPoint{a.x + F(90), a.y + F(30)}};
        for (FixedPoint p : stops) {
            const FixedPoint w = WindowPoint(p);
            hooks.track(scroll, 1, w.x, w.y);
        }
        hooks.end(scroll, stops[3]);
        app->Broadcast(AppKey("AppIdle"), nullptr);
        const fwtest::WindowPixels after = fwtest::SnapshotWindow(hwnd);
        Paint();
        const fwtest::WindowPixels fresh = fwtest::SnapshotWindow(hwnd);
        int32_t changed = 0;
        for (int32_t y = 0; y < after.height; ++y)
            for (int32_t x = 0; x < after.width; ++x)
                changed += after.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(changed, 0) << c.label;
        doc->UndoCommand();
    }
    SetPrefByName("BufferedDrawing", "No");
}

}  // namespace iw::docwindowservices_test



namespace iw::docwindowservices_test {

// The rectangle tool chosen by its key in the document window, then a drag
// in the window: one rectangle, named by its command, that one undo takes
// back; the key "v" brings the pointer back.
TEST_F(DocWindowServices, TheRKeyChoosesTheRectangleToolAndADragDrawsOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Paint();
    const int16_t before = doc->GetDefaultLayer()->GetCount();
    plat::send(hwnd, plat::Ev::Char, 'r', 'r', 1);
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), GetToolForCommand(623));
    auto mouse = [&](plat::Ev kind, FixedPoint at) {
        const plat::Point px = PixelOf(at);
        const uint32_t keys = kind == plat::Ev::ButtonUp ? 0u : uint32_t{plat::MK_LBUTTON};
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : uint32_t{plat::VK_LBUTTON}, keys,
                   plat::makeLparam(px.x, px.y));
    };
    const FixedPoint from{kCentre.x - F(40), kCentre.y - F(20)}, to{kCentre.x + F(40), kCentre.y + F(20)};
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    mouse(plat::Ev::ButtonDown, from);
    mouse(plat::Ev::MouseMove, FixedPoint{kCentre.x, kCentre.y});
    mouse(plat::Ev::MouseMove, to);
    plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
    mouse(plat::Ev::ButtonUp, to);
    ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), before + 1);
    Element* made = doc->GetDefaultLayer()->GetElem(before);
    EXPECT_TRUE(made->IsKindOf(classid::kRectFigure));
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), CommandName(2));
    doc->UndoCommand();
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), before);
    plat::send(hwnd, plat::Ev::Char, 'v', 'v', 1);
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), SharedPointerTool());
}

// The page tool is a pointer tool; a turn zone beside an edge's middle
// turns the page about its centre only once the drag passes 15 pixels.
TEST(PageToolTurnZones, TheMiddleTurnZonesTurnAboutTheCentrePastFifteenPixels) {
    EXPECT_TRUE(GetPageTool()->IsKindOf(classid::kPointerTool));
    const Fixed d = F(15);  // 15 pixels at a pixel size of one unit
    const FixedRect wide{0, 0, F(200), F(100)};
    const FixedRect turned{F(50), F(-50), F(150), F(150)};
    struct Case {
        const char* name;
        int16_t code;
        Fixed dx, dy;
        FixedRect expected;
    } cases[] = {
        {"top middle, 16 px sideways", 9, F(16), 0, turned},
        {"top middle, 16 px the other way", 9, F(-16), 0, turned},
        {"top middle, 14 px: no turn", 9, F(14), 0, wide},
        {"top middle, exactly 15 px: no turn", 9, F(15), 0, wide},
        {"bottom middle, 20 px", 10, F(20), F(3), turned},
        {"side middle, 16 px up", 11, 0, F(16), turned},
        {"side middle, 16 px sideways: no turn", 12, F(16), 0, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedRect r = PageTool::ApplyHandleDrag(true, wide, c.code, c.dx, c.dy, 0, d);
        EXPECT_EQ(std::tie(r.x0, r.y0, r.x1, r.y1), std::tie(c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1));
    }
}

// An Alt double-click with the page tool opens the page-size dialog when
// the track is over: 25005 with pages selected, 25004 without; a plain
// double-click or an Alt click opens nothing.
TEST_F(DocWindowServices, AnAltDoubleClickWithThePageToolOpensThePageSizeDialog) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* page = doc->GetPageList()->At(0);
    const FixedRect rect = PageGetRect(page);
    static std::vector<int32_t> opened;
    opened.clear();
    const PageSizeDialogHook saved = GetPageSizeDialogHook();
    SetPageSizeDialogHook([](DocMan*, int32_t id) { opened.push_back(id); });
    PageTool* tool = GetPageTool();
    const FixedPoint onPage{rect.x0 / 2 + rect.x1 / 2, rect.y0 / 2 + rect.y1 / 2};
    const FixedPoint offPage{rect.x0 - F(500), rect.y0 - F(500)};
    struct Case {
        const char* name;
        FixedPoint at;
        uint16_t modifiers;
        int16_t clicks;
        std::vector<int32_t> expected;
    } cases[] = {
        {"Alt double-click on a page", onPage, kModAlt, 2, {kPageSizeDialogSelected}},
        {"Alt double-click off the pages", offPage, kModAlt, 2, {kPageSizeDialogCurrent}},
        {"double-click without Alt", onPage, 0, 2, {}},
        {"Alt single click", onPage, kModAlt, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        tool->ClearPageSelection();
        tool->TrackBegin(doc, view, c.at, c.modifiers, c.clicks);
        EXPECT_EQ(tool->GetOpenPageSetup(), c.clicks >= 2 && (c.modifiers & kModAlt));
        tool->TrackEnd(doc, uint16_t{c.modifiers});
        tool->TrackCleanup();
        EXPECT_EQ(opened, c.expected);
        EXPECT_FALSE(tool->GetOpenPageSetup()) << "the dialog opens once";
    }
    SetPageSizeDialogHook(saved);
    tool->ClearPageSelection();
}


// The page tool's edge cases on two pages side by side: a lone selected
// page ending within the snap distance of its neighbour abuts it (Shift
// keeps the larger axis), a move onto the neighbour is a no-op without a
// command; a page resized below 9 pt is committed at 9 pt; with all pages
// selected Delete keeps the current page (else the first selected) and
// makes the first survivor current.
TEST_F(DocWindowServices, ThePageToolFitsMovesResizesToNinePointsAndKeepsAPageOnDelete) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* first = doc->GetPageList()->At(0);
    const FixedRect firstRect = PageGetRect(first);
    FixedRect area{firstRect.x0, firstRect.y0, firstRect.x1 + (firstRect.x1 - firstRect.x0) * 3, firstRect.y1};
    ASSERT_NO_THROW(AddPagesCmd(doc, GetCommandName(83), 1, 0, F(300), F(200), 0, false, &area, nullptr));
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    Object* second = doc->GetPageList()->At(0) == first ? doc->GetPageList()->At(1) : doc->GetPageList()->At(0);
    const FixedRect secondRect = PageGetRect(second);
    Object* left = secondRect.x0 < firstRect.x0 ? second : first;
    Object* right = left == first ? second : first;
    const FixedRect leftRect = PageGetRect(left), rightRect = PageGetRect(right);
    ASSERT_GE(rightRect.x0, leftRect.x1) << "the pages stand side by side";
    ASSERT_TRUE(rightRect.y0 < leftRect.y1 && leftRect.y0 < rightRect.y1) << "their vertical extents overlap";
    const Fixed gap = rightRect.x0 - leftRect.x1;
    PageTool* tool = GetPageTool();
    SetSelectedTool(tool);
    doc->SetValue("CurrentTool", tool);
    doc->SetValue("ActiveTool", tool);
    CommandStack* stack = doc->GetCommandStack();
    ASSERT_NE(stack, nullptr);

    // Moves of the right page towards the left one (snap distance 5 units).
    tool->SetSnapTolerance(F(5));
    struct Move {
        const char* name;
        Fixed dx, dy;
        bool shift;
        bool moves;
        Fixed x0, y0;  // expected, relative to the left page's right edge and the right page's y0
    } moves[] = {
        {"2 units short: abuts", -(gap - F(2)), 0, false, true, 0, 0},
        {"4 units short: abuts", -(gap - F(4)), F(1), false, true, 0, F(1)},
        {"8 units short: stays 8 away", -(gap - F(8)), 0, false, true, F(8), 0},
        {"2 units short, 3 up with Shift: one axis", -(gap - F(2)), F(3), true, true, 0, 0},
        {"10 units into the neighbour: no-op", -(gap + F(10)), 0, false, false, gap, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        tool->SelectPages({right});
        doc->SetModified(false);
        plat::testing::setAsyncKey(plat::VK_SHIFT, m.shift);
        tool->MoveSelectedPages(doc, m.dx, m.dy);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        const FixedRect now = PageGetRect(right);
        EXPECT_EQ(now.x0 - leftRect.x1, m.x0);
        EXPECT_EQ(now.y0 - rightRect.y0, m.y0);
        EXPECT_EQ(now.x1 - now.x0, rightRect.x1 - rightRect.x0) << "the size stays";
        EXPECT_EQ(doc->IsModified(), m.moves) << "a move is a command, a no-op none";
        if (m.moves)
            doc->UndoCommand();
        EXPECT_EQ(PageGetRect(right).x0, rightRect.x0);
    }

    // The right edge's handle dragged to 2 units from the left edge: the
    // page is committed 9 pt wide.
    const FixedRect both{leftRect.x0 - F(72), std::min(leftRect.y0, rightRect.y0) - F(72), rightRect.x1 + F(72),
                         std::max(leftRect.y1, rightRect.y1) + F(72)};
    FixedPoint middle{};
    FixedRectCenter(both, middle);
    view->GetAideLink()->ZoomAtPoint(view->GetAideLink()->ZoomForRect(both), middle);
    Paint();
    tool->SelectPages({right});
    const FixedPoint rightMiddle{rightRect.x1, rightRect.y0 / 2 + rightRect.y1 / 2};
    tool->TrackBegin(doc, view, rightMiddle, 0, 1);
    ASSERT_EQ(tool->GetMode(), PageTool::kHandleDrag);
    tool->TrackMove(doc, FixedPoint{rightRect.x0 + F(2), rightMiddle.y}, 0);
    tool->TrackEnd(doc, uint16_t{0});
    tool->TrackCleanup();
    const FixedRect narrow = PageGetRect(right);
    EXPECT_EQ(narrow.x0, rightRect.x0);
    EXPECT_EQ(narrow.x1 - narrow.x0, F(9)) << "raised to 9 pt";
    EXPECT_EQ(narrow.y1 - narrow.y0, rightRect.y1 - rightRect.y0);
    doc->UndoCommand();
    EXPECT_EQ(PageGetRect(right).x1, rightRect.x1);

    // Delete with every page selected keeps one.
    struct Delete {
        const char* name;
        Object* current;
        std::vector<Object*> selection;
        Object* kept;
    } deletes[] = {
        {"the current page stays", right, {left, right}, right},
        {"the other current page stays", left, {left, right}, left},
        {"no current page: the first selected stays", nullptr, {right, left}, right},
    };
    for (const Delete& d : deletes) {
        SCOPED_TRACE(d.name);
        doc->SetValue("CurrentPage", d.current);
        tool->SelectPages(d.selection);
        tool->DeleteSelectedPages(doc);
        ASSERT_EQ(doc->GetPageList()->Count(), 1);
        EXPECT_EQ(doc->GetPageList()->At(0), d.kept);
        EXPECT_EQ(doc->GetValue("CurrentPage"), d.kept) << "the survivor becomes current";
        doc->UndoCommand();
        ASSERT_EQ(doc->GetPageList()->Count(), 2);
    }
    // With a single page Delete does nothing.
    tool->SelectPages({left});
    tool->DeleteSelectedPages(doc);
    tool->SelectPages({right});
    tool->DeleteSelectedPages(doc);
    ASSERT_EQ(doc->GetPageList()->Count(), 1);
    Object* last = doc->GetPageList()->At(0);
    const int32_t commands = stack->Count();
    tool->SelectPages({last});
    tool->DeleteSelectedPages(doc);
    EXPECT_EQ(doc->GetPageList()->Count(), 1);
    EXPECT_EQ(stack->Count(), commands);
    tool->ClearPageSelection();
    doc->SetValue("CurrentTool", nullptr);
    doc->SetValue("ActiveTool", nullptr);
    SetSelectedTool(SharedPointerTool());
}


// The place tool's drag threshold, in pixels of the view: a drag of up to 5
// pixels is a click (natural size, lower-left corner at the release), a
// longer one fits the file into the rectangle keeping its 4 : 3; each
// placement is one command named by item 54.
TEST_F(DocWindowServices, ThePlaceToolsDragOfMoreThanFivePixelsFitsTheFile) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const fs::path path = dir / "four-by-three.tif";
    const std::vector<uint8_t> bytes = SolidTiff(40, 30, 0, 0, 255);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const Fixed p = view->GetPixelSize();
    ASSERT_GT(p, 0);
    const double px = FixedToDouble(p);
    struct Case {
        const char* name;
        int pixels;      // the drag along x from the press
        double width;    // of the placed image, in points
        double height;
        double x0;       // relative to the press
        double y1;       // the release, held to the file's 4 : 3 from the press
    } cases[] = {
        {"4 pixels: natural size at the release", 4, 40.0, 30.0, 4 * px, 3 * px},
        {"5 pixels: still a click", 5, 40.0, 30.0, 5 * px, 3.75 * px},
        {"6 pixels: fitted, proportions kept", 6, 6 * px, 4.5 * px, 0.0, 4.5 * px},
    };
    const FixedPoint press{F(150), F(160)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<MList> files(NewMList(classid::kFileChannel));
        OPtr<IWFile> file = NewIWFile(path.string(), nullptr);
        OPtr<FileChannel> channel(NewFileChannel(file.get()));
        files->Append(channel.get());
        ClearPendingErrors();
        OPtr<PlaceTool> tool = NewPlaceTool(files.get());
        ASSERT_EQ(tool->FileCount(), 1);
        const int32_t elements = Elements();
        const FixedPoint release{press.x + c.pixels * p, press.y};
        tool->TrackBegin(doc, view, press);
        tool->TrackMove(doc, release);
        tool->TrackEnd(doc);
        EXPECT_EQ(PendingErrorCount(), 0);
        ASSERT_EQ(Elements(), elements + 1);
        auto* placed = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(int16_t(elements)));
        ASSERT_NE(placed, nullptr);
        FixedRect box{};
        placed->GetBBox(0, &box);
        EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), c.width, 0.2);
        EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), c.height, 0.2);
        EXPECT_NEAR(FixedToDouble(box.x0 - press.x), c.x0, 0.2);
        EXPECT_NEAR(FixedToDouble(box.y1 - press.y), c.y1, 0.2);
        EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(kPlaceFileCommandItem));
        EXPECT_EQ(tool->FileCount(), 0);
        doc->UndoCommand();
        EXPECT_EQ(Elements(), elements);
    }
}

}  // namespace iw::docwindowservices_test
