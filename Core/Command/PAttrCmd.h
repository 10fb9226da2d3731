#pragma once
// PAttrCmd: the undoable paste of attributes. The attribute record the
// clipboard manager kept from the last attribute copy (fill, stroke,
// halftone, and the text attributes of the copied object) is given to every
// selected element: the members of selected groups, a clip group's
// clipping path for the clip group; text containers are not entered, they
// take the text attributes ("contents") on their selected text (the whole
// text without a selection; at a caret only the paragraph attributes of its
// paragraph) and, selected as a whole, the fill, stroke and halftone too.
// The colours and dash patterns of the clipboard document come into the
// document first. Each changed element's own fill, stroke and halftone are
// kept, and a text's edited copy is made once and exchanged with the text,
// so that Undo gives exactly those back and Redo reapplies without
// recomputing. When not one element could change, the command undoes
// itself and beeps.

#include <cstdint>
#include <map>

#include "Core/Db/ShowCaseCmd.h"
#include "Core/Object/MDict.h"

namespace iw {

class Element;
class List;
class MDict;
class MList;
class PasteBd;

inline constexpr int32_t kPAttrCmdClass = 283;

class PAttrCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(PAttrCmd, kPAttrCmdClass)
    IW_CLONEABLE(PAttrCmd)
public:
    PAttrCmd() = default;
    ~PAttrCmd() override;

    void Init(int32_t classId, DocMan* document, MName* name, MList* selection, Object* pasteboardDocument,
              PasteBd* board);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    // Gives the element the set's attributes (doing) or its saved ones back
    // (undoing); whether it changed.
    bool ApplyTo(Element* element, MDict* set, bool doing, DocMan* document);

    List* GetTargets() const { return targets_.get(); }
    List* GetAddedColors() const { return addedColors_.get(); }
    List* GetAddedDashPatterns() const { return addedDashes_.get(); }
    MDict* GetAttributeSet() const { return attributes_.get(); }

    // A value kept for undo: whether the element's own list held the
    // attribute, and its value.
    struct SavedValue {
        bool present = false;
        OPtr<Object> value;
    };
    struct SavedState {
        SavedValue fill, stroke, halftone;
        bool elementSaved = false;
    };

protected:
    PAttrCmd(const PAttrCmd& other) = default;
    void SwapMembers(Object& other) override;

private:
    void Run(bool doing);
    void AddRecorded();
    void RemoveRecorded();
    void Refresh();

    OPtr<List> targets_;
    OPtr<Object> sourceHeader_;
    OPtr<List> addedColors_;
    OPtr<List> addedDashes_;
    PasteBd* board_ = nullptr;  // the application's board outlives commands
    OPtr<MDict> attributes_;
    std::map<const Element*, SavedState> saved_;
    // The text attributes: each text container's prepared copy of its
    // text, exchanged with the text on every run.
    bool ApplyTextTo(Element* container, MDict* set, bool doing);
    std::map<const Element*, OPtr<Object>> savedTexts_;
    // Whether each text container had a caret or range (it was being
    // edited) on the first run: later runs take the element attributes or
    // leave them as that run did, whatever the text's selection is then.
    std::map<const Element*, bool> textSelected_;
};

// A PAttrCmd (class id 283) over the selection; -108 when memory runs out.
PAttrCmd* NewPAttrCmd(DocMan* document, MName* name, MList* selection, Object* pasteboardDocument, PasteBd* board);

// The paste-attributes builder: with an attribute record on the board (the
// application's when null), a PAttrCmd for the selection and the board's
// contents runs through the document. Failure only beeps.
void PasteAttributes(DocMan* document, MName* name, PasteBd* board);

}  // namespace iw
