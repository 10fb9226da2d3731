#pragma once
// DuplicateCmd: puts copies of elements into the document, each at the end
// of the layer its source lies on, and selects them; undo takes them out
// again. A duplicate is never wrapped as a document-wide command, whatever
// its name.

#include <cstdint>

#include "Core/Other/ShowCaseCmd.h"

namespace iw {

class Element;
class MList;

class DuplicateCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(DuplicateCmd, classid::kDuplicateCmd)
public:
    DuplicateCmd() = default;
    ~DuplicateCmd() override;

    // Clones of the elements of list (each unlocked, moved by the transform
    // when one is given, its parent the layer of its source); 34 when the
    // moved copies would leave the document's bounds; -108 when memory runs
    // out.
    static DuplicateCmd* CreateClone(DocMan* document, MName* name, MList* list, const TransformRecord* transform);

    void Do() override;
    void Undo() override;
    MList* GetCopies() const { return copies_; }

private:
    MList* copies_ = nullptr;  // retained
};

}  // namespace iw
