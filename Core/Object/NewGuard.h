#pragma once
// NewGuard: the claim on a new object (count 0) while it is being filled in.
// When the guard goes away, also by an exception, it retains and releases
// the object once: an object nobody else took is destroyed, one that a list
// or an owner retained meanwhile stays with them. Hand() gives up the claim
// and answers the object for a caller that takes it over at its current
// count.

#include <utility>

namespace iw {

template <class T>
class NewGuard {
public:
    explicit NewGuard(T* object) : object_(object) {}
    ~NewGuard() {
        if (object_) {
            object_->Retain();
            object_->Release();
        }
    }
    NewGuard(const NewGuard&) = delete;
    NewGuard& operator=(const NewGuard&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    T* Hand() { return std::exchange(object_, nullptr); }

private:
    T* object_;
};

}  // namespace iw
