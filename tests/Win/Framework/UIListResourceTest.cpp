// UI list resources: the items and properties they make through the dialog
// layer (recorded by its least form), the icons of icon buttons, container
// child lists, and resources cut short or nested too deep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Mutant/EuiItems.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/UIListResource.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// The byte forms, as the layout gives them.
std::string I16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), '\0', ','}; }
std::string Txt(const std::string& t) { return t + std::string("\0,", 2); }
std::string Item(int kind, int id, const std::string& name, int top, int left, int bottom, int right) {
    return I16(kind) + I16(id) + Txt(name) + Txt(std::to_string(top)) + Txt(std::to_string(left)) +
           Txt(std::to_string(bottom)) + Txt(std::to_string(right));
}
std::string Prop(int id, int type, const std::string& value) { return I16(id) + I16(type) + Txt(value); }
const std::string kPropsEnd = I16(-2);
const std::string kEnd = I16(-3);
// The end record of a nested list in the resources plug-ins ship.
const std::string kNestedEnd = Item(-1, 0, "Default", 0, 0, 0, 0) + kPropsEnd;

class UIListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        EuiResetItems();
        plat::WindowClass cls;
        cls.name = "UIListParent";
        cls.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "UIListParent";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 400, 300};
        parent = plat::create(spec);
        dir = fs::temp_directory_path() / ("iw-uilist-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        plat::testing::resetWindows();
        EuiResetItems();
        fs::remove_all(dir);
        Runtime::Get().Reset();
    }
    // A module holding the bytes as UILIST "Dlg" (and, with a 1x1 PNG, the
    // group icon 9).
    void Load(const std::string& bytes, bool withIcon = false) {
        std::ofstream(dir / "ui.bin", std::ios::binary) << bytes;
        std::string text = "data UILIST Dlg file ui.bin\n";
        if (withIcon) {
            static const unsigned char kPng[] = {
                0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
                0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
                0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
                0x44, 0xAE, 0x42, 0x60, 0x82
            };
            std::ofstream(dir / "nine.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
            text += "icon 9 file nine.png\n";
        }
        std::ofstream(dir / "ui.iwr") << text;
        module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->load(dir, &error)) << error;
    }
    std::vector<EuiCall> Calls(const std::string& what) const {
        std::vector<EuiCall> out;
        for (const EuiCall& c : EuiRecordedCalls())
            if (c.what == what)
                out.push_back(c);
        return out;
    }

    plat::WindowId parent = 0;
    fs::path dir;
    std::unique_ptr<plat::Module> module;
};

TEST_F(UIListTest, PropertiesAreParsedByTheirValueType) {
    Load(Item(16, 7, "Fish", 10, 20, 40, 200) + Prop(1, 0, "true") + Prop(2, 0, "yes") + Prop(3, 0, "TRUE") +
         Prop(4, 1, " -42") + Prop(5, 2, "1.5") + Prop(6, 2, "-0.25") + Prop(7, 3, "( 10 , 20") +
         Prop(8, 3, "(10,20") + Prop(9, 4, "( 1, 2 ,3 , 4 )") + Prop(10, 5, "a text") + kPropsEnd + kEnd);
    const plat::WindowId root = LoadUIListResource(*module, parent, "Dlg");
    ASSERT_NE(root, 0u);
    EXPECT_EQ(plat::parent(root), parent);
    EXPECT_EQ(plat::windowLong(root, plat::GWL_ID), 7);
    EXPECT_EQ(plat::text(root), "Fish");
    EXPECT_EQ(plat::windowRect(root), (plat::Rect{20, 10, 200, 40})) << "top, left, bottom, right in the file";

    struct Expected {
        const char* what;
        int32_t property;
        const char* value;
    } const expected[] = {
        {"bool", 1, "1"},       {"bool", 2, "0"},      {"bool", 3, "1"},        {"int", 4, "-42"},
        {"fixed", 5, "98304"},  {"fixed", 6, "-16384"}, {"point", 7, "10,20"},  {"point", 8, "10,20"},
        {"rect", 9, "1,2,3,4"}, {"string", 10, "a text"},
    };
    std::vector<EuiCall> sets;
    for (const EuiCall& c : EuiRecordedCalls())
        if (c.what != "create")
            sets.push_back(c);
    ASSERT_EQ(sets.size(), std::size(expected));
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].what, expected[i].what) << i;
        EXPECT_EQ(sets[i].property, expected[i].property) << i;
        EXPECT_EQ(sets[i].value, expected[i].value) << "property " << expected[i].property;
        EXPECT_EQ(sets[i].control, root);
    }
}

// Nested lists end at their end record (kind -1, the shipped form, or a
// whole header of kind -3); a radio group lists its buttons in order, a
// sub-group lists none; the items after a nested list go to the dialog;
// icon buttons get the group icon of their id or the question mark.
TEST_F(UIListTest, NestedListsEndAtTheirEndRecords) {
    Load(Item(16, 1, "root", 0, 0, 200, 300) + kPropsEnd +
         Item(15, 2, "", 0, 0, 100, 100) + kPropsEnd +                              //
         Item(3, 21, "", 0, 0, 10, 10) + kPropsEnd +                                //
         Item(5, 9, "icon", 0, 0, 20, 20) + Prop(30, 1, "MyBitmap") + kPropsEnd +   //
         Item(3, 23, "", 0, 40, 10, 50) + kPropsEnd +                               //
         kNestedEnd +                                                               //
         Item(5, 11, "other", 0, 30, 20, 50) + Prop(30, 1, "") + kPropsEnd +        //
         Item(19, 4, "", 0, 0, 50, 50) + kPropsEnd +                                //
         Item(14, 41, "", 0, 0, 5, 5) + kPropsEnd +                                 //
         Item(-3, 0, "Default", 0, 0, 0, 0) +                                       //
         Item(14, 3, "after", 0, 0, 10, 10) + kPropsEnd + kEnd,
         true);
    const plat::WindowId root = LoadUIListResource(*module, parent, "Dlg");
    ASSERT_NE(root, 0u);
    const plat::WindowId group = plat::child(root, 2), sub = plat::child(root, 4);
    ASSERT_TRUE(group && sub);
    const plat::WindowId icon = plat::child(group, 9), other = plat::child(root, 11);
    ASSERT_TRUE(icon && other) << "the item after the radio group's end goes to the dialog";
    EXPECT_NE(plat::child(sub, 41), 0u);
    EXPECT_NE(plat::child(root, 3), 0u) << "the item after the sub-group's end goes to the dialog";

    auto* list = reinterpret_cast<std::vector<plat::WindowId>*>(plat::prop(group, kRadioGroupListProp));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (std::vector<plat::WindowId>{plat::child(group, 21), icon, plat::child(group, 23)}))
        << "the group's items, in order";
    EXPECT_EQ(plat::prop(sub, kRadioGroupListProp), 0) << "a sub-group has no list";

    const plat::IconId question = plat::loadIcon(plat::IDI_QUESTION);
    const auto iconOf = [](plat::WindowId w) { return plat::IconId(plat::prop(w, kIconButtonIconProp)); };
    EXPECT_NE(iconOf(icon), 0u);
    EXPECT_NE(iconOf(icon), question) << "group icon 9 exists";
    EXPECT_FALSE(plat::iconImage(iconOf(icon)).empty());
    EXPECT_EQ(iconOf(other), question) << "no group icon 11: the question mark";

    const std::vector<EuiCall> bitmaps = Calls("bitmap");
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0].value, "MyBitmap");
    EXPECT_EQ(bitmaps[1].value, "#32760") << "no name: the system check mark";
    EXPECT_EQ(Calls("create").size(), 9u);
}

// A record of kind -1 makes nothing, has its attributes read (they act on
// no window) and ends the dialog's list: what was built is the result and
// the items after it are not made.
TEST_F(UIListTest, AnItemWithoutAWindowEndsTheDialogsList) {
    Load(Item(16, 1, "root", 0, 0, 200, 300) + kPropsEnd + Item(14, 2, "", 0, 0, 10, 10) + kPropsEnd +
         Item(-1, 0, "Default", 0, 0, 0, 0) + Prop(5, 1, "7") + Prop(6, 5, "ignored") + kPropsEnd +
         Item(14, 3, "", 0, 0, 10, 10) + kPropsEnd + kEnd);
    const plat::WindowId root = LoadUIListResource(*module, parent, "Dlg");
    ASSERT_NE(root, 0u);
    EXPECT_NE(plat::child(root, 2), 0u);
    EXPECT_EQ(plat::child(root, 3), 0u) << "nothing after the record is made";
    EXPECT_EQ(Calls("create").size(), 2u);
    EXPECT_TRUE(Calls("int").empty() && Calls("string").empty()) << "the attributes act on no window";

    // The first record of kind -1: no dialog.
    Load(Item(-1, 0, "Default", 0, 0, 0, 0) + kPropsEnd + kEnd);
    EXPECT_EQ(LoadUIListResource(*module, parent, "Dlg"), 0u);
}

// A list written in the resource files' text form: the container's child
// list ends where its items end, so the item after it is the root's.
TEST_F(UIListTest, TheResourceTextFormEndsAContainersChildren) {
    std::ofstream(dir / "ui.iwr") << "uilist Dlg\n"
                                     "  item kind 16 id 1 name \"root\" rect 0 0 100 100\n"
                                     "  end\n"
                                     "  item kind 15 id 2 name \"\" rect 0 0 50 50\n"
                                     "    item kind 14 id 4 name \"inside\" rect 0 0 5 5\n"
                                     "    end\n"
                                     "  end\n"
                                     "  item kind 14 id 3 name \"after\" rect 0 0 10 10\n"
                                     "  end\n"
                                     "end\n";
    module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(module->load(dir, &error)) << error;
    const plat::WindowId root = LoadUIListResource(*module, parent, "Dlg");
    ASSERT_NE(root, 0u);
    const plat::WindowId group = plat::child(root, 2);
    ASSERT_NE(group, 0u);
    EXPECT_NE(plat::child(group, 4), 0u);
    EXPECT_NE(plat::child(root, 3), 0u) << "the sibling after the container";
    EXPECT_EQ(plat::child(group, 3), 0u);
}

TEST_F(UIListTest, EmptyMissingTruncatedAndTooDeep) {
    Load(kEnd);
    EXPECT_EQ(LoadUIListResource(*module, parent, "Dlg"), 0u) << "starts with the end marker";
    EXPECT_EQ(LoadUIListResource(*module, parent, "Absent"), 0u);
    EXPECT_TRUE(plat::children(parent).empty());

    // Every cut of a good list: null or the root, never a read past the end;
    // a control whose record is cut short is not left behind.
    const std::string rootItem = Item(16, 1, "root", 0, 0, 50, 50) + Prop(1, 5, "x") + kPropsEnd;
    const std::string good = rootItem + Item(15, 2, "", 0, 0, 10, 10) + kPropsEnd + Item(14, 3, "t", 0, 0, 5, 5) + kPropsEnd +
                             kNestedEnd + kEnd;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(cut));
        UIListCursor cursor{bytes.data(), bytes.size(), 0, 0};
        bool failed = false;
        const plat::WindowId w = CreateUIListItem(*module, parent, cursor, &failed);
        EXPECT_LE(cursor.pos, bytes.size()) << cut;
        if (cut + 2 < rootItem.size()) {
            EXPECT_TRUE(failed) << "cut at " << cut;
            EXPECT_EQ(w, 0u);
        } else {
            EXPECT_FALSE(failed) << "the root item is whole at " << cut;
        }

    }
    // The whole list without its last end marker: null, and the dialog made
    // so far is destroyed (nobody could reach it).
    Load(good.substr(0, good.size() - 3));
    plat::testing::resetWindows();
    SetUp();
    Load(good.substr(0, good.size() - 3));
    EXPECT_EQ(LoadUIListResource(*module, parent, "Dlg"), 0u);
    EXPECT_TRUE(plat::children(parent).empty()) << "nothing is left behind";

    // A text without its NUL at the end of the resource.
    const std::string open = I16(16) + I16(1) + "no end";
    std::vector<uint8_t> bytes(open.begin(), open.end());
    UIListCursor cursor{bytes.data(), bytes.size(), 0, 0};
    bool failed = false;
    EXPECT_EQ(CreateUIListItem(*module, parent, cursor, &failed), 0u);
    EXPECT_TRUE(failed);

    // Containers nested 20 deep: refused past 16; the dialog goes.
    std::string deep = Item(16, 1, "root", 0, 0, 50, 50) + kPropsEnd;
    for (int i = 0; i < 20; ++i)
        deep += Item(15, 100 + i, "", 0, 0, 10, 10) + kPropsEnd;
    for (int i = 0; i < 20; ++i)
        deep += kNestedEnd;
    deep += kEnd;
    Load(deep);
    EXPECT_EQ(LoadUIListResource(*module, parent, "Dlg"), 0u);
    EXPECT_GE(Calls("create").size(), 17u) << "made up to the limit";
    EXPECT_TRUE(plat::children(parent).empty());
}

// Edges beyond 16 bits make the record malformed, as the resource files'
// rectangles: the list is refused and no control gets such a rectangle.
TEST_F(UIListTest, RectanglesBeyondSixteenBitsAreRefused) {
    struct Case {
        const char* label;
        int top, left, bottom, right;
        const char* rectProperty;
        bool made;
    } const cases[] = {
        {"the widest edges", -32768, -32768, 32767, 32767, "(-32768,-32768,32767,32767", true},
        {"left and right of two billion", 0, -2000000000, 10, 2000000000, nullptr, false},
        {"top below 16 bits", -32769, 0, 10, 10, nullptr, false},
        {"left below 16 bits", 0, -40000, 10, 10, nullptr, false},
        {"bottom beyond 16 bits", 0, 0, 32768, 10, nullptr, false},
        {"right beyond 16 bits", 0, 0, 10, 70000, nullptr, false},
        {"a rectangle property beyond", 0, 0, 10, 10, "(0,-2000000000,10,2000000000", false},
        {"a rectangle property clamped to 32 bits", 0, 0, 10, 10, "(0,0,99999999999,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        plat::testing::resetWindows();
        SetUp();
        std::string item = Item(16, 7, "Edge", c.top, c.left, c.bottom, c.right);
        if (c.rectProperty)
            item += Prop(9, 4, c.rectProperty);
        Load(item + kPropsEnd + kEnd);
        const plat::WindowId root = LoadUIListResource(*module, parent, "Dlg");
        if (!c.made) {
            EXPECT_EQ(root, 0u);
            // Without a parent (and no main frame) the controls are windows
            // of their own, placed by the window layer from the rectangle.
            EXPECT_EQ(LoadUIListResource(*module, 0, "Dlg"), 0u) << "without a parent";
            EXPECT_TRUE(Calls("rect").empty()) << "no rectangle is set from a refused record";
            continue;
        }
        ASSERT_NE(root, 0u);
        EXPECT_EQ(plat::windowRect(root), (plat::Rect{c.left, c.top, c.right, c.bottom}));
        ASSERT_EQ(Calls("rect").size(), 1u);
        EXPECT_EQ(Calls("rect")[0].value, "-32768,-32768,32767,32767");
    }
}

// Seeded random bytes and mutations of a good list never read outside the
// resource.
TEST_F(UIListTest, GeneratedGarbageStaysInsideTheResource) {
    const std::string good = Item(16, 1, "root", 0, 0, 50, 50) + Prop(1, 3, "(1,2") + kPropsEnd +
                             Item(19, 2, "", 0, 0, 10, 10) + Prop(2, 4, "(1,2,3,4") + kPropsEnd +
                             Item(5, 3, "t", 0, 0, 5, 5) + kPropsEnd + kNestedEnd + kEnd;
    std::mt19937 random(9137);
    Load(good);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        for (int k = 0; k < 1 + int(random() % 6); ++k)
            bytes[random() % bytes.size()] = uint8_t(random());
        bytes.resize(random() % (bytes.size() + 1));
        UIListCursor cursor{bytes.data(), bytes.size(), 0, 0};
        for (int items = 0; items < 50 && cursor.pos < bytes.size(); ++items) {
            bool failed = false;
            CreateUIListItem(*module, parent, cursor, &failed);
            ASSERT_LE(cursor.pos, bytes.size()) << round;
            if (failed)
                break;
        }
        plat::testing::resetWindows();
        EuiResetItems();
        plat::WindowClass cls;
        cls.name = "UIListParent";
        cls.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "UIListParent";
        spec.style = plat::WS_POPUP;
        parent = plat::create(spec);
    }
}

}  // namespace
}  // namespace iw
