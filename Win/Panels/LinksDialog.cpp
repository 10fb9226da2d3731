/*
 * Runs the modal links dialog and its nested information dialog on top of the link list.
 * RunLinksDialog puts a state object on its stack and publishes its address, through which both
 * dialog procedures find it. On opening, one record per link is filled and its address stored as
 * the list box's item data; drawing, button states and operations read those records. An operation
 * builds replacement elements, hands them to ReplaceLink and then refills the records, so the
 * document's links change only when OK commits. Cancel drops the lists and the view returns to
 * where it was.
 */
#include "Win/Panels/LinksDialog.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Command/ImportBuilders.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Panels/LinkList.h"
#include "Core/Db/RasterizeElements.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace links_dialog_detail {

constexpr uint32_t kList = 102;
constexpr uint32_t kWriteOut = 103;
constexpr uint32_t kChangeLink = 104;
constexpr uint32_t kEmbed = 105;
constexpr uint32_t kInfo = 106;
constexpr uint32_t kDescription = 107;
constexpr uint32_t kNameMarker = 109;
constexpr uint32_t kKindMarker = 110;
constexpr uint32_t kSizeMarker = 111;
constexpr uint32_t kPageMarker = 112;
constexpr uint32_t kShow = 114;
// From here on the ids belong to the information dialog, a separate window, so 102, 107, 109, 110
// and 112 repeat numbers of the links dialog without clashing.
constexpr uint32_t kPreview = 112;
constexpr uint32_t kInfoTitle = 102, kInfoDescription = 107, kInfoSize = 108, kInfoDate = 109, kInfoKind = 110;
constexpr int32_t kWords = 20163;
constexpr int32_t kFileWords = 20151;
constexpr int32_t kChangeLinkTitleItem = 9;
constexpr int32_t kSymbolClass = 500;
constexpr int32_t kTextInset = 2;
constexpr const char* kPositionKey = "LinksDlg";
constexpr const char* kInfoPositionKey = "LinkInfoDlg";

// What the dialog works on while it is open: one record per list entry
// (the list keeps each record's address as its item data).
struct LinksDialogState {
    // Held by unique_ptr so that a record's address survives growth of the vector; the list box
    // stores that address.
    std::vector<std::unique_ptr<LinkItem>> items;
    // The last entry that was selected on its own, or -1. OnSelectionChange goes back to it when
    // the selection becomes empty.
    int32_t remembered = -1;
    // Set only while ShowInfo runs the information dialog; it points to a record owned by items.
    const LinkItem* infoItem = nullptr;
};

// Returns a reference to the pointer so that RunLinksDialog can exchange and restore it. It is
// null while no links dialog runs.
LinksDialogState*& TheLinksDialogState() {
    static LinksDialogState* state = nullptr;
    return state;
}

std::string Word(int32_t item) {
    return LoadListString(kWords, item);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The width of a dialog's static text item and a measure of texts in its
// font, for wrapping what it shows.
struct ItemMeasure {
    // The device context must carry the control's own font, otherwise the measured widths would
    // not match what the control shows. If the control reports no font, the context keeps its
    // default one.
    explicit ItemMeasure(plat::WindowId control) : dc(plat::DC::window(control)) {
        width = plat::clientRect(control).width();
        if (dc)
            if (const auto* font = reinterpret_cast<const plat::Font*>(
                    plat::send(control, plat::Ev::GetFont, 0, 0, 0)))
                dc->setFont(*font);
    }
    // Without a device context every text measures 0, so nothing is found too wide and no break is
    // inserted.
    int32_t operator()(std::string_view text) const {
        return dc ? static_cast<int32_t>(dc->textExtent(text).cx) : 0;
    }
    std::unique_ptr<plat::DC> dc;
    int32_t width = 0;
};

intptr_t SendList(plat::WindowId dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, kList), plat::Ev::Control, message, wparam, lparam);
}

// Asks entry by entry, so the result is in ascending order and is a snapshot: callers may change
// the list while they go through it. A negative reply counts as not selected.
std::vector<int32_t> SelectedIndexes(plat::WindowId dialog) {
    std::vector<int32_t> out;
    const auto count = static_cast<int32_t>(SendList(dialog, plat::LB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < count; ++i)
        if (SendList(dialog, plat::LB_GETSEL, static_cast<uintptr_t>(i), 0) > 0)
            out.push_back(i);
    return out;
}

// The result points into the state's items and must not be freed. The position in the list box is
// not assumed to be the link's index; operations take that from the record's index field.
LinkItem* ItemAt(plat::WindowId dialog, int32_t index) {
    return reinterpret_cast<LinkItem*>(SendList(dialog, plat::LB_GETITEMDATA, static_cast<uintptr_t>(index), 0));
}

// Climbs from parent to parent and stops at the first one that is not an Element, so nesting of
// any depth is covered. A null element answers false.
bool InsideSymbol(Element* element) {
    for (Object* parent = element ? element->GetParent() : nullptr; parent;) {
        if (parent->IsKindOf(kSymbolClass))
            return true;
        auto* e = ObjectCast<Element>(parent);
        parent = e ? e->GetParent() : nullptr;
    }
    return false;
}

// Derives the whole button state from the current selection, so it has to run after each change of
// the selection or of the records.
void UpdateControls(plat::WindowId dialog) {
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    // True for no entry as well as for one; the description text is filled for exactly one and
    // cleared otherwise.
    const bool few = selected.size() < 2;
    plat::enable(plat::dlgItem(dialog, kInfo), few);
    plat::enable(plat::dlgItem(dialog, kShow), few);
    std::string description;
    if (few && !selected.empty())
        if (const LinkItem* item = ItemAt(dialog, selected.front())) {
            const ItemMeasure measure(plat::dlgItem(dialog, kDescription));
            // ItemMeasure owns a unique_ptr and cannot be copied, while std::function needs a
            // copyable target; std::cref passes a reference, which is valid because measure
            // outlives the call.
            description = LinkDescription(*item, measure.width, std::cref(measure));
            if (InsideSymbol(item->element))
                plat::enable(plat::dlgItem(dialog, kShow), false);
        }
    plat::setDlgItemText(dialog, kDescription, description);
    // onlyPresent starts false for an empty selection, since otherwise the loop would never clear
    // it and Embed would be enabled with nothing to embed. For one present and one embedded link
    // it ends false while anyLink is true, so Change Link stays available and Embed does not.
    bool anyEmbedded = false, onlyPresent = !selected.empty(), anyLink = false;
    for (int32_t index : selected)
        if (const LinkItem* item = ItemAt(dialog, index)) {
            anyEmbedded = anyEmbedded || item->status == kLinkEmbedded;
            onlyPresent = onlyPresent && item->status == kLinkPresent;
            anyLink = anyLink || (item->status >= kLinkPresent && item->status <= kLinkMissing);
        }
    plat::enable(plat::dlgItem(dialog, kWriteOut), anyEmbedded && selected.size() <= 1);
    plat::enable(plat::dlgItem(dialog, kEmbed), onlyPresent);
    plat::enable(plat::dlgItem(dialog, kChangeLink), anyLink);
}

// The list rebuilt from the working list: records reused and refilled,
// selections kept.
void RefillList(plat::WindowId dialog, LinksDialogState& state) {
    // The records are refilled in place, so the addresses held by the list box remain valid and
    // its selection is not touched. Their element pointers change here to the replacements.
    for (auto& item : state.items) {
        const int32_t index = item->index;
        GetLinkInfo(index, item.get());
    }
    // The list box is not told about new texts; repainting is enough because DrawListItem reads
    // the records.
    plat::invalidate(plat::dlgItem(dialog, kList), static_cast<const plat::Rect*>(nullptr), true);
    UpdateControls(dialog);
    // UpdateControls may just have disabled the button that was pressed, as Embed is after
    // embedding, so the focus moves to one that stays enabled.
    plat::gotoDlgCtl(dialog, plat::dlgItem(dialog, plat::IDOK));
}

void OpenList(plat::WindowId dialog, LinksDialogState& state) {
    const int32_t count = CollectLinks();
    plat::WindowId list = plat::dlgItem(dialog, kList);
    // SetRedraw takes its flag in wparam; the list paints nothing while it
    // is off.
    plat::send(list, plat::Ev::SetRedraw, 0, 0, 0);
    // Just after CollectLinks the working elements are still the document's own, which is why the
    // records can be matched against the document's selection.
    DocMan* document = LinkListDocument();
    List* selection = document ? document->GetSelection() : nullptr;
    bool anySelected = false;
    for (int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<LinkItem>();
        GetLinkInfo(i, item.get());
        const auto at = SendList(dialog, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item->path.c_str()));
        // The position returned by the insertion is used for the item data and the selection, not
        // the loop counter.
        SendList(dialog, plat::LB_SETITEMDATA, static_cast<uintptr_t>(at), reinterpret_cast<intptr_t>(item.get()));
        if (selection && selection->IndexOf(item->element) >= 0) {
            SendList(dialog, plat::LB_SETSEL, 1, at);
            anySelected = true;
        }
        state.items.push_back(std::move(item));
    }
    // With no placed graphic in the document's selection the first entry is chosen, so a non-empty
    // list opens with something selected.
    if (!anySelected && count > 0)
        SendList(dialog, plat::LB_SETSEL, 1, 0);
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    state.remembered = selected.size() == 1 ? selected.front() : -1;
    UpdateControls(dialog);
    plat::send(list, plat::Ev::SetRedraw, 1, 1, 0);
}

// Keeps the selection from becoming empty. If entry 4 was selected alone, then 4 and 6, and then
// none, entry 4 is selected again, because a multiple selection does not change what is
// remembered.
void OnSelectionChange(plat::WindowId dialog, LinksDialogState& state) {
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    if (selected.size() == 1)
        state.remembered = selected.front();
    else if (selected.empty() && state.remembered >= 0)
        SendList(dialog, plat::LB_SETSEL, 1, state.remembered);
    // Runs last so that it sees the entry that was just selected again.
    UpdateControls(dialog);
}

// Builds a new descriptor with the file and its path as text. The type is read from the file only
// on request, because a file picked for writing out need not exist yet.
OPtr<FileDescriptor> DescriptorFor(MFile* file, bool withType) {
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    descriptor->SetFile(file);
    std::string path;
    file->GetPath(path);
    OPtr<UString> text(NewUString(path.c_str()));
    descriptor->SetPath(text.get());
    if (withType)
        descriptor->SetFileType(file->GetFileType());
    return descriptor;
}

// The file the user picks in the change-link dialog, starting in the
// current file's folder with its name.
OPtr<MFile> ChooseLinkFileFromDialog(MFile* current) {
    plat::FileDialogSpec spec;
    spec.title = LoadListString(kFileWords, kChangeLinkTitleItem);
    spec.filter = ChangeLinkFileFilter();
    spec.filterIndex = 3;
    spec.flags = plat::OFN_FILEMUSTEXIST | plat::OFN_PATHMUSTEXIST | plat::OFN_HIDEREADONLY | plat::OFN_NOCHANGEDIR;
    if (current) {
        std::string path;
        current->GetPath(path);
        // The folder is the part before the last slash: "/art/logo.eps" gives "/art". A path
        // without a slash leaves the starting folder empty.
        const size_t at = path.find_last_of('/');
        spec.initialDir = at == std::string::npos ? std::string() : path.substr(0, at);
        spec.file = path;
    } else {
        spec.file = "*.";
    }
    if (!plat::openFileDialog(spec) || spec.file.empty())
        return {};
    return OPtr<MFile>(NewMFile(spec.file.c_str(), nullptr));
}

// Asks for one file and links every selected entry to it. The first selected entry only supplies
// the file the dialog starts from; cancelling leaves the list as it was.
void ChangeLink(plat::WindowId dialog, LinksDialogState& state) {
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    LinkItem* first = nullptr;
    for (int32_t index : selected)
        if (LinkItem* item = ItemAt(dialog, index); item && item->status <= kLinkMissing) {
            first = item;
            break;
        }
    if (!first)
        return;
    auto* graphic = ObjectCast<Import>(first->element);
    MFile* current = graphic ? graphic->GetLinkedFile() : nullptr;
    OPtr<MFile> chosen = HasChooseLinkFileHook() ? ChooseLinkFile(current) : ChooseLinkFileFromDialog(current);
    if (!chosen)
        return;
    for (int32_t index : selected) {
        LinkItem* item = ItemAt(dialog, index);
        if (!item || item->status > kLinkMissing)
            continue;
        // A new descriptor is made for each replacement, so the graphics do not share one object.
        OPtr<FileDescriptor> descriptor = DescriptorFor(chosen.get(), true);
        OPtr<Import> replacement = RelinkPlacedGraphic(item->element, descriptor.get());
        ReplaceLink(item->index, replacement.get());
    }
    // ReplaceLink gives up the working list's hold on the old elements while the records still
    // point to them. The refill stores the new pointers and must come before the records are used
    // again.
    RefillList(dialog, state);
}

void EmbedSelected(plat::WindowId dialog, LinksDialogState& state) {
    for (int32_t index : SelectedIndexes(dialog)) {
        LinkItem* item = ItemAt(dialog, index);
        // The status is tested here as well as for the button, so an entry that is already
        // embedded or is missing is passed over.
        if (!item || item->status != kLinkPresent)
            continue;
        OPtr<Import> replacement = EmbedPlacedGraphic(item->element);
        ReplaceLink(item->index, replacement.get());
    }
    RefillList(dialog, state);
}

void WriteOutSelected(plat::WindowId dialog, LinksDialogState& state) {
    for (int32_t index : SelectedIndexes(dialog)) {
        LinkItem* item = ItemAt(dialog, index);
        if (!item || item->status != kLinkEmbedded)
            continue;
        OPtr<MFile> file = ChooseWriteOutFile(item->element);
        // Cancelling ends the whole operation, but the entries already written out keep their
        // replacements and are shown by the refill.
        if (!file)
            break;
        OPtr<FileDescriptor> descriptor = DescriptorFor(file.get(), false);
        OPtr<Import> replacement = WriteOutAndRelink(item->element, descriptor.get());
        ReplaceLink(item->index, replacement.get());
        // The type is set only now, after WriteOutAndRelink has returned, which is why
        // DescriptorFor was told to leave it out.
        descriptor->SetFileType(file->GetFileType());
    }
    RefillList(dialog, state);
}

void ShowSelected(plat::WindowId dialog) {
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    LinkItem* item = selected.empty() ? nullptr : ItemAt(dialog, selected.front());
    if (!item)
        return;
    try {
        SelectLinkedElement(item->element);
    } catch (const ExceptionRec&) {
        // Showing is a convenience; the dialog carries on.
    }
}

// The left and right edges of a column marker in the list's client area.
void MarkerEdges(plat::WindowId dialog, uint32_t marker, int32_t* left, int32_t* right) {
    // The column positions come from marker items in the dialog template, so moving a marker there
    // moves the column. They are converted from screen to list coordinates, the space DrawListItem
    // paints in.
    const plat::Rect r = plat::windowRect(plat::dlgItem(dialog, marker));
    plat::WindowId list = plat::dlgItem(dialog, kList);
    *left = plat::fromScreen(list, plat::Point{r.left, r.top}).x;
    *right = plat::fromScreen(list, plat::Point{r.right, r.top}).x;
}

void DrawListItem(plat::WindowId dialog, const plat::DrawItemStruct& draw) {
    // A negative id stands for an empty list, and a pure focus change needs no repaint because no
    // focus frame is drawn here.
    if (!draw.dc || draw.itemId < 0 || draw.itemAction == plat::ODA_FOCUS)
        return;
    auto* item = reinterpret_cast<LinkItem*>(draw.itemData);
    if (!item)
        return;
    plat::DC& dc = *draw.dc;
    const bool selected = (draw.itemState & plat::ODS_SELECTED) != 0;
    dc.fillRect(draw.rect, plat::sysColorBrush(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW));
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc.setBkMode(plat::TRANSPARENT);
    // Missing links get a different dialog font from the rest. It must be set before the measuring
    // below, which uses the context's current font.
    dc.setFont(GetDialogFont(item->status == kLinkMissing ? 2 : 1));
    const int32_t top = draw.rect.top;
    auto measure = [&](std::string_view text) { return static_cast<int32_t>(dc.textExtent(text).cx); };
    int32_t left = 0, right = 0;
    MarkerEdges(dialog, kNameMarker, &left, &right);
    std::string suffix;
    if (item->status == kLinkEmbedded)
        suffix = " - " + Word(51);
    // The suffix's width is taken off before the path is shortened, so it is the path that loses
    // characters: in a column 200 wide with a suffix of 60, the path gets 140.
    const int32_t nameWidth = right - left - (suffix.empty() ? 0 : measure(suffix));
    dc.textOut(plat::Point{left - kTextInset, top}, ShortenLinkPath(item->path, nameWidth, measure) + suffix);
    MarkerEdges(dialog, kKindMarker, &left, &right);
    dc.textOut(plat::Point{left - kTextInset, top}, item->kind);
    MarkerEdges(dialog, kSizeMarker, &left, &right);
    // A missing link's record has size 0, which LinkSizeText would show like a very small file, so
    // a word takes its place.
    const std::string size = item->status == kLinkMissing ? Word(56) : LinkSizeText(item->size);
    // Sizes and pages are right-aligned by subtracting the measured width: with the edge at 300
    // and a text 40 wide, drawing starts at 300 - 2 - 40 = 258.
    dc.textOut(plat::Point{right - kTextInset - measure(size), top}, size);
    MarkerEdges(dialog, kPageMarker, &left, &right);
    const std::string page = LinkPageText(item->page);
    dc.textOut(plat::Point{right - kTextInset - measure(page), top}, page);
}

// Accepts both kinds of separator. A path without one is returned whole, and one that ends in a
// separator gives an empty name.
std::string FileName(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string FileDateText(Element* element) {
    auto* graphic = ObjectCast<Import>(element);
    MFile* file = graphic ? graphic->GetLinkedFile() : nullptr;
    // No linked file and a file that is gone both become -1, and so share the word shown for a
    // negative time.
    const int32_t seconds = file && file->Exists() ? file->GetModTime() : -1;
    if (seconds < 0)
        return Word(50);
    const std::time_t when = seconds;
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    // The date and time follow the C library's current locale.
    std::strftime(text, sizeof text, "%x %X", &local);
    return text;
}

// Reads the record only, apart from the file date. The default branch serves missing links, for
// which neither size nor date can be read, so both show the same word.
void FillInfo(plat::WindowId dialog, const LinkItem& item) {
    std::string title, description, size, date;
    switch (item.status) {
    case kLinkPresent:
        title = FileName(item.path) + " - " + Word(58);
        {
            const ItemMeasure measure(plat::dlgItem(dialog, kInfoDescription));
            description = WrappablePath(item.path, measure.width, std::cref(measure));
        }
        size = LinkSizeText(item.size);
        date = FileDateText(item.element);
        break;
    case kLinkEmbedded:
        title = (item.hasSourceName ? FileName(item.path) : Word(50)) + " - " + Word(51);
        description = item.hasSourceName ? Word(52) + " " + item.path + "." : Word(53);
        size = LinkSizeText(item.size);
        date = Word(50);
        break;
    default:
        title = item.path + " - " + Word(54);
        description = Word(55);
        size = Word(56);
        date = Word(56);
        break;
    }
    plat::setDlgItemText(dialog, kInfoTitle, title);
    plat::setDlgItemText(dialog, kInfoDescription, description);
    plat::setDlgItemText(dialog, kInfoSize, size);
    plat::setDlgItemText(dialog, kInfoDate, date);
    plat::setDlgItemText(dialog, kInfoKind, item.kind);
}

// The element's visual box fitted into the preview less 8 pixels each way
// with one scale (each side counted as at least 1 point), centred.
void DrawInfoPreview(const plat::DrawItemStruct& draw, Element* element) {
    if (!draw.dc || !element)
        return;
    // The background is painted before the tests and the drawing, so a failure further on leaves a
    // blank preview and not old pixels.
    draw.dc->fillRect(draw.rect, plat::sysColorBrush(plat::COLOR_WINDOW));
    FixedRect box{};
    element->GetBBox(3, &box);
    // The minimum of 1 keeps the division below defined for a flat element: a horizontal line has
    // height 0 and is counted as 1 point high.
    const double boxWidth = std::max(1.0, FixedToDouble(box.x1) - FixedToDouble(box.x0));
    const double boxHeight = std::max(1.0, FixedToDouble(box.y1) - FixedToDouble(box.y0));
    const int32_t roomX = draw.rect.right - draw.rect.left - 16;
    const int32_t roomY = draw.rect.bottom - draw.rect.top - 16;
    if (roomX <= 0 || roomY <= 0)
        return;
    // The smaller ratio lets both sides fit. A box of 200 by 100 points in a preview of 116 by 116
    // has room for 100 by 100, so the scale is min(0.5, 1.0) = 0.5 and the picture 100 by 50,
    // placed 8 from the left and 33 from the top.
    const double scale = std::min(roomX / boxWidth, roomY / boxHeight);
    // Truncation could give 0 for a very long, thin element, and the bitmap needs at least one
    // pixel each way.
    const auto width = std::max<int32_t>(1, static_cast<int32_t>(boxWidth * scale));
    const auto height = std::max<int32_t>(1, static_cast<int32_t>(boxHeight * scale));
    // The box is enlarged to the sizes the scale was computed from, so that box and bitmap agree
    // for flat elements too.
    box.x1 = box.x0 + DoubleToFixed(boxWidth);
    box.y1 = box.y0 + DoubleToFixed(boxHeight);
    const plat::Bitmap picture = DrawElementsToBitmap(element, box, DoubleToFixed(scale), width, height);
    auto source = plat::DC::onBitmap(picture);
    const int32_t left = draw.rect.left + (draw.rect.right - draw.rect.left - width) / 2;
    const int32_t top = draw.rect.top + (draw.rect.bottom - draw.rect.top - height) / 2;
    draw.dc->bitBlt(plat::Rect{left, top, left + width, top + height}, source.get(), plat::Point{0, 0},
                    plat::SRCCOPY);
}

void ShowInfo(plat::WindowId dialog, LinksDialogState& state) {
    const std::vector<int32_t> selected = SelectedIndexes(dialog);
    LinkItem* item = selected.empty() ? nullptr : ItemAt(dialog, selected.front());
    if (!item)
        return;
    // The information dialog's procedure gets no argument of its own; it finds the record through
    // the shared state. The pointer is therefore set before the modal call and cleared when it
    // returns.
    state.infoItem = item;
    RunResourceDialog(kLinkInfoDialog, dialog, 0, LinkInfoDialogProc);
    state.infoItem = nullptr;
}

// Returns 1 for the ids it knows and 0 for the rest. Errors from the operations are not caught
// here but travel up to LinksDialogProc.
intptr_t OnCommand(plat::Event& e, LinksDialogState& state) {
    const uint32_t id = e.code;
    const uint32_t note = static_cast<uint32_t>(plat::hiWord(static_cast<uint32_t>(e.wparam)));
    switch (id) {
    case plat::IDOK:
        // The commit comes before the dialog ends. The result 1 later tells RunLinksDialog to
        // leave the view where it is.
        CommitLinks();
        plat::endDialog(e.window, 1);
        return 1;
    case plat::IDCANCEL:
        DiscardLinks();
        plat::endDialog(e.window, 0);
        return 1;
    case kList:
        // Other notifications of the list are accepted without doing anything.
        if (note == plat::LBN_SELCHANGE)
            OnSelectionChange(e.window, state);
        return 1;
    case kChangeLink:
        ChangeLink(e.window, state);
        return 1;
    case kEmbed:
        EmbedSelected(e.window, state);
        return 1;
    case kWriteOut:
        WriteOutSelected(e.window, state);
        return 1;
    case kInfo:
        ShowInfo(e.window, state);
        return 1;
    case kShow:
        ShowSelected(e.window);
        return 1;
    default:
        return 0;
    }
}

}  // namespace links_dialog_detail

// Shortens in two stages: first the middle folders become "...", then characters are taken from
// the end. A text that already fits comes back unchanged.
std::string ShortenLinkPath(std::string_view path, int32_t columnWidth,
                            const std::function<int32_t(std::string_view)>& measure) {
    using links_dialog_detail::IsSeparator;
    std::string text(path);
    if (measure(text) <= columnWidth)
        return text;
    // A single separator: one not doubled (the start of a network path).
    auto single = [&](size_t i) {
        return IsSeparator(text[i]) && (i == 0 || !IsSeparator(text[i - 1])) &&
               (i + 1 >= text.size() || !IsSeparator(text[i + 1]));
    };
    // Finds the first and last single separators. In "\\srv\art\x\b.eps" the leading pair is
    // skipped, so the first is the one after "srv" and the server name survives.
    size_t first = std::string::npos, last = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i)
        if (single(i)) {
            if (first == std::string::npos)
                first = i;
            last = i;
        }
    // "C:\docs\art\logo.eps" has them at 2 and 11 and becomes "C:\...\logo.eps". With a difference
    // of 2 just one character lies between them, and the dots would make the text longer.
    if (first != std::string::npos && last - first > 2)
        text = text.substr(0, first + 1) + "..." + text.substr(last);
    bool tailCut = false;
    // The first pass swaps the last three characters for dots, and each later pass drops the
    // character before the dots: "logo.eps" goes to "logo....", "logo...", "log..." and "lo...".
    // It stops below 6 characters, so in a very narrow column the result can still be too wide.
    while (measure(text) > columnWidth && text.size() >= 6) {
        if (!tailCut) {
            text = text.substr(0, text.size() - 3) + "...";
            tailCut = true;
        } else {
            text.erase(text.size() - 4, 1);
        }
    }
    return text;
}

// Puts line breaks after separators, where a static text would not break by itself. With one unit
// per character and a width of 10, "/docs/art/logo.eps" becomes "/docs/art/" and "logo.eps" on two
// lines.
std::string WrappablePath(std::string_view path, int32_t lineWidth, const TextMeasure& measure) {
    std::string out;
    std::string line;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        // A part is a name with the separators that follow it, so a break never separates the two.
        // A leading separator forms a part alone, and each round takes at least one character, so
        // the loop ends.
        while (end < path.size() && !links_dialog_detail::IsSeparator(path[end]))
            ++end;
        while (end < path.size() && links_dialog_detail::IsSeparator(path[end]))
            ++end;
        const std::string_view part = path.substr(start, end - start);
        // The test for an empty line prevents a break before the first part; a single part wider
        // than the line is left unbroken.
        if (!line.empty() && measure(line + std::string(part)) > lineWidth) {
            out += '\n';
            line.clear();
        }
        line += part;
        out += part;
        start = end;
    }
    return out;
}

// Only the path of a present link is wrapped here; the other texts are returned without inserted
// breaks.
std::string LinkDescription(const LinkItem& item, int32_t lineWidth, const TextMeasure& measure) {
    using links_dialog_detail::Word;
    switch (item.status) {
    case kLinkPresent:
        return WrappablePath(item.path, lineWidth, measure);
    case kLinkEmbedded:
        return item.hasSourceName ? Word(48) + " " + Word(52) + " " + item.path + "." : Word(48);
    default:
        return Word(49);
    }
}

std::string LinkPageText(int32_t page) {
    return page < 0 ? std::string("-") : std::to_string(page);
}

intptr_t LinksDialogProc(plat::Event& e) {
    using namespace links_dialog_detail;
    LinksDialogState* state = TheLinksDialogState();
    // Messages that arrive while no state is published are left to the default handling.
    if (!state)
        return 0;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // The list is filled before the saved position is restored; if filling throws, the
            // handler below answers and the position is not restored.
            OpenList(e.window, *state);
            RestoreWindowPos(e.window, kPositionKey);
            return 1;
        case plat::Ev::Command:
            return OnCommand(e, *state);
        case plat::Ev::DrawItem:
            if (e.code == kList || static_cast<uint32_t>(e.wparam) == kList)
                if (auto* draw = reinterpret_cast<plat::DrawItemStruct*>(e.lparam))
                    DrawListItem(e.window, *draw);
            return 1;
        case plat::Ev::Destroy:
            // Saved during destruction, while the window still has a position to read.
            SaveWindowPos(e.window, kPositionKey);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec& error) {
        // Code 0 is a refusal the operation has explained already (or that
        // needs no word), never an error of its own.
        if (error.code() != 0)
            ShowErrorAlert(error.code(), error.context(), nullptr);
        return 1;
    }
}

intptr_t LinkInfoDialogProc(plat::Event& e) {
    using namespace links_dialog_detail;
    LinksDialogState* state = TheLinksDialogState();
    switch (e.kind) {
    case plat::Ev::InitDialog:
        // Both uses of the state test it and its record first, so without them the dialog opens
        // with unfilled texts and an empty preview.
        if (state && state->infoItem)
            FillInfo(e.window, *state->infoItem);
        RestoreWindowPos(e.window, kInfoPositionKey);
        return 1;
    case plat::Ev::DrawItem:
        if (auto* draw = reinterpret_cast<plat::DrawItemStruct*>(e.lparam);
            draw && draw->ctlId == kPreview && state && state->infoItem) {
            try {
                DrawInfoPreview(*draw, state->infoItem->element);
            } catch (const ExceptionRec&) {
                // An element that cannot be drawn leaves the preview empty.
            }
        }
        return 1;
    case plat::Ev::Command:
        // Any command ends the information dialog.
        plat::endDialog(e.window, 1);
        return 1;
    case plat::Ev::Destroy:
        SaveWindowPos(e.window, kInfoPositionKey);
        return 0;
    default:
        return 0;
    }
}

// Answers 1 when the dialog was confirmed and 0 for every other result. An exception is passed on
// after the state pointer is restored and the lists are dropped.
intptr_t RunLinksDialog(plat::WindowId owner) {
    using namespace links_dialog_detail;
    Fixed x = 0, y = 0;
    // The centre is noted before the dialog opens, because its Show button can scroll the view.
    const bool centred = GetViewCenter(&x, &y);
    LinksDialogState state;
    // The previous pointer is kept, so a run inside another one gives the outer dialog its state
    // back. It must be restored on both ways out, since state lives on this stack frame.
    LinksDialogState* previous = std::exchange(TheLinksDialogState(), &state);
    intptr_t result = 0;
    try {
        result = RunResourceDialog(kLinksDialog, owner, 0, LinksDialogProc);
    } catch (...) {
        TheLinksDialogState() = previous;
        DiscardLinks();
        throw;
    }
    TheLinksDialogState() = previous;
    // After OK the commit has already emptied the lists and this does nothing; it matters when the
    // dialog ended another way.
    DiscardLinks();
    // Only an unconfirmed dialog scrolls back, and only if a centre was obtained; otherwise x and
    // y are just their initial zeros.
    if (result != 1 && centred)
        CenterViewOn(x, y);
    return result == 1 ? 1 : 0;
}

}  // namespace iw
