#include "Core/Db/DBIF.h"

#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"

namespace iw {

DBIF::DBIF(DocumentContext* document) : document_(document), stack_(NewMList(classid::kElement)) {}

DBIF::~DBIF() {
    stack_->RemoveAll();
}

Path* DBIF::NewPath() {
    CurrentDocContextScope scope(document_);
    Path* path = iw::NewPath();
    path->Attach(nullptr, nullptr);
    return path;
}

void DBIF::ClosePath(Path* path) {
    path->SetClosed(true, false);
}

void DBIF::PenBegin(bool compound) {
    CurrentDocContextScope scope(document_);
    ElemList* container = compound ? static_cast<ElemList*>(NewCompositePath()) : static_cast<ElemList*>(NewGroup());
    container_ = container;
    stack_->Append(container);
    pending_ = Pending{};
    path_.reset();
}

void DBIF::WritePending() {
    if (!pending_.active || !path_)
        return;
    const int16_t count = path_->GetPointCount();
    if (pending_.curve && count > 0) {
        PathPoint last;
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        last.out = pending_.c1;
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
    }
    PathPoint p = MakeCornerPoint(pending_.end.x, pending_.end.y);
    if (pending_.curve)
        p.in = pending_.c2;
    path_->AppendPoint(p);
    pending_.active = false;
}

void DBIF::EndOpenPath() {
    if (!path_)
        return;
    OPtr<Path> path = path_;
    path_.reset();
    if (container_)
        container_->InsertElem(path.get(), kAppendIndex);
}

void DBIF::PenMoveTo(Fixed x, Fixed y) {
    WritePending();
    EndOpenPath();
    path_ = NewPath();
    path_->AppendPoint(MakeCornerPoint(x, y));
    start_ = FixedPoint{x, y};
}

void DBIF::PenLineTo(Fixed x, Fixed y) {
    WritePending();
    pending_ = Pending{true, false, {}, {}, FixedPoint{x, y}};
}

void DBIF::PenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    WritePending();
    pending_ = Pending{true, true, FixedPoint{c1x, c1y}, FixedPoint{c2x, c2y}, FixedPoint{x, y}};
}

void DBIF::PenClose() {
    if (!path_)
        return;
    // A final segment that ends on the start closes the path: its curve
    // handle goes to the first point instead of a repeated point.
    if (pending_.active && pending_.end == start_ && path_->GetPointCount() > 1) {
        const int16_t count = path_->GetPointCount();
        PathPoint last, first;
        path_->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        path_->AccessPoint(0, &first, true);
        if (pending_.curve) {
            last.out = pending_.c1;
            first.in = pending_.c2;
            path_->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
            path_->AccessPoint(0, &first, false);
        }
        pending_.active = false;
    } else {
        WritePending();
    }
    ClosePath(path_.get());
    EndOpenPath();
}

Element* DBIF::PenEnd() {
    WritePending();
    EndOpenPath();
    // The container stays on the stack (alive) until the interface is
    // destroyed; a caller that keeps it retains it.
    Element* container = container_.get();
    container_.reset();
    return container;
}

DBIF* DBIFCreate(DocumentContext* document) {
    return new DBIF(document);
}

void DBIFDestroy(DBIF* dbif) {
    delete dbif;
}

void DBIFPenBegin(DBIF* dbif, bool compound) {
    dbif->PenBegin(compound);
}

void DBIFPenMoveTo(Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenMoveTo(x, y);
}

void DBIFPenLineTo(Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenLineTo(x, y);
}

void DBIFPenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, int32_t, DBIF* dbif) {
    dbif->PenCurveTo(c1x, c1y, c2x, c2y, x, y);
}

void DBIFPenClose(int32_t, DBIF* dbif) {
    dbif->PenClose();
}

Element* DBIFPenEnd(DBIF* dbif) {
    return dbif->PenEnd();
}

}  // namespace iw
