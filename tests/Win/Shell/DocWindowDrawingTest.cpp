// Documents drawn in their windows: a native document written by the
// native writer and opened the way File > Open opens it shows its fills at
// the expected window pixels; zooming, scrolling and an undone command
// change those pixels as they should; a scrolled window equals a fresh
// direct paint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/ViewPixelSize.h"
#include "Core/Db/Command.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Framework/Alerts.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/View/ClipView.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Db/DocumentGrid.h"
#include "Core/Paint/ColorManagement.h"
#include "Win/Framework/DisplayColor.h"
#include "import/FileRecognition.h"
#include "Core/Render/DrawInfo.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/AppServices.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/VDict.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "text/composition/TextColumn.h"
#include "Win/View/TextPresenter.h"
#include "text/TextInPath.h"
#include "text/content/LineTable.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "tools/TextTool.h"
#include "Win/View/ScrollView.h"
#include "tools/DragGuideTool.h"
#include "tools/PointerTool.h"
#include "tools/ToolInstances.h"
#include "tools/Tool.h"
#include "Win/View/TrackFeedback.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "tests/support/WindowPixels.h"
#include "tests/support/ContainerBytes.h"
#include "import/EPSImport.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "Core/Object/UnitHandler.h"
#include "tools/OriginTool.h"
#include "Win/View/Rulers.h"
#include "Core/Props/VMpObj.h"

namespace iw::docwindowdrawing_test {

namespace fs = std::filesystem;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// The two fills: a red square below a blue rectangle that overlaps it.
constexpr FixedRect kRedRect{F(20), F(20), F(80), F(80)};
constexpr FixedRect kBlueRect{F(60), F(40), F(140), F(100)};
// The document point shown at the centre of the window.
constexpr FixedPoint kCentre{F(80), F(60)};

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
bool Bluish(uint32_t c) { return plat::blueOf(c) > 120 && plat::redOf(c) < 90 && plat::greenOf(c) < 90; }

// The smallest pixel rectangle holding every pixel the test accepts
// (right and bottom exclusive); empty when none does.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};
template <class Test>
PixelBox BoxOf(const fwtest::WindowPixels& img, Test test) {
    PixelBox box{img.width, img.height, 0, 0};
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (test(img.pixel(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

class DocWindowDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        cwd = fs::current_path();
        dir = apptest::MakeScratchSettings("iw-docdraw");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        // Any alert that opens is confirmed, so that a failure shows as a
        // failed expectation rather than a wait.
        alertsSeen = std::make_shared<int>(0);
        stopAlerts = std::make_shared<bool>(false);
        apptest::ConfirmAlertsUntil(alertsSeen, stopAlerts);
    }

    void TearDown() override {
        *stopAlerts = true;
        apptest::CloseApplication(started);
        fs::current_path(cwd);
        apptest::RemoveScratchSettings(dir);
    }

    static Path* FilledRect(const FixedRect& r, Color6* ink) {
        Path* path = NewRectPath(r);
        OPtr<BasicFill> fill(MakeBasicFill(ink));
        path->SetAttr(PropKey(Key::kFill), fill.get());
        return path;
    }

    // A native document holding the two fills on its default layer, written
    // by the writer registered for the native type; its path.
    // With secondPage, a second page placed beside the first and the
    // rulers shown.
    std::string WriteTwoRectangles(bool secondPage = false) {
        OPtr<IWDoc> doc(IWDoc::Create(nullptr, nullptr));
        doc->NewContent(false);
        auto* header = dynamic_cast<IWDocHeader*>(doc->GetRoot());
        auto* block = dynamic_cast<Block*>(header->GetBlock());
        Layer* layer = block->GetDefaultLayer();
        EXPECT_NE(layer, nullptr);
        // Saved with a preview view: the stored default word (4761) holds
        // the keyline bit, under which only outlines would show.
        header->shorts[IWDocHeader::kViewFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] & ~0x1);
        if (secondPage) {
            MList* pages = header->GetPageList();
            OPtr<VMpObj> second(NewPageRecord(3, 0, true, 0, 0));
            PlacePage(pages, second.get(), true, nullptr);
            pages->Append(second.get());
            ComputeBleedStrips(pages);
            header->shorts[IWDocHeader::kViewFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] | 0x4);
        }
        OPtr<Color6> red(Cmyk(0, 65535, 65535, 0));
        OPtr<Color6> blue(Cmyk(65535, 65535, 0, 0));
        OPtr<Path> a(FilledRect(kRedRect, red.get()));
        OPtr<Path> b(FilledRect(kBlueRect, blue.get()));
        a->AddTo(layer, kAppendIndex);
        b->AddTo(layer, kAppendIndex);
        const std::string path = (dir / "two.iw10").string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), header);
        return path;
    }

    // A new document written by the native writer as it stands: the view
    // flag word is the new header's.
    std::string WriteNewDocument() {
        OPtr<IWDoc> doc(IWDoc::Create(nullptr, nullptr));
        doc->NewContent(false);
        const std::string path = (dir / "new.iw10").string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), doc->GetRoot());
        return path;
    }

    // The view flag word as the file stores it: the header is the
    // container's last record, and the word is its field 33, at byte 102
    // (two version words, three object references, the style word, two
    // bytes, twelve 16.16 values, two 32-bit words, six 16.16 values and
    // four 16-bit words before it), read independently of the reader.
    static uint16_t StoredViewFlags(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The container follows the document's IPTC datasets: it starts at
        // the first four bytes followed by their complement.
        size_t start = 0;
        while (start + 8 <= bytes.size() &&
               !(bytes[start] == uint8_t(~bytes[start + 4]) && bytes[start + 1] == uint8_t(~bytes[start + 5]) &&
                 bytes[start + 2] == uint8_t(~bytes[start + 6]) && bytes[start + 3] == uint8_t(~bytes[start + 7])))
            ++start;
        const testing::ContainerTable t = testing::ReadContainerTable(bytes, start);
        EXPECT_EQ(t.objectClassIds.back(), classid::kIWDocHeader);
        const size_t recordSize = t.version >= 5 ? 119 : 115;
        EXPECT_GE(t.records.size(), recordSize);
        if (t.records.size() < recordSize)
            return 0;
        const size_t at = t.records.size() - recordSize + 102;
        return static_cast<uint16_t>((t.records[at] << 8) | t.records[at + 1]);
    }

    bool KeylineChecked() const {
        IWMenu* bar = GetCurrentMenuBar();
        MenuPathHit hit;
        if (!bar || !FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(311), 311, hit) || hit.position < 0)
            return false;
        return (plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) & plat::MF_CHECKED) != 0;
    }

    // Opens the file as File > Open does and finds its window and view.
    void OpenTwoRectangles() { OpenFile(WriteTwoRectangles()); }
    // The red square moves `by` units left through an exchange command, as
    // an edit does; the window is not drawn yet.
    void MoveRedSquareLeft(int by) {
        Layer* layer = doc->GetDefaultLayer();
        ASSERT_NE(layer, nullptr);
        auto* square = dynamic_cast<Path*>(layer->GetCount() > 0 ? layer->GetElem(0) : nullptr);
        ASSERT_NE(square, nullptr);
        OPtr<Path> moved;
        {
            CurrentDocContextScope scope(doc);
            moved = NewRectPath(FixedRect{kRedRect.x0 - F(by), kRedRect.y0, kRedRect.x1 - F(by), kRedRect.y1});
        }
        moved->SetAttr(PropKey(Key::kFill), square->GetAttr(PropKey(Key::kFill)));
        OPtr<MList> olds(NewMList(classid::kElement));
        olds->Append(square);
        OPtr<MList> news(NewMList());
        news->Append(moved.get());
        OPtr<ExchangeCmd> cmd(ExchangeCmd::Create(doc, GetCommandName(30), olds.get(), news.get()));
        doc->DoCommand(cmd.get());
    }
    // The file's data type is the one a file dialog's filter gives, when
    // given; the window gets the tests' size unless told to keep its own.
    void OpenFile(const std::string& path, MName* dataType = nullptr, bool keepSize = false) {
        OPtr<IWFile> file = OpenIWFileAtPath(path);
        ASSERT_TRUE(file);
        if (dataType)
            file->AccessDataType(&dataType, false);
        ASSERT_NO_THROW(aide->OpenFileIntoDocument(file.get()));
        ASSERT_EQ(*alertsSeen, 0);
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        ASSERT_TRUE(docs && docs->Count() == 1);
        auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
        doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
        ASSERT_NE(doc, nullptr);
        MList* windows = doc->GetWindowList();
        ASSERT_TRUE(windows && windows->Count() == 1);
        window = dynamic_cast<IWWindow*>(windows->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        if (!keepSize)
            plat::setPos(hwnd, 0, {0, 0, 420, 320}, plat::SWP_NOZORDER);
        view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetViewAide(), nullptr);
        clip = view->GetViewAide()->GetClipView();
        ASSERT_NE(clip, nullptr);
    }

    // Zoom z with the centre point in the middle of the clip view, then a
    // paint of the whole window.
    void ShowAt(double zoom) {
        view->GetAideLink()->ZoomAtPoint(F(zoom), kCentre);
        PaintAll();
    }
    void PaintAll() {
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        PaintPending();
    }
    void PaintPending() {
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
    }
    fwtest::WindowPixels Snapshot() const { return fwtest::SnapshotWindow(hwnd); }

    // The window pixel of a document point from the clip view's geometry:
    // its interior starts at the clip view's frame, which the test reads
    // through the view conversions, and one document unit is zoom pixels.
    void Expected(const FixedRect& r, PixelBox* out) const {
        FixedRect device{};
        view->GetViewAide()->ConvertRectTo(nullptr, r, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        out->left = FixedRoundWhole(device.x0) >> 16;
        out->right = FixedRoundWhole(device.x1) >> 16;
        out->top = height - (FixedRoundWhole(device.y1) >> 16);
        out->bottom = height - (FixedRoundWhole(device.y0) >> 16);
    }

    // Where two pictures differ, for the failure messages.
    static std::string ChangedBox(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b) {
        int32_t l = a.width, t = a.height, r = -1, btm = -1, n = 0;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), btm = std::max(btm, y), ++n;
                }
        return std::to_string(n) + " pixels in " + std::to_string(l) + "," + std::to_string(t) + " .. " +
               std::to_string(r) + "," + std::to_string(btm);
    }

    static void ExpectNear(const PixelBox& got, const PixelBox& want, const char* what) {
        EXPECT_NEAR(got.left, want.left, 1) << what;
        EXPECT_NEAR(got.right, want.right, 1) << what;
        EXPECT_NEAR(got.top, want.top, 1) << what;
        EXPECT_NEAR(got.bottom, want.bottom, 1) << what;
    }

    fs::path dir, cwd;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
    std::shared_ptr<int> alertsSeen;
    std::shared_ptr<bool> stopAlerts;
    DocMan* doc = nullptr;
    IWWindow* window = nullptr;
    plat::WindowId hwnd = 0;
    GrafView* view = nullptr;
    ClipView* clip = nullptr;
};

TEST_F(DocWindowDrawing, AnOpenedDocumentShowsItsFillsWhereTheViewPutsThem) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    // The view came from the installed services: a GrafView with its aide
    // inside the window's clip view, and it answers the editing helpers'
    // pixel size.
    EXPECT_EQ(clip->GetDocumentView(), view->GetViewAide());
    ShowAt(1.0);
    EXPECT_EQ(doc->GetValue("ActiveView"), view);
    EXPECT_EQ(ActiveViewPixelSize(doc), F(1));
    const fwtest::WindowPixels img = Snapshot();
    ASSERT_GT(img.width, 200);
    // The centre of the clip view shows the centre point.
    FixedRect interior;
    clip->GetInterior(&interior);
    EXPECT_NEAR(FixedToDouble(interior.x0 + interior.x1) / 2, 80.0, 1.0);
    EXPECT_NEAR(FixedToDouble(interior.y0 + interior.y1) / 2, 60.0, 1.0);
    // Red where only the square is, blue where the rectangle lies over it.
    PixelBox red, blue;
    Expected(kRedRect, &red);
    Expected(kBlueRect, &blue);
    EXPECT_EQ(red.Width(), 60);
    EXPECT_EQ(red.Height(), 60);
    EXPECT_TRUE(Reddish(img.pixel(red.left + 5, red.bottom - 5))) << std::hex << img.pixel(red.left + 5, red.bottom - 5);
    EXPECT_TRUE(Bluish(img.pixel(blue.left + 5, blue.bottom - 25))) << std::hex << img.pixel(blue.left + 5, blue.bottom - 25);
    EXPECT_TRUE(Bluish(img.pixel(blue.right - 5, blue.top + 5)));
    // The blue box covers the square's top right; the red pixels' box is the
    // square's, the blue pixels' the rectangle's.
    ExpectNear(BoxOf(img, Reddish), red, "red");
    ExpectNear(BoxOf(img, Bluish), blue, "blue");
    // Outside both: neither colour.
    const uint32_t outside = img.pixel(red.left - 10, red.bottom - 5);
    EXPECT_FALSE(Reddish(outside) || Bluish(outside));
}

TEST_F(DocWindowDrawing, ZoomingTo200PercentDoublesTheFills) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const PixelBox at100 = BoxOf(Snapshot(), Reddish);
    // One zoom step up from 100 % is 200 %, through the view's zoom table.
    view->ZoomTo(false, FixedRect{}, kCentre, 1);
    EXPECT_EQ(view->GetZoom(), F(2));
    EXPECT_EQ(view->GetPixelSize(), F(0.5));
    EXPECT_EQ(ActiveViewPixelSize(doc), F(0.5));
    PaintPending();
    const fwtest::WindowPixels img = Snapshot();
    const PixelBox at200 = BoxOf(img, Reddish);
    EXPECT_NEAR(at200.Width(), 2 * at100.Width(), 1);
    EXPECT_NEAR(at200.Height(), 2 * at100.Height(), 1);
    PixelBox red;
    Expected(kRedRect, &red);
    EXPECT_EQ(red.Width(), 120);
    ExpectNear(at200, red, "red at 200 %");
}

// From 400 % on, the pasteboard of a new document is wider than the 16.16
// range of device coordinates; the part of it in the window still draws at
// the new zoom. A red-only point at the centre: the red pixels' box is the
// square's part inside the clip view.
TEST_F(DocWindowDrawing, ZoomsWhoseDocumentFrameOutgrowsTheDeviceRangeDrawAtTheirZoom) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    FixedRect bounds;
    doc->GetBounds(&bounds);
    ASSERT_GT(FixedToDouble(bounds.x1 - bounds.x0) * 4, 32767.0) << "the pasteboard no longer outgrows the device range";
    constexpr FixedPoint kRedOnly{F(40), F(30)};
    for (double zoom : {2.0, 4.0, 8.0, 64.0, 256.0}) {
        view->GetAideLink()->ZoomAtPoint(F(zoom), kRedOnly);
        PaintAll();
        ASSERT_EQ(view->GetZoom(), F(zoom));
        FixedRect visible, shown;
        clip->GetInterior(&visible);
        ASSERT_TRUE(FixedRectIntersect(kRedRect, visible, shown));
        PixelBox red;
        Expected(shown, &red);
        const fwtest::WindowPixels img = Snapshot();
        ExpectNear(BoxOf(img, Reddish), red, ("red at " + std::to_string(zoom)).c_str());
        EXPECT_TRUE(Reddish(img.pixel((red.left + red.right) / 2, (red.top + red.bottom) / 2))) << zoom;
    }
}

TEST_F(DocWindowDrawing, AScrollStepMovesTheFillsByTheStepAndEqualsAFreshPaint) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const PixelBox before = BoxOf(Snapshot(), Reddish);
    FixedRect was;
    clip->GetInterior(&was);
    // One line right and one line down through the scroll bars.
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    scroll->HandleScrollBar(false, 1, 0);
    scroll->HandleScrollBar(true, 1, 0);
    PaintPending();
    const fwtest::WindowPixels scrolled = Snapshot();
    FixedRect now;
    clip->GetInterior(&now);
    const int32_t dx = FixedRoundWhole(now.x0 - was.x0) >> 16;
    const int32_t dy = FixedRoundWhole(now.y0 - was.y0) >> 16;
    EXPECT_GT(dx, 0);
    EXPECT_LT(dy, 0);
    const PixelBox after = BoxOf(scrolled, Reddish);
    EXPECT_EQ(after.left, before.left - dx);
    EXPECT_EQ(after.right, before.right - dx);
    EXPECT_EQ(after.top, before.top + dy);
    EXPECT_EQ(after.bottom, before.bottom + dy);
    // The moved pixels and the redrawn strips make the picture a full paint
    // makes at the new position.
    PaintAll();
    EXPECT_TRUE(Snapshot() == scrolled);
}

// The pasteboard's grey outside the document bounds in a picture's part.
int32_t GreyPixels(const fwtest::WindowPixels& img, const PixelBox& box) {
    int32_t n = 0;
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, img.height); ++y)
        for (int32_t x = std::max(box.left, 0); x < std::min(box.right, img.width); ++x) {
            const uint32_t c = img.pixel(x, y);
            n += plat::redOf(c) == 0xC0 && plat::greenOf(c) == 0xC0 && plat::blueOf(c) == 0xC0;
        }
    return n;
}

TEST_F(DocWindowDrawing, AnOpenedEpsFileHasItsPageWhereANewDocumentHasIt) {
    const std::string path = (dir / "shapes.eps").string();
    std::ofstream(path, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n%%EndComments\n"
                                             "newpath 20 20 moveto 150 20 lineto stroke\nshowpage\n%%EOF\n";
    // Chosen under the dialog's EPS filter.
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, MNameIntern("DataTypeEPS")));
    // The whole pasteboard, as every document has.
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    EXPECT_EQ(bounds.x0, kDefaultDocBounds.x0);
    EXPECT_EQ(bounds.y0, kDefaultDocBounds.y0);
    EXPECT_EQ(bounds.x1, kDefaultDocBounds.x1);
    EXPECT_EQ(bounds.y1, kDefaultDocBounds.y1);
    // The page centred on (1998, 1998) points, far from the pasteboard's
    // edges, the placed EPS at its bottom left.
    Object* page = doc->GetPageList()->At(0);
    const FixedRect p = PageGetRect(page);
    EXPECT_EQ(p.x0, F(1998) - (p.x1 - p.x0) / 2);
    EXPECT_EQ(p.y0, F(1998) - (p.y1 - p.y0) / 2);
    Element* eps = doc->AccessBlock()->GetDefaultLayer()->GetElem(0);
    ASSERT_NE(eps, nullptr);
    FixedRect box{};
    eps->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, p.x0);
    EXPECT_EQ(box.y0, p.y0);
    EXPECT_EQ(box.x1, p.x0 + F(300));
    EXPECT_EQ(box.y1, p.y0 + F(200));
    // The view scrolls over the document bounds.
    FixedRect frame{};
    clip->GetDocumentView()->GetFrame(&frame);
    EXPECT_EQ(frame.x0, bounds.x0);
    EXPECT_EQ(frame.x1, bounds.x1);
    // The page fitted in the window, and at 100 % the area one window below
    // and left of the page: white pasteboard, no grey.
    PaintAll();
    FixedRect interior{};
    clip->GetInterior(&interior);
    PixelBox shown;
    Expected(interior, &shown);
    EXPECT_EQ(GreyPixels(Snapshot(), shown), 0);
    view->GetAideLink()->ZoomAtPoint(F(1.0), FixedPoint{p.x0 - (interior.x1 - interior.x0), p.y0 - F(200)});
    PaintAll();
    clip->GetInterior(&interior);
    Expected(interior, &shown);
    EXPECT_EQ(GreyPixels(Snapshot(), shown), 0);
}

TEST_F(DocWindowDrawing, AnEpsFileOpenedByItsPathOpensWithThePlacedEps) {
    // As given on the command line or dropped on the window: no filter
    // names the format, the file keeps the provisional type, and the
    // catch-all reader finds the EPS reader by the extension.
    const std::string path = (dir / "shapes.eps").string();
    std::ofstream(path, std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n%%EndComments\n"
           "newpath 20 20 moveto 150 20 lineto 150 120 lineto 20 120 lineto closepath\n"
           "1 0 0 setrgbcolor fill\n"
           "newpath 100 60 moveto 280 60 lineto 280 180 lineto 100 180 lineto closepath\n"
           "0 0 1 setrgbcolor 4 setlinewidth stroke\nshowpage\n%%EOF\n";
    {
        OPtr<IWFile> file = OpenIWFileAtPath(path);
        ASSERT_TRUE(file);
        MName* key = nullptr;
        file->AccessDataType(&key, true);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key, DataTypeItem(kDataTypeProvisional));
    }
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    // The page where a new document has it, the placed EPS at its bottom
    // left with the file's bounding box.
    Object* page = doc->GetPageList()->At(0);
    const FixedRect p = PageGetRect(page);
    EXPECT_EQ(p.x0, F(1998) - (p.x1 - p.x0) / 2);
    EXPECT_EQ(p.y0, F(1998) - (p.y1 - p.y0) / 2);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 1);
    Element* eps = layer->GetElem(0);
    ASSERT_NE(ObjectCast<EPSImport>(eps), nullptr);
    FixedRect box{};
    eps->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, p.x0);
    EXPECT_EQ(box.y0, p.y0);
    EXPECT_EQ(box.x1, p.x0 + F(300));
    EXPECT_EQ(box.y1, p.y0 + F(200));
}

TEST_F(DocWindowDrawing, AMoveCommandAndItsUndoRepaintTheWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const fwtest::WindowPixels start = Snapshot();
    const PixelBox red = BoxOf(start, Reddish);
    ASSERT_NO_FATAL_FAILURE(MoveRedSquareLeft(30));
    // The idle pass draws what the command invalidated.
    app->Broadcast(AppKey("AppIdle"), nullptr);
    const fwtest::WindowPixels movedImg = Snapshot();
    const PixelBox redMoved = BoxOf(movedImg, Reddish);
    EXPECT_EQ(redMoved.left, red.left - 30);
    EXPECT_EQ(redMoved.top, red.top);
    EXPECT_FALSE(movedImg == start);
    doc->UndoCommand();
    app->Broadcast(AppKey("AppIdle"), nullptr);
    const fwtest::WindowPixels undone = Snapshot();
    EXPECT_TRUE(undone == start) << "selected " << (doc->GetSelection() ? doc->GetSelection()->Count() : -1)
                                 << " hilite " << (view->GetViewFlags() & kViewHiliteDrawn) << " moved "
                                 << (movedImg == start) << "; " << ChangedBox(start, undone);
    // Nothing was left for a paint to do.
    PaintAll();
    EXPECT_TRUE(Snapshot() == start);
}

// Revert shows the saved document at once: the window drops what the
// discarded change drew.
TEST_F(DocWindowDrawing, RevertRepaintsTheWindowWithTheSavedDocument) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const fwtest::WindowPixels saved = Snapshot();
    ASSERT_NO_FATAL_FAILURE(MoveRedSquareLeft(30));
    app->Broadcast(AppKey("AppIdle"), nullptr);
    ASSERT_FALSE(Snapshot() == saved);
    // The question is answered Yes (the button answering 6).
    *stopAlerts = true;
    auto asked = std::make_shared<int>(0);
    auto answered = std::make_shared<bool>(false);
    plat::testing::repeatUntil([asked, answered] {
        plat::WindowId alert = *answered ? 0 : GetOpenAlert();
        if (!alert)
            return *answered;
        ++*asked;
        plat::post(alert, plat::Ev::Command, plat::IDYES, plat::IDYES, 0);
        return true;
    });
    RevertCommand(doc);
    *answered = true;
    EXPECT_EQ(*asked, 1);
    EXPECT_FALSE(doc->IsModified());
    app->Broadcast(AppKey("AppIdle"), nullptr);
    const fwtest::WindowPixels reverted = Snapshot();
    EXPECT_TRUE(reverted == saved) << ChangedBox(saved, reverted);
    PaintAll();
    EXPECT_TRUE(Snapshot() == saved) << "a full paint shows the saved document";
}

// A document saved and closed opens again showing what it showed: the
// view's zoom and centre are saved in the file with it, so that the red
// square's corner is again as far from the middle of the window. (The
// window opens at its own size, which the view does not keep.)
TEST_F(DocWindowDrawing, ASavedDocumentOpensAgainWithTheViewItWasSavedWith) {
    const std::string path = WriteTwoRectangles();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    const auto cornerFromMiddle = [this] {
        PaintAll();
        const fwtest::WindowPixels shot = Snapshot();
        const PixelBox red = BoxOf(shot, Reddish);
        return std::pair{red.left - shot.width / 2, red.top - shot.height / 2};
    };
    const auto fitted = cornerFromMiddle();
    view->GetAideLink()->ZoomAtPoint(F(4), FixedPoint{F(30), F(70)});
    const auto zoomed = cornerFromMiddle();
    ASSERT_NE(zoomed, fitted);
    ASSERT_TRUE(doc->Save());
    window->Close();
    auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
    ASSERT_TRUE(docs && docs->Count() == 0);
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, nullptr, true));
    EXPECT_EQ(view->GetZoom(), F(4));
    const auto reopened = cornerFromMiddle();
    EXPECT_NEAR(reopened.first, zoomed.first, 2);
    EXPECT_NEAR(reopened.second, zoomed.second, 2);
}

// A document saved while its view showed its second page opens on that
// page: the first page is the current page of a freshly read document, and
// the view makes the page it shows current before anything is drawn, so
// that the rulers count from the second page's origin at once (they
// counted from the first page's, thousands of points off, until the first
// scroll).
TEST_F(DocWindowDrawing, AReopenedDocumentsRulersCountFromThePageItsSavedViewShows) {
    const std::string path = WriteTwoRectangles(true);
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() == 2);
    Object* first = pages->At(0);
    Object* second = pages->At(1);
    const FixedRect secondRect = PageGetRect(second);
    const FixedPoint secondCentre{(secondRect.x0 + secondRect.x1) / 2, (secondRect.y0 + secondRect.y1) / 2};
    ASSERT_EQ(doc->GetValue("CurrentPage"), first);
    // A zoom onto the second page makes it current at the next idle pass,
    // as a scroll onto it does.
    view->GetAideLink()->ZoomAtPoint(F(1), secondCentre);
    app->Broadcast(AppKey("AppIdle"), nullptr);
    EXPECT_EQ(doc->GetValue("CurrentPage"), second);
    ASSERT_TRUE(doc->Save());
    window->Close();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, nullptr, true));
    pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() == 2);
    second = pages->At(1);
    const FixedPoint origin = PageRulerOrigin(second);
    const FixedPoint firstOrigin = PageRulerOrigin(pages->At(0));
    ASSERT_TRUE(origin.x != firstOrigin.x || origin.y != firstOrigin.y);
    EXPECT_EQ(doc->GetValue("CurrentPage"), second);
    auto* units = dynamic_cast<UnitHandler*>(doc->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetOriginX(), origin.x);
    EXPECT_EQ(units->GetOriginY(), origin.y);
    // The window's rulers take that origin as their zero point.
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_TRUE(scroll && scroll->GetHorizontalRuler() && scroll->GetVerticalRuler());
    EXPECT_EQ(scroll->GetHorizontalRuler()->GetCell()->GetZeroPoint(), origin.x);
    EXPECT_EQ(scroll->GetVerticalRuler()->GetCell()->GetZeroPoint(), origin.y);
}

// View > Document Units: each item makes its unit the document's units,
// which the rulers count in, keeping the zero point; the item's text names
// that unit; and the last choice is the document's units after a save and
// a reopen.
TEST_F(DocWindowDrawing, TheDocumentUnitsMenuSetsTheUnitsTheRulersCountIn) {
    const std::string path = WriteTwoRectangles();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    window->SetBool(MNameIntern("ViewRulerFlag"), true);
    doc->SetValue("ChangedFlags", SharedYes());
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_TRUE(bar && bar->GetHMENU());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_TRUE(scroll && scroll->GetHorizontalRuler() && scroll->GetVerticalRuler());
    auto units = [&] { return dynamic_cast<UnitHandler*>(doc->GetValue("Units")); };
    ASSERT_NE(units(), nullptr);
    ASSERT_EQ(units()->GetUnits(), kUnitPoints);
    const Fixed originX = units()->GetOriginX();
    const Fixed originY = units()->GetOriginY();
    const struct {
        uint32_t id;
        const char* text;
        int16_t code;
    } items[] = {
        {718, "Pixels", kUnitWholePoints}, {719, "Centimeters", kUnitCentimetres},
        {720, "Picas", kUnitPicas},        {721, "Inches", kUnitInches},
        {722, "Inches (Decimal)", kUnitDecimalInches}, {800, "Kyu", kUnitKyu},
        {717, "Points", kUnitPoints},      {723, "Millimeters", kUnitMillimetres},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.text);
        std::string text = plat::menuString(bar->GetHMENU(), item.id, plat::MF_BYCOMMAND);
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        EXPECT_EQ(text, item.text);
        plat::send(frame, plat::Ev::Command, item.id, item.id, 0);
        ASSERT_NE(units(), nullptr);
        EXPECT_EQ(units()->GetUnits(), item.code);
        EXPECT_EQ(units()->GetOriginX(), originX) << "the zero point stays";
        EXPECT_EQ(units()->GetOriginY(), originY);
        EXPECT_EQ(scroll->GetHorizontalRuler()->GetCell()->GetUnit(), item.code);
        EXPECT_EQ(scroll->GetVerticalRuler()->GetCell()->GetUnit(), item.code);
    }
    ASSERT_TRUE(doc->Save());
    window->Close();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, nullptr, true));
    ASSERT_NE(units(), nullptr);
    EXPECT_EQ(units()->GetUnits(), kUnitMillimetres);
    window->SetBool(MNameIntern("ViewRulerFlag"), true);
    doc->SetValue("ChangedFlags", SharedYes());
    scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_TRUE(scroll && scroll->GetHorizontalRuler());
    EXPECT_EQ(scroll->GetHorizontalRuler()->GetCell()->GetUnit(), kUnitMillimetres);
}

// A new window takes its view flags from the named bits of the document's
// view flag word (keyline 0x1, rulers 0x4, tracking 0x800, web 0x8000; fast
// drawing in the option word), not from the word's low bits in order: the
// stored default word (4761, here without its keyline bit) has bit 3 set,
// which once opened every window in web view.
TEST_F(DocWindowDrawing, TheWindowsViewFlagsAreTheHeadersNamedBits) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    auto* header = dynamic_cast<IWDocHeader*>(doc->GetHeader());
    ASSERT_NE(header, nullptr);
    const auto word = static_cast<uint16_t>(header->shorts[IWDocHeader::kViewFlags]);
    ASSERT_EQ(word, 4760);
    const struct {
        int32_t index;
        uint16_t bit;
    } flags[] = {{0, 0x1}, {1, 0x4}, {2, 0x800}, {3, 0x8000}};
    for (const auto& f : flags)
        EXPECT_EQ(doc->GetViewFlag(view, f.index), (word & f.bit) != 0) << "flag " << f.index;
    EXPECT_EQ(view->GetDrawMode(), GrafView::DrawModeForFlags(false, doc->GetViewFlag(view, 4), false));
    EXPECT_NE(view->GetDrawMode(), kDrawWeb);
}

namespace iw::docwindowdrawing_test {

TEST_F(DocWindowDrawing, ABufferedViewShowsTheSameFillsAndScrollsLikeAFreshPaint) {
    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_TRUE(view->GetViewAide()->IsDoubleBuffered());
    const fwtest::WindowPixels img = Snapshot();
    PixelBox red, blue;
    Expected(kRedRect, &red);
    Expected(kBlueRect, &blue);
    ExpectNear(BoxOf(img, Reddish), red, "red");
    ExpectNear(BoxOf(img, Bluish), blue, "blue");
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    scroll->HandleScrollBar(false, 1, 0);
    PaintPending();
    const fwtest::WindowPixels scrolled = Snapshot();
    EXPECT_FALSE(scrolled == img);
    PaintAll();
    EXPECT_TRUE(Snapshot() == scrolled);
}

// Line scrolling down and back up at zooms whose pixel is not a whole
// number of document units: after every step the moved pixels and the
// redrawn strips equal a full paint at the same position, the document
// moved by whole pixels, and the steps back return to the first picture,
// in the preview and the anti-aliased modes.
TEST_F(DocWindowDrawing, LineScrollsAtFractionalZoomsEqualAFullPaint) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    const double zooms[] = {0.77, 0.66, 1.33, 0.5, 2.37, 3.14, 0.33, 1.0};
    const FixedPoint centres[] = {kCentre, {F(37.3), F(91.9)}, {F(-10.7), F(200.2)}};
    const int16_t modes[] = {kDrawPreview, kDrawWeb};
    for (int16_t mode : modes) {
        view->SetDisplayMode(mode);
        for (double zoom : zooms)
        for (const FixedPoint& centre : centres) {
            view->GetAideLink()->ZoomAtPoint(F(zoom), centre);
            PaintAll();
            const fwtest::WindowPixels first = Snapshot();
            const FixedPoint firstOrigin = clip->GetOrigin();
            const std::string what = "mode " + std::to_string(mode) + " zoom " + std::to_string(zoom) + " at " +
                                     std::to_string(centre.x) + "," + std::to_string(centre.y);
            // Bar arrows (codes 1 / 0: a line forward / back) and wheel
            // lines (lines > 0: down), there and back.
            const struct {
                bool vertical;
                int32_t code;
                int32_t wheel;
            } steps[] = {{true, 1, 0},  {true, 1, 0},  {false, 1, 0}, {true, 0, 0}, {false, 0, 0},
                         {true, 0, 0},  {true, 0, 3},  {false, 0, 2}, {true, 0, -3}, {false, 0, -2}};
            int step = 0;
            for (const auto& s : steps) {
                const FixedPoint was = clip->GetOrigin();
                if (s.wheel)
                    scroll->ScrollLines(s.vertical, s.wheel);
                else
                    scroll->HandleScrollBar(s.vertical, static_cast<int16_t>(s.code), 0);
                PaintPending();
                const fwtest::WindowPixels scrolled = Snapshot();
                // The document moved by whole pixels (up to the rounding of
                // the pixel's size in 16.16 units: half a unit of view
                // coordinates per pixel, times the zoom).
                const FixedPoint now = clip->GetOrigin();
                const Fixed z = clip->GetScale().y;
                for (const Fixed d : {now.x - was.x, now.y - was.y}) {
                    const Fixed px = FixedMul(d, z);
                    EXPECT_LE(std::abs(px - FixedRoundWhole(px)), ((std::abs(px) >> 16) + 1) * ((z >> 16) + 1)) << what << " step " << step;
                }
                PaintAll();
                const fwtest::WindowPixels full = Snapshot();
                EXPECT_TRUE(full == scrolled) << what << " step " << step << ": " << ChangedBox(full, scrolled);
                ++step;
            }
            EXPECT_EQ(clip->GetOrigin().x, firstOrigin.x) << what;
            EXPECT_EQ(clip->GetOrigin().y, firstOrigin.y) << what;
            const fwtest::WindowPixels back = Snapshot();
            EXPECT_TRUE(back == first) << what << ": " << ChangedBox(first, back);
        }
    }
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Selection marks over the artwork: the points of a selected element are
// marked in the window, the transform handles frame the selection, and an
// unbuffered window takes the marks off again by drawing them once more.
class SelectionMarksInWindow : public DocWindowDrawing {
protected:
    Path* Square() {
        Layer* layer = doc->GetDefaultLayer();
        return dynamic_cast<Path*>(layer && layer->GetCount() > 0 ? layer->GetElem(0) : nullptr);
    }
    // The pixels that differ between two pictures within the square of
    // half size r around (x, y).
    static int32_t ChangedAround(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b, int32_t x, int32_t y,
                                 int32_t r) {
        int32_t n = 0;
        for (int32_t j = y - r; j <= y + r; ++j)
            for (int32_t i = x - r; i <= x + r; ++i)
                if (i >= 0 && j >= 0 && i < a.width && j < a.height && a.pixel(i, j) != b.pixel(i, j))
                    ++n;
        return n;
    }
    // Selects the element; the selection change draws its marks (the view
    // draws them itself when the change did not reach it).
    void SelectAndShow(Element* e) {
        doc->SetSelectionElement(e, true);
        if (!(view->GetViewFlags() & kViewHiliteDrawn))
            view->DrawSelection(false);
    }
    static int32_t ChangedTotal(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b) {
        return ChangedAround(a, b, a.width / 2, a.height / 2, std::max(a.width, a.height));
    }
};

TEST_F(SelectionMarksInWindow, ASelectedPathShowsAMarkAtEachAnchorAndTheSecondDrawingTakesThemOff) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    const fwtest::WindowPixels plain = Snapshot();
    Path* square = Square();
    ASSERT_NE(square, nullptr);
    doc->SetHandlesMode(false);
    SelectAndShow(square);
    const fwtest::WindowPixels marked = Snapshot();
    PixelBox red;
    Expected(kRedRect, &red);
    // A mark at every corner of the square, nothing in its middle or far
    // from it.
    const int32_t corners[4][2] = {
        {red.left, red.bottom - 1}, {red.right - 1, red.bottom - 1}, {red.right - 1, red.top}, {red.left, red.top}};
    for (const auto& c : corners)
        EXPECT_GT(ChangedAround(plain, marked, c[0], c[1], 3), 3) << c[0] << "," << c[1] << "; changed "
                                                                  << ChangedBox(plain, marked);
    EXPECT_EQ(ChangedAround(plain, marked, (red.left + red.right) / 2, (red.top + red.bottom) / 2, 10), 0);
    EXPECT_EQ(ChangedTotal(plain, marked), ChangedAround(plain, marked, red.left, red.bottom - 1, 4) +
                                               ChangedAround(plain, marked, red.right - 1, red.bottom - 1, 4) +
                                               ChangedAround(plain, marked, red.right - 1, red.top, 4) +
                                               ChangedAround(plain, marked, red.left, red.top, 4));
    // The marks are inverted pixels: taking them off restores the window.
    view->UndrawSelection();
    EXPECT_TRUE(Snapshot() == plain);
}

TEST_F(SelectionMarksInWindow, TheHandlesBoxFramesTheSelection11PixelsOutside) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const fwtest::WindowPixels plain = Snapshot();
    Path* square = Square();
    ASSERT_NE(square, nullptr);
    doc->SetHandlesMode(true);
    SelectAndShow(square);
    const fwtest::WindowPixels marked = Snapshot();
    PixelBox red;
    Expected(kRedRect, &red);
    // The eight handles lie on the selection's box grown by 11 pixels: its
    // corners and edge middles; the frame lines between them are striped.
    const int32_t l = red.left - 11, r = red.right - 1 + 11, t = red.top - 11, b = red.bottom - 1 + 11;
    const int32_t mx = (l + r) / 2, my = (t + b) / 2;
    const int32_t handles[8][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {mx, t}, {r, my}, {mx, b}, {l, my}};
    for (const auto& h : handles)
        EXPECT_GT(ChangedAround(plain, marked, h[0], h[1], 4), 8) << h[0] << "," << h[1];
    EXPECT_GT(ChangedAround(plain, marked, (l + mx) / 2, t, 1), 0);
    // Nothing further out than a handle's half size.
    EXPECT_EQ(ChangedAround(plain, marked, l - 12, my, 5), 0);
    view->UndrawSelection();
    EXPECT_TRUE(Snapshot() == plain);
}

// Entering the transform-handle mode over drawn marks: the marks come off
// before the mode starts, so that drawing them again with the mode on shows
// the handles box (drawing marks and box twice would take the box off).
TEST_F(SelectionMarksInWindow, EnteringTheHandleModeShowsTheHandlesBox) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    const fwtest::WindowPixels plain = Snapshot();
    Path* square = Square();
    ASSERT_NE(square, nullptr);
    doc->SetHandlesMode(false);
    SelectAndShow(square);
    const fwtest::WindowPixels marked = Snapshot();
    EnterTransformHandles(doc);
    EXPECT_TRUE(doc->HasTransformHandles());
    EXPECT_EQ(GetSelectedTool(), GetHandleTool());
    const fwtest::WindowPixels handles = Snapshot();
    PixelBox red;
    Expected(kRedRect, &red);
    const int32_t l = red.left - 11, r = red.right - 1 + 11, t = red.top - 11, b = red.bottom - 1 + 11;
    for (const auto& h : {std::pair{l, t}, std::pair{r, t}, std::pair{r, b}, std::pair{l, b}})
        EXPECT_GT(ChangedAround(plain, handles, h.first, h.second, 4), 8) << h.first << "," << h.second;
    // Leaving the mode with the handle tool's double click takes the box off.
    view->SetTool(GetHandleTool(), false, true);
    auto* tool = static_cast<Tool*>(GetHandleTool());
    FixedRect box{};
    square->GetBBox(0, &box);
    tool->Hover(box.x0, box.y0, doc, view, nullptr);
    EXPECT_EQ(tool->TrackBegin(box.x0, box.y0, doc, 2, view), nullptr);
    EXPECT_FALSE(doc->HasTransformHandles());
    for (const auto& h : {std::pair{l, t}, std::pair{r, b}})
        EXPECT_EQ(ChangedAround(plain, Snapshot(), h.first, h.second, 4), 0) << h.first << "," << h.second;
    // The selection's own marks are back.
    EXPECT_TRUE(Snapshot() == marked) << ChangedTotal(marked, Snapshot());
    doc->SetValue("ActiveTool", nullptr);
}

// The same round trip as a user makes it, through the view's presses and
// releases with idle passes between: a pointer double click on the selected
// square (whose first click hits an element already selected) enters the
// handle mode with the marks and the box shown, a double click on the frame leaves it for the
// pointer, and the square's marks are shown again at once, without the box.
TEST_F(SelectionMarksInWindow, LeavingTheHandleModeByClicksOnTheFrameShowsTheMarksAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    doc->SetHandlesMode(false);
    const fwtest::WindowPixels plain = Snapshot();
    Path* square = Square();
    ASSERT_NE(square, nullptr);
    SetSelectedTool(GetPointerTool());
    auto idle = [&] {
        app->Broadcast(AppKey("AppIdle"), nullptr);
        PaintPending();
    };
    auto click = [&](FixedPoint p, int32_t count) {
        view->MouseDown(p.x, p.y, count, 0);
        view->MouseUp(p.x, p.y, true);
        idle();
    };
    // The pointer selects the square, then its double click gives the handles.
    const FixedPoint inside{F(30), F(30)};
    click(inside, 1);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    ASSERT_EQ(doc->GetSelection()->At(0), square);
    const fwtest::WindowPixels marked = Snapshot();
    ASSERT_FALSE(marked == plain) << "the square's marks show";
    // A double click arrives as a single click on the now selected square,
    // then the second click.
    click(inside, 1);
    EXPECT_TRUE(Snapshot() == marked) << "a click on the selected square keeps its marks: "
                                      << ChangedBox(marked, Snapshot());
    click(inside, 2);
    ASSERT_TRUE(doc->HasTransformHandles());
    ASSERT_EQ(GetSelectedTool(), GetHandleTool());
    PixelBox red;
    Expected(kRedRect, &red);
    const int32_t l = red.left - 11, r = red.right - 1 + 11, t = red.top - 11, b = red.bottom - 1 + 11;
    const fwtest::WindowPixels handles = Snapshot();
    EXPECT_GT(ChangedAround(plain, handles, l, t, 4), 8) << "the handles box shows";
    EXPECT_GT(ChangedAround(plain, handles, red.left, red.top, 3), 3) << "the square's corner mark shows";
    EXPECT_EQ(ChangedAround(marked, handles, red.left, red.top, 3), 0) << "the same mark as before";
    // Two clicks on the left frame line, between a corner and the middle.
    view->MouseMoved(F(9), F(35));
    const FixedPoint frameLine{F(9), F(35)};
    click(frameLine, 1);
    click(frameLine, 2);
    EXPECT_FALSE(doc->HasTransformHandles());
    EXPECT_EQ(GetSelectedTool(), GetPointerTool());
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), square) << "the square stays selected";
    const fwtest::WindowPixels after = Snapshot();
    for (const auto& h : {std::pair{l, t}, std::pair{r, b}})
        EXPECT_EQ(ChangedAround(plain, after, h.first, h.second, 4), 0) << "box off at " << h.first << "," << h.second;
    EXPECT_TRUE(after == marked) << "the marks are back: " << ChangedBox(marked, after);
    // The pointer's hover over the square keeps them.
    view->MouseMoved(F(50), F(50));
    idle();
    EXPECT_TRUE(Snapshot() == marked) << ChangedBox(marked, Snapshot());
    doc->SetValue("ActiveTool", nullptr);
}

TEST_F(SelectionMarksInWindow, ABufferedViewDrawsOpaqueMarksAndARedrawWithoutSelectionRemovesThem) {
    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_TRUE(view->GetViewAide()->IsDoubleBuffered());
    const fwtest::WindowPixels plain = Snapshot();
    Path* square = Square();
    ASSERT_NE(square, nullptr);
    doc->SetHandlesMode(false);
    SelectAndShow(square);
    const fwtest::WindowPixels marked = Snapshot();
    PixelBox red;
    Expected(kRedRect, &red);
    // Black marks (the feedback colour) at the corners.
    auto blackNear = [&](int32_t x, int32_t y) {
        int32_t n = 0;
        for (int32_t j = y - 3; j <= y + 3; ++j)
            for (int32_t i = x - 3; i <= x + 3; ++i)
                if ((marked.pixel(i, j) & 0xFFFFFF) == 0)
                    ++n;
        return n;
    };
    EXPECT_GT(blackNear(red.left, red.top), 3);
    EXPECT_GT(blackNear(red.right - 1, red.bottom - 1), 3);
    EXPECT_GT(ChangedTotal(plain, marked), 0);
    // With an empty selection the highlight layer is restored from the
    // artwork.
    OPtr<MList> none(NewMList());
    doc->SetSelection(none.get(), true);
    view->DrawSelection(false);
    EXPECT_TRUE(Snapshot() == plain) << ChangedBox(plain, Snapshot());
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// The document grid drawn over the page: with a 12-point grid at 100 %
// (dot step 12, row step the first multiple of 12 from 74, 84) the rows
// and columns through the page's grid origin are dotted every 12 pixels in
// the grid colour; nothing else changes.
class DocumentGridInWindow : public DocWindowDrawing {};

TEST_F(DocumentGridInWindow, TheGridIsDottedRowsAndColumnsInTheGridColour) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    SetPrefByName("GridColor", "0.0 0.0 1.0");
    // The window shows the lower part of the first page and the pasteboard
    // under it.
    auto* pages = dynamic_cast<MList*>(doc->GetValue("PageList"));
    ASSERT_TRUE(pages && pages->Count() > 0);
    Object* page = pages->At(0);
    const FixedRect pageRect = PageGetRect(page);
    view->GetAideLink()->ZoomAtPoint(F(1), FixedPoint{pageRect.x0 + F(100), pageRect.y0 + F(60)});
    PaintAll();
    const fwtest::WindowPixels plain = Snapshot();
    IWDocHeader* header = doc->GetHeader();
    ASSERT_NE(header, nullptr);
    const TagValue twelve = TagValue::Fixed(F(12)), one = TagValue::Fixed(F(1));
    header->PutTag(tag::kHeaderFixK, &twelve);
    header->PutTag(tag::kHeaderFixL, &one);
    doc->SetDrawGrid(true);
    ASSERT_TRUE(doc->GetSnapSwitches() & 0x20);
    PaintAll();
    const fwtest::WindowPixels gridded = Snapshot();
    Fixed dot = 0, row = 0;
    GridDotSteps(F(12), 0, F(1), &dot, &row);
    EXPECT_EQ(dot, F(12));
    EXPECT_EQ(row, F(84));
    TagValue ox, oy;
    page->GetTag(tag::kPagePlacedX, &ox);
    page->GetTag(tag::kPagePlacedY, &oy);
    FixedRect visible;
    clip->GetInterior(&visible);
    // A grid row of the page inside the window.
    const int64_t from = std::max(pageRect.y0, visible.y0) + F(10);
    int64_t k = (from - oy.AsFixed()) / row;
    while (oy.AsFixed() + k * row < from)
        ++k;
    while (oy.AsFixed() + (k - 1) * row >= from)
        --k;
    const Fixed y = static_cast<Fixed>(oy.AsFixed() + k * row);
    ASSERT_LT(y, std::min(pageRect.y1, visible.y1)) << FixedToDouble(oy.AsFixed()) << " page " << FixedToDouble(pageRect.y0)
                                                    << " visible " << FixedToDouble(visible.y0) << ".."
                                                    << FixedToDouble(visible.y1);
    PixelBox line;
    Expected(FixedRect{visible.x0, y, visible.x1, y}, &line);
    const int32_t py = line.top;
    // On the page every changed pixel of the row is in the grid colour,
    // the dots 12 pixels apart.
    PixelBox onPage;
    Expected(pageRect, &onPage);
    std::vector<int32_t> xs;
    for (int32_t x = std::max(0, onPage.left + 1); x < std::min(gridded.width, onPage.right - 1); ++x)
        for (int32_t dy = -1; dy <= 1; ++dy)
            if (gridded.pixel(x, py + dy) != plain.pixel(x, py + dy)) {
                const uint32_t c = gridded.pixel(x, py + dy);
                EXPECT_TRUE(plat::blueOf(c) == 255 && plat::redOf(c) == 0 && plat::greenOf(c) == 0) << std::hex << c;
                xs.push_back(x);
            }
    ASSERT_GT(xs.size(), 10u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_EQ((xs[i] - xs[0]) % 12, 0) << xs[i];
    // Half-way between two rows only the dotted columns show, 84 apart:
    // fewer dots than on a row.
    PixelBox between;
    Expected(FixedRect{visible.x0, y + row / 2, visible.x1, y + row / 2}, &between);
    int32_t inBetween = 0;
    for (int32_t x = std::max(0, onPage.left + 1); x < std::min(gridded.width, onPage.right - 1); ++x)
        if (gridded.pixel(x, between.top) != plain.pixel(x, between.top))
            ++inBetween;
    EXPECT_LT(inBetween, static_cast<int32_t>(xs.size()));
    // The pasteboard under the page shows its grid in black.
    PixelBox below;
    Expected(FixedRect{visible.x0, visible.y0, visible.x1, pageRect.y0 - F(1)}, &below);
    int32_t blackDots = 0, otherDots = 0;
    for (int32_t py2 = std::max(0, below.top); py2 < std::min(gridded.height, below.bottom); ++py2)
        for (int32_t x = 0; x < gridded.width; ++x)
            if (gridded.pixel(x, py2) != plain.pixel(x, py2))
                ((gridded.pixel(x, py2) & 0xFFFFFF) == 0 ? blackDots : otherDots)++;
    EXPECT_EQ(otherDots, 0);
    // Switched off, the window is as before.
    doc->SetDrawGrid(false);
    PaintAll();
    EXPECT_TRUE(Snapshot() == plain) << ChangedBox(plain, Snapshot());
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// The print area framed by dots; while the print-area tool is the active
// tool its eight handles sit on the corners and edge middles.
class PrintAreaInWindow : public SelectionMarksInWindow {};

TEST_F(PrintAreaInWindow, ThePrintAreaToolShowsEightHandlesOnTheFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    const fwtest::WindowPixels plain = Snapshot();
    FixedRect area{F(30), F(10), F(130), F(90)};
    doc->GetPrintArea(&area, false);
    PaintAll();
    const fwtest::WindowPixels framed = Snapshot();
    PixelBox box;
    Expected(area, &box);
    // The frame's dots lie on its edges only.
    EXPECT_GT(ChangedAround(plain, framed, (box.left + box.right) / 2, box.top, 3), 0);
    EXPECT_EQ(ChangedAround(plain, framed, (box.left + box.right) / 2, (box.top + box.bottom) / 2, 10), 0);
    OPtr<Tool> tool(new ToolStandIn(classid::kPrintAreaTool, "PrintAreaTool"));
    doc->SetValue("ActiveTool", tool.get());
    ASSERT_TRUE(doc->PrintAreaToolActive());
    PaintAll();
    const fwtest::WindowPixels handled = Snapshot();
    const int32_t l = box.left, r = box.right - 1, t = box.top, b = box.bottom - 1;
    const int32_t mx = (l + r) / 2, my = (t + b) / 2;
    const int32_t handles[8][2] = {{l, t}, {l, my}, {l, b}, {mx, b}, {r, b}, {r, my}, {r, t}, {mx, t}};
    int32_t near = 0;
    for (const auto& h : handles) {
        const int32_t n = ChangedAround(framed, handled, h[0], h[1], 3);
        EXPECT_GT(n, 2) << h[0] << "," << h[1];
        near += n;
    }
    EXPECT_EQ(ChangedTotal(framed, handled), near) << "handles only";
    doc->SetValue("ActiveTool", nullptr);
    PaintAll();
    EXPECT_TRUE(Snapshot() == framed);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A tracker whose feedback is a solid frame round its rectangle.
class FrameTracker : public Object, public TrackFeedback {
    IW_OBJECT_CLASS(FrameTracker, classid::kObject)
public:
    FixedRect rect{};
    int32_t flags = kFeedbackErases;
    int32_t drawn = 0;
    int32_t FeedbackFlags(DrawEnvZero*) override { return flags; }
    void DrawFeedback(GrafView*, DrawEnvZero* env) override {
        ++drawn;
        env->FrameRect(rect, 0, true);
    }
};

// The track keys draw a tracker's feedback into every view: on in the
// first step, off and on again as the pointer moves, off at the end, each
// time by drawing the inverted frame again in an unbuffered window; a
// buffered window restores its feedback layer instead.
class TrackingFeedbackInWindow : public SelectionMarksInWindow {
protected:
    void Track(const char* key, Object* tracker) { view->Notify(MNameIntern(key), tracker); }
};

TEST_F(TrackingFeedbackInWindow, TheFeedbackFollowsTheTrackAndLeavesNothingBehind) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        SetPrefByName("BufferedDrawing", buffered ? "Yes" : "No");
        ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
        ShowAt(1.0);
        ASSERT_EQ(view->GetViewAide()->IsDoubleBuffered(), buffered);
        const fwtest::WindowPixels plain = Snapshot();
        OPtr<FrameTracker> tracker(NewObject<FrameTracker>());
        tracker->rect = FixedRect{F(30), F(30), F(70), F(70)};
        Track("TrackBegin", tracker.get());
        EXPECT_TRUE(view->GetViewFlags() & kViewTracking);
        const fwtest::WindowPixels first = Snapshot();
        PixelBox a;
        Expected(tracker->rect, &a);
        EXPECT_GT(ChangedAround(plain, first, a.left, (a.top + a.bottom) / 2, 1), 0);
        EXPECT_EQ(ChangedAround(plain, first, a.left - 20, (a.top + a.bottom) / 2, 5), 0);
        // A move: the old frame goes, the new one comes.
        Track("TrackMovedSetup", tracker.get());
        tracker->rect = FixedRect{F(50), F(30), F(90), F(70)};
        Track("TrackMoved", tracker.get());
        const fwtest::WindowPixels moved = Snapshot();
        PixelBox b;
        Expected(tracker->rect, &b);
        EXPECT_GT(ChangedAround(plain, moved, b.right - 1, (b.top + b.bottom) / 2, 1), 0);
        EXPECT_EQ(ChangedAround(plain, moved, a.left, (a.top + a.bottom) / 2, 1), 0) << "the first frame is gone";
        Track("TrackEndSetup", tracker.get());
        Track("TrackEnd", tracker.get());
        EXPECT_FALSE(view->GetViewFlags() & kViewTracking);
        EXPECT_TRUE(Snapshot() == plain);
        for (const char* key : {"TrackBegin", "TrackMoved", "TrackMovedSetup", "TrackEnd", "TrackEndSetup"})
            Track(key, nullptr);
        EXPECT_TRUE(Snapshot() == plain);
        TearDown();
        SetUp();
    }
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Snapping onto a page edge shows the snap cursor of its kind while the
// pointer is over the view; the page tool shows none.
class SnapCursorInWindow : public DocWindowDrawing {};

TEST_F(SnapCursorInWindow, PageEdgesShowTheirSnapCursors) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    OPtr<MString> yes(NewMString("Yes"));
    doc->SetCurrent("SnapToGuides", yes.get());
    auto* pages = dynamic_cast<MList*>(doc->GetValue("PageList"));
    ASSERT_TRUE(pages && pages->Count() > 0);
    const FixedRect page = PageGetRect(pages->At(0));
    const plat::Module* module = GetProgramModule();
    const plat::CursorId vertical = LoadCursorResource(module, plat::ResId("SNAPVERT"));
    const plat::CursorId horizontal = LoadCursorResource(module, plat::ResId("SNAPHORIZ"));
    ASSERT_NE(vertical, 0u);
    ASSERT_NE(horizontal, 0u);
    ASSERT_NE(vertical, horizontal);
    TheAideTracking().pointerInside = true;
    const plat::CursorId arrow = plat::loadCursor(plat::IDC_ARROW);
    plat::setCursor(arrow);
    const FixedPoint middle{(page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2};
    FixedPoint p{page.x0 + F(1), middle.y};
    EXPECT_EQ(doc->SnapPoint(&p, F(1), 0x42), 3);
    EXPECT_EQ(plat::cursor(), vertical);
    p = FixedPoint{middle.x, page.y0 - F(2)};
    EXPECT_EQ(doc->SnapPoint(&p, F(1), 0x42), 2);
    EXPECT_EQ(plat::cursor(), horizontal);
    // No snap leaves the cursor; the page tool shows no snap cursor.
    plat::setCursor(arrow);
    p = middle;
    EXPECT_EQ(doc->SnapPoint(&p, F(1), 0x42), 0);
    EXPECT_EQ(plat::cursor(), arrow);
    OPtr<Tool> tool(new ToolStandIn(classid::kPageTool, "PageTool"));
    doc->SetValue("ActiveTool", tool.get());
    p = FixedPoint{page.x0 + F(1), middle.y};
    EXPECT_EQ(doc->SnapPoint(&p, F(1), 0x42), 3);
    EXPECT_EQ(plat::cursor(), arrow);
    doc->SetValue("ActiveTool", nullptr);
    TheAideTracking().pointerInside = false;
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// The handles box and the handles mode: an unbuffered view draws the box
// and keeps the mode while the pointer does not hover in transform-handle
// mode (the pointer tool's flag, which the preview mode passes on); the
// handle tool keeps it always; a buffered view ends it.
class HandlesModeInWindow : public SelectionMarksInWindow {};

TEST_F(HandlesModeInWindow, ThePointerToolsFlagDecidesWhetherTheModeStays) {
    const struct {
        const char* what;
        bool buffered, hover, handleTool, modeAfter;
    } cases[] = {
        {"unbuffered, not hovering", false, false, false, true},
        {"unbuffered, hovering", false, true, false, false},
        {"unbuffered, handle tool", false, true, true, true},
        {"buffered", true, false, false, false},
        {"buffered, handle tool", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetPrefByName("BufferedDrawing", c.buffered ? "Yes" : "No");
        ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
        ShowAt(1.0);
        ASSERT_EQ(view->GetViewAide()->IsDoubleBuffered(), c.buffered);
        const fwtest::WindowPixels plain = Snapshot();
        OPtr<Tool> tool(new ToolStandIn(classid::kHandleTool, "HandleTool"));
        if (c.handleTool)
            doc->SetValue("ActiveTool", tool.get());
        // The preview mode sets the handles mode and passes its flag to the
        // pointer tool.
        doc->SetPreviewMode(true);
        EXPECT_TRUE(doc->GetHandlesMode());
        EXPECT_TRUE(GetPointerToolHoverFlag());
        SetPointerToolHoverFlag(c.hover);
        Path* square = Square();
        ASSERT_NE(square, nullptr);
        SelectAndShow(square);
        EXPECT_EQ(doc->GetHandlesMode(), c.modeAfter);
        if (!c.buffered) {
            // The box was drawn: a handle 11 pixels outside the corner.
            PixelBox red;
            Expected(kRedRect, &red);
            EXPECT_GT(ChangedAround(plain, Snapshot(), red.left - 11, red.top - 11, 4), 8);
        }
        doc->SetValue("ActiveTool", nullptr);
        doc->SetPreviewMode(false);
        EXPECT_FALSE(GetPointerToolHoverFlag());
        TearDown();
        SetUp();
    }
    SetPrefByName("BufferedDrawing", "No");
}

// A marquee with the pointer selects both rectangles, and a Shift click on
// the red square takes it out of the selection: its marks leave the window
// (which draws marks by inverting), the blue rectangle's stay.
TEST_F(SelectionMarksInWindow, AShiftClickThatTakesAnElementOutTakesItsMarksOff) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    doc->SetHandlesMode(false);
    const fwtest::WindowPixels plain = Snapshot();
    Tool* pointer = GetPointerTool();
    view->SetTool(pointer, false, true);
    auto drag = [&](std::vector<FixedPoint> points, bool shift) {
        plat::testing::setAsyncKey(plat::VK_SHIFT, shift);
        view->MouseDown(points.front().x, points.front().y, 1, 0);
        for (size_t i = 1; i < points.size(); ++i)
            view->MouseMoved(points[i].x, points[i].y);
        view->MouseUp(points.back().x, points.back().y, true);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    };
    drag({{F(5), F(5)}, {F(80), F(60)}, {F(150), F(110)}}, false);
    ASSERT_EQ(doc->GetSelection()->Count(), 2);
    PixelBox red, blue;
    Expected(kRedRect, &red);
    Expected(kBlueRect, &blue);
    const fwtest::WindowPixels both = Snapshot();
    EXPECT_GT(ChangedAround(plain, both, red.left, red.bottom - 1, 3), 3) << "the red square's mark";
    drag({{F(30), F(30)}}, true);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_NE(doc->GetSelection()->At(0), Square()) << "the blue rectangle stays selected";
    const fwtest::WindowPixels one = Snapshot();
    EXPECT_EQ(ChangedAround(plain, one, red.left, red.bottom - 1, 3), 0) << "the red square's mark is gone";
    EXPECT_GT(ChangedAround(plain, one, blue.right - 1, blue.top, 3), 3) << "the blue rectangle's mark stays";
    view->SetTool(nullptr, false, true);
}


}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// View > Rulers through the frame's menu command: the two 18-pixel strips
// along the top and the left of the document take the button face with the
// ruler's ticks, the document moves 18 pixels right and down, and the
// command once more gives the strips back to the document.
class RulersInWindow : public DocWindowDrawing {
protected:
    static constexpr int32_t kStrip = 18;
    static constexpr uint32_t kCmdRulers = 314;  // View > Rulers
    void ToggleRulersFromTheMenu() {
        plat::send(frame, plat::Ev::Command, kCmdRulers, kCmdRulers, 0);
        // The idle pass publishes the changed flags, then the window paints
        // what they invalidated.
        app->Broadcast(AppKey("AppIdle"), nullptr);
        PaintPending();
    }
    // Within the pixel rectangle: how many pixels have the button face, and
    // how many lines across the strip (columns of the top strip, rows of the
    // left one) hold at least `tick` pixels of the button text colour.
    struct StripCount {
        int32_t face = 0;
        int32_t tickLines = 0;
    };
    static StripCount CountStrip(const fwtest::WindowPixels& img, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, bool columns, int32_t tick) {
        const uint32_t face = plat::sysColor(plat::COLOR_BTNFACE);
        const uint32_t ink = plat::sysColor(plat::COLOR_BTNTEXT);
        StripCount count;
        const int32_t outerEnd = columns ? right : bottom;
        for (int32_t line = columns ? left : top; line < outerEnd; ++line) {
            int32_t inked = 0;
            for (int32_t k = columns ? top : left; k < (columns ? bottom : right); ++k) {
                const uint32_t c = columns ? img.pixel(line, k) : img.pixel(k, line);
                count.face += c == face;
                inked += c == ink;
            }
            count.tickLines += inked >= tick;
        }
        return count;
    }
};

TEST_F(RulersInWindow, TheMenuCommandPaintsTheRulersAndTakesThemOffAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    // The user works in the window: the program is the active one, which
    // is when the scroll view refreshes what its layout moves.
    plat::setFocus(hwnd);
    ASSERT_NE(plat::activeWindow(), plat::WindowId{0});
    ShowAt(1.0);
    const fwtest::WindowPixels before = Snapshot();
    const PixelBox redBefore = BoxOf(before, Reddish);
    ASSERT_GT(redBefore.Width(), 0);
    const int32_t width = before.width, height = before.height;
    ASSERT_GT(width, 200);
    // The strips' pixels, without the scroll bars at the right and bottom.
    const int32_t right = width - 30, bottom = height - 30;
    auto top = [&](const fwtest::WindowPixels& img) { return CountStrip(img, kStrip, 0, right, kStrip, true, 8); };
    auto side = [&](const fwtest::WindowPixels& img) { return CountStrip(img, 0, kStrip, kStrip, bottom, false, 8); };
    EXPECT_EQ(top(before).face, 0);
    EXPECT_EQ(side(before).face, 0);

    ToggleRulersFromTheMenu();
    EXPECT_TRUE(doc->GetViewFlag(view, 1));
    const fwtest::WindowPixels shown = Snapshot();
    // Mostly button face, with long ticks at several places along each
    // strip (the major ticks cross the whole strip).
    const StripCount h = top(shown), v = side(shown);
    EXPECT_GT(h.face, (right - kStrip) * kStrip / 2) << ChangedBox(before, shown);
    EXPECT_GT(v.face, (bottom - kStrip) * kStrip / 2) << ChangedBox(before, shown);
    EXPECT_GE(h.tickLines, 2);
    EXPECT_GE(v.tickLines, 2);
    // The origin box in the corner has the face too.
    EXPECT_EQ(shown.pixel(2, 2), plat::sysColor(plat::COLOR_BTNFACE));
    // The document keeps its top left point: it moved with the clip view.
    const PixelBox redShown = BoxOf(shown, Reddish);
    EXPECT_EQ(redShown.left, redBefore.left + kStrip);
    EXPECT_EQ(redShown.top, redBefore.top + kStrip);
    EXPECT_EQ(redShown.Width(), redBefore.Width());

    ToggleRulersFromTheMenu();
    EXPECT_FALSE(doc->GetViewFlag(view, 1));
    const fwtest::WindowPixels hidden = Snapshot();
    EXPECT_EQ(top(hidden).face, 0) << ChangedBox(before, hidden);
    EXPECT_EQ(side(hidden).face, 0) << ChangedBox(before, hidden);
    EXPECT_EQ(top(hidden).tickLines, top(before).tickLines);
    const PixelBox redHidden = BoxOf(hidden, Reddish);
    EXPECT_EQ(redHidden.left, redBefore.left);
    EXPECT_EQ(redHidden.top, redBefore.top);
}

// A zoom from the View menu redraws the rulers at the new scale at once:
// the strips then match what a full repaint of the window draws.
TEST_F(RulersInWindow, AZoomRedrawsTheRulersAtTheNewScale) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    plat::setFocus(hwnd);
    ASSERT_NE(plat::activeWindow(), plat::WindowId{0});
    ShowAt(1.0);
    ToggleRulersFromTheMenu();
    ASSERT_TRUE(doc->GetViewFlag(view, 1));
    auto strips = [&](const fwtest::WindowPixels& img) {
        std::vector<uint32_t> pixels;
        const int32_t right = img.width - 30, bottom = img.height - 30;
        for (int32_t y = 0; y < kStrip; ++y)
            for (int32_t x = kStrip; x < right; ++x)
                pixels.push_back(img.pixel(x, y));
        for (int32_t y = kStrip; y < bottom; ++y)
            for (int32_t x = 0; x < kStrip; ++x)
                pixels.push_back(img.pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> at100 = strips(Snapshot());
    for (const auto& [command, zoom] : {std::pair{438u, 2.0}, std::pair{436u, 0.5}}) {
        plat::send(frame, plat::Ev::Command, command, command, 0);
        app->Broadcast(AppKey("AppIdle"), nullptr);
        PaintPending();
        ASSERT_EQ(view->GetZoom(), F(zoom));
        const std::vector<uint32_t> zoomed = strips(Snapshot());
        PaintAll();
        const std::vector<uint32_t> repainted = strips(Snapshot());
        EXPECT_NE(repainted, at100) << "the ruler scale changes with the zoom";
        EXPECT_TRUE(zoomed == repainted) << "rulers after the zoom to " << zoom << " differ from a full repaint";
    }
}

// Resizing a window moves no document point at its top left, but the
// scroll distance and the visible fractions change with the visible size:
// the bars must follow at once, not at the next full paint, or the next
// arrow click scrolls from the stale thumb and the view jumps. Shrinking
// exposes nothing, so no paint comes to set them right.
TEST_F(DocWindowDrawing, AfterAResizeOneScrollLineMovesTheViewByOneLine) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    for (const plat::Rect& size : {plat::Rect{0, 0, 260, 190}, plat::Rect{0, 0, 640, 480}}) {
        plat::setPos(hwnd, 0, size, plat::SWP_NOZORDER);
        PaintPending();
        for (bool vertical : {false, true}) {
            FixedRect was;
            clip->GetInterior(&was);
            Fixed dx = 0, dy = 0;
            scroll->GetLineSteps(&dx, &dy);
            // A bar unit (the scroll distance over the bar's range of 8192)
            // and a point of rounding.
            FixedRect bounds;
            doc->GetBounds(&bounds);
            const Fixed distance = vertical ? (bounds.y1 - bounds.y0) + (was.y1 - was.y0)
                                            : (bounds.x1 - bounds.x0) + (was.x1 - was.x0);
            const Fixed unit = distance / 8192 + F(1);
            scroll->HandleScrollBar(vertical, 1, 0);
            FixedRect now;
            clip->GetInterior(&now);
            const std::string label = std::to_string(size.right) + (vertical ? " down" : " right");
            if (vertical) {
                EXPECT_EQ(now.x0, was.x0) << label;
                EXPECT_NEAR(FixedToDouble(was.y0 - now.y0), FixedToDouble(dy), FixedToDouble(unit)) << label;
            } else {
                EXPECT_EQ(now.y0, was.y0) << label;
                EXPECT_NEAR(FixedToDouble(now.x0 - was.x0), FixedToDouble(dx), FixedToDouble(unit)) << label;
            }
        }
    }
}

// A wheel notch moves the drawing by three eighths of the window at every
// zoom, Shift turning it sideways; two half notches make one. (At 3200 %
// and above the notch used to go through the bars' positions, a 1/8192 of
// the pasteboard each, and moved the view by most of a window or more.)
TEST_F(DocWindowDrawing, AWheelNotchScrollsTheSameShareOfTheWindowAtEveryZoom) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    struct Case {
        const char* label;
        std::vector<int> deltas;
        bool shift;
        int down, right;  // eighths of the window the drawing moves
    };
    const Case cases[] = {
        {"notch down", {-120}, false, -3, 0},
        {"notch up", {120}, false, 3, 0},
        {"two half notches down", {-60, -60}, false, -3, 0},
        {"shift notch down scrolls right", {-120}, true, 0, -3},
    };
    // The red square's top-left corner, shown in the middle of the window
    // so that it stays in sight after a notch either way.
    const FixedPoint corner{kRedRect.x0, kRedRect.y1};
    for (double zoom : {0.5, 1.0, 4.0, 32.0, 64.0, 256.0})
        for (const Case& c : cases) {
            const std::string label = c.label + std::string(" at ") + std::to_string(zoom);
            view->GetAideLink()->ZoomAtPoint(F(zoom), corner);
            PaintAll();
            const PixelBox was = BoxOf(Snapshot(), Reddish);
            FixedRect interior;
            clip->GetInterior(&interior);
            const double eighthW = FixedToDouble(interior.x1 - interior.x0) * zoom / 8;
            const double eighthH = FixedToDouble(interior.y1 - interior.y0) * zoom / 8;
            for (int delta : c.deltas) {
                plat::Event e;
                e.window = hwnd;
                e.kind = plat::Ev::MouseWheel;
                e.wparam = plat::makeWparam(c.shift ? plat::MK_SHIFT : 0, uint32_t(uint16_t(int16_t(delta))));
                e.lparam = plat::makeLparam(100, 100);
                plat::dispatch(e);
            }
            PaintPending();
            const PixelBox now = BoxOf(Snapshot(), Reddish);
            ASSERT_GT(now.Width(), 0) << label;
            EXPECT_NEAR(now.top - was.top, c.down * eighthH, 2.0) << label;
            EXPECT_NEAR(now.left - was.left, c.right * eighthW, 2.0) << label;
        }
}

// View > Magnification shows which of its fixed zooms the window has: a
// zoom command, a step of the zoom table or a fit moves the radio check to
// the zoom's item (50 %, 100 %, 200 % and 400 % are marked), and a zoom
// that no item stands for leaves none checked.
TEST_F(DocWindowDrawing, TheMagnificationSubmenuChecksTheZoomTheWindowShows) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    MenuPathHit hit;
    ASSERT_TRUE(FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(432), 432, hit));
    const plat::MenuId submenu = hit.menu;
    // The ids of the checked items.
    auto checked = [&] {
        std::vector<uint32_t> ids;
        for (int32_t pos = 0; pos < plat::menuItemCount(submenu); ++pos)
            if (plat::menuState(submenu, uint32_t(pos), plat::MF_BYPOSITION) & plat::MF_CHECKED)
                ids.push_back(plat::menuItemId(submenu, pos));
        return ids;
    };
    auto command = [&](uint32_t id) {
        plat::send(frame, plat::Ev::Command, id, id, 0);
        PaintPending();
    };
    using Ids = std::vector<uint32_t>;
    command(438);
    ASSERT_EQ(view->GetZoom(), F(2));
    EXPECT_EQ(checked(), Ids{438}) << "200 %";
    command(436);
    EXPECT_EQ(checked(), Ids{436}) << "50 %";
    view->ZoomTo(false, FixedRect{}, kCentre, 2);
    ASSERT_EQ(view->GetZoom(), F(2));
    EXPECT_EQ(checked(), Ids{438}) << "two steps up the table";
    command(441);
    ASSERT_EQ(view->GetZoom(), F(16));
    EXPECT_EQ(checked(), Ids{}) << "1600 % has no mark";
    command(275);
    EXPECT_EQ(checked(), Ids{275}) << "Fit Page";
    command(437);
    EXPECT_EQ(checked(), Ids{437}) << "100 %";
}

// View > Guides > Show and Lock act on the guides layer: hiding the guides
// takes the guide off the window at the next paint of what changed and
// leaves the artwork's layers shown; showing brings it back; locking locks
// the guides alone.
TEST_F(DocWindowDrawing, GuidesShowAndLockActOnTheGuidesLayerAlone) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    Layer* guidesLayer = doc->GetGuidesLayer();
    Layer* art = doc->GetDefaultLayer();
    ASSERT_NE(guidesLayer, nullptr);
    ASSERT_NE(art, nullptr);
    ASSERT_TRUE(guidesLayer->IsVisible());
    // A vertical guide through the current page, 100 points in from its
    // left edge, shown at 100 % in the middle of the window.
    Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);
    const FixedRect p = PageGetRect(page);
    // The page's guides and the group on the guides layer that shows them.
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
    ASSERT_NE(guides, nullptr);
    ASSERT_NE(group, nullptr);
    const Fixed x = p.x0 + F(100);
    guides->InsertSorted(x, kGuideNone);
    SyncGuideFigures(group, guides);
    const FixedPoint centre{x, (p.y0 + p.y1) / 2};
    view->GetAideLink()->ZoomAtPoint(F(1), centre);
    PaintAll();
    PixelBox column;
    Expected(FixedRect{x, centre.y - F(40), x + F(1), centre.y + F(40)}, &column);
    // Pixels of the guide's colour in the column around the guide.
    auto guidePixels = [&](const fwtest::WindowPixels& img) {
        int32_t n = 0;
        for (int32_t y = column.top; y < column.bottom; ++y)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const uint32_t c = img.pixel(column.left + dx, y);
                n += plat::blueOf(c) > 200 && plat::redOf(c) < 60;
            }
        return n;
    };
    ASSERT_GT(guidePixels(Snapshot()), 60) << "the guide is drawn";
    auto command = [&](uint32_t id) {
        plat::send(frame, plat::Ev::Command, id, id, 0);
        app->Broadcast(AppKey("AppIdle"), nullptr);
        PaintPending();
    };
    command(277);
    EXPECT_FALSE(guidesLayer->IsVisible());
    EXPECT_TRUE(art->IsVisible()) << "hiding the guides keeps the artwork";
    const fwtest::WindowPixels hidden = Snapshot();
    EXPECT_EQ(guidePixels(hidden), 0) << "the hidden guide is taken off the window";
    PaintAll();
    EXPECT_TRUE(Snapshot() == hidden) << "what the change repainted equals a full paint";
    command(277);
    EXPECT_TRUE(guidesLayer->IsVisible());
    EXPECT_GT(guidePixels(Snapshot()), 60) << "the guide comes back";
    command(289);
    EXPECT_TRUE(guidesLayer->IsLocked());
    EXPECT_FALSE(art->IsLocked()) << "locking the guides leaves the artwork editable";
    command(289);
    EXPECT_FALSE(guidesLayer->IsLocked());
}

// An existing guide dragged with the pointer moves: the pointer hands the
// grabbed guide figure to the guide drag tool, the vertical guide keeps its
// direction and takes only the drag's x, and one command does it (undo
// puts the guide back).
TEST_F(DocWindowDrawing, ThePointerDragsAnExistingGuideAlongItsFreeAxis) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);
    const FixedRect p = PageGetRect(page);
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
    ASSERT_NE(guides, nullptr);
    ASSERT_NE(group, nullptr);
    const Fixed x = p.x0 + F(100);
    guides->InsertSorted(x, kGuideNone);
    SyncGuideFigures(group, guides);
    const FixedPoint centre{x, (p.y0 + p.y1) / 2};
    view->GetAideLink()->ZoomAtPoint(F(1), centre);
    PaintAll();
    SetSelectedTool(GetPointerTool());
    view->SetTool(GetPointerTool(), false, true);
    auto vertical = [&] {
        std::vector<double> xs;
        for (int32_t i = 0; i < guides->VerticalCount(); ++i) {
            Fixed v = 0;
            if (guides->GetGuideValue(i, true, &v))
                xs.push_back(v / 65536.0);
        }
        return xs;
    };
    ASSERT_EQ(vertical(), std::vector<double>{x / 65536.0});
    const int32_t depth = doc->GetCommandStack()->GetPosition();
    // Pressed on the guide, dragged 37 right and 55 down.
    view->MouseDown(x, centre.y, 1, 0);
    for (int32_t i = 1; i <= 4; ++i)
        view->MouseMoved(x + F(37) * i / 4, centre.y - F(55) * i / 4);
    view->MouseUp(x + F(37), centre.y - F(55), true);
    app->Broadcast(AppKey("AppIdle"), nullptr);
    PaintPending();
    EXPECT_EQ(GetDragNewGuideTool()->GetGuideType(), 0) << "the guide drag tool took a vertical guide";
    EXPECT_EQ(guides->HorizontalCount(), 0) << "the guide stays vertical";
    EXPECT_EQ(vertical(), std::vector<double>{(x + F(37)) / 65536.0}) << "moved by the drag's x alone";
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), depth + 1) << "one command";
    UndoLastCommand(doc);
    EXPECT_EQ(vertical(), std::vector<double>{x / 65536.0}) << "undo puts it back";
    view->SetTool(nullptr, false, true);
}

// View > Keyline shows the mode of the window in front: a document saved
// in preview leaves it unchecked, a new document (whose stored default
// view is keyline) checks it, bringing either window to the front shows
// its own mode, and the command takes the check off again.
TEST_F(DocWindowDrawing, TheKeylineItemShowsTheModeOfTheWindowInFront) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ASSERT_EQ(view->GetDrawMode(), kDrawPreview);
    EXPECT_FALSE(KeylineChecked()) << "a document saved in preview";
    plat::send(frame, plat::Ev::Command, 311, 311, 0);  // View > Keyline
    ASSERT_EQ(view->GetDrawMode(), kDrawKeyline);
    EXPECT_TRUE(KeylineChecked());
    plat::send(frame, plat::Ev::Command, 293, 293, 0);  // File > New
    auto* fresh = ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView")));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, view);
    ASSERT_EQ(fresh->GetDrawMode(), kDrawPreview);
    EXPECT_FALSE(KeylineChecked()) << "a new document opens in preview";
    // Through the Window menu's entries, as the user switches: the window
    // in keyline puts the check back, the new one in preview takes it off.
    const uint32_t firstEntry = kFirstDocumentWindowId;
    plat::send(frame, plat::Ev::Command, firstEntry, plat::makeWparam(firstEntry, 0), 0);
    ASSERT_EQ(app->GetValue(AppKey("ActiveView")), view);
    EXPECT_TRUE(KeylineChecked()) << "the keyline window in front";
    plat::send(frame, plat::Ev::Command, firstEntry + 1, plat::makeWparam(firstEntry + 1, 0), 0);
    ASSERT_EQ(app->GetValue(AppKey("ActiveView")), fresh);
    EXPECT_FALSE(KeylineChecked()) << "the preview window in front";
    plat::send(frame, plat::Ev::Command, 311, 311, 0);  // View > Keyline
    EXPECT_EQ(fresh->GetDrawMode(), kDrawKeyline);
    EXPECT_TRUE(KeylineChecked());
}

// A new document, and a document the native writer wrote from a new
// header, store the view flag word without the keyline bit and open in
// preview with View > Keyline unchecked; switched to keyline and saved, the
// file holds the bit and opens in keyline again.
TEST_F(DocWindowDrawing, NewDocumentsOpenInPreviewAndASavedKeylineViewStays) {
    plat::send(frame, plat::Ev::Command, 293, 293, 0);  // File > New
    auto* fresh = ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView")));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetDrawMode(), kDrawPreview);
    EXPECT_FALSE(KeylineChecked()) << "File > New";
    apptest::CloseAllDocuments(app);

    const std::string path = WriteNewDocument();
    EXPECT_EQ(StoredViewFlags(path), 0x1298u);
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    EXPECT_EQ(view->GetDrawMode(), kDrawPreview);
    EXPECT_FALSE(KeylineChecked()) << "a written new document";
    plat::send(frame, plat::Ev::Command, 311, 311, 0);  // View > Keyline
    ASSERT_EQ(view->GetDrawMode(), kDrawKeyline);
    ASSERT_TRUE(doc->Save());
    window->Close();
    EXPECT_EQ(StoredViewFlags(path), 0x1299u);
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, nullptr, true));
    EXPECT_EQ(view->GetDrawMode(), kDrawKeyline);
    EXPECT_TRUE(KeylineChecked()) << "reopened after a save in keyline";
}


// View > Rulers shows whether the window in front has its rulers: a new
// document's window has none, and bringing either window to the front
// shows its own state.
TEST_F(DocWindowDrawing, TheRulersItemShowsTheWindowInFront) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    constexpr uint32_t kRulers = 314;
    auto rulersChecked = [&] {
        MenuPathHit hit;
        if (!FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(kRulers), kRulers, hit) || hit.position < 0)
            return false;
        return (plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) & plat::MF_CHECKED) != 0;
    };
    auto command = [&](uint32_t id) {
        plat::send(frame, plat::Ev::Command, id, plat::makeWparam(id, 0), 0);
        app->Broadcast(AppKey("AppIdle"), nullptr);
    };
    ASSERT_FALSE(doc->GetViewFlag(view, 1));
    command(kRulers);
    ASSERT_TRUE(doc->GetViewFlag(view, 1));
    EXPECT_TRUE(rulersChecked());
    command(293);  // File > New
    auto* fresh = ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView")));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, view);
    ASSERT_FALSE(fresh->GetDocMan()->GetViewFlag(fresh, 1));
    EXPECT_FALSE(rulersChecked()) << "a new window without rulers";
    const uint32_t firstEntry = kFirstDocumentWindowId;
    command(firstEntry);
    ASSERT_EQ(app->GetValue(AppKey("ActiveView")), view);
    EXPECT_TRUE(rulersChecked()) << "the window with rulers in front";
    command(firstEntry + 1);
    ASSERT_EQ(app->GetValue(AppKey("ActiveView")), fresh);
    EXPECT_FALSE(rulersChecked()) << "the window without rulers in front";
}

// A document saved with its rulers shown opens with View > Rulers checked.
TEST_F(DocWindowDrawing, ADocumentSavedWithRulersOpensWithTheRulersItemChecked) {
    const std::string path = WriteTwoRectangles();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path));
    plat::send(frame, plat::Ev::Command, 314, 314, 0);  // View > Rulers
    app->Broadcast(AppKey("AppIdle"), nullptr);
    ASSERT_TRUE(doc->GetViewFlag(view, 1));
    ASSERT_TRUE(doc->Save());
    window->Close();
    ASSERT_NO_FATAL_FAILURE(OpenFile(path, nullptr, true));
    ASSERT_TRUE(doc->GetViewFlag(view, 1));
    IWMenu* bar = GetCurrentMenuBar();
    ASSERT_NE(bar, nullptr);
    MenuPathHit hit;
    ASSERT_TRUE(FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(314), 314, hit) && hit.position >= 0);
    EXPECT_NE(plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
}

}  // namespace iw::docwindowdrawing_test

// The modifier keys lend a tool while they are held: a key message at the
// document window or at the frame chooses "ActiveTool" again from the
// chosen tool and the keys held, and the document view clicks with it.
TEST_F(DocWindowDrawing, HeldModifierKeysLendTheirToolAndItsReleaseGivesTheChosenOneBack) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ASSERT_EQ(GetActiveWindowAide(), window->GetWindowAide());
    Object* chosen = GetMagnifyTool();
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(chosen, SharedPointerTool());
    SetSelectedTool(chosen);
    ASSERT_EQ(app->GetValue(AppKey("ActiveTool")), chosen);
    ASSERT_EQ(view->GetTool(), chosen);
    struct Case {
        const char* label;
        bool atFrame;
        plat::Ev down, up;
    } cases[] = {
        {"document window, keys", false, plat::Ev::KeyDown, plat::Ev::KeyUp},
        {"document window, system keys", false, plat::Ev::SysKeyDown, plat::Ev::SysKeyUp},
        {"frame, keys", true, plat::Ev::KeyDown, plat::Ev::KeyUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const plat::WindowId target = c.atFrame ? frame : hwnd;
        plat::testing::setAsyncKey(plat::VK_CONTROL, true);
        plat::send(target, c.down, plat::VK_CONTROL, plat::VK_CONTROL, 1);
        EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), SharedPointerTool()) << "Ctrl lends the pointer";
        EXPECT_EQ(view->GetTool(), SharedPointerTool()) << "the view clicks with it";
        EXPECT_EQ(app->GetCurrentTool(), chosen) << "the chosen tool stays chosen";
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        plat::send(target, c.up, plat::VK_CONTROL, plat::VK_CONTROL, 1);
        EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), chosen) << "the release gives it back";
        EXPECT_EQ(view->GetTool(), chosen);
    }
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Display colour management in a document window: in mode 1 a rectangle of
// 100 % process cyan shows "ColorAdjustCyan" x 255 at its centre. Setting
// IW_WRITE_CYAN_DOCUMENT to a path also keeps the document written there
// (for trying the same in the running program).
class DisplayColorInWindow : public DocWindowDrawing {
protected:
    void TearDown() override {
        CmSetDisplayHooks({});
        DocWindowDrawing::TearDown();
    }
    std::string WriteCyanRectangle() {
        OPtr<IWDoc> document(IWDoc::Create(nullptr, nullptr));
        document->NewContent(false);
        auto* header = dynamic_cast<IWDocHeader*>(document->GetRoot());
        auto* block = dynamic_cast<Block*>(header->GetBlock());
        header->shorts[IWDocHeader::kViewFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] & ~0x1);
        OPtr<Color6> cyan(Cmyk(65535, 0, 0, 0));
        OPtr<Path> square(FilledRect(kRedRect, cyan.get()));
        square->AddTo(block->GetDefaultLayer(), kAppendIndex);
        const std::string path = (dir / "cyan.iw10").string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), header);
        if (const char* keep = std::getenv("IW_WRITE_CYAN_DOCUMENT"))
            fs::copy_file(path, keep, fs::copy_options::overwrite_existing);
        return path;
    }
};

TEST_F(DisplayColorInWindow, ProcessCyanShowsItsAdjustColourInModeOne) {
    InstallDisplayColorManagement();
    SetPrefByName("ColorManage", "1");
    SetPrefByName("ColorAdjustCyan", "0.007 0.626 0.775");
    LoadColorAdjustTable();
    CmLoadSettings();
    ASSERT_EQ(CmGetMode(), kCmBuiltIn);
    ASSERT_NO_FATAL_FAILURE(OpenFile(WriteCyanRectangle()));
    ShowAt(1.0);
    const fwtest::WindowPixels img = Snapshot();
    PixelBox box;
    Expected(kRedRect, &box);
    const uint32_t centre = img.pixel((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_NEAR(plat::redOf(centre), 0.007 * 255, 1.0) << std::hex << centre;
    EXPECT_NEAR(plat::greenOf(centre), 0.626 * 255, 1.0) << std::hex << centre;
    EXPECT_NEAR(plat::blueOf(centre), 0.775 * 255, 1.0) << std::hex << centre;
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A drag with the text tool over text edited in place on a buffered view:
// each move shows the range reached highlighted at once (not only at the
// release), the rest of the text stays as it was, and the picture during
// the drag is the one a full redraw of the same selection gives.
class TextToolDragInWindow : public DocWindowDrawing {
protected:
    TextFormatter* EditedBlock(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(18)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        Layer* layer = doc->GetDefaultLayer();
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(layer, text.get(), FixedRect{F(10), F(110), F(210), F(150)});
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        block->GetText()->SetSelection(0, 0);
        OPtr<MList> selection(NewMList(classid::kElement));
        selection->Append(block.get());
        StartTextEditingFor(view, selection.get());
        return block.get();
    }
    // The window pixels of a range of the block.
    PixelBox RangeBox(TextFormatter* block, int32_t start, int32_t length) {
        FixedRect r{};
        block->GetRangeBounds(&r, start, length);
        PixelBox box;
        Expected(r, &box);
        return box;
    }
    static int32_t ChangedIn(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b, const PixelBox& box) {
        int32_t n = 0;
        for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, a.height); ++y)
            for (int32_t x = std::max(box.left, 0); x < std::min(box.right, a.width); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    ++n;
        return n;
    }
    FixedPoint MiddleOf(TextFormatter* block, int32_t position) {
        FixedRect r{};
        block->GetRangeBounds(&r, position, 0);
        // A little right of the caret place: the point lies in the
        // character's left half, which places the caret before it.
        return FixedPoint{r.x0 + F(1.5), (r.y0 + r.y1) / 2};
    }
};

TEST_F(TextToolDragInWindow, ABufferedViewShowsTheDragHighlightWhileTheMouseIsDown) {
    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_TRUE(view->GetViewAide()->IsDoubleBuffered());
    TextFormatter* block = EditedBlock(u"Hello world");
    ASSERT_NE(ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))), nullptr);
    PaintAll();
    const fwtest::WindowPixels plain = Snapshot();
    const PixelBox hello = RangeBox(block, 0, 5);
    const PixelBox world = RangeBox(block, 6, 5);
    ASSERT_GT(hello.right - hello.left, 10);

    TextTool* tool = GetTextTool();
    const FixedPoint from = MiddleOf(block, 0);
    Tool* tracker = tool->TrackBegin(from.x, from.y, doc, 1, view);
    ASSERT_NE(tracker, nullptr);
    view->Notify(MNameIntern("TrackBegin"), tracker);
    struct Step {
        const char* what;
        int32_t to;  // the drag reaches the caret place before this character
    } steps[] = {{"over Hello", 5}, {"back to He", 2}, {"over Hello again", 5}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const FixedPoint p = MiddleOf(block, step.to);
        view->Notify(MNameIntern("TrackMovedSetup"), tracker);
        tracker->TrackMove(p.x, p.y, doc);
        view->Notify(MNameIntern("TrackMoved"), tracker);
        const fwtest::WindowPixels during = Snapshot();
        const PixelBox range = RangeBox(block, 0, step.to);
        // Most of the range's pixels turn: the highlight inverts its box.
        const int32_t area = (range.right - range.left) * (range.bottom - range.top);
        EXPECT_GT(ChangedIn(plain, during, range), area / 2) << ChangedBox(plain, during);
        EXPECT_EQ(ChangedIn(plain, during, world), 0) << "the rest of the text is left as it was";
        if (step.to < 5) {
            EXPECT_EQ(ChangedIn(plain, during, RangeBox(block, step.to + 1, 5 - step.to - 1)), 0)
                << "a shrinking drag takes the highlight off again";
        }
    }
    const fwtest::WindowPixels dragged = Snapshot();
    view->Notify(MNameIntern("TrackEndSetup"), tracker);
    tracker->TrackEnd(doc, view);
    view->Notify(MNameIntern("TrackEnd"), tracker);
    int32_t s = -1, n = -1;
    ASSERT_TRUE(block->GetText()->GetSelection(&s, &n));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 5);
    // The drag's picture is the full redraw of the same selection.
    PaintAll();
    const fwtest::WindowPixels full = Snapshot();
    EXPECT_EQ(ChangedIn(dragged, full, RangeBox(block, 0, 11)), 0) << ChangedBox(dragged, full);
    // A backward drag from the end over "world" shows it highlighted too.
    const FixedPoint end = MiddleOf(block, 11);
    tracker = tool->TrackBegin(end.x, end.y, doc, 1, view);
    ASSERT_NE(tracker, nullptr);
    view->Notify(MNameIntern("TrackBegin"), tracker);
    const FixedPoint six = MiddleOf(block, 6);
    view->Notify(MNameIntern("TrackMovedSetup"), tracker);
    tracker->TrackMove(six.x, six.y, doc);
    view->Notify(MNameIntern("TrackMoved"), tracker);
    const fwtest::WindowPixels backward = Snapshot();
    const int32_t worldArea = (world.right - world.left) * (world.bottom - world.top);
    EXPECT_GT(ChangedIn(plain, backward, world), worldArea / 2) << ChangedBox(plain, backward);
    // (past the first letter, where the first picture shows the caret)
    EXPECT_EQ(ChangedIn(plain, backward, RangeBox(block, 1, 4)), 0) << "the first drag's highlight is gone";
    view->Notify(MNameIntern("TrackEndSetup"), tracker);
    tracker->TrackEnd(doc, view);
    view->Notify(MNameIntern("TrackEnd"), tracker);
    ASSERT_TRUE(block->GetText()->GetSelection(&s, &n));
    EXPECT_EQ(s, 6);
    EXPECT_EQ(n, 5);
    for (const char* key : {"TrackBegin", "TrackMoved", "TrackMovedSetup", "TrackEnd", "TrackEndSetup"})
        view->Notify(MNameIntern(key), nullptr);
    ReleaseOnscreenMgr(view);
    SetPrefByName("BufferedDrawing", "No");
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Typing into a selected two-line block on an unbuffered view: each typed
// character and each deletion redraws only the lines it changed (through
// the blocks' line redraw), the block's handles stay whole, one caret shows,
// and the window then holds exactly what a full redraw of the same state
// paints.
class TypingInWindow : public TextToolDragInWindow {
protected:
    // The window pixels of a page rectangle.
    PixelBox BoxOf(const FixedRect& r) {
        PixelBox box;
        Expected(r, &box);
        return box;
    }
    static int32_t ChangedOutside(const fwtest::WindowPixels& a, const fwtest::WindowPixels& b, const PixelBox& box) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
                if ((x < box.left || x >= box.right || y < box.top || y >= box.bottom) && a.pixel(x, y) != b.pixel(x, y))
                    ++n;
        return n;
    }
};

TEST_F(TypingInWindow, ATypedCharacterRedrawsItsLineAndEqualsAFullRedraw) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    TextFormatter* block = EditedBlock(u"Hello world\rsecond line");
    doc->SetSelectionElement(block, true);
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    TextPresenter* presenter = mgr->GetPresenter();
    ASSERT_NE(presenter, nullptr);
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    block->GetText()->SetSelection(5, 0);
    PaintAll();
    // The block's frame handles: the top-left one lies over the first
    // line's box, where the line redraw erases.
    FixedRect frame{};
    block->GetBBox(0, &frame);
    PixelBox corner;
    Expected(FixedRect{frame.x0 - F(3), frame.y1 - F(3), frame.x0 + F(3), frame.y1 + F(3)}, &corner);
    const struct {
        const char* what;
        int32_t key;
        int32_t line;  // the line the key changes
    } steps[] = {
        {"a character in the first line", '!', 0},
        {"another one", ',', 0},
        {"a deletion", kTextBackspace, 0},
        {"a character in the second line", 'X', 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.line == 1)
            block->GetText()->SetSelection(block->GetText()->PositionCount() - 1, 0);
        PaintAll();
        const fwtest::WindowPixels before = Snapshot();
        const int32_t redraws = presenter->ChangedLinesRedraws();
        mgr->TextCommand(step.key);
        EXPECT_EQ(presenter->ChangedLinesRedraws(), redraws + 1) << "the redraw went through the changed lines";
        const fwtest::WindowPixels typed = Snapshot();
        LineDesc d;
        block->Lines()->GetLine(step.line, &d);
        FixedRect line{};
        block->GetRangeBounds(&line, d.first, d.count);
        PixelBox lineBox = BoxOf(line);
        // The erase reaches the caret's half width past the line's box.
        lineBox.left -= 3, lineBox.right += 3, lineBox.top -= 1, lineBox.bottom += 1;
        EXPECT_GT(ChangedIn(before, typed, lineBox), 0);
        EXPECT_EQ(ChangedOutside(before, typed, lineBox), 0) << ChangedBox(before, typed);
        EXPECT_EQ(ChangedIn(before, typed, corner), 0) << "the handle over the first line stays whole";
        PaintAll();
        const fwtest::WindowPixels full = Snapshot();
        EXPECT_TRUE(full == typed) << ChangedBox(full, typed);
    }
    EXPECT_EQ(block->GetText()->Characters(), std::u16string(u"Hello! world\rsecond lineX\r"));
    // The caret the typing showed stays through the short tick after the
    // move; the blink takes it off on the tick after that.
    EXPECT_FALSE(presenter->IsCaretHidden());
    presenter->Idle();
    EXPECT_FALSE(presenter->IsCaretHidden());
    presenter->Idle();
    EXPECT_TRUE(presenter->IsCaretHidden());
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A drag of the text tool after typing on an unbuffered view: the caret the
// typing left is taken off when the highlight starts, so that the window
// never shows a caret beside the dragged range.
TEST_F(TypingInWindow, ADragAfterTypingTakesTheTypedCaretOff) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    TextFormatter* block = EditedBlock(u"Hello world\rsecond line");
    doc->SetSelectionElement(block, true);
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    block->GetText()->SetSelection(block->GetText()->PositionCount() - 1, 0);
    PaintAll();
    // A space at the end: the caret then stands clear of every glyph.
    mgr->TextCommand(' ');
    ASSERT_EQ(mgr->GetPresenter()->ChangedLinesRedraws(), 1);
    FixedRect caret{};
    block->GetRangeBounds(&caret, block->GetText()->PositionCount() - 1, 0);
    PixelBox bar;
    Expected(caret, &bar);
    const auto dark = [](const fwtest::WindowPixels& img, const PixelBox& box) {
        int32_t n = 0;
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x)
                if (plat::redOf(img.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    const fwtest::WindowPixels typedPic = Snapshot();
    ASSERT_GT(dark(typedPic, bar), 0) << "the typed caret shows";

    TextTool* tool = GetTextTool();
    const FixedPoint from = MiddleOf(block, 0);
    Tool* tracker = tool->TrackBegin(from.x, from.y, doc, 1, view);
    ASSERT_NE(tracker, nullptr);
    view->Notify(MNameIntern("TrackBegin"), tracker);
    const FixedPoint to = MiddleOf(block, 5);
    view->Notify(MNameIntern("TrackMovedSetup"), tracker);
    tracker->TrackMove(to.x, to.y, doc);
    view->Notify(MNameIntern("TrackMoved"), tracker);
    const fwtest::WindowPixels during = Snapshot();
    EXPECT_EQ(dark(during, bar), 0) << "no caret beside the highlight";
    const PixelBox hello = RangeBox(block, 0, 5);
    EXPECT_GT(ChangedIn(typedPic, during, hello), (hello.right - hello.left) * (hello.bottom - hello.top) / 2)
        << "the range is highlighted " << ChangedBox(typedPic, during);
    view->Notify(MNameIntern("TrackEndSetup"), tracker);
    tracker->TrackEnd(doc, view);
    view->Notify(MNameIntern("TrackEnd"), tracker);
    for (const char* key : {"TrackBegin", "TrackMoved", "TrackMovedSetup", "TrackEnd", "TrackEndSetup"})
        view->Notify(MNameIntern(key), nullptr);
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Typing into a block that lies over other artwork: the line redraw would
// white the artwork out under the changed line, so the editing area is
// drawn afresh, and the blue fill under the text stays.
TEST_F(TypingInWindow, TypingOverArtworkDrawsTheAreaAfresh) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(18)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Hello world";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc);
        // Over the blue rectangle (60..140 by 40..100).
        block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(50), F(50), F(250), F(90)});
    }
    doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
    text->SetSelection(5, 0);
    doc->SetSelectionElement(block.get(), true);
    OPtr<MList> selection(NewMList(classid::kElement));
    selection->Append(block.get());
    StartTextEditingFor(view, selection.get());
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    text->SetSelection(5, 0);
    PaintAll();
    mgr->TextCommand('!');
    EXPECT_EQ(mgr->GetPresenter()->ChangedLinesRedraws(), 0) << "the area was drawn afresh";
    const fwtest::WindowPixels typed = Snapshot();
    PixelBox blue;
    Expected(kBlueRect, &blue);
    // The blue fill still shows around the text, inside the block's lines.
    LineDesc d;
    block->Lines()->GetLine(0, &d);
    FixedRect line{};
    block->GetRangeBounds(&line, d.first, d.count);
    PixelBox lineBox;
    Expected(line, &lineBox);
    int32_t blueInLine = 0;
    for (int32_t y = std::max(lineBox.top, blue.top); y < std::min(lineBox.bottom, blue.bottom); ++y)
        for (int32_t x = std::max(lineBox.left, blue.left); x < std::min(lineBox.right, blue.right); ++x)
            blueInLine += Bluish(typed.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(blueInLine, 50);
    PaintAll();
    EXPECT_TRUE(Snapshot() == typed) << ChangedBox(Snapshot(), typed);
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// Text inside a path keeps the whole redraw of its area (through the
// editing state's DrawText), and the window then equals a full redraw.
TEST_F(TypingInWindow, TextInAPathRedrawsItsAreaAfresh) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(18)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Hello world";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    Layer* layer = doc->GetDefaultLayer();
    OPtr<TextInPath> inPath;
    {
        CurrentDocContextScope scope(doc);
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(110), F(210), F(170)}));
        inPath = OPtr<TextInPath>(NewTextInPath(layer, inside.get(), text.get(), 1, F(2), nullptr));
    }
    doc->InsertElement(inPath.get(), layer, kAppendIndex);
    text->SetSelection(5, 0);
    doc->SetSelectionElement(inPath.get(), true);
    OPtr<MList> selection(NewMList(classid::kElement));
    selection->Append(inPath.get());
    StartTextEditingFor(view, selection.get());
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    text->SetSelection(5, 0);
    PaintAll();
    mgr->TextCommand('!');
    EXPECT_EQ(text->Characters(), std::u16string(u"Hello! world\r"));
    EXPECT_EQ(mgr->GetPresenter()->ChangedLinesRedraws(), 0);
    const fwtest::WindowPixels typed = Snapshot();
    PaintAll();
    EXPECT_TRUE(Snapshot() == typed) << ChangedBox(Snapshot(), typed);
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A drag of the text tool that leaves the glyphs tracks to the nearest
// character: past a line's end it selects to that end, beside its start to
// the start, below the text to the text's end and above it to the start.
// On either kind of view (buffered, or drawing straight into the window,
// where the highlight is inverted over the text while the block's marks
// stay on) the drag's picture is the full redraw's, pixel for pixel.
struct DragViewKind {
    const char* name;
    bool buffered;
};
class TextToolDragInEitherView : public TextToolDragInWindow, public ::testing::WithParamInterface<DragViewKind> {};

TEST_P(TextToolDragInEitherView, ADragOffTheGlyphsSelectsToTheNearestCharacter) {
    SetPrefByName("BufferedDrawing", GetParam().buffered ? "Yes" : "No");
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_EQ(view->GetViewAide()->IsDoubleBuffered(), GetParam().buffered);
    TextFormatter* block = EditedBlock(u"Hello world\rsecond line");
    doc->SetSelectionElement(block, true);
    ASSERT_NE(block->Lines(), nullptr);
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    PaintAll();
    FixedRect first{}, second{}, frame{};
    block->GetRangeBounds(&first, 0, 11);
    block->GetRangeBounds(&second, 12, 11);
    block->GetBBox(0, &frame);
    // Page y may run either way: "above" is toward the first line.
    const Fixed up = (first.y0 + first.y1) / 2 > (second.y0 + second.y1) / 2 ? 1 : -1;
    const Fixed firstMid = (first.y0 + first.y1) / 2, secondMid = (second.y0 + second.y1) / 2;
    const Fixed aboveAll = (up > 0 ? std::max(first.y1, frame.y1) : std::min(first.y0, frame.y0)) + up * F(30);
    const Fixed belowAll = (up > 0 ? std::min(second.y0, frame.y0) : std::max(second.y1, frame.y1)) - up * F(30);
    const struct {
        const char* what;
        int32_t from;  // the press lies before this character
        FixedPoint to;
        int32_t start, length;
    } cases[] = {
        {"right of the first line, inside the frame", 2, {first.x1 + F(20), firstMid}, 2, 9},
        {"far right of the first line, outside the frame", 2, {frame.x1 + F(150), firstMid}, 2, 9},
        {"far right of the second line", 14, {frame.x1 + F(150), secondMid}, 14, 9},
        {"left of the second line", 14, {frame.x0 - F(40), secondMid}, 12, 2},
        {"below the text", 2, {(first.x0 + first.x1) / 2, belowAll}, 2, 21},
        {"below and right of the text", 2, {frame.x1 + F(80), belowAll}, 2, 21},
        {"above the text", 14, {(first.x0 + first.x1) / 2, aboveAll}, 0, 14},
        {"back on a glyph", 2, MiddleOf(block, 8), 2, 6},
    };
    TextTool* tool = GetTextTool();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block->GetText()->SetSelection(0, 0);
        PaintAll();
        const FixedPoint from = MiddleOf(block, c.from);
        Tool* tracker = tool->TrackBegin(from.x, from.y, doc, 1, view);
        ASSERT_NE(tracker, nullptr);
        view->Notify(MNameIntern("TrackBegin"), tracker);
        view->Notify(MNameIntern("TrackMovedSetup"), tracker);
        tracker->TrackMove(c.to.x, c.to.y, doc);
        view->Notify(MNameIntern("TrackMoved"), tracker);
        const fwtest::WindowPixels dragged = Snapshot();
        view->Notify(MNameIntern("TrackEndSetup"), tracker);
        tracker->TrackEnd(doc, view);
        view->Notify(MNameIntern("TrackEnd"), tracker);
        int32_t s = -1, n = -1;
        ASSERT_TRUE(block->GetText()->GetSelection(&s, &n));
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(n, c.length);
        // The drag's picture is the full redraw of that selection.
        PaintAll();
        const fwtest::WindowPixels full = Snapshot();
        EXPECT_EQ(ChangedIn(dragged, full, RangeBox(block, 0, 23)), 0) << ChangedBox(dragged, full);
        // The whole window too: the block's handles stay through the drag.
        EXPECT_TRUE(dragged == full) << ChangedBox(dragged, full);
    }
    for (const char* key : {"TrackBegin", "TrackMoved", "TrackMovedSetup", "TrackEnd", "TrackEndSetup"})
        view->Notify(MNameIntern(key), nullptr);
    ReleaseOnscreenMgr(view);
    SetPrefByName("BufferedDrawing", "No");
}

INSTANTIATE_TEST_SUITE_P(Views, TextToolDragInEitherView,
                         ::testing::Values(DragViewKind{"Buffered", true}, DragViewKind{"Unbuffered", false}),
                         [](const ::testing::TestParamInfo<DragViewKind>& info) { return std::string(info.param.name); });

}  // namespace iw::docwindowdrawing_test


namespace iw::docwindowdrawing_test {

// The line white-outs would cover the document grid or a guide under the
// edited block: with either shown across the block, a typed character draws
// the editing area afresh, and the window equals a full redraw; a guide
// away from the block leaves the line redraw in place.
TEST_F(TypingInWindow, TypingOverTheGridOrAGuideDrawsTheAreaAfresh) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    // A block on the current page, where its guides are drawn.
    Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
    ASSERT_NE(guides, nullptr);
    ASSERT_NE(group, nullptr);
    const FixedRect p = PageGetRect(page);
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(18)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Hello world";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> made;
    {
        CurrentDocContextScope scope(doc);
        made = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                             FixedRect{p.x0 + F(20), p.y1 - F(80), p.x0 + F(220), p.y1 - F(40)});
    }
    doc->InsertElement(made.get(), doc->GetDefaultLayer(), kAppendIndex);
    TextFormatter* block = made.get();
    text->SetSelection(5, 0);
    doc->SetSelectionElement(block, true);
    OPtr<MList> selection(NewMList(classid::kElement));
    selection->Append(block);
    StartTextEditingFor(view, selection.get());
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    TextPresenter* presenter = mgr->GetPresenter();
    ASSERT_NE(presenter, nullptr);
    FixedRect frame{};
    block->GetBBox(0, &frame);
    view->GetAideLink()->ZoomAtPoint(F(1), FixedPoint{(frame.x0 + frame.x1) / 2, (frame.y0 + frame.y1) / 2});
    const struct {
        const char* what;
        bool grid;
        Fixed guideX;  // kGuideNone: no guide
        bool linesOnly;
    } cases[] = {
        {"nothing under the block", false, kGuideNone, true},
        {"the grid shown", true, kGuideNone, false},
        {"a guide through the block's text", false, frame.x0 + F(20), false},
        {"a guide away from the block", false, frame.x1 + F(60), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->SetDrawGrid(c.grid);
        const int32_t shown = GetTagInt(guides, tag::kGuidesVerticalCount);
        for (int32_t k = shown - 1; k >= 0; --k)
            guides->RemoveAt(k);
        if (c.guideX != kGuideNone)
            guides->InsertSorted(c.guideX, kGuideNone);
        SyncGuideFigures(group, guides);
        block->GetText()->SetSelection(5, 0);
        PaintAll();
        const int32_t redraws = presenter->ChangedLinesRedraws();
        mgr->TextCommand('!');
        EXPECT_EQ(presenter->ChangedLinesRedraws(), redraws + (c.linesOnly ? 1 : 0));
        const fwtest::WindowPixels typed = Snapshot();
        PaintAll();
        const fwtest::WindowPixels full = Snapshot();
        EXPECT_TRUE(full == typed) << ChangedBox(full, typed);
        mgr->TextCommand(kTextBackspace);
    }
    doc->SetDrawGrid(false);
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A block made by a click of the text tool follows its text: a typed
// character that leaves its frame and its other lines where they were
// redraws the changed lines, a line break that grows the frame draws the
// area afresh; the window equals a full redraw either way.
TEST_F(TypingInWindow, TypingIntoAClickMadeBlockRedrawsItsLinesUntilTheFrameGrows) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    SetPrefByName("AutoExpandDefaultContainers", "Yes");
    TextTool* tool = GetTextTool();
    const FixedPoint at{F(40), F(130)};
    Tool* tracker = tool->TrackBegin(at.x, at.y, doc, 1, view);
    ASSERT_NE(tracker, nullptr);
    tracker->TrackEnd(doc, view);
    SetPrefByName("AutoExpandDefaultContainers", "No");
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    TextPresenter* presenter = mgr->GetPresenter();
    ASSERT_NE(presenter, nullptr);
    ASSERT_NE(presenter->GetText(), nullptr);
    // "Hello", then a shorter second line: its characters leave the frame
    // as it is, while the first line is the widest and widens it.
    for (char16_t c : std::u16string(u"Hello\rY"))
        mgr->TextCommand(c);
    PaintAll();
    const struct {
        const char* what;
        int32_t caret;  // -1: where the last key left it
        int32_t key;
        bool linesOnly;
    } steps[] = {
        {"a character on the shorter line", -1, 'Z', true},
        {"a deletion there", -1, kTextBackspace, true},
        {"a character widening the widest line", 5, 'X', false},
        {"a line break growing the frame", 3, 13, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.caret >= 0)
            presenter->GetText()->SetSelection(step.caret, 0);
        PaintAll();
        const int32_t redraws = presenter->ChangedLinesRedraws();
        mgr->TextCommand(step.key);
        EXPECT_EQ(presenter->ChangedLinesRedraws(), redraws + (step.linesOnly ? 1 : 0));
        const fwtest::WindowPixels typed = Snapshot();
        PaintAll();
        const fwtest::WindowPixels full = Snapshot();
        EXPECT_TRUE(full == typed) << ChangedBox(full, typed);
    }
    EXPECT_EQ(presenter->GetText()->Characters(), std::u16string(u"Hel\rloX\rY\r"));
    ReleaseOnscreenMgr(view);
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// In the web mode the idle pass redraws what a drag leaves invalid the way
// a full paint draws it, also where the page's smoothed shadow strips and
// frame cross the part's sides: at zooms whose port matrices are not exact
// in 16.16 and far from the document's origin, the part is widened to the
// same whole pixels that are cleared and composed.
TEST_F(DocWindowDrawing, APartRedrawnInWebModeAroundThePageCornersEqualsAFullPaint) {
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    view->SetDisplayMode(kDrawWeb);
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    for (double zoom : {0.77, 1.33, 3.14, 7.5}) {
        for (const FixedPoint c : {FixedPoint{page.x1, page.y0}, FixedPoint{page.x1, page.y1}, FixedPoint{page.x0, page.y0}}) {
            view->GetAideLink()->ZoomAtPoint(F(zoom), c);
            PaintAll();
            app->Broadcast(AppKey("AppIdle"), nullptr);
            const fwtest::WindowPixels full = Snapshot();
            for (double dx : {-20.0, -1.5, 0.4})
                for (double dy : {-20.0, -0.6, 1.2}) {
                    const FixedRect part{c.x + F(dx), c.y + F(dy), c.x + F(dx + 13.1), c.y + F(dy + 9.7)};
                    view->InvalidateDocRects(&part, 1, false);
                    app->Broadcast(AppKey("AppIdle"), nullptr);
                    const fwtest::WindowPixels now = Snapshot();
                    EXPECT_TRUE(now == full) << "zoom " << zoom << " at " << FixedToDouble(c.x) << ","
                                             << FixedToDouble(c.y) << " part " << dx << "," << dy << ": "
                                             << ChangedBox(full, now);
                }
        }
    }
}

}  // namespace iw::docwindowdrawing_test

namespace iw::docwindowdrawing_test {

// A narrow block as wide as its text: its ruler keeps its least length past
// the block's right edge, beyond the area the edit itself covers. When the
// pointer takes the view over, the selection marks are put back over the
// area the last selection pass drew, and all of the ruler comes off with
// them: the window then equals a full redraw.
TEST_F(TypingInWindow, LeavingANarrowBlocksEditTakesItsWholeRulerOff) {
    SetPrefByName("BufferedDrawing", "No");
    SetPrefByName("TextRulersVisible", "Yes");
    SetPrefByName("FloatTextRulers", "No");
    ASSERT_NO_FATAL_FAILURE(OpenTwoRectangles());
    ShowAt(1.0);
    ASSERT_FALSE(view->GetViewAide()->IsDoubleBuffered());
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"Hello world";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc);
        // Below the rectangles, with room for the ruler above the text.
        block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(250), F(150), F(400), F(190)});
    }
    PutTagInt(block.get(), tag::kAutoExpand, kExpandWidth | kExpandHeight);
    block->Recompose(-1, 0);
    ASSERT_LT(GetTagFixed(block.get(), tag::kRowWidth), RulerPresenter::kMinLength);
    doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
    PaintAll();
    const fwtest::WindowPixels unedited = Snapshot();
    text->SetSelection(5, 0);
    doc->SetSelectionElement(block.get(), true);
    OPtr<MList> selection(NewMList(classid::kElement));
    selection->Append(block.get());
    StartTextEditingFor(view, selection.get());
    auto* mgr = ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr")));
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(mgr->GetRuler()->IsShown());
    text->SetSelection(5, 0);
    view->PrepareOffscreen();
    view->DrawSelection(false);
    PaintPending();
    const fwtest::WindowPixels editing = Snapshot();
    // The ruler's outline, ticks and tab well show.
    int32_t changed = 0;
    for (int32_t y = 0; y < editing.height; ++y)
        for (int32_t x = 0; x < editing.width; ++x)
            changed += editing.pixel(x, y) != unedited.pixel(x, y);
    EXPECT_GT(changed, 200);
    // The pointer takes the view over: editing ends, the block stays
    // selected.
    ReleaseOnscreenMgr(view);
    // The selection marks are put back over the area they took.
    view->ReplaceSelectionMarks();
    PaintPending();
    const fwtest::WindowPixels after = Snapshot();
    PaintAll();
    const fwtest::WindowPixels full = Snapshot();
    EXPECT_TRUE(after == full) << "a piece of the ruler stayed: " << ChangedBox(after, full);
}

}  // namespace iw::docwindowdrawing_test
