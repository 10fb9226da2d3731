#include "Win/Shell/ClipboardSpecial.h"

#include <algorithm>
#include <cstring>

#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/UISettings.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/PasteBdAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace clipspecial_detail {

constexpr const char* kObjectProp = "_X_OBJECTPTR_X_";
constexpr const char* kCopySpecialPlace = "CopySpecial";
constexpr const char* kPasteSpecialPlace = "PasteSpecial";
constexpr int32_t kDataTypeList = 20120;
constexpr int32_t kCopyName = 49, kPasteName = 50;

MName* ListType(int32_t item) {
    const std::string name = LoadListString(kDataTypeList, item);
    return name.empty() ? nullptr : MNameIntern(name);
}

plat::WindowId FrameWindow() {
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    return frame && plat::isWindow(frame) ? frame : 0;
}

std::string ListText(plat::WindowId dialog, int32_t line) {
    const intptr_t length =
        plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(line), 0);
    if (length <= 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(line),
                      reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Item (description) of list 25364 with its "%s" replaced by item (name)
// of list 25382.
std::string Describe(const CopySpecialEntry& entry) {
    std::string text = LoadListString(kClipDescriptionList, entry.descriptionIndex);
    const std::string name = LoadListString(kClipShortNameList, entry.nameIndex);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Sets the app board's "DoingCopyPasteSpecial" for a scope; No again at its
// end, whatever the way out.
class SpecialScope {
public:
    SpecialScope() { Set(true); }
    ~SpecialScope() { Set(false); }
    SpecialScope(const SpecialScope&) = delete;
    SpecialScope& operator=(const SpecialScope&) = delete;

private:
    static void Set(bool on) {
        if (BlackBoard* board = GetAppBoard())
            board->Set(MNameIntern("DoingCopyPasteSpecial"), MStringFromBool(on));
    }
};

}  // namespace clipspecial_detail

int32_t ClipTypeIndex(MName* type) {
    using namespace clipspecial_detail;
    if (!type)
        return 0;
    const std::pair<MName*, int32_t> table[] = {
        {MNameIntern("DataTypeASCII"), 1}, {ListType(2), 2},  {ListType(1), 3},
        {ListType(3), 4},                  {ListType(4), 5},  {MNameIntern("DataTypeEPS"), 6},
        {MNameIntern("DataTypeRTF"), 11},  {MNameIntern("DataTypeIPTC"), 12},
        {ListType(7), 14},                 {MNameIntern("DataTypeKVX3"), 16},
        {MNameIntern("DataTypePNG"), 17},  {MNameIntern("DataTypeKVX4"), 18},
    };
    for (const auto& [name, index] : table)
        if (name == type)
            return index;
    return 13;
}

std::vector<CopySpecialEntry> CopySpecialEntries(MName* type) {
    const int32_t index = ClipTypeIndex(type);
    if (index == 0)
        return {};
    if (index == 5) {
        MName* eps = MNameIntern("DataTypeEPS");
        return {{type, 7, 6, 1, 0}, {type, 8, 7, 0, 0}, {type, 9, 2, 2, 0}, {eps, 10, 3, 2, 3}, {eps, 15, 4, 2, 4}};
    }
    const int16_t description = index == 6 ? 5 : index == 16 ? 8 : index == 18 ? 9 : 1;
    return {{type, static_cast<int16_t>(index), description, 0, 0}};
}

std::vector<MName*> CopySpecialTypes(DocMan* document) {
    using namespace clipspecial_detail;
    std::vector<MName*> out;
    BlackBoard* board = GetAppBoard();
    auto* writable = board ? ObjectCast<MList>(board->Lookup(MNameIntern("PBElemWriteTypes"))) : nullptr;
    for (int32_t i = 0; writable && i < writable->Count(); ++i)
        if (auto* type = ObjectCast<MName>(writable->At(i)); type && AnyWriterAccepts(type, document))
            out.push_back(type);
    for (MName* picture : {ListType(2), ListType(3)})
        if (picture && std::find(out.begin(), out.end(), picture) == out.end())
            out.push_back(picture);
    std::erase_if(out, [](MName* type) { return TransferClipFormat(type) == 0; });
    return out;
}

// --- Copy Special

void CCopySpecialDlg::Fill(plat::WindowId dialog) {
    using namespace clipspecial_detail;
    entries_.clear();
    for (MName* type : CopySpecialTypes(document_))
        for (const CopySpecialEntry& entry : CopySpecialEntries(type)) {
            const std::string text = LoadListString(kClipNameList, entry.nameIndex);
            const intptr_t line = plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                                    reinterpret_cast<intptr_t>(text.c_str()));
            if (line < 0)
                continue;
            entries_.resize(std::max(entries_.size(), size_t(line) + 1));
            entries_[size_t(line)] = entry;
        }
    std::string last;
    int32_t select = 0;
    if (LoadSettingTextN(kCopySpecialPlace, kSettingNumberSuffix, last) && !last.empty()) {
        const intptr_t found = plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_FINDSTRINGEXACT,
                                                 uintptr_t(-1), reinterpret_cast<intptr_t>(last.c_str()));
        if (found >= 0)
            select = static_cast<int32_t>(found);
    }
    plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(select), 0);
    ShowChoice(dialog);
}

void CCopySpecialDlg::ShowChoice(plat::WindowId dialog) {
    using namespace clipspecial_detail;
    const auto line = static_cast<int32_t>(
        plat::sendDlgItem(dialog, kCopySpecialList, plat::Ev::Control, plat::LB_GETCURSEL, 0, 0));
    if (line < 0 || size_t(line) >= entries_.size())
        return;
    chosen_ = line;
    chosenText_ = ListText(dialog, line);
    plat::setDlgItemText(dialog, kCopySpecialDescription, Describe(entries_[size_t(line)]));
}

void CCopySpecialDlg::Accept(plat::WindowId dialog) {
    using namespace clipspecial_detail;
    plat::endDialog(dialog, plat::IDOK);
    if (chosen_ < 0 || size_t(chosen_) >= entries_.size())
        return;
    const CopySpecialEntry& entry = entries_[size_t(chosen_)];
    if (types_ && entry.type)
        types_->Append(entry.type);
    if (BlackBoard* board = GetAppBoard()) {
        OPtr<MString> conversion(FixedToMString(static_cast<Fixed>(entry.colorConversion) << 16));
        board->Set(MNameIntern("CopySpecialColorConversion"), conversion.get());
        OPtr<MString> photoshop(LongToMString(entry.photoshop));
        board->Set(MNameIntern("CopySpecialPhotoshop4"), photoshop.get());
    }
    SaveSettingTextN(kCopySpecialPlace, kSettingNumberSuffix, chosenText_);
}

intptr_t CopySpecialDlgProc(plat::Event& e) {
    using namespace clipspecial_detail;
    try {
        if (e.kind == plat::Ev::InitDialog) {
            auto* dlg = reinterpret_cast<CCopySpecialDlg*>(e.lparam);
            plat::setProp(e.window, kObjectProp, e.lparam);
            RestoreWindowPos(e.window, kCopySpecialPlace);
            ModalDisableWindows(e.window, true);
            if (dlg)
                dlg->Fill(e.window);
            SetControlIcon(plat::dlgItem(e.window, kCopySpecialIcon), 2, false);
            return 1;
        }
        auto* dlg = reinterpret_cast<CCopySpecialDlg*>(plat::prop(e.window, kObjectProp));
        switch (e.kind) {
            case plat::Ev::Command: {
                const uint32_t note = plat::hiWord(static_cast<uint32_t>(e.wparam));
                if (e.code == plat::IDOK) {
                    if (dlg)
                        dlg->Accept(e.window);
                    else
                        plat::endDialog(e.window, plat::IDOK);
                    return 1;
                }
                if (e.code == plat::IDCANCEL) {
                    plat::endDialog(e.window, plat::IDCANCEL);
                    return 1;
                }
                if (e.code == kCopySpecialList && note == plat::LBN_SELCHANGE && dlg) {
                    dlg->ShowChoice(e.window);
                    return 1;
                }
                if (e.code == kCopySpecialList && note == plat::LBN_DBLCLK && dlg) {
                    dlg->Accept(e.window);
                    return 1;
                }
                return 0;
            }
            case plat::Ev::Destroy:
                SaveWindowPos(e.window, kCopySpecialPlace);
                ModalDisableWindows(e.window, false);
                plat::removeProp(e.window, kObjectProp);
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        // The dialog goes on; nothing it does may end the program's loop.
        return 1;
    }
}

intptr_t CCopySpecialDlg::Run(MList* types, DocMan* document, plat::WindowId owner) {
    using namespace clipspecial_detail;
    types_ = types;
    document_ = document;
    entries_.clear();
    chosen_ = -1;
    const intptr_t result = RunResourceDialog(kCopySpecialDialog, owner ? owner : FrameWindow(),
                                              reinterpret_cast<intptr_t>(this), CopySpecialDlgProc);
    entries_.clear();
    return result == plat::IDOK ? 1 : 0;
}

// --- Paste Special

std::vector<plat::PasteEntry> COlePasteSpecialDlg::BuildEntries(std::vector<MName*>* typesOut) const {
    std::vector<plat::PasteEntry> entries;
    BlackBoard* board = GetAppBoard();
    auto* readable = board ? ObjectCast<MList>(board->Lookup(MNameIntern("PBReadTypes"))) : nullptr;
    for (int32_t i = 0; readable && i < readable->Count(); ++i) {
        auto* type = ObjectCast<MName>(readable->At(i));
        const uint32_t format = TransferClipFormat(type);
        const int32_t index = ClipTypeIndex(type);
        if (format == 0 || index == 0 || index == 13)
            continue;
        entries.push_back({format, LoadListString(kClipNameList, index), LoadListString(kClipResultList, index)});
        if (typesOut)
            typesOut->push_back(type);
    }
    return entries;
}

bool COlePasteSpecialDlg::Run(MList* types, plat::WindowId owner) {
    using namespace clipspecial_detail;
    std::vector<MName*> entryTypes;
    plat::PasteSpecialSpec spec;
    spec.owner = owner ? owner : FrameWindow();
    spec.entries = BuildEntries(&entryTypes);
    spec.hook = [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog) {
            RestoreWindowPos(e.window, kPasteSpecialPlace);
            ModalDisableWindows(e.window, true);
        } else if (e.kind == plat::Ev::Destroy) {
            SaveWindowPos(e.window, kPasteSpecialPlace);
            ModalDisableWindows(e.window, false);
        }
        return 0;
    };
    if (!plat::pasteSpecial(spec))
        return false;
    if (spec.selected < 0 || size_t(spec.selected) >= entryTypes.size())
        return false;
    if (types)
        types->Append(entryTypes[size_t(spec.selected)]);
    return true;
}

// --- The commands

void CopySpecialWithTypes(DocMan* document, MList* types) {
    using namespace clipspecial_detail;
    if (!document || !types || types->Count() == 0)
        return;
    SpecialScope special;
    CopySelection(document, GetCommandName(kCopyName), nullptr, types, nullptr);
}

void PasteSpecialWithTypes(DocMan* document, MList* types) {
    using namespace clipspecial_detail;
    if (!document || !types || types->Count() == 0)
        return;
    SpecialScope special;
    PasteSelection(document, GetCommandName(kPasteName), nullptr, types);
}

void RunClipboardSpecial(int32_t command) {
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return;
    OPtr<MList> types(NewMList());
    if (command == kCopySpecialCommand) {
        CCopySpecialDlg dialog;
        if (dialog.Run(types.get(), document) == 1)
            CopySpecialWithTypes(document, types.get());
    } else if (command == kPasteSpecialCommand) {
        COlePasteSpecialDlg dialog;
        if (dialog.Run(types.get()))
            PasteSpecialWithTypes(document, types.get());
    }
}

}  // namespace iw
