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

#include <cstdint>

#include "Core/Db/ElementTypes.h"
#include "Core/Object/Object.h"

namespace iw {

class DocumentContext;
class Element;
class ElemList;
class MList;
class Path;

class DBIF {
public:
    explicit DBIF(DocumentContext* document);
    ~DBIF();
    DBIF(const DBIF&) = delete;
    DBIF& operator=(const DBIF&) = delete;

    DocumentContext* GetDocument() const { return document_; }
    // The object stack: what is being filled.
    MList* GetStack() const { return stack_.get(); }
    // A new empty path (not yet in a container).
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

private:
    struct Pending {
        bool active = false;
        bool curve = false;
        FixedPoint c1{}, c2{}, end{};
    };
    void WritePending();
    void EndOpenPath();

    DocumentContext* document_;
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
