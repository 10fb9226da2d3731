// The menu manager's updates after selecting all of a 10,000-element
// document, undoing and redoing a command over that selection: each step
// is followed by the updates the manager's keys would run.

#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw::menumgr_bench {
namespace {

void BM_MenuUpdatesAfterSelectUndoRedo(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count, so
    // the static keeps platform start-up to one run per process. The reset, module start-up and
    // window work below is done again on each call.
    static bool started = plat::init(0, nullptr);
    (void)started;
    Runtime::Get().Reset();
    plat::testing::resetWindows();
    InstallFrameworkStartUp();
    StartUpModules();
    {
        // The enclosing block makes the owning pointers let go of their objects before the Runtime
        // is reset at the end.
        class App : public MApp {};
        App* app = new App();
        app->CreateFrameWindow(MApp::kClassId, plat::SW_HIDE);
        InstallLanguageStrings();
        RegisterPrefs();
        OPtr<IWMenu> bar(NewIWMenu());
        bar->MakeCurrent();
        auto doc = std::make_unique<DocMan>();
        Layer* layer = doc->GetDefaultLayer();
        for (int i = 0; i < 10000; ++i) {
            OPtr<Path> p;
            {
                // The scope makes doc the current document context just while the path is created,
                // and ends before the insertion.
                CurrentDocContextScope scope(doc.get());
                // Unit squares in 16.16 fixed point, a hundred to a row: element 250 covers x 50
                // to 51 and y 2 to 3.
                p = NewRectPath(FixedRect{(i % 100) * 65536, (i / 100) * 65536, (i % 100 + 1) * 65536,
                                          (i / 100 + 1) * 65536});
            }
            doc->InsertElement(p.get(), layer, 0x7FFF);
        }
        OPtr<SelectManager> selection(SelectManager::Create(doc.get()));
        OPtr<MenuMgrAide> aide(NewObject<MenuMgrAide>());
        aide->SetDocument(doc.get());
        // Lock, undo, redo and undo again cancel out, and the selection is cleared last, so each
        // iteration starts from the same document state.
        for (auto _ : state) {
            doc->SelectAllOrNone(true);
            selection->Refresh();
            aide->SelectionChanged(selection.get());
            RunLockCmd(doc.get(), GetCommandName(24), true);
            aide->UndoneCmdChanged(ObjectCast<Command>(doc->GetValue("UndoneCmd")));
            UndoLastCommand(doc.get());
            aide->DoneCmdChanged(ObjectCast<Command>(doc->GetValue("DoneCmd")));
            aide->SelectionChanged(selection.get());
            RedoLastCommand(doc.get());
            aide->UndoneCmdChanged(ObjectCast<Command>(doc->GetValue("UndoneCmd")));
            aide->SelectionChanged(selection.get());
            UndoLastCommand(doc.get());
            doc->SelectAllOrNone(false);
        }
        state.SetItemsProcessed(state.iterations() * 10000);
        // Teardown runs from the users to the used: the selection is detached and the aide
        // released while the document they were given still exists.
        selection->Detach();
        aide.reset();
        doc.reset();
        bar.reset();
        // The frame may already be gone by now, so it is destroyed only if its handle still names
        // a window.
        if (plat::isWindow(app->GetFrameWindow()))
            plat::destroy(app->GetFrameWindow());
        app->Delete();
    }
    plat::testing::resetWindows();
    Runtime::Get().Reset();
}
BENCHMARK(BM_MenuUpdatesAfterSelectUndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::menumgr_bench
