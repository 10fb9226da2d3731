// Later starts hand their command line over to the first instance: plat
// watches the instance's socket, raises the frame and posts it
// kHandOverMessage.
#include "platform/sys.h"

#include "winsys.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace plat {

namespace {

void handOver(const std::string& frameClass, const std::string& line) {
  WindowId frame = 0;
  for (WindowId w : topLevels())
    if (win::lower(className(w)) == win::lower(frameClass)) {
      frame = w;
      break;
    }
  // Nobody to hand over to: the start ends quietly.
  if (!frame) return;
  if (isIconic(frame)) send(frame, Ev::SysCommand, SC_RESTORE, SC_RESTORE, 0);
  if (!isWindow(frame)) return;
  show(frame, SW_SHOW);
  setPos(frame, kZTop, {}, SWP_NOMOVE | SWP_NOSIZE);
  activate(frame);
  if (line.empty() || !isWindow(frame)) return;
  win::System& s = sys();
  s.handOverLine = line.substr(0, kMaxHandOverBytes);
  s.handOverPending = true;
  post(frame, Ev::User, kHandOverMessage, 0, 0);
}

}  // namespace

bool serveHandOver(SingleInstance& instance, std::string_view frameClass) {
  if (!sys().app || !instance.isFirst() || instance.listenFd() < 0) return false;
  // The inbox keeps its own duplicate of the socket, so that serving does
  // not depend on the instance object's life. It never blocks: a sender that
  // connects and stays silent is polled a while and then dropped, and the
  // event loop runs meanwhile.
  auto inbox = std::make_shared<HandOverInbox>(instance.listenFd());
  if (inbox->listenFd() < 0) return false;
  auto* notifier = new QSocketNotifier(inbox->listenFd(), QSocketNotifier::Read, QCoreApplication::instance());
  auto* unfinished = new QTimer(notifier);
  unfinished->setInterval(20);
  std::string cls(frameClass);
  auto take = [inbox, cls, unfinished] {
    win::fromQt([&] {
      for (const std::string& line : inbox->poll()) handOver(cls, line);
    });
    if (!inbox->waiting()) unfinished->stop();
    else if (!unfinished->isActive()) unfinished->start();
  };
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, take);
  QObject::connect(unfinished, &QTimer::timeout, notifier, take);
  return true;
}

bool readForwardedCommandLine(std::string& line) {
  win::System& s = sys();
  line.clear();
  if (!s.handOverPending) return false;
  line = std::move(s.handOverLine);
  s.handOverLine.clear();
  s.handOverPending = false;
  return true;
}

}  // namespace plat
