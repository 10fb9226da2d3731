#pragma once
// The on-screen managers a document view hands part of its screen work to
// (kept on the view's board under "OSMgr"). OnscreenMgr is the base with
// empty hooks; OnscreenTextMgr runs in-place text editing: it keeps the
// edited text and its chain of blocks, the text ruler and the areas to
// redraw, runs the view's idle timer every 700 milliseconds while attached,
// and ends editing cleanly when the selection moves elsewhere, deleting a
// text block that was created by a click and never typed into.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/TrackModifiers.h"

namespace iw {

class DocMan;
struct DrawInfo;
class Element;
class GrafView;
class List;
class MList;
class RectList;
class RulerPresenter;
class TextPresenter;
class TString;

namespace tag {
inline constexpr TagId kOsDirtyRects = 31185;
inline constexpr TagId kOsTextPresenter = 31193;
inline constexpr TagId kOsRulerPresenter = 31209;
}  // namespace tag

// TextEditingActive and SetTextEditingActive (set while a text manager is
// attached to a view) are the tracking flags' (TrackModifiers.h).

class OnscreenMgr : public VDict {
    IW_OBJECT_CLASS(OnscreenMgr, classid::kOnscreenMgr)
public:
    OnscreenMgr() = default;
    ~OnscreenMgr() override;

    virtual void InitManager(DocMan* document);
    // Attached, the manager follows the view's "Selection" (selector 8).
    virtual void AttachView(GrafView* view);
    virtual void DetachView(GrafView* view);
    void OnSelector8(Object* key, Object* value) override;
    virtual void SelectionChanged(MList* selection) { (void)selection; }
    virtual bool NeedsFeedback(GrafView*) { return false; }
    virtual void Idle() {}
    // Draws the editing state on top of the document in the view's
    // selection pass (nothing here).
    virtual void DrawEditing(DrawInfo& info) { (void)info; }
    // out tool: the tool proposed for the click, replaced when handled.
    virtual bool HandleClick(Object** tool, Fixed x, Fixed y);
    // Bulk tag puts are refused.
    bool PutTags(Object*) { return false; }

    DocMan* GetDocument() const { return document_.get(); }
    GrafView* GetView() const { return view_; }
    int16_t GetIdlePeriod() const { return idlePeriod_; }
    const FixedRect& GetEditBounds() const { return editBounds_; }

protected:
    OPtr<DocMan> document_;
    GrafView* view_ = nullptr;
    int16_t idlePeriod_ = 0;
    FixedRect editBounds_{32000 * kFixedOne, 32000 * kFixedOne, -32000 * kFixedOne, -32000 * kFixedOne};
    int16_t attachedPeriod_ = 0;
};

class OnscreenTextMgr : public OnscreenMgr {
    IW_OBJECT_CLASS(OnscreenTextMgr, classid::kOnscreenTextMgr)
public:
    OnscreenTextMgr();
    ~OnscreenTextMgr() override;

    void InitManager(DocMan* document) override;
    void AttachView(GrafView* view) override;
    // Attached, the text manager also follows "TextRulersVisible".
    void DetachView(GrafView* view) override;
    void OnSelector8(Object* key, Object* value) override;
    void SelectionChanged(MList* selection) override;
    bool NeedsFeedback(GrafView* view) override;
    void Idle() override;
    // The edited text with its selection and the caret (the editing state's
    // DrawSelection).
    void DrawEditing(DrawInfo& info) override;
    bool HandleClick(Object** tool, Fixed x, Fixed y) override;

    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    uint16_t TagState(TagId id) override;

    // Starts editing the element.
    void BeginEditing(Element* element);
    // A keyboard or menu code: 0 ends the edit of the current text, a
    // typed character goes into the text at the selection (TextAction).
    // Every other code goes to the editing state as a key with the current
    // modifiers: the arrows, Home and End move the caret, Backspace and
    // Delete delete, characters are typed.
    void TextCommand(int32_t code);
    // A key typed while the text is edited in place (the view's Key): as
    // TextCommand.
    void TypeKey(int32_t key) { TextCommand(key); }
    // An action code: a character typed into the edited text.
    void TextAction(int32_t code);
    // Select All while editing: the whole edited text becomes the selection
    // (of the text and of the editor); false when no text is edited.
    bool SelectWholeText();
    // The manager is let go (another tool takes over): what is buffered
    // goes in and the edited text loses its caret or range, so that the
    // block selected next is selected as a whole and does not start
    // editing again at the old caret.
    void FinishEditingOnRelease();

    TString* GetEditedText() const { return text_.get(); }
    List* GetEditedElements() const { return elements_.get(); }
    RulerPresenter* GetRuler() const { return ruler_.get(); }
    // The editing state (tag 31193) every key, character and idle tick
    // goes to while a text is attached.
    TextPresenter* GetPresenter() const;
    // A view key code as the editing state's key (0: not one of its keys).
    static int32_t PresenterKeyFor(int32_t code);
    RectList* GetDirtyRects() const { return dirty_.get(); }
    // The edit bounds for the view's pixel size: every edited element's
    // drawn bounds grown by 10 pixels left, 4 right, and the ruler's room
    // when "TextRulersVisible" is on.
    FixedRect ComputeEditBounds(Fixed pixel) const;
    bool RefreshEditBounds();

private:
    // The area the text ruler covers is drawn afresh (the ruler goes or
    // moves away).
    void EraseRuler();

    OPtr<TString> text_;
    OPtr<List> elements_;
    OPtr<RulerPresenter> ruler_;
    OPtr<Object> presenter_;
    OPtr<RectList> dirty_;
    int32_t selStart_ = 0;
    int32_t selLength_ = 0;
    int32_t idleTicks_ = 0;
};

// A new text manager for the document (count 0).
OnscreenTextMgr* NewOnscreenTextMgr(DocMan* document);

// The view's manager (its "OSMgr"): a text manager made and attached when
// none is there (another manager is released first); releasing clears
// "OSMgr", detaches and releases it.
OnscreenTextMgr* EnsureTextManager(GrafView* view);
void ReleaseOnscreenMgr(GrafView* view);
// How in-place editing ends for the editing commands and the transform
// builders: the given view's manager is released, or without a view (or
// with one that is not a document view) the manager of every document view
// of the document. Installed at start-up with the document views.
void EndOnscreenEditingInViews(DocMan* document, Object* view);
// The view's answer to a new selection: when the first selected element's
// text has a selection (a caret or a range) and the view has no manager, a
// text manager is made, attached, starts editing that element and takes the
// selection. Null when none was made.
OnscreenTextMgr* StartTextEditingFor(GrafView* view, MList* selection);
void InstallOnscreenEditingEnd();

}  // namespace iw
