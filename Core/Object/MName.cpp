#include "Core/Object/MName.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(MName);

namespace {

// Table of names: nodes numbered 1 .. capacity (node 0 unused) hold the
// table's reference to each name, in the order they were entered; names are
// found by their text through a hash index (a file naming 30,000 fonts
// interns as many names).
struct NameTable : RuntimeState {
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    int32_t capacity = 0;
    int32_t used = 0;
    std::vector<MName*> nodes;
    std::unordered_map<std::string, MName*, TextHash, std::equal_to<>> index;

    NameTable() { Grow(kNameTableInitialSlots); }
    ~NameTable() override {
        for (int32_t i = 1; i <= used; ++i)
            ReleaseObj(nodes[static_cast<size_t>(i)]);
    }

    void Grow(int32_t newCapacity) {
        nodes.resize(static_cast<size_t>(newCapacity) + 1);
        capacity = newCapacity;
    }

    MName* Find(std::string_view text) const {
        const auto found = index.find(text);
        return found == index.end() ? nullptr : found->second;
    }

    void Enter(MName* name) {
        if (used >= kNameTableMaxNodes)
            Raise(err::kMemory);
        const int32_t node = used + 1;
        // The table grows when the node number handed out reaches the
        // capacity, one node before it is full.
        if (node >= capacity)
            Grow(std::min(capacity + kNameTableGrowth, kNameTableMaxNodes));
        index.emplace(std::string(name->GetText()), name);
        used = node;
        nodes[static_cast<size_t>(node)] = name;
        name->Retain();
    }
};

NameTable& Table() {
    return Runtime::Get().State<NameTable>();
}

}  // namespace

uint32_t NameBucket(std::string_view text) {
    int32_t sum = 0;
    for (char c : text)
        sum += static_cast<signed char>(c);
    return static_cast<uint32_t>(sum) % kNameBuckets;
}

void InitNameTable() {
    Table();
}

int32_t NameTableCapacity() {
    const NameTable* t = Runtime::Get().StateIfPresent<NameTable>();
    return t ? t->capacity : 0;
}

int32_t NameTableUsed() {
    const NameTable* t = Runtime::Get().StateIfPresent<NameTable>();
    return t ? t->used : 0;
}

MName* MNameIntern(std::string_view text) {
    NameTable& table = Table();
    if (MName* found = table.Find(text))
        return found;
    MName* name = NewObject<MName>();
    try {
        name->SetCString(text);
        table.Enter(name);
    } catch (...) {
        delete name;
        throw;
    }
    return name;
}

MName* FindInternedName(std::string_view text) {
    NameTable* table = Runtime::Get().StateIfPresent<NameTable>();
    return table ? table->Find(text) : nullptr;
}

MName* InternName(std::string_view text) {
    MName* name = MNameIntern(text);
    name->Retain();
    return name;
}

int32_t MName::Compare(const Object* other) const {
    return Object::Compare(other);
}

Object* MName::ResolveAfterRead(bool*) {
    NameTable& table = Table();
    if (MName* found = table.Find(GetText()))
        return found;
    table.Enter(this);
    return this;
}

}  // namespace iw
