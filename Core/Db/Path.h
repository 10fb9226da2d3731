#pragma once
// Path: the element of every drawn outline, a sequence of Bezier points,
// open or closed, filled by the non-zero or the even-odd rule. Points are
// 28-byte records (ElementTypes.h) in the element array, whose capacity is
// the point count rounded up to a multiple of 4.
//
// The segment from point i to the next point j is the cubic (anchor i,
// out-handle i, in-handle j, anchor j); it is straight when both handles
// are retracted (equal to their anchors).
//
// The path keeps, besides its points, the box of its last geometric change
// (handed out once) and which end of an open path the pen continues; neither
// is stored. Automatic handles follow every point edit through
// RefreshAutoHandles and RefreshAutoHandlesAround (PathEdit.cpp).

#include <cstdint>

#include "Core/Db/Figure.h"

namespace iw {

inline constexpr int16_t kMaxPathPoints = 32000;

// The path flags word.
inline constexpr uint16_t kPathClosed = 0x1;
inline constexpr uint16_t kPathEvenOdd = 0x2;
inline constexpr uint16_t kPathFillOpen = 0x4;  // filled although open

// Handle modes of new points made by tools (automatic) and set explicitly
// (fixed).
inline constexpr uint8_t kHandlesAutomatic = 0x1B;
inline constexpr uint8_t kHandlesFixed = 0x09;
// Handle modes: out-handle in bits 0-2, in-handle in bits 3-5.
inline constexpr uint8_t kHandleModeNone = 0;
inline constexpr uint8_t kHandleModeFixed = 1;
inline constexpr uint8_t kHandleModeAuto = 3;

// The kind code of the path's inspector page.
inline constexpr int32_t kPathEdKind = 314;
// Tags answered by paths: whether no point or every point is selected, and
// how many are.
inline constexpr TagId kPathWhollySelectedTag = 18034;
inline constexpr TagId kPathSelectedCountTag = 18035;

class Filer;
struct RecordRun;
struct ListedObject;
class Group;
class List;

// A transform handed to the automatic-handle engine: points from index
// first on move by the selected matrix when selected, else by the other.
struct PointEditXform {
    FixedMatrix unselected;
    FixedMatrix selected;
    int16_t first = 0;
};

// Segment marks of points: 0x80 on the start point of a selected segment,
// 0x40 on its end point; 0x20 a point made for the run-time display;
// 0x01 and 0x02 display marks (drawn, to redraw).
inline constexpr uint8_t kPointSegStart = 0x80;
inline constexpr uint8_t kPointSegEnd = 0x40;
inline constexpr uint8_t kPointNew = 0x20;

class Path : public Figure {
    IW_OBJECT_CLASS(Path, classid::kPath)
    IW_CLONEABLE(Path)
public:
    Path() = default;

    size_t GetElemSize() const override { return sizeof(PathPoint); }
    // The inspector page of paths.
    int32_t GetEditorKind() override { return kPathEdKind; }
    // Tags 18034 and 18035; others as Figure.
    void GetTag(TagId id, TagValue* value) const override;
    // The copy's points lose display mark 0x01.
    Object* Clone() const override;
    // The figure's fields, the flags word and the point count; reading
    // refuses (4) a count outside 0..32000 or beyond the storage read.
    void FileFields(NoteableStream& stream) override;
    // The point records without their marks: point-count records from the
    // fourth generation on, the whole storage before.
    void FileElements(NoteableStream& stream) override;
    // The collecting pass's walk of a path (ReferenceListing.h): the
    // element's references; the figure's and the path's own fields and the
    // points hold none.
    static void ListFiledReferences(Fileable& object, NoteableStream& stream);
    // The records pass's write of a path (ReferenceListing.h): its element
    // count (the writer writes it, RegisterElemCountWriter), then the bytes
    // and references of FileFields and FileElements in the write pass, all
    // of it stored in one run when the points fit one block of them.
    static void WriteRecord(Fileable& object, Filer& filer, NoteableStream& stream);
    // The record writer to register: WriteRecord, or where the processor
    // has byte shuffles the same writer with the points encoded by them.
    static decltype(&WriteRecord) RecordWriterForProcessor();
    // Registers the run writers of the path's writers with its property
    // list's (Filer::RegisterRecordRunWriter); answers as that does.
    static bool RegisterRecordRunWriters();

    // Attaches the path (parent, list; without a list the fill and stroke
    // become its attributes), sets the flags (even-odd, closed when asked,
    // fill-open under the preference "FillOpenPaths") and reserves count
    // points, which it then holds.
    void SetupTrack(Object* fill, Object* stroke, Object* parent, bool closed, int16_t count, PropLst* list);

    uint16_t GetPathFlags() const { return pathFlags_; }
    void SetPathFlags(uint16_t flags) { pathFlags_ = flags; }
    // Reads (get) or writes the point-kind word: bit 0 closed, bit 2 filled
    // although open.
    void PointKindAccess(uint16_t* word, bool get);

    int16_t GetPointCount() override { return count_; }
    // Clamps an index beyond the end to the last point; nothing for an empty
    // path. Writing invalidates the boxes.
    void AccessPoint(int16_t index, PathPoint* point, bool get) override;
    // Inserts before index (count appends); error 23 beyond 32000 points.
    void InsertPoint(int16_t index, const PathPoint& point, bool recompute) override;
    void AppendPoint(const PathPoint& point);
    // Appends into room reserved before (Reserve), recomputing the new
    // point's automatic handles when asked; error 23 beyond 32000 points.
    void AppendPointFast(const PathPoint& point, bool recompute);
    // Appends the point with anchor and handles through the matrix (none:
    // as given) and recomputes its neighbourhood.
    void AppendPointXformed(const FixedMatrix* matrix, const PathPoint& point);
    // Clears the closed flag, sets the count and reserves that many points.
    void Reset(int16_t count);
    // The next index (0 past the end of a closed path, -1 of an open one)
    // and the previous one likewise.
    int16_t NextPointIndex(int16_t index) const;
    int16_t PrevPointIndex(int16_t index) const;

    // The box of the last geometric change: NoteChange widens it, and
    // TakeChangeBox hands it out once (false when empty), leaving it empty.
    void NoteChange(const FixedRect& box);
    bool TakeChangeBox(FixedRect* out);
    // Which end of an open path the pen continues: 0 the first point, else
    // the index of the last.
    int32_t GetContinuationEnd() const { return continuationEnd_; }
    void SetContinuationEnd(int32_t end) { continuationEnd_ = end; }
    void DeletePoint(int16_t index) override;
    void SetClosed(bool closed, bool recompute) override;
    bool IsClosed() override { return (pathFlags_ & kPathClosed) != 0; }
    bool IsEvenOdd() override { return (pathFlags_ & kPathEvenOdd) != 0; }
    void SetEvenOdd(bool on) override;
    // The "fill" attribute when the path is closed or fill-open, else none.
    Object* GetEffectiveFill() override;
    // Whether the outline does not cross itself.
    bool IsSimple() override { return IsSimpleOutline(); }
    bool IsRectangle() override;
    // The storage for n points: the capacity becomes n rounded up to a
    // multiple of 4 whenever that differs (it also shrinks); -108 when
    // memory runs out, the points kept.
    void ReservePoints(int16_t n);

    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    int32_t ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) override;

    int16_t CountSelectedPoints() override;
    // The first selected point after index (-1 starts at 0); -1 when none.
    int16_t NextSelectedPoint(int16_t index);
    bool IsWholeSelected() override;
    Element* CopyMinusSelectedPoints() override;
    void SelectAllPoints(bool selected);

    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    void GetPointProp(MName* name, int32_t index, FixedPoint* out) override;
    void SetPointProp(MName* name, int32_t index, Fixed x, Fixed y) override;

    PathPoint* Points() const { return ElemsAs<PathPoint>(); }

    // --- Automatic handles and point editing.
    // The record of point i with its automatic handles (and the transform)
    // applied; the path is not written.
    PathPoint EditPoint(int16_t i, int16_t prev, int16_t next, bool doIn, bool doOut,
                        const PointEditXform* xform) const;
    // The automatic handles of points first to last (wrapping past the end
    // of a closed path; first <= last on an open one), then of the
    // neighbours on each side whose handles follow them: the point before
    // and after, and a corner two steps away. Points with fixed or no
    // modes keep their handles.
    void RefreshAutoHandlesAround(int16_t first, int16_t last);
    // EditPoint on every point, both handles, in place.
    void RefreshAutoHandles();
    // Every point through EditPoint with the transform, stored.
    void RefreshAutoHandlesXformed(const PointEditXform* xform);
    // Sets the in-handle (in) or the out-handle of a point within the
    // constraint of its kind; the handle becomes fixed.
    void SetHandle(int16_t index, bool in, FixedPoint point);
    void MarkSelected(int16_t index, bool select);
    void SelectPoint(int16_t index, bool select);
    void SelectAll();
    void DeselectAll();
    // 254 when something was selected, else 255.
    int16_t DeselectAllReport();
    // Only point k selected; a negative k deselects all.
    void SelectOnly(int16_t k);
    void ClearSegmentMarks();
    bool HasMarkedSegment();
    // Writes the point whose 1-based index is in the low 12 bits of part.
    virtual void SetPointAt(int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out, int32_t part);
    // A new point of the kind on segment i at the spot nearest (x, y).
    virtual void SmoothPoint(int16_t segment, int16_t kind, Fixed x, Fixed y);
    // A point at (x, y) inserted at index and selected; the part code.
    int32_t InsertSimplePoint(int16_t index, int16_t kind, Fixed x, Fixed y, bool recompute);
    virtual void DeleteSelectedPoints();
    // Writes the point at the 1-based index in the low 12 bits of part,
    // recomputes the automatic handles around it and draws its two
    // segments into the environment (when given).
    virtual void MovePointTo(const PathPoint& point, int32_t part, DrawEnv* env);
    // Applies the transform to the selected points (matrix) and recomputes
    // every automatic handle.
    void TransformSelectedPoints(const FixedMatrix& matrix);

    // --- Walking and outline tests.
    // The cubic of segment i (from point i to the next one).
    void GetSegment(int16_t i, FixedPoint out[4]) const;
    // The segment from point a to point b: a's anchor and out-handle, b's
    // in-handle and anchor. 0 when either index lies outside the points
    // (the half of the valid one is still filled), 1 straight, 2 curved.
    int16_t GetSegment(int16_t a, int16_t b, FixedPoint out[4]) const;
    int16_t SegmentCount() const;
    bool IsSimpleOutline();
    FixedRect AnchorBox() const;
    // Hit test in path coordinates: the anchor (i + 1) inside the square
    // of the tolerance, else 0x1000000 + segment within the tolerance with
    // the parameter of the nearest curve point, else 0.
    int32_t HitTestLocal(FixedPoint p, Fixed tolerance, Fixed* t);

    // --- Restructuring.
    void ReverseDirection();
    // The points rotated so that point start comes first.
    void RotateStart(int16_t start);
    void RemoveDuplicatePoints();
    // Merges coinciding points joined by straight pieces, drops a closed
    // path's repeated start point and makes points whose handles lie in
    // line with the anchor curve points.
    void Cleanup();
    bool EndsMeet(Fixed distance);
    void CloseIfEndsMeet(Fixed distance) override;
    // Joins source into this path (mode 1-4); error 23 beyond 32000 points
    // with the path unchanged.
    void AppendPath(Path* source, int16_t mode, Fixed tolerance);
    // The end pairing 1-4 with the other open path, and its distance.
    int16_t NearestEnds(Path* other, Fixed* distance);
    // A list of new open paths cut at the selected points, or this path.
    Object* SplitAtSelection() override;
    // A list of new open paths without the selected points and segments.
    virtual List* SplitSubpaths();
    List* SplitAtMarkedSegments();
    int16_t NearestPointIndex(FixedPoint p);
    bool HasAnchorAt(FixedPoint p);
    bool CanContinue();
    // A new path like this one whose points begin at start.
    Path* CopyFromIndex(int16_t start);
    // The path as a new group (under its parent) of pieces that older
    // readers take: a closed path cut into count / 800 + 1 strips keeping
    // its fill, an open one into runs of at most 800 points keeping its
    // stroke. Retained for the caller.
    Group* SplitLongPath();
    // Keeps only the first n points.
    void TruncatePoints(int16_t n);

    // Asks the environment to draw the mark of point index at (x, y) in the
    // shape (0 corner, 1 connector, 2 curve point, 5 unselected point).
    virtual void CallPointCb(DrawEnv* env, int16_t index, int16_t shape, Fixed x, Fixed y);

    // --- Hit testing, part codes, dragging and partial transforms.
    // Pointer and tolerance are in the space the matrix maps the path into
    // (without a matrix: the page, through the element's own matrix).
    // -7 the lens centre, i + 1 an anchor, 0x1000000 + i an outline hit of
    // segment i (with the parameter of the nearest curve point), 0 nothing.
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    int32_t HitTestParam(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Fixed* t);
    // The selection test by mode (0 to 7). data points to the options word
    // (int32_t; null: 0); for the point click (modes 2 and 4) the pointer is
    // the rectangle's (x0, y1) corner. keep receives the "changed" flag.
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    // The location of a part (path coordinates); an outline code at the
    // parameter t.
    bool GetPartLocation(int32_t part, bool* found, FixedPoint* point) override;
    bool GetPartLocationAt(int32_t part, Fixed t, FixedPoint* point);
    // Draws the drag feedback of the part under the transform (the edit is
    // made on a copy).
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // The edit of a part code (handle codes 0x1000 to 0x4000, a selected
    // segment's reshape, the selected points) or of the whole path.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // The handle drag of a handle code under the matrix (path coordinates).
    void DragHandle(int32_t part, const FixedMatrix& matrix);
    // Every selected segment reshaped so that its point at the part code's
    // parameter follows the matrix; the other selected points move with it.
    void ReshapeSelectedSegments(int32_t part, const FixedMatrix& matrix);
    // Draws the selection (lens centre, outline, marks and handle lines) and
    // widens box (points) by the extent of what is shown.
    void CollectHandles(FixedRect* box, DrawEnv* env) override;
    // The marks drawn into the view's environment; a pass that takes them
    // off (DrawInfo::takingMarksOff) also takes off the handle lines left
    // drawn, so that the path's marks come off whole.
    void DrawSelectionMarks(FixedRect* box, DrawInfo& info) override;
    // The extent of the shown marks; whether any is shown.
    bool GetHighlightBox(FixedRect* box, DrawEnv* env) override;
    // To a sink that draws marks: the marks as CollectHandles draws them
    // (a clipping path inside its group); to any other sink the anchors in
    // page coordinates, each with its mark shape.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    // Records the marks that should be shown as drawn, without drawing.
    void NoteMarksDrawn();
    // The command's copy transformed (Element::TransformCopy); a copy whose
    // end points differ in selection is closed when its ends meet within
    // the tolerance. -7 moves the lens centre of the copy.
    Element* AssocTransformCopy(AssocCmd* command, int32_t part, const TransformRecord& transform, int32_t options,
                                Fixed tolerance);

    // --- What an edit changed.
    // The outline walk: moveto of point 0, then a lineto (both handles of
    // the segment retracted) or curveto per segment, and on a closed path
    // the segment back to point 0 and closepath. Each call says whether its
    // segment changed: always without a comparison; against the other
    // version of the path, the segments that differ from its segments (a
    // fill-open path walked as closed). With different point counts the
    // changed run lies between the first segments that differ from the
    // start and from the end, and wholeRedraw is set when either end found
    // none.
    struct CompareSink {
        virtual ~CompareSink() = default;
        virtual void MoveTo(Fixed x, Fixed y, bool changed) = 0;
        virtual void LineTo(Fixed x, Fixed y, bool changed) = 0;
        virtual void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, bool changed) = 0;
        virtual void ClosePath(bool changed) = 0;
    };
    struct OutlineComparison {
        Path* other = nullptr;
        int32_t wholeRedraw = 0;
    };
    void WalkOutline(const FixedMatrix* matrix, CompareSink& sink, OutlineComparison* compare = nullptr);
    // The walk against another version; countsDiffer is its wholeRedraw.
    void ComparisonWalk(const FixedMatrix* matrix, Path* other, CompareSink& sink, bool* countsDiffer);
    // The index (in this path) of the first segment, walking from the start
    // or from the end, that differs from the other path's segment met at
    // the same step, or -1 when the walk runs out of points or wraps round
    // first.
    int16_t FindDifferingSegment(const Path* other, bool fromStart) const;
    // The area to redraw after an edit from the other version (page
    // coordinates): the changed segments widened by the stroke, with the
    // whole outline when the fill depends on the whole shape (mode 2 and
    // up) and the other version's area added. Stored as the change box;
    // false when no box could be computed (no other path version, or a
    // brush stroke: the whole element is redrawn).
    bool ComputeChangeBox(Element* other, int16_t mode, FixedRect* out);
    // The stored change box once, else the element's box.
    void TakeChangeBox(int16_t mode, FixedRect* out);

    // --- The pen tool and the knife.
    struct PenClickResult {
        OPtr<Path> copy;        // the edited copy (none: nothing to do)
        int32_t part = 0;       // the part code to drag next
        FixedPoint continuation{};  // where the pen continues (path coordinates)
    };
    // The pen tool's click at (x, y) (page) on the path: a copy with the
    // click applied; false for a locked path or when nothing applies.
    bool PenClick(int16_t kind, Fixed x, Fixed y, Fixed tolerance, int32_t options, bool forcedNew,
                  PenClickResult* out);
    struct KnifeRecord {
        int16_t kind = 0;
        Fixed x = 0, y = 0, tolerance = 0;
        FixedPoint hit{};       // out: the point in path coordinates
        OPtr<Path> copy;        // out: the copy with the new point
        int32_t part = 0;       // out: flag and 1-based index of the new point
    };
    // The pen tools' click (PenClick under the tools' names): the point and
    // the reference in page coordinates. selectOnly picks an anchor without
    // continuing, closing or retracting. pickedExisting is set when an
    // existing point was picked; changed is clear when the pick was a point
    // other than an end of the open path (the click then only changes which
    // point is selected). The reference is the anchor the tracked part lies
    // next to: the neighbour of a new point, else the picked point. False
    // (out untouched) for a locked path or when nothing applies.
    struct PenTrackResult {
        OPtr<Path> copy;
        int32_t part = 0;
        FixedPoint reference{};
        bool pickedExisting = false;
        bool changed = true;
    };
    bool TrackPenClick(int16_t kind, FixedPoint point, Fixed tolerance, int32_t modifiers, bool selectOnly,
                       PenTrackResult* out);
    // Inserts a point of the pen kind at index with anchor and both handles
    // at (x, y), deselects every other point, selects it and answers its
    // part code (index + 1, with 0x3000 for kind 3, or 0x4000 when kind 3
    // goes in front of a non-empty path); error 23 beyond 32000 points.
    int32_t AddTrackPoint(int16_t index, int16_t kind, Fixed x, Fixed y);
    // A copy with all points deselected and a new selected point of the pen
    // kind on the segment within the tolerance of (x, y) (page), its part
    // code (0x3000 for kind 3, whose point is a corner) and the point; false
    // (nothing made) on a locked path or when no segment is near.
    bool InsertPointAtHit(int16_t kind, Fixed x, Fixed y, Fixed tolerance, OPtr<Path>* copy, int32_t* part,
                          FixedPoint* point);
    // The knife at a point: a copy with a point inserted on the hit segment.
    virtual bool SplitAt(KnifeRecord& record);
    // Whether the object is an open path.
    static bool IsOpenPath(Object* object);

    // --- Blend steps and traced-path clean-up (PathBlendStep.cpp)
    // The step between key paths a and b at fraction f (16.16): the smaller
    // point count, closed when both are, every coordinate moved f of the way,
    // kinds kept where both agree, the fill rule from a below 0.5 and from b
    // from 0.5 on, fill and stroke interpolated; the matrix places the points
    // and the fill. Retained once for the caller.
    static Path* NewBlendStep(Path* a, Path* b, Fixed f, const FixedMatrix* matrix);
    // The step path made once per interval, refilled by FillBlendStep.
    static Path* NewStepTemplate(Path* a, Path* b);
    static void FillBlendStep(Path* step, Path* a, Path* b, Fixed f, const FixedMatrix* matrix);
    // Straight edges within the tolerance of vertical (or within 4 points of
    // horizontal) made exactly so.
    static void StraightenNearAxis(Path* path, Fixed tolerance);
    // Every point (inside the rectangle when one is given) moved by the
    // distance along its left normal.
    static void OffsetPoints(Path* path, Fixed distance, const FixedRect* rect);
    // A closed even-odd path of the whole points 1 .. count - 1 of the block
    // of (x, y) pairs; retained for the caller.
    static Path* FromIntegerPoints(const int16_t* points, int32_t count, Object* parent);
    // The element's outline inset by the distance as a new element with the
    // element's attributes; the element is destroyed.
    static OPtr<Element> InsetElement(Element* element, Fixed distance);

protected:
    Path(const Path& other) = default;
    void SwapMembers(Object& other) override;

private:
    // The marks pass of the selection display: handle-line state kept in
    // marks 0x08 and 0x10 (drawn by exclusive-or when draw), point marks
    // drawn when draw, the extent of what is shown into box.
    // With off, every handle line drawn is taken off and none is shown.
    bool MarksPass(DrawEnv* env, FixedRect* box, bool draw, bool off = false);
    int32_t PointClick(int16_t mode, FixedPoint p, Fixed tolerance, const FixedMatrix& m, int32_t options,
                       bool* changed);
    void TransformWhole(const TransformRecord& transform, int32_t part, int32_t flags);
    // The write pass's transfer of the points from index first on (n in
    // all), in blocks of whole points.
    void WriteStoredPoints(NoteableStream& stream, int32_t first, int32_t n) const;
    // The record writer's parts (Path.cpp), each made with the point
    // encoder Encoder: the whole record; the whole record a part at a
    // time, where it does not take the quick way; the
    // fixed fields and the first firstBlock points into run; the same
    // through the filer's buffer when it has no room for them at once; the
    // blocks of points from first on.
    template <class Encoder>
    static void WriteRecordWith(Path& path, Filer& filer);
    // WriteRecordWith's quick way: writes the record and answers true when
    // both references take WriteObject's quick way and the record fits the
    // buffer's room at once, else writes nothing and answers false. The
    // record's met references are the filer's when kNoted, else [met,
    // metEnd) (a run writer's, not noted in the filer, whose edges are
    // recorded only when recordEdges, and whose steady is the run writer's:
    // RecordQuickWriter).
    template <class Encoder, bool kNoted>
    static bool WriteRecordQuickly(Path& path, Filer& filer, Object* const* met, Object* const* metEnd,
                                   bool recordEdges, bool steady);
    // For the run writers (Path.cpp, Filer::WriteRecordRun): the quick way
    // with the listing's met references of the record, and the record in
    // parts once it refused.
    template <class Encoder>
    static bool WriteRunRecordQuickly(Fileable& object, Filer& filer, Object* const* met, const ListedObject& entry,
                                      bool recordEdges, bool steady);
    template <class Encoder>
    static void WriteRunRecordInParts(Fileable& object, Filer& filer, NoteableStream& stream);
    template <class Encoder>
    void WriteRecordInParts(Filer& filer);
    template <class Encoder>
    void EncodeRun(uint8_t* run, int32_t firstBlock) const;
    template <class Encoder>
    void WriteRunThroughBuffer(Filer& filer, int32_t firstBlock) const;
    template <class Encoder>
    void WritePointBlocks(Filer& filer, int32_t first, int32_t n) const;
    // WriteRecord with the points encoded by byte shuffles.
    static void WriteRecordShuffled(Fileable& object, Filer& filer, NoteableStream& stream);
    // The run writers of a path's writer and its property list's
    // (Filer::RegisterRecordRunWriter), the path's writer inlined: with
    // the portable encoder, and with the shuffles.
    static size_t WriteRecordRun(Filer& filer, const RecordRun& run, size_t i);
    static size_t WriteRecordRunShuffled(Filer& filer, const RecordRun& run, size_t i);

    static constexpr FixedRect kEmptyChangeBox{kFixedOne, kFixedOne, -kFixedOne, -kFixedOne};

    uint16_t pathFlags_ = 0;
    int16_t count_ = 0;
    FixedRect changeBox_ = kEmptyChangeBox;
    int32_t continuationEnd_ = 0;
};

namespace path_detail {
// A stored point: the kind (u16), the handle modes (one byte), then the
// anchor, the in handle and the out handle (x, y each, 32 bits), every
// number most significant byte first.
inline constexpr int32_t kStoredPointBytes = 27;
// The stored form of k points, k * kStoredPointBytes bytes from out, as the
// registered record writer encodes them: where the processor has byte
// shuffles, two of them make a point; elsewhere EncodeStoredPointsPortable
// does.
void EncodeStoredPoints(const PathPoint* points, int32_t k, uint8_t* out);
// The same bytes, a field at a time (the field walk's encoding).
void EncodeStoredPointsPortable(const PathPoint* points, int32_t k, uint8_t* out);
// The fixed fields of a path's record, 16 bytes from out: the element's
// serial number (32 bits), then words: the element's flags and index in its
// parent, the figure's flatness and reserved word, the path's flags and
// point count, every number most significant byte first. As the registered
// record writer stores them (one byte shuffle where the processor has
// them), and a field at a time.
void EncodeFixedFields(uint32_t serial, const uint16_t (&words)[6], uint8_t* out);
void EncodeFixedFieldsPortable(uint32_t serial, const uint16_t (&words)[6], uint8_t* out);
}  // namespace path_detail

// A new empty path; -108 when memory runs out.
Path* NewPath();
// A point of the kind at (x, y) with retracted handles and fixed modes.
PathPoint MakeCornerPoint(Fixed x, Fixed y);
// A closed four-point path around the rectangle, or an open polyline.
Path* NewRectPath(const FixedRect& rect, Object* parent = nullptr);

}  // namespace iw
