/*
 * Places a content rectangle, bounds_, with a single matrix and gives it content from embedded
 * bytes or a linked file. Geometry, hit tests, handles and drags pass through the placement, so
 * the bounds stay in content coordinates. Drawing asks GetPreview, which makes the cache on demand
 * through the overridable CanPreview and MakePreview, makes this element its owner and runs a
 * pending Reload; if no preview draws, a placeholder box does. Content, link and placement are
 * shared between copies by reference, so the setters replace these objects instead of editing
 * them.
 */
#include "Core/Db/Import.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Core/Db/ElemList.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Xform.h"
#include "Core/Db/ImageCaches.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Cache.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(Import);

namespace {

const PrefDefault kAlwaysEmbedImports("AlwaysEmbedImports", "No");

// Kept in the Runtime, so one unit code serves all imports; GetInfoText formats the bounds with
// it.
struct ImportState : RuntimeState {
    int16_t unit = 0;
};

ImportState& TheImportState() { return Runtime::Get().State<ImportState>(); }

// The corners of a rectangle under a matrix, in the outline's order: (right,
// bottom), (left, bottom), (left, top), (right, top).
void OutlineCorners(const FixedRect& r, const FixedMatrix& m, FixedPoint out[4]) {
    out[0] = MtxTransformPoint(m, r.x1, r.y1);
    out[1] = MtxTransformPoint(m, r.x0, r.y1);
    out[2] = MtxTransformPoint(m, r.x0, r.y0);
    out[3] = MtxTransformPoint(m, r.x1, r.y0);
}

// A corner handle's number 1 to 4 from either form of part code; 0 for
// anything else.
int32_t CornerNumber(int32_t part) {
    if (part >= kPartHandleBase && part < kPartHandleBase + 4)
        return part - kPartHandleBase + 1;
    return part >= 1 && part <= 4 ? part : 0;
}

// Bridges TestRectPoints, which hands over a FixedPoint, to a PointCallback, which takes x and y
// apart. The adapter lives on the stack of ForEachPoint and is valid just for that call.
struct PointCallbackAdapter {
    PointCallback callback;
    void* user;
};

int32_t CallPointCallback(FixedPoint p, void* user) {
    auto* adapter = static_cast<PointCallbackAdapter*>(user);
    return adapter->callback(p.x, p.y, adapter->user);
}

// Whether the rectangle, widened by the tolerance, holds the point.
bool RectHolds(const FixedRect& r, FixedPoint p, Fixed tx, Fixed ty) {
    // The bounds may be stored flipped, with x0 greater than x1; without sorting, such a rectangle
    // would hold no point.
    const Fixed x0 = std::min(r.x0, r.x1), x1 = std::max(r.x0, r.x1);
    const Fixed y0 = std::min(r.y0, r.y1), y1 = std::max(r.y0, r.y1);
    return p.x >= x0 - tx && p.x <= x1 + tx && p.y >= y0 - ty && p.y <= y1 + ty;
}

}  // namespace

MName* DataTypeName(const char* text) { return MNameIntern(text); }
MName* UnknownDataType() { return MNameIntern("DataTypeUnknown"); }

int16_t GetCurrentUnitCode() { return TheImportState().unit; }
void SetCurrentUnitCode(int16_t unit) { TheImportState().unit = unit; }

// --- Construction and copies

Import::Import(const Import& other)
    : Element(other),
      dataType_(static_cast<MName*>(RetainObj(other.dataType_))),
      data_(RetainObj(other.data_)),
      fileDesc_(static_cast<FileDescriptor*>(RetainObj(other.fileDesc_))),
      transform_(static_cast<Xform*>(RetainObj(other.transform_))),
      bounds_(other.bounds_),
      importFlags_(other.importFlags_),
      extraWord_(other.extraWord_) {
    // The preview is cloned, not shared, because a cache has one owner and it must be this copy.
    // The objects above are shared through an extra reference each.
    if (other.preview_)
        preview_ = static_cast<Cache*>(RetainObj(other.preview_->CloneFor(this, false)));
}

Import::~Import() {
    // The exchange empties the member before the release runs, so code reached from the release
    // finds null and not an object being destroyed.
    ReleaseObj(std::exchange(preview_, nullptr));
    ReleaseObj(std::exchange(dataType_, nullptr));
    ReleaseObj(std::exchange(data_, nullptr));
    ReleaseObj(std::exchange(fileDesc_, nullptr));
    ReleaseObj(std::exchange(transform_, nullptr));
}

void Import::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    // The cast is unchecked, so other must be an Import. References travel with the pointers,
    // hence nothing is retained or released here.
    auto& o = static_cast<Import&>(other);
    std::swap(dataType_, o.dataType_);
    std::swap(data_, o.data_);
    std::swap(fileDesc_, o.fileDesc_);
    std::swap(transform_, o.transform_);
    std::swap(preview_, o.preview_);
    std::swap(bounds_, o.bounds_);
    std::swap(importFlags_, o.importFlags_);
    std::swap(extraWord_, o.extraWord_);
    // Each preview now belongs to the other element.
    if (preview_)
        preview_->SetOwner(this);
    if (o.preview_)
        o.preview_->SetOwner(&o);
}

bool Import::SwapContents(Element* other) { return Element::SwapContents(other); }

// --- Filing

void Import::FileFields(NoteableStream& stream) {
    stream.RegisterInstance(this);
    Element::FileFields(stream);
    // From version 4 on the data type is filed too. Clearing the flag leads to the branch that
    // files data_, and the cleared value is also what a writer stores below.
    if (stream.GetVersion() >= 4) {
        stream.ObjectRefOf(&dataType_, true);
        importFlags_ &= static_cast<uint16_t>(~kImportNotStored);
    }
    if (importFlags_ & kImportNotStored) {
        // The content stays out of the document: a null reference stands in
        // its place, and whatever a reader finds there is dropped.
        Object* none = nullptr;
        stream.ObjectRef(&none, false);
    } else {
        stream.ObjectRef(&data_, true);
    }
    stream.ObjectRefOf(&fileDesc_, true);
    stream.ObjectRefOf(&transform_, true);
    stream.Long(&bounds_.x0);
    stream.Long(&bounds_.y0);
    stream.Long(&bounds_.x1);
    stream.Long(&bounds_.y1);
    // The flags are filed after the content, so the test of kImportNotStored above sees the value
    // the object already held, not the one in the stream. The order of these fields is the stored
    // format.
    stream.ShortB(&importFlags_);
    stream.Short(&extraWord_);
}

// --- Matrices

bool Import::GetMatrices(FixedMatrix* matrix, FixedMatrix* inverse) const {
    GetOwnTransforms(transform_, matrix, inverse);
    return transform_ != nullptr;
}

void Import::SetMatrix(const FixedMatrix& matrix) {
    // A fresh Xform is made each time because a copied import shares the old one; editing it in
    // place would move both elements.
    Xform* made = NewXform(matrix);
    RetainObj(made);
    ReleaseObj(std::exchange(transform_, made));
}

void Import::GetRect(FixedMatrix* matrix, FixedRect* rect) const {
    if (matrix)
        GetMatrices(matrix, nullptr);
    if (rect)
        *rect = bounds_;
}

FixedMatrix Import::CombinedMatrix(const FixedMatrix* matrix) const {
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    FixedMatrix placement = kIdentityMatrix;
    GetMatrices(&placement, nullptr);
    // The placement applies first and the caller's matrix second. With a placement that shifts x
    // by 10 and a matrix that doubles, x = 1 becomes 11 and then 22.
    MtxConcat(placement, m);
    return m;
}

// --- Geometry

void Import::ReportPoints(FixedRect*, PointSink* sink) {
    if (!sink)
        return;
    FixedPoint corners[4];
    OutlineCorners(bounds_, CombinedMatrix(nullptr), corners);
    for (const FixedPoint& p : corners)
        sink->ReportPoint(5, p.x, p.y);
}

int32_t Import::ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) {
    if (skip)
        return kFixedOne;
    if (!callback)
        return 0;
    const FixedMatrix m = CombinedMatrix(matrix);
    PointCallbackAdapter adapter{callback, user};
    return TestRectPoints(bounds_, &m, &CallPointCallback, true, &adapter);
}

// The result is an upright rectangle even for a rotated graphic; PathForAll gives the slanted
// outline itself.
void Import::GetBBoxXformed(bool, const FixedMatrix* matrix, FixedRect* out) {
    if (out)
        *out = RectTransform(CombinedMatrix(matrix), bounds_);
}

void Import::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    FixedPoint corners[4];
    OutlineCorners(bounds_, CombinedMatrix(matrix), corners);
    sink.MoveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
        sink.LineTo(corners[i].x, corners[i].y);
    sink.ClosePath();
}

int16_t Import::HitsPoint(HitRequest& request) {
    FixedMatrix inverse = kIdentityMatrix;
    FixedMatrix placement = kIdentityMatrix;
    GetMatrices(&placement, nullptr);
    // The test runs in content coordinates, so the placement must be invertible; a graphic
    // flattened to no width or height cannot be hit.
    if (!MtxInvert(placement, inverse))
        return 0;
    const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
    // The tolerance is converted as a distance, without the translation: under a placement that
    // doubles, 4 becomes 2. A mirrored placement makes it negative, hence the absolute values
    // below.
    const FixedPoint t = MtxTransformDelta(inverse, request.tolerance, request.tolerance);
    return RectHolds(bounds_, p, std::abs(t.x), std::abs(t.y)) ? 2 : 0;
}

void Import::GetHandles(int16_t* count, FixedPoint* points) {
    // The caller's array must have room for four points. Either argument may be null, so the count
    // can be asked for alone.
    if (points) {
        FixedPoint corners[4];
        OutlineCorners(bounds_, CombinedMatrix(nullptr), corners);
        std::copy(corners, corners + 4, points);
    }
    if (count)
        *count = 4;
}

// --- Drags and transforms

FixedMatrix Import::CornerDragMatrix(int32_t part, int32_t flags, const FixedMatrix& drag) {
    // The callers check that CornerNumber is not 0 before coming here. Of the drag matrix just the
    // translation is used; the scale is worked out from the moved corner.
    FixedMatrix placement = kIdentityMatrix, inverse = kIdentityMatrix;
    GetMatrices(&placement, &inverse);
    FixedPoint anchor{}, moving{};
    RectCornerPair(bounds_, CornerNumber(part), &anchor, &moving);
    if (flags & 0x10)
        FixedRectCenter(bounds_, anchor);
    // The drag arrives in outer coordinates and the corners are in content coordinates. Under a
    // placement that doubles, a drag of (40, 0) moves a corner at (100, 50) to (120, 50).
    const FixedPoint d = MtxTransformDelta(inverse, drag.tx, drag.ty);
    const FixedPoint displaced{moving.x + d.x, moving.y + d.y};
    FixedMatrix scale = kIdentityMatrix;
    ConstrainDragRect(anchor, moving, displaced, false, (flags & 0x08) != 0, (flags & 0x20) != 0,
                      (flags & 0x10) != 0, nullptr, &scale);
    // The scale was computed from content coordinates, so it has to act before the placement; in
    // the other order a rotated graphic would be stretched along the wrong axes.
    MtxConcat(scale, placement);  // placement becomes scale followed by placement
    return placement;
}

void Import::GetDragMatrix(int32_t part, int32_t flags, FixedMatrix* matrix, FixedRect* rect) {
    if (rect)
        *rect = bounds_;
    if (!matrix)
        return;
    // The matrix goes in as the drag alone and comes out as the complete mapping from content to
    // outer coordinates. The steps mirror those of Transform, so that the outline shown during a
    // drag matches the final result; change both together.
    if (CornerNumber(part) != 0) {
        *matrix = CornerDragMatrix(part, flags, *matrix);
        return;
    }
    TransformRecord record;
    record.matrix = *matrix;
    if (flags & 0x08)
        AdjustTransformForHandle(this, 0, flags, &record);
    *matrix = CombinedMatrix(&record.matrix);
}

void Import::ReportPartDrag(PointSink* receiver, int32_t part, int32_t flags, Fixed x0, Fixed y0, Fixed x1,
                            Fixed y1) {
    if (!receiver)
        return;
    FixedMatrix m = kIdentityMatrix;
    MtxSetTranslate(m, x1 - x0, y1 - y0);
    FixedRect rect{};
    GetDragMatrix(part, flags, &m, &rect);
    const FixedPoint start = MtxTransformPoint(m, rect.x0, rect.y0);
    // Lengths are measured along the transformed edges, so a 100 by 50 frame turned by 90 degrees
    // still reports 100 and 50.
    const FixedPoint across = MtxTransformDelta(m, rect.x1 - rect.x0, 0);
    const FixedPoint down = MtxTransformDelta(m, 0, rect.y1 - rect.y0);
    receiver->ReportDrag(start.x, start.y, FixedVectorLength(across.x, across.y),
                         FixedVectorLength(down.x, down.y));
}

void Import::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env, bool) {
    if (!env)
        return;
    FixedMatrix m = transform.matrix;
    FixedRect rect{};
    // After this call m already includes the placement, so it must not be combined with it again.
    GetDragMatrix(part, flags, &m, &rect);
    FixedPoint corners[4];
    OutlineCorners(rect, m, corners);
    env->FramePolygon(corners, 4);
}

void Import::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    if (CornerNumber(part) != 0) {
        // A corner drag returns without reaching Element::Transform, so the bounding box has to be
        // invalidated here.
        SetMatrix(CornerDragMatrix(part, flags, transform.matrix));
        InvalidateBBox();
        return;
    }
    // The adjustment for flag 0x08 alters the record, so it works on a copy. The base class then
    // receives the adjusted record, the same one that produced the new placement.
    TransformRecord record = transform;
    if (flags & 0x08)
        AdjustTransformForHandle(this, 0, flags, &record);
    SetMatrix(CombinedMatrix(&record.matrix));
    Element::Transform(record, part, flags);
}

// --- Drawing

bool Import::KeylineContext(Element* element, DrawInfo& context, DrawInfo* copy) {
    // On false, copy is left untouched and the caller goes on with its own context.
    if (context.drawMode < 2 || context.drawMode == kDrawFast || !element->IsKeyline())
        return false;
    *copy = context;
    copy->drawMode = kDrawOutline;
    // This changes the port, which is why Draw creates its PortSaver before calling here.
    PortSetGray(0);
    return true;
}

void Import::DrawPlaceholder(bool filled) {
    // The port already holds the matrices of the enclosing groups; only the
    // placement is added.
    FixedMatrix placement = kIdentityMatrix;
    GetMatrices(&placement, nullptr);
    PortSaver saver;
    PortConcat(placement);
    DrawPlaceholderBox(bounds_, nullptr, filled);
}

void Import::Draw(DrawInfo& context) {
    if (context.drawMode == kDrawFast && IsKindOf(classid::kEPSImport))
        return;
    PortSaver saver;
    DrawInfo keyline;
    DrawInfo& use = KeylineContext(this, context, &keyline) ? keyline : context;
    // Mode 4 and modes up to 1 never ask for a preview. In the others a missing preview, or one
    // whose Draw answers false, falls through to the placeholder, which is filled in mode 4 alone.
    if (use.drawMode > 1 && use.drawMode != 4) {
        Cache* preview = GetPreview(false);
        if (preview && preview->Draw(use))
            return;
    }
    DrawPlaceholder(use.drawMode == 4);
}

// --- Preview

bool Import::Reload(bool) { return false; }
// Defaults for a graphic without a reader of its own: as CanPreview is false, CreatePreview never
// reaches MakePreview, and the graphic shows as a placeholder unless a preview is set from
// outside.
Cache* Import::MakePreview() { return nullptr; }
MName* Import::GetDataType() { return UnknownDataType(); }
void Import::SetDataBytes(MStream*) {}
MName* Import::FindDataType() { return GetDataType(); }
bool Import::CanPreview() { return false; }

Cache* Import::CreatePreview() {
    if (!CanPreview())
        return nullptr;
    Cache* made = MakePreview();
    // SetPreview takes its own reference to the new cache. A null from MakePreview empties the
    // slot, and the caller gets null.
    SetPreview(made);
    return preview_;
}

void Import::SetPreview(Cache* preview) {
    if (preview == preview_)
        return;
    // Retaining the new object before releasing the old one keeps it alive should the old one hold
    // the last other reference to it. Null clears the slot. SetData, SetStoredDataType and
    // GetSetFileDesc follow the same order.
    RetainObj(preview);
    ReleaseObj(std::exchange(preview_, preview));
}

Cache* Import::GetPreview(bool justMade) {
    if (!preview_)
        CreatePreview();
    // SetPreview does not set an owner, so it is set on each request.
    if (preview_)
        preview_->SetOwner(this);
    // A caller that has just made the content passes true, which cancels a pending reload.
    // Otherwise a Reload override that asks for the preview while the flag is still set would come
    // straight back here. Reload may replace the cache, hence preview_ is read again for the
    // return.
    if (justMade)
        importFlags_ &= static_cast<uint16_t>(~kImportReloadPending);
    else if ((importFlags_ & kImportLinked) && (importFlags_ & kImportReloadPending))
        Reload(false);
    return preview_;
}

bool Import::QueryPreview() {
    // This is more than a query: it can build the preview or run a pending reload.
    Cache* preview = GetPreview(false);
    return preview && preview->HasContent();
}

void Import::PurgeData(bool dropPreview) {
    // Dropping the old cache makes GetPreview build a new one while data_ is still present, so a
    // MakePreview that reads through OpenContentStream still finds the embedded bytes. The data
    // must therefore go last.
    if (dropPreview)
        SetPreview(nullptr);
    if (Cache* preview = GetPreview(false)) {
        // A content that cannot be read leaves the frame as it was rather
        // than collapsing it.
        FixedRect content{};
        if (preview->GetBounds(&content))
            bounds_ = content;
    }
    // The file is the source from now on; embedded bytes are kept while the
    // linked file cannot be found, so that the content is not lost.
    if (MFile* file = GetLinkedFile(); file && file->Exists())
        SetData(nullptr);
}

void Import::PurgeIfLinked() {
    if (!(importFlags_ & kImportLinked) || !data_)
        return;
    // PurgeData gives up the data in its last step, so an error raised earlier leaves the bytes in
    // place, though the old preview may be gone. Other exception types pass through.
    try {
        PurgeData(true);
    } catch (const ExceptionRec&) {
    }
}

// --- Content and link

void Import::Init(Object* data, Object* parent) {
    Attach(parent, nullptr);
    SetMatrix(kIdentityMatrix);
    SetData(data);
}

void Import::SetData(Object* data) {
    if (data == data_)
        return;
    RetainObj(data);
    ReleaseObj(std::exchange(data_, data));
}

void Import::SetStoredDataType(MName* type) {
    if (type == dataType_)
        return;
    RetainObj(type);
    ReleaseObj(std::exchange(dataType_, type));
}

void Import::GetSetFileDesc(FileDescriptor** slot, bool get) {
    if (!slot)
        return;
    // Getting lends the pointer without adding a reference. Setting a slot that holds null removes
    // the link; a null slot pointer does nothing.
    if (get) {
        *slot = fileDesc_;
        return;
    }
    if (*slot == fileDesc_)
        return;
    RetainObj(*slot);
    ReleaseObj(std::exchange(fileDesc_, *slot));
}

MFile* Import::GetLinkedFile() {
    if (!fileDesc_)
        return nullptr;
    // The file object is made from the stored path on first use and kept in the descriptor, which
    // owns what is returned. An existing object says nothing about the disk, so callers ask
    // Exists() themselves.
    if (!fileDesc_->GetFile() && fileDesc_->GetPath()) {
        const std::string path = fileDesc_->GetPath()->GetString();
        if (!path.empty()) {
            OPtr<MFile> file(NewMFile(path, nullptr));
            fileDesc_->SetFile(file.get());
        }
    }
    return fileDesc_->GetFile();
}

OPtr<MStream> Import::OpenContentStream() {
    // Embedded bytes win over the linked file, so a changed file is not seen through here until
    // data_ is dropped. Null means neither source is available; the caller must check for it.
    if (data_) {
        OPtr<MStream> stream(NewDataStream(data_));
        stream->Open(0);
        return stream;
    }
    MFile* file = GetLinkedFile();
    if (!file || !file->Exists())
        return nullptr;
    // A linked file is only ever read: mode 0 opens an existing file for
    // reading and never creates or truncates it.
    OPtr<MStream> stream(NewFileStream(file));
    stream->Open(0);
    return stream;
}

void Import::EmbedFile(MFile* file, bool force) {
    if (!file || (!force && !GetPrefBool("AlwaysEmbedImports")))
        return;
    // The file is read completely into a new list before any member changes, so an error while
    // reading leaves the import as it was.
    OPtr<DataList> list(NewDataList(0));
    {
        OPtr<MFileStream> stream(NewFileStream(file));
        list->ReadFromStream(stream.get());
    }
    SetData(list.get());
    // The bytes have just come from the file, so no reload is due any more.
    if (importFlags_ & kImportLinked)
        importFlags_ &= static_cast<uint16_t>(~kImportReloadPending);
    // The link is about to go, so the path is kept as an attribute; otherwise the origin of the
    // bytes would be lost.
    std::string path;
    file->GetPath(path);
    OPtr<MString> text(NewMString(path));
    SetAttr(PropKey(Key::kEmbedOriginalFileName), text.get());
    FileDescriptor* none = nullptr;
    // Without a descriptor GetLinkedFile answers null, and that keeps PurgeData from discarding
    // the bytes just embedded. It comes last because file may belong to that very descriptor.
    GetSetFileDesc(&none, false);
}

std::string Import::GetInfoText(char code) {
    switch (code) {
    case '0': {
        FixedMatrix m = kIdentityMatrix;
        GetMatrices(&m, nullptr);
        return MatrixToText(m);
    }
    case '1':
        // Codes 1 to 4 report the bounds in content coordinates, without the placement; code 0
        // gives the placement separately.
        return FormatInUnits(bounds_.x0, GetCurrentUnitCode());
    case '2':
        return FormatInUnits(bounds_.y0, GetCurrentUnitCode());
    case '3':
        return FormatInUnits(bounds_.x1, GetCurrentUnitCode());
    case '4':
        return FormatInUnits(bounds_.y1, GetCurrentUnitCode());
    case '5': {
        MFile* file = GetLinkedFile();
        if (!file)
            return {};
        std::string path;
        // An error while fetching the path gives an empty text, as a missing link does. A path
        // that is too long loses its end, not its beginning.
        try {
            file->GetPath(path);
        } catch (const ExceptionRec&) {
            return {};
        }
        if (path.size() > kInfoPathLength)
            path.resize(kInfoPathLength);
        return path;
    }
    default:
        return {};
    }
}

// --- Selection scale

Import* SelectedImport(MList* selection) {
    // The selection must hold exactly one object; with several, GetSelectedImageScale reports a
    // scale of 1 on both axes.
    if (!selection || selection->Count() != 1)
        return nullptr;
    return ObjectCast<Import>(selection->At(0));
}

void GetSelectedImageScale(MList* selection, Fixed* x, Fixed* y) {
    Fixed sx = kFixedOne, sy = kFixedOne;
    if (Import* image = SelectedImport(selection)) {
        FixedMatrix m = kIdentityMatrix;
        image->GetMatrices(&m, nullptr);
        // The scale is the length of a transformed unit vector, so rotation does not affect it:
        // doubled and turned by 90 degrees, (1, 0) becomes a vector of length 2. Mirroring is
        // lost, as a factor of -2 also reads as 2.
        const FixedPoint ex = MtxTransformDelta(m, kFixedOne, 0);
        const FixedPoint ey = MtxTransformDelta(m, 0, kFixedOne);
        sx = FixedVectorLength(ex.x, ex.y);
        sy = FixedVectorLength(ey.x, ey.y);
    }
    if (x)
        *x = sx;
    if (y)
        *y = sy;
}

}  // namespace iw
