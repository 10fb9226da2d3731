#include "Core/Db/DocWatchers.h"

#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/BlackBoard.h"

namespace iw {

IW_REGISTER_CLASS(LinkMgr);
IW_REGISTER_CLASS(SymbolWatcher);

LinkMgr::~LinkMgr() {
    ReleaseObj(std::exchange(links_, nullptr));
    ReleaseObj(std::exchange(touched_, nullptr));
}

LinkMgr* NewLinkMgr(BlackBoard* board) {
    NewGuard<LinkMgr> manager(NewObject<LinkMgr>());
    manager->InitWithBoard(classid::kLinkMgr, board);
    manager->links_ = static_cast<MList*>(RetainObj(NewMList(classid::kKVXSelection)));
    manager->touched_ = static_cast<MList*>(RetainObj(NewMList(classid::kKVXSelection)));
    return manager.Hand();
}

SymbolWatcher* NewSymbolWatcher(DocMan* document) {
    NewGuard<SymbolWatcher> watcher(NewObject<SymbolWatcher>());
    watcher->InitWithBoard(classid::kSymbolWatcher, document ? document->GetBoard() : nullptr);
    return watcher.Hand();
}

namespace doc_watchers_detail {
RunaroundWatcherFactory g_runaroundFactory = nullptr;
}  // namespace doc_watchers_detail

void SetRunaroundWatcherFactory(RunaroundWatcherFactory factory) { doc_watchers_detail::g_runaroundFactory = factory; }

Watcher* NewRunaroundWatcherFor(BlackBoard* board) {
    return doc_watchers_detail::g_runaroundFactory ? doc_watchers_detail::g_runaroundFactory(board) : nullptr;
}

}  // namespace iw
