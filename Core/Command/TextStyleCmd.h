#pragma once
// TextStyleCmd: redefines or removes a named text style of the document,
// undoably. Every text that uses the style is restyled (the paragraphs of
// the style take the new values, or on removal the parent style, else the
// root text style), every style based on it follows the change of what it
// inherits, and styles whose next style was the removed one name its parent
// instead. Undo puts everything back, a removed style at its old place in
// the style list. The style object texts refer to stays the same object:
// redefining exchanges the definitions of the style and the edited copy.

#include <cstdint>
#include <vector>

#include "Core/Db/AssocCmd.h"

namespace iw {

class MList;
class PropLst;
class VDict;

class TextStyleCmd : public AssocCmd {
    IW_OBJECT_CLASS(TextStyleCmd, classid::kTextStyleCmd)
public:
    TextStyleCmd() = default;
    ~TextStyleCmd() override;

    // newStyle: the edited copy with the new definition, or null to remove
    // the style from the list.
    static TextStyleCmd* Create(DocMan* document, MName* name, PropLst* style, PropLst* newStyle, MList* list);
    void Init(DocMan* document, MName* name, PropLst* style, PropLst* newStyle, MList* list);
    using AssocCmd::Init;

    void Do() override;
    void Undo() override;

    PropLst* GetStyle() const { return style_.get(); }
    int16_t GetIndex() const { return index_; }

private:
    // One style's "TextStyle" set exchanged by Do and Undo.
    struct SetSwap {
        OPtr<PropLst> style;
        OPtr<VDict> before;
        OPtr<VDict> after;
    };
    void VisitLayers(VDict* oldSet, VDict* newSet);
    void VisitElement(Object* element, VDict* oldSet, VDict* newSet, int32_t depth);
    void RestyleChildren(PropLst* parent, VDict* oldSet, VDict* newSet, int32_t depth);
    void ApplySwaps(bool forward);

    OPtr<PropLst> style_;
    OPtr<PropLst> newStyle_;
    OPtr<MList> list_;
    int16_t index_ = -1;
    std::vector<SetSwap> swaps_;
};

// The two styles exchange their definitions (text attributes, names when
// they differ, parents when they differ); the document's text defaults
// follow when they name the first one.
void SwapStyleDefinitions(DocMan* document, PropLst* a, PropLst* b);

}  // namespace iw
