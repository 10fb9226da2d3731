#pragma once
// ShowCaseCmd: a command that remembers the selection and the document's
// transform memory (the accumulated and the last transformation, which the
// transform-again command repeats) from before it ran and for after it ran,
// so that Undo and Redo restore the selection and transform memory of that
// moment. It does not override Do, Redo or Undo: its subclasses call Show
// around their own work.
//
// A transform record is a FixedMatrix followed by a 16-bit kind word; a new
// command holds the identity record (flag word 13456, kind 0) until Init
// copies the document's.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Db/Command.h"

namespace iw {

class List;

class ShowCaseCmd : public Command {
    IW_OBJECT_CLASS(ShowCaseCmd, classid::kShowCaseCmd)
    IW_CLONEABLE(ShowCaseCmd)
public:
    ShowCaseCmd();
    ~ShowCaseCmd() override;

    // Command::Init; the document's transform memory into both the before
    // and the after records and its accumulate flag into both flags;
    // afterList from showObjects (an object that is not a list is wrapped
    // into a new list; null stays null).
    void Init(int32_t classId, DocMan* document, MName* name, Object* showObjects);
    using Command::Init;

    // Replaces afterList the same way as Init (null clears it).
    void SetShowList(Object* objects);
    // Replaces beforeList; anything that is not a list (null included) is
    // wrapped into a new list of its own.
    void SetBeforeList(Object* objects);
    // Replaces afterList by the list as it is.
    void SetAfterListRaw(List* list);
    List* GetBeforeList() const { return beforeList_.get(); }
    List* GetAfterList() const { return afterList_.get(); }

    // The selection step: captures the current selection as beforeList
    // and/or afterList, selects the old before or after list, and restores
    // the transform memory (from the after records when afterTransform is
    // set, else from the before records). A nested command only drops its
    // lists.
    void Show(bool captureBefore, bool captureAfter, bool selectBefore, bool selectAfter, bool afterTransform);
    // Selects list in the document, unless list and other hold the same
    // elements in the same order as the current selection: then the
    // selection is only marked stale.
    static void RestoreSelection(DocMan* document, List* list, List* other);

    // Folds the matrix into the document's transform memory (reset first
    // when asked) and copies the result into the after records; with
    // setAccumulate sets the after accumulate flag. Transform commands call
    // it after transforming.
    virtual void RecordTransform(const FixedMatrix& matrix, bool setAccumulate, bool reset);
    // The first performance on the typing path; nothing here.
    virtual void Apply() {}

    const TransformRecord& GetBeforeAccumulated() const { return beforeAccumulated_; }
    const TransformRecord& GetBeforeLast() const { return beforeLast_; }
    const TransformRecord& GetAfterAccumulated() const { return afterAccumulated_; }
    const TransformRecord& GetAfterLast() const { return afterLast_; }
    bool GetBeforeAccumulate() const { return beforeAccumulate_; }
    bool GetAfterAccumulate() const { return afterAccumulate_; }

protected:
    ShowCaseCmd(const ShowCaseCmd& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<List> beforeList_;
    OPtr<List> afterList_;
    TransformRecord beforeAccumulated_;
    TransformRecord beforeLast_;
    TransformRecord afterAccumulated_;
    TransformRecord afterLast_;
    bool beforeAccumulate_ = false;
    bool afterAccumulate_ = false;
};

}  // namespace iw
