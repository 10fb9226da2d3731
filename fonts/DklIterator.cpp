/*
 * Walks a DklMap in key order through one stored position that the moving calls and SetCurrent
 * share. Next and Previous hand out the entry at that position and only then move, so a Next right
 * after First answers the first entry again. Entries come out as raw pointers, with no reference
 * added for the caller.
 */
#include "fonts/DklIterator.h"

#include <new>

#include "Core/Render/CIwFont.h"

namespace iw {

namespace dkliterator_detail {

class CDklIterator final : public IDklIterator {
public:
    explicit CDklIterator(DklMap& map) : map_(map), current_(map.begin()) {}

    int32_t QueryInterface(const InterfaceId& iid, void** out) override {
        if (!out)
            return kResultInvalidArg;
        if (iid != kIID_IUnknown && iid != kIID_IDklIterator) {
            *out = nullptr;
            return kResultNoInterface;
        }
        *out = static_cast<IDklIterator*>(this);
        AddRef();
        return kFontResultOk;
    }
    int32_t AddRef() override { return ++count_; }
    int32_t Release() override {
        const int32_t n = --count_;
        if (n == 0)
            delete this;
        return n;
    }
    int32_t Reserved() override { return kFontResultNotImpl; }

    int32_t First(Object** out) override {
        if (!out)
            return kFontResultPointer;
        if (map_.empty())
            return kFontResultNone;
        current_ = map_.begin();
        *out = current_->second.get();
        beforeFirst_ = false;
        return kFontResultOk;
    }
    int32_t SetCurrent(Object* value) override {
        // At the end position there is no entry to replace: the value is ignored and the answer is
        // still kFontResultOk.
        if (current_ != map_.end())
            current_->second = value;
        return kFontResultOk;
    }
    int32_t Last(Object** out) override {
        if (!out)
            return kFontResultPointer;
        if (map_.empty())
            return kFontResultNone;
        current_ = std::prev(map_.end());
        *out = current_->second.get();
        beforeFirst_ = false;
        return kFontResultOk;
    }
    int32_t Next(Object** out) override {
        if (!out)
            return kFontResultPointer;
        if (map_.empty() || current_ == map_.end())
            return kFontResultNone;
        *out = current_->second.get();
        // With entries a and b, two calls answer a and b and leave the position at the end, where
        // a third answers kFontResultNone.
        ++current_;
        beforeFirst_ = false;
        return kFontResultOk;
    }
    int32_t Previous(Object** out) override {
        if (!out)
            return kFontResultPointer;
        if (map_.empty())
            return kFontResultNone;
        // After a full forward walk the position is past the last entry and must step back before
        // it can be read.
        if (current_ == map_.end())
            --current_;
        if (beforeFirst_)
            return kFontResultNone;
        *out = current_->second.get();
        // The position cannot go below the first entry, so the flag records that this entry was
        // already handed out; without it Previous would repeat it forever.
        if (current_ == map_.begin())
            beforeFirst_ = true;
        else
            --current_;
        return kFontResultOk;
    }
    int32_t Reset() override {
        current_ = map_.begin();
        beforeFirst_ = false;
        return kFontResultOk;
    }
    int32_t Current(Object** out) override {
        if (!out)
            return kFontResultPointer;
        *out = current_ != map_.end() ? current_->second.get() : nullptr;
        return kFontResultOk;
    }

private:
    DklMap& map_;
    DklMap::iterator current_;
    bool beforeFirst_ = false;
    int32_t count_ = 1;
};

}  // namespace dkliterator_detail

IDklIterator* NewDklIterator(DklMap& map) {
    return new (std::nothrow) dkliterator_detail::CDklIterator(map);
}

}  // namespace iw
