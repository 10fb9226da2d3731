/*
 * Keeps plug-in listeners grouped by board key and tells them when a key's value changes.
 * MutantPanel holds one subscription for each key with listeners, plus two of its own that report
 * a change of document. Changes arrive in Notify, which moves the panel to another board,
 * announces the keys again or passes one key to Tell. Start and stop own the single running panel
 * through a shared static state, so GetMonitorPanel answers null outside that span.
 */
#include "Win/Shell/ModletMonitors.h"

#include <cstring>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MMon.h"

namespace iw {

IW_REGISTER_CLASS(MutantPanel);

namespace modletmonitors_detail {

MName* Key(const char* name) {
    return MNameIntern(name);
}

struct MonitorState {
    MutantPanel* panel = nullptr;  // retained while the component system runs
};
MonitorState& TheMonitors() {
    static MonitorState state;
    return state;
}

}  // namespace modletmonitors_detail

MutantPanel::~MutantPanel() {
    ReleaseObj(keys_);
}

Object* MutantPanel::Init(int32_t classId) {
    using namespace modletmonitors_detail;
    VeltoManager::Init(classId);
    keys_ = NewMQuickDict(true);
    RetainObj(keys_);
    // Without a document there is no usable current board, so the default board stands in until
    // FollowBoard gets a real one.
    Object* board = GetValue(Key("CurrentDocBB"));
    if (!ObjectCast<BlackBoard>(board))
        board = GetValue(Key("DefaultDocBB"));
    if (auto* b = ObjectCast<BlackBoard>(board))
        SetBoard(b);
    Subscribe(Key("CurrentDocBB"), 1, false);
    Subscribe(Key("CurrentDocMan"), 1, false);
    return this;
}

MMon* MutantPanel::ListenersOf(MName* key) const {
    return keys_ ? ObjectCast<MMon>(keys_->Lookup(key)) : nullptr;
}

bool MutantPanel::AddNotifier(const char* keyName, IPexUnknown* listener) {
    try {
        if (!keyName || !GetBoard())
            return false;
        MName* key = MNameIntern(keyName);
        // An undeclared key is turned down before a list is made, so a refused request leaves
        // neither an empty list nor a subscription behind.
        if (!GetBoard()->DeclaringBoard(key))
            return false;
        MMon* list = ListenersOf(key);
        if (!list) {
            OPtr<MMon> fresh(NewMMon());
            // The dictionary's reference keeps the list alive once `fresh` lets go at the end of
            // this block.
            keys_->Set(key, fresh.get());
            list = fresh.get();
            Subscribe(key, 1, false);
        }
        list->AddItem(listener);
        return true;
    } catch (const ExceptionRec&) {
        return false;
    }
}

bool MutantPanel::RemoveNotifier(const char* keyName, IPexUnknown* listener) {
    try {
        if (!keyName || !GetBoard())
            return false;
        MName* key = MNameIntern(keyName);
        MMon* list = ListenersOf(key);
        if (!GetBoard()->DeclaringBoard(key) || !list)
            return false;
        if (list->RemoveItem(listener) == 0) {
            Unsubscribe(key);
            keys_->Remove(key);
        }
        return true;
    } catch (const ExceptionRec&) {
        return false;
    }
}

void MutantPanel::Tell(MName* key) {
    if (MMon* list = ListenersOf(key)) {
        // A listener may call RemoveNotifier while it is being told, which can drop the list from
        // the dictionary; this reference keeps it alive until NotifyAll returns.
        OPtr<MMon> held(list);
        std::string name = key->GetString();
        if (name.size() > 259)
            name.resize(259);
        held->NotifyAll(name.c_str());
    }
}

void MutantPanel::FollowBoard(Object* board) {
    using namespace modletmonitors_detail;
    // Subscriptions belong to the board being left, so all go first; the two document keys and
    // every listened key are then subscribed again on the new board.
    Unsubscribe(nullptr);
    if (!ObjectCast<BlackBoard>(board))
        board = GetValue(Key("DefaultDocBB"));
    if (auto* b = ObjectCast<BlackBoard>(board))
        SetBoard(b);
    Subscribe(Key("CurrentDocBB"), 1, false);
    Subscribe(Key("CurrentDocMan"), 1, false);
    for (int32_t i = keys_->Count() - 1; i >= 0; --i) {
        Object* k = nullptr;
        Object* v = nullptr;
        keys_->GetAt(i, &k, &v);
        Subscribe(k, 1, false);
    }
}

void MutantPanel::Notify(Object* key, Object* value) {
    using namespace modletmonitors_detail;
    // A plug-in writer's export is not a change the user made.
    if (CbkInWriter() || !keys_)
        return;
    if (key == Key("CurrentDocBB")) {
        if (value != GetBoard())
            FollowBoard(value);
        return;
    }
    // Another document can give every key another value, so each key declared on the present board
    // is announced without comparing values.
    if (key == Key("CurrentDocMan")) {
        for (int32_t i = keys_->Count() - 1; i >= 0; --i) {
            Object* k = nullptr;
            Object* v = nullptr;
            keys_->GetAt(i, &k, &v);
            if (GetBoard() && GetBoard()->DeclaringBoard(k))
                Tell(static_cast<MName*>(k));
        }
        return;
    }
    if (auto* name = ObjectCast<MName>(key))
        Tell(name);
}

MutantPanel* NewMonitorPanel() {
    return NewObject<MutantPanel>();
}

MutantPanel* GetMonitorPanel() {
    return modletmonitors_detail::TheMonitors().panel;
}

void StartModletMonitors() {
    auto& m = modletmonitors_detail::TheMonitors();
    if (m.panel)
        return;
    try {
        m.panel = NewMonitorPanel();
        RetainObj(m.panel);
    } catch (const ExceptionRec&) {
        m.panel = nullptr;
    }
}

void StopModletMonitors() {
    auto& m = modletmonitors_detail::TheMonitors();
    if (!m.panel)
        return;
    MutantPanel* panel = m.panel;
    // Cleared before the release, so GetMonitorPanel no longer hands out a panel that is being
    // taken down.
    m.panel = nullptr;
    panel->Unsubscribe(nullptr);
    ReleaseObj(panel);
}

}  // namespace iw
