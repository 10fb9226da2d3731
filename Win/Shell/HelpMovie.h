#pragma once
// The help-movie window: the modeless window the help movies (commands 821
// and 822) play in, made once and kept, its place remembered under
// "HelpMovies". The movies play through an optional movie player; the
// platform has none, so without an installed player the window opens and
// no movie plays in it.

#include <cstdint>
#include <string>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

// The optional movie player: plays a movie file in a window (a handle, 0
// when it cannot) and stops a movie it plays.
struct HelpMoviePlayer {
    intptr_t (*play)(plat::WindowId window, const std::string& path) = nullptr;
    void (*kill)(intptr_t movie) = nullptr;
};
void SetHelpMoviePlayer(const HelpMoviePlayer& player);

// The movie window's procedure (creation value: the command, 821 or 822).
intptr_t HelpMovieDialogProc(plat::Event& e);
// The movie window (0 before the first movie or after it closed) and the
// movie playing in it (0 for none).
plat::WindowId HelpMovieWindow();
intptr_t HelpMoviePlaying();
// Plays the movie file of the command in the window, made first when it
// does not exist; a movie already playing stops first.
void PlayHelpMovieFile(int32_t command, const std::string& path, plat::WindowId owner);

}  // namespace iw
