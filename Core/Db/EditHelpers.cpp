/*
 * Gives tools and document code free functions that share one HelperState held by the Runtime: the
 * random seed, the kept Gaussian value, the shown-warning flags, the pending errors and the text
 * hooks. Errors gather through PostError, which also raises the idle-update flag; a consumer reads
 * them by index and then empties the list with ClearPendingErrors. The text functions depend on
 * SetTextHooks having run and give null or a stored setting until then. The remaining functions
 * act on the documents, views, ports or files passed to them or currently open.
 */
#include "Core/Db/EditHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

namespace {

inline constexpr int32_t kMaxPendingErrors = 5;

// Owns one reference to each context in the first pendingCount entries, which the destructor gives
// back. Entries beyond that count hold nothing to release.
struct HelperState : RuntimeState {
    int32_t parkMillerSeed = 0;
    bool gaussianKept = false;
    Fixed gaussianValue = 0;
    bool warned[2] = {false, false};
    PendingError pending[kMaxPendingErrors] = {};
    int32_t pendingCount = 0;
    bool idleUpdate = false;
    FixedRect docBounds{};
    TextHooks textHooks;
    ~HelperState() override {
        for (int32_t i = 0; i < pendingCount; ++i)
            ReleaseObj(pending[i].context);
    }
};

HelperState& TheHelperState() {
    return Runtime::Get().State<HelperState>();
}

// The square root of a non-negative 16.16 value, rounded.
Fixed FixedSqrt(Fixed v) {
    return v <= 0 ? 0 : DoubleToFixed(std::sqrt(FixedToDouble(v)));
}

}  // namespace

// --- Objects and documents

bool IsOutsideLayers(Element* element) {
    // The walk starts at the parent, so a layer does not count as lying inside itself. A null
    // element gives true.
    for (Element* e = element ? element->GetParentElement() : nullptr; e; e = e->GetParentElement())
        if (e->IsKindOf(classid::kLayer))
            return false;
    return true;
}

// --- Errors and aborts

// The context an error keeps, retained for the list: a file or a channel is
// kept as its name, so that the list holds no open document's objects.
static Object* PendingContext(Object* context) {
    std::string name;
    if (MFile* file = ObjectCast<MFile>(context))
        file->GetName(name);
    else if (Channel* channel = ObjectCast<Channel>(context))
        channel->GetName(name);
    else
        return RetainObj(context);
    return RetainObj(NewMString(name));
}

// Duplicates are recognised by code alone, so the first word and context posted for a code are the
// ones kept. The idle flag is raised before that test, so a repeated error still asks for an idle
// pass.
void PostError(int32_t code, int32_t word, Object* context) {
    if (code == 0)
        return;
    HelperState& state = TheHelperState();
    state.idleUpdate = true;
    for (int32_t i = 0; i < state.pendingCount; ++i)
        if (state.pending[i].code == code)
            return;
    if (state.pendingCount < kMaxPendingErrors) {
        state.pending[state.pendingCount++] = PendingError{code, word, PendingContext(context)};
        return;
    }
    // With codes 1 to 5 pending, a sixth distinct code turns the fifth entry into kPostErrorFull
    // and is itself dropped; the count stays 5. The old context is released first because it
    // belonged to the error being overwritten.
    PendingError& last = state.pending[kMaxPendingErrors - 1];
    ReleaseObj(std::exchange(last.context, nullptr));
    last.code = err::kPostErrorFull;
    last.word = 0;
}

// The container's readers and writers report through the same list.
const ContainerServiceProvider kPostErrorService([](ContainerServices& services) {
    // The integer the services call a context travels in the word field; no object is attached.
    services.postError = [](int32_t code, int32_t context) { PostError(code, context, nullptr); };
});

int32_t PendingErrorCount() {
    return TheHelperState().pendingCount;
}

// The index must be below PendingErrorCount(). The returned copy carries no reference of its own:
// the list still owns the context, so retain it if it is needed after ClearPendingErrors.
PendingError PendingErrorAt(int32_t index) {
    return TheHelperState().pending[index];
}

// Also withdraws an idle pass asked for through RequestIdleUpdate, since both share one flag.
void ClearPendingErrors() {
    HelperState& state = TheHelperState();
    for (int32_t i = 0; i < state.pendingCount; ++i)
        ReleaseObj(std::exchange(state.pending[i].context, nullptr));
    state.pendingCount = 0;
    state.idleUpdate = false;
}

bool IdleUpdateRequested() {
    return TheHelperState().idleUpdate;
}

void RequestIdleUpdate() {
    TheHelperState().idleUpdate = true;
}

// --- Drawing

void InitDrawParams(DrawInfo& info) {
    // The record's constructor holds the defaults of every pass.
    info = DrawInfo{};
}

void DrawPlaceholderBox(const FixedRect& rect, Element* element, bool filled) {
    // Restores the port on both exits, including the early return after filling, so the matrix and
    // grey set below do not leak to the caller.
    PortSaver saver;
    FixedMatrix m = kIdentityMatrix;
    if (element)
        element->GetMatrix(&m, nullptr, true);
    PortConcat(m);
    PortSetGray(0);
    if (filled) {
        PortFillRect(rect);
        return;
    }
    PortFrameRect(rect);
    PortNewPath();
    PortMoveTo(rect.x0, rect.y0);
    PortLineTo(rect.x1, rect.y1);
    PortMoveTo(rect.x1, rect.y0);
    PortLineTo(rect.x0, rect.y1);
    PortStroke();
}

// --- Random numbers

int32_t ParkMillerStep(int32_t x) {
    // Schrage's method, which keeps the product within 32 bits: 2147483647 = 48271 * 44488 + 3399.
    // The left term is at most 44487 * 48271 = 2147431977. For x = 44488 the difference is -3399,
    // and adding the modulus gives 2147480248, which is 48271 * 44488. Inputs from 1 to 2147483646
    // stay in that range.
    int32_t next = (x % 44488) * 48271 - (x / 44488) * 3399;
    if (next <= 0)
        next += 2147483647;
    return next;
}

int32_t ParkMillerRandom(int32_t* seed) {
    // A caller's own cell gives it a separate, repeatable sequence; callers passing null advance
    // one common sequence.
    int32_t* cell = seed ? seed : &TheHelperState().parkMillerSeed;
    if (*cell == 0)
        *cell = static_cast<int32_t>(std::clock() & 0x7FFFFFFF);
    *cell = ParkMillerStep(*cell);
    return *cell;
}

// The polar method yields two values per accepted point: one is returned, the other waits in the
// shared state and is handed out by the next call before any seed is looked at.
Fixed GaussianRandom(int32_t* seed) {
    HelperState& state = TheHelperState();
    if (state.gaussianKept) {
        state.gaussianKept = false;
        return state.gaussianValue;
    }
    Fixed u = 0, v = 0, s = 0;
    do {
        // Maps the low 16 bits, 0 to 65535, to -1.0 up to just below 1.0 in 16.16; 49152 becomes
        // 32768, which is 0.5.
        u = 2 * (ParkMillerRandom(seed) & 0xFFFF) - kFixedOne;
        v = 2 * (ParkMillerRandom(seed) & 0xFFFF) - kFixedOne;
        // Points outside the unit circle are drawn again, as is s = 0, for which the logarithm and
        // the division are undefined. For u = v = 0.5, s is 0.5, the factor is about 1.665 and
        // both results are about 0.83.
        s = FixedMul(u, u) + FixedMul(v, v);
    } while (s <= 0 || s >= kFixedOne);
    const Fixed logS = DoubleToFixed(std::log(FixedToDouble(s)));
    // -2 ln(s) / s, saturated: a tiny s gives a large (but finite) factor.
    const int64_t scaled = -2 * static_cast<int64_t>(FixedDiv(logS, s));
    // The cap comes before the narrowing to Fixed, which would otherwise wrap; it limits the
    // factor to about 181.
    const Fixed k = FixedSqrt(static_cast<Fixed>(std::min<int64_t>(scaled, kFixedMax)));
    state.gaussianValue = FixedMul(u, k);
    state.gaussianKept = true;
    return FixedMul(v, k);
}

bool WarnOnce(int32_t kind) {
    if (kind < 0 || kind > 1)
        return false;
    HelperState& state = TheHelperState();
    if (state.warned[kind])
        return false;
    // Set before the warning is shown, so a nested call for the same kind returns false.
    state.warned[kind] = true;
    ShowWarning(28, 0);
    return true;
}

// --- Documents and colours

Fixed CursorKeyDistance(DocMan* doc) {
    const bool shift = (TrackModifiers() & kTrackShift) != 0;
    const MString* value = doc ? ObjectCast<MString>(doc->GetValue(shift ? "ShiftCursorKeyDistance"
                                                                         : "CursorKeyDistance"))
                               : nullptr;
    // Reached without a document and also when the stored value is missing or not a string.
    if (!value)
        return (shift ? 10 : 1) * kFixedOne;
    return MStringToFixed(value);
}

void SelectPointerAfterDrag(DocMan* doc, ElemList* list, DocumentView* view) {
    if (!doc || !list)
        return;
    FixedRect bounds;
    list->GetBBox(0, &bounds);
    FixedPoint centre;
    FixedRectCenter(bounds, centre);
    doc->SetLastSnapPoint(centre);
    SetSelectedTool(SharedPointerTool());
    doc->SetPreview(true);
    // Without a view the snap point, tool and preview have still changed; only the redraw is
    // skipped.
    if (!view)
        return;
    if (view->GetDrawEnvClassId() == classid::kDrawEnvDouble)
        view->SetBoardKey("RedrawSelection");
    else
        view->RedrawArea(bounds);
}

namespace {

void UpdateColors(MList* colors) {
    if (!colors)
        return;
    for (int32_t i = 0; i < colors->Count(); ++i)
        if (Color6* color = ObjectCast<Color6>(colors->At(i)))
            color->Update();
}

}  // namespace

void RefreshDisplayColors() {
    // Colours are recomputed before the key is set, so whoever reacts to the key finds the new
    // values.
    UpdateColors(GetAppColorTable());
    for (DocMan* doc : OpenDocuments())
        if (Block* block = doc->AccessBlock())
            UpdateColors(block->GetColorList());
    // The key lives on the application's board, where the colour wells
    // listen; a value given to the preferences below it would stay hidden
    // behind the board's own.
    MName* regen = MNameIntern("RegenPopupColorWellsFact");
    // Writes to the board only if the board itself declares the key; with no board, or a key
    // declared elsewhere, the preference is set instead.
    if (BlackBoard* app = GetAppBoard(); app && app->DeclaringBoard(regen) == app)
        app->Set(regen, MStringFromBool(true));
    else
        SetPrefByName("RegenPopupColorWellsFact", "Yes");
}

void SetTextHooks(const TextHooks& hooks) {
    TheHelperState().textHooks = hooks;
}

Object* NewTextEffectForDoc(MName* kind, bool flag) {
    DocMan* doc = GetCurrentDocMan();
    const TextHooks& hooks = TheHelperState().textHooks;
    if (!doc || !hooks.newTextEffect)
        return nullptr;
    // Only ExceptionRec becomes a posted error; any other exception type passes through to the
    // caller.
    try {
        return hooks.newTextEffect(kind, flag, doc->AccessBlock());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return nullptr;
    }
}

OPtr<Object> DocHangingPunctuation() {
    DocMan* doc = GetCurrentDocMan();
    if (doc)
        if (Object* stored = doc->GetValue("HangingPunctuation"))
            return stored;
    const TextHooks& hooks = TheHelperState().textHooks;
    // Nothing is stored on this path, so a later call can still create the settings once the hook
    // is installed.
    if (!hooks.newHangingPunctuation)
        return nullptr;
    OPtr<Object> made(hooks.newHangingPunctuation());
    if (doc)
        doc->SetValue("HangingPunctuation", made.get());
    return made;
}

// --- Files

void CopyStream(MFile* file, MStream* target) {
    OPtr<MFileStream> stream(NewFileStream(file));
    // Closed (and then destroyed with the holder) also when a transfer
    // raises.
    struct Closer {
        MFileStream* stream;
        // The closer is declared after the stream holder and is therefore destroyed first, while
        // the stream still exists. After the explicit Close at the end, the IsOpen test leaves it
        // nothing to do.
        ~Closer() {
            if (stream->IsOpen())
                stream->Close();
        }
    } closer{stream.get()};
    stream->Open(0);
    target->WriteBytes(1, "\n");
    char buffer[260];
    for (;;) {
        // Read takes the capacity and replaces it with the number of bytes delivered, so it must
        // be reset on each pass.
        int32_t count = sizeof buffer;
        const bool ended = stream->Read(&count, buffer);
        // Written before the end test, because the last block can arrive together with the end
        // signal. A zero count also stops the loop.
        if (count > 0)
            target->WriteBytes(count, buffer);
        if (ended || count == 0)
            break;
    }
    target->WriteBytes(1, "\n");
    stream->Close();
}

OPtr<MFile> UniqueNumberedFile(MDirectory* directory, std::string_view base) {
    // Numbers are not padded: with base "Tile" and Tile0 and Tile1 present, the result is Tile2.
    // Gaps are reused, since the search starts from 0 on each call.
    for (int32_t n = 0; n < 100; ++n) {
        OPtr<IWFile> file = NewIWFile(std::string(base) + std::to_string(n), directory);
        if (!file->Exists())
            return file;
    }
    return nullptr;
}

}  // namespace iw
