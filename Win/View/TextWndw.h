#pragma once
// TextWndw: the text editor window's model, the modal text dialog. While it
// is open the document's "ModalTextDialog" holds it, and the document's
// colour, fill and stroke commands, and its undo and redo, go to the
// window's private working copy of the text instead of to the page: to the
// copy's selected range, or, without a selection, to the typing attributes
// ("TextAttrsCur"). The copy keeps its own undo ring of ten steps above the
// text as opened. OK commits the copy to the container as one undoable
// command; Cancel drops it.
//
// This is the model the colour builders, the attribute builders and the undo
// commands talk to; its dialog (TextWindowAide, class 415, dialog 30300)
// shows the copy in the rich-text control and mirrors every edit of the
// control into the copy before the control performs it.

#include <cstdint>
#include <string>
#include <vector>

#include "Win/Framework/DocPanel.h"

namespace iw {

class DocMan;
class Element;
class MName;
class PropLst;
class TString;
class VDict;

class TextWindowAide;

class TextWndw : public DocPanel {
    IW_OBJECT_CLASS(TextWndw, classid::kTextWndw)
public:
    TextWndw() = default;
    ~TextWndw() override;

    // Opens the text of the container (or a text without one) in the
    // document: the working copy starts as a clone of the text with its
    // selection, and the window becomes the document's "ModalTextDialog".
    // -108 for a text of more than 28000 characters (nothing opens).
    void Open(DocMan* document, TString* text, Element* container, Element* envelope);
    // With commit (OK), or once Apply changed the text, the container's text
    // is replaced by the working copy as one undoable command; then the
    // window forgets the texts and "ModalTextDialog" becomes null.
    void Close(bool commit);
    bool IsOpen() const { return source_.get() != nullptr; }

    // The working copy and its selection (positions of the text).
    TString* GetCurrentText() const;
    void GetSelection(int32_t* start, int32_t* length) const;
    // Moves the selection; typing after it starts a new undo step.
    void SetSelection(int32_t start, int32_t length);

    // A new undo step over the working copy (merge: consecutive typing stays
    // one step); the text to edit.
    TString* PushUndo(bool merge, int32_t start, int32_t length);
    void Undo();
    void Redo();

    // A colour dropped with its application kind (5 stroke, 6 fill, 7
    // both; 0 counts as 5): on the selected range's characters, else the
    // typing fill or stroke.
    void ApplyColor(Object* color, int16_t kind, MName* name);
    // kind 5: the value is a fill; kind 6: a colour, which becomes a basic
    // fill. On the selected range, else (kind 6 only) the typing fill.
    bool ApplyFill(Object* value, int16_t kind, MName* name);
    // A basic fill or basic stroke from the wells: on the selected range,
    // else merged into the typing attributes. Any other procedure changes
    // nothing and publishes "FillProc" ("StrokeProc") as "MultiValued".
    void SetFillOrStroke(Object* value, bool isFill, MName* name);
    // Applies the attribute set the kind's producer makes from the value
    // (kind 12: this window's pending attributes) to the selected range, or
    // merges it into "TextAttrsCur" without a selection.
    bool ApplyAttributes(Object* producer, int32_t kind, MName* name);
    // The attributes of kind 12 for a run: with range kerning pending, the
    // run's kerning (to 0.0001) plus the pending amount; with a pending
    // size, style or family and no font, the run's font rebuilt with the
    // change; otherwise a clone of the pending set (the run's own tags when
    // nothing is pending).
    VDict* MakeAttributes(VDict* runTags, Object* composer);
    // A text style on whole paragraphs: those of the selection, or, for a
    // position outside it, the position's paragraph ("ApplyStylesByParagraph")
    // or the whole text; position -1 is the selection. Anything else than a
    // text style beeps and changes nothing.
    void ApplyStyle(PropLst* style, int32_t position);

    // --- Editing from the control (positions of the text)
    // Replaces [position, position + replaced) by the characters (13 a
    // paragraph end) with the typing attributes: those of the character
    // before, with "TextAttrsCur" merged in; merge makes consecutive typing
    // one undo step. -108 past 28000 characters (nothing changes). A
    // paragraph end typed at a paragraph's end gives the new paragraph the
    // next style of its style: true then (the control must show the text
    // again).
    bool InsertChars(int32_t position, int32_t replaced, const std::u16string& chars, bool merge = true);
    // Removes count characters from position (one undo step with typing).
    void DeleteText(int32_t position, int32_t count);
    // Applies a callback or a kind's producer to the selection (or the
    // typing attributes), as the document's attribute commands do.
    void ApplyAttrCallback(Object* value, int32_t kind, VDict* (*callback)(VDict*, Object*), MName* name);
    // Copy: the selected range in an unlinked copy of the container goes to
    // the clipboard (false without a container: the control copies its
    // plain text). Paste: the texts of the clipboard's text containers,
    // joined, replace the selection; -108 (reported) past 28000 characters;
    // false when the clipboard holds no text container.
    bool Copy();
    bool Paste();
    // Case changes of the selection, else of the whole text.
    void TransformText(int32_t kind, MName* name);
    // Apply: commits the copy and keeps the window open; Cancel then
    // returns the text to its state at opening.
    void ApplyNow();
    // Shows the copy again in the control with the selection.
    void Redisplay();
    // Publishes the attributes of the selection as "TextAttrsCur", with
    // "FillProc" and "StrokeProc".
    void ShowSelectionAttributes();
    // The attributes of the run at the position, or "TextAttrsCur" in an
    // empty text (retained by the caller).
    VDict* GetAttributesAt(int32_t position) const;
    Element* GetContainer() const { return container_.get(); }
    DocMan* GetDocument() const { return document_; }
    int16_t UndoIndex() const { return undoIndex_; }

    int32_t GetAideClassId() override;
    Object* CreateAide() override;
    TextWindowAide* GetWindowAide() const;

private:
    struct UndoRecord {
        OPtr<TString> text;
        int32_t start = 0;
        int32_t end = 0;
        bool merge = false;
    };
    void ReleaseTexts();
    // Replaces the container's text by the working copy (cancel: by the text
    // as opened) through one command.
    void CommitText(bool cancel, bool keepOpen);

    DocMan* document_ = nullptr;  // not retained: the window closes with it
    OPtr<Element> container_;
    OPtr<Element> envelope_;
    OPtr<TString> source_;
    std::vector<UndoRecord> records_;
    int16_t undoIndex_ = 0;
    int16_t lastIndex_ = 0;
    int32_t selectionStart_ = 0;
    int32_t selectionLength_ = 0;
    bool changed_ = false;
};

// -108 when memory runs out.
TextWndw* NewTextWndw();

// Installs the window's handling of the colour builders' and the undo
// commands' requests while a "ModalTextDialog" is open (done on Open).
void InstallTextWndwHooks();

}  // namespace iw
