#include "Core/Object/MName.h"

#include <algorithm>
#include <array>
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

// Chained hash table of names: nodes numbered 1 .. capacity (node 0 unused);
// a bucket head or next link of 0 ends a chain; new names go to the head of
// their bucket so that they are found first. The 71 chains grow long (a
// file naming 30,000 fonts interns as many names, a walk of hundreds of
// texts each), so lookups go through an index of the texts beside them,
// which finds what the walk of the chain would (the first name of the text).
struct NameTable : RuntimeState {
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Node {
        uint16_t next = 0;
        MName* name = nullptr;
    };
    int32_t capacity = 0;
    int32_t used = 0;
    std::array<uint16_t, kNameBuckets> heads{};
    std::vector<Node> nodes;
    std::unordered_map<std::string, MName*, TextHash, std::equal_to<>> index;

    NameTable() { Grow(kNameTableInitialSlots); }
    ~NameTable() override {
        for (int32_t i = 1; i <= used; ++i)
            ReleaseObj(nodes[static_cast<size_t>(i)].name);
    }

    void Grow(int32_t newCapacity) {
        nodes.resize(static_cast<size_t>(newCapacity) + 1);
        capacity = newCapacity;
    }

    MName* Find(std::string_view text, uint32_t) const {
        const auto found = index.find(text);
        return found == index.end() ? nullptr : found->second;
    }

    void Enter(MName* name, uint32_t bucket) {
        if (used >= kNameTableMaxNodes)
            Raise(err::kMemory);
        const int32_t node = used + 1;
        // The table grows when the node number handed out reaches the
        // capacity, one node before it is full.
        if (node >= capacity)
            Grow(std::min(capacity + kNameTableGrowth, kNameTableMaxNodes));
        index.emplace(std::string(name->GetText()), name);
        used = node;
        nodes[static_cast<size_t>(node)] = Node{heads[bucket], name};
        name->Retain();
        heads[bucket] = static_cast<uint16_t>(node);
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
    const uint32_t bucket = NameBucket(text);
    if (MName* found = table.Find(text, bucket))
        return found;
    MName* name = NewObject<MName>();
    try {
        name->SetCString(text);
        table.Enter(name, bucket);
    } catch (...) {
        delete name;
        throw;
    }
    return name;
}

MName* FindInternedName(std::string_view text) {
    NameTable* table = Runtime::Get().StateIfPresent<NameTable>();
    return table ? table->Find(text, NameBucket(text)) : nullptr;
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
    const uint32_t bucket = NameBucket(GetText());
    if (MName* found = table.Find(GetText(), bucket))
        return found;
    table.Enter(this, bucket);
    return this;
}

}  // namespace iw
