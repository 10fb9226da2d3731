// The session manager's commit request (Qt's commitDataRequest) delivered
// as QueryEndSession and EndSession.
#include "platform/session.h"

#include "platform/app.h"
#include "platform/window.h"

#include "winsys.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace plat {

namespace session_detail {

WindowId gTarget = 0;
QMetaObject::Connection gConnection;

}  // namespace session_detail

bool endSession(WindowId w) {
  if (!isWindow(w)) return true;
  const bool goesOn = send(w, Ev::QueryEndSession, 0, 0, 0) != 0;
  if (isWindow(w)) send(w, Ev::EndSession, 0, goesOn ? 1 : 0, 0);
  return goesOn;
}

bool followSessionManager(WindowId w) {
  namespace sd = session_detail;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!win::sys().app || !app) return false;
  sd::gTarget = w;
  if (!sd::gConnection) {
    sd::gConnection = QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
      win::fromQt([&] {
        const WindowId target = sd::gTarget;
        if (!target || !isWindow(target)) return;
        // Questions (save changes?) may only be asked while the manager
        // allows interaction; without it the answer is taken as it is.
        manager.allowsInteraction();
        if (!endSession(target)) manager.cancel();
        manager.release();
      });
    });
  }
  return true;
}

}  // namespace plat
