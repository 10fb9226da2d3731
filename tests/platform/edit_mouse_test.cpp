// A press on an edit control reaches the control: the edit's own widget
// (Qt's line edit inside the control's client area) takes the pointer
// first, and the press must still become the control's ButtonDown, so that
// a click puts the keyboard focus into the field and the typed keys follow.
#include "window_support.h"

namespace {

using namespace wintest;

class EditMouse : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
};

TEST_F(EditMouse, AClickOnAnEditFocusesItAndItTakesTheTypedKeys) {
  WindowId top = popup({40, 40, 300, 200});
  WindowId other = make("Edit", plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_BORDER, {10, 10, 150, 30}, top, 101);
  WindowId edit = make("Edit", plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_BORDER, {10, 50, 150, 70}, top, 102);
  ASSERT_NE(edit, 0u);
  plat::setFocus(other);
  drain();
  ASSERT_EQ(plat::focus(), other);
  // The widget under the point is the edit's own line edit, not its client.
  QWidget* area = client(edit);
  ASSERT_NE(area, nullptr);
  QWidget* under = area->childAt(QPoint(5, 5));
  QWidget* target = under ? under : area;
  QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
  drain();
  EXPECT_EQ(plat::focus(), edit) << "the click put the focus into the field";
  QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : target, "144");
  drain();
  EXPECT_EQ(plat::text(edit), "144");
  EXPECT_EQ(plat::text(other), "");
}

}  // namespace
