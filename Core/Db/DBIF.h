#pragma once
// DBIF: the document-building interface through which importers and path
// operations create elements, keeping the containers being filled on an
// object stack. This is its path pen: begin a container (a composite path
// or a group), then moveto / lineto / curveto / close build paths into it,
// and end answers the container.
//
// Segments are kept pending one step, so that a final segment ending on
// the start of its path becomes the closing segment when the path closes.
// Each path goes into the container when it ends (a composite refuses a
// path that would take it over 32000 points: error 22).
//
// The stack operations work on the same stack: at most 64 entries, each
// retained while it is on the stack. They raise -29101 when the stack is
// full, -29102 when it holds fewer entries than asked for and -29103 when
// an entry is not of the kind asked for. An interface bound to a document
// header finds its block, colours, layers and dash patterns there.

#include <cstddef>
#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class DocumentContext;
class Element;
class ElemList;
class IWDocHeader;
class MList;
class Path;
class PropLst;
struct FixedMatrix;
struct FixedRect;

namespace dbiferr {
inline constexpr int32_t kStackFull = -29101;
inline constexpr int32_t kStackShallow = -29102;
inline constexpr int32_t kWrongKind = -29103;
inline constexpr int32_t kNamedMissing = -29104;
inline constexpr int32_t kNothingToFinish = -29106;
}  // namespace dbiferr

class DBIF;

// What the interface needs of the text code, which lies above this folder:
// linking one text block's flow on into the next (EndElem ending a block
// over a block) and the paragraph tab table of SetTabs. The text code
// installs them at start-up (InstallDBIFTextServices, text/DBIFText.h);
// without them a block over a block is linked to nothing and SetTabs
// leaves the tag set as it is.
struct DBIFTabEntry {
    uint16_t position = 0;  // thousandths of an inch
    int16_t kind = 0;
};
struct DBIFTextServices {
    void (*linkBlocks)(Object* previous, Object* next) = nullptr;
    Object* (*setTabs)(Object* tags, const DBIFTabEntry* entries, int32_t count) = nullptr;
};
void SetDBIFTextServices(const DBIFTextServices& services);
const DBIFTextServices& GetDBIFTextServices();

// The document that the plug-in callbacks work on, for AddPage on an
// interface without a document. The callback frame supplies it with the
// open plug-in command the page command runs in; until the frame is there
// no installer exists and that branch answers false.
using DBIFCallbackDocumentHook = IWDocHeader* (*)();

// The bounds of placed EPS bytes (the import code's bounding-box scanner,
// installed with the readers); false when none is found.
using DBIFEpsBoundsHook = bool (*)(const uint8_t* bytes, size_t count, FixedRect* box);
void SetDBIFEpsBoundsHook(DBIFEpsBoundsHook hook);

// The record of a placed graphic as the vector-import library hands it
// over: the bytes (their count and a 64-bit address), the translation, the
// height, the four matrix entries in the order a, c, b, d and whether the
// bytes are a bitmap.
struct DBIFPlaceRecord {
    uint32_t size = 0;
    uint32_t reserved = 0;
    uint64_t address = 0;
    Fixed tx = 0, ty = 0;
    Fixed height = 0;
    Fixed reserved2 = 0;
    Fixed m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    uint8_t bitmap = 0;
};

inline constexpr int32_t kDBIFStackCapacity = 64;

class DBIF {
public:
    explicit DBIF(DocumentContext* document);
    virtual ~DBIF();
    DBIF(const DBIF&) = delete;
    DBIF& operator=(const DBIF&) = delete;

    DocumentContext* GetDocument() const { return document_; }
    // The object stack: what is being filled.
    MList* GetStack() const { return stack_.get(); }
    // A new empty path with a copy of the default attribute list (the
    // document's, else the current document's), pushed; answered borrowed.
    Path* NewPath();
    void ClosePath(Path* path);

    // --- The pen
    void PenBegin(bool compound);
    void PenMoveTo(Fixed x, Fixed y);
    void PenLineTo(Fixed x, Fixed y);
    void PenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
    void PenClose();
    // The container built by PenBegin (null when nothing was begun). It
    // stays on the stack until the interface is destroyed: a caller that
    // keeps it retains it.
    Element* PenEnd();

    // The container at depth of the stack (0 the top), borrowed; null
    // beyond the stack or for an entry that is no element container.
    Element* PeekGroup(int16_t depth);

    // --- Elements (each pushes what it makes; "default attributes": a copy
    // of the document's attribute list)
    // An empty composite path with default attributes.
    void NewCompositePath();
    // A straight path of two points with automatic handles, default attributes.
    void NewLine(Fixed x1, Fixed y1, Fixed x2, Fixed y2);
    // A rectangle with corner values a and b; an ellipse in the rectangle.
    void NewRectangle(const FixedRect& rect, Fixed a, Fixed b);
    void NewEllipse(const FixedRect& rect);
    // An empty group, with the identity as its transform when asked.
    void NewGroup(bool transform);
    void NewGroupPlain() { NewGroup(false); }
    // The group on top and the path below it become a clip group (the path
    // its clipping path; a group with a transform goes in whole, else its
    // members move over); anything but a figure or composite path below
    // only pops the group.
    void MakeClipGroup();
    // A placed EPS in the rectangle, not in a container, default attributes.
    void NewPlacedEPS(const FixedRect& rect);
    // With a document only: a placed image of the document's black without
    // data, transparent when bit 0 of the flags is set.
    void NewPlacedImage(uint16_t flags, const FixedRect& rect);
    // A blend of the two elements on top (the first key below, the last on
    // top): they are popped and the blend pushed; -29103 without two.
    void NewBlend(int16_t steps, int16_t sel1, int16_t sel2, int32_t start, int32_t finish);
    void NewArrowhead();
    // With a document: the element's attribute list becomes a copy of the
    // block's.
    void ApplyDefaultAttrs(Element* element);

    // --- Paths (the path on top)
    // Appends a point record (kinds: 3 bits each); 23 when the path holds
    // 32000 points already.
    void PathAppendPoint(int16_t type, Fixed ax, Fixed ay, uint8_t inKind, Fixed ix, Fixed iy, uint8_t outKind,
                         Fixed ox, Fixed oy);
    // The same without recomputing neighbours, into room reserved with
    // PathReserve (the storage grows beyond it).
    void PathAppendPointFast(int16_t type, Fixed ax, Fixed ay, uint8_t inKind, Fixed ix, Fixed iy,
                             uint8_t outKind, Fixed ox, Fixed oy);
    // Room for n points; 23 for 32001 or more.
    void PathReserve(int32_t n);
    // Ends the path on top into the composite below (a path of one point or
    // none is dropped), then starts a new path at (x, y).
    void PathMoveTo(Fixed x, Fixed y);
    void PathLineTo(Fixed x, Fixed y);
    void PathCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
    // Closes the path; a last anchor on the first is merged into it, which
    // keeps the last point's incoming handle.
    void PathClose();
    // Reads (read) or writes point index; a read past the end reads the last.
    void PathAccessPoint(int16_t index, int16_t* type, FixedPoint* anchor, uint8_t* inKind, FixedPoint* in,
                         uint8_t* outKind, FixedPoint* out, bool read);
    // Flags 0-2 of the path on top (closed, even-odd, fill-open) with its
    // handles recomputed; each path of a composite with even-odd added.
    void SetPathFlags(uint16_t flags);
    void BeginCompositePath();
    // Ends the open path, cleans the composite on top (-29106 when it holds
    // no path) and puts a lone path in its place.
    void FinishPath();
    // Zero-length segments removed from the path or composite on top.
    void CleanPaths();
    void SetFlatness(int16_t value);

    // --- Transformations of the element (or procedure) on top
    void Transform(const FixedMatrix& matrix);
    void ApplyTransform(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty);
    void ApplyTransformFloat(float a, float b, float c, float d, float tx, float ty);

    // --- The document
    // Binds the document being built (not retained; it outlives the
    // interface). Without one the operations that need a block do nothing
    // or raise as they say.
    // The current page becomes the header's first page record.
    void SetDoc(IWDocHeader* header);
    IWDocHeader* GetDoc() const { return header_; }
    // The current page record (not retained: the page list owns it).
    Object* GetPage() const { return page_; }
    void SetPage(Object* page) { page_ = page; }
    // The document's property list; null without a document.
    PropLst* GetDocPropLst() const;
    Block* GetBlock() const;
    MList* GetDashPatterns() const;

    // --- The stack
    // Pushes the object (retained; null allowed); -29101 when 64 entries
    // are in use.
    void Push(Object* object);
    // Releases n top entries; -29102 when the stack runs empty (entries
    // already popped stay popped).
    void Pop(int16_t n = 1);
    // The entry at depth (0 the top), borrowed. A null entry is answered as
    // it is; an entry not of the class raises -29103 (asking for an element
    // also accepts a text element); -29102 beyond the stack.
    Object* Peek(int16_t depth, int32_t classId);
    Object* PeekFileable(int16_t depth, Object** out = nullptr);
    // Exchanges the top two entries; -29102 with fewer than two.
    void SwapTop();
    int16_t GetDepth(int16_t* out = nullptr) const;

    // Finishes the element on top: it goes into the group or layer below it
    // (the default layer when it is alone), at the end or at the front,
    // locked as asked, and is popped.
    void EndElem(bool atEnd, bool locked);
    // Makes the layer of that name the default layer, creating it first
    // (visible and foreground as given; an empty name gets a numbered one):
    // a background layer at the bottom, a foreground layer above the pages
    // layer when asked, else on top.
    void UseLayer(const char* name, bool foreground, bool abovePages, bool visible, bool locked);

    // --- Attributes and colours (each factory pushes what it makes)
    void NewBasicFill(uint16_t flags);
    // The miter limit is capped at 50 points.
    void NewBasicStroke(uint16_t flags, Fixed width, Fixed miterLimit, uint8_t join, uint8_t cap);
    void NewProcessColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k);
    // A tint without base colour yet: ApplyColor gives it one.
    void NewTint(uint16_t tint);
    // The document's black and white (nothing is pushed without them).
    void PushBlack();
    void PushWhite();
    // The colour on top becomes colour number index of the procedure below,
    // the base of the tint below, or the fill and stroke colour of the
    // element below; then it is popped.
    void ApplyColor(int16_t index);
    // The procedure on top (null: none) becomes the "fill" (the "stroke")
    // of the figure, collector or style below; a clip group passes it to its
    // clipping path, a text in a path its stroke to the path. Popped.
    void ApplyFill();
    void ApplyStroke();
    // The document's pattern of these dashes becomes the dash pattern of the
    // basic stroke on top, which stays there.
    void SetStrokeDash(Fixed phase, int16_t count, const Fixed* dashes);

    // --- More attributes (each factory pushes what it makes)
    // Both colours the document's white; the angle rounded to whole degrees.
    void NewTaperedFill(Fixed angle, int16_t taper);
    void NewRadialFill(int16_t a, Fixed centerX, Fixed centerY, int16_t b);
    void NewPatternFill(const uint8_t pattern[8]);
    void NewTiledFill(Fixed scaleX, Fixed scaleY, Fixed offsetX, Fixed offsetY, Fixed angle);
    // The group on top becomes the tile of the tiled fill below; popped.
    void SetTileContents();
    void NewHalftone(const char* screen, Fixed angle, int16_t frequency);
    // The halftone on top becomes the "halftone" of the element or style
    // below; popped.
    void ApplyHalftone();
    // The style on top becomes the parent of the attribute list of the
    // element below ("fill", "stroke" and "halftone" taken out); popped.
    void ApplyStyle();
    // The end arrowhead on top, the start one below (either null), the
    // stroke at depth 2: the document's shared forms become "arrow1" and
    // "arrow2". Two entries popped.
    void ApplyArrowheads();
    void SetArrowheadLineParams(uint8_t cap, uint8_t join, Fixed miterLimit, uint16_t flags);

    // --- More colours (each pushed)
    void NewCMYKColor(int32_t ignored, uint16_t c, uint16_t m, uint16_t y, uint16_t k, bool process);
    void NewRGBColor(uint16_t r, uint16_t g, uint16_t b);
    void NewSpotColorRGB(int16_t p1, uint16_t r, uint16_t g, uint16_t b, Fixed p2);
    // The first colour of that name in the document; -29104 without one.
    void PushColorNamed(const char* name);
    // The colour on top, named, merged into the colour list (an existing
    // colour of the name takes its values); popped.
    void AddNamedColor(const char* name);

    // --- Styles
    // A new style based on the named one (null: the default style); pushed.
    void NewStyle(const char* name, const char* basedOn);
    void PushStyleNamed(const char* name);

    // --- Layers and guides
    void ReverseTopLayers(int16_t a, int16_t b);
    void MoveLayerTo(Object* layer, int16_t index);
    // The figure (or group of figures) on top becomes a guide of the current
    // page; popped.
    void MakeGuide();
    // A guide across the current page at the offset; 0 without a page.
    int16_t AddGuide(bool horizontal, Fixed offset);

    // --- Document and pages
    void SetPaper(const char* name, bool flag);
    void SetUnits(int16_t code);
    void GetPageSize(FixedPoint* size, int16_t* kind, bool* landscape) const;
    void SetPageSize(Fixed width, Fixed height);
    void SetPageSizeKind(FixedPoint size, int16_t kind);
    void SetRulerOrigin(Fixed x, Fixed y);
    // The import on top gets a file descriptor of the file (or path).
    void SetImportFile(Object* file);
    void SetImportData(Object* data);

    // --- The virtual operations, in their slot order
    virtual void FillElemCMYK(Element* element, int16_t c, int16_t m, int16_t y, int16_t k);
    virtual void PasteInside(Element* contents, Element* clip);
    virtual void NoOperation(int32_t, int32_t, int32_t, int32_t, int32_t);
    virtual void MoveTopToPage(int16_t page);
    virtual void MoveNewToPage(int16_t page, int32_t* counts);
    virtual void CenterOn(Element* element, Element* reference);
    virtual void GetElemBounds(Element* element, Fixed* left, Fixed* top, Fixed* width, Fixed* height);
    virtual Element* GetLayerAndTop(Object** layer, Element** element);
    virtual void RemoveFirstPage();
    // available: the bytes that stand at the address.
    virtual void PlaceGraphic(const DBIFPlaceRecord& record, size_t available);
    virtual Object* SetTabs(Object* tags, const DBIFTabEntry* entries, int16_t count);
    virtual Object* ResetTabChars(Object* tags, int16_t count);
    virtual Object* SetParaIndents(Object* tags, int32_t a, int32_t b);
    virtual void AddColorToList();
    virtual bool AddPage(int32_t ignored, Fixed bleed, Fixed width, Fixed height, FixedRect* rect, bool strict);
    virtual void GetPageRect(int16_t page, FixedRect* out);
    virtual void SetTopTransparent();

private:
    void ApplyPaint(bool stroke);
    Block* DefaultAttrBlock() const;
    OPtr<Path> MakeLoosePath();
    Path* TopPath();
    // The path on top ended into the container below (more than one point)
    // or dropped; nothing when the top is no path.
    void EndOrDropTopPath();
    struct Pending {
        bool active = false;
        bool curve = false;
        FixedPoint c1{}, c2{}, end{};
    };
    void WritePending();
    void EndOpenPath();

    DocumentContext* document_;
    IWDocHeader* header_ = nullptr;
    Object* page_ = nullptr;
    OPtr<MList> stack_;
    OPtr<ElemList> container_;
    OPtr<Path> path_;
    Pending pending_;
    FixedPoint start_{};
};

// The free forms the importers call.
DBIF* DBIFCreate(DocumentContext* document);
void DBIFDestroy(DBIF* dbif);
void DBIFPenBegin(DBIF* dbif, bool compound);
void DBIFPenMoveTo(Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenLineTo(Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenClose(int32_t unused, DBIF* dbif);
Element* DBIFPenEnd(DBIF* dbif);

}  // namespace iw
