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

class VDict;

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

    // When set, the straight quotes of the inserted text become typographic
    // quotes each time it goes in (do and redo; undo puts back what was
    // there, unconverted).
    void SetSmartQuotes(bool on) { smartQuotes_ = on; }
    bool GetSmartQuotes() const { return smartQuotes_; }
    int32_t GetKerningBefore() const { return kerningBefore_; }
    int32_t GetKerningAtEnd() const { return kerningAtEnd_; }
    // The replacement step shared with the typing command: removedLength
    // characters at position replaced by newText (null: deleted), its
    // quotes converted when the smart-quotes byte is set, the text's
    // change recorded (start, removed, inserted) and its dependents told.
    void ApplyReplace(Object* text, Object* newText, int32_t position, int32_t removedLength, int32_t insertedLength);

protected:
    void Exchange(bool forward);
    // After the forward exchange put the inserted text in (nothing here).
    virtual void AfterInsert() {}
    // Sets the text's selection when the document's element selection is
    // empty or shows only this text; otherwise (another story is being
    // edited) the text's selection is cleared.
    void ShowTextSelection(int32_t start, int32_t length);

    // The block typed into when its frame follows its text: its width and
    // height before the command, given back by Undo (a block emptied again
    // keeps the width it had, as composing an empty line does not shrink it).
    void KeepBlockFrame(Object* block);
    void RestoreBlockFrame();

    OPtr<Object> text_;
    OPtr<Object> frameBlock_;
    Fixed frameWidth_ = 0;
    Fixed frameHeight_ = 0;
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

    // Typing of count characters with the tag set at the text's selection:
    // the inserted text is made from them. A paragraph end typed at the end
    // of a paragraph whose style names a next style gives the new paragraph
    // that style. container: the block typed into (may be null).
    static TextTypeCmd* CreateTyping(DocMan* document, MName* name, Object* text, VDict* tags,
                                     const char16_t* chars, int32_t count, Object* container);

    // Folds this command into top, a typing command of the same text, when
    // it continues where top's insertion ends: typing after typing, one
    // removed character (Backspace) after typing or after Backspaces. A
    // command that both removes and inserts never merges, nor does a
    // removal of other than one character. The change is made here and
    // this command is discarded.
    bool Merge(Command* top) override;

    void GetParts(Object** removed, Object** inserted, int32_t* start) const;
    void SetParts(Object* removed, Object* inserted, int32_t start);

protected:
    void AfterInsert() override;

private:
    void Absorb(TextTypeCmd* top);
    // A Return at a paragraph's end: the next style for the new paragraph,
    // which starts at this offset of the inserted text.
    OPtr<VDict> nextStyleSet_;
    OPtr<Object> nextStyleName_;
    int32_t nextStyleOffset_ = 0;
    friend Command* NewDeleteCmd(DocMan* document, MName* name, Object* text);
};

// The deletion of the text's selection (the editing state widens a caret to
// the character before it first): a typing command when it stays inside
// one paragraph, an element command on the text's copy when it takes a
// paragraph end (that one never merges). Null when there is no text or
// nothing to delete.
Command* NewDeleteCmd(DocMan* document, MName* name, Object* text);

// The concatenation of two plain texts (the form the fallback text
// operations use when typing commands merge).
Object* AppendTexts(Object* first, Object* second);

}  // namespace iw
