// The command icon table: its lines (id, name, comments), malformed lines
// skipped, and the program's own table naming an icon for every toolbox
// and main toolbar command, each name held by Breeze or by the program's
// own icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "Core/Resources/CommandIcons.h"
#include "platform/sys.h"

namespace iw {
namespace {

TEST(CommandIcons, TheTableReadsIdsAndNamesAndSkipsWhatIsNotALine) {
    // The four good lines show what is tolerated: leading blanks, a tab as separator, a carriage
    // return at the end and a trailing comment. The others are dropped whole, for an id of 0,
    // below 0, too large or not purely a number, or for a name that is missing, has a slash,
    // starts with a dot or consists of two words. A dot within a name is accepted.
    const std::map<int32_t, std::string> expected = {
        {621, "tool-pointer"}, {293, "document-new"}, {30193, "draw-calligraphic"}, {7, "a_b.c-d"}};
    EXPECT_EQ(ParseCommandIcons("# a comment\n"
                                "621 tool-pointer   # Pointer\n"
                                "\n"
                                "   293\tdocument-new\r\n"
                                "30193 draw-calligraphic\n"
                                "7 a_b.c-d\n"
                                "0 zero-is-no-command\n"
                                "70000 too-large\n"
                                "-5 negative\n"
                                "12x not-a-number\n"
                                "44\n"
                                "45 ../a-path\n"
                                "46 two words\n"
                                "47 .hidden\n"),
              expected);
    EXPECT_TRUE(ParseCommandIcons("").empty());
    EXPECT_EQ(ParseCommandIcons("621 first\n621 second").at(621), "second") << "a later line wins";
}

TEST(CommandIcons, TheProgramsTableNamesAnIconForEveryToolboxAndMainToolbarCommand) {
    const auto& table = CommandIconTable();
    for (int32_t id : {621, 622, 623, 624, 625, 626, 627, 628, 629, 630, 631, 632, 633, 634, 635, 636, 637, 638,
                       639, 640, 641, 801, 802, 803, 293, 294, 295, 301, 259, 260, 305, 342, 304})
        EXPECT_FALSE(CommandIconName(id).empty()) << id;
    const std::filesystem::path own = plat::resourcesRoot() / "icons";
    // The theme's index file tells whether Breeze is installed. On a machine without it, names
    // that are not among the program's own icons cannot be checked and are passed over.
    const bool breeze = std::filesystem::exists("/usr/share/icons/breeze/index.theme");
    for (const auto& [id, name] : table) {
        if (std::filesystem::exists(own / (name + ".svg")) || !breeze)
            continue;
        // An icon need not exist in every size; one of the four folders is enough.
        bool found = false;
        for (const char* size : {"16", "22", "24", "32"})
            found = found || std::filesystem::exists("/usr/share/icons/breeze/actions/" + std::string(size) + "/" +
                                                     name + ".svg");
        EXPECT_TRUE(found) << id << " " << name << ": neither Breeze nor the program has it";
    }
}

}  // namespace
}  // namespace iw
