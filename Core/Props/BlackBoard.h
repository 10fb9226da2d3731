#pragma once
// BlackBoard: a property board. A dictionary from interned names to values,
// chained to a parent board. A key lives on the one board of a chain that
// declared it: reading climbs the chain, setting stores on the declaring
// board and tells that board's listeners. Undeclared keys are ignored.

#include <cstdint>

#include "Core/Object/MDict.h"

namespace iw {

class RecPool;

class BlackBoard : public MQuickDict {
    IW_OBJECT_CLASS(BlackBoard, classid::kBlackBoard)
public:
    BlackBoard() = default;
    ~BlackBoard() override;

    // Creates the listener pool and sorts the keys by identity.
    Object* Init(int32_t classId) override;

    void SetParent(BlackBoard* parent);
    BlackBoard* GetParent() const override { return parent_; }
    RecPool* GetPool() const { return pool_; }

    // Adds the key with its value to this board (or replaces its value)
    // without telling anybody.
    void Declare(Object* key, Object* value);
    // The value on the first board of the chain that declares the key; null
    // when none does.
    Object* Lookup(Object* key) override;
    // Stores on the declaring board and tells its listeners, also when the
    // value did not change. Nothing when no board declares the key.
    void Set(Object* key, Object* value) override;
    // Stores and notifies only when this board declares the key.
    bool Replace(Object* key, Object* value) override;
    // Tells the declaring board's listeners without storing.
    void NotifyKey(Object* key, Object* value);
    // The listener record goes to the declaring board's pool.
    void AddListener(Object* key, Object* listener, int32_t selector);
    // With a key: on the declaring board. Without: every board from this one
    // to the root.
    void RemoveListener(Object* key, Object* listener);
    // The board of the chain that declares the key, or null.
    BlackBoard* DeclaringBoard(Object* key);

private:
    BlackBoard* parent_ = nullptr;
    RecPool* pool_ = nullptr;
};

BlackBoard* NewBlackBoard();

}  // namespace iw
