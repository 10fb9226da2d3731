#pragma once
// The commands that change the document-wide resource lists of the block
// rather than elements: adding entries to a block list (AddColorsCmd),
// adding or replacing an arrowhead (AddArrowHeadCmd) and editing, adding or
// deleting one colour of the colour list (ColorCmd). They change the lists
// only through the document, which marks the changed list so that its
// panels refresh. Colour edits (command-name item 22) and colour-list
// additions (item 63) run as document-wide commands.

#include <cstdint>
#include <string>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class Color6;
class MList;

class AddColorsCmd : public Command {
    IW_OBJECT_CLASS(AddColorsCmd, classid::kAddColorsCmd)
public:
    AddColorsCmd() = default;
    ~AddColorsCmd() override;

    // Adds entries (one object or an MList of objects, kept in their order)
    // to the block list at index (negative: at the end).
    static AddColorsCmd* Create(DocMan* document, MName* name, MList* list, Object* entries, int32_t index);
    void Init(DocMan* document, MName* name, MList* list, Object* entries, int32_t index);
    using Command::Init;
    // A colour made current after Do; the one it replaced is current again
    // after Undo.
    void SetResultColor(Object* color) { resultColor_ = color; }

    void Do() override;
    void Undo() override;

private:
    void SwapResultColor();

    OPtr<MList> list_;
    OPtr<Object> entries_;
    OPtr<Object> resultColor_;
    int32_t index_ = -1;
};

class AddArrowHeadCmd : public Command {
    IW_OBJECT_CLASS(AddArrowHeadCmd, classid::kAddArrowHeadCmd)
public:
    AddArrowHeadCmd() = default;
    ~AddArrowHeadCmd() override;

    // Appends the arrowhead to the block's arrowheads, or with replaced puts
    // it in place of every occurrence of replaced. Without a document the
    // command has no owner and changes nothing.
    static AddArrowHeadCmd* Create(DocMan* document, MName* name, Object* arrowhead, Object* replaced);
    void Init(DocMan* document, MName* name, Object* arrowhead, Object* replaced);
    using Command::Init;

    void Do() override;
    void Undo() override;

private:
    OPtr<Object> arrowhead_;
    OPtr<Object> replaced_;
};

class ColorCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(ColorCmd, classid::kColorCmd)
public:
    ColorCmd() = default;
    ~ColorCmd() override;

    // Without oldColor newColor is added to the colour list; without
    // newColor oldColor is deleted; with both the contents of oldColor are
    // replaced by those of newColor (an edit: the colour object in the
    // list stays the same). (8, 100) when the new contents duplicate
    // another colour of the list.
    static ColorCmd* Create(DocMan* document, MName* name, Color6* oldColor, Color6* newColor);
    void Init(DocMan* document, MName* name, Color6* oldColor, Color6* newColor);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    Color6* GetA() const;
    Color6* GetB() const;
    int32_t GetIndex() const { return index_; }

private:
    void Toggle();
    void RenameTints();

    OPtr<Object> b_;
    OPtr<Object> a_;
    int32_t index_ = -1;
};

// Whether the name of a tint is an automatic one (a percentage followed by
// its base colour's name); the percentage when it is.
bool IsAutomaticTintName(const std::string& name);

}  // namespace iw
