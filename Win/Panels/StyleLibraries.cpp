#include "Win/Panels/StyleLibraries.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "Core/Command/PasteBd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/Paster.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ListPanel.h"
#include "import/IPTCFormats.h"

namespace iw {

namespace stylelib_detail {

MName* LibraryType() { return MNameIntern("DataTypeIPTC"); }

StyleLibraryChoosers& Choosers() {
    static StyleLibraryChoosers choosers;
    return choosers;
}

// The colours of one fill or stroke: its colour list when it has one, else
// its first, second and third colour, a repeat of the one before skipped.
void ColorsOf(Object* paint, std::vector<Object*>* out) {
    auto* painted = dynamic_cast<MpObject*>(paint);
    if (!painted)
        return;
    Object* list = nullptr;
    try {
        list = painted->GetObjectProp(MNameIntern("colorlist"), 0);
    } catch (const ExceptionRec&) {
    }
    if (auto* stops = ObjectCast<MultiColorList>(list)) {
        for (int16_t i = 0; i < stops->GetCount(); ++i)
            if (Object* color = stops->GetColor(i))
                out->push_back(color);
        return;
    }
    Object* previous = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
        Object* color = nullptr;
        try {
            color = painted->GetObjectProp(PropName(Prop::kColor), i);
        } catch (const ExceptionRec&) {
        }
        if (color && color != previous)
            out->push_back(color);
        previous = color;
    }
}

// The colours of the fills of an element and all it holds, depth first.
void TileColors(Element* element, std::vector<Object*>* out, int depth) {
    if (!element || depth > 64)
        return;
    ColorsOf(element->GetFill(), out);
    for (int16_t i = 0; i < element->GetCount(); ++i)
        TileColors(element->GetElem(i), out, depth + 1);
}

void FillColors(Object* fill, std::vector<Object*>* out) {
    if (auto* tiled = ObjectCast<TileProc>(fill)) {
        TileColors(tiled->GetTile(), out, 0);
        return;
    }
    ColorsOf(fill, out);
}

// Puts the list's entries back as they were when it goes out of scope.
class StyleListRestore {
public:
    explicit StyleListRestore(MList* list) : list_(list) {
        for (int32_t i = 0; list_ && i < list_->Count(); ++i)
            saved_.emplace_back(list_->At(i));
    }
    ~StyleListRestore() {
        if (!list_)
            return;
        try {
            list_->RemoveAll();
            for (const OPtr<Object>& style : saved_)
                list_->Append(style.get());
        } catch (const std::exception&) {
        }
    }
    StyleListRestore(const StyleListRestore&) = delete;
    StyleListRestore& operator=(const StyleListRestore&) = delete;

private:
    MList* list_;
    std::vector<OPtr<Object>> saved_;
};

void ShowError(const ExceptionRec& e) { ShowErrorAlert(e.code(), e.context(), nullptr); }

plat::WindowId& Shown() {
    static plat::WindowId shown = 0;
    return shown;
}

}  // namespace stylelib_detail

void SetStyleLibraryChoosers(StyleLibraryChoosers choosers) { stylelib_detail::Choosers() = std::move(choosers); }
const StyleLibraryChoosers& GetStyleLibraryChoosers() { return stylelib_detail::Choosers(); }

Block* StyleLibraryBlock(Object* root) {
    auto* header = ObjectCast<IWDocHeader>(root);
    return header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
}

OPtr<Object> ReadStyleLibrary(const std::string& path) {
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    if (!file)
        Raise(err::kBadData);
    OPtr<Object> root = FindReaderForFile(classid::kReader, stylelib_detail::LibraryType(), file.get(), false);
    Block* block = StyleLibraryBlock(root.get());
    if (!block || !block->GetStyles())
        Raise(err::kBadData);
    return root;
}

void CollectStyleColors(Block* block) {
    MList* colors = block ? block->GetColorList() : nullptr;
    MList* styles = block ? block->GetStyles() : nullptr;
    if (!colors || !styles)
        return;
    std::vector<Object*> used;
    for (int32_t i = 0; i < styles->Count(); ++i) {
        auto* style = ObjectCast<PropLst>(styles->At(i));
        if (!style)
            continue;
        stylelib_detail::FillColors(style->Get(MNameIntern("fill")), &used);
        stylelib_detail::ColorsOf(style->Get(MNameIntern("stroke")), &used);
    }
    std::vector<OPtr<Object>> kept;
    for (Object* color : used)
        for (int32_t j = 0; j < colors->Count(); ++j)
            if (CompareObjects(colors->At(j), color) == 0) {
                kept.emplace_back(colors->At(j));
                break;
            }
    colors->RemoveAll();
    for (const OPtr<Object>& color : kept)
        colors->Append(color.get());
}

bool PasteStylesIntoDocument(DocMan* document, Object* root) {
    Block* block = StyleLibraryBlock(root);
    if (!document || !block)
        return false;
    CollectStyleColors(block);
    OPtr<PasteCmd> command;
    try {
        CurrentDocContextScope scope(document);
        command = PasteCmd::Create(document, GetCommandName(kImportStylesUndoItem), nullptr, root, 0,
                                   FixedPoint{0, 0}, FixedRect{0, 0, 0, 0}, kPasteOrderNone, nullptr, false,
                                   kStyleLibraryPasteFlags);
        if (!command)
            return false;
        document->DoCommand(command.get());
        // The first paste adds the styles to the list directly: the panels
        // that show the list hear of it here.
        document->RefreshStyleList();
        return true;
    } catch (const ExceptionRec& e) {
        stylelib_detail::ShowError(e);
    } catch (const std::bad_alloc&) {
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
    return false;
}

bool WriteStyleLibrary(MFile* file, DocMan* document, MList* leaveOut) {
    if (!file)
        return false;
    OPtr<DocMan> made;
    bool written = false;
    try {
        made = OPtr<DocMan>(DocMan::Create());
        if (!made)
            return false;
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, file));
        binding->SetFormat(stylelib_detail::LibraryType());
        {
            CurrentDocContextScope scope(made.get());
            binding->NewContent(false);
        }
        made->TakeContent(binding.get());
        Block* from = document ? document->AccessBlock() : nullptr;
        if (from && made->AccessBlock()) {
            // The styles left out go from the document's list for the
            // paste only; the list has all of them back afterwards.
            MList* styles = from->GetStyles();
            stylelib_detail::StyleListRestore restore(styles);
            for (int32_t i = 0; styles && leaveOut && i < leaveOut->Count(); ++i)
                styles->Remove(leaveOut->At(i));
            CurrentDocContextScope scope(made.get());
            OPtr<Paster> paster(NewPaster(made.get(), from, nullptr, TransformRecord{}, nullptr, false,
                                          kStyleLibraryPasteFlags));
            paster->Paste();
        }
        {
            struct ExportSave {
                ExportSave() { SetLibraryExport(true); }
                ~ExportSave() { SetLibraryExport(false); }
            } exporting;
            CurrentDocContextScope scope(made.get());
            OPtr<IPTCWriter> writer(NewIPTCWriter());
            WriteDocumentSafely(file, writer.get(), stylelib_detail::LibraryType(), made->GetHeader());
        }
        written = true;
    } catch (const ExceptionRec& e) {
        stylelib_detail::ShowError(e);
    } catch (const std::bad_alloc&) {
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
    if (made) {
        try {
            made->Close();
        } catch (const std::exception&) {
        }
    }
    return written;
}

bool ImpExpStyles::OpenStyleSource() {
    source_.reset();
    try {
        source_ = ReadStyleLibrary(path_);
        return true;
    } catch (const ExceptionRec&) {
    } catch (const std::bad_alloc&) {
    }
    ShowErrorAlert(kStyleLibraryReadAlert, 0, nullptr);
    return false;
}

MList* ImpExpStyles::RowStyles() const {
    if (import_) {
        Block* block = StyleLibraryBlock(source_.get());
        return block ? block->GetStyles() : nullptr;
    }
    return list_.get();
}

void ImpExpStyles::ApplyChoice(const std::vector<int32_t>& chosen) {
    MList* rows = RowStyles();
    if (!rows)
        return;
    auto isChosen = [&](int32_t i) { return std::find(chosen.begin(), chosen.end(), i) != chosen.end(); };
    if (import_) {
        // Back to front, so that the indices still in question stay put.
        for (int32_t i = rows->Count() - 1; i >= 0; --i)
            if (!isChosen(i))
                rows->RemoveAt(i);
        return;
    }
    OPtr<MList> excluded(NewMList());
    for (int32_t i = 0; i < rows->Count(); ++i)
        if (!isChosen(i))
            excluded->Append(rows->At(i));
    SetExportList(excluded.get());
}

namespace stylelib_detail {

intptr_t SendRows(plat::WindowId w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(w, kStyleLibraryRows, plat::Ev::Control, message, wparam, lparam);
}

void EnableOk(plat::WindowId w) {
    if (plat::WindowId ok = plat::dlgItem(w, plat::IDOK))
        plat::enable(ok, SendRows(w, plat::LB_GETSELCOUNT, 0, 0) > 0);
}

void InitDialog(plat::WindowId w, ImpExpStyles* aide) {
    CenterWindowOnFrame(w);
    ModalDisableWindows(w, true);
    if (aide->IsImport()) {
        const std::string& path = aide->GetSourcePath();
        const size_t slash = path.find_last_of("/\\");
        plat::setText(plat::dlgItem(w, kStyleLibraryFileName),
                      slash == std::string::npos ? path : path.substr(slash + 1));
        if (!aide->OpenStyleSource()) {
            EndModalDialog(w, plat::IDCANCEL);
            return;
        }
    }
    MList* rows = aide->RowStyles();
    for (int32_t i = 0; rows && i < rows->Count(); ++i) {
        std::string name = ItemNameText(rows->At(i));
        if (name.size() > kListNameLimit)
            name.resize(kListNameLimit);
        const intptr_t at = SendRows(w, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        if (at >= 0)
            SendRows(w, plat::LB_SETITEMDATA, uintptr_t(at), i);
    }
    EnableOk(w);
}

std::vector<int32_t> ChosenRows(plat::WindowId w) {
    std::vector<int32_t> items;
    const intptr_t count = SendRows(w, plat::LB_GETSELCOUNT, 0, 0);
    if (count <= 0)
        return items;
    std::vector<int32_t> positions(size_t(count), 0);
    const intptr_t got = SendRows(w, plat::LB_GETSELITEMS, uintptr_t(count), reinterpret_cast<intptr_t>(positions.data()));
    positions.resize(size_t(std::clamp<intptr_t>(got, 0, count)));
    for (int32_t at : positions)
        items.push_back(int32_t(SendRows(w, plat::LB_GETITEMDATA, uintptr_t(at), 0)));
    return items;
}

}  // namespace stylelib_detail

intptr_t ImpExpStylesProc(plat::Event& e, ImpExpStyles* aide) {
    namespace sl = stylelib_detail;
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            sl::Shown() = w;
            if (aide)
                sl::InitDialog(w, aide);
            return 1;
        case plat::Ev::Destroy:
            if (sl::Shown() == w)
                sl::Shown() = 0;
            return 0;
        case plat::Ev::Command: {
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            if (id == kStyleLibraryRows) {
                sl::EnableOk(w);
                return 1;
            }
            if (id == plat::IDOK) {
                if (sl::SendRows(w, plat::LB_GETSELCOUNT, 0, 0) <= 0)
                    return 1;
                if (aide)
                    aide->ApplyChoice(sl::ChosenRows(w));
                EndModalDialog(w, plat::IDOK);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                EndModalDialog(w, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}

plat::WindowId ShownStyleLibraryDialog() { return stylelib_detail::Shown(); }

namespace stylelib_detail {

intptr_t RunDialog(int32_t id, ImpExpStyles* aide) {
    if (!HasResourceDialog(id))
        return plat::IDCANCEL;
    MApp* app = GetFrameAide();
    return RunResourceDialog(id, app ? app->GetFrameWindow() : 0, 0,
                             [aide](plat::Event& e) { return ImpExpStylesProc(e, aide); });
}

}  // namespace stylelib_detail

void ImportStyleLibrary(const std::string& path) {
    if (path.empty() || !FileIsReadable(path))
        return;
    ImpExpStyles aide;
    aide.SetImportMode();
    aide.SetSourcePath(path);
    if (stylelib_detail::RunDialog(kImportStylesDialog, &aide) == plat::IDOK && aide.GetSourceDocument())
        PasteStylesIntoDocument(GetCurrentDocMan(), aide.GetSourceDocument());
}

void ExportStyleLibrary(MList* offered) {
    if (!offered)
        return;
    ImpExpStyles aide;
    aide.SetExportMode();
    aide.SetExportList(offered);
    if (stylelib_detail::RunDialog(kExportStylesDialog, &aide) != plat::IDOK)
        return;
    const StyleLibraryChoosers& choosers = GetStyleLibraryChoosers();
    if (!choosers.chooseExport)
        return;
    OPtr<MFile> file = choosers.chooseExport();
    if (file)
        WriteStyleLibrary(file.get(), GetCurrentDocMan(), aide.GetExportList());
}

}  // namespace iw
