// The drag source's side of plat's drags: the pointer's moves reach the
// source's feedback, Esc ends the drag as cancelled unless a target took a
// drop first, and the source's cursors are the drag's.
#include "platform/dnd.h"
#include "platform/window.h"

#include "platform/app.h"
#include "platform/sys.h"
#include "dialog_support.h"

#include <QCoreApplication>
#include <QTimer>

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

// The feedback runs inside the drag's own loop. Reading the pointer (or the
// pen) or drawing an outline there must not take in events: a release taken in from inside the
// feedback ended the drag while it still ran, and the drag's state was freed
// twice.
TEST_F(DragSource, FeedbackReadsThePointerWithoutTakingInEvents) {
  bool delivered = false;
  std::vector<bool> seenInFeedback;
  std::vector<plat::Point> pointers;
  plat::ScreenOverlay overlay;
  plat::DragSpec spec;
  spec.formats = {plat::CF_TEXT};
  spec.render = [](uint32_t, std::vector<uint8_t>&) { return false; };
  spec.allowed = plat::DROPEFFECT_MOVE;
  // The pen is read too, from a tablet with nothing queued.
  plat::tablet::testing::setDevicePresent(1);
  ASSERT_TRUE(plat::tablet::open(w));
  spec.feedback = [&](uint32_t e) {
    if (e != plat::DRAG_MOVED) return;
    pointers.push_back(plat::cursorPos());
    (void)plat::penPressure();
    plat::tablet::Packet packet;
    EXPECT_FALSE(plat::tablet::nextPacket(packet));
    overlay.toggle({10, 10, 50, 50}, 2);  // the source's outline, on and off
    seenInFeedback.push_back(delivered);
  };
  QObject receiver;
  plat::testing::setDragDriver([&](const QMimeData*) {
    QTimer::singleShot(0, &receiver, [&] { delivered = true; });
    plat::testing::moveDragPointer({25, 35});
    plat::testing::moveDragPointer({60, 70});
    plat::testing::cancelDrag();
  });
  plat::doDragDrop(w, spec);
  plat::tablet::close();
  plat::tablet::testing::setDevicePresent(-1);
  EXPECT_EQ(seenInFeedback, (std::vector<bool>{false, false})) << "the feedback pumped the queue";
  EXPECT_EQ(pointers, (std::vector<plat::Point>{{25, 35}, {60, 70}})) << "the pointer is still read";
  // Outside a drag, reading the pointer takes in what waits, as before.
  delivered = false;
  QTimer::singleShot(0, &receiver, [&] { delivered = true; });
  (void)plat::cursorPos();
  EXPECT_TRUE(delivered);
}

const char* const kDialog = R"(
dialog 102 "Small" rect 0 0 100 50 style WS_POPUP|WS_CAPTION
  control 1 BUTTON "OK" rect 5 5 40 14 style BS_DEFPUSHBUTTON|WS_TABSTOP
end
)";

class DragDialogs : public dlgtest::Dialogs {
 protected:
  void TearDown() override {
    plat::testing::setDragDriver(nullptr);
    Dialogs::TearDown();
  }
};

// A drag's loop takes the keys and the release that a dialog needs, and a
// release taken in there drops while the one who opened the dialog still
// runs: a dialog run while the drag goes on ends the drag as cancelled
// first. A dialog the target runs from its drop (the drag has let go of
// the input then) leaves the drop as it is.
TEST_F(DragDialogs, ADialogInsideADragEndsItUnlessTheDropRunsIt) {
  dlgtest::Resources res(kDialog);
  const plat::WindowId source = popup({0, 0, 200, 200});
  const plat::WindowId target = popup({300, 0, 500, 200});
  dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
    later(5, [w = e.window] { plat::endDialog(w, 3); });
    return 1;
  };
  std::vector<intptr_t> answers;
  auto runDialog = [&] { answers.push_back(plat::dialogBox(res.dialog(102), source, dialogProc(), 0)); };
  bool dialogInDrop = false;
  plat::DropTarget drop;
  drop.enter = [](const plat::DragData&, plat::Point, uint32_t, uint32_t) { return uint32_t{plat::DROPEFFECT_COPY}; };
  drop.over = [](plat::Point, uint32_t, uint32_t) { return uint32_t{plat::DROPEFFECT_COPY}; };
  drop.drop = [&](const plat::DragData&, plat::Point, uint32_t, uint32_t) {
    if (dialogInDrop) runDialog();
    return uint32_t{plat::DROPEFFECT_COPY};
  };
  ASSERT_TRUE(plat::registerDropTarget(target, drop));
  plat::DragSpec spec;
  spec.formats = {plat::CF_TEXT};
  spec.render = [](uint32_t, std::vector<uint8_t>& out) {
    out = {'a', 0};
    return true;
  };
  spec.allowed = plat::DROPEFFECT_COPY;
  const struct {
    const char* what;
    bool fromTheDrop;
    uint32_t result;
  } cases[] = {
      {"a dialog while the drag goes on", false, plat::DRAG_CANCELLED},
      {"a dialog the drop runs", true, plat::DROPEFFECT_COPY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answers.clear();
    dialogInDrop = c.fromTheDrop;
    plat::testing::setDragDriver([&](const QMimeData* mime) {
      plat::testing::moveDragPointer({350, 50});
      if (c.fromTheDrop) plat::testing::dropOnWindow(mime, target, {10, 10}, false);
      else runDialog();
    });
    EXPECT_EQ(plat::doDragDrop(source, spec), c.result);
    EXPECT_EQ(answers, (std::vector<intptr_t>{3})) << "the dialog ran to its end";
  }
}

}  // namespace
}  // namespace dndsourcetest
