/*
 * Supplies do-nothing bodies: two empty, while qtDrag answers false throughout.
 */
#include "winsys.h"
namespace plat::win {
void windowGoing(WindowId) {}
void resetClipboard() {}
bool qtDrag(QObject*, QEvent*) { return false; }
}
