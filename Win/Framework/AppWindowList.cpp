/*
 * Keeps a ring of the application's document windows and panels, used to step between windows,
 * repaint panels and disable them during modal dialogs. RegisterAppDialog classifies a window by
 * its relation to the frame and the MDI client and puts it in the ring; activation notes move the
 * current entry. ModalDisableWindows keeps a stack of sets, so nested dialogs must end in the
 * reverse order of their start. The ring and the stack live in runtime state, the modal observer
 * in a process-wide static.
 */
#include "Win/Framework/AppWindowList.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/mdi.h"
#include "platform/window.h"

namespace iw {

namespace appwindows_detail {

struct Entry {
    plat::WindowId window = 0;
    int32_t kind = 0;
};

// The ring is a vector in ring order; `current` is the window of the
// current entry (0 with an empty list).
struct ListState : RuntimeState {
    std::vector<Entry> ring;
    plat::WindowId current = 0;
    // The panel that was current when it lost activation; ActivateNextAppWindow goes back to it
    // once, then forgets it.
    plat::WindowId rememberedPanel = 0;
    // One set per running modal dialog: the windows disabled for it in the
    // order disabled, then the dialog itself.
    std::vector<std::vector<plat::WindowId>> modalSets;
};

ListState& TheList() {
    return Runtime::Get().State<ListState>();
}

ptrdiff_t IndexOf(const ListState& st, plat::WindowId window) {
    auto it = std::find_if(st.ring.begin(), st.ring.end(), [&](const Entry& e) { return e.window == window; });
    return it == st.ring.end() ? -1 : it - st.ring.begin();
}

bool SameText(const std::string& a, const char* b) {
    const std::string other(b);
    // The sizes must match first, because this form of std::equal reads the second text without a
    // bound. The casts matter too: tolower is undefined for negative char values.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The ring's entries from the current one on, once around.
std::vector<Entry> FromCurrent(const ListState& st) {
    std::vector<Entry> out;
    const size_t n = st.ring.size();
    const ptrdiff_t at = IndexOf(st, st.current);
    // A current window that is not listed starts the walk at the first entry. With an empty ring
    // the loop does not run, so the remainder by n is never taken with 0.
    const size_t from = at < 0 ? 0 : size_t(at);
    out.reserve(n);
    for (size_t k = 0; k < n; ++k)
        out.push_back(st.ring[(from + k) % n]);
    return out;
}

}  // namespace appwindows_detail

namespace aw = appwindows_detail;

int32_t ClassifyAppWindow(plat::WindowId window) {
    MApp* app = GetFrameAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    const plat::WindowId client = app ? app->GetMDIClient() : 0;
    if (!frame || !client || !window || !plat::isWindow(window))
        return kAppWindowNotListed;
    // Tested before the parent checks, so a toolbar counts as a panel wherever it is docked.
    if (aw::SameText(plat::className(window), "Class_ToolBar"))
        return kAppWindowPanel;
    const plat::WindowId parent = plat::parent(window);
    if (parent == frame || plat::owner(window) == frame)
        return kAppWindowPanel;
    // The second test also accepts a direct child of a document window, one level below the
    // client.
    if (parent && (parent == client || plat::parent(parent) == client))
        return kAppWindowDocument;
    return kAppWindowNotListed;
}

int32_t RegisterAppDialog(plat::WindowId window) {
    const int32_t kind = ClassifyAppWindow(window);
    if (kind == kAppWindowNotListed)
        return kind;
    aw::ListState& st = aw::TheList();
    if (aw::IndexOf(st, window) >= 0)
        return kind;
    const ptrdiff_t at = aw::IndexOf(st, st.current);
    // New windows go right behind the current one: with ring A B C and B current, D gives A B D C.
    // The current entry itself stays unless there was none.
    st.ring.insert(at < 0 ? st.ring.end() : st.ring.begin() + at + 1, aw::Entry{window, kind});
    if (!st.current)
        st.current = window;
    // A panel's or toolbar's window menu speaks the user's language.
    if (kind == kAppWindowPanel)
        RenameSystemMenuItems(window, false);
    return kind;
}

void UnregisterAppDialog(plat::WindowId window) {
    aw::ListState& st = aw::TheList();
    const ptrdiff_t at = aw::IndexOf(st, window);
    if (at < 0)
        return;
    // Read before the erase, which destroys the entry.
    const int32_t kind = st.ring[size_t(at)].kind;
    st.ring.erase(st.ring.begin() + at);
    if (kind == kAppWindowPanel && plat::isWindow(window))
        RenameSystemMenuItems(window, true);
    if (st.rememberedPanel == window)
        st.rememberedPanel = 0;
    // After the erase the successor stands at the same index. When C is removed from A B C, index
    // 2 wraps to 0 and A becomes current.
    if (st.current == window)
        st.current = st.ring.empty() ? 0 : st.ring[size_t(at) % st.ring.size()].window;
}

bool IsAppDialog(plat::WindowId window) {
    return window && aw::IndexOf(aw::TheList(), window) >= 0;
}

// Windows outside the ring change nothing. Only the loss of activation by the current window
// touches the remembered panel, and a document losing it clears the memory.
void NoteAppWindowActivation(plat::WindowId window, bool active) {
    aw::ListState& st = aw::TheList();
    const ptrdiff_t at = aw::IndexOf(st, window);
    if (active) {
        if (at >= 0)
            st.current = window;
    } else if (st.current == window && at >= 0) {
        st.rememberedPanel = st.ring[size_t(at)].kind == kAppWindowPanel ? window : 0;
    }
}

void ActivateNextAppWindow(int32_t direction) {
    aw::ListState& st = aw::TheList();
    if (st.ring.empty())
        return;
    ptrdiff_t at = -1;
    // A visible remembered panel is the target itself, without a step; the direction then plays no
    // part.
    if (st.rememberedPanel && plat::isVisible(st.rememberedPanel))
        at = aw::IndexOf(st, st.rememberedPanel);
    st.rememberedPanel = 0;
    if (at < 0) {
        // One step at least, and one round at most: a list without a
        // visible window activates nothing.
        const ptrdiff_t n = ptrdiff_t(st.ring.size());
        const ptrdiff_t from = std::max<ptrdiff_t>(aw::IndexOf(st, st.current), 0);
        // Going back is n - 1 steps forward, which keeps the index from turning negative. With
        // four entries and index 1 current, the walk visits 0, 3, 2 and finally 1 again.
        const ptrdiff_t step = direction == kNextAppWindowForward ? 1 : n - 1;
        for (ptrdiff_t k = 1, i = (from + step) % n; k <= n; ++k, i = (i + step) % n)
            if (plat::isVisible(st.ring[size_t(i)].window)) {
                at = i;
                break;
            }
        if (at < 0)
            return;
    }
    // Copied, because activating a window can call back into this list and change the ring.
    const aw::Entry entry = st.ring[size_t(at)];
    st.current = entry.window;
    if (entry.kind == kAppWindowPanel) {
        plat::activate(entry.window);
        return;
    }
    MApp* app = GetFrameAide();
    if (!app)
        return;
    // A document window lies inside the frame, so the frame is brought up first and the MDI client
    // then picks the child.
    if (const plat::WindowId frame = app->GetFrameWindow())
        plat::activate(frame);
    if (const plat::WindowId client = app->GetMDIClient(); client && plat::isWindow(entry.window))
        plat::mdi::activate(client, entry.window);
}

}  // namespace iw

namespace iw {

// Answers whether the window is listed; a null node makes it a mere test.
bool FindAppWindowNode(plat::WindowId window, AppWindowNode* node) {
    const aw::ListState& st = aw::TheList();
    const ptrdiff_t at = window ? aw::IndexOf(st, window) : -1;
    if (at < 0)
        return false;
    if (node) {
        const size_t n = st.ring.size(), i = size_t(at);
        node->window = window;
        node->kind = st.ring[i].kind;
        node->next = st.ring[(i + 1) % n].window;
        // Adding n before subtracting keeps the unsigned index from wrapping: entry 0 of 3 gives
        // (0 + 3 - 1) % 3 = 2. A lone window is its own neighbour on both sides.
        node->previous = st.ring[(i + n - 1) % n].window;
    }
    return true;
}

std::vector<plat::WindowId> ListedAppWindows() {
    std::vector<plat::WindowId> out;
    for (const aw::Entry& e : aw::FromCurrent(aw::TheList()))
        out.push_back(e.window);
    return out;
}

void RefreshAppDialogs() {
    aw::ListState& st = aw::TheList();
    if (st.ring.empty()) {
        MApp* app = GetFrameAide();
        if (const plat::WindowId frame = app ? app->GetFrameWindow() : 0; frame && plat::isWindow(frame)) {
            plat::invalidate(frame, static_cast<const plat::Rect*>(nullptr), false);
            plat::update(frame);
        }
        return;
    }
    // A copy: unlisting a dead window changes the ring under the walk.
    for (const aw::Entry& e : aw::FromCurrent(st)) {
        if (e.kind != kAppWindowPanel)
            continue;
        if (!plat::isWindow(e.window)) {
            UnregisterAppDialog(e.window);
            continue;
        }
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        plat::update(e.window);
    }
}

bool IsPointOverDocumentWindow(plat::Point screen) {
    const aw::ListState& st = aw::TheList();
    // With nothing listed, or while the mouse is being tracked, the point is accepted without
    // looking at it.
    if (st.ring.empty() || IsTrackingMouse())
        return true;
    MApp* app = GetFrameAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    if (frame && plat::isIconic(frame))
        return false;
    const plat::WindowId under = plat::fromPoint(screen);
    if (!under)
        return false;
    // The point may lie over a child of the document window (its view).
    for (const aw::Entry& e : st.ring)
        if (e.kind == kAppWindowDocument && (e.window == under || plat::isChild(e.window, under)))
            return true;
    return false;
}

namespace {

ModalRunObserver& TheModalRunObserver() {
    static ModalRunObserver observer = nullptr;
    return observer;
}

}  // namespace

void SetModalRunObserver(ModalRunObserver observer) { TheModalRunObserver() = observer; }

// Called after the windows were disabled at the start of a run and after they were enabled again
// at its end; without an observer it does nothing.
void NoteModalRun(plat::WindowId dialog, bool begins) {
    if (ModalRunObserver observer = TheModalRunObserver())
        observer(dialog, begins);
}

void ModalDisableWindows(plat::WindowId dialog, bool disable, bool force) {
    aw::ListState& st = aw::TheList();
    if (!disable) {
        if (st.modalSets.empty())
            return;
        // The set leaves the stack before any window is enabled, so code that runs in response
        // already sees the smaller depth.
        std::vector<plat::WindowId> set = std::move(st.modalSets.back());
        st.modalSets.pop_back();
        const plat::WindowId ended = set.empty() ? 0 : set.back();
        if (!set.empty())
            set.pop_back();  // the dialog itself
        // Windows are enabled in the reverse of the order they were disabled, the frame last if it
        // was in the set; those destroyed meanwhile are skipped.
        while (!set.empty()) {
            const plat::WindowId w = set.back();
            set.pop_back();
            if (plat::isWindow(w))
                plat::enable(w, true);
        }
        NoteModalRun(ended, false);
        return;
    }
    if (st.ring.empty())
        return;
    // With force the run begins even for a handle that is 0 or not a window; it is stored as given
    // and reported to the observer.
    if (!force && (!dialog || !plat::isWindow(dialog)))
        return;
    std::vector<plat::WindowId> set;
    MApp* app = GetFrameAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // Only windows that are enabled now are disabled and recorded. A nested dialog therefore does
    // not enable, when it ends, what an outer one had disabled and still needs disabled.
    if (frame && frame != dialog && plat::isWindow(frame) && plat::isEnabled(frame)) {
        plat::enable(frame, false);
        set.push_back(frame);
    }
    // Document windows go with the frame; the panels float on their own.
    for (const aw::Entry& e : aw::FromCurrent(st)) {
        if (e.kind != kAppWindowPanel || e.window == dialog || !plat::isWindow(e.window) ||
            !plat::isEnabled(e.window))
            continue;
        plat::enable(e.window, false);
        set.push_back(e.window);
    }
    // The dialog must come last, since the ending call takes the back element as the dialog and
    // does not enable it.
    set.push_back(dialog);
    st.modalSets.push_back(std::move(set));
    NoteModalRun(dialog, true);
}

size_t ModalDisableDepth() { return aw::TheList().modalSets.size(); }

}  // namespace iw
