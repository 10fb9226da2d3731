#pragma once
// ShowCaseCmd: a command that remembers the selection before it ran and
// the selection to show after it, with the document's transform memory at
// both moments; undo and redo restore the selection and the memory that
// belonged to that moment. Subclasses call Show around their own work.

#include <cstdint>

#include "Core/Db/ElementTypes.h"
#include "Core/Other/Command.h"

namespace iw {

class DocMan;
class List;
class MList;

class ShowCaseCmd : public Command {
    IW_OBJECT_CLASS(ShowCaseCmd, classid::kShowCaseCmd)
public:
    ShowCaseCmd() = default;
    ~ShowCaseCmd() override;

    // Command::Init, the document's transform memory copied into the before
    // and after records, and the show list (an object that is not a list is
    // wrapped into a new one).
    void Init(int32_t classId, DocMan* document, MName* name, Object* showObjects);
    using Command::Init;

    // Folds the matrix into the document's transform memory (reset first
    // when asked) and records the result as the after state.
    virtual void RecordTransform(const TransformRecord& transform, bool setAccumulate, bool reset);
    virtual void Apply() {}

    void SetShowList(Object* objects);
    void SetBeforeList(Object* objects);
    void SetAfterListRaw(List* list);
    List* GetBeforeList() const { return before_; }
    List* GetAfterList() const { return after_; }

    // The selection step: captures the current selection as the before or
    // after list, selects the old before or after list, and restores the
    // transform memory of the after (afterTransform) or before state.
    void Show(bool captureBefore, bool captureAfter, bool selectBefore, bool selectAfter, bool afterTransform);
    // Selects list, unless list and other hold the same elements in the same
    // order as the document's selection (then it is only marked stale).
    static void RestoreSelection(DocMan* document, List* list, List* other);

private:
    List* before_ = nullptr;  // retained
    List* after_ = nullptr;   // retained
    TransformRecord beforeAccumulated_;
    TransformRecord beforeLast_;
    TransformRecord afterAccumulated_;
    TransformRecord afterLast_;
    bool beforeAccumulate_ = false;
    bool afterAccumulate_ = false;
};

}  // namespace iw
