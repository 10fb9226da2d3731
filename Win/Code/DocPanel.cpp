/*
 * Binds a panel to the current document's board while it is shown and returns it to the default
 * board when it is hidden. A change of "CurrentDocBB" reaches Notify, which runs Hide before
 * attaching again, so Unsubscribe comes ahead of the next Subscribe.
 */
#include "Win/Code/DocPanel.h"

#include "Core/Object/MName.h"
#include "Win/Code/BlackBoard.h"

namespace iw {

IW_REGISTER_CLASS(DocPanel);

namespace docpanel_detail {

MName* PanelKey(const char* name) {
    return MNameIntern(name);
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
    Hide();
    AttachDocument();
}

void DocPanel::AttachDocument() {
    VeltoPanel::Show();
    // If the value is no BlackBoard, the panel keeps the board it already has.
    if (auto* board = ObjectCast<BlackBoard>(GetValue(docpanel_detail::PanelKey("CurrentDocBB"))))
        SetBoard(board);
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
