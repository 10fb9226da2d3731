// The pen tools' operations on a path: the click that continues, closes or
// picks (built on PenClick), the first point of a new path and the point
// inserted into a segment. Each answers an edited copy, or edits a path
// that is not in a document yet, so that the tool records the replacement.
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

namespace pathtrack_detail {

FixedPoint ToPage(Path* path, FixedPoint p) {
    FixedMatrix toPage = kIdentityMatrix;
    path->GetMatrix(&toPage, nullptr, true);
    return (toPage.flags & kMtxIdentity) ? p : MtxTransformPoint(toPage, p.x, p.y);
}

}  // namespace pathtrack_detail

bool Path::TrackPenClick(int16_t kind, FixedPoint point, Fixed tolerance, int32_t modifiers, bool selectOnly,
                         PenTrackResult* out) {
    using namespace pathtrack_detail;
    if (!out)
        return false;
    const int16_t n = GetPointCount();
    const bool wasClosed = IsClosed();
    PenClickResult click;
    if (!PenClick(kind, point.x, point.y, tolerance, modifiers, selectOnly, &click) || !click.copy)
        return false;
    PenTrackResult result;
    Path* copy = click.copy.get();
    const int16_t index = static_cast<int16_t>((click.part & 0xFFF) - 1);
    if (copy->GetPointCount() > n) {
        // A new point after the continued end (or in front of the first):
        // Shift constrains it around its neighbour.
        const int16_t neighbour = static_cast<int16_t>(index == 0 ? 1 : index - 1);
        result.reference = ToPage(copy, copy->Points()[neighbour].anchor);
        result.pickedExisting = false;
        result.changed = true;
    } else if (click.part == 0 || (copy->IsClosed() && !wasClosed)) {
        // The continued end's handle retracted, or the path closed.
        result.reference = ToPage(copy, click.continuation);
        result.pickedExisting = false;
        result.changed = true;
    } else {
        result.reference = ToPage(copy, click.continuation);
        result.pickedExisting = true;
        const bool end = !wasClosed && (index == 0 || index == n - 1);
        result.changed = end;
    }
    result.part = click.part;
    result.copy = std::move(click.copy);
    *out = std::move(result);
    return true;
}

int32_t Path::AddTrackPoint(int16_t index, int16_t kind, Fixed x, Fixed y) {
    DeselectAll();
    return InsertSimplePoint(index, kind, x, y, true);
}

bool Path::InsertPointAtHit(int16_t kind, Fixed x, Fixed y, Fixed tolerance, OPtr<Path>* copy, int32_t* part,
                            FixedPoint* point) {
    if (!copy || IsLocked())
        return false;
    KnifeRecord record;
    record.kind = kind;
    record.x = x;
    record.y = y;
    record.tolerance = tolerance;
    if (!SplitAt(record) || !record.copy)
        return false;
    *copy = std::move(record.copy);
    if (part)
        *part = record.part;
    if (point)
        *point = FixedPoint{x, y};
    return true;
}

}  // namespace iw
