#include "Win/Panels/LinkList.h"

#include <charconv>
#include <vector>

#include "Core/Db/DocMan.h"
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
constexpr int32_t kEpsKindItem = 41;
constexpr int32_t kUpToOneKItem = 57;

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

bool ValidIndex(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < TheLinkListState().working.size();
}

// The 1-based number of the page of the document's page list that holds
// the point; -1 when none does.
int32_t PageNumberAt(DocMan* document, FixedPoint point) {
    MList* pages = document ? document->GetPageList() : nullptr;
    Object* page = pages ? FindPageAt(pages, point, false) : nullptr;
    const int32_t at = page ? pages->IndexOf(page) : -1;
    return at < 0 ? -1 : at + 1;
}

}  // namespace link_list_detail

int32_t BuildLinkList() {
    using namespace link_list_detail;
    DiscardLinkList();
    LinkListState& state = TheLinkListState();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return 0;
    state.document = document;
    MList* layers = document->GetLayers();
    for (int32_t l = 0; layers && l < layers->Count(); ++l) {
        auto* layer = ObjectCast<Element>(layers->At(l));
        if (!layer)
            continue;
        ElemTraversal walk(kTraverseMembers | kTraverseContents);
        walk.Push(layer);
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk) && walk.current->IsKindOf(classid::kImport)) {
                state.originals.emplace_back(walk.current);
                state.working.emplace_back(walk.current);
            }
    }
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

bool FillLinkItem(int32_t index, LinkItem* item) {
    using namespace link_list_detail;
    auto* graphic = ObjectCast<Import>(WorkingElementAt(index));
    if (!graphic || !item)
        return false;
    *item = LinkItem{};
    item->index = index;
    item->element = graphic;
    if (FileDescriptor* descriptor = graphic->GetFileDesc()) {
        if (UString* path = descriptor->GetPath())
            item->path = path->GetString();
        MFile* file = graphic->GetLinkedFile();
        if (file && item->path.empty())
            file->GetPath(item->path);
        item->path = PathDisplayText(item->path);
        const int32_t size = file && file->Exists() ? file->GetSize() : -1;
        item->status = size >= 0 ? kLinkPresent : kLinkMissing;
        item->size = size >= 0 ? size : 0;
    } else {
        Object* data = graphic->GetData();
        item->status = data ? kLinkEmbedded : kLinkMissing;
        item->size = data ? BlobByteCount(data) : 0;
        if (auto* name = ObjectCast<MString>(graphic->GetAttr(PropKey(Key::kEmbedOriginalFileName)))) {
            item->path = PathDisplayText(name->GetString());
            item->hasSourceName = !item->path.empty();
        }
    }
    if (graphic->IsKindOf(classid::kEPSImport))
        item->kind = LoadListString(kWordsList, kEpsKindItem);
    else if (auto* image = ObjectCast<ImageImport>(graphic))
        item->kind = image->GetTypeText();
    FixedRect box{};
    graphic->GetBBox(3, &box);
    item->page = PageNumberAt(TheLinkListState().document, FixedPoint{box.x0, box.y1});
    return true;
}

void ReplaceLinkEntry(int32_t index, Element* element) {
    using namespace link_list_detail;
    if (!ValidIndex(index) || !element)
        return;
    LinkListState& state = TheLinkListState();
    element->SetParent(state.originals[index]->GetParent());
    state.working[index] = element;
}

void CommitLinkList() {
    using namespace link_list_detail;
    LinkListState& state = TheLinkListState();
    DocMan* document = state.document;
    std::vector<OPtr<Element>> originals = std::move(state.originals);
    std::vector<OPtr<Element>> working = std::move(state.working);
    DiscardLinkList();
    if (!document)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, nullptr));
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
    command->SetShowList(shown.get());
    document->DoCommand(command.get());
}

void DiscardLinkList() {
    using namespace link_list_detail;
    LinkListState& state = TheLinkListState();
    state.originals.clear();
    state.working.clear();
    state.document = nullptr;
}

void ShowLinkedElement(Element* element) {
    using namespace link_list_detail;
    DocMan* document = TheLinkListState().document ? TheLinkListState().document : GetCurrentDocMan();
    if (!document || !element)
        return;
    document->SetSelectionElement(element, true);
    FixedRect box{};
    element->GetBBox(3, &box);
    MList* pages = document->GetPageList();
    if (Object* page = pages ? FindPageAt(pages, FixedPoint{box.x0, box.y1}, false) : nullptr)
        document->SetValue("CurrentPage", page);
    if (auto reveal = TheLinkListState().view.revealElement)
        reveal(document, element);
}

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

bool GetViewCenter(Fixed* x, Fixed* y) {
    auto hook = link_list_detail::TheLinkListState().view.getViewCenter;
    return hook && hook(x, y);
}

void ScrollViewToCenter(Fixed x, Fixed y) {
    if (auto hook = link_list_detail::TheLinkListState().view.scrollViewToCenter)
        hook(x, y);
}

namespace link_list_view_detail {

GrafView* ActiveView() {
    BlackBoard* board = GetAppBoard();
    return ObjectCast<GrafView>(board ? board->Lookup(MNameIntern("ActiveView")) : nullptr);
}

bool ActiveViewCenter(Fixed* x, Fixed* y) {
    GrafView* view = ActiveView();
    if (!view || !view->GetAideLink())
        return false;
    FixedPoint centre{};
    view->GetVisibleCenter(centre);
    *x = centre.x;
    *y = centre.y;
    return true;
}

void ScrollActiveViewToCenter(Fixed x, Fixed y) {
    GrafView* view = ActiveView();
    GrafViewAideLink* link = view ? view->GetAideLink() : nullptr;
    if (link)
        link->ZoomAtPoint(link->GetZoom(), FixedPoint{x, y});
}

void RevealInActiveView(DocMan* document, Element* element) {
    GrafView* view = ActiveView();
    if (view && view->GetDocMan() == document)
        view->CenterOnObject(element);
}

}  // namespace link_list_view_detail

void InstallLinkViewHooks() {
    LinkViewHooks hooks;
    hooks.getViewCenter = &link_list_view_detail::ActiveViewCenter;
    hooks.scrollViewToCenter = &link_list_view_detail::ScrollActiveViewToCenter;
    hooks.revealElement = &link_list_view_detail::RevealInActiveView;
    SetLinkViewHooks(hooks);
}

void SetChooseWriteOutFileHookForTesting(ChooseFileHook hook) {
    link_list_detail::TheLinkListState().chooseWriteOut = hook;
}

std::string EmbeddedOriginalName(Element* element) {
    auto* name = element ? ObjectCast<MString>(element->GetAttr(PropKey(Key::kEmbedOriginalFileName))) : nullptr;
    return name ? name->GetString() : std::string();
}

void SetWriteOutFileChooser(ChooseFileHook chooser) {
    link_list_detail::TheLinkListState().writeOutChooser = chooser;
}

OPtr<MFile> ChooseWriteOutFile(Element* element) {
    auto* graphic = ObjectCast<Import>(element);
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
