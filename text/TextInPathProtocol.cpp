// Text inside a path answering for its path: the copy without selected
// points and the outline walk.

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "text/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTagIds.h"

namespace iw {

Element* TextInPath::CopyMinusSelectedPoints() {
    Element* path = GetPath();
    if (!path)
        return nullptr;
    OPtr<Element> rest(path->CopyMinusSelectedPoints());
    if (!rest)
        return nullptr;
    NewGuard<TextInPath> copy(static_cast<TextInPath*>(Clone()));
    PutTagObject(copy.get(), tag::kTextPath, rest.get());
    rest->SetParent(copy.get());
    copy->UpdateWrapShape();
    PutTagBool(copy.get(), tag::kRecompose, true);
    copy->InvalidateBBox();
    return copy.Hand();
}

void TextInPath::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    // Text along a path gives only its path's outline; text inside a path
    // its text first.
    if (!IsKindOf(classid::kTFOnPath))
        TextColumn::PathForAll(matrix, sink);
    Element* path = GetPath();
    if (!path || GetTagBool(this, tag::kBorderless))
        return;
    FixedMatrix m = BlockMatrix();
    if (matrix)
        MtxConcat(*matrix, m);
    path->PathForAll(&m, sink);
}

}  // namespace iw
