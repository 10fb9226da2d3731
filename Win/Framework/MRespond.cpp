#include "Win/Framework/MRespond.h"

#include <utility>

namespace iw {

IW_REGISTER_CLASS(MRespond);

namespace mrespond_detail {
ResponderDeathHook gDeathHook = nullptr;
}  // namespace mrespond_detail

void SetResponderDeathHook(ResponderDeathHook hook) {
    mrespond_detail::gDeathHook = hook;
}

MRespond::~MRespond() {
    if (mrespond_detail::gDeathHook)
        mrespond_detail::gDeathHook(this);
}

Object* MRespond::Init(int32_t classId) {
    Object::Init(classId);
    Retain();
    return this;
}

void MRespond::Delete() {
    if (disposed_)
        return;
    disposed_ = true;
    Retain();  // alive until the teardown is over
    try {
        Dispose();
    } catch (...) {
        Release();
        Release();
        throw;
    }
    Release();
    Release();
}

void DeleteResponder(MRespond* responder) {
    if (responder)
        responder->Delete();
}

bool MRespond::ObeyCommand(int32_t, Object*, bool, int32_t) {
    return false;
}

bool MRespond::AcceptsTarget() {
    return false;
}

bool MRespond::CanLoseTarget() {
    return true;
}

Word MRespond::HandleKey(int16_t code) {
    return next_ ? next_->HandleKey(code) : 0;
}

Word MRespond::HandleChar(int16_t ch) {
    return next_ ? next_->HandleChar(ch) : 0;
}

void MRespond::ModifiersChanged(uint16_t word) {
    if (next_)
        next_->ModifiersChanged(word);
}

MRespond* MRespond::Click(const ClickInfo& info) {
    return next_ ? next_->Click(info) : nullptr;
}

void MRespond::Track(int16_t phase, Fixed x, Fixed y) {
    if (next_)
        next_->Track(phase, x, y);
}

void MRespond::MouseUp(Fixed x, Fixed y) {
    if (next_)
        next_->MouseUp(x, y);
}

void MRespond::ContextClick(Fixed x, Fixed y) {
    if (next_)
        next_->ContextClick(x, y);
}

bool MRespond::HandleCommand(int32_t command, Object* menu, int32_t itemId, bool useCommand) {
    if (ObeyCommand(itemId, menu, useCommand, command))
        return true;
    return next_ ? next_->HandleCommand(command, menu, itemId, useCommand) : false;
}

bool MRespond::CanObeyCommand(int32_t, bool, int32_t) {
    return false;
}

bool MRespond::HasCommandHandler(int32_t command, int32_t itemId, bool useCommand) {
    for (MRespond* r = this; r; r = r->next_)
        if (r->CanObeyCommand(itemId, useCommand, command))
            return true;
    return false;
}

void MRespond::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    auto& o = static_cast<MRespond&>(other);
    std::swap(next_, o.next_);
}

}  // namespace iw
