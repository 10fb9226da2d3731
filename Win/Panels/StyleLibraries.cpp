/*
 * Carries styles between documents and library files through one modal dialog. For import, the
 * library is read into a document root that the aide holds, the dialog removes the unchosen styles
 * from that root, and a paste command brings the rest into the current document. For export, the
 * dialog turns the offered list into a list of styles to leave out, and a temporary document
 * receives the others by paste and is written to the file. The dialog window and its aide find
 * each other through a window property, which must be gone before the aide is. The file choosers
 * and the id of the shown dialog are process-wide state.
 */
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
#include "Core/Paint/Color6.h"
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
#include "Win/Panels/StyleDialogs.h"
#include "Win/Panels/StyleListPanel.h"
#include "import/IPTCFormats.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw {

namespace stylelib_detail {

// Reading, the new document's format and writing share this one type name, so an exported library
// is looked up under the same type on import.
MName* LibraryType() { return MNameIntern("DataTypeIPTC"); }

// Built on first use with empty functions, so a caller has to test a chooser before calling it, as
// ExportStyleLibrary does.
StyleLibraryChoosers& Choosers() {
    static StyleLibraryChoosers choosers;
    return choosers;
}

// The colours of one fill or stroke: its colour list when it has one, else
// its first, second and third colour, a repeat of the one before skipped.
void ColorsOf(Object* paint, std::vector<Object*>* out) {
    // A null paint or one that is no MpObject adds nothing to the list.
    auto* painted = dynamic_cast<MpObject*>(paint);
    if (!painted)
        return;
    Object* list = nullptr;
    // A paint that raises for this property is treated like one without a list: list stays null
    // and the separate colours are read below.
    try {
        list = painted->GetObjectProp(MNameIntern("colorlist"), 0);
    } catch (const ExceptionRec&) {
    }
    // A colour list settles the matter even when it is empty, and repeats within it are kept.
    if (auto* stops = ObjectCast<MultiColorList>(list)) {
        for (int16_t i = 0; i < stops->GetCount(); ++i)
            if (Object* color = stops->GetColor(i))
                out->push_back(color);
        return;
    }
    // Repeats are recognised by pointer and only next to each other: A, A, B gives A, B, while A,
    // B, A gives all three. A missing colour sets previous to null, so A, none, A gives A twice.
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
    // The outermost element has depth 0, so levels 0 to 64 are read and anything deeper is
    // skipped, which bounds the recursion.
    if (!element || depth > 64)
        return;
    ColorsOf(element->GetFill(), out);
    for (int16_t i = 0; i < element->GetCount(); ++i)
        TileColors(element->GetElem(i), out, depth + 1);
}

void FillColors(Object* fill, std::vector<Object*>* out) {
    // A tiled fill has its colours in the elements of its tile, so those are walked instead of the
    // fill's own properties.
    if (auto* tiled = ObjectCast<TileProc>(fill)) {
        TileColors(tiled->GetTile(), out, 0);
        return;
    }
    ColorsOf(fill, out);
}

// Whether the listed colour is a named copy of the unnamed one: the same
// values once the name is taken into account.
bool IsNamedCopyOf(Object* listed, Object* unnamed) {
    // Both must be Color6, the listed one with a name and the other without; any other pairing is
    // no match.
    auto* named = ObjectCast<Color6>(listed);
    auto* plain = ObjectCast<Color6>(unnamed);
    if (!named || !plain || plain->GetName() || !named->GetName())
        return false;
    // The comparison takes the name into account, so a clone is given the listed name and only the
    // values can still differ. Working on a clone leaves the style's own colour unnamed.
    OPtr<Color6> probe(static_cast<Color6*>(plain->Clone()));
    probe->SetName(named->GetName());
    return CompareObjects(named, probe.get()) == 0;
}

// Puts the list's entries back as they were when it goes out of scope.
class StyleListRestore {
public:
    // The references in saved_ keep a style alive while it is out of the list. The list itself is
    // held by plain pointer and must outlive this object; a null list makes both ends do nothing.
    explicit StyleListRestore(MList* list) : list_(list) {
        for (int32_t i = 0; list_ && i < list_->Count(); ++i)
            saved_.emplace_back(list_->At(i));
    }
    ~StyleListRestore() {
        if (!list_)
            return;
        // The list is rebuilt whole rather than topped up, which brings back the order as well as
        // the entries. This can run while a failed paste unwinds, when an exception leaving the
        // destructor would end the program.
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

// Set when the dialog initialises and cleared when that same window is destroyed; 0 means none is
// up.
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
    // A block without a style list is refused too, so callers such as OpenStyleSource may use the
    // block and its styles without testing them again.
    if (!block || !block->GetStyles())
        Raise(err::kBadData);
    return root;
}

void CollectStyleColors(Block* block) {
    MList* colors = block ? block->GetColorList() : nullptr;
    MList* styles = block ? block->GetStyles() : nullptr;
    if (!colors || !styles)
        return;
    // These are plain pointers into the styles' paints, valid while the styles stay in the block.
    std::vector<Object*> used;
    for (int32_t i = 0; i < styles->Count(); ++i) {
        auto* style = ObjectCast<PropLst>(styles->At(i));
        if (!style)
            continue;
        stylelib_detail::FillColors(style->Get(MNameIntern("fill")), &used);
        stylelib_detail::ColorsOf(style->Get(MNameIntern("stroke")), &used);
    }
    // The references must be taken before RemoveAll below, which could otherwise release a colour
    // that is about to be appended again.
    std::vector<OPtr<Object>> kept;
    // If one style uses red and the next red and blue, the rebuilt list is red, red, blue. A
    // colour that matches no entry of the list adds nothing. The whole list is searched for an
    // equal entry first, so an exact match wins over a named copy that stands earlier.
    for (Object* color : used) {
        Object* listed = nullptr;
        for (int32_t j = 0; !listed && j < colors->Count(); ++j)
            if (CompareObjects(colors->At(j), color) == 0)
                listed = colors->At(j);
        // A document read names the unnamed colours of its list, while its
        // styles keep the unnamed colour: the named copy of the same values
        // stands for it.
        for (int32_t j = 0; !listed && j < colors->Count(); ++j)
            if (stylelib_detail::IsNamedCopyOf(colors->At(j), color))
                listed = colors->At(j);
        if (listed)
            kept.emplace_back(listed);
    }
    colors->RemoveAll();
    for (const OPtr<Object>& color : kept)
        colors->Append(color.get());
}

bool PasteStylesIntoDocument(DocMan* document, Object* root) {
    Block* block = StyleLibraryBlock(root);
    if (!document || !block)
        return false;
    // This shortens the library's own colour list, so the paste, whose flags include colours,
    // brings only those its styles use. The unchosen styles must already be gone from the block,
    // or their colours would come along.
    CollectStyleColors(block);
    OPtr<PasteCmd> command;
    try {
        // The target stays the current document context while the command is created and run; the
        // scope ends with the try block, before an alert is shown.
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
    // Declared outside the try block so that the temporary document is closed below after success
    // and failure alike.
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
        // The content has to exist in the binding before the document takes it, and the document
        // has a block to paste into only after this.
        made->TakeContent(binding.get());
        // Without a source document the paste is skipped and the library is written with just its
        // new content.
        Block* from = document ? document->AccessBlock() : nullptr;
        if (from && made->AccessBlock()) {
            // The styles left out go from the document's list for the
            // paste only; the list has all of them back afterwards.
            MList* styles = from->GetStyles();
            // Declared before the context scope and the paster, so it is destroyed after both: the
            // document's list is refilled only when the paste is over, also when it raised.
            stylelib_detail::StyleListRestore restore(styles);
            for (int32_t i = 0; styles && leaveOut && i < leaveOut->Count(); ++i)
                styles->Remove(leaveOut->At(i));
            CurrentDocContextScope scope(made.get());
            OPtr<Paster> paster(NewPaster(made.get(), from, nullptr, TransformRecord{}, nullptr, false,
                                          kStyleLibraryPasteFlags));
            paster->Paste();
        }
        {
            // The export flag is global, so a guard clears it again even when writing raises; a
            // later ordinary save would otherwise run with it set.
            struct ExportSave {
                ExportSave() { SetLibraryExport(true); }
                ~ExportSave() { SetLibraryExport(false); }
            } exporting;
            CurrentDocContextScope scope(made.get());
            OPtr<IPTCWriter> writer(NewIPTCWriter());
            WriteDocumentSafely(file, writer.get(), stylelib_detail::LibraryType(), made->GetHeader());
        }
        // Reached only when nothing above raised, so every error path answers false.
        written = true;
    } catch (const ExceptionRec& e) {
        stylelib_detail::ShowError(e);
    } catch (const std::bad_alloc&) {
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
    if (made) {
        // An error while closing the temporary document is dropped and does not change the answer,
        // since the file's outcome is already settled.
        try {
            made->Close();
        } catch (const std::exception&) {
        }
    }
    return written;
}

IW_REGISTER_CLASS(ImpExpStyles);

ImpExpStyles* NewImpExpStyles() {
    ImpExpStyles* aide = nullptr;
    // Both ways of running out of memory, an exception or a null result, end in the same error
    // code.
    try {
        aide = NewObject<ImpExpStyles>();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    if (!aide)
        Raise(err::kMemory);
    aide->InitAide(classid::kImpExpStyles);
    return aide;
}

// The window may already be destroyed, hence the isWindow test. If it still exists, the property
// must go, or ImpExpStylesOf would hand out a pointer to a deleted aide.
ImpExpStyles::~ImpExpStyles() {
    // The dialog ends by itself; its window is only forgotten here.
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
        plat::removeProp(w, kImpExpStylesProp);
    SetListView(nullptr, false);
    SetDialogWindow(0);
}

ImpExpStyles* ImpExpStylesOf(plat::WindowId dialog) {
    if (!dialog || !plat::isWindow(dialog))
        return nullptr;
    // The property holds an Object pointer, so it has to be read back as exactly that type before
    // the checked cast to the aide.
    return ObjectCast<ImpExpStyles>(reinterpret_cast<Object*>(plat::prop(dialog, kImpExpStylesProp)));
}

bool ImpExpStyles::OpenStyleSource() {
    source_.reset();
    try {
        OPtr<Object> root = ReadStyleLibrary(path_);
        // The source is kept before the rows are filled, because the rows show styles that belong
        // to it.
        source_ = root;
        if (GetListView())
            FillStyleRows(StyleLibraryBlock(root.get())->GetStyles());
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

void ImpExpStyles::AddRow(Object* style, int32_t index) {
    ListView* view = GetListView();
    auto* entry = ObjectCast<PropLst>(style);
    if (!view || !entry)
        return;
    // The row id is the panel's first row id plus the index, narrowed to 16 bits.
    ListElement* element = NewListElement(entry, int16_t(GetFirstRowId() + index));
    // A style with a parent gets 2 | 16 = 18, one without gets 2.
    element->SetFlags(entry->GetParent() ? uint16_t(kLibraryRowClick | kLibraryRowParent) : kLibraryRowClick);
    view->SetRow(element, index);
}

void ImpExpStyles::FillStyleRows(MList* styles) {
    ListView* view = GetListView();
    if (!view)
        return;
    const int32_t n = styles ? styles->Count() : 0;
    // The rows are set up for the new count before AddRow places each one by index; a null list
    // gives none.
    ResetRows(n);
    for (int32_t i = 0; i < n; ++i)
        AddRow(styles->At(i), i);
    view->ScrollRows(plat::SB_TOP, 0);
    view->SetCurrentRow(-1, false);
    view->Refresh();
    // Comes last because it reads the selection that the steps above have just cleared.
    UpdateOkButton();
}

void ImpExpStyles::UpdateOkButton() {
    if (plat::WindowId ok = GetDialogWindow() ? plat::dlgItem(GetDialogWindow(), plat::IDOK) : 0)
        plat::enable(ok, GetSelectedCount() > 0);
}

void ImpExpStyles::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        // The dialog window itself ends up enabled for either value of the flag.
        plat::enable(w, true);
    }
}

void DrawStyleName(plat::DC& dc, const plat::Rect& area, PropLst* style) {
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    dc.fillRect(area, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    std::string name = ItemNameText(style);
    if (name.size() > kListNameLimit)
        name.resize(kListNameLimit);
    // The saved state is restored at the end, so the font, text colour and background mode set
    // here do not carry over to the next drawing in this context.
    const int level = dc.save();
    dc.setBkMode(plat::TRANSPARENT);
    dc.setFont(GetDialogFont(style && style->IsTextStyle() ? kBoldDialogFont : 1));
    dc.setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
    plat::Rect text{area.left, area.top, area.right - 2, area.bottom};
    plat::drawText(dc, name, text, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
    dc.restore(level);
}

void ImpExpStyles::DrawRow(int32_t index, int32_t mode) {
    ListView* view = GetListView();
    if (!view || !IsDrawingEnabled() || index < 0 || index >= view->GetRowCount())
        return;
    ListElement* element = view->GetRow(index);
    if (!element || element->HasFlags(0x100))
        return;
    // Outside a paint there is no context to draw into, so the request goes to the list view
    // instead.
    if (!view->GetDrawDC()) {
        view->DrawRow(index, mode);
        return;
    }
    plat::DC& dc = *view->GetDrawDC();
    plat::Rect r;
    if (view->GetRowRect(index, &r) < 0)
        return;
    const bool selected = element->HasFlags(kListRowSelected);
    const plat::Color black = plat::rgb(0, 0, 0);
    if (mode == kRowDrawNormal) {
        auto* style = ObjectCast<PropLst>(element->GetObject());
        // DrawStylePreview narrows the rectangle it is given to the name area, so it gets a copy
        // and r stays whole for the selection frame.
        plat::Rect name = r;
        DrawStylePreview(dc, &name, style, kSampleDialogMode, kLibrarySampleText);
        DrawStyleName(dc, name, style);
        if (selected)
            dc.frameRect(r, plat::Brush::solid(black));
        return;
    }
    // Other modes repaint only the frame, black for a selected row and white to wipe it off, and
    // leave the samples and the name as they are.
    dc.frameRect(r, plat::Brush::solid(selected ? black : plat::rgb(255, 255, 255)));
}

bool ImpExpStyles::RowEvent(int32_t index, int32_t event, int32_t, int32_t) {
    ListView* view = GetListView();
    ListElement* element = view ? view->GetRow(index) : nullptr;
    if (!element)
        return false;
    if (event == kListLeftUp && element->HasFlags(kLibraryRowClick)) {
        const int32_t current = view->GetCurrentRow();
        if (current != index)
            if (ListElement* previous = view->GetRow(current))
                previous->ClearFlags(0x40);
        // The old selection is dropped before the clicked row becomes current, so a plain click
        // leaves one row chosen. OK is updated only after both steps.
        view->SetSelection(nullptr);
        view->SetCurrentRow(index, false);
        UpdateOkButton();
        return true;
    }
    // Shift and Control clicks are the list view's own; OK follows what
    // they leave chosen.
    if (event == kListShiftUp || event == kListControlUp)
        UpdateOkButton();
    return false;
}

// The indices come out in ascending order, and they hold only until the rows are removed.
std::vector<int32_t> ImpExpStyles::ChosenRows() const {
    std::vector<int32_t> chosen;
    ListView* view = GetListView();
    for (int32_t i = 0; view && i < view->GetRowCount(); ++i)
        if (view->IsRowSelected(i))
            chosen.push_back(i);
    return chosen;
}

// With rows A, B, C, D and the choice {1, 3}, import removes C and then A, leaving B and D in the
// library, while export makes the list A, C.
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
    // A new list is built so that the offered one, which belongs to the caller, keeps its entries.
    // From here on the aide's list means the styles to leave out.
    OPtr<MList> excluded(NewMList());
    for (int32_t i = 0; i < rows->Count(); ++i)
        if (!isChosen(i))
            excluded->Append(rows->At(i));
    SetExportList(excluded.get());
}

void ImpExpStyles::InitDialogWindow(plat::WindowId w) {
    CenterWindowOnFrame(w);
    // Must precede filling the rows: UpdateOkButton finds the OK button through this window and
    // does nothing without it.
    SetDialogWindow(w);
    // Converted to Object first, because ImpExpStylesOf reads the property back as an Object
    // pointer.
    plat::setProp(w, kImpExpStylesProp, reinterpret_cast<intptr_t>(static_cast<Object*>(this)));
    ListView* view = NewListView(this, w, kStyleLibraryRows, 34, 34);
    // The view has to be in place before OpenStyleSource, which fills rows only when there is one.
    SetListView(view, true);
    view->SetGrid(true);
    view->SetCellSize(kLibraryCellWidth, kLibraryCellHeight);
    ModalDisableWindows(w, true);
    if (import_) {
        // Either kind of slash ends the folder part: "styles/basic" shows "basic", and a path
        // without a slash is shown whole.
        const size_t slash = path_.find_last_of("/\\");
        plat::setText(plat::dlgItem(w, kStyleLibraryFileName),
                      slash == std::string::npos ? path_ : path_.substr(slash + 1));
        if (!OpenStyleSource()) {
            // OpenStyleSource has already shown its alert; ending as Cancel keeps
            // ImportStyleLibrary from pasting.
            EndModalDialog(w, plat::IDCANCEL);
            return;
        }
        return;
    }
    FillStyleRows(list_.get());
}

intptr_t ImpExpStylesProc(plat::Event& e) {
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            stylelib_detail::Shown() = w;
            // The parameter is the Object pointer that RunDialog passed in; the window property
            // does not exist yet at this point.
            if (auto* aide = ObjectCast<ImpExpStyles>(reinterpret_cast<Object*>(e.lparam)))
                aide->InitDialogWindow(w);
            return 1;
        case plat::Ev::Destroy:
            if (stylelib_detail::Shown() == w)
                stylelib_detail::Shown() = 0;
            // The aide outlives the window, since the function that ran the dialog still owns it.
            // Clearing both links here means neither side refers to the other afterwards.
            if (ImpExpStyles* aide = ImpExpStylesOf(w)) {
                plat::removeProp(w, kImpExpStylesProp);
                aide->SetListView(nullptr, false);
                aide->SetDialogWindow(0);
            }
            return 0;
        case plat::Ev::Command: {
            // The control id is the low word of wparam or, when that is zero, the event's code.
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            if (id == plat::IDOK) {
                ImpExpStyles* aide = ImpExpStylesOf(w);
                // OK without a selected row is taken as handled, and the dialog stays open.
                if (!aide || aide->GetSelectedCount() <= 0)
                    return 1;
                // Read before the rows are removed below, because the selection is kept in them.
                const std::vector<int32_t> chosen = aide->ChosenRows();
                // The rows point at styles the choice may release: none is
                // drawn again.
                if (ListView* view = aide->GetListView())
                    view->RemoveAllRows();
                aide->ApplyChoice(chosen);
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
    // A missing dialog template counts as Cancel, so callers need no separate check.
    if (!HasResourceDialog(id))
        return plat::IDCANCEL;
    MApp* app = GetFrameAide();
    return RunResourceDialog(id, app ? app->GetFrameWindow() : 0,
                             reinterpret_cast<intptr_t>(static_cast<Object*>(aide)), &ImpExpStylesProc);
}

}  // namespace stylelib_detail

void ImportStyleLibrary(const std::string& path) {
    if (path.empty() || !FileIsReadable(path))
        return;
    // The aide owns the library root, so it has to live until the paste below is done.
    OPtr<ImpExpStyles> aide(NewImpExpStyles());
    aide->SetImportMode();
    aide->SetSourcePath(path);
    // By now OK has reduced the source to the chosen styles, so the whole root can be pasted.
    if (stylelib_detail::RunDialog(kImportStylesDialog, aide.get()) == plat::IDOK && aide->GetSourceDocument())
        PasteStylesIntoDocument(GetCurrentDocMan(), aide->GetSourceDocument());
}

void ExportStyleLibrary(MList* offered) {
    if (!offered)
        return;
    OPtr<ImpExpStyles> aide(NewImpExpStyles());
    aide->SetExportMode();
    // Going in, this list holds the styles offered; after OK, GetExportList answers those not
    // chosen, which is what WriteStyleLibrary expects to leave out.
    aide->SetExportList(offered);
    if (stylelib_detail::RunDialog(kExportStylesDialog, aide.get()) != plat::IDOK)
        return;
    // The file is asked for only after OK in the style dialog; without an installed chooser, or
    // when it answers null, nothing is written.
    const StyleLibraryChoosers& choosers = GetStyleLibraryChoosers();
    if (!choosers.chooseExport)
        return;
    OPtr<MFile> file = choosers.chooseExport();
    if (file)
        WriteStyleLibrary(file.get(), GetCurrentDocMan(), aide->GetExportList());
}

}  // namespace iw
