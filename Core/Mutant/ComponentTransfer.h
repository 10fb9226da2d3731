#pragma once
// The component host's objects for bringing data in through a component:
// the enumerated component (its kind, its name, the start of a transfer and
// the stop), the enumerator that offers such components, the transfer a
// started component reports its state through, and the stepper that lets
// a transfer make progress. All are reference counted as the host's
// interfaces are: a new object holds one reference for its maker, an out
// argument hands the receiver a reference of its own, Release at 0 frees.
//
// This is their least form: the host's own components (the desktop's
// programs for a format) and the registry's components that carry one
// are what the enumerators offer until plug-in libraries provide them.
// The operations keep the interfaces' slot order after the three base
// operations.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Mutant/PexRegistry.h"
#include "platform/base.h"

namespace iw {

// The states a transfer's poll answers: complete (a result is delivered),
// partial (a result so far, the transfer goes on), cancelled; any other
// negative value is an error, any other positive value "still running".
inline constexpr int64_t kTransferComplete = 0;
inline constexpr int64_t kTransferPartial = 0x000412C1;
inline constexpr int64_t kTransferCancelled = 0x80045208;

// What the choice and the transfer raise besides the components' own codes.
inline constexpr int32_t kErrNoComponent = 57;        // the enumerator offered nothing
inline constexpr int32_t kErrComponentMissing = -108;  // the chosen item is gone

// The receptor interface a transfer's result is asked for.
inline constexpr PexGuid kIID_IPexReceptorDataObject{0x95862682, 0x7356, 0x11CF,
                                                     {0x88, 0xCA, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// A component's display name is at most this many bytes, its end included.
inline constexpr size_t kComponentNameBytes = 260;

// The reference-counted base of the host's component objects.
class ComponentUnknown {
public:
    ComponentUnknown() = default;
    ComponentUnknown(const ComponentUnknown&) = delete;
    ComponentUnknown& operator=(const ComponentUnknown&) = delete;
    uint32_t AddRef() { return ++refs_; }
    // Frees the object when the last reference goes; answers what is left.
    uint32_t Release();
    uint32_t RefCount() const { return refs_; }

protected:
    virtual ~ComponentUnknown() = default;

private:
    uint32_t refs_ = 1;
};

// Holds one reference: Adopt takes over the maker's reference, Retain adds
// one; the destructor releases it.
template <class T>
class ComponentRef {
public:
    ComponentRef() = default;
    static ComponentRef Adopt(T* p) {
        ComponentRef r;
        r.p_ = p;
        return r;
    }
    static ComponentRef Retain(T* p) {
        if (p)
            p->AddRef();
        return Adopt(p);
    }
    ComponentRef(const ComponentRef& o) : p_(o.p_) {
        if (p_)
            p_->AddRef();
    }
    ComponentRef(ComponentRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComponentRef& operator=(ComponentRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComponentRef() { reset(); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The receiving slot of an out argument (what was held is released).
    T** Slot() {
        reset();
        return &p_;
    }
    T* Detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// The transfer a started component delivers through.
class ComponentTransfer : public ComponentUnknown {
public:
    // The state (above); with complete and partial, *result receives the
    // result so far with a reference of the caller's (else it is left null).
    virtual int32_t Poll(ComponentUnknown** result) = 0;
};

// Lets a transfer make progress once per poll (the host's side of it).
class ComponentStepper : public ComponentUnknown {
public:
    virtual void Step() = 0;
};

// The window rectangle a component is started over.
struct ComponentRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

class EnumeratedComponent : public ComponentUnknown {
public:
    // The component's kind (1, 2 or 4 group a choice); 0 or an error code.
    virtual int32_t GetKind(int32_t* kind) = 0;
    // The display name into buffer (at most size bytes with its end, and
    // never more than kComponentNameBytes); 0 or an error code.
    virtual int32_t GetName(size_t size, char* buffer) = 0;
    // Starts the component's work on the argument; it reports through the
    // transfer and delivers a result that answers the interface iid. The
    // three numbers (5, 0, 0 from the host) are the component's business.
    virtual int32_t Start(const void* argument, int32_t mode, int32_t flags, int32_t reserved,
                          plat::WindowId owner, const ComponentRect& rect, const std::string& title,
                          ComponentTransfer* transfer, const PexGuid& iid) = 0;
    // Tells the component to stop (kTransferCancelled when the user ended
    // the wait).
    virtual int32_t Stop(int32_t code) = 0;
};

class ComponentEnumerator : public ComponentUnknown {
public:
    // Goes back to the first item.
    virtual int32_t Reset() = 0;
    // Up to count items into items (each with a reference of the caller's),
    // their number into *fetched when it is not null; 0 while count items
    // were delivered, 1 (nothing more) otherwise.
    virtual int32_t Next(uint32_t count, EnumeratedComponent** items, uint32_t* fetched) = 0;
};

// The component's name as a text (empty when it answers none); a non-zero
// code of the component is raised as ExceptionRec.
std::string ComponentName(EnumeratedComponent& component);

// An enumerator over a list of components, in list order.
ComponentRef<ComponentEnumerator> NewComponentEnumerator(std::vector<ComponentRef<EnumeratedComponent>> items);
// An enumerator over the component registry's components that carry an
// enumerated component (in registry order), as the registry holds them when
// it is made.
ComponentRef<ComponentEnumerator> NewRegistryComponentEnumerator();

// A transfer whose state comes from a function: poll answers the state and
// may set the result (kept until the next state that delivers another).
class FunctionTransfer : public ComponentTransfer {
public:
    using PollFn = std::function<int32_t(ComponentRef<ComponentUnknown>* result)>;
    explicit FunctionTransfer(PollFn poll) : poll_(std::move(poll)) {}
    int32_t Poll(ComponentUnknown** result) override;

private:
    PollFn poll_;
};

}  // namespace iw
