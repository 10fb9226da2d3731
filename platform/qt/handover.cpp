// Later starts hand their command line over to the first instance: plat
// watches the instance's socket, raises the frame and posts it
// kHandOverMessage.
#include "platform/sys.h"

#include "winsys.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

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
  // The notifier owns a duplicate of the socket, so that it does not depend
  // on the instance object's life.
  int fd = ::dup(instance.listenFd());
  if (fd < 0) return false;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  std::string cls(frameClass);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, cls] {
    win::fromQt([&] {
      for (const std::string& line : SingleInstance::receiveFrom(fd)) handOver(cls, line);
    });
  });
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
