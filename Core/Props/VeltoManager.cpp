/*
 * Connects the managers of the user interface to a shared property board and to their window-side
 * aides. A manager retains its board and its aide, while the aide points back without retaining,
 * so either side must clear the other's pointer when it goes. VeltoApp creates the root board and
 * publishes it, and managers initialised afterwards through Init pick it up. Flags and numbers
 * travel over the board as strings, and without a board reads give null and writes do nothing.
 */
#include "Core/Props/VeltoManager.h"

#include <utility>

#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"

namespace iw {

IW_REGISTER_CLASS(VeltoManager);
IW_REGISTER_CLASS(VeltoApp);
IW_REGISTER_CLASS(VeltoWindow);
IW_REGISTER_CLASS(VeltoPanel);
IW_REGISTER_CLASS(ADPMgr);
IW_REGISTER_CLASS(VeltoAide);

namespace velto_manager_detail {

struct AppBoardState : RuntimeState {
    BlackBoard* board = nullptr;  // held by the application
};

}  // namespace velto_manager_detail

// Asking before any board was set creates no state and gives null.
BlackBoard* GetAppBoard() {
    auto* state = Runtime::Get().StateIfPresent<velto_manager_detail::AppBoardState>();
    return state ? state->board : nullptr;
}

void SetAppBoard(BlackBoard* board) {
    Runtime::Get().State<velto_manager_detail::AppBoardState>().board = board;
}

// --- VeltoManager

VeltoManager::VeltoManager(const VeltoManager& other) : Fileable(other), board_(other.board_) {
    // The initialiser copied a bare pointer, so the copy needs a reference of its own for its
    // destructor to release. No listener is registered for it here.
    RetainObj(board_);
}

VeltoManager::~VeltoManager() {
    // Unsubscribing needs the board, so it comes before the board is let go.
    if (board_) {
        Unsubscribe(nullptr);
        SetBoard(nullptr);
    }
    // The aide is told to forget this manager before the release. Otherwise a VeltoAide destroyed
    // by that release would call DetachAide on a manager already being destroyed, and one retained
    // elsewhere would keep a dangling pointer.
    if (Object* aide = std::exchange(aide_, nullptr)) {
        if (auto* velto = dynamic_cast<VeltoAide*>(aide))
            velto->Dispose();
        else if (auto* window = dynamic_cast<WindowAideLink*>(aide))
            window->DisposeAide();
        ReleaseObj(aide);
    }
}

Object* VeltoManager::Init(int32_t classId) {
    return InitWithBoard(classId, GetAppBoard());
}

VeltoManager* VeltoManager::InitWithBoard(int32_t classId, BlackBoard* board) {
    Fileable::Init(classId);
    SetBoard(board);
    SetAide(nullptr);
    return this;
}

Object* VeltoManager::Clone() const {
    // The copy constructor shares the board; the copy has no aide.
    return Fileable::Clone();
}

Object* VeltoManager::GetAide() {
    // A CreateAide that returns null, as the base one does, is asked again on the next call.
    if (!aide_)
        SetAide(CreateAide());
    return aide_;
}

void VeltoManager::SetBoard(BlackBoard* board) {
    if (board == board_)
        return;
    // Retaining first keeps the new board alive even if the old one held the last reference to it.
    // Subscriptions are not moved here; they must be dropped while the old board is still set.
    RetainObj(board);
    ReleaseObj(std::exchange(board_, board));
}

Object* VeltoManager::GetValue(Object* key) const {
    return board_ ? board_->Lookup(key) : nullptr;
}

void VeltoManager::SetValue(Object* key, Object* value) {
    if (board_)
        board_->Set(key, value);
}

void VeltoManager::Broadcast(Object* key, Object* value) {
    if (board_)
        board_->NotifyKey(key, value);
}

void VeltoManager::Subscribe(Object* key, int32_t selectorCode, bool deliverNow) {
    if (!board_)
        return;
    // The manager is already registered when the immediate delivery runs its hook.
    board_->AddListener(key, this, selectorCode);
    if (deliverNow)
        DeliverBoardMessage(selectorCode, this, key, board_->Lookup(key));
}

void VeltoManager::Unsubscribe(Object* key) {
    if (board_)
        board_->RemoveListener(key, this);
}

bool VeltoManager::GetBool(Object* key) const {
    Object* value = GetValue(key);
    // A missing key or a value that is no string reaches MStringIsYes as null.
    return MStringIsYes(dynamic_cast<MString*>(value));
}

void VeltoManager::SetBool(Object* key, bool flag) {
    SetValue(key, MStringFromBool(flag));
}

Fixed VeltoManager::GetFixed(Object* key) const {
    auto* value = dynamic_cast<MString*>(GetValue(key));
    // A missing or non-string value gives 0, which callers cannot tell from a stored zero.
    return value ? MStringToFixed(value) : 0;
}

void VeltoManager::SetFixed(Object* key, Fixed value) {
    OPtr<MString> text = FixedToMString(value);
    SetValue(key, text.get());
}

void VeltoManager::SetFixedPair(Object* key, Fixed x, Fixed y) {
    OPtr<MString> text = FixedPointToMString(x, y);
    SetValue(key, text.get());
}

void VeltoManager::SetAide(Object* aide) {
    // The old aide must be released before the new one is stored. Its destructor may call
    // DetachAide, which nulls aide_ and would wipe out the new pointer.
    if (aide_)
        ReleaseObj(std::exchange(aide_, nullptr));
    aide_ = aide;
    if (aide) {
        RetainObj(aide);
        if (auto* velto = dynamic_cast<VeltoAide*>(aide))
            velto->SetManager(this);
        else if (auto* window = dynamic_cast<WindowAideLink*>(aide))
            window->SetManager(this);
    }
}

void VeltoManager::ReleaseAide() {
    // The manager lives on, so the next GetAide creates a fresh aide.
    ReleaseObj(std::exchange(aide_, nullptr));
}

// --- VeltoApp

Object* VeltoApp::Init(int32_t classId) {
    // The inherited Init is bypassed because it would take the board already published. The new
    // board must be published before GetAide, so that managers initialised while the aide is
    // created find it.
    OPtr<BlackBoard> board = NewBlackBoard();
    InitWithBoard(classId, board.get());
    SetAppBoard(board.get());
    GetAide();
    return this;
}

VeltoApp::~VeltoApp() {
    // Runs before the base destructor releases the board, so the published pointer does not
    // outlive this reference. A board published by someone else stays.
    if (GetAppBoard() == GetBoard())
        SetAppBoard(nullptr);
}

// --- VeltoWindow

void VeltoWindow::CloseWindow() {
    if (Object* aide = GetAide())
        aide->OnSelector17();
}

// --- VeltoPanel

VeltoPanel::~VeltoPanel() {
    ReleaseObj(std::exchange(owned_, nullptr));
    ReleaseObj(std::exchange(registryKey_, nullptr));
}

void VeltoPanel::Show() {
    // PeekAide creates nothing, so a panel without an aide stays as it is. ShowAndActivate does
    // create one, but only after this step.
    if (auto* aide = dynamic_cast<VeltoAide*>(PeekAide()))
        aide->Open();
}

void VeltoPanel::Hide() {
    // Subscriptions go first, so no board change reaches the panel while its aide closes. Show
    // does not restore them.
    Unsubscribe(nullptr);
    if (auto* aide = dynamic_cast<VeltoAide*>(PeekAide()))
        aide->Close();
}

void VeltoPanel::ShowAndActivate() {
    Show();
    if (auto* aide = dynamic_cast<PanelAideLink*>(GetAide()))
        aide->Activate();
}

void VeltoPanel::HideAndDismiss() {
    Hide();
    if (auto* aide = dynamic_cast<PanelAideLink*>(GetAide()))
        aide->Dismiss();
}

void VeltoPanel::SetRegistryKey(MName* key) {
    RetainObj(key);
    ReleaseObj(std::exchange(registryKey_, key));
}

void VeltoPanel::SetOwned(Object* owned) {
    RetainObj(owned);
    ReleaseObj(std::exchange(owned_, owned));
}

void ClosePanelManager(VeltoPanel* panel) {
    if (!panel)
        return;
    // Hide leaves the board in place, so the list can still be looked up. The panel is not touched
    // after Remove, which matters if the list held its last reference.
    panel->Hide();
    if (MName* key = panel->GetRegistryKey())
        if (auto* list = dynamic_cast<MList*>(panel->GetValue(key)))
            list->Remove(panel);
}

void ShowAideWindow(VeltoManager* manager) {
    if (auto* aide = dynamic_cast<PanelAideLink*>(manager ? manager->GetAide() : nullptr))
        aide->Activate();
}

// --- VeltoAide

VeltoAide::~VeltoAide() {
    // An aide that goes first clears the manager's pointer; after Dispose there is no manager to
    // tell.
    if (VeltoManager* manager = std::exchange(manager_, nullptr))
        manager->DetachAide();
}

void VeltoAide::Dispose() {
    manager_ = nullptr;
}

VeltoAide* VeltoAide::InitAide(int32_t classId) {
    Object::Init(classId);
    return this;
}

VeltoAide* NewVeltoAide() {
    auto* aide = new VeltoAide();
    try {
        aide->InitAide(VeltoAide::kClassId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

}  // namespace iw
