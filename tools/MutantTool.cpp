/*
 * Carries each step of a drag from the view to a plug-in's tool item. NewMutantTool ties a tool to
 * a registry entry and records the tool's address there, so that cursor changes and option
 * requests made for the entry can find it. Each track step lets the base Tool update its points
 * first, then copies them into a record with MakeRecord and hands that to Send, which makes an
 * item from the entry for that one call. Flag queries make an item in the same way and are not
 * cached. The hooks installed at the end let the plug-in callback select tools, set cursors and
 * start a trace.
 */
#include "tools/MutantTool.h"
#include "tools/TraceJob.h"

#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/ModletTools.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Object/MName.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MutantTool);

namespace mutanttool_detail {

constexpr const char* kSelfKey = "_rt_StSelf";
constexpr const char* kCursorKey = "_rt_StCrsr";

// Run-time keys hold addresses (pointer-sized values, never cached).
void* GetAddress(IPexDictionary* entry, const char* key) {
    // A failed read and a stored 0 both come back as null, so callers need only one test. Pointers
    // travel as 64-bit values whatever the pointer size of the build.
    uint64_t value = 0;
    if (entry->vtbl->Get(entry, PEX_TYPE_VALUE64, &value, sizeof value, key) != 0)
        return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}
PexResult PutAddress(IPexDictionary* entry, const char* key, const void* address) {
    const uint64_t value = reinterpret_cast<uintptr_t>(address);
    return entry->vtbl->Put(entry, PEX_TYPE_VALUE64, &value, sizeof value, key);
}

// The stored address may outlive its tool, so it is tested as an object address before the virtual
// IsKindOf call goes through it, and the class is tested before the downcast.
MutantTool* LiveTool(IPexDictionary* entry) {
    void* self = GetAddress(entry, kSelfKey);
    if (!self || !IsValidObject(self))
        return nullptr;
    auto* object = static_cast<Object*>(self);
    return object->IsKindOf(classid::kMutantTool) ? static_cast<MutantTool*>(object) : nullptr;
}

// The plug-in's feedback path drawn into the view's feedback environment.
class FeedbackEnv : public TrackingEnv {
public:
    explicit FeedbackEnv(DrawEnvZero* env) : env_(env) {}
    // Coordinates pass through unscaled: the integers the plug-in gives are taken as Fixed values.
    void MoveTo(int32_t x, int32_t y) override { env_->MoveTo(FixedPoint{x, y}); }
    void LineTo(int32_t x, int32_t y) override { env_->LineTo(FixedPoint{x, y}); }
    void CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override {
        // The order is first control point, second control point, end point.
        const FixedPoint points[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
        env_->CurveTo(points);
    }
    void ClosePath() override { env_->ClosePath(); }
    void StrokePath() override { env_->StrokePath(); }
    void NewPath(void*) override { env_->NewPath(nullptr); }

private:
    DrawEnvZero* env_;
};

}  // namespace mutanttool_detail

MutantTool::~MutantTool() {
    using namespace mutanttool_detail;
    // A newer tool for the same entry may have put its own address under the key, so the key is
    // cleared only while it names this object. A copied tool shares entry_ but is not the one
    // recorded, so its destruction leaves the key alone. The entry test comes first because the
    // lookup reads through entry_.
    if (entry_ && IsModletToolEntry(entry_) && GetAddress(entry_, kSelfKey) == this)
        PutAddress(entry_, kSelfKey, nullptr);
}

// The slot number picks the item's method: 3 begin, 4 move, 5 feedback, 6 end, 8 options. The
// method's own result is returned to the caller, while a stopped system, a missing cache or an
// item that cannot be made raises.
PexResult MutantTool::Send(int32_t slot, PexTrackRecord* record) {
    PexSession* session = GetModletSession();
    if (!entry_ || !IsModletToolEntry(entry_))
        throw ExceptionRec(PEX_E_WRONGSTATE);
    IPexCache* cache = PexGetCache(session);
    if (!cache)
        throw ExceptionRec(PEX_E_WRONGSTATE);
    void* made = nullptr;
    const PexResult created = cache->vtbl->CreateFromEntry(cache, entry_, nullptr, &made);
    // Released before the result is examined, so the raising path below holds no cache reference.
    cache->vtbl->Release(cache);
    // A success code without an object counts as a failure too and raises PEX_E_MISSING; otherwise
    // the runtime's own code is raised.
    if (created != 0 || !made)
        throw ExceptionRec(created ? created : PEX_E_MISSING);
    auto* item = static_cast<IPexIwToolItem*>(made);
    PexResult result = 0;
    switch (slot) {
        case 3: result = item->vtbl->TrackBegin(item, record); break;
        case 4: result = item->vtbl->TrackMove(item, record); break;
        case 5: result = item->vtbl->DrawFeedback(item, record); break;
        case 6: result = item->vtbl->TrackEnd(item, record); break;
        case 8: result = item->vtbl->ShowOptions(item); break;
        default: break;
    }
    // The tool keeps no item between steps, so each call ends by giving its reference back.
    item->vtbl->Release(item);
    return result;
}

// Takes the same route as Send, but the failures tested here answer 0 instead of raising. The
// queries built on it then report no auto-scroll, no pressure, no snapping and no key handling.
uint32_t MutantTool::ItemFlags() {
    if (!entry_ || !IsModletToolEntry(entry_))
        return 0;
    IPexCache* cache = PexGetCache(GetModletSession());
    if (!cache)
        return 0;
    void* made = nullptr;
    const PexResult created = cache->vtbl->CreateFromEntry(cache, entry_, nullptr, &made);
    cache->vtbl->Release(cache);
    if (created != 0 || !made)
        return 0;
    auto* item = static_cast<IPexIwToolItem*>(made);
    uint32_t flags = 0;
    // A failing call may already have written to flags, so the value is reset.
    if (item->vtbl->GetFlags(item, &flags) != 0)
        flags = 0;
    item->vtbl->Release(item);
    return flags;
}

// A snapshot of the tracking members, so it must be taken after the base class has handled the
// step. What the item writes into it reaches the tool only where the caller reads it back, as
// KeyHook does with result.
PexTrackRecord MutantTool::MakeRecord() const {
    PexTrackRecord r{};
    r.startX = start_.x;
    r.startY = start_.y;
    r.currentX = current_.x;
    r.currentY = current_.y;
    r.previousX = previous_.x;
    r.previousY = previous_.y;
    r.modifiers = modifiers_;
    r.pressure = pressure_;
    // -1 marks a record without a key; KeyHook replaces it with a value from 0 to 65535.
    r.key = -1;
    r.result = 0;
    return r;
}

void MutantTool::SnapIfAsked(Fixed* x, Fixed* y, DocMan* doc, Fixed pixelSize) {
    // The document is tested first, which spares making an item just to read its flags.
    if (!doc || !(ItemFlags() & PEX_TOOL_SNAP))
        return;
    FixedPoint p{*x, *y};
    doc->SnapPoint(&p, pixelSize > 0 ? pixelSize : kFixedOne, kModletToolSnap);
    *x = p.x;
    *y = p.y;
}

Tool* MutantTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    // Set before the item runs, so a cursor the plug-in sets during its begin step is shown at
    // once by SetDefaultCursor.
    tracking_ = true;
    try {
        // Snapping comes before the base call, so the base class and the record built after it
        // work from the snapped point.
        SnapIfAsked(&x, &y, doc, view ? view->GetPixelSize() : kFixedOne);
        Tool::TrackBegin(x, y, doc, clickInfo, view);
        PexTrackRecord record = MakeRecord();
        Send(3, &record);
    } catch (...) {
        // The view drops a press that raised: no track follows.
        tracking_ = false;
        throw;
    }
    return this;
}

int32_t MutantTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    // The drag snaps as the press did: with the view's pixel size.
    SnapIfAsked(&x, &y, doc, pixelSize_);
    const int32_t word = Tool::TrackMove(x, y, doc);
    PexTrackRecord record = MakeRecord();
    Send(4, &record);
    // The base class's word is returned; the result field of the record does not change it.
    return word;
}

void MutantTool::TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) {
    // Stored before TrackMove because that call builds the record. The value stays for later
    // records, the one at the release included, until another pressure move replaces it.
    pressure_ = pressure;
    TrackMove(x, y, doc);
}

void MutantTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    PexTrackRecord record = MakeRecord();
    // Both ways out stop the busy indicator, end the track and clear tracking_, in that order.
    // Without the cleanup here, a raising item would leave the tool marked as tracking.
    try {
        Send(6, &record);
    } catch (...) {
        StopBusyIndicator();
        TKEndTrack();
        tracking_ = false;
        throw;
    }
    StopBusyIndicator();
    TKEndTrack();
    tracking_ = false;
}

bool MutantTool::KeyHook(int32_t key, DocMan*) {
    if (!(ItemFlags() & PEX_TOOL_KEYS))
        return false;
    PexTrackRecord record = MakeRecord();
    // The bit is set in unsigned arithmetic because 0x80000000 does not fit a signed 32-bit value.
    // Modifiers of 1 become 0x80000001.
    record.modifiers = int32_t(uint32_t(record.modifiers) | 0x80000000u);
    // Only the low 16 bits are kept, so 0x10041 arrives as 0x0041 and no key can look like the -1
    // of a plain move.
    record.key = int32_t(uint32_t(key) & 0xFFFF);
    Send(4, &record);
    return (record.result & 1) != 0;
}

void MutantTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    // This object lives on the stack, so the tracking environment must be cleared on both ways
    // out; otherwise the callback would keep a pointer to a dead object.
    mutanttool_detail::FeedbackEnv feedback(env);
    SetTrackingEnv(&feedback);
    PexTrackRecord record = MakeRecord();
    try {
        Send(5, &record);
    } catch (...) {
        ClearTrackingEnv();
        throw;
    }
    ClearTrackingEnv();
}

void MutantTool::ShowOptions() {
    Send(8, nullptr);
    TKEndTrack();
}

int16_t MutantTool::AutoScrollMode() {
    return (ItemFlags() & PEX_TOOL_AUTOSCROLL) ? kAutoScrollOutside : kAutoScrollNone;
}

bool MutantTool::WantsPressure() {
    return (ItemFlags() & PEX_TOOL_PRESSURE) != 0;
}

void MutantTool::SetDefaultCursor(MCursor* cursor) {
    Tool::SetDefaultCursor(cursor);
    // Outside a track the cursor is only handed to the base class. A null cursor, or one without a
    // platform handle, is not shown.
    if (tracking_ && cursor && cursor->GetHandle())
        plat::setCursor(cursor->GetHandle());
}

// The address goes into the entry last, once the tool has its class, entry and cursor, so a lookup
// through the entry finds a finished tool. It replaces the address of an earlier tool for the same
// entry.
MutantTool* NewMutantTool(IPexDictionary* entry) {
    using namespace mutanttool_detail;
    if (!entry)
        throw ExceptionRec(err::kMemory);
    MutantTool* tool = NewToolObject<MutantTool>();
    try {
        tool->Init(classid::kMutantTool);
        tool->entry_ = entry;
        auto* stored = static_cast<MCursor*>(GetAddress(entry, kCursorKey));
        // The entry holds a bare address, so it is checked as one of the host's cursors before it
        // is used.
        if (stored && IsModletCursor(stored)) {
            tool->SetDefaultCursor(stored);
        } else {
            OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
            tool->SetDefaultCursor(cross.get());
        }
        if (const PexResult r = PutAddress(entry, kSelfKey, tool))
            throw ExceptionRec(r);
    } catch (...) {
        // Cleared so that the destructor leaves the entry alone.
        tool->entry_ = nullptr;
        delete tool;
        throw;
    }
    return tool;
}

// Shows options only for a tool already made for the entry; with none it answers false and makes
// nothing.
bool ShowModletToolOptions(IPexDictionary* entry) {
    if (!entry || !IsModletToolEntry(entry))
        return false;
    MutantTool* live = mutanttool_detail::LiveTool(entry);
    if (!live)
        return false;
    OPtr<MutantTool> hold(live);
    live->ShowOptions();
    return true;
}

// A null cursor stores 0, so tools made later for this entry fall back to "cross".
void SetModletToolCursor(IPexDictionary* entry, MCursor* cursor) {
    using namespace mutanttool_detail;
    if (!entry)
        return;
    // The cursor objects belong to the host's cursor table (they live for
    // the process), so the entry's address needs no reference of its own.
    if (const PexResult r = PutAddress(entry, kCursorKey, cursor))
        throw ExceptionRec(r);
    if (MutantTool* live = LiveTool(entry))
        live->SetDefaultCursor(cursor);
}

namespace mutanttool_detail {

// The application object takes the value when there is one; the board is used only without it, and
// with neither the call does nothing.
void SetAppKey(const char* key, Object* value) {
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern(key), value);
    else if (BlackBoard* board = GetAppBoard())
        board->Set(MNameIntern(key), value);
}

Object* GetAppKey(const char* key) {
    BlackBoard* board = GetAppBoard();
    return board ? board->Lookup(MNameIntern(key)) : nullptr;
}

}  // namespace mutanttool_detail

void InstallModletToolHooks() {
    ModletToolHooks hooks;
    // The choice is written under "SelectedTool", while activeTool below reads "ActiveTool". That
    // hook answers null when the active tool is not a plug-in tool or its entry is no longer a
    // tool entry.
    hooks.setActiveTool = [](IPexDictionary* entry) {
        OPtr<MutantTool> tool(NewMutantTool(entry));
        mutanttool_detail::SetAppKey("SelectedTool", tool.get());
    };
    hooks.activeTool = []() -> IPexDictionary* {
        auto* tool = ObjectCast<MutantTool>(mutanttool_detail::GetAppKey("ActiveTool"));
        return tool && IsModletToolEntry(tool->GetEntry()) ? tool->GetEntry() : nullptr;
    };
    hooks.setToolCursor = [](IPexDictionary* entry, Object* cursor) {
        SetModletToolCursor(entry, ObjectCast<MCursor>(cursor));
    };
    hooks.loadCursor = [](const plat::Module* module, const char* name) -> Object* {
        // Without a module the name goes to the same loader that supplies "cross".
        return module ? LoadToolCursorQuietlyFrom(module, name) : LoadToolCursorQuietly(name);
    };
    hooks.autoTrace = [](DocMan* document, Block* block, List* elements, OPtr<List>* out) {
        TraceArea(nullptr, document, block, elements, out);
    };
    SetModletToolHooks(hooks);
}

}  // namespace iw
