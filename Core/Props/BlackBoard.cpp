/*
 * Stores named values on a chain of boards and tells listeners about them. DeclaringBoard picks
 * the board that owns a key, and reading, setting and listening all go through it, so a value and
 * its listeners stay on the same board. Init must run first, because the notifying methods use the
 * pool without a null test.
 */
#include "Core/Props/BlackBoard.h"

#include "Core/Object/RecPool.h"

namespace iw {

IW_REGISTER_CLASS(BlackBoard);

BlackBoard::~BlackBoard() {
    ReleaseObj(parent_);
    ReleaseObj(pool_);
}

Object* BlackBoard::Init(int32_t classId) {
    MQuickDict::Init(classId);
    pool_ = NewRecPool();
    pool_->Retain();
    SetByAddress(true);
    return this;
}

void BlackBoard::SetParent(BlackBoard* parent) {
    if (parent == parent_)
        return;
    // Retained before the release, since the new parent may be held only by the old one, as when a
    // board is moved up to its grandparent.
    RetainObj(parent);
    ReleaseObj(parent_);
    parent_ = parent;
}

void BlackBoard::Declare(Object* key, Object* value) {
    // The base Set is named because the override ignores undeclared keys.
    MQuickDict::Set(key, value);
}

BlackBoard* BlackBoard::DeclaringBoard(Object* key) {
    // The nearest declaring board wins. Parents must not form a cycle, or an undeclared key would
    // keep this loop running.
    for (BlackBoard* board = this; board; board = board->parent_)
        if (board->MQuickDict::Contains(key))
            return board;
    return nullptr;
}

Object* BlackBoard::Lookup(Object* key) {
    BlackBoard* board = DeclaringBoard(key);
    return board ? board->MQuickDict::Lookup(key) : nullptr;
}

void BlackBoard::Set(Object* key, Object* value) {
    BlackBoard* board = DeclaringBoard(key);
    if (!board)
        return;
    if (board->MQuickDict::Lookup(key) != value)
        board->MQuickDict::Set(key, value);
    board->pool_->Notify(key, value);
}

bool BlackBoard::Replace(Object* key, Object* value) {
    if (!MQuickDict::Contains(key))
        return false;
    if (MQuickDict::Lookup(key) != value)
        MQuickDict::Set(key, value);
    pool_->Notify(key, value);
    return true;
}

void BlackBoard::NotifyKey(Object* key, Object* value) {
    if (BlackBoard* board = DeclaringBoard(key))
        board->pool_->Notify(key, value);
}

void BlackBoard::AddListener(Object* key, Object* listener, int32_t selector) {
    if (BlackBoard* board = DeclaringBoard(key))
        board->pool_->AddListener(key, listener, selector);
}

void BlackBoard::RemoveListener(Object* key, Object* listener) {
    if (key) {
        if (BlackBoard* board = DeclaringBoard(key))
            board->pool_->RemoveListener(key, listener);
        return;
    }
    for (BlackBoard* board = this; board; board = board->parent_)
        board->pool_->RemoveListener(nullptr, listener);
}

BlackBoard* NewBlackBoard() {
    return NewObject<BlackBoard>();
}

}  // namespace iw
