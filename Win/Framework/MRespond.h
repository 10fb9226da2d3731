#pragma once
// MRespond: the base of everything that receives user events and commands
// (views, windows, the application). What a responder does not handle goes
// to its next responder: from a view through its superviews to the root
// view, from there to its window, from a window to the application aide.
//
// Ownership: initialisation retains the responder once for itself, so that
// it stays alive until its owner deletes it with Delete(), which runs the
// responder's teardown (Dispose) and drops that reference. Other holders
// (lists, the tracker of a drag) keep a dead shell alive, never a dangling
// pointer.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

// Special key codes of HandleKey.
enum SpecialKey : int16_t {
    kKeyLeft = 1,
    kKeyRight = 2,
    kKeyUp = 3,
    kKeyDown = 4,
    kKeyPageUp = 5,
    kKeyPageDown = 6,
    kKeyDelete = 7,
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyHome = 10,
    kKeyEnd = 11,
    kKeyInsert = 12,
};

// A mouse-button press: the point in the window's device coordinates (16.16,
// y up from the bottom of the client area), the click count (1 to 3) and
// whether Shift was held.
struct ClickInfo {
    FixedPoint where{0, 0};
    int16_t count = 1;
    bool shift = false;
};

class MRespond : public Object {
    IW_OBJECT_CLASS(MRespond, classid::kMRespond)
    IW_CLONEABLE(MRespond)
public:
    MRespond() = default;
    ~MRespond() override;

    // Sets the class id and retains the responder once for itself.
    Object* Init(int32_t classId) override;
    // The owner's delete: Dispose once, then the reference Init took.
    void Delete();

    // Commands: the command switch keys on the command number when
    // useCommand is set, on the menu item id otherwise. True when handled.
    virtual bool ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command);
    virtual bool AcceptsTarget();
    virtual bool CanLoseTarget();
    // The handler's answer; the default passes on (0 without a next responder).
    virtual Word HandleKey(int16_t code);
    virtual Word HandleChar(int16_t ch);
    virtual MRespond* GetNextResponder() const { return next_; }
    // The modifier word of MApp::GetKeyState changed.
    virtual void ModifiersChanged(uint16_t word);
    // A press: the responder that tracks the following drag, or null.
    virtual MRespond* Click(const ClickInfo& info);
    virtual void Track(int16_t phase, Fixed x, Fixed y);
    virtual void MouseUp(Fixed x, Fixed y);
    // MApp::RunModal tells the modal object that its run begins (with the
    // modal depth before it), and asks it for its end once the loop is over
    // (true: the run may end; nothing else is asked of the answer).
    virtual void BeginModalRun(Word) {}
    virtual bool EndModalRun() { return true; }
    virtual void RespondHook13(Word) {}
    virtual void RespondHook14(Word) {}
    virtual void RespondHook15(Word) {}
    virtual void RespondHook16(Word) {}
    virtual void ContextClick(Fixed x, Fixed y);
    virtual void RespondHook18(Word) {}
    virtual void SetNextResponder(MRespond* next) { next_ = next; }
    // ObeyCommand (reordered arguments), then the next responder's
    // HandleCommand; false at the end of the chain.
    virtual bool HandleCommand(int32_t command, Object* menu, int32_t itemId, bool useCommand);
    // Whether ObeyCommand would carry the command out (the same keys),
    // asked without running it: the menu bar greys the items that no
    // responder takes. The default takes nothing.
    virtual bool CanObeyCommand(int32_t itemId, bool useCommand, int32_t command);
    // CanObeyCommand of this responder or of one of its next responders,
    // in the order HandleCommand offers the command.
    bool HasCommandHandler(int32_t command, int32_t itemId, bool useCommand);

protected:
    // A clone starts without a next responder.
    MRespond(const MRespond& other) : Object(other) {}
    void SwapMembers(Object& other) override;
    // Teardown run once by Delete, before the last reference goes.
    virtual void Dispose() {}

private:
    MRespond* next_ = nullptr;  // not retained
    bool disposed_ = false;
};

// Null-safe Delete.
void DeleteResponder(MRespond* responder);

// Code that keeps plain pointers to responders (the drag's tracker, the
// window under the mouse) is told when one dies, so that it forgets it.
using ResponderDeathHook = void (*)(MRespond* dying);
void SetResponderDeathHook(ResponderDeathHook hook);

}  // namespace iw
