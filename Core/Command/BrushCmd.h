#pragma once
// BrushCmd: the one undoable step of every brush change. Its element
// exchanges (applying a brush stroke, replacing brushed elements by plain
// artwork, deleting elements) are those of an AssocCmd; its sub-commands add
// and remove brushes of the document's brush list and redefine a brush in
// place. Doing runs the exchanges, then the sub-commands in order; undoing
// runs the sub-commands backwards, then the exchanges.
//
// Failures: the builders raise -108 when memory runs out; the user
// operations at the end catch every ExceptionRec and then change nothing.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Object/ClassIds.h"

namespace iw {

class Brush;
class BrushList;
class DocMan;
class Element;
class MList;
class MName;

class BrushSubCommand {
public:
    virtual ~BrushSubCommand() = default;
    virtual void Do(DocMan* document) = 0;
    virtual void Redo(DocMan* document) { Do(document); }
    virtual void Undo(DocMan* document) = 0;
};

class BrushCmd : public AssocCmd {
    IW_OBJECT_CLASS(BrushCmd, classid::kBrushCmd)
    IW_CLONEABLE(BrushCmd)
public:
    BrushCmd() = default;
    ~BrushCmd() override;
    static BrushCmd* Create(DocMan* document, MName* name);

    // Appends the brush to the list when done (removes it when undone).
    void AddBrush(BrushList* list, Brush* brush);
    // The brush leaves the current brush list; the elements stroked with it
    // are released into plain artwork (release) or deleted, those inside an
    // envelope released either way; a document default stroke of the brush
    // is cleared.
    void RemoveBrush(Brush* brush, bool release);
    // The document's brush takes the new brush's name and tips (and the new
    // brush the old ones); every user is redrawn and regenerated.
    void ExchangeBrush(Brush* documentBrush, Brush* newBrush);
    // Every brushed element of the trees of the list is replaced by its
    // released form; the released top elements and the untouched ones are
    // shown after the command.
    void ReleaseBrushes(MList* elements);
    // A brush stroke of the brush and scale for every editable selected
    // element; with nothing selected and "EditsChangeDefaults" on, for the
    // document's default stroke.
    void ApplyBrushStroke(Brush* brush, Fixed scale);
    // A command done before everything else and undone after it (the
    // symbol command that makes a new brush's symbol from the selection);
    // its selection afterwards becomes this command's. A second call
    // replaces the first.
    void AttachCommand(Command* command);
    Command* GetAttached() const { return attached_.get(); }
    // What the element was released to (null when it was not).
    Element* FindReleased(Element* element) const;
    int32_t SubCommandCount() const { return static_cast<int32_t>(steps_.size()); }

    void Apply() override;
    void Revert() override;

protected:
    BrushCmd(const BrushCmd& other) = default;
    void SwapMembers(Object& other) override;

private:
    std::vector<std::shared_ptr<BrushSubCommand>> steps_;
    std::vector<std::pair<OPtr<Element>, OPtr<Element>>> released_;
    OPtr<Command> attached_;
    bool applied_ = false;
};

// The user operations; each is one undoable step named from string list
// 20100, done through the document; nothing happens on an error.
// Replaces every brushed element of the selection by plain artwork.
void ReleaseSelectedBrushes(DocMan* document);
// A copy of the brush under its copy name joins the list and is applied.
void DuplicateBrushAndApply(DocMan* document, Brush* brush, Fixed scale);
// The brush leaves the list; its users are released (release) or deleted.
void DeleteBrushCommand(DocMan* document, Brush* brush, bool release);
// The brush applied to the selection.
void ApplyBrush(DocMan* document, Brush* brush, Fixed scale);
// A brush made in the brush editing dialog joins the current list, with
// apply also as the selection's stroke at the scale ("New Brush").
void AddNewBrush(DocMan* document, Brush* brush, bool apply, Fixed scale);
// The same with the command that made the brush's symbol from the
// selection attached (may be null), so that the symbol enters the library
// with the brush and leaves it on undo.
void AddNewBrushWith(DocMan* document, Brush* brush, Command* symbolCommand);
// The edited clone of a listed brush ("Edit Brush"): with exchange it takes
// the brush's place and every user changes; otherwise it joins the list as
// another brush, under the copy name when it kept the brush's name. An
// unchanged clone does nothing.
void EditBrushCommand(DocMan* document, Brush* brush, Brush* clone, bool exchange);

}  // namespace iw
