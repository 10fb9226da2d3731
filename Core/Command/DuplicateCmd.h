#pragma once
// DuplicateCmd: puts copies of elements into the document, each at the end
// of the layer its source lies on, and selects them; undo takes them out
// again. The copies are independent (fresh user words, unlocked, in page
// space). A duplicate records its offset in the document's transform
// memory, so that transform again repeats it. A duplicate is never wrapped
// as a document-wide command, whatever its name.

#include <cstdint>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class AssocCmd;
class Element;
class MList;

class DuplicateCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(DuplicateCmd, classid::kDuplicateCmd)
public:
    DuplicateCmd() = default;
    ~DuplicateCmd() override;

    // Copies of the elements of list moved by the transform (when one is
    // given), each on the nearest layer above its source; the transform
    // memory is reset to the transform. 34 when the moved copies would leave
    // the document's bounds; -108 when memory runs out.
    static DuplicateCmd* CreateClone(DocMan* document, MName* name, MList* list, const TransformRecord* transform);
    // The same for the duplicate command: a copy of an element placed by a
    // blend on a path is placed first; the companion is applied after and
    // reverted with it; the transform is folded into the transform memory
    // only while the document's transforms are not accumulating.
    static DuplicateCmd* CreateDuplicate(DocMan* document, MName* name, MList* list,
                                         const TransformRecord* transform, AssocCmd* companion);
    void Init(DocMan* document, MName* name, MList* list, const TransformRecord* transform, AssocCmd* companion,
              bool duplicate);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;
    // Nothing was copied (an empty selection, or nothing in it that
    // copies) and no companion edit was recorded.
    bool IsEmpty() const override;
    MList* GetCopies() const { return copies_.get(); }

private:
    OPtr<MList> copies_;
    OPtr<AssocCmd> companion_;
};

}  // namespace iw
