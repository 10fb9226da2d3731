#pragma once
// CAttrCmd: the copy-attributes command. It copies like CopyCmd (the
// selection goes into a new clipboard document that Do hands to the
// clipboard manager) and, in addition, hands the first copied element's
// fill, stroke and halftone to the clipboard manager's attribute record,
// which a later paste of attributes applies. Like every copy it changes
// nothing in the document and is never pushed on the undo stack.

#include <cstdint>

#include "Core/Command/CopyCmd.h"

namespace iw {

class MList;
class MName;
class PasteBd;

inline constexpr int32_t kCAttrCmdClass = 60;

class CAttrCmd : public CopyCmd {
    IW_OBJECT_CLASS(CAttrCmd, kCAttrCmdClass)
    IW_CLONEABLE(CAttrCmd)
public:
    CAttrCmd() = default;
    ~CAttrCmd() override;

    // CopyCmd's arguments. After the copy, the first copied element (a clip
    // group's clipping path; an envelope's undistorted contents moved to
    // where the envelope is) gives the attribute record when it has a fill
    // or a stroke.
    static CAttrCmd* Create(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service,
                            MList* types);
    void Init(DocMan* document, MName* name, MList* elements, Object* selection, PasteBd* service, MList* types);
    using CopyCmd::Init;

protected:
    CAttrCmd(const CAttrCmd& other) = default;
};

// The copy-attributes builder: copies the list (the selection when null)
// as CopySelection does, through a CAttrCmd run at once. A text range is
// copied as a clone of its block holding the range; a text caret copies
// nothing; nothing selected copies nothing.
void CopyAttributes(DocMan* document, MName* name, PasteBd* service, MList* formats, MList* list);

}  // namespace iw
