// The drag source's side of plat's drags: the pointer's moves reach the
// source's feedback, Esc ends the drag as cancelled unless a target took a
// drop first, and the source's cursors are the drag's.
#include "platform/dnd.h"
#include "platform/window.h"

#include "window_support.h"

#include <vector>

namespace dndsourcetest {
namespace {

using namespace wintest;

class DragSource : public Windows {
 protected:
  void SetUp() override {
    registerLogged("Logged");
    w = popup({0, 0, 200, 200});
    drain();
  }
  void TearDown() override {
    plat::testing::setDragDriver(nullptr);
    Windows::TearDown();
  }
  plat::WindowId w = 0;
};

TEST_F(DragSource, MovesReachTheFeedbackAndEscCancels) {
  std::vector<uint32_t> feedback;
  plat::DragSpec spec;
  spec.formats = {plat::CF_TEXT};
  spec.render = [](uint32_t, std::vector<uint8_t>& out) {
    out = {'a', 0};
    return true;
  };
  spec.allowed = plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE;
  spec.feedback = [&](uint32_t e) { feedback.push_back(e); };
  spec.refusedCursor = plat::loadCursor(plat::IDC_NO);
  spec.copyCursor = plat::loadCursor(plat::IDC_CROSS);
  spec.moveCursor = plat::loadCursor(plat::IDC_SIZEALL);
  std::vector<plat::CursorId> cursors;
  plat::testing::setDragDriver([&](const QMimeData*) {
    cursors = plat::testing::dragCursors();
    plat::testing::moveDragPointer({40, 40});
    plat::testing::moveDragPointer({40, 40});  // not a move
    plat::testing::moveDragPointer({300, 500});
    plat::testing::cancelDrag();
  });
  EXPECT_EQ(plat::doDragDrop(w, spec), plat::DRAG_CANCELLED);
  EXPECT_EQ(feedback, (std::vector<uint32_t>{plat::DRAG_MOVED, plat::DRAG_MOVED}));
  EXPECT_EQ(cursors, (std::vector<plat::CursorId>{spec.refusedCursor, spec.copyCursor, spec.moveCursor}));
  EXPECT_EQ(plat::testing::dragCursors(), (std::vector<plat::CursorId>{0, 0, 0})) << "no drag runs now";
  // Without Esc and without a target: nothing took it.
  plat::testing::setDragDriver([&](const QMimeData*) { plat::testing::moveDragPointer({10, 10}); });
  EXPECT_EQ(plat::doDragDrop(w, spec), 0u);
}

}  // namespace
}  // namespace dndsourcetest
