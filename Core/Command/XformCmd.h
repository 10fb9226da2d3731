#pragma once
// XformCmd: the undoable transform of elements in place. It is an AssocCmd
// whose recorded pairs (each element and its transformed copy) exchange
// contents on Do and Undo, so the elements keep their identity. Around each
// exchange the document's watchers hear event 2 (before) and 3 (after) with
// the command. It also carries the transform centre shown by the transform
// panel before and after the command: Do stores the centre after as the
// document's snap reference, Undo the centre before (a centre of (0, 0)
// stores nothing).

#include <cstdint>

#include "Core/Db/AssocCmd.h"

namespace iw {

class XformCmd : public AssocCmd {
    IW_OBJECT_CLASS(XformCmd, classid::kXformCmd)
    IW_CLONEABLE(XformCmd)
public:
    XformCmd();
    ~XformCmd() override;

    // The command for the document with the transform record and the two
    // centres (null: none, kept as (0, 0)); -108 when memory runs out.
    static XformCmd* Create(DocMan* document, MName* name, const TransformRecord& record,
                            const FixedPoint* centreBefore, const FixedPoint* centreAfter);
    void Init(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
              const FixedPoint* centreAfter);
    using AssocCmd::Init;

    // The completion step after the elements were transformed into the
    // command: the record keeps the transform mode they were given.
    void CompleteTransform(int32_t mode) { mode_ = mode; }

    const TransformRecord& GetRecord() const { return record_; }
    int32_t GetMode() const { return mode_; }
    FixedPoint GetCentreBefore() const { return centreBefore_; }
    FixedPoint GetCentreAfter() const { return centreAfter_; }

    void Do() override;
    void Undo() override;
    // The pairs exchanged between watcher events 2 and 3.
    void Apply() override;
    void Revert() override;

protected:
    XformCmd(const XformCmd& other);
    void SwapMembers(Object& other) override;

private:
    void StoreCentre(FixedPoint centre);
    // Text columns among the exchanged elements are queued for redraw; on
    // the way back a column whose paragraphs carry a pending layout is
    // marked to be composed again.
    void RefreshTextColumns(bool backward);

    TransformRecord record_;
    FixedPoint centreBefore_{0, 0};
    FixedPoint centreAfter_{0, 0};
    int32_t mode_ = 0;
};

// XformCmd::Create.
XformCmd* NewXformCmd(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
                      const FixedPoint* centreAfter);

}  // namespace iw
