/*
 * Keeps one modeless window and at most one movie handle in runtime state, and reaches the actual
 * playback through two replaceable function pointers. Playing creates the window if needed, stops
 * the old movie, then starts the new one; the window procedure saves the position and forgets the
 * window when it is destroyed.
 */
#include "Win/Shell/HelpMovie.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

namespace helpmovie_detail {

constexpr int32_t kMovieTemplate = 20278;
constexpr int32_t kMovieList = 25409;
constexpr const char* kMoviePlace = "HelpMovies";

struct MovieState : RuntimeState {
    plat::WindowId window = 0;
    intptr_t movie = 0;
    HelpMoviePlayer player;
};

MovieState& St() {
    return Runtime::Get().State<MovieState>();
}

// The handle is cleared even without a kill function, so a repeated call does nothing.
void StopMovie() {
    MovieState& st = St();
    if (st.movie && st.player.kill)
        st.player.kill(st.movie);
    st.movie = 0;
}

}  // namespace helpmovie_detail

using helpmovie_detail::St;

void SetHelpMoviePlayer(const HelpMoviePlayer& player) {
    St().player = player;
}

plat::WindowId HelpMovieWindow() {
    return St().window;
}

intptr_t HelpMoviePlaying() {
    return St().movie;
}

intptr_t HelpMovieDialogProc(plat::Event& e) {
    namespace hm = helpmovie_detail;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            const int32_t command = int32_t(e.lparam);
            plat::setText(e.window, LoadListString(hm::kMovieList, command == 821 ? 1 : 2));
            RestoreWindowPos(e.window, hm::kMoviePlace);
            // Fixes the size at 310 by 500 after the position is restored; SWP_NOMOVE ignores the
            // rectangle's zero origin, so the remembered place survives.
            plat::setPos(e.window, 0, plat::Rect{0, 0, 310, 500},
                         plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            return 1;
        }
        case plat::Ev::Close:
            // Stopped before the window it plays in is destroyed.
            hm::StopMovie();
            plat::destroy(e.window);
            return 1;
        case plat::Ev::ShowWindow:
            // A zero wparam means the window is being hidden, which also records its place.
            if (e.wparam == 0) {
                SaveWindowPos(e.window, hm::kMoviePlace);
                return 1;
            }
            return 0;
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, hm::kMoviePlace);
            // Cleared only for the window on record, so the next play creates a new one.
            if (St().window == e.window)
                St().window = 0;
            return 1;
        default:
            return 0;
        }
    } catch (...) {
        // The movie window swallows every error: a movie is never worth an
        // alert in the middle of its own window's events.
        return 0;
    }
}

void PlayHelpMovieFile(int32_t command, const std::string& path, plat::WindowId owner) {
    helpmovie_detail::MovieState& st = St();
    if (!st.window || !plat::isWindow(st.window)) {
        st.window = CreateResourceDialog(helpmovie_detail::kMovieTemplate, owner, command, &HelpMovieDialogProc);
        if (!st.window)
            return;
    }
    helpmovie_detail::StopMovie();
    // Without a player the handle stays 0, yet the window is still shown.
    if (st.player.play)
        st.movie = st.player.play(st.window, path);
    plat::show(st.window, plat::SW_SHOW);
}

}  // namespace iw
