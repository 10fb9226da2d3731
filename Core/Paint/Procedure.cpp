/*
 * Gives paint procedures their neutral default behaviour, shares equal ones through a table, and
 * supplies the drawing helpers their subclasses use. A finished procedure goes through
 * InternProcedure, which looks for an equal one by CompareFields, and callers carry on with the
 * object it returns. The table holds no references, so a procedure takes itself out when it is
 * destroyed. While a fill is being copied, a DuplicatingFill mark lets a nested copy of the same
 * fill find the one under way. The pattern helpers change the port inside a PortSaver and clear
 * the current path afterwards.
 */
#include "Core/Paint/Procedure.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "Core/Props/PropertyNames.h"
#include "Core/Object/Filer.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/OwnedRings.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Paint/ScreenDrawing.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(Procedure);

namespace {

struct ProcedureTableState : RuntimeState {
    OPtr<Table> table = NewTable();
};

// Creates the table on first use, unlike the destructor and the ring search, which ask only for
// one that exists.
Table* ProcTable() {
    return Runtime::Get().State<ProcedureTableState>().table.get();
}

// The fills whose copies are being made, innermost last.
struct DuplicatingFillState : RuntimeState {
    struct Entry {
        const Procedure* fill;
        const Block* block;
        // A plain pointer until Find first answers it; from then on the mark owns one reference,
        // recorded in the flag below.
        Procedure* copy;
        bool held;  // the copy was answered and is retained by the mark
    };
    std::vector<Entry> entries;
};

// The lookup is shallow, so a subclass may compare parts such as colours by address. Those parts
// should be interned before the procedure is.
int32_t CompareProcedureEntries(const Object* candidate, const Object* entry) {
    return CompareProcedures(static_cast<const Procedure*>(candidate), static_cast<const Procedure*>(entry), false);
}

}  // namespace

Procedure::~Procedure() {
    // The table keeps bare pointers, so an entry left behind would dangle. StateIfPresent keeps a
    // late destruction from creating the table anew.
    if (auto* state = Runtime::Get().StateIfPresent<ProcedureTableState>())
        state->table->Remove(this);
}

int32_t Procedure::Compare(const Object* other) const {
    // An object that is not a procedure becomes null in the cast and so sorts before this one.
    return CompareProcedures(this, ObjectCast<Procedure>(other), true);
}

// The object just read may be replaced by an equal one already in the table, so the reader has to
// use the returned pointer.
Object* Procedure::ResolveAfterRead(bool*) {
    return InternProcedure(this);
}

// A procedure blends only with itself, which gives a difference of 0. With checkOnly set, even
// that returns null, as no result object is asked for.
Object* Procedure::Interpolate(Object* other, Fixed, int32_t checkOnly, int16_t* difference) {
    if (other == this) {
        if (difference)
            *difference = 0;
        return checkOnly ? nullptr : this;
    }
    Raise(kErrCannotBlend);
}

Object* Procedure::Duplicate(DocumentContext*, Block*, Object*, DocMan*) {
    return InternProcedure(this);
}

bool Procedure::UsesColor(Object*, int32_t, bool, DocMan*) {
    return false;
}

void Procedure::CollectPSUsage(PSEmitter*, FixedRect*, int32_t) {}

// The class id is the first sort key. Overrides call this first and cast the other object only
// after it has returned 0.
int32_t Procedure::CompareFields(const Procedure* other, bool, bool) const {
    const int32_t a = GetClassId();
    const int32_t b = other ? other->GetClassId() : 0;
    return a < b ? -1 : a > b ? 1 : 0;
}

Object* Procedure::SharedValue() {
    return InternProcedure(this);
}

// Carries an own value over a change of its style from the old to the new value. Say the own line
// is red with width 2, the old one red with width 1 and the new one blue with width 1: the result
// is blue, since the colour followed the style, with width 2, since that was the object's own.
Object* Procedure::Rebase(PropValue oldValue, PropValue newValue) {
    // An own value equal to the old style value follows the style completely.
    if (oldValue.present && oldValue.object && oldValue.object->GetClassId() == GetClassId() &&
        CompareObjects(oldValue.object, this) == 0)
        return newValue.object ? newValue.object->Clone() : nullptr;
    auto* newProc = ObjectCast<Procedure>(newValue.present ? newValue.object : nullptr);
    // Fields can be merged only within one class; otherwise the own value stays whole.
    if (!newProc || newProc->GetClassId() != GetClassId())
        return this;
    auto* oldProc = ObjectCast<Procedure>(oldValue.present ? oldValue.object : nullptr);
    const bool made = oldProc && oldProc->GetClassId() == GetClassId();
    // Without an old value of this class nothing shows which fields were inherited, so no copy is
    // made and the object itself is compared with the new value. A copy that proves equal to it is
    // disposed of by the guard.
    NewGuard<Procedure> candidate(made ? CloneReplacing(oldProc, newProc) : nullptr);
    Procedure* result = made ? candidate.get() : this;
    if (CompareObjects(result, newProc) != 0)
        return made ? candidate.Hand() : result;
    return nullptr;  // equal to the style's value: the own entry is no longer needed
}

// The base has no fields to exchange; subclasses with fields do the replacing.
Procedure* Procedure::CloneReplacing(Procedure*, Procedure*) {
    return static_cast<Procedure*>(Clone());
}

void Procedure::ReplaceColor(Object* color, Object* replacement) {
    Object* current = nullptr;
    AccessColor(&current, 0, true);
    // Colours match by identity, not by content, and a missing colour is never replaced. Where
    // AccessColor is not overridden, the read gives null and nothing happens.
    if (current && current == color)
        AccessColor(&replacement, 0, false);
}

Fixed Procedure::FractionAt(Fixed, Fixed, Element*) {
    return 0;
}

Element* Procedure::Expand(Element*, Element** outParent, Fixed, bool) {
    // Cleared even though nothing is expanded, so the caller never reads an unset pointer.
    if (outParent)
        *outParent = nullptr;
    return nullptr;
}

void Procedure::Draw(DrawInfo&, const FigureShape&) {}

void Procedure::WritePS(PSEmitter*, Element*, bool) {}

// Reading hands out default parameters, which PSProc::WritePS relies on for fills. Writing is
// ignored.
void Procedure::GetLineParams(LineParams* record, bool read) {
    if (read && record)
        *record = LineParams{};
}

void Procedure::AccessColor(Object** slot, int16_t, bool read) {
    if (read && slot)
        *slot = nullptr;
}

uint16_t Procedure::AccessFlags(const uint16_t*) {
    return 0;
}

void Procedure::Reset() {}

Object* Procedure::GetColorAt(Fixed, Fixed, Fixed, Fixed, Element*) {
    return nullptr;
}

MName* Procedure::ColorPropName(Fixed, Fixed) {
    return PropName(Prop::kColor);
}

Procedure* Procedure::CloneAdjusted() {
    return nullptr;
}

Procedure* Procedure::Transformed(const TransformRecord&) {
    return this;
}

// Returns the equal procedure already in the table, or enters this one. No reference is added for
// the caller, who must keep the returned pointer and not assume it is the one passed in.
Procedure* InternProcedure(Procedure* procedure) {
    if (!procedure)
        return nullptr;
    return static_cast<Procedure*>(ProcTable()->Intern(procedure, CompareProcedureEntries));
}

Procedure* InternOrDrop(Procedure* candidate) {
    Procedure* shared = InternProcedure(candidate);
    if (shared != candidate && candidate) {
        // A new object starts with no references, so a bare Release would not be balanced. Retain
        // and Release take the count from 0 to 1 and back, which destroys the candidate, while one
        // that is held elsewhere survives.
        candidate->Retain();
        candidate->Release();
    }
    return shared;
}

Object* InternIfProcedure(Object* value) {
    if (auto* procedure = ObjectCast<Procedure>(value))
        return InternProcedure(procedure);
    return value;
}

// Null sorts before any procedure. Widths are taken into account here, so two lines of different
// width are never merged in the table.
int32_t CompareProcedures(const Procedure* a, const Procedure* b, bool deep) {
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return a->CompareFields(b, deep, false);
}

int32_t ProcedureTableCount() {
    return ProcTable()->GetCount();
}

// The table changes as procedures are made and destroyed, so an index is good only until the next
// such change.
Procedure* ProcedureTableAt(int32_t index) {
    Table* table = ProcTable();
    return index >= 0 && index < table->GetCount() ? static_cast<Procedure*>(table->At(index)) : nullptr;
}

DuplicatingFill::DuplicatingFill(const Procedure* fill, const Block* block, Procedure* copy) {
    auto& entries = Runtime::Get().State<DuplicatingFillState>().entries;
    // Marks are used like a stack, and the index remembers which entry belongs to this one.
    index_ = entries.size();
    entries.push_back({fill, block, copy, false});
}

DuplicatingFill::~DuplicatingFill() {
    auto* state = Runtime::Get().StateIfPresent<DuplicatingFillState>();
    if (!state || state->entries.size() <= index_)
        return;
    // Copied out first, because the resize destroys the entry, together with any left above it.
    const DuplicatingFillState::Entry e = state->entries[index_];
    state->entries.resize(index_);
    // The copied artwork holds the copy now. Should nothing have kept it,
    // the hold stays rather than destroy a copy its maker is about to hand
    // over.
    if (e.held && e.copy->GetRefCount() > 1)
        e.copy->Release();
}

// Both fill and block must match, so the same fill met under another block is not given this copy.
Procedure* DuplicatingFill::Find(const Procedure* fill, const Block* block) {
    auto* state = Runtime::Get().StateIfPresent<DuplicatingFillState>();
    if (!state)
        return nullptr;
    for (DuplicatingFillState::Entry& e : state->entries) {
        if (e.fill == fill && e.block == block) {
            // One reference is taken at the first answer, however often the copy is found later.
            if (!e.held) {
                e.copy->Retain();
                e.held = true;
            }
            return e.copy;
        }
    }
    return nullptr;
}

// True once Find has answered this mark's copy, that is, when the fill was met again during its
// own copying.
bool DuplicatingFill::MetAgain() const {
    auto* state = Runtime::Get().StateIfPresent<DuplicatingFillState>();
    return state && state->entries.size() > index_ && state->entries[index_].held;
}

void DuplicatingFill::LetGo() {
    auto* state = Runtime::Get().StateIfPresent<DuplicatingFillState>();
    if (!state || state->entries.size() <= index_)
        return;
    DuplicatingFillState::Entry& e = state->entries[index_];
    // The flag is cleared before the release, so the destructor cannot release a second time.
    // Unlike the destructor, this gives up the reference even if it is the last one, so the copy
    // may be destroyed here.
    if (std::exchange(e.held, false))
        e.copy->Release();
}

void ReleaseUnheldArtworkRings() {
    auto* state = Runtime::Get().StateIfPresent<ProcedureTableState>();
    if (!state || ReadsUnsettled())
        return;
    // Emptying rings destroys objects, whose release can come back here (a
    // block in a fill's artwork).
    static bool running = false;
    if (running)
        return;
    running = true;
    // Resets the flag on every way out, including the early return below and an exception that is
    // not caught here.
    struct Done {
        ~Done() { running = false; }
    } done;
    // The table does not hold its procedures: each fill with artwork is held
    // here while the rings are looked for. One held by nobody yet (just
    // made, not yet kept by its maker) is left alone.
    std::vector<OPtr<Object>> fills;
    Table* table = state->table.get();
    for (int32_t i = 0; i < table->GetCount(); ++i) {
        auto* procedure = static_cast<Procedure*>(table->At(i));
        // Only procedures that answer a tile object can have artwork; a PSFill or PSLine returns
        // null for it and is skipped.
        if (procedure->GetRefCount() > 0 && procedure->GetObjectProp(PropName(Prop::kTile), 0))
            fills.emplace_back(procedure);
    }
    if (fills.empty())
        return;
    try {
        // The holds move into the call, so this function keeps none of the fills afterwards.
        ReleaseUnheldRings(std::move(fills), kNewestFilingVersion);
    } catch (const std::bad_alloc&) {
        // Without room for the counts the rings stay, as they would have.
    }
}

// Leaves the given procedure unchanged. The copy is not interned, and it keeps its colours when no
// property name belongs to the position.
Procedure* CloneWithColorAt(Procedure* procedure, Object* color, Fixed u, Fixed v) {
    NewGuard<Procedure> copy(static_cast<Procedure*>(procedure->Clone()));
    if (MName* name = copy->ColorPropName(u, v))
        copy->SetObjectProp(name, 0, color);
    return copy.Hand();
}

// Kinds 1 to 3 carry their own geometry. Any other kind paints the port's current path, which must
// have been built beforehand, and only there does evenOdd matter.
void FillShape(const FigureShape& shape) {
    switch (shape.kind) {
    case 1:
        PortFillRect(shape.rect);
        break;
    case 2:
        PortFillRoundRect(shape.rect, shape.radius);
        break;
    case 3:
        PortFillOval(shape.rect);
        break;
    default:
        if (shape.evenOdd)
            PortEoFill();
        else
            PortFill();
        break;
    }
}

void FrameShape(const FigureShape& shape) {
    switch (shape.kind) {
    case 1:
        PortFrameRect(shape.rect);
        break;
    case 2:
        PortFrameRoundRect(shape.rect, shape.radius);
        break;
    case 3:
        PortFrameOval(shape.rect);
        break;
    default:
        PortStroke();
        break;
    }
}

void ClipShape(const FigureShape& shape) {
    switch (shape.kind) {
    case 1:
        PortClipRect(shape.rect);
        break;
    case 2:
        PortClipRoundRect(shape.rect, shape.radius);
        break;
    case 3:
        PortClipOval(shape.rect);
        break;
    default:
        if (shape.evenOdd)
            PortEoClip();
        else
            PortClip();
        // The path has done its work as a clip; left in place, it would become part of whatever is
        // drawn next.
        PortNewPath();
        break;
    }
}

void SetShapeColor(const DrawInfo& request, Object* color) {
    if (auto* c = ObjectCast<Color6>(color))
        c->SetPortColor(request.drawMode);
    else
        PortSetColor(0, 0, 0);
}

void FillShapeInColor(DrawInfo& request, const FigureShape& shape, Object* color) {
    FillShapeWithColor(request, shape, color);
}

namespace procedure_detail {

void SetPen(Fixed width, uint8_t cap, uint8_t join, Fixed miterLimit) {
    PortSetLineWidth(width);
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetMiterLimit(miterLimit);
}

}  // namespace procedure_detail

void StrokeShapeInColor(DrawInfo& request, const FigureShape& shape, Object* color, Fixed width, uint8_t cap,
                        uint8_t join, Fixed miterLimit, Object* dash) {
    StrokeShapeWithColor(request, shape, color, width, cap, join, miterLimit, dash);
}

// Gives the number of device pixels for one pattern bit, so that patterns keep roughly their size
// at higher resolutions. A pixel size of half a point gives 144 dpi, and (144 + 36) / 72 makes 2.
// At 96 dpi the result is still 1, and it becomes 2 from 108 dpi on.
int PatternPixelsPerBit(const DrawInfo& request) {
    if (request.pixelSize <= 0)
        return 1;
    const int64_t dpi = (72LL * kFixedOne + request.pixelSize / 2) / request.pixelSize;
    // Very coarse pixels would round to 0, so 1 is the least.
    return static_cast<int>(std::max<int64_t>(1, (dpi + 36) / 72));
}

void FillShapeWithPattern(DrawInfo& request, const FigureShape& shape, Object* color, const uint8_t* pattern) {
    if (pattern && PatternNeedsTiles(request)) {
        {
            PortSaver saver;
            // The last argument tells the tiling to fill the shape; the stroke version passes
            // false.
            DrawPatternTiles(request, shape, color, pattern, true);
        }
        // The inner block has already restored the port, so the path is cleared in the caller's
        // state and not inside the saved one.
        PortNewPath();
        return;
    }
    {
        PortSaver saver;
        SetShapeColor(request, color);
        PortSetPenPattern(pattern, PatternPixelsPerBit(request));
        FillShape(shape);
    }
    PortNewPath();
}

void StrokeShapeWithPattern(DrawInfo& request, const FigureShape& shape, Object* color, const uint8_t* pattern,
                            Fixed width, uint8_t cap, uint8_t join, Fixed miterLimit) {
    if (pattern && PatternNeedsTiles(request)) {
        {
            PortSaver saver;
            // The pen is set inside the saver, so the width, cap, join and mitre limit do not
            // reach later drawing.
            procedure_detail::SetPen(width, cap, join, miterLimit);
            try {
                DrawPatternTiles(request, shape, color, pattern, false);
            } catch (const ExceptionRec&) {
                // A stroke's tiling that fails leaves the stroke undrawn.
            }
        }
        PortNewPath();
        return;
    }
    {
        PortSaver saver;
        procedure_detail::SetPen(width, cap, join, miterLimit);
        SetShapeColor(request, color);
        PortSetPenPattern(pattern, PatternPixelsPerBit(request));
        FrameShape(shape);
    }
    PortNewPath();
}

}  // namespace iw
