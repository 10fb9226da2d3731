#pragma once
// Managers and aides. A manager (VeltoManager and its subclasses: the
// application, documents, windows, panels, tools, readers and writers) is
// the model side of a long-lived part of the user interface: it works on the
// property board of its scope and creates its window-side aide lazily. An
// aide (VeltoAide; the panel aide APAide and the window aides of the window
// framework, which managers reach through WindowAideLink and PanelAideLink)
// owns the actual window, dialog or view.

#include <cstdint>

#include "Core/Object/Fileable.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class BlackBoard;
class MList;
class MName;
class VeltoAide;
class VeltoManager;

// What a manager asks of an aide that is itself a window of the window
// framework rather than a VeltoAide (the window aides, AWindowAide): to take
// the manager, and to forget it when the manager goes away.
class WindowAideLink {
public:
    virtual void SetManager(VeltoManager* manager) = 0;
    virtual void DisposeAide() = 0;

protected:
    ~WindowAideLink() = default;
};

// What a panel manager asks of its panel aide (APAide): to show and
// activate the panel's window, and to dismiss it.
class PanelAideLink {
public:
    virtual void Activate() = 0;
    virtual void Dismiss() = 0;

protected:
    ~PanelAideLink() = default;
};

class VeltoManager : public Fileable {
    IW_OBJECT_CLASS(VeltoManager, classid::kVeltoManager)
public:
    VeltoManager() = default;
    ~VeltoManager() override;

    // Initialises on the application's board (no board before the
    // application exists).
    Object* Init(int32_t classId) override;
    Object* Clone() const override;
    void Notify(Object* key, Object* value) override { (void)key, (void)value; }

    virtual void ShutDownHook() {}
    // The aide, created on first call through CreateAide.
    virtual Object* GetAide();
    // Second-phase initialisation on the given board, without an aide.
    virtual VeltoManager* InitWithBoard(int32_t classId, BlackBoard* board);
    virtual int32_t GetAideClassId() { return 0; }
    virtual Object* CreateAide() { return nullptr; }
    virtual void Activate() {}
    virtual void AttachWindow(VeltoManager* windowManager) { (void)windowManager; }
    virtual void Deactivate() {}
    // A hook of the managers that carry data; nothing here.
    virtual void DataHook(Object* data) { (void)data; }
    // The capability flags for a data type (the file dialogs ask writers).
    virtual int32_t CanHandleDataType(MList* types, Object* data) {
        (void)types, (void)data;
        return 0;
    }
    virtual int32_t GetFlags(MName* dataType) {
        (void)dataType;
        return 0;
    }
    virtual void FillXformOptions(void* record) { (void)record; }

    BlackBoard* GetBoard() const { return board_; }
    void SetBoard(BlackBoard* board);
    Object* GetValue(Object* key) const;
    void SetValue(Object* key, Object* value);
    void Broadcast(Object* key, Object* value);
    // Listens to the key with the selector; with deliverNow the hook is
    // called at once with the current value (null when nobody declares it).
    void Subscribe(Object* key, int32_t selector, bool deliverNow);
    // A null key leaves every key on every board of the chain.
    void Unsubscribe(Object* key);
    bool GetBool(Object* key) const;
    void SetBool(Object* key, bool flag);
    Fixed GetFixed(Object* key) const;
    void SetFixed(Object* key, Fixed value);
    void SetFixedPair(Object* key, Fixed x, Fixed y);

    void SetAide(Object* aide);
    void ReleaseAide();
    void DetachAide() { aide_ = nullptr; }
    Object* PeekAide() const { return aide_; }

protected:
    VeltoManager(const VeltoManager& other);

private:
    BlackBoard* board_ = nullptr;
    Object* aide_ = nullptr;  // a VeltoAide, or the window or application aide of the subclass
};

// The root manager: makes the root board and its aide at initialisation.
class VeltoApp : public VeltoManager {
    IW_OBJECT_CLASS(VeltoApp, classid::kVeltoApp)
public:
    VeltoApp() = default;
    ~VeltoApp() override;
    Object* Init(int32_t classId) override;
    virtual bool CanQuit(bool strict) {
        (void)strict;
        return true;
    }
};

class VeltoWindow : public VeltoManager {
    IW_OBJECT_CLASS(VeltoWindow, classid::kVeltoWindow)
public:
    VeltoWindow() = default;
    // Asks the aide to close its window.
    virtual void CloseWindow();
    virtual bool CanClose(bool strict) {
        (void)strict;
        return true;
    }
    virtual void SetAltered(bool flag) { (void)flag; }
};

class VeltoPanel : public VeltoManager {
    IW_OBJECT_CLASS(VeltoPanel, classid::kVeltoPanel)
public:
    VeltoPanel() = default;
    ~VeltoPanel() override;
    virtual void Show();
    // Drops every subscription, then closes the aide.
    virtual void Hide();
    virtual void SwitchTo(int32_t classId) { (void)classId; }
    virtual Object* GetPanelAide() { return GetAide(); }
    virtual bool IsTrackingShown() { return false; }
    virtual void ShowTrackTriple(Fixed, Fixed, Fixed) {}
    virtual void ShowTrackQuad(Fixed, Fixed, Fixed, Fixed) {}
    virtual void ClearTrack() {}
    virtual void ShowTrackPoint(Fixed, Fixed) {}
    virtual void ShowTrackMove(FixedPoint from, FixedPoint to) { (void)from, (void)to; }
    virtual void ShowTrackPair(Fixed, Fixed, Fixed, Fixed) {}
    void ShowAndActivate();
    void HideAndDismiss();
    MName* GetRegistryKey() const { return registryKey_; }
    void SetRegistryKey(MName* key);
    void SetOwned(Object* owned);

private:
    Object* owned_ = nullptr;
    MName* registryKey_ = nullptr;
};

class ADPMgr : public VeltoManager {
    IW_OBJECT_CLASS(ADPMgr, classid::kADPMgr)
public:
    ADPMgr() = default;
};

// Hides the panel and takes it out of the list published under its registry
// key.
void ClosePanelManager(VeltoPanel* panel);
// The manager's aide window shown and activated.
void ShowAideWindow(VeltoManager* manager);

class VeltoAide : public Object {
    IW_OBJECT_CLASS(VeltoAide, classid::kVeltoAide)
public:
    VeltoAide() = default;
    ~VeltoAide() override;
    virtual void Dispose();
    virtual VeltoManager* GetManager() const { return manager_; }
    virtual VeltoAide* InitAide(int32_t classId);
    virtual void SetManager(VeltoManager* manager) { manager_ = manager; }
    virtual void Open() {}
    virtual void Close() {}
    virtual void WriteTransfer(Object*) {}
    virtual void ReadTransfer(Object*) {}
    virtual bool CanReadTransfer(Object*) { return false; }

private:
    VeltoManager* manager_ = nullptr;  // not retained: the manager holds the aide
};

VeltoAide* NewVeltoAide();

}  // namespace iw

namespace iw {
// The application's board, which managers share by default; null before
// an application exists. Set by the application's initialisation.
BlackBoard* GetAppBoard();
void SetAppBoard(BlackBoard* board);
}  // namespace iw
