/*
 * Keeps two parallel lists of placed graphics in the runtime's state: the document's own elements
 * and the working ones that may take their place. CollectLinks fills both with the same pointers,
 * GetLinkInfo describes a working entry, ReplaceLink exchanges entries in the working list, and
 * CommitLinks or DiscardLinks ends the session by emptying both. An entry counts as changed when
 * its two pointers differ, so replacing alone leaves the document's content as it was. View
 * movement and file choosing go through function pointers held in the same state, which outlast
 * the lists.
 */
#include "Win/Panels/LinkList.h"

#include <charconv>
#include <unordered_set>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocWatchers.h"
#include "import/EPSImport.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/View/GrafView.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/MApp.h"
#include "Core/Props/VeltoManager.h"
#include "platform/commondlg.h"
#include "platform/constants.h"

namespace iw {

namespace link_list_detail {

constexpr int32_t kWordsList = 20163;
constexpr int32_t kUpToOneKItem = 57;
// The undo name of a links commit: item 90 of string list 20100.
constexpr int32_t kCommitNameItem = 90;

// Index i means the same link in both vectors, so they must keep equal length and order. The OPtr
// entries hold the elements while the dialog works on them.
struct LinkListState : RuntimeState {
    DocMan* document = nullptr;  // not retained: the lists live while its dialog runs
    std::vector<OPtr<Element>> originals;
    std::vector<OPtr<Element>> working;
    LinkViewHooks view;
    ChooseFileHook chooseWriteOut = nullptr;  // a test's answer
    ChooseFileHook writeOutChooser = nullptr;  // the program's extract dialog
    ChooseLinkFileHook chooseLink = nullptr;
};

LinkListState& TheLinkListState() {
    return Runtime::Get().State<LinkListState>();
}

// Testing against working is enough for originals too, because the two lists have the same length.
// Before CollectLinks and after a discard both are empty, so no index passes.
bool ValidIndex(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < TheLinkListState().working.size();
}

// The 1-based number of the page of the document's page list that holds
// the point; -1 when none does.
int32_t PageNumberAt(DocMan* document, FixedPoint point) {
    // A missing document, a missing page list and a point outside the pages all end as -1, so
    // callers have one failure value to handle. List index 0 becomes page 1.
    MList* pages = document ? document->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, point, false) : nullptr;
    const int32_t at = page ? pages->IndexOf(page) : -1;
    return at < 0 ? -1 : at + 1;
}

// The centre of the element's visual box.
FixedPoint BoxCentre(Element* element) {
    FixedRect box{};
    element->GetBBox(3, &box);
    // The sums are formed in 64 bits because two large coordinates of the same sign could overflow
    // Fixed before the halving.
    return FixedPoint{static_cast<Fixed>((int64_t(box.x0) + box.x1) / 2),
                      static_cast<Fixed>((int64_t(box.y0) + box.y1) / 2)};
}

}  // namespace link_list_detail

int32_t CollectLinks() {
    using namespace link_list_detail;
    // The lists of an earlier run go first, so that the early return without a document leaves an
    // empty state and not a stale one.
    DiscardLinks();
    LinkListState& state = TheLinkListState();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return 0;
    state.document = document;
    // Repeats are spotted by address; originals keeps the order in which the walk first met the
    // elements.
    std::unordered_set<Element*> seen;
    MList* layers = document->GetLayers();
    for (int32_t l = 0; layers && l < layers->Count(); ++l) {
        auto* layer = ObjectCast<Element>(layers->At(l));
        if (!layer)
            continue;
        ElemTraversal walk(kTraverseMembers | kTraverseContents);
        walk.Push(layer);
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk) && walk.current->IsKindOf(classid::kImport)) {
                // Once each, however often the walk meets it.
                if (seen.insert(walk.current).second)
                    state.originals.emplace_back(walk.current);
            }
    }
    // Both lists now hold identical pointers, which is what CommitLinks reads as "nothing
    // changed".
    state.working = state.originals;
    return static_cast<int32_t>(state.working.size());
}

DocMan* LinkListDocument() {
    return link_list_detail::TheLinkListState().document;
}

int32_t LinkCount() {
    return static_cast<int32_t>(link_list_detail::TheLinkListState().working.size());
}

Element* LinkedElementAt(int32_t index) {
    return link_list_detail::ValidIndex(index) ? link_list_detail::TheLinkListState().originals[index].get() : nullptr;
}

Element* WorkingElementAt(int32_t index) {
    return link_list_detail::ValidIndex(index) ? link_list_detail::TheLinkListState().working[index].get() : nullptr;
}

int32_t GetLinkInfo(int32_t index, LinkItem* item) {
    using namespace link_list_detail;
    auto* graphic = ObjectCast<Import>(WorkingElementAt(index));
    // Besides a bad index, an entry that is not an Import and a null record are refused with code
    // 0, for which LinksDialogProc shows no alert.
    if (!graphic || !item)
        throw ExceptionRec(0);
    *item = LinkItem{};
    item->index = index;
    item->element = graphic;
    // A file descriptor is what makes a graphic linked. With one, the status depends on whether
    // the file exists now; without one, it depends on whether the graphic carries data of its own.
    if (FileDescriptor* descriptor = graphic->GetFileDesc()) {
        MFile* file = graphic->GetLinkedFile();
        if (file && file->Exists()) {
            item->status = kLinkPresent;
            item->size = file->GetSize();
            file->GetPath(item->path);
        } else {
            // Moved away: the path the document stored, nothing to measure.
            item->status = kLinkMissing;
            item->size = 0;
            if (UString* path = descriptor->GetPath())
                item->path = path->GetString();
            if (item->path.size() > 512)
                item->path.resize(512);
        }
        item->path = PathDisplayText(item->path);
    } else {
        Object* data = graphic->GetData();
        item->status = data ? kLinkEmbedded : kLinkMissing;
        item->size = data ? BlobByteCount(data) : 0;
        item->hasSourceName = GetEmbeddedName(graphic, &item->path);
        if (item->hasSourceName)
            item->path = PathDisplayText(item->path);
    }
    item->kind = GetLinkKindText(graphic);
    // The page is taken from the document's entry and not from the working one, so a replacement
    // with a different box does not move the link to another page in the list.
    item->page = GetLinkPage(LinkedElementAt(index));
    return item->page;
}

int32_t GetLinkPage(Element* element) {
    using namespace link_list_detail;
    if (!element)
        return -1;
    DocMan* document = TheLinkListState().document ? TheLinkListState().document : GetCurrentDocMan();
    return PageNumberAt(document, BoxCentre(element));
}

// Works on the list only; a bad index or a null element is ignored and the entry stays as it is.
// Callers can therefore pass the result of an operation on without testing it.
void ReplaceLink(int32_t index, Element* element) {
    using namespace link_list_detail;
    if (!ValidIndex(index) || !element)
        return;
    LinkListState& state = TheLinkListState();
    // The replacement is not in the document, so it borrows the original's parent. Code that
    // climbs the parents, such as InsideSymbol in the dialog, then gets the same answer for both.
    element->SetParent(state.originals[index]->GetParent());
    // A retained copy, not a reference: the loop overwrites this very entry, and the address must
    // still belong to a live element for the later comparisons.
    const OPtr<Element> replaced = state.working[index];
    for (OPtr<Element>& entry : state.working)
        if (entry.get() == replaced.get())
            entry = element;
}

void CommitLinks() {
    using namespace link_list_detail;
    LinkListState& state = TheLinkListState();
    DocMan* document = state.document;
    // The lists move into locals and the shared state is cleared before the work starts, so the
    // state is empty whichever way this function ends. The locals hold the elements until the
    // command has run.
    std::vector<OPtr<Element>> originals = std::move(state.originals);
    std::vector<OPtr<Element>> working = std::move(state.working);
    DiscardLinks();
    if (!document)
        return;
    // Pointer comparison finds the changed pairs. Leaving here avoids an undo step for a dialog
    // that was closed with OK without a replacement.
    bool changed = false;
    for (size_t i = 0; i < originals.size(); ++i)
        changed = changed || working[i].get() != originals[i].get();
    if (!changed)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, CommandName(kCommitNameItem)));
    // The command exchanges the contents of each pair: the document keeps
    // its element, which then holds the replacement's contents, so that
    // element is what the selection shows (the replacement object leaves
    // the document holding the old contents).
    OPtr<List> shown(NewList(classid::kElement));
    for (size_t i = 0; i < originals.size(); ++i)
        if (working[i].get() != originals[i].get()) {
            command->Associate(originals[i].get(), working[i].get());
            shown->Append(originals[i].get());
        }
    if (command->IsEmpty())
        return;
    // A placed EPS brings the colours it defines into the document.
    for (size_t i = 0; i < originals.size(); ++i)
        if (working[i].get() != originals[i].get() && working[i]->IsKindOf(classid::kEPSImport))
            ImportEPSColors(working[i].get(), document->AccessBlock());
    document->AddChangedColor(nullptr);
    command->SetShowList(shown.get());
    // Runs after the colour import above, since it exchanges the contents: afterwards working[i]
    // holds the old graphic, and the loop would look at the wrong one.
    document->DoCommand(command.get());
}

// Clears the lists and the document but leaves the installed hooks alone, so they serve the next
// run too. Calling it on an empty state does nothing, which CollectLinks and RunLinksDialog rely
// on.
void DiscardLinks() {
    using namespace link_list_detail;
    LinkListState& state = TheLinkListState();
    state.originals.clear();
    state.working.clear();
    state.document = nullptr;
}

void SelectLinkedElement(Element* element) {
    using namespace link_list_detail;
    DocMan* document = TheLinkListState().document ? TheLinkListState().document : GetCurrentDocMan();
    if (!document || !element)
        return;
    document->SetSelectionElement(element, true);
    MList* pages = document->GetPageList();
    Object* page = pages ? FindPageAt(pages, BoxCentre(element), false) : nullptr;
    // The value is written only when the page differs, so showing an element on the current page
    // sets nothing. An element off the pages leaves the current page as it is.
    if (page && document->GetValue("CurrentPage") != page)
        document->SetValue("CurrentPage", page);
    if (auto reveal = TheLinkListState().view.revealElement)
        reveal(document, element);
}

// Integer division rounds down in the K range: 2047 bytes give "1K". The switch to M comes at 1000
// K and not 1024 K, so 1024000 bytes are 1024000 / 1048576 = 0.9766 and give "0.98M".
std::string LinkSizeText(int32_t bytes) {
    if (bytes <= 1024)
        return LoadListString(link_list_detail::kWordsList, link_list_detail::kUpToOneKItem);
    if (bytes / 1024 < 1000)
        return std::to_string(bytes / 1024) + "K";
    // Two decimals with a point whatever the user's locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / 1048576.0,
                                   std::chars_format::fixed, 2);
    return std::string(text, end.ptr) + "M";
}

void SetLinkViewHooks(const LinkViewHooks& hooks) {
    link_list_detail::TheLinkListState().view = hooks;
}

// Without an installed hook the answer is false and x and y are not written, so callers must test
// the result before using them.
bool GetViewCenter(Fixed* x, Fixed* y) {
    auto hook = link_list_detail::TheLinkListState().view.getViewCenter;
    return hook && hook(x, y);
}

bool CenterViewOn(Fixed x, Fixed y) {
    auto hook = link_list_detail::TheLinkListState().view.centerViewOn;
    return hook && hook(x, y);
}

namespace link_list_view_detail {

// Null when there is no board, no "ActiveView" entry, or the entry is not a GrafView; the three
// hook functions below each test for it.
GrafView* ActiveView() {
    BlackBoard* board = GetAppBoard();
    return ObjectCast<GrafView>(board ? board->Lookup(MNameIntern("ActiveView")) : nullptr);
}

bool ActiveViewCenter(Fixed* x, Fixed* y) {
    GrafView* view = ActiveView();
    // A view without an aide link has no visible area to ask about and is treated like no view.
    if (!view || !view->GetAideLink())
        return false;
    FixedPoint centre{};
    view->GetVisibleCenter(centre);
    *x = centre.x;
    *y = centre.y;
    return true;
}

bool CenterActiveViewOn(Fixed x, Fixed y) {
    GrafView* view = ActiveView();
    GrafViewAideLink* link = view ? view->GetAideLink() : nullptr;
    if (!link)
        return false;
    // Passing the link's own zoom back makes this a pure scroll.
    link->ZoomAtPoint(link->GetZoom(), FixedPoint{x, y});
    return true;
}

void RevealInActiveView(DocMan* document, Element* element) {
    GrafView* view = ActiveView();
    // The active view may show a different document than the one the lists were built for; then it
    // must not be moved.
    if (view && view->GetDocMan() == document)
        view->CenterOnObject(element);
}

}  // namespace link_list_view_detail

void InstallLinkViewHooks() {
    LinkViewHooks hooks;
    hooks.getViewCenter = &link_list_view_detail::ActiveViewCenter;
    hooks.centerViewOn = &link_list_view_detail::CenterActiveViewOn;
    hooks.revealElement = &link_list_view_detail::RevealInActiveView;
    SetLinkViewHooks(hooks);
}

void SetChooseWriteOutFileHookForTesting(ChooseFileHook hook) {
    link_list_detail::TheLinkListState().chooseWriteOut = hook;
}

void SetWriteOutFileChooser(ChooseFileHook chooser) {
    link_list_detail::TheLinkListState().writeOutChooser = chooser;
}

OPtr<MFile> ChooseWriteOutFile(Element* element) {
    auto* graphic = ObjectCast<Import>(element);
    // The refusal comes before either chooser is asked, so a linked graphic never opens a save
    // dialog.
    if (!graphic || graphic->GetFileDesc())
        return {};
    const link_list_detail::LinkListState& state = link_list_detail::TheLinkListState();
    if (state.chooseWriteOut)
        return state.chooseWriteOut(element);
    return state.writeOutChooser ? state.writeOutChooser(element) : OPtr<MFile>();
}

void SetChooseLinkFileHookForTesting(ChooseLinkFileHook hook) {
    link_list_detail::TheLinkListState().chooseLink = hook;
}

// Null means either "no hook" or "cancelled". A caller that must tell them apart asks
// HasChooseLinkFileHook first, as ChangeLink does.
OPtr<MFile> ChooseLinkFile(MFile* current) {
    auto hook = link_list_detail::TheLinkListState().chooseLink;
    return hook ? hook(current) : OPtr<MFile>();
}

}  // namespace iw

namespace iw {

bool HasChooseLinkFileHook() {
    return link_list_detail::TheLinkListState().chooseLink != nullptr;
}

}  // namespace iw
