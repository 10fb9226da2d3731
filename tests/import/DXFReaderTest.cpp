// The DXF reader: the group reader and section order, header variables and
// tables, the page fit, the builders of every entity kind, text, blocks and
// inserts, the import options, and drawings that ezdxf writes (text and
// binary) measured by ezdxf itself.

#include "import/DXFRdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/EditUtilities.h"
#include "fonts/KVXFont.h"
#include "import/DXFImport.h"
#include "import/DXFText.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "text/DBIFText.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::dxf_reader_test {
namespace {

// Builds small DXF drawings as lists of group code and value pairs, turns them into bytes and runs
// them through the reader, then measures the document that comes out. Two routes lead into the
// reader: one imports a whole document into the fixture and tells success from failure, the other
// parses into a scratch document and hands back the error code. The measuring helpers walk the
// layers of the fixture's document, so they need a successful import first. Reader state is
// global, and a few tests read it or set it directly. The last part has ezdxf write drawings
// through a Python script and compares its bounds with the imported ones.
constexpr double kPt = 65536.0;

double Pt(Fixed v) {
    // Fixed holds 16 fraction bits, so 72 << 16 comes back as 72.0 points, which is one inch on
    // the page.
    return v / kPt;
}

// A text DXF file from pairs of group codes and values.
std::string Dxf(const std::vector<std::pair<int, std::string>>& pairs) {
    // A pair such as {0, "LINE"} becomes the two lines "0" and "LINE". Codes get no leading blanks
    // and nothing is checked, so a test can write sections out of order or overlong values. Cases
    // that need other line ends or padded codes spell out their bytes by hand.
    std::string out;
    for (const auto& [code, value] : pairs)
        out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

using Pairs = std::vector<std::pair<int, std::string>>;

// The smallest drawing the reader takes: one ENTITIES section and EOF. Without HEADER and TABLES
// there are no extents and no view, so a test using this sees the reader's defaults.
Pairs Entities(const Pairs& body) {
    Pairs p = {{0, "SECTION"}, {2, "ENTITIES"}};
    p.insert(p.end(), body.begin(), body.end());
    p.push_back({0, "ENDSEC"});
    p.push_back({0, "EOF"});
    return p;
}

// HEADER with the extents and variables, TABLES with the tables, then the
// entities.
Pairs Drawing(const Pairs& header, const Pairs& tables, const Pairs& body, const Pairs& blocks = {}) {
    // The section order is part of the format the reader checks: HEADER, TABLES, BLOCKS, ENTITIES.
    // TABLES is written even when it is empty, because BLOCKS straight after HEADER ends in
    // kDxfErrBadLine. BLOCKS is left out when there are none.
    Pairs p = {{0, "SECTION"}, {2, "HEADER"}};
    p.insert(p.end(), header.begin(), header.end());
    p.push_back({0, "ENDSEC"});
    p.push_back({0, "SECTION"});
    p.push_back({2, "TABLES"});
    p.insert(p.end(), tables.begin(), tables.end());
    p.push_back({0, "ENDSEC"});
    if (!blocks.empty()) {
        p.push_back({0, "SECTION"});
        p.push_back({2, "BLOCKS"});
        p.insert(p.end(), blocks.begin(), blocks.end());
        p.push_back({0, "ENDSEC"});
    }
    p.push_back({0, "SECTION"});
    p.push_back({2, "ENTITIES"});
    p.insert(p.end(), body.begin(), body.end());
    p.push_back({0, "ENDSEC"});
    p.push_back({0, "EOF"});
    return p;
}

// A VPORT table looking along the direction.
Pairs ViewTable(double x, double y, double z) {
    // Groups 16, 26 and 36 hold the view direction. (0, 0, 1) looks straight down and gives the
    // plan view; (1, -1, 1) looks at the drawing obliquely, which changes what several entities
    // turn into.
    return {{0, "TABLE"}, {2, "VPORT"}, {0, "VPORT"}, {2, "*ACTIVE"}, {16, std::to_string(x)},
            {26, std::to_string(y)}, {36, std::to_string(z)}, {0, "ENDTAB"}};
}

Pairs LayerTable(const std::vector<std::pair<std::string, int>>& layers) {
    // The table's own count in group 70 stays at 1 however many layers follow, so a test with two
    // layers also shows that the reader goes by the records and not by the count.
    Pairs p = {{0, "TABLE"}, {2, "LAYER"}, {70, "1"}};
    for (const auto& [name, color] : layers) {
        p.push_back({0, "LAYER"});
        p.push_back({2, name});
        p.push_back({70, "0"});
        p.push_back({62, std::to_string(color)});
    }
    p.push_back({0, "ENDTAB"});
    return p;
}

Pairs Concat(std::initializer_list<Pairs> parts) {
    // Keeps the order of its parts, which matters: a later group belongs to the last record opened
    // before it, and a line type has to come before the layer that names it.
    Pairs out;
    for (const Pairs& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

OPtr<DataStream> StreamOf(const std::string& bytes) {
    // The local handle on the data ends at the return, so callers rely on the stream to keep the
    // bytes. The stream's size is not noted for the line reader here; a test that drives the
    // section readers itself has to call DXFNoteStreamSize, as the line type test does.
    OPtr<Data> data(NewData(static_cast<int32_t>(bytes.size())));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    return OPtr<DataStream>(NewDataStream(data.get()));
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF pairs and the bytes of a binary drawing as they are on disk. A file
    // that cannot be opened gives an empty string and no error, which then fails the caller's
    // check of the contents.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The element is a plain pointer into the document that the fixture's header holds. The next
// Import replaces that document, so leaves have to be collected again after it.
struct Leaf {
    Element* element = nullptr;
    int depth = 0;  // groups above it
};

// Holds one imported document at a time in header. Import fills it and the helpers below read from
// it without a null check, so they must follow an Import that returned true. ParseCode works on a
// document of its own and leaves header alone.
class DxfReaderTest : public ::testing::Test {
protected:
    // The runtime is reset before anything is registered, so the preferences, text services and
    // name loader are set up on a fresh one and a test does not see what the one before it left.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
        SetListStringLoader([](int32_t list, int32_t item) -> std::string {
            // Answers for the standard names list and gives an empty string for any other. Items
            // count from 1, so entry 0 of the table is a filler: item 7 is "Foreground", and item
            // 10 is the pattern for numbered layers. Items outside 1 to 10 give an empty string
            // instead of reading past the table.
            if (list != kStandardNamesList)
                return {};
            static const char* names[] = {"", "Process Cyan", "Process Magenta", "Process Yellow", "White",
                                          "Black", "Normal", "Foreground", "Background", "Guides", "Layer %d"};
            return item >= 1 && item <= 10 ? names[item] : std::string();
        });
    }
    // The document goes first, while the services and the runtime its objects were made under are
    // still there; those are taken down after it.
    void TearDown() override {
        header.reset();
        SetDBIFTextServices(DBIFTextServices{});
        SetListStringLoader(nullptr);
        Runtime::Get().Reset();
    }

    // Reads the bytes with the registered reader; false without a document.
    bool Import(const std::string& bytes) {
        // The reader is made through its class, as a registered reader would be. When ReadStream
        // gives back nothing, or something that is not a document, the cast yields null and header
        // ends up empty. A failed import therefore also drops the document of an earlier one.
        OPtr<PCDXFRdr> reader(NewObject<PCDXFRdr>());
        OPtr<DataStream> stream = StreamOf(bytes);
        OPtr<Object> made = reader->ReadStream(nullptr, stream.get());
        header = OPtr<IWDocHeader>(ObjectCast<IWDocHeader>(made.get()));
        return header.get() != nullptr;
    }
    // The error code DxfParseFile ends with on a scratch document, 0 when
    // it reads to "EOF".
    int32_t ParseCode(const std::string& bytes) {
        // Import can tell only that no document came out. Calling DxfParseFile directly lets the
        // exception through, and its code shows which check stopped the reading: a bad line, the
        // end of the data or a spent budget.
        OPtr<IWDocHeader> scratch(NewIWDocHeader());
        auto* b = ObjectCast<Block>(scratch->GetBlock());
        // The standard layers are made only when the new document has none, so they cannot end up
        // in the list twice. The parser needs "Foreground" to be there for entities on DXF layer
        // 0.
        if (b->GetLayerList()->Count() == 0)
            b->CreateStandardLayers();
        DBIF* dbif = DBIFCreate(nullptr);
        dbif->SetDoc(scratch.get());
        // The name DxfImport gives layer 0 before it parses (else the
        // name the last import left: empty in a test run alone, where
        // every entity on layer 0 would make a numbered layer of its own).
        TheDxfReaderState().defaultLayerName = "Foreground";
        OPtr<DataStream> stream = StreamOf(bytes);
        int32_t code = 0;
        // Only ExceptionRec is caught, so another kind of exception still fails the test. A parse
        // that reaches EOF throws nothing and leaves the code at 0.
        try {
            DxfParseFile(stream.get(), dbif);
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        // Reached after a clean parse and after a caught error alike. The building interface goes
        // before the scratch document it points to, which is released at the return.
        DBIFDestroy(dbif);
        return code;
    }
    Block* DocBlock() { return ObjectCast<Block>(header->GetBlock()); }
    // Compares the exact name and returns the first match in list order, or null. Some tests rely
    // on the null to show that a layer was not made.
    Layer* LayerNamed(const std::string& name) {
        MList* layers = DocBlock()->GetLayerList();
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)); ObjectNameText(layer->GetName()) == name)
                return layer;
        return nullptr;
    }
    // Every element that is not a group, with its group depth, layer by
    // layer in the layer list's order.
    std::vector<Leaf> Leaves() {
        std::vector<Leaf> out;
        // A std::function, because the lambda has to call itself. A layer's direct children have
        // depth 0 and each group adds one: a line in a group inside another group has depth 2.
        // Groups themselves are not put in the list, so an empty group leaves no trace here and
        // has to be looked for with CountGroups.
        std::function<void(Element*, int)> walk = [&](Element* e, int depth) {
            for (int16_t i = 0; i < e->GetCount(); ++i) {
                Element* child = e->GetElem(i);
                if (child->IsKindOf(classid::kGroup))
                    walk(child, depth + 1);
                else
                    out.push_back(Leaf{child, depth});
            }
        };
        MList* layers = DocBlock()->GetLayerList();
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                walk(layer, 0);
        return out;
    }
    // Counts the groups at every level below the element but not the element itself. A layer
    // holding one group with another inside it gives 1 + 1 = 2.
    int CountGroups(Element* e) {
        int n = 0;
        for (int16_t i = 0; i < e->GetCount(); ++i)
            if (e->GetElem(i)->IsKindOf(classid::kGroup))
                n += 1 + CountGroups(e->GetElem(i));
        return n;
    }
    FixedPoint PageSize() {
        // Asks through a short-lived building interface, since that is where the page size is
        // offered. The size is in Fixed points; the kind and the orientation are fetched because
        // the call wants places for them, and are then dropped.
        DBIF dbif(nullptr);
        dbif.SetDoc(header.get());
        FixedPoint size{};
        int16_t kind = 0;
        bool landscape = false;
        dbif.GetPageSize(&size, &kind, &landscape);
        return size;
    }
    // Null stands for several cases at once: no attribute list, nothing under the key, or a value
    // that is not a procedure. Stroked and Filled build on this, so an element without attributes
    // counts as neither.
    static Procedure* AttrOf(Element* e, Key key) {
        return e->GetAttrList() ? ObjectCast<Procedure>(e->GetAttrList()->Get(PropKey(key))) : nullptr;
    }
    static bool Stroked(Element* e) { return AttrOf(e, Key::kStroke) != nullptr; }
    static bool Filled(Element* e) { return AttrOf(e, Key::kFill) != nullptr; }
    // Reads the colour out of a BasicLine; a missing stroke or one of another kind gives null. The
    // result is compared by identity with the document's black or white, or cast to Color6 to read
    // its inks.
    static Object* StrokeColor(Element* e) {
        auto* line = ObjectCast<BasicLine>(AttrOf(e, Key::kStroke));
        if (!line)
            return nullptr;
        LineParams params;
        line->GetLineParams(&params, true);
        return params.color;
    }
    // Returns -1 when there is no basic stroke, so that a missing stroke cannot be mistaken for a
    // stroke of width 0.
    static Fixed StrokeWidth(Element* e) {
        auto* line = ObjectCast<BasicLine>(AttrOf(e, Key::kStroke));
        if (!line)
            return -1;
        LineParams params;
        line->GetLineParams(&params, true);
        return params.width;
    }
    static Object* FillColor(Element* e) {
        Object* color = nullptr;
        if (auto* fill = AttrOf(e, Key::kFill))
            fill->AccessColor(&color, 0, true);
        return color;
    }
    static FixedRect Box(Element* e) {
        FixedRect r;
        e->GetBBox(0, &r);
        return r;
    }
    // The box of a path's curves, sampled (a path's own box holds its
    // handles).
    static FixedRect CurveBox(Element* e) {
        // Samples each Bezier segment at 401 values of t and keeps the extremes. A closed path has
        // one segment more, from the last point back to the first, which the modulo below finds.
        // The element must be a Path with points; the caller passes paths of more than two.
        const std::vector<PathPoint> p = PointsOf(e);
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        const bool closed = ObjectCast<Path>(e)->GetPathFlags() & kPathClosed;
        const size_t segments = closed ? p.size() : p.size() - 1;
        for (size_t s = 0; s < segments; ++s) {
            const PathPoint& a = p[s];
            const PathPoint& b = p[(s + 1) % p.size()];
            for (int k = 0; k <= 400; ++k) {
                const double t = k / 400.0, u = 1 - t;
                const double x = u * u * u * a.anchor.x + 3 * u * u * t * a.out.x + 3 * u * t * t * b.in.x +
                                 t * t * t * b.anchor.x;
                const double y = u * u * u * a.anchor.y + 3 * u * u * t * a.out.y + 3 * u * t * t * b.in.y +
                                 t * t * t * b.anchor.y;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
        // The casts cut off less than 1/65536 point, far below the 0.01 point the comparisons
        // allow.
        return FixedRect{static_cast<Fixed>(x0), static_cast<Fixed>(y0), static_cast<Fixed>(x1),
                         static_cast<Fixed>(y1)};
    }
    // Copies the points out, so the tests can index them freely. An element that is not a path
    // gives an empty vector, which the size checks of the tests then catch.
    static std::vector<PathPoint> PointsOf(Element* e) {
        auto* path = ObjectCast<Path>(e);
        if (!path)
            return {};
        return std::vector<PathPoint>(path->Points(), path->Points() + path->GetPointCount());
    }

    OPtr<IWDocHeader> header;
};

// --- Group reader and section order

TEST_F(DxfReaderTest, SectionsAndTokensAreCheckedInOrder) {
    const std::string line = Dxf(Entities({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}));
    struct Case {
        std::string label;
        std::string bytes;
        int32_t code;
    };
    // A code of 0 means the parser reached EOF. ENTITIES may stand alone, but TABLES needs a
    // HEADER before it and BLOCKS needs TABLES. A sentinel in capitals is not taken for a binary
    // file, so it is read as text, where it is no valid group code. Running out of data gives
    // kDxfErrAtEnd instead of kDxfErrBadLine. The 300-character value fails because a line may
    // hold at most 256.
    const std::vector<Case> cases = {
        {"entities alone", line, 0},
        {"blanks before the 0", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n", 0},
        {"CR LF line ends", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n", 0},
        {"code line 00", "00\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", kDxfErrBadLine},
        {"sentinel in other letter case", "AUTOCAD BINARY DXF\r\n\x1a", kDxfErrBadLine},
        {"HEADER then BLOCKS", Dxf({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"},
                                    {0, "ENDSEC"}, {0, "EOF"}}),
         kDxfErrBadLine},
        {"TABLES without HEADER", Dxf({{0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}}), kDxfErrBadLine},
        {"second HEADER", Dxf({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "HEADER"},
                               {0, "ENDSEC"}, {0, "EOF"}}),
         kDxfErrBadLine},
        {"no ENDSEC or EOF", Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1"}}), kDxfErrAtEnd},
        {"other keyword at the top", Dxf({{0, "LINE"}, {0, "EOF"}}), kDxfErrBadLine},
        {"classes skipped, comments anywhere",
         Dxf({{999, "made by hand"}, {0, "SECTION"}, {999, "a comment"}, {2, "CLASSES"}, {0, "CLASS"}, {1, "X"},
              {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {999, "inside"}, {10, "1"},
              {0, "ENDSEC"}, {0, "EOF"}}),
         0},
        {"token of 300 characters", Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, std::string(300, 'a')},
                                         {0, "ENDSEC"}, {0, "EOF"}}),
         kDxfErrBadLine},
        {"empty file", "", kDxfErrAtEnd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCode(c.bytes), c.code) << c.label;
}

TEST_F(DxfReaderTest, EntitiesAloneImportOnTheDefaultPageAndFailuresLeaveNoDocument) {
    // Without extents a drawing unit is an inch at scale 1 and nothing is moved. The line from (1,
    // 1) to (2, 3) therefore starts at 72 points in x and ends at 216 in y, as checked below.
    ASSERT_TRUE(Import(Dxf(Entities({{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "3"}}))));
    // The expected page is read from a newly made document instead of being written down as
    // numbers, so the check holds whatever the default page size is.
    const FixedPoint defaultPage = [] {
        OPtr<IWDocHeader> fresh(NewIWDocHeader());
        DBIF dbif(nullptr);
        dbif.SetDoc(fresh.get());
        FixedPoint size{};
        int16_t kind = 0;
        bool landscape = false;
        dbif.GetPageSize(&size, &kind, &landscape);
        return size;
    }();
    EXPECT_EQ(PageSize(), defaultPage);
    const std::vector<Leaf> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 1u);
    const FixedRect box = Box(leaves[0].element);
    EXPECT_NEAR(Pt(box.x0), 72, 0.01);
    EXPECT_NEAR(Pt(box.y1), 216, 0.01);
    // The line went to the standard foreground layer; no other layer was
    // made for DXF layer "0".
    ASSERT_NE(LayerNamed("Foreground"), nullptr);
    EXPECT_EQ(LayerNamed("Foreground")->GetCount(), 1);
    // "Normal" stands next to "Foreground" in the standard names, so a lookup that is one item off
    // would show up as a layer of that name.
    EXPECT_EQ(LayerNamed("Normal"), nullptr);

    // 18 in the middle of ENTITIES: no document at all.
    EXPECT_FALSE(Import("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n00\nLINE\n0\nENDSEC\n0\nEOF\n"));
    // The file's content alone never claims the reader.
    OPtr<PCDXFRdr> reader(NewObject<PCDXFRdr>());
    EXPECT_FALSE(reader->CanRead(nullptr));
    EXPECT_TRUE(reader->IsKindOf(classid::kDXFRdr));
    EXPECT_EQ(reader->GetClassId(), classid::kPCDXFRdr);
    EXPECT_EQ(reader->GetFlags(nullptr), 1);
}

// --- Header and tables

TEST_F(DxfReaderTest, HeaderVariablesTakeTheirLimits) {
    struct Case {
        std::string pdMode, pdSize;
        int16_t wantMode;
        double wantSize;
    };
    // A negative size is read as a percentage of 4.5: -5 gives 0.05 * 4.5 = 0.225 and -1 gives
    // 0.01 * 4.5 = 0.045. Zero counts like -5, and a positive size is taken as it is. Modes 130
    // and -1 fall back to 0, while 3 and 34 are kept.
    const std::vector<Case> cases = {
        {"130", "-5", 0, 0.225}, {"3", "0", 3, 0.225}, {"34", "2", 34, 2}, {"-1", "-1", 0, 0.045}};
    for (const Case& c : cases) {
        const std::string bytes = Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$PDMODE"}, {70, c.pdMode}, {9, "$PDSIZE"},
                                       {40, c.pdSize}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"}, {0, "EOF"}});
        ASSERT_EQ(ParseCode(bytes), 0);
        // The header values can still be read after the parse has ended. The tables cannot,
        // because the parse frees them.
        EXPECT_EQ(TheDxfImport().header.pdMode, c.wantMode) << c.pdMode;
        EXPECT_NEAR(TheDxfImport().header.pdSize, c.wantSize, 1e-12) << c.pdSize;
    }
}

TEST_F(DxfReaderTest, LineTypesLayersAndTheirColours) {
    const Pairs ltypes = {{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "DASHED"}, {73, "2"}, {40, "0.75"},
                          {49, "0.5"}, {49, "-0.25"}, {0, "ENDTAB"}};
    // A negative colour number means the layer is switched off, and its absolute value is the
    // colour: "Off" is hidden and has colour 3, green. "Late" names a line type that the first
    // LTYPE table does not hold.
    const Pairs layers = {{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "Off"}, {62, "-3"}, {6, "DASHED"},
                          {0, "LAYER"}, {2, "Late"}, {62, "1"}, {6, "LATER"}, {0, "ENDTAB"}};
    const Pairs later = {{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "LATER"}, {73, "1"}, {49, "1"}, {0, "ENDTAB"}};
    const Pairs body = {{0, "LINE"}, {8, "Off"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                        {0, "LINE"}, {8, "Late"}, {10, "0"}, {20, "1"}, {11, "1"}, {21, "1"}};
    // The two LINEs carry no colour and no line type, so both come from their layers. A layer
    // looks up its line type while the LAYER table is read, so the order of the three tables
    // decides the outcome: DASHED is found and LATER is not.
    ASSERT_TRUE(Import(Dxf(Drawing({{9, "$LTSCALE"}, {40, "2"}}, Concat({ltypes, layers, later}), body))));
    Layer* off = LayerNamed("Off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->IsVisible());
    ASSERT_EQ(off->GetCount(), 1);
    Element* green = off->GetElem(0);
    auto* color = ObjectCast<Color6>(StrokeColor(green));
    ASSERT_NE(color, nullptr);
    uint16_t cmyk[4];
    color->GetCMYK(cmyk);
    // Green as inks is full cyan and full yellow with no magenta and no black.
    EXPECT_EQ(std::vector<uint16_t>(cmyk, cmyk + 4), (std::vector<uint16_t>{65535, 0, 65535, 0}));
    // The dashes: 0.5 and 0.25 inches doubled: 72 and 36 points.
    auto* line = ObjectCast<BasicLine>(AttrOf(green, Key::kStroke));
    ASSERT_NE(line, nullptr);
    LineParams params;
    line->GetLineParams(&params, true);
    EXPECT_NE(params.dash, nullptr);
    // A line type defined after the LAYER table: none, so solid.
    Layer* late = LayerNamed("Late");
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(late->GetCount(), 1);
    auto* solid = ObjectCast<BasicLine>(AttrOf(late->GetElem(0), Key::kStroke));
    ASSERT_NE(solid, nullptr);
    LineParams solidParams;
    solid->GetLineParams(&solidParams, true);
    EXPECT_EQ(solidParams.dash, nullptr);

    // The dash values themselves, as the tables hold them after the read.
    const std::string tablesOnly = Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$LTSCALE"}, {40, "2"}, {0, "ENDSEC"},
                                        {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"},
                                        {2, "DASHED"}, {73, "2"}, {49, "0.5"}, {49, "-0.25"}, {0, "ENDTAB"},
                                        {0, "ENDSEC"}, {0, "EOF"}});
    // Parse leaves the tables freed; read them through the section reader.
    OPtr<IWDocHeader> scratch(NewIWDocHeader());
    DBIF* dbif = DBIFCreate(nullptr);
    dbif->SetDoc(scratch.get());
    OPtr<DataStream> stream = StreamOf(tablesOnly);
    DxfImportContext& dxf = TheDxfImport();
    // The reset comes first, because the stream, the building interface and the flags are set on
    // the cleared state after it. The text or binary flag lives in two places, the import context
    // and the line reader's state, and both are set to text. The stream's size is noted before the
    // first pair is read.
    DxfResetState();
    dxf.stream = stream.get();
    dxf.dbif = dbif;
    dxf.binary = false;
    TheDxfReaderState().binary = 0;
    DXFNoteStreamSize(stream.get());
    DxfNextPair();  // SECTION
    DxfNextPair();  // HEADER
    DxfReadHeader();
    // DxfReadHeader has used up its section to the end, so these two pairs are the opening of the
    // next one: SECTION and then TABLES.
    DxfNextPair();
    DxfNextPair();
    DxfReadTables();
    ASSERT_EQ(dxf.lineTypes.size(), 1u);
    // 0.5 inch * 2 from $LTSCALE * 72 is 72 points, and -0.25 gives -36. Gaps keep their minus
    // sign in the table; it is dropped only when a dash pattern is made from them.
    EXPECT_EQ(dxf.lineTypes[0].dashes, (std::vector<Fixed>{72 << 16, -(36 << 16)}));
    // The section readers were called one by one, without the parse function that normally frees
    // the tables at its end, so the test does it here.
    DxfFreeTables();
    DBIFDestroy(dbif);
}

// --- Page fit

TEST_F(DxfReaderTest, ExtentsFitThePage) {
    struct Case {
        double x0, y0, x1, y1;
        double scale, offsetX, offsetY, width, height;
    };
    // Worked through in inches: 100 units are scaled by 0.55 to 55, half an inch of margin makes
    // the page 55.5 wide, and 3/4 of that is the height, 41.625. A minimum of -3 moves the drawing
    // by 3 + 0.5 = 3.5. For 20 by 40 the height is 40 + 0.5 and the width 3/4 of it, 30.375. A
    // height of 10.5 only raises the page to 11. Empty extents, and reversed ones such as 1e20 to
    // -1e20, leave the 12 by 9 page.
    const std::vector<Case> cases = {
        {0, 0, 100, 50, 0.55, 0, 0, 55.5, 41.625},
        {-3, -2, 4, 3, 1, 3.5, 2.5, 12, 9},
        {10, 10, 20, 40, 1, 0, 0, 30.375, 40.5},
        {0, 0, 0, 0, 1, 0, 0, 12, 9},
        {1, 1, 9, 10.5, 1, 0, 0, 12, 11},
        {1e20, 1e20, -1e20, -1e20, 1, 0, 0, 12, 9},
    };
    for (const Case& c : cases) {
        const Pairs hdr = {{9, "$EXTMIN"}, {10, std::to_string(c.x0)}, {20, std::to_string(c.y0)}, {30, "0"},
                           {9, "$EXTMAX"}, {10, std::to_string(c.x1)}, {20, std::to_string(c.y1)}, {30, "0"}};
        const Pairs body = {{0, "POINT"}, {8, "0"}, {10, std::to_string(c.x1)}, {20, std::to_string(c.y1)}};
        const std::string label = std::to_string(c.x1) + "," + std::to_string(c.y1);
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1), body)))) << label;
        const FixedPoint size = PageSize();
        EXPECT_NEAR(Pt(size.x) / 72, c.width, 0.001) << label;
        EXPECT_NEAR(Pt(size.y) / 72, c.height, 0.001) << label;
        // The point's dot sits at the far corner, scaled and offset.
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u) << label;
        const FixedRect box = Box(leaves[0].element);
        // The middle of the dot is compared, so its own width does not enter into it.
        const double cx = (Pt(box.x0) + Pt(box.x1)) / 2, cy = (Pt(box.y0) + Pt(box.y1)) / 2;
        // For empty or reversed extents only the page size is checked; there is no far corner to
        // place the point at.
        if (c.x1 > c.x0) {
            EXPECT_NEAR(cx, (c.scale * c.x1 + c.offsetX) * 72, 0.01) << label;
            EXPECT_NEAR(cy, (c.scale * c.y1 + c.offsetY) * 72, 0.01) << label;
        }
    }
}

// --- Builders

TEST_F(DxfReaderTest, EntitiesBuildTheirElementsPerView) {
    struct Case {
        std::string label;
        Pairs view;
        Pairs header;
        Pairs entity;
        size_t elements;
        std::function<void(const std::vector<Leaf>&)> check;
    };
    // The thickness in group 39 runs along the z axis. From above it is seen end-on, so the LINE
    // stays one line. From (1, -1, 1) it becomes four: the line, its raised copy and the two edges
    // joining them.
    const Pairs line = {{0, "LINE"}, {8, "0"}, {39, "2"}, {10, "1"}, {20, "1"}, {11, "3"}, {21, "1"}};
    // A SOLID lists its corners crosswise, with the third below the fourth: (0,0), (1,0), (0,1),
    // (1,1). The 3DFACE below goes round its outline instead, and its flags 15 = 1 + 2 + 4 + 8
    // mark each of the four edges as invisible.
    const Pairs solid = {{0, "SOLID"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                         {12, "0"}, {22, "1"}, {13, "1"}, {23, "1"}};
    const Pairs face = {{0, "3DFACE"}, {8, "0"}, {70, "15"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                        {12, "1"}, {22, "1"}, {13, "0"}, {23, "1"}};
    const Pairs circle = {{0, "CIRCLE"}, {8, "0"}, {10, "3"}, {20, "3"}, {40, "1"}};
    const auto arc = [](const char* a0, const char* a1, const char* r) {
        return Pairs{{0, "ARC"}, {8, "0"}, {10, "3"}, {20, "3"}, {40, r}, {50, a0}, {51, a1}};
    };
    // The wanted value is captured by copy, because the returned check is called long after this
    // lambda's argument is gone. Where a stroke is expected it also has to be the default width of
    // 1 point.
    const auto allStroked = [](bool want) {
        return [want](const std::vector<Leaf>& leaves) {
            for (const Leaf& l : leaves) {
                EXPECT_EQ(Stroked(l.element), want);
                if (want) {
                    EXPECT_EQ(StrokeWidth(l.element), kFixedOne);
                }
            }
        };
    };
    // An open path of n segments has n + 1 points. An arc from 0 to 270 takes 4 segments and so 5
    // points. An arc from 350 to 10 passes through zero and sweeps 20 degrees, not -340, so one
    // segment with 2 points is enough.
    const auto curvePoints = [](size_t segments) {
        return [segments](const std::vector<Leaf>& leaves) {
            EXPECT_EQ(PointsOf(leaves[0].element).size(), segments + 1);
        };
    };
    const std::vector<Case> cases = {
        {"LINE plan view", ViewTable(0, 0, 1), {}, line, 1, allStroked(true)},
        {"LINE from (1,-1,1)", ViewTable(1, -1, 1), {}, line, 4, allStroked(true)},
        {"SOLID plan view", ViewTable(0, 0, 1), {}, solid, 1,
         [](const std::vector<Leaf>& l) {
             // In plan view a SOLID is a filled area without an outline. Seen obliquely, the next
             // case, it turns the other way round: outline and no fill.
             EXPECT_TRUE(Filled(l[0].element));
             EXPECT_FALSE(Stroked(l[0].element));
             EXPECT_EQ(PointsOf(l[0].element).size(), 4u);
         }},
        {"SOLID obliquely", ViewTable(1, -1, 1), {}, solid, 1,
         [](const std::vector<Leaf>& l) {
             EXPECT_FALSE(Filled(l[0].element));
             EXPECT_TRUE(Stroked(l[0].element));
         }},
        {"3DFACE flags 15", ViewTable(0, 0, 1), {}, face, 4, allStroked(false)},
        {"3DFACE with $SPLFRAME", ViewTable(0, 0, 1), {{9, "$SPLFRAME"}, {70, "1"}}, face, 4, allStroked(true)},
        {"CIRCLE plan view", ViewTable(0, 0, 1), {}, circle, 1,
         [](const std::vector<Leaf>& l) {
             // A circle of radius 1 is 2 inches or 144 points across, and its centre at 3 inches
             // lies at 216 points.
             ASSERT_TRUE(l[0].element->IsKindOf(classid::kOval));
             const FixedRect b = Box(l[0].element);
             EXPECT_NEAR(Pt(b.x1 - b.x0), 144, 0.01);
             EXPECT_NEAR(Pt(b.y1 - b.y0), 144, 0.01);
             EXPECT_NEAR(Pt(b.x0 + b.x1) / 2, 216, 0.01);
         }},
        {"CIRCLE from (0,-1,1)", ViewTable(0, -1, 1), {}, circle, 1,
         [](const std::vector<Leaf>& l) {
             // Looking from (0, -1, 1) tilts the plane by 45 degrees about the x axis: the width
             // stays 144 points and the height shrinks to 144 * 0.7071, about 101.8.
             const FixedRect b = Box(l[0].element);
             EXPECT_NEAR(Pt(b.x1 - b.x0), 144, 0.01);
             EXPECT_NEAR(Pt(b.y1 - b.y0), 144 * std::sqrt(0.5), 0.05);
         }},
        {"ELLIPSE along x", ViewTable(0, 0, 1), {},
         {{0, "ELLIPSE"}, {8, "0"}, {10, "2"}, {20, "2"}, {11, "1"}, {21, "0"}, {40, "0.5"}, {41, "0"}, {42, "3"}}, 1,
         [](const std::vector<Leaf>& l) {
             // A whole ellipse whatever its parameters.
             const FixedRect b = Box(l[0].element);
             // The half axis along x is 1 inch, which makes 144 points across; the ratio of 0.5
             // makes the other direction 72.
             EXPECT_NEAR(Pt(b.x1 - b.x0), 144, 0.01);
             EXPECT_NEAR(Pt(b.y1 - b.y0), 72, 0.01);
         }},
        {"ELLIPSE at 45 degrees", ViewTable(0, 0, 1), {},
         {{0, "ELLIPSE"}, {8, "0"}, {10, "2"}, {20, "2"}, {11, "1.4142135623730951"}, {21, "1.4142135623730951"},
          {40, "0.5"}},
         1,
         [](const std::vector<Leaf>& l) {
             // Half axes of 2 and 1 inches turned by 45 degrees: the
             // outline's farthest point from the centre (2, 2) lies on the
             // diagonal up and to the right (or its opposite), 144 points off.
             struct Far : OutlineSink {
                 // Remembers the drawn point farthest from the centre at (144, 144). Control
                 // points are left out because they can lie off the outline, so this counts on a
                 // curve ending at the tip of the long axis. The half axis is hypot(1.4142,
                 // 1.4142) = 2 inches, or 144 points. Both tips lie on the diagonal, so comparing
                 // bx with by holds for either one.
                 double best = 0, bx = 0, by = 0;
                 void Note(Fixed x, Fixed y) {
                     const double dx = Pt(x) - 144, dy = Pt(y) - 144, d = std::hypot(dx, dy);
                     if (d > best)
                         best = d, bx = dx, by = dy;
                 }
                 void MoveTo(Fixed x, Fixed y) override { Note(x, y); }
                 void LineTo(Fixed x, Fixed y) override { Note(x, y); }
                 void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed x, Fixed y) override { Note(x, y); }
                 void ClosePath() override {}
             } far;
             l[0].element->PathForAll(nullptr, far);
             EXPECT_NEAR(far.best, 144, 0.05);
             EXPECT_NEAR(far.bx, far.by, 0.05);
         }},
        {"ARC 0-90", ViewTable(0, 0, 1), {}, arc("0", "90", "1"), 1, curvePoints(1)},
        {"ARC 0-270", ViewTable(0, 0, 1), {}, arc("0", "270", "1"), 1, curvePoints(4)},
        {"ARC 350-10", ViewTable(0, 0, 1), {}, arc("350", "10", "1"), 1, curvePoints(1)},
        {"ARC equal angles", ViewTable(0, 0, 1), {}, arc("45", "45", "1"), 0, nullptr},
        {"ARC radius 0.01", ViewTable(0, 0, 1), {}, arc("0", "90", "0.01"), 0, nullptr},
        {"HATCH skipped", ViewTable(0, 0, 1), {}, {{0, "HATCH"}, {8, "0"}, {10, "1"}, {91, "2"}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The extents from 0 to 4 keep the scale at 1 and the offset at 0, so a coordinate in the
        // cases is simply inches on the page.
        const Pairs hdr = Concat({c.header, {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "4"}, {20, "4"}}});
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, c.view, c.entity))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), c.elements);
        // Cases without a check, such as the degenerate arcs and the skipped HATCH, are settled by
        // the number of elements alone.
        if (c.check)
            c.check(leaves);
    }
}

TEST_F(DxfReaderTest, PointSymbolsViewsAndProjections) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "4"}, {20, "4"}};
    const Pairs point = {{0, "POINT"}, {8, "0"}, {10, "2"}, {20, "2"}};
    struct Case {
        std::string label;
        Pairs header, tables, body;
        size_t elements;
        std::function<void(const std::vector<Leaf>&)> check;
    };
    // Group 51 is the twist of the view. The direction (0, 0, 5) is still the plan view, because
    // only where it points matters and not its length.
    const Pairs twisted = {{0, "TABLE"}, {2, "VPORT"}, {0, "VPORT"}, {16, "0"}, {26, "0"}, {36, "5"}, {51, "30"},
                           {0, "ENDTAB"}};
    // Group 71 turns perspective on, with the eye 10 above a target at the origin. A LINE starting
    // at height 20 thus begins behind the eye, and it is dropped as a whole instead of being cut
    // off.
    const Pairs perspective = {{0, "TABLE"}, {2, "VPORT"}, {0, "VPORT"}, {16, "0"}, {26, "0"}, {36, "10"},
                               {17, "0"}, {27, "0"}, {37, "0"}, {71, "1"}, {0, "ENDTAB"}};
    const std::vector<Case> cases = {
        {"$PDMODE 34: cross and circle", {{9, "$PDMODE"}, {70, "34"}, {9, "$PDSIZE"}, {40, "1"}}, ViewTable(0, 0, 1),
         point, 3,
         [](const std::vector<Leaf>& l) {
             // The circle has radius $PDSIZE/2: 72 points wide.
             ASSERT_TRUE(l[2].element->IsKindOf(classid::kOval));
             // Mode 34 is 32 for the circle plus 2 for the cross. The cross gives two lines and
             // the circle comes last, at index 2.
             const FixedRect b = Box(l[2].element);
             EXPECT_NEAR(Pt(b.x1 - b.x0), 72, 0.01);
             // The cross lines are 2 * $PDSIZE long.
             const FixedRect c = Box(l[0].element);
             EXPECT_NEAR(Pt(c.x1 - c.x0), 144, 0.01);
         }},
        {"$PDMODE 97: circle and square, no dot", {{9, "$PDMODE"}, {70, "97"}, {9, "$PDSIZE"}, {40, "1"}},
         ViewTable(0, 0, 1), point, 3,
         [](const std::vector<Leaf>& l) {
             // Mode 97 is 64 for the square, 32 for the circle and 1 for no dot. The dot is still
             // made as an element, but without a stroke, so there are three leaves and the square
             // is the last.
             EXPECT_FALSE(Stroked(l[0].element));  // the invisible dot
             const FixedRect square = Box(l[2].element);
             EXPECT_NEAR(Pt(square.x1 - square.x0), 72, 0.01);
         }},
        {"$PDMODE 7 is a dot", {{9, "$PDMODE"}, {70, "7"}}, ViewTable(0, 0, 1), point, 1,
         [](const std::vector<Leaf>& l) {
             const FixedRect b = Box(l[0].element);
             EXPECT_NEAR(Pt(b.x1 - b.x0), 0.25, 0.01);
         }},
        {"a twist of 30 turns the drawing", {}, twisted,
         {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}, 1,
         [](const std::vector<Leaf>& l) {
             // The angle is taken from the difference of the two ends, so it does not matter where
             // on the page the turned line lands.
             const std::vector<PathPoint> p = PointsOf(l[0].element);
             const double dx = Pt(p[1].anchor.x - p[0].anchor.x), dy = Pt(p[1].anchor.y - p[0].anchor.y);
             EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, 30, 0.01);
         }},
        {"a line behind the eye is left out, the next one stays", {}, perspective,
         {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "20"}, {11, "1"}, {21, "0"},
          {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}},
         1, nullptr},
        {"extrusion (0,0,-1) mirrors in x", {}, ViewTable(0, 0, 1),
         {{0, "CIRCLE"}, {8, "0"}, {10, "-2"}, {20, "2"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}}, 1,
         [](const std::vector<Leaf>& l) {
             // With the extrusion pointing down, the entity's own x axis runs along -x. The centre
             // at x = -2 therefore lands at 2 inches, or 144 points, while the radius is
             // unchanged.
             const FixedRect b = Box(l[0].element);
             EXPECT_NEAR(Pt(b.x0 + b.x1) / 2, 144, 0.01);
             EXPECT_NEAR(Pt(b.x1 - b.x0), 144, 0.01);
         }},
        {"spline-fit cubic of five control points and its frame", {{9, "$SPLFRAME"}, {70, "1"}}, ViewTable(0, 0, 1),
         Concat({{{0, "POLYLINE"}, {8, "0"}, {70, "4"}, {75, "6"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "16"}, {10, "0"}, {20, "0"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "16"}, {10, "1"}, {20, "2"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "16"}, {10, "2"}, {20, "0"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "16"}, {10, "3"}, {20, "2"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "16"}, {10, "4"}, {20, "0"}},
                 {{0, "VERTEX"}, {8, "0"}, {70, "8"}, {10, "9"}, {20, "9"}}, {{0, "SEQEND"}}}),
         2,
         [](const std::vector<Leaf>& l) {
             // Two segments from the first to the last control point.
             const std::vector<PathPoint> curve = PointsOf(l[0].element);
             // A cubic over five control points has 5 - 3 = 2 segments and so 3 points, touching
             // the first and the last control point. The curve comes from the vertices with flag
             // 16; the one with flag 8 at (9, 9) enters neither the curve nor the frame. The frame
             // is the second element, with the 5 control points.
             ASSERT_EQ(curve.size(), 3u);
             EXPECT_EQ(curve.front().anchor, (FixedPoint{0, 0}));
             EXPECT_EQ(curve.back().anchor, (FixedPoint{4 * 72 << 16, 0}));
             EXPECT_EQ(PointsOf(l[1].element).size(), 5u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Import(Dxf(Drawing(Concat({hdr, c.header}), c.tables, c.body))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), c.elements);
        if (c.check)
            c.check(leaves);
    }
}

TEST_F(DxfReaderTest, ArcSegmentsLieOnTheCircle) {
    // Every Bezier of ARCs of seeded sweeps stays within 1/100 point of the
    // circle (radius 1 inch at scale 1: 72 points).
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so a failing sweep comes back on the next run. Unsigned
    // arithmetic makes the overflow wrap. The results run from 0 to 359.9 in steps of 0.1.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 3600 / 10.0;
    };
    for (int trial = 0; trial < 20; ++trial) {
        const double a0 = next(), a1 = next();
        SCOPED_TRACE(std::to_string(a0) + " " + std::to_string(a1));
        ASSERT_TRUE(Import(Dxf(Drawing({{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "6"}, {20, "6"}},
                                       ViewTable(0, 0, 1),
                                       {{0, "ARC"}, {8, "0"}, {10, "3"}, {20, "3"}, {40, "1"},
                                        {50, std::to_string(a0)}, {51, std::to_string(a1)}}))));
        const std::vector<Leaf> leaves = Leaves();
        // Angles are whole tenths of a degree, so the limit of 0.01 is met only when both draws
        // are the same. Such an arc has no sweep and makes no element.
        if (std::fabs(a0 - a1) < 0.01) {
            EXPECT_TRUE(leaves.empty());
            continue;
        }
        ASSERT_EQ(leaves.size(), 1u);
        const std::vector<PathPoint> p = PointsOf(leaves[0].element);
        ASSERT_GE(p.size(), 2u);
        // The ends at the start and end angles.
        const double r0 = a0 * M_PI / 180, r1 = a1 * M_PI / 180;
        EXPECT_NEAR(Pt(p.front().anchor.x), 216 + 72 * std::cos(r0), 0.01);
        EXPECT_NEAR(Pt(p.front().anchor.y), 216 + 72 * std::sin(r0), 0.01);
        EXPECT_NEAR(Pt(p.back().anchor.x), 216 + 72 * std::cos(r1), 0.01);
        EXPECT_NEAR(Pt(p.back().anchor.y), 216 + 72 * std::sin(r1), 0.01);
        for (size_t s = 0; s + 1 < p.size(); ++s) {
            for (double t = 0.1; t < 1; t += 0.1) {
                const double u = 1 - t;
                const double x = u * u * u * Pt(p[s].anchor.x) + 3 * u * u * t * Pt(p[s].out.x) +
                                 3 * u * t * t * Pt(p[s + 1].in.x) + t * t * t * Pt(p[s + 1].anchor.x);
                const double y = u * u * u * Pt(p[s].anchor.y) + 3 * u * u * t * Pt(p[s].out.y) +
                                 3 * u * t * t * Pt(p[s + 1].in.y) + t * t * t * Pt(p[s + 1].anchor.y);
                // A cubic of up to 90 degrees deviates from its circle by
                // at most 0.027% of the radius.
                EXPECT_NEAR(std::hypot(x - 216, y - 216), 72, 0.02);
            }
        }
    }
}

// --- Polylines

TEST_F(DxfReaderTest, PolylinesWithBulgesAndClosings) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "4"}, {20, "4"}};
    // The bulge is the tangent of a quarter of the arc's angle and belongs to the segment that
    // starts at this vertex; "0" makes that segment straight.
    const auto vertex = [](const char* x, const char* y, const char* bulge) {
        return Pairs{{0, "VERTEX"}, {8, "0"}, {10, x}, {20, y}, {42, bulge}};
    };
    {
        SCOPED_TRACE("LWPOLYLINE closed, bulges skipped");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       {{0, "LWPOLYLINE"}, {8, "0"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"},
                                        {42, "1"}, {10, "1"}, {20, "0"}, {10, "1"}, {20, "1"}, {10, "0"}, {20, "1"}}))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        const std::vector<PathPoint> p = PointsOf(leaves[0].element);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_TRUE(ObjectCast<Path>(leaves[0].element)->GetPathFlags() & kPathClosed);
        // The first vertex has a bulge of 1, which would be a half circle. Handles lying on their
        // anchors show that it was skipped and the segments are straight.
        for (const PathPoint& q : p) {
            EXPECT_EQ(q.in, q.anchor);
            EXPECT_EQ(q.out, q.anchor);
        }
    }
    {
        SCOPED_TRACE("LWPOLYLINE announcing more vertices than it holds");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       {{0, "LWPOLYLINE"}, {8, "0"}, {90, "30000"}, {10, "0"}, {20, "0"}, {10, "1"},
                                        {20, "0"}, {10, "1"}, {20, "1"}}))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        // Group 90 announces 30000 vertices and three follow. The path has the three that were
        // read, so the announced number does not set its length.
        EXPECT_EQ(PointsOf(leaves[0].element).size(), 3u);
    }
    {
        SCOPED_TRACE("bulge 1: a half circle of three segments");
        // A bulge of 1 is an angle of 4 * atan(1) = 180 degrees. From (1, 1) to (3, 1) that is a
        // half circle of radius 1 around (2, 1), cut into three segments of 60 degrees, which
        // makes 4 points.
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       Concat({{{0, "POLYLINE"}, {8, "0"}, {66, "1"}}, vertex("1", "1", "1"),
                                               vertex("3", "1", "0"), {{0, "SEQEND"}}})))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        const std::vector<PathPoint> p = PointsOf(leaves[0].element);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p.back().anchor, (FixedPoint{3 * 72 << 16, 72 << 16}));
        for (size_t i = 1; i < p.size(); ++i) {
            // 60 degrees apart around the centre (2, 1) inches.
            const double a = std::atan2(Pt(p[i].anchor.y) - 72, Pt(p[i].anchor.x) - 144);
            const double b = std::atan2(Pt(p[i - 1].anchor.y) - 72, Pt(p[i - 1].anchor.x) - 144);
            // atan2 jumps at 180 degrees, so a raw difference can be too large. The first step
            // goes from 180 to -120, which is 300 apart, and 360 - 300 gives the real 60.
            double d = std::fabs(a - b) * 180 / M_PI;
            if (d > 180)
                d = 360 - d;
            EXPECT_NEAR(d, 60, 0.01);
        }
    }
    // Two ways for a bulge to come out straight. 0.004 is an arc of 4 * atan(0.004), under one
    // degree. In the other case the bulge is 1, but both ends lie on the same spot, so there is no
    // chord to bend. The text serves both as the trace label and as the switch between them.
    for (const char* straight : {"0.004", "1 coincident"}) {
        SCOPED_TRACE(straight);
        const bool coincident = std::string(straight) == "1 coincident";
        ASSERT_TRUE(Import(Dxf(Drawing(
            hdr, ViewTable(0, 0, 1),
            Concat({{{0, "POLYLINE"}, {8, "0"}}, vertex("1", "1", coincident ? "1" : "0.004"),
                    vertex(coincident ? "1" : "3", "1", "0"), vertex("3", "3", "0"), {{0, "SEQEND"}}})))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        for (const PathPoint& q : PointsOf(leaves[0].element))
            EXPECT_EQ(q.out, q.anchor);
    }
    {
        SCOPED_TRACE("closed with a bulge on the last vertex");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       Concat({{{0, "POLYLINE"}, {8, "0"}, {70, "1"}}, vertex("1", "1", "0"),
                                               vertex("3", "1", "0"), vertex("3", "3", "0.5"), {{0, "SEQEND"}}})))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        // The bulge of 0.5 on the last vertex bends the closing segment from (3, 3) back to (1, 1)
        // by 4 * atan(0.5), about 106 degrees. That is why the incoming handle of the first point
        // is off its anchor.
        const std::vector<PathPoint> p = PointsOf(leaves[0].element);
        // Three corners and the joint of the arc's two segments... and no
        // point on the first one again.
        EXPECT_NE(p.front().in, p.front().anchor);
        EXPECT_NE(p.back().anchor, p.front().anchor);
        EXPECT_TRUE(ObjectCast<Path>(leaves[0].element)->GetPathFlags() & kPathClosed);
    }
    {
        SCOPED_TRACE("POLYLINE without SEQEND is dropped, the next entity is read");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       Concat({{{0, "POLYLINE"}, {8, "0"}}, vertex("1", "1", "0"), vertex("2", "1", "0"),
                                               {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}})))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(PointsOf(leaves[0].element).size(), 2u);
    }
    {
        SCOPED_TRACE("a 3 by 4 mesh, then closed in N");
        // Flag 16 marks a mesh and 48 = 16 + 32 closes it in N. Three rows of four vertices give 2
        // * 3 = 6 faces; closed, the last column joins the first and there are 2 * 4 = 8.
        for (const char* flags : {"16", "48"}) {
            Pairs mesh = {{0, "POLYLINE"}, {8, "0"}, {70, flags}, {71, "3"}, {72, "4"}};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    mesh.insert(mesh.end(), {{0, "VERTEX"}, {8, "0"}, {70, "64"}, {10, std::to_string(c)},
                                             {20, std::to_string(r)}, {30, "0"}});
            mesh.push_back({0, "SEQEND"});
            ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1), mesh))));
            EXPECT_EQ(Leaves().size(), std::string(flags) == "16" ? 6u : 8u) << flags;
        }
    }
    {
        SCOPED_TRACE("a polyface triangle with an invisible edge");
        Pairs face = {{0, "POLYLINE"}, {8, "0"}, {70, "64"}, {71, "3"}, {72, "1"}};
        for (const auto& [x, y] : std::vector<std::pair<const char*, const char*>>{{"0", "0"}, {"1", "0"}, {"0", "1"}})
            face.insert(face.end(), {{0, "VERTEX"}, {8, "0"}, {70, "192"}, {10, x}, {20, y}});
        // A vertex with flags 128 alone is a face record, while 192 = 128 + 64 is a position. The
        // face names its positions counting from 1, and a minus sign hides the edge that starts
        // there. The edges are 1-2, 2-3 and 3-1, so -2 leaves the second without a stroke.
        face.insert(face.end(), {{0, "VERTEX"}, {8, "0"}, {70, "128"}, {71, "1"}, {72, "-2"}, {73, "3"},
                                 {0, "SEQEND"}});
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1), face))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 3u);
        EXPECT_TRUE(Stroked(leaves[0].element));
        EXPECT_FALSE(Stroked(leaves[1].element));
        EXPECT_TRUE(Stroked(leaves[2].element));
    }
    {
        SCOPED_TRACE("widths in plan view");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1),
                                       Concat({{{0, "POLYLINE"}, {8, "0"}, {40, "0.5"}, {41, "0.5"}},
                                               vertex("1", "1", "0"), vertex("2", "1", "0"), {{0, "SEQEND"}}})))));
        // A constant width of 0.5 inch becomes a stroke of 0.5 * 72 = 36 points.
        EXPECT_EQ(StrokeWidth(Leaves()[0].element), 36 << 16);
    }
}

// --- Text

TEST_F(DxfReaderTest, ControlCodesAreReplaced) {
    // The results are single bytes, one for each character. The number after %% takes at most
    // three digits, so %%0651 is character 65 followed by "1", and two digits are enough in %%65.
    // Unknown letters vanish, capital D among them, and a lone percent sign stays. The "\xB1"
    // "0.1" literal is split because a hex escape would swallow the digit after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"20%%d", "20\xB0"}, {"%%p0.1", "\xB1" "0.1"}, {"%%c5", "\xD8" "5"}, {"%%0651", "A1"},
        {"%%200", "?"},      {"50%%%", "50%"},         {"%%uUnder%%u", "Under"}, {"%%D", ""},
        {"5%", "5%"},        {"a%b", "a%b"},           {"%%65", "A"},     {"%%", ""},
    };
    for (const auto& [in, want] : cases) {
        char buffer[300];
        // The decoder works in place, so it needs a writable copy. It returns the new length, and
        // the comparison uses that length instead of looking for a terminator.
        std::snprintf(buffer, sizeof buffer, "%s", in.c_str());
        const int32_t n = DxfDecodeText(buffer);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), want) << in;
    }
}

TEST_F(DxfReaderTest, TextGeometryOnThePage) {
    // The geometry depends on the scale and the view kept in the global import state. After the
    // reset an earlier import cannot change the sizes expected below.
    DxfResetState();
    struct Case {
        std::string label;
        DxfTextGeometryInput in;
        double size, skew, scale;
        bool mirrored;
    };
    DxfTextGeometryInput plain;
    plain.height = 2.5;
    DxfTextGeometryInput oblique = plain;
    oblique.oblique = 30;
    DxfTextGeometryInput backward = plain;
    backward.generation = 2;
    DxfTextGeometryInput wide = plain;
    wide.width = 2;
    // 2.5 inches are 180 points, and the font size of 257.14 is 180 / 0.7. The skew is the tangent
    // of the oblique angle, tan 30 = 0.577. Generation flag 2 means backward and shows up as
    // mirrored; the width factor goes straight into the horizontal scale.
    const std::vector<Case> cases = {
        {"height 2.5", plain, 257.14, 0, 1, false},
        {"oblique 30", oblique, 257.14, 0.577, 1, false},
        {"backward", backward, 257.14, 0, 1, true},
        {"width factor 2", wide, 257.14, 0, 2, false},
    };
    for (const Case& c : cases) {
        DxfTextState state;
        ASSERT_TRUE(DxfTextGeometry(c.in, &state)) << c.label;
        EXPECT_NEAR(Pt(state.fontSize), c.size, 0.01) << c.label;
        EXPECT_NEAR(state.skewValue, c.skew, 0.001) << c.label;
        EXPECT_NEAR(Pt(state.horizontalScale), c.scale, 0.001) << c.label;
        EXPECT_EQ(state.mirrored, c.mirrored) << c.label;
    }
    // The angle is first brought into the range from -90 up to but not including 90 by steps of
    // 180, then held within 85 either way. So 100 becomes -80, 90 becomes -90 and then -85, and 89
    // becomes 85.
    for (const auto& [in, want] : std::vector<std::pair<double, double>>{
             {30, 30}, {100, -80}, {-88, -85}, {-100, 80}, {90, -85}, {270, -85}, {-90, -85}, {180, 0}, {89, 85}})
        EXPECT_EQ(DxfNormalizeOblique(in), want) << in;
    // Seen edge-on: degenerate.
    DxfTextGeometryInput edge = plain;
    // With the extrusion along x, the plane of the text contains the line of sight of the plan
    // view. Its letters would have no width on the page, so the function returns false.
    edge.extrusion = DxfVec{1, 0, 0};
    edge.extrusionLength = 1;
    DxfTextState state;
    EXPECT_FALSE(DxfTextGeometry(edge, &state));
}

TEST_F(DxfReaderTest, TextsBecomeTextBlocksInArial) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "8"}, {20, "6"}};
    struct Case {
        std::string label;
        Pairs entity;
        std::string chars;
    };
    // In an MTEXT a code such as \f runs up to its semicolon and is removed with it, which leaves
    // "Plan". The \P case has no semicolon, so nothing is removed and the text stays as written.
    // Only the "vertical style" case names the style TALL, although the table is there for each of
    // them.
    const std::vector<Case> cases = {
        {"TEXT", {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "2.5"}, {1, "20%%d"}}, "20\u00B0"},
        {"oblique 100", {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {51, "100"}, {1, "x"}}, "x"},
        {"negative height", {{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "-1"}, {1, "up"}}, "up"},
        {"vertical style", {{0, "TEXT"}, {8, "0"}, {7, "TALL"}, {10, "1"}, {20, "5"}, {40, "0.5"}, {1, "ABCDEFGH"}},
         "ABCDEFGH"},
        {"MTEXT font code and wide rectangle",
         {{0, "MTEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {41, "100"}, {1, "\\fArial;Plan"}}, "Plan"},
        {"MTEXT backslash without semicolon", {{0, "MTEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "\\P"}},
         "\\P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Pairs styles = {{0, "TABLE"}, {2, "STYLE"}, {0, "STYLE"}, {2, "TALL"}, {70, "4"}, {3, "txt"},
                              {0, "ENDTAB"}};
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, Concat({ViewTable(0, 0, 1), styles}), c.entity))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        auto* column = AsTextColumn(leaves[0].element);
        if (c.label == "vertical style") {
            // Turned a quarter: the line of text runs down the page.
            const FixedRect box = Box(column);
            EXPECT_GT(box.y1 - box.y0, 2 * (box.x1 - box.x0));
        }
        ASSERT_NE(column, nullptr);
        // The stored text can end in a paragraph mark or a zero, which are no part of the string
        // in the file, so they are taken off before comparing.
        std::u16string text = column->GetText()->Characters();
        while (!text.empty() && (text.back() == u'\r' || text.back() == 0))
            text.pop_back();
        std::u16string want;
        for (size_t i = 0; i < c.chars.size();) {
            const auto b = static_cast<uint8_t>(c.chars[i]);
            // Turns the expected UTF-8 into UTF-16 for sequences of one or two bytes, which covers
            // the degree sign: C2 B0 gives (2 << 6) | 0x30 = 0xB0. A new case with a character of
            // three bytes or more would need more than this.
            if (b < 0x80) {
                want.push_back(b);
                ++i;
            } else {
                want.push_back(static_cast<char16_t>((b & 0x1F) << 6 | (c.chars[i + 1] & 0x3F)));
                i += 2;
            }
        }
        EXPECT_EQ(text, want);
        OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
        auto* font = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont));
        ASSERT_NE(font, nullptr);
        if (c.label == "TEXT") {
            EXPECT_NEAR(Pt(font->GetSize()), 257.14, 0.01);
            // The block's top left: the insertion point, raised by 1.1 times
            // the height above the baseline.
            const FixedRect box = Box(column);
            EXPECT_NEAR(Pt(box.x0), 72, 1);
            // The top of the block is at 72 + 1.1 * 180 = 270 points. The tolerance is a full
            // point, wider than in the line and circle checks.
            EXPECT_NEAR(Pt(box.y1), 72 + 1.1 * 2.5 * 72, 1);
        }
        // An MTEXT's rectangle width is not a width factor.
        if (c.label.rfind("MTEXT", 0) == 0) {
            EXPECT_EQ(GetTagFixed(tags.get(), tag::kHorizontalScale), kFixedOne);
        }
    }
}

// --- Blocks and inserts

TEST_F(DxfReaderTest, BlocksExpandAtTheirInserts) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "10"}, {20, "10"}};
    const Pairs layers = Concat({ViewTable(0, 0, 1), LayerTable({{"0", 7}, {"Walls", 1}})});
    // The base point is the origin, so the contents keep their coordinates and are moved by the
    // insertion point alone.
    const auto block = [](const char* name, const Pairs& body) {
        Pairs p = {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name}};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back({0, "ENDBLK"});
        return p;
    };
    const Pairs unitLine = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}};
    const auto insert = [](const char* name, const char* x, const char* y) {
        return Pairs{{0, "INSERT"}, {8, "Walls"}, {2, name}, {10, x}, {20, y}};
    };
    {
        SCOPED_TRACE("scale and rotation");
        Pairs ins = insert("L", "5", "5");
        // The line's end (1, 0) is scaled by 2 to (2, 0), turned by 90 degrees to (0, 2) and moved
        // by (5, 5) to (5, 7). The start stays at the insertion point.
        ins.insert(ins.end(), {{41, "2"}, {42, "2"}, {43, "1"}, {50, "90"}});
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, ins, block("L", unitLine)))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(leaves[0].depth, 1);
        const std::vector<PathPoint> p = PointsOf(leaves[0].element);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_NEAR(Pt(p[0].anchor.x), 5 * 72, 0.01);
        EXPECT_NEAR(Pt(p[0].anchor.y), 5 * 72, 0.01);
        EXPECT_NEAR(Pt(p[1].anchor.x), 5 * 72, 0.01);
        EXPECT_NEAR(Pt(p[1].anchor.y), 7 * 72, 0.01);
        // On layer "0" inside the block: the insert's layer and colour.
        ASSERT_NE(LayerNamed("Walls"), nullptr);
        EXPECT_EQ(CountGroups(LayerNamed("Walls")), 1);
    }
    {
        SCOPED_TRACE("a block inserting itself is expanded once");
        // The block holds a line and an insert of itself. While A is being expanded the inner
        // insert is passed over, so the one line is left and the recursion ends.
        Pairs body = unitLine;
        const Pairs self = insert("A", "1", "1");
        body.insert(body.end(), self.begin(), self.end());
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, insert("A", "2", "2"), block("A", body)))));
        EXPECT_EQ(Leaves().size(), 1u);
    }
    {
        SCOPED_TRACE("names without case, the first wins");
        // The first definition holds one line and the second two. Both inserts must use the first,
        // which gives 1 + 1 = 2 leaves; any use of the second would give more.
        const Pairs two = Concat({block("Door", unitLine), block("DOOR", Concat({unitLine, unitLine}))});
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, Concat({insert("door", "1", "1"), insert("DOOR", "3", "3")}), two))));
        EXPECT_EQ(Leaves().size(), 2u);
    }
    {
        SCOPED_TRACE("skipped kinds only: no group");
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, insert("H", "1", "1"),
                                       block("H", {{0, "HATCH"}, {8, "0"}, {10, "0"}}))))); 
        EXPECT_TRUE(Leaves().empty());
        // With nothing drawn, the layer "Walls" may not have been made. The document's default
        // layer is looked at in that case, so a stray group there would still be found.
        EXPECT_EQ(CountGroups(LayerNamed("Walls") ? static_cast<Element*>(LayerNamed("Walls"))
                                                   : static_cast<Element*>(DocBlock()->GetDefaultLayer())),
                  0);
    }
    {
        SCOPED_TRACE("nested inserts, nested groups; an array is one instance");
        const Pairs inner = block("In", unitLine);
        Pairs outerBody = insert("In", "1", "0");
        outerBody.insert(outerBody.end(), unitLine.begin(), unitLine.end());
        Pairs arrayInsert = insert("Out", "2", "2");
        // The insert asks for an array with counts of 3 and 2 in groups 70 and 71. One instance is
        // made, so there are 2 leaves, the line of the outer block and that of the inner one, and
        // not 12. The inner line sits in a group within a group, hence depth 2.
        arrayInsert.insert(arrayInsert.end(), {{70, "3"}, {71, "2"}, {44, "1"}, {45, "1"}});
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, arrayInsert, Concat({inner, block("Out", outerBody)})))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 2u);
        int deepest = 0;
        for (const Leaf& l : leaves)
            deepest = std::max(deepest, l.depth);
        EXPECT_EQ(deepest, 2);
    }
    {
        SCOPED_TRACE("a 40-character name is never inserted");
        // The block and the insert carry the same name of 40 characters, yet nothing is drawn: a
        // name of that length does not lead to its block.
        const std::string name(40, 'N');
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, layers, insert(name.c_str(), "1", "1"), block(name.c_str(), unitLine)))));
        EXPECT_TRUE(Leaves().empty());
    }
}

TEST_F(DxfReaderTest, LineTypeModesOfEntitiesAndInserts) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "10"}, {20, "10"}};
    const Pairs tables = {{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "DASHED"}, {73, "2"}, {49, "0.5"},
                          {49, "-0.25"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "Walls"},
                          {62, "1"}, {6, "DASHED"}, {0, "ENDTAB"}};
    const Pairs blocks = {{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {0, "LINE"}, {8, "0"}, {6, "BYBLOCK"},
                          {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {0, "ENDBLK"}};
    struct Case {
        std::string label;
        Pairs body;
        bool dashed;
    };
    // A LINE takes "bylayer" in small letters as the name of a line type, finds none and comes out
    // solid, although its layer is dashed. An INSERT takes the same word as by layer, so its
    // BYBLOCK line gets DASHED from "Walls". Names of line types themselves match without regard
    // to case, as "dashed" shows.
    const std::vector<Case> cases = {
        {"LINE by layer", {{0, "LINE"}, {8, "Walls"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}, true},
        {"LINE naming bylayer in small letters",
         {{0, "LINE"}, {8, "Walls"}, {6, "bylayer"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}, false},
        {"LINE naming its line type", {{0, "LINE"}, {8, "Walls"}, {6, "dashed"}, {10, "0"}, {20, "0"}, {11, "1"}},
         true},
        {"INSERT bylayer in small letters, LINE by block",
         {{0, "INSERT"}, {8, "Walls"}, {6, "bylayer"}, {2, "B"}, {10, "2"}, {20, "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Import(Dxf(Drawing(hdr, Concat({ViewTable(0, 0, 1), tables}), c.body, blocks))));
        const std::vector<Leaf> leaves = Leaves();
        ASSERT_EQ(leaves.size(), 1u);
        auto* line = ObjectCast<BasicLine>(AttrOf(leaves[0].element, Key::kStroke));
        ASSERT_NE(line, nullptr);
        LineParams params;
        line->GetLineParams(&params, true);
        EXPECT_EQ(params.dash != nullptr, c.dashed);
    }
}

TEST_F(DxfReaderTest, ExpansionBudgetEndsRunawayNesting) {
    // Ten blocks each inserting the next one eight times: 8^10 lines.
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "10"}, {20, "10"}};
    Pairs blocks;
    // Each block has a name of its own and the last one holds eight lines, so the rule against a
    // block inserting itself does not stop this. Full expansion would make over a billion lines.
    for (int level = 0; level < 10; ++level) {
        const std::string name = "B" + std::to_string(level);
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}});
        for (int k = 0; k < 8; ++k) {
            if (level == 9)
                blocks.insert(blocks.end(), {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
            else
                blocks.insert(blocks.end(), {{0, "INSERT"}, {8, "0"}, {2, "B" + std::to_string(level + 1)}});
        }
        blocks.push_back({0, "ENDBLK"});
    }
    const Pairs layers = Concat({ViewTable(0, 0, 1), LayerTable({{"0", 7}})});
    // The budget on expansion ends the parse with err::kMemory instead of a cut-off drawing, so a
    // document built halfway is not passed on as a complete one.
    EXPECT_EQ(ParseCode(Dxf(Drawing(hdr, layers, {{0, "INSERT"}, {8, "0"}, {2, "B0"}}, blocks))), err::kMemory);
}

// --- Options

TEST_F(DxfReaderTest, OptionsChooseBlackOrWhiteAndInvisibleAttributes) {
    const Pairs hdr = {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {9, "$EXTMAX"}, {10, "4"}, {20, "4"}};
    const Pairs body = {{0, "LINE"}, {8, "0"}, {62, "7"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                        {0, "SOLID"}, {8, "0"}, {62, "7"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
                        {12, "0"}, {22, "1"}, {13, "1"}, {23, "1"},
                        {0, "ATTRIB"}, {8, "0"}, {70, "1"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "hidden"}};
    // The three digits are switches. The first lets in invisible attributes, such as the ATTRIB
    // with flag 1 here; the second chooses black for strokes of colour 7. "1 0 1" therefore gives
    // three leaves and a white stroke. "0 1 1" below gives two leaves and a black stroke.
    SetPrefByName("DXFPrefs", "1 0 1");
    ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1), body))));
    std::vector<Leaf> leaves = Leaves();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(StrokeColor(leaves[0].element), DocBlock()->FindColorOfKind(kColorKindWhite));
    EXPECT_EQ(FillColor(leaves[1].element), DocBlock()->GetBlack());
    SetPrefByName("DXFPrefs", "0 1 1");
    ASSERT_TRUE(Import(Dxf(Drawing(hdr, ViewTable(0, 0, 1), body))));
    leaves = Leaves();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(StrokeColor(leaves[0].element), DocBlock()->GetBlack());
    // Leaves the three switches on, instead of the last combination under test.
    SetPrefByName("DXFPrefs", "1 1 1");
}

// --- Drawings written by ezdxf

struct EzdxfCase {
    const char* label;
    const char* version;
    bool binary;
};

// Adds a parameter to the fixture above, so the import and measuring helpers can be used unchanged
// on drawings that come from ezdxf.
class DxfEzdxfTest : public DxfReaderTest, public ::testing::WithParamInterface<EzdxfCase> {};

// A drawing of every kind the reader builds, with its extents from
// ezdxf.bbox written into the header; the script prints the extents.
std::string WriteDrawing(const EzdxfCase& c, const std::string& path) {
    // The version and the path are pasted between single quotes, so neither may contain one. R12
    // has no LWPOLYLINE, so that version gets a POLYLINE, which keeps its bulges. The printed
    // facts start with the line EXTENTS, followed by one line of bounds for each kind that is
    // present, and the test reads them in that order.
    const std::string script = std::string("import ezdxf, ezdxf.bbox, random\n") +
                               "random.seed(7)\n"
                               "doc = ezdxf.new('" + c.version + "')\n"
                               "doc.layers.add('Walls', color=1)\n"
                               "doc.layers.add('Doors', color=5)\n"
                               "msp = doc.modelspace()\n"
                               "blk = doc.blocks.new('PAIR')\n"
                               "blk.add_line((0, 0), (2, 0), dxfattribs={'layer': 'Walls'})\n"
                               "blk.add_line((0, 0), (0, 1), dxfattribs={'layer': 'Doors'})\n"
                               "msp.add_line((-2, -1), (9, 2))\n"
                               "msp.add_circle((4, 5), 1.5)\n"
                               "msp.add_arc((7, 5), 1, 30, 200)\n"
                               "pts = [(1, 6, 0, 0, 0.5), (3, 6, 0, 0, -1), (3, 8, 0, 0, 0)]\n"
                               "if doc.dxfversion == 'AC1009':\n"
                               "    msp.add_polyline2d(pts, format='xyseb')\n"
                               "else:\n"
                               "    msp.add_lwpolyline(pts, format='xyseb')\n"
                               "msp.add_text('Plan', dxfattribs={'height': 0.5, 'insert': (1, 9)})\n"
                               "msp.add_blockref('PAIR', (6, 1))\n"
                               "box = ezdxf.bbox.extents(msp)\n"
                               "# Saving copies the layout's extents into the header.\n"
                               "msp.dxf.extmin = (box.extmin.x, box.extmin.y, 0)\n"
                               "msp.dxf.extmax = (box.extmax.x, box.extmax.y, 0)\n"
                               "print('EXTENTS', box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)\n" +
                               (c.binary ? "doc.saveas('" + path + "', fmt='bin')\n" : "doc.saveas('" + path + "')\n") +
                               "for e in ['CIRCLE', 'ARC', 'POLYLINE']:\n"
                               "    b = ezdxf.bbox.extents(msp.query(e))\n"
                               "    if b.has_data:\n"
                               "        print(e, b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y)\n"
                               "# The compact form is read without its bulges: its corners.\n"
                               "for pl in msp.query('LWPOLYLINE'):\n"
                               "    xy = list(pl.vertices())\n"
                               "    print('LWPOLYLINE', min(p[0] for p in xy), min(p[1] for p in xy),\n"
                               "          max(p[0] for p in xy), max(p[1] for p in xy))\n";
    // The dash makes Python read the script from its standard input. If the tool gives no result,
    // an empty string goes back, and the test turns that into a clear failure.
    const auto out = test::RunTool("/usr/bin/python3 -", script);
    return out ? *out : std::string();
}

TEST_P(DxfEzdxfTest, DrawingsOfEzdxfImportWithTheirGeometry) {
    const EzdxfCase& c = GetParam();
    const std::string path = ::testing::TempDir() + "dxf_" + c.label + ".dxf";
    const std::string facts = WriteDrawing(c, path);
    // ezdxf is one of the test set-up's packages (scripts/packages).
    ASSERT_FALSE(facts.empty()) << "python3-ezdxf did not write the drawing";
    const std::string bytes = ReadFile(path);
    // Confirms that ezdxf really wrote the form the case asks for; otherwise a binary case could
    // pass on a text file.
    ASSERT_EQ(bytes.rfind("AutoCAD Binary DXF", 0) == 0, c.binary);
    ASSERT_TRUE(Import(bytes));
    ASSERT_NE(LayerNamed("Walls"), nullptr);
    ASSERT_NE(LayerNamed("Doors"), nullptr);
    const std::vector<Leaf> leaves = Leaves();
    // Line, circle, arc, polyline, text and the block's two lines.
    ASSERT_EQ(leaves.size(), 7u);
    int inGroup = 0;
    for (const Leaf& l : leaves)
        inGroup += l.depth == 1;
    EXPECT_EQ(inGroup, 2);
    // The group went to the layer current when it ended; it holds both lines.
    int groups = 0;
    // Adds up the groups of the three layers, since the group may lie on any of them. A total of 1
    // also shows that the block was not split into one group for each layer its lines are on.
    for (const char* name : {"Foreground", "Walls", "Doors"})
        groups += CountGroups(LayerNamed(name));
    EXPECT_EQ(groups, 1);
    // Bounds within 1/100 point of ezdxf's after the page fit: a drawing
    // of 11 by 11.5 units is not scaled, and its negative corner (-2, -1)
    // moves it by half an inch more than that.
    std::istringstream in(facts);
    std::string kind;
    double x0, y0, x1, y1;
    ASSERT_TRUE(in >> kind >> x0 >> y0 >> x1 >> y1);
    ASSERT_EQ(kind, "EXTENTS");
    // Only a negative minimum moves the drawing: to zero and half an inch beyond. x0 = -2 gives
    // 0.5 + 2 = 2.5, and y0 = -1 gives 1.5. The page height then is the moved upper edge plus half
    // an inch.
    const double dx = x0 < 0 ? 0.5 - x0 : 0, dy = y0 < 0 ? 0.5 - y0 : 0;
    EXPECT_NEAR(dx, 2.5, 1e-9);
    const FixedPoint page = PageSize();
    EXPECT_NEAR(Pt(page.x) / 72, 12, 0.001);
    EXPECT_NEAR(Pt(page.y) / 72, y1 + dy + 0.5, 0.001);
    std::map<std::string, FixedRect> ours;
    for (const Leaf& l : leaves) {
        if (l.element->IsKindOf(classid::kOval))
            ours["CIRCLE"] = Box(l.element);
        else if (auto* p = ObjectCast<Path>(l.element); p && p->GetPointCount() > 2 && l.depth == 0) {
            const std::vector<PathPoint> pts = PointsOf(l.element);
            ours[Pt(pts.front().anchor.x) > 7 * 72 ? "ARC" : p->GetPointCount() > 3 ? "POLYLINE" : "LWPOLYLINE"] =
                CurveBox(l.element);
        }
    }
    // Goes on where the EXTENTS line ended. ezdxf's bounds are in drawing units, so they get the
    // same offset as the page fit and are then turned into points. Both polyline kinds are not
    // expected in one drawing, so the map needs only the kinds that were printed.
    while (in >> kind >> x0 >> y0 >> x1 >> y1) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(ours.count(kind));
        const FixedRect& r = ours[kind];
        EXPECT_NEAR(Pt(r.x0), (x0 + dx) * 72, 0.01);
        EXPECT_NEAR(Pt(r.y0), (y0 + dy) * 72, 0.01);
        EXPECT_NEAR(Pt(r.x1), (x1 + dx) * 72, 0.01);
        EXPECT_NEAR(Pt(r.y1), (y1 + dy) * 72, 0.01);
    }
}

// Covers text and binary files for two newer versions and text for R12. The name generator uses
// the label, so a failure names its version and form instead of a number.
INSTANTIATE_TEST_SUITE_P(Versions, DxfEzdxfTest,
                         ::testing::Values(EzdxfCase{"R12", "R12", false}, EzdxfCase{"R2000", "R2000", false},
                                           EzdxfCase{"R2000bin", "R2000", true}, EzdxfCase{"R2018", "R2018", false},
                                           EzdxfCase{"R2018bin", "R2018", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace iw::dxf_reader_test
