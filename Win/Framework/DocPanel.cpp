#include "Win/Framework/DocPanel.h"

#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"

namespace iw {

IW_REGISTER_CLASS(DocPanel);

namespace docpanel_detail {

MName* PanelKey(const char* name) {
    return MNameIntern(name);
}

// The board a shown panel belongs on: the current document's, or the
// default one while there is none.
BlackBoard* BoardToFollow(DocPanel* panel) {
    if (auto* current = ObjectCast<BlackBoard>(panel->GetValue(PanelKey("CurrentDocBB"))))
        return current;
    if (auto* defaults = ObjectCast<BlackBoard>(panel->GetValue(PanelKey("DefaultDocBB"))))
        return defaults;
    return panel->GetBoard();
}

}  // namespace docpanel_detail

Object* DocPanel::Init(int32_t classId) {
    VeltoManager::Init(classId);
    if (auto* board = ObjectCast<BlackBoard>(GetValue(docpanel_detail::PanelKey("DefaultDocBB"))))
        SetBoard(board);
    return this;
}

void DocPanel::Show() {
    AttachDocument();
}

void DocPanel::Notify(Object* key, Object* value) {
    if (key != docpanel_detail::PanelKey("CurrentDocBB") || value == GetBoard())
        return;
    // Re-binding subscribes "CurrentDocBB" anew, and the walk delivering the
    // change reaches that new record too; a change made meanwhile (a
    // document activated while the change was delivered) leaves the walks
    // still running with older values. The panel follows the board's current
    // value, so every late delivery finds it bound already.
    if (docpanel_detail::BoardToFollow(this) == GetBoard())
        return;
    Hide();
    AttachDocument();
}

void DocPanel::AttachDocument() {
    VeltoPanel::Show();
    SetBoard(docpanel_detail::BoardToFollow(this));
    Subscribe(docpanel_detail::PanelKey("CurrentDocBB"), 1, false);
}

void DocPanel::Hide() {
    Unsubscribe(nullptr);
    if (auto* board = ObjectCast<BlackBoard>(GetValue(docpanel_detail::PanelKey("DefaultDocBB"))))
        SetBoard(board);
    VeltoPanel::Hide();
}

DocPanel* NewDocPanel() {
    return NewObject<DocPanel>();
}

}  // namespace iw
