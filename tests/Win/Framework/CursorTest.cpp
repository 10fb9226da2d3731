// Cursor objects: names without regard to case, the program's cursor
// resources (our own images with their hotspots), shared handles, and the
// cursor shown at once only while a document window is active.
#include "tests/support/FrameworkSupport.h"

#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MCursor.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace fwtest {
namespace {

// The language libraries must outlive the base fixture: they are loaded before its SetUp and freed
// after its TearDown, so what the base builds and takes down runs with the libraries still loaded.
class CursorTest : public FrameworkTest {
protected:
    void SetUp() override {
        // A throw fails the fixture here and returns before the base SetUp; googletest then skips
        // the test body but still calls TearDown.
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
};

TEST_F(CursorTest, NamesMatchWithoutCaseAndUnknownNamesGiveNull) {
    iw::OPtr<iw::MCursor> arrow(iw::LoadMCursor(iw::classid::kMCursor, "arrow"));
    ASSERT_NE(arrow.get(), nullptr);
    EXPECT_NE(arrow->GetHandle(), 0u);
    EXPECT_EQ(arrow->GetClassId(), 227);
    EXPECT_STREQ(arrow->GetClassName(), "MCursor");
    iw::OPtr<iw::MCursor> again(iw::LoadMCursor(iw::classid::kMCursor, "ARROW"));
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(again->GetHandle(), arrow->GetHandle()) << "handles are shared";
    EXPECT_EQ(iw::LoadMCursor(iw::classid::kMCursor, "nosuchcursor"), nullptr);
    // The name is a good one, so the null answer comes from the null module and not from the
    // lookup of the name.
    EXPECT_EQ(iw::LoadMCursorFrom(iw::classid::kMCursor, nullptr, "arrow"), nullptr);
    // A copy keeps the handle.
    iw::OPtr<iw::Object> copy(arrow->Clone());
    // Clone answers a plain Object; static_cast checks nothing at run time, so this line relies on
    // the copy being an MCursor.
    EXPECT_EQ(static_cast<iw::MCursor*>(copy.get())->GetHandle(), arrow->GetHandle());
}

TEST_F(CursorTest, EveryNamedAndNumberedCursorLoadsWithItsHotspotInside) {
    const plat::Module* program = iw::GetProgramModule();
    ASSERT_NE(program, nullptr);
    std::vector<std::string> names = {
        "ARROW", "COPYXFORM", "CROPHANDLE", "CROPTOOL", "CROSS", "DEMAGNIFY", "DRAWCENTER", "EYEDROPPER", "FLOORPLAIN",
        "FORPULL", "FORPUSH", "GRIDCURSOR", "HAND", "HMOVE", "HORILINE", "IBEAM", "IBEAM45", "IBEAM90", "IBEAM135",
        "IBEAM180", "IBEAM225", "IBEAM270", "IBEAM315", "KNIFE", "LASSO", "LEFTSIDE", "MAGNIFY", "MOVE",
        "MOVECENTERHND", "MOVEHND", "NOMAGNIFY", "OPTCOPY", "OPTGRIDCURSOR", "OPTMOVEHND", "OPTSCALEHNDD",
        "OPTSCALEHNDU", "OPTSCALEHNDX", "OPTSCALEHNDY", "OPTSKEWHNDH", "OPTSKEWHNDV", "PAGEDUP", "PAGEMOVEWITHOUT",
        "PAGETOOL", "PEN", "PENCIL", "PENCLOSEPATH", "PENCONTINUEPATH", "PENDELETEPOINT", "PENEDITBCP",
        "PENINSERTPOINT", "PENMERGEPATHS", "PENRETRACTBCP", "PENSELECTPOINT", "PENSTARTPATH", "PLACE1", "PLACE2",
        "PRINTAREA", "PRINTAREAGO", "PULLNOW", "PUSHNOW", "QUICKCOPY", "RIGHTSIDE", "SCALEHNDD", "SCALEHNDU",
        "SCALEHNDX", "SCALEHNDY", "SKEWHNDH", "SKEWHNDV", "SNAPHORIZ", "SNAPOBJ", "SNAPPOINT", "SNAPVERT", "STAR",
        "SUBSELECT", "TRACE", "TRACEAS", "TRACENOW", "VANISHINGPT", "VMOVE", "WILLAPPEND", "WILLCLOSE", "WILLEXTEND",
        "WILLINSERT", "WILLSTART"};
    // The two rotation families run from 1 to 8, which adds 16 names to the 84 written out above
    // and makes the 100 counted below.
    for (int i = 1; i <= 8; ++i) {
        names.push_back("ROTATEHND" + std::to_string(i));
        names.push_back("OPTROTATEHND" + std::to_string(i));
    }
    std::vector<plat::ResId> ids;
    for (const std::string& n : names)
        ids.emplace_back(n);
    for (uint32_t n = 1000; n <= 1022; ++n)
        ids.emplace_back(n);
    for (uint32_t n = 1050; n <= 1063; ++n)
        ids.emplace_back(n);
    for (uint32_t n = 32600; n <= 32602; ++n)
        ids.emplace_back(n);
    // The ranges include both ends: 1000 to 1022 is 23 ids, 1050 to 1063 is 14 and 32600 to 32602
    // is 3, so 140 with the names. A cursor added to a range or to the list must change this sum
    // too.
    EXPECT_EQ(ids.size(), 100u + 23u + 14u + 3u);
    for (const plat::ResId& id : ids) {
        SCOPED_TRACE(id.isName() ? id.name : std::to_string(id.num));
        // Starting outside the image makes a hotspot that cursor() leaves unset fail the range
        // check below instead of passing as 0, 0.
        plat::Point hot{-1, -1};
        plat::Bitmap image = program->cursor(id, &hot);
        ASSERT_EQ(image.width(), 32);
        ASSERT_EQ(image.height(), 32);
        EXPECT_TRUE(hot.x >= 0 && hot.x < 32 && hot.y >= 0 && hot.y < 32);
        EXPECT_NE(iw::LoadCursorResource(program, id), 0u);
    }
    // The arrow's point is its hotspot and is drawn there.
    plat::Point hot;
    plat::Bitmap arrow = program->cursor(plat::ResId("ARROW"), &hot);
    EXPECT_EQ(hot.x, 1);
    EXPECT_EQ(hot.y, 1);
    // Pixels are four bytes wide with alpha last, so for x = 1 this reads byte 1 * 4 + 3 = 7 of
    // row 1.
    EXPECT_NE(arrow.row(hot.y)[hot.x * 4 + 3], 0) << "the hotspot pixel is not transparent";
}

TEST_F(CursorTest, LoadingShowsTheCursorOnlyWhileADocumentWindowIsActive) {
    auto* w = new iw::MWindow();
    w->InitWindow(iw::MWindow::kClassId, nullptr);
    w->Show();
    plat::show(frame, plat::SW_SHOW);
    plat::activate(frame);
    // The frame has to be shown and active for this to hold; the cursor checks below depend on it,
    // hence the fatal assert.
    ASSERT_EQ(iw::GetActiveWindowAide(), w);
    // Begin with another shape, so that the pencil can become visible through the load alone.
    plat::setCursor(plat::IDC_ARROW);
    iw::OPtr<iw::MCursor> pencil(iw::LoadMCursor(iw::classid::kMCursor, "pencil"));
    ASSERT_NE(pencil.get(), nullptr);
    EXPECT_EQ(plat::cursor(), pencil->GetHandle());

    // A panel is the active window: the visible cursor stays.
    plat::WindowClass panelClass;
    panelClass.name = "CursorTestPanel";
    panelClass.proc = plat::defaultProc;
    ASSERT_TRUE(plat::registerClass(panelClass));
    plat::CreateSpec spec;
    spec.cls = "CursorTestPanel";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {0, 0, 100, 100};
    plat::WindowId panel = plat::create(spec);
    plat::activate(panel);
    ASSERT_EQ(plat::activeWindow(), panel);
    iw::OPtr<iw::MCursor> knife(iw::LoadMCursor(iw::classid::kMCursor, "knife"));
    // The load itself succeeds behind the panel; the active window decides just whether the new
    // handle becomes the visible cursor.
    ASSERT_NE(knife.get(), nullptr);
    EXPECT_EQ(plat::cursor(), pencil->GetHandle());
    // A failed load leaves it too.
    plat::activate(frame);
    // The frame is active again, so here the unchanged cursor is due to the failed load and not to
    // the panel.
    EXPECT_EQ(iw::LoadMCursor(iw::classid::kMCursor, "missing"), nullptr);
    EXPECT_EQ(plat::cursor(), pencil->GetHandle());
    plat::destroy(panel);
}

}  // namespace
}  // namespace fwtest
