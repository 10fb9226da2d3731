/*
 * Ties a document to a printer through one text entry, "winPrinter", in the property dictionary of
 * its header. Binding reads that text, looks the printer up, then rewrites or removes the entry
 * before the font-name list is built for the header. Dialogs, alerts and state checks go through
 * one set of hooks in the runtime state, and a null hook is skipped. The font layer reads the same
 * text through a function installed during static initialisation.
 */
#include "Core/Db/DocPrinter.h"

#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentWindow.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/AppShell.h"
#include "fonts/CIwPrinter.h"
#include "Core/Props/VeltoManager.h"
#include "platform/print.h"

namespace iw {

namespace docprinter_detail {

struct HookState : RuntimeState {
    DocPrinterHooks hooks;
};

Fileable* PropertiesOf(Object* header) {
    // The exact class test guards the static_cast below; any other object counts as having no
    // properties.
    if (!header || header->GetClassId() != classid::kIWDocHeader)
        return nullptr;
    Object* props = static_cast<IWDocHeader*>(header)->GetPropDict();
    return ObjectCast<Fileable>(props);
}

MName* PrinterKey() {
    return MNameIntern("winPrinter");
}

std::string CutAtComma(std::string_view name) {
    size_t comma = name.find(',');
    return std::string(comma == std::string_view::npos ? name : name.substr(0, comma));
}

std::string UpperCase(std::string text) {
    // Only the ASCII letters a to z change, whatever the locale; every other byte is kept.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool PlacingFile() {
    BlackBoard* app = GetAppBoard();
    if (!app)
        return false;
    return MStringIsYes(ObjectCast<MString>(app->Lookup(MNameIntern("WeArePlacingFile"))));
}

// Without the hook nothing is shown, and the binding goes on as if the user had been told.
void ShowMissingPrinter(const std::string& name) {
    if (auto alert = Runtime::Get().State<HookState>().hooks.missingPrinterAlert)
        alert(name);
}

// The font layer's printer of a document reads the document's stored
// printer text through this: a header, a document, or null for the
// current document.
std::string DocumentPrinterText(Object* document) {
    Object* header = document;
    if (!header) {
        // Null means the current document. An object that is neither a header nor a DocMan goes
        // through unchanged and yields an empty text, because PropertiesOf turns it away.
        header = DocumentHeaderOf(GetCurrentDocMan());
    } else if (header->GetClassId() != classid::kIWDocHeader) {
        if (auto* doc = ObjectCast<DocMan>(document))
            header = DocumentHeaderOf(doc);
    }
    return GetDocumentPrinterProperty(header);
}

// The initialiser runs for its side effect, so the hook is in place without a call at start-up;
// the constant itself is never read.
[[maybe_unused]] const bool kDocumentPrinterTextInstalled = [] {
    SetDocumentPrinterNameHook(&DocumentPrinterText);
    return true;
}();

}  // namespace docprinter_detail

void CheckDocumentFonts(DocMan* doc) {
    if (Block* block = doc ? doc->AccessBlock() : nullptr)
        block->CheckFonts();
}

bool PluginCallbackActive() {
    return CbkGetCurrentIndex() != 0;
}

void SetDocPrinterHooks(const DocPrinterHooks& hooks) {
    // Replaces the whole set: a member left null in the argument drops the hook installed before.
    Runtime::Get().State<docprinter_detail::HookState>().hooks = hooks;
}

const DocPrinterHooks& GetDocPrinterHooks() {
    return Runtime::Get().State<docprinter_detail::HookState>().hooks;
}

std::string GetDocumentPrinterProperty(Object* header) {
    Fileable* props = docprinter_detail::PropertiesOf(header);
    Object* value = props ? props->Lookup(docprinter_detail::PrinterKey()) : nullptr;
    // The entry may hold either string class, so both are tried; anything else reads as empty.
    if (const auto* u = ObjectCast<UString>(value))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(value))
        return m->GetString();
    return {};
}

bool GetDocumentPrinter(std::string* printer, Object* header) {
    const std::string found = ResolvePrinterQueue(GetDocumentPrinterProperty(header));
    if (printer)
        *printer = found;
    return !found.empty();
}

void SetDocumentPrinterName(std::string_view name, Object* header) {
    Fileable* props = docprinter_detail::PropertiesOf(header);
    if (!props)
        return;
    // For example "Office,LPT1:" is stored as "OFFICE".
    OPtr<MString> text(NewMString(docprinter_detail::UpperCase(docprinter_detail::CutAtComma(name))));
    props->Set(docprinter_detail::PrinterKey(), text.get());
}

int32_t BindDocumentPrinter(Object* header, IWScrollView* view, DocMan* viewDocument) {
    const DocPrinterHooks& hooks = GetDocPrinterHooks();
    const std::string stored = GetDocumentPrinterProperty(header);
    int32_t result = kPrinterFound;
    // Nothing is stored: the default printer is written into the header if there is one. The
    // answer is kPrinterDefaulted even when there is none, and the entry then stays absent.
    if (stored.empty()) {
        std::string def = plat::defaultPrinter();
        if (!def.empty())
            SetDocumentPrinterName(def, header);
        result = kPrinterDefaulted;
    } else if (std::string known = plat::findPrinter(stored); !known.empty()) {
        // The whole text is tried before the part ahead of the comma. On a match the name that was
        // found replaces the stored one, which also turns an old "name,port" entry into the name
        // alone.
        SetDocumentPrinterName(known, header);
    } else if (std::string cut = plat::findPrinter(docprinter_detail::CutAtComma(stored)); !cut.empty()) {
        SetDocumentPrinterName(cut, header);
    } else {
        // The entry goes before the dialog opens; removed afterwards, it would take a newly chosen
        // name with it. The alert can still name the printer because stored is a copy.
        if (Fileable* props = docprinter_detail::PropertiesOf(header))
            props->Remove(docprinter_detail::PrinterKey());
        bool plugin = hooks.pluginCallActive && hooks.pluginCallActive();
        if (!docprinter_detail::PlacingFile() && !plugin) {
            docprinter_detail::ShowMissingPrinter(docprinter_detail::CutAtComma(stored));
            if (hooks.choosePrinter && view)
                hooks.choosePrinter(viewDocument, view);
        }
        // Answered even when placing a file or a plug-in call kept the alert and the dialog away.
        result = kPrinterAsked;
    }
    // Comes last so that the list is built for the printer just settled, and is left out while a
    // link check runs.
    if (!(hooks.linkCheckRunning && hooks.linkCheckRunning()))
        BuildFontNameList(header);
    return result;
}

void CheckDocumentPrinter(Object* header) {
    // With a null view the choice dialog cannot open, though the missing-printer alert still can.
    if (header && header->GetClassId() == classid::kIWDocHeader)
        BindDocumentPrinter(header, nullptr);
}

Object* DocumentHeaderOf(DocMan* doc) {
    if (!doc)
        return nullptr;
    Object* document = doc->GetValue("Document");
    if (!document || document->GetClassId() != classid::kIWDoc)
        return nullptr;
    Object* root = static_cast<IWDoc*>(document)->GetRoot();
    return root && root->GetClassId() == classid::kIWDocHeader ? root : nullptr;
}

MList* RefreshFontsForDocument(DocMan* doc, bool check) {
    try {
        if (!doc)
            return nullptr;
        Object* header = DocumentHeaderOf(doc);
        if (!header)
            return nullptr;
        // Called after the printer changed: its fonts may differ even under
        // the same name.
        InvalidateFontNameList();
        BuildFontNameList(header);
        MList* windows = doc->GetWindowList();
        // The list has been rebuilt by now, so null from here on means only that no window
        // refreshed its fonts.
        if (!windows || windows->Count() == 0)
            return nullptr;
        Object* window = windows->At(0);
        if (!window || !window->IsKindOf(classid::kIWWindow))
            return nullptr;
        // Windows of class kIWWindow are document windows.
        if (!static_cast<DocumentWindow*>(window)->RefreshDocumentFonts(doc, check))
            return nullptr;
        return GetSharedFontNameList();
    } catch (const ExceptionRec&) {
        // An ExceptionRec raised by the rebuild or the refresh ends here as null, the same answer
        // as for a missing part.
        return nullptr;
    }
}

}  // namespace iw
