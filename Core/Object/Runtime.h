#pragma once
// The one object that holds the process-wide state of the main program:
// class-table marks, the live-object registry, the current document context,
// the edition settings, the out-of-memory flag, and the state objects that
// other subsystems keep (name table, path pools, intern tables...). It
// belongs to the main thread. Tests call Runtime::Get().Reset() to start
// from a fresh process state.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace iw {

class Object;
class DocumentContext;

// Base of a subsystem's process-wide state. A subsystem declares
//     struct PathPoolState : RuntimeState { ... };
// and reaches it with Runtime::Get().State<PathPoolState>(); Reset destroys
// it and the next access creates a fresh one (default constructor).
class RuntimeState {
public:
    virtual ~RuntimeState() = default;
};

// The set behind the live-object registry: every object's construction and
// destruction passes through it, and the filer asks it about every reference
// it writes, so it allocates nothing per object and keeps its table small.
// Addresses are grouped by 4 KB page: one entry per page that holds live
// objects, with a bitmap of the page's 8-byte positions (objects hold a
// table pointer, so they are 8-byte aligned). Objects made one after another
// share pages, so a document's objects need a few entries per page instead
// of one per object, and lookups in allocation order stay in cache. The
// pages' table is open addressing with linear probing over nonzero keys
// (0 marks a free slot), deletion by moving later entries back, at most
// three quarters full; a page's entry goes when its last object does. The
// page keys sit in an array of their own beside the bitmaps, so that a
// probe walks 8-byte keys (a large document's whole key array stays in the
// second-level cache) and touches one bitmap only when it found its page.
//
// Its keys are complemented addresses (see Runtime::LiveKey); a key whose
// address is not 8-byte aligned names no object: inserting it changes
// nothing and the set never contains it.
class LiveObjectSet {
public:
    void Insert(uintptr_t key) {
        const uintptr_t address = ~key;
        if ((address & (kAlignment - 1)) != 0)
            return;
        size_t slot = FindSlot(PageKey(address));
        if (slot == kNoSlot)
            slot = AddPage(PageKey(address));
        const uint64_t bit = BitOf(address);
        uint64_t& word = bits_[slot].words[WordOf(address)];
        if (!(word & bit)) {
            word |= bit;
            ++count_;
        }
    }
    void Erase(uintptr_t key);
    bool Contains(uintptr_t key) const {
        const uintptr_t address = ~key;
        if (count_ == 0 || (address & (kAlignment - 1)) != 0)
            return false;
        const size_t slot = FindSlot(PageKey(address));
        return slot != kNoSlot && (bits_[slot].words[WordOf(address)] & BitOf(address)) != 0;
    }
    size_t Size() const { return count_; }

    // The page a run of lookups found last (see ContainsInRun): its first
    // address, with the bitmap it had while the layout was the one kept.
    // Nothing kept at first: no address masked as a run's lookup masks it
    // (kRunPageMask) is all ones.
    struct RunPage {
        uintptr_t base = ~uintptr_t{0};
        const uint64_t* words = nullptr;
        uint64_t layout = 0;
    };
    // Contains for one of a run of lookups (a list's members, most of them
    // on the page of the one before): the bitmap of the page last found is
    // kept in *last, so that another object on that page costs a compare and
    // a bit test. The kept bitmap holds while no entry has moved since; a
    // page not found is not kept, as an object born there adds its entry
    // without moving any.
    bool ContainsInRun(uintptr_t key, RunPage* last) const {
        CheckRunPage(last);
        return ContainsInSteadyRun(key, last);
    }
    // ContainsInRun for a run over which the set is known not to change:
    // since *last was kept, or since CheckRunPage checked it, nothing was
    // inserted or erased. The kept page's layout need not be compared.
    bool ContainsInSteadyRun(uintptr_t key, RunPage* last) const {
        const uintptr_t address = ~key;
        if ((address & kRunPageMask) != last->base) [[unlikely]] {
            const RunPage found = RunPageOf(address);
            if (!found.words)
                return false;
            *last = found;
        }
        return ((last->words[WordOf(address)] >> BitIndexOf(address)) & 1) != 0;
    }
    // Forgets the page *last keeps when entries have moved since it was
    // kept: what a steady run does after anything that may have changed the
    // set.
    void CheckRunPage(RunPage* last) const {
        if (last->layout != layout_)
            *last = RunPage{};
    }
    // ContainsInRun's answer for a key on the page last keeps (last
    // unchanged), for a caller that takes any other key through
    // ContainsInRun: false also when the key is elsewhere.
    bool ContainsOnRunPage(uintptr_t key, const RunPage& last) const {
        const uintptr_t address = ~key;
        return (address & kRunPageMask) == last.base && last.layout == layout_ &&
               ((last.words[WordOf(address)] >> BitIndexOf(address)) & 1) != 0;
    }

    // A run of lookups over more objects than the cache holds (a large
    // list's members) misses twice a page: on the probed key slot and on
    // the bitmap. These ask for them ahead of the lookups, in two steps
    // some turns apart: FetchProbeAhead for the key slot a lookup of the
    // key's page probes first, then, once that slot is in,
    // FetchBitsAhead for the bitmap word (which finds the slot as a lookup
    // does). Each does nothing for a key on the page its previous call
    // fetched for (*page, the page's number: 0 at first, the page of a null
    // object, which holds none); neither changes what a lookup answers.
    void FetchProbeAhead(uintptr_t key, uintptr_t* page) const {
        const uintptr_t number = ~key >> kPageShift;
        if (number == *page || mask_ == 0)
            return;
        *page = number;
        __builtin_prefetch(&keys_[SlotOf(PageKey(~key))]);
    }
    void FetchBitsAhead(uintptr_t key, uintptr_t* page) const {
        const uintptr_t address = ~key;
        const uintptr_t number = address >> kPageShift;
        if (number == *page)
            return;
        *page = number;
        if (const size_t slot = FindSlot(PageKey(address)); slot != kNoSlot)
            __builtin_prefetch(&bits_[slot].words[WordOf(address)]);
    }

private:
    static constexpr int kPageShift = 12;
    static constexpr uintptr_t kAlignment = 8;
    static constexpr int kPageWords = (1 << kPageShift) / kAlignment / 64;
    static constexpr size_t kNoSlot = ~size_t{0};

    // The bitmap of one page's 8-byte positions.
    struct PageBits {
        uint64_t words[kPageWords] = {};
    };

    // An address masked to its page and its alignment bits: the base of a
    // kept page (RunPage) when the address is aligned and on that page.
    static constexpr uintptr_t kRunPageMask = ~(((uintptr_t{1} << kPageShift) - 1) & ~(kAlignment - 1));
    // The page of an aligned address the set holds, to keep for a run;
    // for any other address one that keeps nothing (no bitmap).
    RunPage RunPageOf(uintptr_t address) const {
        if ((address & (kAlignment - 1)) != 0)
            return RunPage{};
        const size_t slot = FindSlot(PageKey(address));
        if (slot == kNoSlot)
            return RunPage{};
        return RunPage{address & ~((uintptr_t{1} << kPageShift) - 1), bits_[slot].words, layout_};
    }

    // Page numbers and bit positions, never pointers to the objects. A page
    // key is the page number plus one; 0 marks a free slot.
    static uintptr_t PageKey(uintptr_t address) { return (address >> kPageShift) + 1; }
    static size_t WordOf(uintptr_t address) {
        return static_cast<size_t>((address & ((uintptr_t{1} << kPageShift) - 1)) / kAlignment / 64);
    }
    static uint64_t BitOf(uintptr_t address) { return uint64_t{1} << BitIndexOf(address); }
    static unsigned BitIndexOf(uintptr_t address) { return static_cast<unsigned>((address / kAlignment) % 64); }
    // Fibonacci hashing: the multiplier spreads neighbouring page numbers
    // over the top bits.
    size_t SlotOf(uintptr_t key) const { return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift_); }
    // The slot of a page key, or kNoSlot.
    size_t FindSlot(uintptr_t key) const {
        if (pageCount_ == 0)
            return kNoSlot;
        // Lookups come in runs over a few neighbouring pages (objects made
        // one after another, a filer walking them and the objects they refer
        // to): the slots of recently found pages are remembered by page
        // number, so that such a lookup reads neither the key array nor a
        // probe sequence, which for a large document lie outside the cache.
        // A remembered slot holds while no entry has moved since.
        PageMemo& memo = memo_[key & (kMemoEntries - 1)];
        if (memo.key == key && memo.layout == layout_)
            return memo.slot;
        for (size_t i = SlotOf(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) {
                memo = PageMemo{key, i, layout_};
                return i;
            }
            if (keys_[i] == 0)
                return kNoSlot;
        }
    }
    size_t AddPage(uintptr_t key);
    void Grow();

    // Parallel arrays of the same power-of-two size: a slot's page key and
    // that page's bitmap.
    std::vector<uintptr_t> keys_;
    std::vector<PageBits> bits_;
    size_t pageCount_ = 0;
    size_t count_ = 0;
    size_t mask_ = 0;
    int shift_ = 64;
    // A page's slot found by a lookup, valid while layout_ is unchanged.
    // layout_ changes whenever entries move or leave (a page's entry goes,
    // the table grows); a new page's entry takes a free slot and moves none.
    struct PageMemo {
        uintptr_t key = 0;
        size_t slot = 0;
        uint64_t layout = 0;
    };
    static constexpr size_t kMemoEntries = 256;
    mutable PageMemo memo_[kMemoEntries];
    uint64_t layout_ = 1;
};

class Runtime {
public:
    // The process's runtime object (created on first use, never destroyed,
    // so that objects released during exit still find it). Every object's
    // construction and destruction asks for it, so the common case is one
    // load here.
    static Runtime& Get() {
        if (Runtime* runtime = instance_.load(std::memory_order_acquire)) [[likely]]
            return *runtime;
        return Create();
    }

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The state object of type T, created on first access.
    template <class T>
    T& State() {
        static_assert(std::is_base_of_v<RuntimeState, T>, "state types derive from RuntimeState");
        const size_t slot = StateSlot<T>();
        if (RuntimeState* s = FindState(slot))
            return static_cast<T&>(*s);
        auto fresh = std::make_unique<T>();
        T& ref = *fresh;
        AddState(slot, std::move(fresh));
        return ref;
    }
    // The state object of type T when it exists, else null (no creation).
    template <class T>
    T* StateIfPresent() {
        return static_cast<T*>(FindState(StateSlot<T>()));
    }

    // A function Reset calls after the state objects are gone, for state a
    // subsystem keeps elsewhere (static tables with marks, caches). Hooks run
    // in the reverse order of registration. Registering the same function
    // twice keeps one entry.
    void AddResetHook(void (*hook)());

    // Returns the process state to the state after start-up of an empty
    // process: destroys every state object (last created first), runs the
    // reset hooks, then clears this object's own values. Objects still alive
    // stay registered as live.
    void Reset();

    // --- Live-object registry (answers IsValidObject) ---
    void NoteObjectBorn(const Object* obj) { live_.Insert(LiveKey(obj)); }
    void NoteObjectDied(const Object* obj) {
        live_.Erase(LiveKey(obj));
        ++deaths_;
    }
    bool IsLiveObject(const Object* obj) const { return live_.Contains(LiveKey(obj)); }
    // IsLiveObject for one of a run of lookups over neighbouring objects,
    // keeping the page last found in *last (LiveObjectSet::ContainsInRun).
    bool IsLiveObjectInRun(const Object* obj, LiveObjectSet::RunPage* last) const {
        return live_.ContainsInRun(LiveKey(obj), last);
    }
    // IsLiveObjectInRun for a run over which nothing is born or dies
    // (LiveObjectSet::ContainsInSteadyRun); CheckLiveRunPage after anything
    // that may have made or ended an object.
    bool IsLiveObjectInSteadyRun(const Object* obj, LiveObjectSet::RunPage* last) const {
        return live_.ContainsInSteadyRun(LiveKey(obj), last);
    }
    void CheckLiveRunPage(LiveObjectSet::RunPage* last) const { live_.CheckRunPage(last); }
    // IsLiveObjectInRun's answer for an object on the page last keeps;
    // false for any other (LiveObjectSet::ContainsOnRunPage).
    bool IsLiveObjectOnRunPage(const Object* obj, const LiveObjectSet::RunPage& last) const {
        return live_.ContainsOnRunPage(LiveKey(obj), last);
    }
    // LiveObjectSet::FetchProbeAhead and FetchBitsAhead for an object a
    // run of IsLiveObjectInRun lookups will ask for.
    void FetchLiveProbeAhead(const Object* obj, uintptr_t* page) const { live_.FetchProbeAhead(LiveKey(obj), page); }
    void FetchLiveBitsAhead(const Object* obj, uintptr_t* page) const { live_.FetchBitsAhead(LiveKey(obj), page); }
    size_t LiveObjectCount() const { return live_.Size(); }
    // How many objects have died since the process started (never reset). An
    // object found live stays live while this count is unchanged, so a pass
    // over a graph that meets the same object again need not ask the
    // registry twice.
    uint64_t ObjectDeaths() const { return deaths_; }
    // The count ObjectDeaths answers, for a pass that compares it often.
    const uint64_t& ObjectDeathCount() const { return deaths_; }

    // --- Current document context (what a new Fileable records) ---
    DocumentContext* currentDocContext = nullptr;

    // --- Edition (set at start-up from the language resources) ---
    int editionCode = 0;              // 0 none, 1 Japanese, 2 Trad. Chinese, 3 Simpl. Chinese, 4 Korean
    bool rightToLeftEdition = false;  // Hebrew and Arabic editions
    int systemCharset = 0;            // character set of the system font (128, 129, 134, 136 double-byte)

    // --- Memory ---
    bool outOfMemoryHandlerInstalled = false;
    bool firstAllocFailureSeen = false;  // never reset in a real run; Reset clears it for tests
    // Test hook: answers true to make the allocation of that many bytes fail.
    std::function<bool(size_t)> allocFailureHook;

private:
    Runtime() = default;
    static Runtime& Create();
    static std::atomic<Runtime*> instance_;

    // Each state type gets a slot number of its own on its first access, so
    // that finding its state object is one index: subsystems reach their
    // state for every object a container transfers.
    template <class T>
    static size_t StateSlot() {
        static const size_t slot = NextStateSlot();
        return slot;
    }
    static size_t NextStateSlot();

    RuntimeState* FindState(size_t slot) const { return slot < bySlot_.size() ? bySlot_[slot] : nullptr; }
    void AddState(size_t slot, std::unique_ptr<RuntimeState> state);

    // The state objects in creation order (Reset destroys them in reverse),
    // each with its slot; bySlot_ indexes the same objects by slot.
    std::vector<std::pair<size_t, std::unique_ptr<RuntimeState>>> states_;
    std::vector<RuntimeState*> bySlot_;
    std::vector<void (*)()> resetHooks_;
    // The registry keeps complemented addresses: it must not hold pointers to
    // the objects, or a leak checker would count every leaked object as
    // reachable through it.
    static uintptr_t LiveKey(const Object* obj) { return ~reinterpret_cast<uintptr_t>(obj); }
    LiveObjectSet live_;
    uint64_t deaths_ = 0;
};

}  // namespace iw
