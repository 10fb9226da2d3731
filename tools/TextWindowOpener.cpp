// The text window as the text tool's other way of editing: the panel of the
// text editor window is shown and the clicked (or new) block's text opens
// in it. Installed with the tool services.

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/VDict.h"
#include "Win/View/TextWndw.h"
#include "text/composition/TString.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"
#include "tools/PointerTool.h"
#include "tools/TextTool.h"

namespace iw {

bool OpenTextInTextWindow(DocMan* document, Element* element) {
    if (!document || !element)
        return false;
    OPtr<Element> hold(element);
    VeltoPanel* panel = ShowAppPanel(kTextEditorPanel, true, true, true);
    if (!panel)
        return false;
    // The panel is the window's model once the window is built; until then
    // showing the panel is all there is to open.
    if (auto* window = ObjectCast<TextWndw>(panel); window && !window->IsOpen())
        window->Open(document, ObjectCast<TString>(GetTagObject(element, tag::kText)), element, nullptr);
    return true;
}

void InstallTextWindowOpener() {
    SetTextWindowOpener(&OpenTextInTextWindow);
}

}  // namespace iw
