// The help-movie window: made once and kept, titled by the movie, sized 310
// by 500, a playing movie stopped before the next plays and when the window
// closes, and its place remembered under "HelpMovies".
#include "tests/support/DialogDriver.h"

#include <string>
#include <vector>

#include "Win/Shell/HelpMovie.h"
#include "platform/window.h"

namespace fwtest {
namespace {

using plat::Ev;

// What the fake player was asked to do, in call order: the paths it was told to play and the
// handles it was told to stop. The tests read both lists to check the order of playing and
// stopping.
struct PlayerLog {
    std::vector<std::string> played;
    std::vector<intptr_t> killed;
};
// A function-local static, so the player's callbacks can reach the log without capturing the
// fixture. It outlives a single test, which is why SetUp empties it.
PlayerLog& Log() {
    static PlayerLog log;
    return log;
}

class HelpMovieTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        Log() = PlayerLog{};
        iw::HelpMoviePlayer player;
        // The handle is the number of movies played so far: welcome.mov gets 1, tour.mov gets 2.
        // It is never 0, the value HelpMoviePlaying() gives when nothing plays.
        player.play = [](plat::WindowId, const std::string& path) -> intptr_t {
            Log().played.push_back(path);
            return intptr_t(Log().played.size());
        };
        player.kill = [](intptr_t movie) { Log().killed.push_back(movie); };
        iw::SetHelpMoviePlayer(player);
    }
    void TearDown() override {
        // A test may have closed the window itself, so the id must be nonzero and still name a
        // window. This runs before the player is taken away, so a stop made while the window goes
        // still reaches the fake.
        if (plat::WindowId w = iw::HelpMovieWindow(); w && plat::isWindow(w))
            plat::destroy(w);
        iw::SetHelpMoviePlayer({});
        LanguageFrameworkTest::TearDown();
    }
};

TEST_F(HelpMovieTest, OneWindowPlaysEachMovieAfterStoppingTheLast) {
    iw::PlayHelpMovieFile(821, "/movies/welcome.mov", frame);
    const plat::WindowId w = iw::HelpMovieWindow();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(plat::isVisible(w));
    EXPECT_EQ(plat::text(w), "Welcome to Inkwright");
    const plat::Rect r = plat::windowRect(w);
    EXPECT_EQ(r.width(), 310);
    EXPECT_EQ(r.height(), 500);
    EXPECT_EQ(iw::HelpMoviePlaying(), 1);
    iw::PlayHelpMovieFile(822, "/movies/tour.mov", frame);
    EXPECT_EQ(iw::HelpMovieWindow(), w) << "made once and kept";
    EXPECT_EQ(Log().played, (std::vector<std::string>{"/movies/welcome.mov", "/movies/tour.mov"}));
    EXPECT_EQ(Log().killed, (std::vector<intptr_t>{1})) << "the first stopped before the second";
    // Closing stops the movie, destroys the window and remembers its place.
    plat::setPos(w, 0, plat::Rect{40, 50, 350, 550}, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
    // The place is read back from the window after the move, so the reopened window is compared
    // with where this one really stood.
    const plat::Rect moved = plat::windowRect(w);
    plat::send(w, Ev::Close, 0, 0, 0);
    EXPECT_FALSE(plat::isWindow(w));
    EXPECT_EQ(iw::HelpMovieWindow(), 0u);
    EXPECT_EQ(iw::HelpMoviePlaying(), 0);
    // Handle 2 is tour.mov, stopped by the close; handle 1 was stopped when the second movie
    // began.
    EXPECT_EQ(Log().killed, (std::vector<intptr_t>{1, 2}));
    iw::PlayHelpMovieFile(822, "/movies/tour.mov", frame);
    const plat::WindowId again = iw::HelpMovieWindow();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(plat::text(again), "A Tour of Inkwright");
    EXPECT_EQ(plat::windowRect(again).left, moved.left) << "back where it was";
    EXPECT_EQ(plat::windowRect(again).top, moved.top);
}

TEST_F(HelpMovieTest, WithoutAPlayerTheWindowOpensAndPlaysNothing) {
    // Replaces the fake that SetUp installed with a player that has neither callback.
    iw::SetHelpMoviePlayer({});
    iw::PlayHelpMovieFile(821, "/movies/welcome.mov", frame);
    ASSERT_NE(iw::HelpMovieWindow(), 0u);
    EXPECT_EQ(iw::HelpMoviePlaying(), 0);
    EXPECT_TRUE(Log().played.empty());
}

}  // namespace
}  // namespace fwtest
