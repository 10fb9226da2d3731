// The multiple-document interface: activation order, the window menu,
// Ctrl+F4 and Ctrl+F6, maximised children, plat-drawn captions and the
// default handling of frames and children.
#include "platform/mdi.h"

#include "platform/menu.h"
#include "window_support.h"

namespace wintest {
namespace {

class Mdi : public Windows {
 protected:
  void SetUp() override {
    registerLogged("Logged");
    plat::WindowClass frameClass;
    frameClass.name = "MdiFrame";
    frameClass.proc = [this](Event& e) { return plat::mdi::defFrameProc(e, client); };
    ASSERT_TRUE(plat::registerClass(frameClass));
    plat::WindowClass docClass;
    docClass.name = "MdiDoc";
    docClass.style = plat::CS_DBLCLKS;
    docClass.backgroundBrush = plat::Brush::solid(plat::rgb(255, 255, 255));
    docClass.proc = [this](Event& e) -> intptr_t {
      log.add(e);
      if (e.kind == Ev::NcCreate) {
        auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
        innerParam = static_cast<const plat::mdi::CreateStruct*>(spec->param)->param;
      }
      return plat::mdi::defChildProc(e);
    };
    ASSERT_TRUE(plat::registerClass(docClass));
    frame = make("MdiFrame", plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, 600, 400});
    menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::MF_STRING, 397, "&Cascade");
    plat::mdi::ClientCreateStruct ccs{menu, 347};
    client = plat::mdi::createClient(frame, plat::WS_VISIBLE | plat::WS_CLIPCHILDREN, 3244, ccs);
    ASSERT_NE(client, 0u);
    plat::activate(frame);
  }
  void TearDown() override {
    plat::destroyMenu(menu);
    Windows::TearDown();
  }
  WindowId doc(const std::string& title) {
    plat::mdi::CreateStruct cs;
    cs.cls = "MdiDoc";
    cs.title = title;
    cs.rect = {int32_t(plat::CW_USEDEFAULT), 0, 0, 0};
    cs.style = plat::WS_VISIBLE | plat::WS_MAXIMIZEBOX | plat::WS_MINIMIZEBOX;
    WindowId w = plat::mdi::create(client, cs);
    log.label(w, title);
    return w;
  }
  std::vector<std::string> menuTexts() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < plat::menuItemCount(menu); ++i)
      out.push_back(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION));
    return out;
  }

  WindowId frame = 0, client = 0;
  plat::MenuId menu = 0;
  void* innerParam = nullptr;
};

TEST_F(Mdi, ActivationTellsTheOldChildFirstThenTheNewOneAndGivesItTheFocus) {
  WindowId a = doc("a");
  EXPECT_EQ(plat::mdi::active(client), a);
  WindowId b = doc("b");
  EXPECT_EQ(plat::mdi::active(client), b);
  log.clear();
  plat::mdi::activate(client, a);
  std::vector<std::string> order;
  for (const Event& e : log.events)
    if (e.kind == Ev::MdiActivate) {
      order.push_back(std::string(e.window == a ? "a" : "b") + (e.wparam == b ? " from b" : "?") +
                      (WindowId(e.lparam) == a ? " to a" : "?"));
    }
  EXPECT_EQ(order, (std::vector<std::string>{"b from b to a", "a from b to a"}));
  EXPECT_EQ(plat::focus(), a);
  EXPECT_EQ(plat::mdi::topChild(client), a);
  // The child under a press becomes active.
  plat::send(b, Ev::MouseActivate, 0, frame, plat::makeLparam(plat::HTCLIENT, 0));
  EXPECT_EQ(plat::mdi::active(client), b);
}

TEST_F(Mdi, TheWindowMenuListsTheChildrenAndItsCommandsActivateThem) {
  WindowId a = doc("First");
  WindowId b = doc("Second");
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 First", "&2 Second"}));
  EXPECT_EQ(plat::menuState(menu, 348, 0) & plat::MF_CHECKED, plat::MF_CHECKED);
  plat::send(frame, Ev::Command, 347, plat::makeWparam(347, 0), 0);
  EXPECT_EQ(plat::mdi::active(client), a);
  plat::setText(a, "Renamed");
  EXPECT_EQ(menuTexts()[2], "&1 Renamed");
  plat::mdi::destroy(client, a);
  EXPECT_EQ(plat::mdi::active(client), b) << "the next child takes over";
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 Second"}));
  plat::send(b, Ev::Close, 0, 0, 0);
  EXPECT_FALSE(plat::isWindow(b));
  EXPECT_EQ(menuTexts(), std::vector<std::string>{"&Cascade"});
  EXPECT_EQ(plat::mdi::active(client), 0u);
}

TEST_F(Mdi, CtrlF6CyclesAndCtrlF4Closes) {
  WindowId a = doc("a");
  WindowId b = doc("b");
  WindowId c = doc("c");
  ASSERT_EQ(plat::mdi::active(client), c);
  Event key;
  key.window = c;
  key.kind = Ev::KeyDown;
  key.wparam = plat::VK_F6;
  key.code = plat::VK_F6;
  // Without Ctrl nothing is taken.
  EXPECT_FALSE(plat::mdi::translateSysAccel(client, key));
  QTest::keyPress(plat::testing::clientWidget(c), Qt::Key_Control);
  drain();
  ASSERT_LT(plat::keyState(plat::VK_CONTROL), 0);
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_EQ(plat::mdi::active(client), b);
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_EQ(plat::mdi::active(client), a);
  key.wparam = key.code = plat::VK_F4;
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_FALSE(plat::isWindow(a));
  EXPECT_NE(plat::mdi::active(client), 0u);
  QTest::keyRelease(plat::testing::clientWidget(plat::mdi::active(client)), Qt::Key_Control);
  drain();
  (void)c;
}

TEST_F(Mdi, AMaximisedChildFillsTheClientAndJoinsTheFrameTitle) {
  plat::setText(frame, "Frame");
  WindowId a = doc("Doc");
  EXPECT_EQ(plat::windowRect(a).top, plat::windowRect(client).top) << "a new child starts at the top left";
  plat::send(a, Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
  bool maximized = false;
  EXPECT_EQ(plat::mdi::active(client, &maximized), a);
  EXPECT_TRUE(maximized);
  EXPECT_TRUE(plat::isZoomed(a));
  EXPECT_EQ(plat::clientRect(a), plat::clientRect(client));
  EXPECT_EQ(plat::text(frame), "Frame - [Doc]");
  // A child activated meanwhile takes the maximised state over.
  WindowId b = doc("Other");
  EXPECT_TRUE(plat::isZoomed(b));
  EXPECT_FALSE(plat::isZoomed(a));
  EXPECT_EQ(plat::text(frame), "Frame - [Other]");
  // The client's new size carries the maximised child along.
  plat::setPos(frame, plat::kZTop, {0, 0, 500, 300}, plat::SWP_NOZORDER);
  EXPECT_EQ(plat::clientRect(b), plat::clientRect(client));
  plat::send(b, Ev::SysCommand, plat::SC_RESTORE, plat::SC_RESTORE, 0);
  EXPECT_FALSE(plat::isZoomed(b));
  EXPECT_EQ(plat::text(frame), "Frame");
}

TEST_F(Mdi, TheCaptionIsDrawnAndAPressOnItsCloseBoxClosesTheChild) {
  WindowId a = doc("a");
  WindowId b = doc("Caption");
  ASSERT_EQ(plat::mdi::active(client), b);
  plat::Rect wr = plat::windowRect(b), cr = plat::clientRect(b);
  EXPECT_EQ(wr.height() - cr.height(), plat::sysMetric(plat::SM_CYCAPTION) + 2 * plat::sysMetric(plat::SM_CXFRAME));
  QWidget* outer = plat::testing::outerWidget(b);
  ASSERT_NE(outer, nullptr);
  QImage shot = outer->grab().toImage();
  int f = plat::sysMetric(plat::SM_CXFRAME);
  plat::Color active = plat::sysColor(plat::COLOR_ACTIVECAPTION);
  QRgb at = shot.pixel(f + 2, f + 2);
  EXPECT_EQ(qRed(at), plat::redOf(active));
  EXPECT_EQ(qBlue(at), plat::blueOf(active));
  // A press on the caption of the other child activates it.
  QTest::mouseClick(plat::testing::outerWidget(a), Qt::LeftButton, {}, QPoint(f + 10, f + 5));
  drain();
  EXPECT_EQ(plat::mdi::active(client), a);
  // The close box at the right of the caption.
  int h = plat::sysMetric(plat::SM_CYCAPTION);
  QPoint closeBox(plat::windowRect(a).width() - f - 2 - (h - 4) / 2, f + h / 2);
  QTest::mouseClick(plat::testing::outerWidget(a), Qt::LeftButton, {}, closeBox);
  drain();
  EXPECT_FALSE(plat::isWindow(a));
  EXPECT_EQ(plat::mdi::active(client), b);
}

TEST_F(Mdi, WindowsCreatedWithTheMdiChildStyleUnderAClientAreItsChildren) {
  int marker = 0;
  plat::CreateSpec s;
  s.cls = "MdiDoc";
  s.text = "direct";
  s.style = plat::WS_VISIBLE | plat::WS_CAPTION;
  s.exStyle = plat::WS_EX_MDICHILD;
  s.parent = client;
  s.rect = {int32_t(plat::CW_USEDEFAULT), 0, 0, 0};
  s.param = &marker;
  WindowId w = plat::create(s);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plat::parent(w), client);
  EXPECT_EQ(plat::mdi::clientOf(w), client);
  EXPECT_EQ(innerParam, &marker) << "the caller's parameter comes in the MDICREATESTRUCT";
  EXPECT_EQ(plat::mdi::active(client), w);
}

}  // namespace
}  // namespace wintest
