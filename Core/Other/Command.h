#pragma once
// Command: the base of undoable document commands. A command knows its
// document and its name (the undo name and the context of its error
// reports) and answers Do, Redo and Undo.
//
// This is the part of the command that the element commands use; the
// command stack, the selection and the show-case bookkeeping come with the
// commands subsystem.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class MName;

class Command : public Object {
    IW_OBJECT_CLASS(Command, classid::kCommand)
public:
    Command() = default;

    // Records the document and the name.
    void Init(int32_t classId, DocMan* document, MName* name);
    using Object::Init;

    virtual void Do() {}
    virtual void Redo() { Do(); }
    virtual void Undo() {}

    DocMan* GetDocument() const { return document_; }
    MName* GetName() const { return name_.get(); }

private:
    DocMan* document_ = nullptr;
    OPtr<MName> name_;
};

}  // namespace iw
