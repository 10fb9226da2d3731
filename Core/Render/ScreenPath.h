#pragma once
// MPath, the device path of the drawing port: the recorded movetos, linetos,
// Bezier curvetos and closepaths of a frame in device pixels (or in the base
// user space in transformed-path mode, when every operation is handed the
// matrix to device pixels). It flattens itself into integer polygons and
// paints them, makes regions for clipping and invalidation, answers hit
// tests, reports its bounds and strokes itself.
//
// The records are packed in the element storage, each starting with a
// 16-bit type: 0 closepath (2 bytes), 1 moveto and 2 lineto (12 bytes: two
// bytes not read, then x, y in 16.16), 3 curveto (28 bytes: two bytes not
// read, then x1, y1, x2, y2, x3, y3).
//
// One set of polygon buffers serves every path (module-wide), so path
// operations are not re-entrant.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace plat {
class Region;
}

namespace iw {

struct PortPathWalker;

inline constexpr int16_t kPathClose = 0;
inline constexpr int16_t kPathMoveTo = 1;
inline constexpr int16_t kPathLineTo = 2;
inline constexpr int16_t kPathCurveTo = 3;

// Once this many bytes are used, further records are dropped.
inline constexpr int32_t kPathMaxBytes = 599000;

class MPath : public Object {
    IW_OBJECT_CLASS(MPath, classid::kMPath)
    IW_CLONEABLE(MPath)
public:
    MPath() = default;
    ~MPath() override;
    size_t GetElemSize() const override { return 4; }
    // 1000 bytes of storage, growing after 250.
    Object* Init(int32_t classId) override;

    virtual void Reset();
    virtual void ClosePath();
    virtual void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
    // Paints the interior with the brush the port applied (winding or
    // even-odd rule) into the current canvas's device context.
    virtual void Fill(bool evenOdd, const FixedMatrix* matrix);
    // Every point is mapped through the matrix first when one is given.
    virtual void Walk(const FixedMatrix* matrix, PortPathWalker& walker) const;
    // Control points included; an empty path gives (32767.0, 32767.0,
    // -32767.0, -32767.0).
    virtual void GetBounds(const FixedMatrix* matrix, FixedRect& out) const;
    virtual bool InFill(Fixed x, Fixed y, bool evenOdd, const FixedMatrix* matrix);
    virtual bool InStroke(Fixed x, Fixed y, const FixedMatrix* matrix);
    // Invalidates what the path covers in the current canvas's window (all
    // of it when no region can be made), then empties the path.
    virtual void InvalidatePath(bool evenOdd, const FixedMatrix* matrix);
    virtual void LineTo(Fixed x, Fixed y);
    virtual void MoveTo(Fixed x, Fixed y);
    // Strokes with the current frame's cap, join, miter limit and dash.
    virtual void Stroke(Fixed lineWidth, Fixed strokeQuality, const FixedMatrix* matrix);
    // The interior within the active canvas's visible area, or none.
    virtual std::unique_ptr<plat::Region> MakeRegion(bool evenOdd, const FixedMatrix* matrix);
    virtual void SetPolygonStroke(bool on) { polygonStroke_ = on; }

    bool GetPolygonStroke() const { return polygonStroke_; }
    int32_t GetUsed() const { return used_; }
    bool HasCurve() const;
    // Reads the record at a byte offset: its type, points (1 or 3) and size;
    // false past the end.
    bool ReadRecord(int32_t offset, int16_t& type, FixedPoint points[3], int32_t& size) const;
    // Maps every point through the matrix.
    void TransformInPlace(const FixedMatrix& matrix);

protected:
    MPath(const MPath&) = default;

private:
    void Append(int16_t type, const Fixed* values, int count);

    int32_t used_ = 0;
    int32_t capacity_ = 0;
    bool polygonStroke_ = false;
};

// -108 when out of memory.
MPath* NewMPath();
// Module start-up: the polygon buffers.
void InitPathBuffers();
// The path clipped to the view for transformed-path mode: segments beyond
// one side of inner are lifted (strokes) or clamped into mid (fills), those
// reaching beyond outer are split where they cross mid. The path itself when
// it lies inside outer, else a path kept by the module until the next call;
// none after an error.
MPath* ClipPathToView(MPath* path, const FixedRect& inner, const FixedRect& mid, const FixedRect& outer,
                      bool stroke);
void TransformPathInPlace(MPath* path, const FixedMatrix& matrix);
// Recursive subdivision, at most 6 levels: writes up to 64 end points of
// flat pieces (16.16) and answers their count; the tolerance is one unit.
int FlattenBezier(FixedPoint* out, FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3);

// The integer polygons that filling builds (points and per-polygon counts),
// without quarter pixels; a last polygon of fewer than 3 points dropped.
void GetPathPolygons(const MPath& path, const FixedMatrix* matrix, std::vector<FixedPoint>& points,
                     std::vector<int32_t>& counts);

// Whether the path, mapped through the matrix, has a curve and no
// coordinate beyond 8000.0: then fills and strokes work in quarter pixels.
bool PathWantsQuarterPixels(const MPath& path, const FixedMatrix* matrix);

}  // namespace iw
