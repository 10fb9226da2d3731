#pragma once
// TextEditCmd: the undoable replacement of one range of a text by another
// text (typing over a selection, pasting, replacing found text), and
// TextTypeCmd, the typing command that folds a continued run of typing into
// the command on top of the undo stack, so that a typing run is one undo
// step.
//
// The commands reach the text through the text operations (TextEditOps.h),
// which the text engine installs.

#include <cstdint>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class TextEditCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(TextEditCmd, classid::kTextEditCmd)
public:
    TextEditCmd() = default;
    ~TextEditCmd() override;

    // Replaces the text's selection by inserted (null: deletes it).
    static TextEditCmd* Create(DocMan* document, MName* name, Object* text, Object* inserted);
    void Init(int32_t classId, DocMan* document, MName* name, Object* text, Object* inserted);
    using ShowCaseCmd::Init;

    // The first run on the typing path; Redo runs it again.
    void Apply() override;
    void Do() override;
    void Redo() override { Apply(); }
    void Undo() override;

    Object* GetText() const { return text_.get(); }
    int32_t GetStart() const { return start_; }
    int32_t InsertedLength() const;
    int32_t RemovedLength() const;
    // The text's stored selection words before the command and after it,
    // put back by Undo and by Redo in place of the selection the command
    // sets: for a builder that selects a range only for the command.
    void KeepSelectionWords(const int16_t before[4], const int16_t after[4]);

protected:
    void Exchange(bool forward);

    OPtr<Object> text_;
    OPtr<Object> removed_;
    OPtr<Object> inserted_;
    int32_t start_ = 0;
    int32_t selectionBeforeStart_ = 0;
    int32_t selectionBeforeLength_ = 0;
    int32_t selectionAfterStart_ = 0;
    int32_t selectionAfterLength_ = 0;
    int32_t kerningBefore_ = 0;
    int32_t kerningAtEnd_ = 0;
    bool smartQuotes_ = false;
    bool keepsWords_ = false;
    int16_t wordsBefore_[4] = {};
    int16_t wordsAfter_[4] = {};
};

class TextTypeCmd : public TextEditCmd {
    IW_OBJECT_CLASS(TextTypeCmd, classid::kTextTypeCmd)
public:
    TextTypeCmd() = default;

    // Typing (inserted text) or deleting (inserted null) at the text's
    // selection.
    static TextTypeCmd* Create(DocMan* document, MName* name, Object* text, Object* inserted);

    // Folds this typing into top when top types into the same text and
    // this typing continues exactly where top's inserted text ends; the
    // typing is then performed here and this command is discarded.
    bool Merge(Command* top) override;
};

// The concatenation of two plain texts (the form the fallback text
// operations use when typing commands merge).
Object* AppendTexts(Object* first, Object* second);

}  // namespace iw
