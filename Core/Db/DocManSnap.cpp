// Snapping and the document settings of the document manager: the snap of
// a pointer position onto guides, page edges, element points or the grid
// with its feedback, the current values and their side effects, the view
// flags, the print area, the perspective grids and the master pages.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"

#include "Core/Geometry/EditGeometry.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "platform/collate.h"
#include "platform/sound.h"

namespace iw {

namespace docman_snap_detail {

// Tools and symbols are recognised by these class ids through IsKindOf, so derived classes count
// too. SnapPoint treats the page tool apart: it may snap to the grid without a page, measures the
// grid from (0, 0) and gets no snap cursor.
constexpr int32_t kPageToolClass = 498;
constexpr int32_t kPrintAreaToolClass = 511;
constexpr int32_t kMasterPageSymbolClass = 221;

// Bits of header tag 24411.
constexpr int32_t kSnapToGridBit = 0x2;
// These switches share one header integer with four of the view flags below, so each writer reads
// the integer, changes its own bit and puts the whole back.
constexpr int32_t kDrawGridBit = 0x20;
constexpr int32_t kSnapToPointsBit = 0x40;
constexpr int32_t kSnapToGuidesBit = 0x1000;
constexpr int32_t kRelativeGridBit = 0x2000;

constexpr const char* kViewFlagKeys[5] = {"ViewKeylineFlag", "ViewRulerFlag", "ViewTrackFlag", "ViewWebFlag",
                                          "ViewFastDrawing"};
// Parallel to kViewFlagKeys: the same index names a view's board key and the header bit used when
// no view is given. Index 4 belongs to kHeaderOptionBits, the others to kHeaderViewFlags.
constexpr int32_t kViewFlagBits[5] = {0x1, 0x4, 0x800, 0x8000, 0x100};

// Indexed by snap kind, as is kSnapCursors: 0 nothing, 1 grid, 2 a fixed y, 3 a fixed x, 4 an
// element point, 5 another guide. The grid has a sound but no cursor.
constexpr const char* kSnapSounds[6] = {nullptr, "SnapGrid", "SnapHGuide", "SnapVGuide", "SnapPoint", "SnapObject"};
constexpr const char* kSnapCursors[6] = {nullptr, nullptr, "snaphoriz", "snapvert", "snappoint", "snapobj"};

// The page of the previous snap (compared only).
Object*& ThePreviousSnapPage() {
    static Object* page = nullptr;
    return page;
}

// One set of hooks serves all documents; it starts with the defaults given in the struct.
SnapFeedbackHooks& TheSnapFeedbackHooks() {
    static SnapFeedbackHooks hooks;
    return hooks;
}

bool ToolIs(DocMan* doc, int32_t classId) {
    Object* tool = doc->GetValue("ActiveTool");
    return tool && tool->IsKindOf(classId);
}

int32_t HeaderInt(IWDocHeader* header, TagId id) {
    TagValue v;
    header->GetTag(id, &v);
    return v.AsInt();
}

void PutHeaderInt(IWDocHeader* header, TagId id, int32_t value) {
    const TagValue v = TagValue::Int(value);
    header->PutTag(id, &v);
}

// One coordinate against a page's edges: the near edge, the far edge, and
// with a bleed the edges of the bleed.
bool SnapAxis(Fixed* v, Fixed nearEdge, Fixed farEdge, Fixed bleed, Fixed distance) {
    // The order matters, because the first target within reach wins, not the nearest. With edges 0
    // and 612, bleed 9 and distance 5, the value -5 goes to the page edge 0, although the bleed
    // edge -9 is closer.
    Fixed targets[4] = {nearEdge, farEdge, nearEdge - bleed, farEdge + bleed};
    // Without a bleed the last two targets would only repeat the page edges.
    const int32_t count = bleed >= 1 ? 4 : 2;
    for (int32_t i = 0; i < count; ++i) {
        // The difference is taken in 64 bits, since two coordinates far apart could overflow a
        // 32-bit subtraction.
        const int64_t diff = static_cast<int64_t>(*v) - targets[i];
        if (diff >= -distance && diff <= distance) {
            *v = targets[i];
            return true;
        }
    }
    return false;
}

// v moved to origin + step x n, n the nearest whole number (halves away
// from zero), truncated to 16.16.
Fixed SnapToGridLine(Fixed v, Fixed origin, double step) {
    // The step must not be zero; SnapPoint checks the spacing before it calls. With origin 10 and
    // step 12, the value 29 gives t = 1.58, n = 2 and the result 34; the value -8 gives t = -1.5,
    // n = -2 and the result -14.
    const double t = (FixedToDouble(v) - FixedToDouble(origin)) / step;
    const double n = t >= 0 ? std::floor(t + 0.5) : -std::floor(-t + 0.5);
    const double out = FixedToDouble(origin) + step * n;
    return static_cast<Fixed>(std::trunc(out * 65536.0));
}

// The print-area record as stored under "PrintAreaInfo": a 44-byte data
// object holding the area (x0, y0, x1, y1), the record length 44 and three
// points, each value 16.16 and little-endian. Here the values are kept in
// that order without the length: the area, then the three points.
constexpr int32_t kPrintAreaBytes = 44;

struct PrintAreaRecord {
    Fixed values[10] = {};
};

int32_t GetLe32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, so a high top byte does not run into the
    // sign bit of an int, and the result does not depend on the byte order of the machine.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int32_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A record that is not a data object of at least 44 bytes counts as none.
bool ReadPrintArea(DocMan* doc, PrintAreaRecord* out) {
    auto* data = ObjectCast<Data>(doc->GetDocPropValue("PrintAreaInfo"));
    // A longer record is accepted; only its first 44 bytes are read.
    if (!data || data->GetByteCount() < kPrintAreaBytes)
        return false;
    uint8_t bytes[kPrintAreaBytes];
    data->ReadBytes(0, kPrintAreaBytes, bytes);
    for (int32_t i = 0; i < 4; ++i)
        out->values[i] = GetLe32(bytes + 4 * i);
    // The index jumps over the length at byte 16, which is not compared with anything: values[4]
    // comes from byte 20 and values[9] from byte 40.
    for (int32_t i = 4; i < 10; ++i)
        out->values[i] = GetLe32(bytes + 4 * (i + 1));
    return true;
}

void WritePrintArea(DocMan* doc, const PrintAreaRecord& record) {
    uint8_t bytes[kPrintAreaBytes];
    for (int32_t i = 0; i < 4; ++i)
        PutLe32(bytes + 4 * i, record.values[i]);
    PutLe32(bytes + 16, kPrintAreaBytes);
    for (int32_t i = 4; i < 10; ++i)
        PutLe32(bytes + 4 * (i + 1), record.values[i]);
    // The property gets a new data object on each write; the bytes of the earlier one are not
    // edited in place.
    OPtr<Data> value(NewData(kPrintAreaBytes));
    value->WriteBytes(0, kPrintAreaBytes, bytes);
    doc->SetDocPropValue("PrintAreaInfo", value.get());
}

// The name under tag 801 may be either string type. The buffer starts zeroed, so an entry with
// neither type yields an empty name.
std::string NameOf(Object* entry) {
    TagValue v;
    entry->GetTag(801, &v);
    char buffer[261] = {};
    if (auto* m = ObjectCast<MString>(v.AsObject()))
        m->GetCString(buffer, sizeof buffer);
    else if (auto* u = ObjectCast<UString>(v.AsObject()))
        u->GetCString(buffer, sizeof buffer);
    return buffer;
}

// Walks nested symbol libraries depth first and adds the master pages in library order. The
// pointers in out are borrowed from the libraries. An object that is not a list adds nothing, and
// the depth limit of 32 ends the walk even if a library contains itself.
void CollectFrom(Object* library, std::vector<Object*>& out, int32_t depth) {
    auto* list = ObjectCast<MList>(library);
    for (int32_t i = 0; list && depth < 32 && i < list->Count(); ++i) {
        Object* entry = list->At(i);
        if (!entry)
            continue;
        if (entry->IsKindOf(kMasterPageSymbolClass))
            out.push_back(entry);
        else if (entry->IsKindOf(classid::kSymbolLibrary))
            CollectFrom(entry, out, depth + 1);
    }
}

// The base unit of a user-defined unit counted in pixels: its resolution is
// the resolution of web output.
constexpr int16_t kPixelUnitBase = 7;

// A 16.16 value holds whole numbers only up to 32767, so larger input is clamped before the
// multiplication: 40000 becomes 32767.0 instead of overflowing.
Fixed WholeToFixed(int32_t v) {
    return static_cast<Fixed>(std::clamp(v, -32767, 32767)) * kFixedOne;
}

// Kept in the Runtime and not in a document, so all documents of one runtime share a single
// rotation.
struct ConstrainState : RuntimeState {
    FixedMatrix rotation = kIdentityMatrix;
};

ConstrainState& TheConstrainState() { return Runtime::Get().State<ConstrainState>(); }

// A graphic style taken by the document: the block's property list gives up
// its own entries of the keys the style defines, leaves its old parent and
// is based on the style.
void TakeGraphicStyle(PropLst* list, PropLst* style) {
    // The keys are gathered first, and the removal then runs over this copy. Only entries the list
    // itself owns are removed; an own entry left behind would take precedence over the style's
    // value.
    std::vector<Object*> keys;
    for (int32_t i = 0; i < style->GetEntryCount(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        style->GetAt(i, &key, &value);
        if (key)
            keys.push_back(key);
    }
    for (Object* key : keys) {
        Object* own = nullptr;
        if (list->FindOwn(key, &own))
            list->Remove(key);
    }
    // The order is fixed: the list leaves its old parent while that parent is still set, and
    // attaches only once the style has taken its place. The caller makes sure that list and style
    // differ, or the list would become its own parent.
    list->DetachFromParent(0);
    list->SetParent(style);
    list->AttachToParent(0);
}

}  // namespace docman_snap_detail

// The reference is to the live hooks, so a function assigned through it serves the following
// snaps. A null function is allowed and turns that feedback off.
SnapFeedbackHooks& GetSnapFeedbackHooks() {
    return docman_snap_detail::TheSnapFeedbackHooks();
}

const FixedMatrix& GetConstrainRotation() {
    return docman_snap_detail::TheConstrainState().rotation;
}

void SetConstrainRotation(Fixed degrees) {
    FixedMatrix m = kIdentityMatrix;
    // Zero degrees keeps the exact identity matrix, which SnapTransformPoint compares against to
    // take its unrotated path.
    if (degrees != 0)
        MtxSetRotate(m, degrees);
    docman_snap_detail::TheConstrainState().rotation = m;
}

Fixed ConstrainAngleOf(Object* value) {
    auto* text = ObjectCast<MString>(value);
    if (!text)
        return 0;
    const double degrees = MStringToDouble(text);
    // The remainder keeps the sign and bounds the angle before it becomes 16.16: "450" gives 90
    // and "-450" gives -90. Infinite or undefined numbers give 0.
    return std::isfinite(degrees) ? DoubleToFixed(std::fmod(degrees, 360.0)) : 0;
}

void PlayApplicationSound(const char* name) {
    if (name)
        plat::playSound(name);
}

// Does nothing without a document or without an active view.
void ShowSnapCursor(DocMan* doc, const char* name) {
    if (DocumentView* view = doc ? doc->GetActiveGrafView() : nullptr)
        view->ShowNamedCursor(name);
}

void SnapTransformPoint(Fixed anchorX, Fixed anchorY, Fixed x, Fixed y, FixedPoint* out) {
    const FixedPoint anchor{anchorX, anchorY};
    FixedMatrix identity;
    MtxSetIdentity(identity);
    const FixedMatrix& rotation = GetConstrainRotation();
    if (MtxEqual(rotation, identity)) {
        ConstrainTo45(anchor, {x, y}, out);
        return;
    }
    // With a rotation of 30 degrees, an offset pointing at 32 degrees turns to 2 degrees, is
    // constrained to 0 and comes back at 30. Only offsets are transformed, so the anchor itself
    // stays where it is. A matrix without an inverse falls back to the unrotated constraint.
    FixedMatrix inverse;
    if (!MtxInvert(rotation, inverse)) {
        ConstrainTo45(anchor, {x, y}, out);
        return;
    }
    // Into the rotated frame about the anchor, constrained there, and back.
    const FixedPoint back = MtxTransformDelta(inverse, x - anchorX, y - anchorY);
    FixedPoint snapped;
    ConstrainTo45(anchor, {anchorX + back.x, anchorY + back.y}, &snapped);
    const FixedPoint turned = MtxTransformDelta(rotation, snapped.x - anchorX, snapped.y - anchorY);
    *out = {anchorX + turned.x, anchorY + turned.y};
}

void PlaySnapSound(int32_t kind) {
    // The range check also guards the index into kSnapSounds; kind 0 means no snap and stays
    // silent.
    if (kind <= 0 || kind > 5)
        return;
    if (auto play = docman_snap_detail::TheSnapFeedbackHooks().playSound)
        play(docman_snap_detail::kSnapSounds[kind]);
}

// --- Header

IWDocHeader* DocMan::GetHeader() {
    // The header at the root of the attached document wins. Without one, a private header is
    // created on the first call and kept, so settings can be read and written before there is a
    // document.
    if (auto* doc = ObjectCast<IWDoc>(GetValue("Document")))
        if (auto* header = ObjectCast<IWDocHeader>(doc->GetRoot()))
            return header;
    if (!ownHeader_)
        ownHeader_ = NewIWDocHeader();
    return static_cast<IWDocHeader*>(ownHeader_.get());
}

void DocMan::GetGridSpacing(Fixed* numerator, Fixed* denominator) {
    IWDocHeader* header = GetHeader();
    TagValue n, d;
    header->GetTag(tag::kHeaderFixK, &n);
    header->GetTag(tag::kHeaderFixL, &d);
    *numerator = n.AsFixed();
    *denominator = d.AsFixed();
}

int32_t DocMan::GetSnapSwitches() {
    return docman_snap_detail::HeaderInt(GetHeader(), tag::kHeaderViewFlags);
}

// The result is null when there is no active view or the value is not a DocumentView, so callers
// check it.
DocumentView* DocMan::GetActiveGrafView() const {
    return dynamic_cast<DocumentView*>(GetValue("ActiveView"));
}

// --- Snapping

int32_t DocMan::SnapPoint(FixedPoint* point, Fixed pixelSize, int32_t flags) {
    using namespace docman_snap_detail;
    // The flags ask for targets: 0x01 grid, 0x02 guides and page edges, 0x04 element points, 0x20
    // grid whatever the switch says. Then 0x08 asks for the sound, 0x10 for the sound if mouse-up
    // sounds are on, 0x40 clears the previous candidate, and 0x80 falls back to the page of the
    // previous call. Later targets work on the point as earlier ones moved it, and the grid is
    // tried only if nothing else caught it.
    const int32_t switches = GetSnapSwitches();
    // Without this reset, a call that snaps to nothing still reports and shows the candidate of an
    // earlier call.
    if (flags & 0x40) {
        candidateSnapKind_ = 0;
        sameSnap_ = false;
    }
    // The page.
    auto* pages = ObjectCast<MList>(GetValue("PageList"));
    Object* page = nullptr;
    // A single page is taken wherever the point lies. With several, the page under the point comes
    // first, then the nearest one within the snap distance.
    if (pages && pages->Count() == 1)
        page = pages->At(0);
    if (!page && pages)
        page = FindPageAt(pages, *point, false);
    if (!page && pages)
        page = FindNearestPage(pages, point->x, point->y, FixedMul(pixelSize, snapDistance_ * kFixedOne));
    if (!page && (flags & 0x80))
        page = ThePreviousSnapPage();
    ThePreviousSnapPage() = page;
    const bool pageTool = ToolIs(this, kPageToolClass);
    // The request as the switches allow it.
    if (!(switches & kSnapToGridBit) || (!page && !pageTool))
        flags &= ~0x01;
    if (!(switches & kSnapToPointsBit))
        flags &= ~0x04;
    if (!(switches & kSnapToGuidesBit) || !page)
        flags &= ~0x02;
    // The snap distance counts pixels and is converted to document units here, so the reach on
    // screen stays the same at each zoom: 3 pixels of size 0.5 give 1.5.
    const Fixed distance = FixedMul(pixelSize, snapDistance_ * kFixedOne);
    int32_t kind = 0;
    bool same = false;
    DocumentView* view = GetActiveGrafView();
    // Compares with the last recorded snap. Kinds 2 and 3 fix one axis only, so sliding along a
    // guide still counts as the same snap. Kind 5 counts as the same at any position.
    auto noteSame = [&](int32_t k) {
        if (k != snapKind_)
            return false;
        if (k == 2)
            return point->y == lastSnap_.y;
        if (k == 3)
            return point->x == lastSnap_.x;
        return k == 5;
    };
    if (flags & 0x02) {
        int32_t guideKind = -1;
        if (view && orderList_ && orderList_->SnapToGuides(distance, point, &guideKind)) {
            kind = guideKind == 0 ? 3 : guideKind == 1 ? 2 : 5;
            same = noteSame(kind);
        }
        // The page is not null here, because the guide flag was cleared above when there was none.
        // Page edges are tested after the guides, and x after y, so a point caught by both axes is
        // moved on both but reported as kind 3.
        const FixedRect r = PageGetRect(page);
        TagValue bleedTag;
        page->GetTag(tag::kPageBleed, &bleedTag);
        const Fixed bleed = std::max<Fixed>(bleedTag.AsFixed(), 0);
        // The point must lie within the page, its bleed and the snap distance; otherwise an edge
        // would also catch points far away along its extension. A bleed of 9 and a distance of 3
        // reach 12 beyond the page.
        const Fixed reach = bleed + distance;
        const bool inside = point->x >= r.x0 - reach && point->x <= r.x1 + reach && point->y >= r.y0 - reach &&
                            point->y <= r.y1 + reach;
        if (inside) {
            if (SnapAxis(&point->y, r.y0, r.y1, bleed, distance)) {
                kind = 2;
                same = noteSame(kind);
            }
            if (SnapAxis(&point->x, r.x0, r.x1, bleed, distance)) {
                kind = 3;
                same = noteSame(kind);
            }
        }
    }
    bool skipGrid = false;
    if (flags & 0x04) {
        if (view && orderList_ && orderList_->SnapToAnchors(view, distance, point)) {
            kind = 4;
            // A point snap fixes both axes, so both coordinates must match the recorded one to
            // count as the same.
            same = *point == lastSnap_ && snapKind_ == 4;
            if (same) {
                candidateSnap_ = *point;
                candidateSnapKind_ = 4;
                sameSnap_ = true;
                skipGrid = true;
            }
        }
    }
    if (kind != 0) {
        candidateSnap_ = *point;
        candidateSnapKind_ = static_cast<int16_t>(kind);
        sameSnap_ = same;
    } else if (!skipGrid && (flags & 0x21)) {
        Fixed numerator = 0, denominator = 0;
        GetGridSpacing(&numerator, &denominator);
        // A missing or non-positive spacing turns the grid off, which also keeps the division
        // below from dividing by zero.
        if (numerator > 0 && denominator > 0) {
            Fixed ox = 0, oy = 0;
            // The grid starts at the page's placed position, so its lines move with the page.
            if (page && !pageTool) {
                TagValue x, y;
                page->GetTag(tag::kPagePlacedX, &x);
                page->GetTag(tag::kPagePlacedY, &y);
                ox = x.AsFixed();
                oy = y.AsFixed();
            }
            // The spacing is a fraction: 36 over 2 gives a step of 18.
            const double step = FixedToDouble(numerator) / FixedToDouble(denominator);
            const FixedPoint moved{SnapToGridLine(point->x, ox, step), SnapToGridLine(point->y, oy, step)};
            // A point already on the grid records no new candidate, so it causes no grid feedback
            // of its own.
            if (!(moved == *point)) {
                *point = moved;
                candidateSnap_ = moved;
                candidateSnapKind_ = 1;
                sameSnap_ = snapKind_ == 1 && lastSnap_ == moved;
            }
        }
    }
    // Feedback.
    const int32_t shown = candidateSnapKind_;
    if (!pageTool && shown >= 2 && shown <= 5)
        if (auto cursor = TheSnapFeedbackHooks().showCursor)
            cursor(this, kSnapCursors[shown]);
    const bool soundsOn = snapSounds_ || GetPrefBool("SnapSoundsEnabled");
    const bool mouseUp = snapSoundsOnMouseUp_ || GetPrefBool("SnapSoundsWithMouseUp");
    if (soundsOn && ((flags & 0x08) || ((flags & 0x10) && mouseUp))) {
        // The snap is recorded only here, when a sound is due, and a repeated snap stays silent.
        // Kind 0 is recorded too: it plays nothing, but makes a guide sound again when the pointer
        // leaves it and returns.
        if (!(candidateSnapKind_ != 0 && sameSnap_)) {
            snapKind_ = candidateSnapKind_;
            lastSnap_ = candidateSnap_;
            PlaySnapSound(candidateSnapKind_);
        }
    }
    return candidateSnapKind_;
}

FixedPoint DocMan::AccessSnapState(FixedPoint* point, bool read) {
    if (read) {
        // (0, 0) stands for a reference point not yet set. The centre of the selection's joint box
        // then fills it and is kept, so later reads return the same point even if the selection
        // changes.
        if (referencePoint_ == FixedPoint{0, 0} && selection_ && selection_->Count() > 0) {
            FixedRect box{};
            bool first = true;
            for (int32_t i = 0; i < selection_->Count(); ++i) {
                auto* e = ObjectCast<Element>(selection_->At(i));
                if (!e)
                    continue;
                FixedRect b;
                e->GetBBox(1, &b);
                // The first element replaces the zero box; a union with it would stretch the box
                // to the origin.
                if (first)
                    box = b;
                else
                    box = FixedRect{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
                                    std::max(box.y1, b.y1)};
                first = false;
            }
            FixedRectCenter(box, referencePoint_);
        }
        if (point)
            *point = referencePoint_;
        return referencePoint_;
    }
    // A null point or (0, 0) leaves the stored reference as it is, and the return value is then
    // the old one.
    if (point && !(*point == FixedPoint{0, 0}))
        referencePoint_ = *point;
    return referencePoint_;
}

// --- Current values

void DocMan::SetCurrent(std::string_view key, Object* value) {
    using namespace docman_snap_detail;
    if (key == "CurrentLayer") {
        Object* old = GetValue("CurrentLayer");
        // The outgoing layer is published under its own key before CurrentLayer changes, while
        // GetValue("CurrentLayer") still returns it.
        if (old != value)
            SetValue("CurrentLayerIsAboutToChange", old);
    }
    SetValue(key, value);
    // Gives 0 for keys that are not header switches, which lets the chain below pass on to the
    // next case.
    auto bitFor = [&]() -> int32_t {
        if (key == "SnapToGrid")
            return kSnapToGridBit;
        if (key == "DrawGrid")
            return kDrawGridBit;
        if (key == "SnapToPoints")
            return kSnapToPointsBit;
        if (key == "SnapToGuides")
            return kSnapToGuidesBit;
        if (key == "RelativeGrid")
            return kRelativeGridBit;
        return 0;
    };
    // A colour change refreshes the selection but does not mark the document as modified.
    if (key == "CurrentColor") {
        UpdateSelection(false);
        return;
    }
    if (key == "CurrentLayer") {
        if (auto* layer = ObjectCast<Layer>(value); layer && block_)
            block_->SetDefaultLayer(layer);
    } else if (key == "CurrentStyle") {
        auto* style = ObjectCast<PropLst>(value);
        if (style && style->IsTextStyle()) {
            // A text style gives the defaults of new text.
            if (Object* attrs = style->Get(MNameIntern("TextStyle")))
                SetValue("TextAttrsDflts", attrs);
        } else if (style && block_ && block_->GetAttrList() && block_->GetAttrList() != style) {
            TakeGraphicStyle(block_->GetAttrList(), style);
        }
    } else if (const int32_t bit = bitFor()) {
        IWDocHeader* header = GetHeader();
        int32_t bits = HeaderInt(header, tag::kHeaderViewFlags);
        bits = MStringIsYes(ObjectCast<MString>(value)) ? (bits | bit) : (bits & ~bit);
        PutHeaderInt(header, tag::kHeaderViewFlags, bits);
    } else if (key == "ConstrainAngle") {
        // The rotation is shared, so only the current document may set it. Another document just
        // stores its angle.
        if (GetCurrentDocMan() == this)
            SetConstrainRotation(ConstrainAngleOf(value));
    } else if (key == "Units") {
        if (auto* units = ObjectCast<UnitHandler>(value)) {
            // The header keeps the unit code and the grid; a user-defined
            // unit (code 8) keeps the handler itself.
            IWDocHeader* header = GetHeader();
            const int16_t code = units->GetUnits();
            PutHeaderInt(header, tag::kHeaderColourMode, code);
            int32_t num = 0, den = 0;
            units->GetGrid(&num, &den);
            // GetGridSpacing reads the grid back from these two tags, as the fraction num over
            // den.
            PutHeaderInt(header, tag::kHeaderFixK, WholeToFixed(num));
            PutHeaderInt(header, tag::kHeaderFixL, WholeToFixed(den));
            if (code == 8) {
                // The header receives a clone, so later changes to the caller's handler do not
                // reach it.
                OPtr<Object> own(units->Clone());
                header->SetColourProfile(own.get());
                CustomUnit custom;
                units->GetCustomUnit(&custom);
                if (custom.base == kPixelUnitBase)
                    SetPrefByName("VOBResolution", std::to_string(units->CustomUnitsPerInch()));
            }
        }
        // New units can change the grid spacing, so a visible grid has to be redrawn.
        if (GetSnapSwitches() & kDrawGridBit)
            InvalidateRect(bounds_);
    } else if (key == "TargetResolution") {
        if (auto* text = ObjectCast<MString>(value))
            PutHeaderInt(GetHeader(), tag::kHeaderShortA, MStringToShort(text));
    } else {
        // For other keys the value is stored, but the document is neither marked as modified nor
        // its selection refreshed.
        return;
    }
    SetModified(true);
    UpdateSelection(false);
}

void DocMan::SetCurrentOnFamily(std::string_view key, Object* value) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        doc->SetCurrent(key, value);
}

// --- View flags

bool DocMan::GetViewFlag(DocumentView* view, int32_t index) {
    using namespace docman_snap_detail;
    if (index < 0 || index > 4)
        return false;
    // With a view the flag comes from that view's board, without one from the document header. The
    // two are stored separately.
    if (view)
        return view->GetBoardFlag(kViewFlagKeys[index]);
    const TagId id = index == 4 ? tag::kHeaderOptionBits : tag::kHeaderViewFlags;
    return (HeaderInt(GetHeader(), id) & kViewFlagBits[index]) != 0;
}

void DocMan::SetViewFlag(DocumentView* view, int32_t index, bool value) {
    using namespace docman_snap_detail;
    if (index < 0 || index > 4)
        return;
    changes_.flagsChanged = true;
    if (view) {
        if (value)
            view->SetBoardKey(kViewFlagKeys[index]);
        else
            view->ClearBoardKey(kViewFlagKeys[index]);
        SetModified(true);
        return;
    }
    IWDocHeader* header = GetHeader();
    const TagId id = index == 4 ? tag::kHeaderOptionBits : tag::kHeaderViewFlags;
    const int32_t bits = HeaderInt(header, id);
    // Only the flag's own bit changes; the snap and grid switches in the same integer must
    // survive.
    PutHeaderInt(header, id, value ? (bits | kViewFlagBits[index]) : (bits & ~kViewFlagBits[index]));
}

void DocMan::ToggleViewFlag(DocumentView* view, int32_t index) {
    SetViewFlag(view, index, !GetViewFlag(view, index));
}

void DocMan::SetDrawGrid(bool on) {
    InvalidateRect(bounds_);
    // SetCurrent takes the switch as text, stores it and also updates the header bit.
    SetCurrent("DrawGrid", MStringFromBool(on));
}

void DocMan::SetDrawGridOnFamily(bool on) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        doc->SetDrawGrid(on);
}

// --- Print area

void DocMan::GetPrintArea(FixedRect* rect, bool read) {
    using namespace docman_snap_detail;
    PrintAreaRecord record;
    const bool exists = ReadPrintArea(this, &record);
    if (read) {
        *rect = exists ? FixedRect{record.values[0], record.values[1], record.values[2], record.values[3]}
                       : FixedRect{};
        return;
    }
    const FixedRect old =
        exists ? FixedRect{record.values[0], record.values[1], record.values[2], record.values[3]} : FixedRect{};
    PrintAreaRecord fresh;
    fresh.values[0] = rect->x0;
    fresh.values[1] = rect->y0;
    fresh.values[2] = rect->x1;
    fresh.values[3] = rect->y1;
    // Writing an area resets the three points to (-1, -1), the same value AccessPair returns when
    // there is no record. Points must therefore be written after the area.
    for (int32_t i = 4; i < 10; ++i)
        fresh.values[i] = -kFixedOne;
    WritePrintArea(this, fresh);
    SetModified(true);
    if (PrintAreaToolActive()) {
        const Fixed g = 20 * kFixedOne;
        // Both the old and the new area are redrawn, each grown by 20 units per side, so nothing
        // of the old outline stays on screen.
        if (exists)
            InvalidateRect(FixedRect{old.x0 - g, old.y0 - g, old.x1 + g, old.y1 + g});
        InvalidateRect(FixedRect{rect->x0 - g, rect->y0 - g, rect->x1 + g, rect->y1 + g});
        UpdateSelection(false);
    }
}

namespace docman_snap_detail {

// The index selects one of the three points after the area: which = 1 uses values[6] and
// values[7], stored at bytes 28 and 32.
void AccessPair(DocMan* doc, int32_t which, FixedPoint* pair, bool read) {
    PrintAreaRecord record;
    const bool exists = ReadPrintArea(doc, &record);
    if (read) {
        *pair = exists ? FixedPoint{record.values[4 + 2 * which], record.values[5 + 2 * which]}
                       : FixedPoint{-kFixedOne, -kFixedOne};
        return;
    }
    // A point cannot be stored before an area exists; the write is dropped without notice.
    if (!exists)
        return;
    record.values[4 + 2 * which] = pair->x;
    record.values[5 + 2 * which] = pair->y;
    WritePrintArea(doc, record);
}

}  // namespace docman_snap_detail

void DocMan::AccessPrintAreaPairA(FixedPoint* pair, bool read) {
    docman_snap_detail::AccessPair(this, 0, pair, read);
}

void DocMan::AccessPrintAreaPairB(FixedPoint* pair, bool read) {
    docman_snap_detail::AccessPair(this, 1, pair, read);
}

void DocMan::AccessPrintAreaPairC(FixedPoint* pair, bool read) {
    docman_snap_detail::AccessPair(this, 2, pair, read);
}

void DocMan::ApplyPrintArea() {
    docman_snap_detail::PrintAreaRecord record;
    // Redraws the stored area whichever tool is active, and changes nothing in the record.
    if (!docman_snap_detail::ReadPrintArea(this, &record))
        return;
    const Fixed g = 20 * kFixedOne;
    InvalidateRect(
        FixedRect{record.values[0] - g, record.values[1] - g, record.values[2] + g, record.values[3] + g});
    UpdateSelection(false);
}

bool DocMan::PrintAreaToolActive() {
    return docman_snap_detail::ToolIs(this, docman_snap_detail::kPrintAreaToolClass);
}

// --- Perspective grids

bool DocMan::PerspectiveGridShown() {
    // The second argument of AccessGridShown is 1 to read and 0 to write. Without a block the
    // preset 0 remains and the grid counts as hidden.
    uint8_t shown = 0;
    if (block_)
        block_->AccessGridShown(&shown, 1);
    return shown != 0;
}

PerspectiveGrid* DocMan::GetActivePerspectiveGrid() {
    return block_ && PerspectiveGridShown() ? block_->GetActivePerspectiveGrid(this) : nullptr;
}

void DocMan::ShowPerspectiveGrid(bool show) {
    if (!block_)
        return;
    // The block is asked directly, because the document's own GetActivePerspectiveGrid returns
    // null while the grid is hidden, and the area must be redrawn when showing as well as when
    // hiding.
    PerspectiveGrid* grid = block_->GetActivePerspectiveGrid(this);
    if (DocumentView* view = GetActiveGrafView(); view && grid) {
        Object* page = GetValue("CurrentPage");
        // Without a current page the bounds are taken for a page of 612 by 792 units at the
        // origin.
        const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
        FixedRect bounds;
        grid->GetDrawBounds(pageRect, view->GetPixelSize(), &bounds);
        InvalidateRect(bounds);
    }
    UpdateSelection(false);
    uint8_t value = show ? 1 : 0;
    block_->AccessGridShown(&value, 0);
}

void DocMan::ShowPerspectiveGridsOnFamily(bool show) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        doc->ShowPerspectiveGrid(show);
}

// --- Master pages and pages

void DocMan::CollectMasterPages(MList* out) {
    if (!out || !block_)
        return;
    std::vector<Object*> found;
    docman_snap_detail::CollectFrom(block_->GetSymbolLibrary(), found, 0);
    // The sort is stable, so pages with equal names keep their library order. The result is
    // appended to out, whose earlier entries stay.
    std::stable_sort(found.begin(), found.end(), [](Object* a, Object* b) {
        return plat::compareText(docman_snap_detail::NameOf(a), docman_snap_detail::NameOf(b)) < 0;
    });
    for (Object* o : found)
        out->Append(o);
}

void DocMan::SetCurrentPageAt(FixedPoint point) {
    auto* pages = ObjectCast<MList>(GetValue("PageList"));
    Object* page = pages ? FindPageAt(pages, point, false) : nullptr;
    // A point outside the pages keeps the current page, and an unchanged page is not set again.
    if (page && page != GetValue("CurrentPage"))
        SetValue("CurrentPage", page);
}

}  // namespace iw
