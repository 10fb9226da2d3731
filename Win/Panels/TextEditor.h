#pragma once
// TextEditor (class 407): the text-processing base of the panels that walk
// the text of a document: the stories of the selection (groups walked
// into), or of the document's visible ordinary layers in page order from
// the current page when the selection holds none (locked ones left out
// while "SuperLocked" is on), the text being edited taken from its caret
// on and its text before the caret last; each block's text through
// ProcessText, which the subclass answers (0 stop here, 1 the block is done,
// 2 the same block again from the position); a range of the current block
// selected and shown in the document's view; the selection replaced as one
// undoable text edit.
//
// Texts reach the subclass as Windows-1252 bytes, one a character (a 13 at
// each paragraph end; characters the code page lacks as byte 1), so that
// positions are the text's own.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/MList.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class DocMan;
class List;
class TString;
class TextFormatter;

class TextEditor : public DocPanel {
    IW_OBJECT_CLASS(TextEditor, classid::kTextEditor)
public:
    TextEditor() = default;
    ~TextEditor() override;

    // Collects the text blocks of the current document's selection, or of
    // the whole document when the selection has none (all, or no
    // selection); false when there is no document or no text.
    virtual bool CollectText(bool first, bool all);
    // Processes blocks from the current one on; true when ProcessText
    // stopped on something, false when the walk ended.
    bool ProcessNext();
    virtual int32_t ProcessText() { return 1; }
    // Replaces the current text's selection (Windows-1252 bytes; empty
    // deletes it) as one undoable edit of the document.
    void ReplaceSelection(std::string_view text);
    // Selects the range of the current block: the block becomes the
    // document's selection and, with show, is edited in the view with the
    // range selected.
    void SelectText(int32_t start, int32_t length, bool show);
    // Forgets the walk.
    void ResetWalk();

private:
    // With the caret of the text being edited in the first block: a
    // selection is processed alone, a caret inside splits the block into
    // the text after it (first) and the text before it (last).
    void StartFromCaret();
public:

    TextFormatter* CurrentBlock() const;
    TString* CurrentText() const;
    // The current block's text as Windows-1252 bytes.
    std::string CurrentText8() const;
    int32_t Position() const { return position_; }
    void SetPosition(int32_t position) { position_ = position; }
    // Where the part of the current block's text being processed ends.
    int32_t End() const;
    // The walk covers the selection's blocks (else the whole document's).
    bool WalksSelection() const { return selectionOnly_; }
    bool Walking() const { return blocks_.get() != nullptr; }
    DocMan* WalkDocument() const { return document_; }
    int32_t BlockCount() const;

protected:
    OPtr<List> blocks_;
    int32_t index_ = 0;
    int32_t position_ = 0;
    int32_t end_ = -1;    // -1: to the end of the text
    int32_t wrap_ = 0;    // the caret the walk began at, processed up to last
    Object* lastSelected_ = nullptr;  // not retained; compared only
    bool selectionOnly_ = false;
    DocMan* document_ = nullptr;  // not retained: the walk ends when it closes
};

// The Windows-1252 byte of a character (1 for one the code page lacks), and
// the character of a byte.
char CharTo1252(char16_t c);
char16_t CharFrom1252(unsigned char c);

}  // namespace iw
