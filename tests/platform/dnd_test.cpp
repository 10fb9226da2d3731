// Drag and drop: targets fed with synthesized Qt drag events, file drops,
// and plat's own drags rendering only what a target asks for.
#include "platform/clipboard.h"
#include "platform/dnd.h"

#include "window_support.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QCursor>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace wintest;

// Drives drop targets without a real pointer: dragOver() sends a window the Qt events of one drag,
// and the target built by target() notes in a TargetLog what reached it. For plat's own drags, a
// driver set with setDragDriver runs within doDragDrop and passes the drag's mime data to
// dragOver(), so source and target meet in a single call. The target's callbacks keep a reference
// to the log, which must therefore outlive the drags sent to the window. File drops take another
// way: they arrive as a posted DropFiles event and are read after drain().
struct TargetLog {
  std::vector<std::string> calls;
  plat::Point point;
  uint32_t keys = 0;
  std::vector<uint8_t> dropped;
};

class DragDrop : public Windows {
 protected:
  void SetUp() override {
    registerLogged("Logged");
    w = popup({0, 0, 200, 200});
    drain();
  }
  void TearDown() override {
    // The drivers refer to locals of the test that set them, so none may stay behind for the next
    // test.
    plat::testing::setDragDriver(nullptr);
    Windows::TearDown();
  }
  // A target that takes text, moving it, or copying it with Alt.
  plat::DropTarget target(TargetLog& tl, uint32_t format) {
    plat::DropTarget t;
    // The effect depends on the keys of each call, so pressing Alt changes a move into a copy in
    // mid-drag. The callbacks hold copies of this lambda, since they live on after target() has
    // returned.
    auto effect = [](uint32_t keys, bool has) -> uint32_t {
      if (!has) return 0;
      return (keys & plat::MK_ALT) ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_MOVE;
    };
    t.enter = [&tl, format, effect](const plat::DragData& d, plat::Point p, uint32_t keys, uint32_t) {
      tl.calls.push_back("enter");
      tl.point = p;
      tl.keys = keys;
      return effect(keys, d.has(format));
    };
    t.over = [&tl, effect](plat::Point p, uint32_t keys, uint32_t) {
      tl.calls.push_back("over");
      tl.point = p;
      tl.keys = keys;
      // This callback is given no data to look at, so it takes the text for granted; enter has
      // already refused a drag without it.
      return effect(keys, true);
    };
    t.leave = [&tl] { tl.calls.push_back("leave"); };
    t.drop = [&tl, format, effect](const plat::DragData& d, plat::Point p, uint32_t keys, uint32_t) {
      tl.calls.push_back("drop");
      tl.point = p;
      // Unlike enter and over, drop leaves the keys alone: after a drop, tl.keys still holds those
      // of the last move.
      d.get(format, tl.dropped);
      return effect(keys, true);
    };
    return t;
  }
  // Qt's drag events on the window's client area.
  Qt::DropAction dragOver(const QMimeData* mime, QPoint at, Qt::KeyboardModifiers mods, bool drop) {
    // Each step moves one pixel on, so the recorded point tells which call came last: starting
    // from 10, 20, enter gets 10, 20, over gets 11, 21 and drop gets 12, 22.
    QWidget* c = client(w);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(c, &enter);
    // A refused enter ends the drag here, so neither a move nor a drop is sent to a target that
    // did not want the data.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(at + QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(c, &move);
    if (!drop) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(c, &leave);
      // Without a drop, the result is what the target answered to the move, read after the leave
      // has been delivered.
      return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    QDropEvent dropEvent(QPointF(at + QPoint(2, 2)), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(c, &dropEvent);
    return dropEvent.isAccepted() ? dropEvent.dropAction() : Qt::IgnoreAction;
  }

  WindowId w = 0;
};

TEST_F(DragDrop, TargetsGetEnterOverLeaveAndDropWithPointKeysAndData) {
  TargetLog tl;
  ASSERT_TRUE(plat::registerDropTarget(w, target(tl, plat::CF_TEXT)));
  QMimeData text;
  text.setText("dragged");
  EXPECT_EQ(dragOver(&text, {10, 20}, Qt::NoModifier, false), Qt::MoveAction) << "the target's effect is Qt's action";
  EXPECT_EQ(tl.calls, (std::vector<std::string>{"enter", "over", "leave"}));
  // The point of the over call, as leave records none.
  EXPECT_EQ(tl.point, (plat::Point{11, 21}));
  EXPECT_EQ(tl.keys, plat::MK_LBUTTON);
  tl.calls.clear();
  EXPECT_EQ(dragOver(&text, {10, 20}, Qt::AltModifier, true), Qt::CopyAction);
  EXPECT_EQ(tl.calls, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(tl.keys & plat::MK_ALT, plat::MK_ALT) << "Alt is 0x20";
  EXPECT_EQ(tl.point, (plat::Point{12, 22}));
  // The text arrives as bytes with a closing zero: seven letters and the 0 make eight.
  EXPECT_EQ(tl.dropped, (std::vector<uint8_t>{'d', 'r', 'a', 'g', 'g', 'e', 'd', 0}));
  QMimeData image;
  image.setData("image/png", "x");
  // The target answers enter with 0 because the format is absent, so dragOver() stops there
  // although a drop was asked for.
  EXPECT_EQ(dragOver(&image, {5, 5}, Qt::NoModifier, true), Qt::IgnoreAction) << "no text: refused";
  EXPECT_TRUE(plat::revokeDropTarget(w));
}

TEST_F(DragDrop, LocalFilesDropAsDropFilesInOrder) {
  QMimeData files;
  // A web address stands between two local files, to show that it is left out and the order of the
  // rest is kept.
  files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/b c.iw")});
  EXPECT_EQ(dragOver(&files, {30, 40}, Qt::NoModifier, true), Qt::IgnoreAction) << "the window takes no files";
  ASSERT_TRUE(plat::acceptFiles(w, true));
  log.clear();
  EXPECT_EQ(dragOver(&files, {30, 40}, Qt::NoModifier, true), Qt::CopyAction);
  // The drop only posts DropFiles, so the log stays empty until the queue has been taken in.
  drain();
  auto drops = log.of(Ev::DropFiles);
  ASSERT_EQ(drops.size(), 1u) << "posted";
  uintptr_t drop = drops[0].wparam;
  EXPECT_EQ(plat::droppedFiles(drop), (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.iw"})) << "only local files";
  EXPECT_EQ(plat::dropPoint(drop), (plat::Point{32, 42}));
  // The handle in wparam gives its files until dragFinish releases it; after that the list is
  // empty, so names must be read first.
  plat::dragFinish(drop);
  EXPECT_TRUE(plat::droppedFiles(drop).empty());
  QMimeData web;
  web.setUrls({QUrl("https://example.org/x")});
  EXPECT_EQ(dragOver(&web, {30, 40}, Qt::NoModifier, true), Qt::IgnoreAction) << "no local file: refused";
}

// Files dragged from another program come with their names as text too; to
// a window that accepts files they are files, not text for its target
// (a file dropped on a document became a text block of its URL).
TEST_F(DragDrop, FilesWithTheirNamesAsTextDropAsFilesNotText) {
  TargetLog tl;
  ASSERT_TRUE(plat::registerDropTarget(w, target(tl, plat::CF_TEXT)));
  ASSERT_TRUE(plat::acceptFiles(w, true));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.iw10")});
  files.setText("file:///tmp/a.iw10");
  log.clear();
  // The action tells the two ways apart as well: without Alt the text target would have answered
  // with a move, while accepted files are a copy.
  EXPECT_EQ(dragOver(&files, {30, 40}, Qt::NoModifier, true), Qt::CopyAction);
  drain();
  // Only drops are counted, so the test leaves open whether the target hears of the drag before
  // that.
  EXPECT_EQ(std::count(tl.calls.begin(), tl.calls.end(), "drop"), 0) << "the target took no text";
  auto drops = log.of(Ev::DropFiles);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(plat::droppedFiles(drops[0].wparam), (std::vector<std::string>{"/tmp/a.iw10"}));
  plat::dragFinish(drops[0].wparam);
  // A link dragged from a browser keeps its text.
  QMimeData link;
  link.setUrls({QUrl("https://example.org/x")});
  link.setText("https://example.org/x");
  tl.calls.clear();
  // With no local file among the URLs, the same window, still accepting files, passes the drag on
  // to its text target.
  EXPECT_NE(dragOver(&link, {30, 40}, Qt::NoModifier, true), Qt::IgnoreAction);
  EXPECT_EQ(std::count(tl.calls.begin(), tl.calls.end(), "drop"), 1);
  EXPECT_TRUE(plat::revokeDropTarget(w));
}

TEST_F(DragDrop, APlatDragRendersOnlyWhatIsAskedAndAnswersTheEffect) {
  TargetLog tl;
  uint32_t png = plat::registerClipboardFormat("PNG");
  plat::registerDropTarget(w, target(tl, plat::CF_TEXT));
  std::vector<uint32_t> renders, feedback;
  plat::DragSpec spec;
  // PNG is offered first, yet the order must not cause it to be rendered: the target asks for text
  // alone.
  spec.formats = {png, plat::CF_TEXT};
  spec.allowed = plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE;
  spec.render = [&](uint32_t f, std::vector<uint8_t>& out) {
    renders.push_back(f);
    out = {'h', 'i', 0};
    return true;
  };
  spec.feedback = [&](uint32_t e) { feedback.push_back(e); };

  plat::testing::setDragDriver([&](const QMimeData* m) { dragOver(m, {5, 5}, Qt::NoModifier, true); });
  EXPECT_EQ(plat::doDragDrop(w, spec), plat::DROPEFFECT_MOVE);
  // One entry also means that the has() in enter is answered from the list of formats; only the
  // get() in drop calls render.
  EXPECT_EQ(renders, (std::vector<uint32_t>{plat::CF_TEXT})) << "PNG was never asked for";
  EXPECT_EQ(tl.dropped, (std::vector<uint8_t>{'h', 'i', 0}));
  // A lower bound, because just the first two calls are fixed: the move is reported first, then
  // the effect the target gave for it.
  ASSERT_GE(feedback.size(), 2u);
  EXPECT_EQ(feedback[0], plat::DRAG_MOVED);
  EXPECT_EQ(feedback[1], plat::DROPEFFECT_MOVE);

  // Ended without a drop: cancelled when it ended over the target that would
  // have taken it, nothing when it ended elsewhere.
  plat::testing::setDragDriver([&](const QMimeData* m) { dragOver(m, {5, 5}, Qt::NoModifier, false); });
  // No button tells the drag how it ended, so the pointer's place decides. At 50, 50 it is within
  // the 200 by 200 window, which means cancelled; 500 further on both axes it is outside, which
  // means 0.
  plat::Point inside = plat::toScreen(w, {50, 50});
  QCursor::setPos(inside.x, inside.y);
  EXPECT_EQ(plat::doDragDrop(w, spec), plat::DRAG_CANCELLED);
  QCursor::setPos(inside.x + 500, inside.y + 500);
  EXPECT_EQ(plat::doDragDrop(w, spec), 0u);
  plat::testing::setDragDriver(nullptr);
  EXPECT_EQ(plat::doDragDrop(w, spec), 0u) << "no target took it";
}

TEST_F(DragDrop, AnExceptionFromATargetIsThrownFromThePlatCallInProgress) {
  plat::DropTarget t;
  // The return type has to be written out, since a body that only throws would give the lambda a
  // void result.
  t.enter = [](const plat::DragData&, plat::Point, uint32_t, uint32_t) -> uint32_t { throw std::runtime_error("bad"); };
  plat::registerDropTarget(w, t);
  plat::DragSpec spec;
  spec.formats = {plat::CF_TEXT};
  spec.render = [](uint32_t, std::vector<uint8_t>& out) {
    out = {0};
    return true;
  };
  plat::testing::setDragDriver([&](const QMimeData* m) { dragOver(m, {5, 5}, Qt::NoModifier, true); });
  // The throw happens below QApplication::sendEvent, and Qt does not support exceptions passing
  // through its event delivery. It has to come out of doDragDrop itself, where the caller can
  // catch it with its type intact.
  EXPECT_THROW(plat::doDragDrop(w, spec), std::runtime_error);
}

}  // namespace
