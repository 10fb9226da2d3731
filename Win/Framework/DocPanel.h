#pragma once
// DocPanel: the base of the panels that show or edit the current document
// (colour list, styles, layers ...). Its board is the current document's
// board, or the application's "DefaultDocBB" while no document is open, so
// that the panel's own lookups and subscriptions reach the current
// document; it follows "CurrentDocBB" to rebind whenever the current
// document changes.

#include <cstdint>

#include "Core/Props/VeltoManager.h"

namespace iw {

class DocPanel : public VeltoPanel {
    IW_OBJECT_CLASS(DocPanel, classid::kDocPanel)
public:
    DocPanel() = default;

    // Initialises the manager on the "DefaultDocBB" board.
    Object* Init(int32_t classId) override;
    // Shows the panel bound to the current document.
    void Show() override;
    // A "CurrentDocBB" other than the panel's board: hides the panel, then
    // attaches it to the new board.
    void Notify(Object* key, Object* value) override;
    // The panel's attach step; the board becomes the value of
    // "CurrentDocBB", and the panel listens to "CurrentDocBB" (selector 1,
    // without immediate delivery).
    virtual void AttachDocument();
    // Leaves every key, binds to "DefaultDocBB", then the panel's hide step.
    void Hide() override;
};

// -108 when memory runs out.
DocPanel* NewDocPanel();

}  // namespace iw
