#pragma once
// The plug-ins' key monitors: one invisible panel manager (MutantPanel)
// made at every start of the component system keeps, for every board key a
// plug-in asked about (IWIAddNotifier), the list of its listeners (MMon).
// It listens to those keys on the current document's board chain, follows
// the current document, and tells every listener that answers
// IPexIwMonitorItem the key's name when the value changes; while a plug-in
// writer works on a document it stays silent.

#include <cstdint>

#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class MMon;
class MName;
class MQuickDict;

namespace classid {
inline constexpr int32_t kMutantPanel = 265;
}  // namespace classid

class MutantPanel : public VeltoPanel {
    IW_OBJECT_CLASS(MutantPanel, classid::kMutantPanel)
public:
    MutantPanel() = default;
    ~MutantPanel() override;
    // The base step, the key dictionary, the current document's board (the
    // default board without one), and the two keys it follows.
    Object* Init(int32_t classId) override;
    void Notify(Object* key, Object* value) override;
    // No window: showing and hiding do nothing.
    void Show() override {}
    void Hide() override {}

    // True when registered: the key must be declared on the panel's board
    // chain; a listener is kept once per key.
    bool AddNotifier(const char* keyName, IPexUnknown* listener);
    // True when the key is declared and has listeners; the key's last
    // listener going ends the panel's subscription to it.
    bool RemoveNotifier(const char* keyName, IPexUnknown* listener);
    // The listener list of a key, or null.
    MMon* ListenersOf(MName* key) const;

private:
    void FollowBoard(Object* board);
    void Tell(MName* key);
    MQuickDict* keys_ = nullptr;  // retained: MName -> MMon
};

MutantPanel* NewMonitorPanel();
// The running program's monitor panel: made by the start of the component
// system, released by its stop (installed as the host's monitor hooks).
MutantPanel* GetMonitorPanel();
void StartModletMonitors();
void StopModletMonitors();

}  // namespace iw
