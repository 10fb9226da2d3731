#pragma once
// The colour-well gadget that plug-in dialogs can use ("IWColorWell"): a
// swatch of a colour at the left of the gadget with the colour's name to
// its right. A click in the swatch asks the host to edit the colour, a
// colour dropped on the swatch becomes the value, and the dialog reads and
// sets the value with code -100.
//
// The gadget is a small reference-counted object inside its owner: its
// interface query, retain and release go to the owner, while its own count
// (interlocked) keeps it alive; it holds the owner while it lives and counts
// among the module's live objects.

#include <atomic>
#include <cstdint>

#include "platform/base.h"

namespace plat {
class DC;
}

namespace iw {

class Color6;
class Object;

// Gadget messages of the plug-in dialog interface.
inline constexpr int32_t kGadgetCreate = 1026;
inline constexpr int32_t kGadgetClick = 1037;
inline constexpr int32_t kGadgetPaint = 1041;
inline constexpr int32_t kGadgetValueChanged = 1045;
inline constexpr int32_t kGadgetGetValue = 1051;
inline constexpr int32_t kGadgetSetValue = 1057;
inline constexpr int32_t kGadgetDrop = 2026;
inline constexpr int32_t kGadgetDragOver = 2027;
inline constexpr int32_t kGadgetDragEnter = 2028;
inline constexpr int32_t kGadgetDragLeave = 2029;
// The value code of a colour well's colour.
inline constexpr int32_t kColorWellValueCode = -100;

// One message to a gadget, with the arguments its kind uses.
struct GadgetMessage {
    int32_t message = 0;
    int32_t code = 0;           // get and set value: which value
    plat::Point point{};        // click, drag and drop: in dialog coordinates
    plat::DC* dc = nullptr;     // paint: the dialog's drawing context
    Object* value = nullptr;    // set value: the colour; drop: the dropped object
    void* data = nullptr;       // create: the gadget's data slot
    Object** out = nullptr;     // get value: receives the colour (not retained)
};

// The gadget's owner and the dialog item it draws: what the plug-in dialog
// layer and the host's colour service offer it.
class GadgetOwner {
public:
    virtual ~GadgetOwner() = default;
    virtual void* QueryInterface(const void* interfaceId) = 0;
    virtual int32_t Retain() = 0;
    virtual int32_t Release() = 0;
    // The gadget's rectangle in dialog coordinates, and its item id.
    virtual plat::Rect GetItemRect() = 0;
    virtual int32_t GetItemId() = 0;
    // Asks for the gadget to be painted again.
    virtual void Redraw() = 0;
    // Tells the dialog (message kGadgetValueChanged with the item id).
    virtual void NotifyParent(int32_t message, int32_t itemId) = 0;
    // The host's colour service edits the colour.
    virtual void EditColor(Color6* color) = 0;
};

class IWColorWell {
public:
    // A gadget with one count of its own, holding the owner.
    static IWColorWell* Create(GadgetOwner* owner);
    IWColorWell(const IWColorWell&) = delete;
    IWColorWell& operator=(const IWColorWell&) = delete;

    // The interface's query, retain and release: passed to the owner.
    void* QueryInterface(const void* interfaceId) { return owner_->QueryInterface(interfaceId); }
    int32_t AddRef() { return owner_->Retain(); }
    int32_t Release() { return owner_->Release(); }
    // The gadget's own count; the last release frees it and lets the owner
    // go.
    int32_t InnerAddRef();
    int32_t InnerRelease();
    int32_t GetCapabilities() const { return 1; }

    // IWColorWell_IPexUiProc: handles one message; 0 when not handled.
    int32_t MessageProc(const GadgetMessage& message);

    Color6* GetColor() const { return color_; }
    void* GetDataSlot() const { return data_; }
    // The swatch: the gadget's rectangle cut to a square of its height at
    // the left.
    plat::Rect Swatch() const;
    void Paint(plat::DC& dc) const;

private:
    explicit IWColorWell(GadgetOwner* owner);
    ~IWColorWell();
    void SetColor(Color6* color);

    GadgetOwner* owner_;
    std::atomic<int32_t> refs_{1};
    Color6* color_ = nullptr;  // retained
    void* data_ = nullptr;
};

// The gadget module's live objects, and the gadget under a drag (null when
// none).
int32_t ColorWellLiveCount();
IWColorWell* ColorWellDropTarget();

}  // namespace iw
