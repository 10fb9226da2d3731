/*
 * Turns a colour from a colour well into a new entry of the current document's list, or new values
 * into an edit of an existing colour. Both paths work on a private copy of the colour handed in,
 * name it, wrap it in a command and give that to the document. Adding turns an ExceptionRec into
 * null, while modifying lets errors through to its caller.
 */
#include "Core/Command/ColorListBuilders.h"

#include <string>

#include "Core/Command/ColorCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ColorNaming.h"

namespace iw {

Color6* ColorWell::AddToColorList(Color6* color, const char* text, bool spot) {
    DocMan* doc = GetCurrentDocMan();
    MList* list = CurrentDocColorList();
    if (!doc || !list || !color)
        return nullptr;
    try {
        OPtr<UString> name(text ? NewUString(text) : MakeColorName(list, color, "", nullptr));
        // A name in use gets a counter: "Red" becomes "Red-1", or "Red-2" when that is taken too.
        if (name && FindColorByName(list, name.get()))
            name = MakeUniqueColorName(list, text ? std::string(text) : name->GetString());
        OPtr<Color6> copy(spot ? color->ToSpotCopy() : color->ToProcessCopy());
        if (!name || !copy)
            throw ExceptionRec(-108, 0);
        copy->SetName(name.get());
        OPtr<MList> one(NewMList());
        one->Append(copy.get());
        OPtr<AddColorsCmd> cmd(AddColorsCmd::Create(doc, CommandName(63), list, one.get(), -1));
        cmd->SetResultColor(copy.get());
        doc->DoCommand(cmd.get());
        return copy.get();
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

Command* BuildModifyColorCommand(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename) {
    (void)list, (void)allowRename;
    if (!document || !existing || !values)
        return nullptr;
    OPtr<Color6> clone(static_cast<Color6*>(values->Clone()));
    // ColorCmd replaces the contents of the existing colour, so the clone has to carry the
    // existing name for the edit to keep it. Naming the clone leaves the caller's values
    // untouched.
    clone->SetName(existing->GetName());
    return ColorCmd::Create(document, CommandName(22), existing, clone.get());
}

void ModifyDocumentColor(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename) {
    OPtr<Command> cmd(BuildModifyColorCommand(document, list, existing, values, allowRename));
    if (cmd)
        document->DoCommand(cmd.get());
}

}  // namespace iw
