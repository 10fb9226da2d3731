#pragma once
// Three small commands: locking or unlocking elements (LockCmd), giving a
// named object (a colour, layer or style) a name (NameItemCmd), and adding
// a guide line to a page (GuidesCmd).

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class List;
class MList;

class LockCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(LockCmd, classid::kLockCmd)
public:
    LockCmd() = default;
    ~LockCmd() override;

    // The elements of the list whose lock flag differs from lock; null when
    // there is none (nothing to run, nothing recorded).
    static LockCmd* Create(DocMan* document, MName* name, MList* list, bool lock);
    void Init(DocMan* document, MName* name, List* elements, bool lock);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;
    List* GetElements() const { return elements_.get(); }

private:
    OPtr<List> elements_;
    bool lock_ = true;
};

class NameItemCmd : public Command {
    IW_OBJECT_CLASS(NameItemCmd, classid::kNameItemCmd)
public:
    NameItemCmd() = default;
    ~NameItemCmd() override;

    // Gives item the name; each run exchanges the item's name with the one
    // stored, so two runs give the old name back. The document marks the
    // list holding the item changed.
    static NameItemCmd* Create(DocMan* document, MName* name, Object* item, Object* newName);
    void Init(DocMan* document, MName* name, Object* item, Object* newName);
    using Command::Init;

    void Do() override { Exchange(); }
    void Redo() override { Exchange(); }
    void Undo() override { Exchange(); }

private:
    void Exchange();

    OPtr<Object> item_;
    OPtr<Object> name_;
};

class GuidesCmd : public AssocCmd {
    IW_OBJECT_CLASS(GuidesCmd, classid::kGuidesCmd)
public:
    GuidesCmd() = default;
    ~GuidesCmd() override;

    // A new guide (guideIndex -1) at x (vertical) or y (horizontal) of the
    // guides group's page: a guide line spanning the page goes into the
    // group. Null for a new guide outside the page. With the combined index
    // of an existing guide of the page's guides element, the guide and its
    // figure move to the position; (-1, -1) or a position off the page
    // removes both. Null when that guide does not exist or would not
    // move. Both bands are redrawn.
    static GuidesCmd* Create(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y,
                             int32_t guideIndex, bool vertical);
    void Init(DocMan* document, MName* name, Element* guidesGroup, Fixed x, Fixed y, int32_t guideIndex,
              bool vertical);
    using AssocCmd::Init;

    void Do() override;
    void Undo() override;

    Fixed NewX() const { return newX_; }
    Fixed NewY() const { return newY_; }

private:
    void InvalidateBands();

    Fixed oldX_ = 0;
    Fixed oldY_ = 0;
    Fixed newX_ = 0;
    Fixed newY_ = 0;
    FixedRect page_{};
};

// Whether (x, y) is the position that removes a guide: (-1, -1).
bool IsGuideRemoval(Fixed x, Fixed y);
// Whether a new guide at (x, y) of a vertical or horizontal kind lies on
// the page rectangle; the position with the other coordinate dropped.
bool GuideInsidePage(const FixedRect& page, bool vertical, Fixed* x, Fixed* y);

}  // namespace iw
