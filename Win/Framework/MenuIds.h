#pragma once
// Menu ids: the allocator MIDDict and the record MMItem kept for every id of
// the menu bar.
//
// MIDDict holds one bit per id for 8192 ids from its base (least
// significant bit first within a byte). The first `reserved` ids are for
// the menus loaded from resources (filled only by MarkUsed); Allocate hands
// out the lowest free id above them and 0 when all are taken. Ids outside
// base .. base + 8191 are refused by every operation.

#include <array>
#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

inline constexpr int32_t kMenuIdBits = 8192;
// The program's allocator: ids 256 to 2303 for the menus of the resources,
// run-time ids from 2304 to 8447.
inline constexpr int32_t kMenuIdBase = 256;
inline constexpr int32_t kMenuIdReserved = 2048;

class MIDDict : public Object {
    IW_OBJECT_CLASS(MIDDict, classid::kMIDDict)
    IW_CLONEABLE(MIDDict)
public:
    MIDDict() = default;

    virtual bool IsUsed(int32_t id) const;
    virtual bool Free(int32_t id);
    virtual int32_t Allocate();
    virtual void GetRange(int32_t* base, int32_t* reserved) const;
    virtual bool MarkUsed(int32_t id);
    virtual void Init(int32_t classId, int32_t base, int32_t reserved);

private:
    bool InRange(int32_t id) const { return id >= base_ && int64_t(id) - base_ < kMenuIdBits; }

    int32_t base_ = 0;
    int32_t reserved_ = 0;
    std::array<uint8_t, kMenuIdBits / 8> bits_{};
};

// -108 when it cannot be made.
MIDDict* NewMIDDict(int32_t base, int32_t reserved);

// The kinds of MMItem.
enum MenuItemKind : int16_t {
    kMenuItemPlain = 0,        // loaded or added; nothing happens when chosen
    kMenuItemCommand = 2,      // the command goes to the responders by its id
    kMenuItemCallback = 3,     // the callback is called with (data, menu)
    kMenuItemSubmenu = 4,      // never chosen
    kMenuItemPlugInWindow = 5,
    kMenuItemPlugInWindow2 = 6,
    kMenuItemAccelerator = 7,  // an id that exists only as an accelerator
    kMenuItemAlias = 8,        // the command goes by its command number
    kMenuItemSeparator = 99,
    kMenuItemPlaceholder = 100,  // "None" of an empty submenu
};

class MMenu;
// A callback item's function.
using MenuCallback = intptr_t (*)(intptr_t data, MMenu* menu);

class MMItem : public Object {
    IW_OBJECT_CLASS(MMItem, classid::kMMItem)
    IW_CLONEABLE(MMItem)
public:
    MMItem() = default;

    // Kinds 2, 7, 8: the command number; 3: the callback; 4: the submenu.
    virtual intptr_t GetCommand() const { return command_; }
    virtual plat::MenuId GetMenu() const { return menu_; }
    virtual int32_t GetParentId() const { return parentId_; }
    virtual int16_t GetKind() const { return kind_; }
    virtual intptr_t GetData() const { return data_; }
    virtual void Init(int16_t kind, int32_t parentId, intptr_t data, plat::MenuId menu, intptr_t command);
    virtual void SetCommand(intptr_t command) { command_ = command; }
    virtual void SetMenu(plat::MenuId menu) { menu_ = menu; }
    virtual void SetParentId(int32_t id) { parentId_ = id; }
    virtual void SetKind(int16_t kind) { kind_ = kind; }
    virtual void SetData(intptr_t data) { data_ = data; }
    virtual void Reset() { Init(0, 0, 0, 0, 0); }
    // The state the program last asked for the item (the menu resource's
    // at first); the menu shows it greyed anyway while nothing carries the
    // item's command out.
    bool IsEnableWanted() const { return enableWanted_; }
    void SetEnableWanted(bool on) { enableWanted_ = on; }

private:
    bool enableWanted_ = true;
    int16_t kind_ = 0;
    int32_t parentId_ = 0;
    intptr_t data_ = 0;
    plat::MenuId menu_ = 0;
    intptr_t command_ = 0;
};

// An empty record; -108 when it cannot be made.
MMItem* NewMMItem();

}  // namespace iw
