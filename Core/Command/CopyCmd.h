#pragma once
// CopyCmd: the copy command. It changes nothing in the document: its
// initialisation builds a separate clipboard document (a new document header
// with its own block) holding copies of the chosen elements in page space,
// each on the clipboard layer named like its source's layer (elements
// without a layer go to the nameless default layer), their own fill and
// stroke using the block's copies of their named colours (the block's
// colour list holds only those); its Do hands that
// document to the clipboard manager. Copies are done at once and never
// pushed on the undo stack.

#include <cstdint>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class MList;
class PasteBd;

class CopyCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(CopyCmd, classid::kCopyCmd)
    IW_CLONEABLE(CopyCmd)
public:
    CopyCmd() = default;
    ~CopyCmd() override;

    // Class id, document, name; the element list copied into a new
    // clipboard document; the clipboard manager, the data types (null: the
    // preferred order) and the selection object kept for Do. On failure the
    // half-built document is released and the error passed on.
    void Init(int32_t classId, DocMan* document, MName* name, MList* elements, Object* selection,
              PasteBd* service, MList* types);
    using ShowCaseCmd::Init;

    // Hands the clipboard document to the clipboard manager.
    void Do() override;

    Object* GetClipboardDocument() const { return clipboard_.get(); }
    MList* GetElements() const { return elements_.get(); }
    PasteBd* GetService() const { return service_; }

protected:
    CopyCmd(const CopyCmd& other) = default;
    void SwapMembers(Object& other) override;

private:
    OPtr<Object> clipboard_;
    PasteBd* service_ = nullptr;  // the application's board outlives commands
    OPtr<MList> types_;
    OPtr<Object> selection_;
    OPtr<MList> elements_;
};

// A CopyCmd (class id 85) for the elements; -108 when memory runs out.
CopyCmd* NewCopyCmd(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service,
                    MList* types);

}  // namespace iw
