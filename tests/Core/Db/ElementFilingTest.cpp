// Elements, groups, clipping groups and composite paths through the native
// container: a whole document written and read back unchanged, the path
// record against its layout, and damaged trees refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ContainerTestSupport.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"

namespace iw {
namespace {

using test::F;

// The header tests' fixture with the document model's own pending-list
// service in place of the recording one.
class ElementFilingTest : public testing::PropListModelTest {
protected:
    static std::vector<uint8_t> Write(const char* magic, Object* root) {
        CPtr<Filer> filer = magic[3] == '5'   ? static_cast<Filer*>(new KVX5Filer())
                            : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                            : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                              : static_cast<Filer*>(new KVX1Filer());
        filer->SetMagic(magic);
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        filer->Write(root, stream.get());
        return stream->bytes;
    }
    static OPtr<Object> Read(const std::vector<uint8_t>& bytes) {
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream(bytes);
        CPtr<Filer> filer = ReadWithKVXFiler(stream.get());
        return filer->Read(stream.get());
    }
};

Path* Curve(double x, double y) {
    Path* p = test::Polyline({{x, y}, {x + 40, y}, {x + 40, y + 30}}, true);
    PathPoint point;
    p->AccessPoint(1, &point, true);
    point.kind = 2;
    point.handleModes = kHandlesAutomatic;
    point.in = {F(x + 30), F(y - 5)};
    point.out = {F(x + 45), F(y + 10)};
    p->AccessPoint(1, &point, false);
    return p;
}

struct Sample {
    OPtr<IWDocHeader> header;
    Layer* layer = nullptr;
};

// A document: one layer holding a transformed group of two paths, a clipping
// group (a clipping path and two contents) and an even-odd composite path;
// the paths take a style from the block, and fills and strokes of their own.
Sample MakeDocument() {
    Sample s;
    s.header = NewIWDocHeaderWithDefaults();
    auto* block = static_cast<Block*>(s.header->GetBlock());
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Heavy")));
    {
        OPtr<BasicLine> stroke(test::Stroke(4));
        style->PutValue(PropKey(Key::kStroke), stroke.get());
    }
    block->GetStyleList()->Append(style.get());
    OPtr<ArrowPath> arrow(test::Arrowhead({{0, 0}, {-6, 3}, {-6, -3}}));
    block->GetArrowheads()->Append(arrow.get());
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    s.layer = layer.get();

    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> blue(test::Fill(65535, 32768, 0, 0));
    const auto styled = [&](Path* p, Object* fill) {
        p->GetAttrList()->SetParent(style.get());
        p->GetAttrList()->AttachToParent(0);
        test::SetFill(p, fill);
        return p;
    };

    OPtr<Group> group(NewGroup());
    for (double x : {10.0, 80.0}) {
        OPtr<Path> p(styled(Curve(x, 20), red.get()));
        group->InsertElem(p.get(), kAppendIndex);
    }
    FixedMatrix turn;
    MtxSetRotate(turn, F(30));
    group->ReplaceTransform(&turn);
    layer->InsertElem(group.get(), kAppendIndex);

    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> window(test::RectPath(0, 100, 60, 160));
    clip->InsertElem(window.get(), kAppendIndex);
    for (double y : {90.0, 130.0}) {
        OPtr<Path> p(styled(Curve(-10, y), blue.get()));
        clip->InsertElem(p.get(), kAppendIndex);
    }
    layer->InsertElem(clip.get(), kAppendIndex);

    OPtr<CompositePath> composite(NewCompositePath());
    OPtr<Path> outer(test::RectPath(200, 200, 300, 300));
    OPtr<Path> inner(test::RectPath(230, 230, 270, 270));
    composite->InsertElem(outer.get(), kAppendIndex);
    composite->InsertElem(inner.get(), kAppendIndex);
    composite->SetEvenOdd(true);
    test::SetFill(composite.get(), red.get());
    layer->InsertElem(composite.get(), kAppendIndex);

    // Shapes (one turned by its own transform) and an open path whose
    // stroke ends in the block's arrowhead.
    OPtr<RectFigure> rect(NewRectFigure(red.get(), nullptr, F(5), F(3), test::R(400, 10, 460, 50), nullptr));
    FixedMatrix tilt;
    MtxSetRotate(tilt, F(15));
    rect->SetOwnTransform(&tilt);
    layer->InsertElem(rect.get(), kAppendIndex);
    OPtr<Oval> oval(NewOval(blue.get(), nullptr, test::R(400, 100, 470, 140), nullptr));
    layer->InsertElem(oval.get(), kAppendIndex);
    OPtr<Path> line(test::Polyline({{500, 10}, {560, 40}}));
    OPtr<BasicLine> arrowed(test::StrokeWith(2, 1, arrow.get()));
    test::SetStroke(line.get(), arrowed.get());
    layer->InsertElem(line.get(), kAppendIndex);

    int32_t serial = 100;
    const std::function<void(Element*)> number = [&](Element* e) {
        PutTagInt(e, 1627, serial++);
        for (int16_t i = 0; i < e->GetCount(); ++i)
            number(e->GetElem(i));
    };
    number(layer.get());
    return s;
}

// Class, serial, flags, points and attributes of a tree, as text.
void Describe(Element* e, std::string& out, int depth = 0) {
    out += std::string(depth * 2, ' ') + e->GetClassName() + " #" + std::to_string(e->GetSerial()) +
           " flags " + std::to_string(e->GetFlags());
    if (auto* g = ObjectCast<Group>(e); g && g->GetXform()) {
        const FixedMatrix& m = g->GetXform()->GetMatrix();
        out += " matrix " + std::to_string(m.a) + "," + std::to_string(m.b) + "," + std::to_string(m.tx);
    }
    if (auto* p = ObjectCast<Path>(e)) {
        out += " path " + std::to_string(p->GetPathFlags()) + ":";
        for (int16_t i = 0; i < p->GetPointCount(); ++i) {
            const PathPoint& q = p->Points()[i];
            out += " " + std::to_string(q.kind) + "/" + std::to_string(q.handleModes) + "(" +
                   std::to_string(q.anchor.x) + "," + std::to_string(q.anchor.y) + "," + std::to_string(q.in.x) +
                   "," + std::to_string(q.out.y) + ")";
        }
    }
    if (auto* fill = ObjectCast<BasicFill>(e->GetAttr(PropKey(Key::kFill)))) {
        uint16_t cmyk[4];
        static_cast<Color6*>(fill->GetColor())->GetCMYK(cmyk);
        out += " fill " + std::to_string(cmyk[0]) + "," + std::to_string(cmyk[1]) + "," + std::to_string(cmyk[2]);
    }
    ShapeFigure* shape = ObjectCast<RectFigure>(e);
    if (!shape)
        shape = ObjectCast<Oval>(e);
    if (shape) {
        const FixedRect& f = shape->GetFrame();
        FixedMatrix m;
        shape->GetShapeTransform(&m);
        out += " frame " + std::to_string(f.x0) + "," + std::to_string(f.y1) + " turn " + std::to_string(m.b);
    }
    if (auto* rect = ObjectCast<RectFigure>(e))
        out += " radii " + std::to_string(rect->GetRadiusX()) + "," + std::to_string(rect->GetRadiusY());
    if (auto* stroke = ObjectCast<BasicLine>(e->GetAttr(PropKey(Key::kStroke)))) {
        out += " stroke " + std::to_string(stroke->GetWidth());
        if (auto* arrow = ObjectCast<ArrowPath>(stroke->GetObjectProp(PropName(Prop::kArrow2), 0)))
            out += " arrow " + std::to_string(arrow->GetPointCount()) + "/" + std::to_string(arrow->GetMiterLimit()) +
                   "/" + std::to_string(arrow->GetArrowFlags());
    }
    out += "\n";
    for (int16_t i = 0; i < e->GetCount(); ++i) {
        EXPECT_EQ(e->GetElem(i)->GetParent(), e) << out;
        Describe(e->GetElem(i), out, depth + 1);
    }
}

Layer* FirstLayer(Object* header) {
    auto* block = ObjectCast<Block>(static_cast<IWDocHeader*>(header)->GetBlock());
    return block && block->GetLayerList()->Count() > 0 ? ObjectCast<Layer>(block->GetLayerList()->At(0)) : nullptr;
}

TEST_F(ElementFilingTest, GroupsClipGroupsAndCompositesRoundTripUnchanged) {
    Sample doc = MakeDocument();
    std::string before;
    Describe(doc.layer, before);
    for (const char* magic : {"KVX1", "KVX2", "KVX3", "KVX4", "KVX5"}) {
        const std::vector<uint8_t> bytes = Write(magic, doc.header.get());
        OPtr<Object> back;
        try {
            back = Read(bytes);
        } catch (const ExceptionRec& e) {
            FAIL() << magic << " raised " << e.code();
        }
        Layer* layer = FirstLayer(back.get());
        ASSERT_NE(layer, nullptr) << magic;
        std::string after;
        Describe(layer, after);
        // The first generations store a clip group as its clipping path with
        // the other members as "contents"; read back, the group takes the
        // clipping path's serial.
        const bool firstGeneration = magic[3] <= '2';
        std::string expected = before;
        if (firstGeneration) {
            Element* clip = doc.layer->GetElem(1);
            const std::string group = "ClipGroup #" + std::to_string(clip->GetSerial());
            const size_t at = expected.find(group);
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, group.size(), "ClipGroup #" + std::to_string(clip->GetElem(0)->GetSerial()));
        }
        EXPECT_EQ(after, expected) << magic;
        ASSERT_EQ(layer->GetCount(), 6) << magic;
        EXPECT_EQ(layer->GetElem(0)->GetClassId(), classid::kGroup);
        EXPECT_EQ(layer->GetElem(1)->GetClassId(), classid::kClipGroup);
        EXPECT_EQ(layer->GetElem(2)->GetClassId(), classid::kCompositePath);
        EXPECT_EQ(CountElements(layer), CountElements(doc.layer)) << magic;
        // The paths' lists were attached to the style read with them: the
        // stroke comes from it and the style knows them as dependents.
        auto* path = static_cast<Element*>(layer->GetElem(0)->GetElem(0));
        auto* style = ObjectCast<StylePropLst>(path->GetAttrList()->GetParent());
        ASSERT_NE(style, nullptr) << magic;
        EXPECT_NE(style->GetDependents(), nullptr) << magic;
        FixedRect box{}, original{};
        layer->GetBBox(0, &box);
        doc.layer->GetBBox(0, &original);
        EXPECT_TRUE(box.x0 == original.x0 && box.y0 == original.y0 && box.x1 == original.x1 &&
                    box.y1 == original.y1)
            << magic;
        // The layer read back writes the same container as the original
        // (from the first generations: once the clip group's serial is the
        // one it was read with).
        if (firstGeneration) {
            const TagValue serial = TagValue::Int(doc.layer->GetElem(1)->GetSerial());
            layer->GetElem(1)->PutTag(tag::kUserWord, &serial);
        }
        // The first generation keeps colours as CMYK only, so the layer's
        // RGB edit colour comes back as its CMYK equivalent: compare with
        // the colour as read.
        OPtr<Object> savedEditColor(doc.layer->GetAttrList()->Get(PropKey(Key::kLayerEditColor)));
        if (magic[3] == '1')
            doc.layer->GetAttrList()->MDict::Set(PropKey(Key::kLayerEditColor),
                                                 layer->GetAttrList()->Get(PropKey(Key::kLayerEditColor)));
        EXPECT_TRUE(testing::WriteContainer(magic, layer) == testing::WriteContainer(magic, doc.layer)) << magic;
        doc.layer->GetAttrList()->MDict::Set(PropKey(Key::kLayerEditColor), savedEditColor.get());
    }
}

// Saved and opened the way the program does (the KVX5 writer with its
// preview trailer turned off, the reader that takes every generation): the
// reader's document checks run on the real block.
TEST_F(ElementFilingTest, TheNativeWriterAndReaderKeepTheElements) {
    Sample doc = MakeDocument();
    std::string before;
    Describe(doc.layer, before);
    Runtime::Get().Reset();  // the services as the program installs them
    RegisterPrefs();
    CreateSharedFlateEncoder();
    OPtr<KVX5Wrt> writer = NewKVX5Wrt();
    writer->SetTrailer(false);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    writer->Write(MNameIntern("DataTypeKVX4"), out.get(), doc.header.get(), nullptr, nullptr);
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
    OPtr<Object> back = reader->ReadStream(MNameIntern("DataTypeKVX4"), in.get());
    Layer* layer = FirstLayer(back.get());
    ASSERT_NE(layer, nullptr);
    std::string after;
    Describe(layer, after);
    EXPECT_EQ(after, before);
    auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(back.get())->GetBlock());
    EXPECT_EQ(block->GetLayerList()->GetElemClass(), classid::kLayer);
    EXPECT_EQ(block->GetColorList()->GetElemClass(), classid::kColor6);
}

// The record of a path, written out from the layout: the element count
// (the storage, four points), the element fields, the figure's flatness and
// reserved word, the path flags and count, then each point without its
// marks byte.
TEST_F(ElementFilingTest, PathRecordFollowsTheLayout) {
    OPtr<Path> p(test::Polyline({{1, 2}, {3, 4}, {5, 6}}));
    PutTagInt(p.get(), 1627, 0x01020304);
    PathPoint point;
    p->AccessPoint(2, &point, true);
    point.marks = kPointSelected;
    point.kind = 0x0012;
    point.in = {F(4.5), F(5.5)};
    p->AccessPoint(2, &point, false);
    OPtr<MList> root(NewMList(classid::kPath));
    root->Append(p.get());
    for (int i = 0; i < 5; ++i) {  // enough objects for a container
        OPtr<Path> more(test::Polyline({{7, 8}, {9, 10}}));
        root->Append(more.get());
    }
    for (const char* magic : {"KVX3", "KVX5"}) {
        const testing::ContainerTable table = testing::ReadContainerTable(testing::WriteContainer(magic, root.get()));
        const bool allSlots = magic[3] <= '3';
        testing::Bytes b;
        b.U16(4);  // storage for four points
        // Attribute list (its object number), no parent.
        const uint16_t attrs = [&] {
            for (uint32_t i = 0; i < table.objectClassIds.size(); ++i)
                if (table.objectClassIds[i] == classid::kElemPropLst)
                    return static_cast<uint16_t>(i + 1);
            return uint16_t{0};
        }();
        ASSERT_GT(attrs, 0) << magic;
        b.U16(attrs).U16(0).U32(0x01020304).U16(0).U16(0xFFFF);
        b.U16(0).U16(0);                         // flatness, reserved
        b.U16(p->GetPathFlags()).U16(3);         // flags, count
        const int32_t records = allSlots ? 4 : 3;
        for (int32_t i = 0; i < records; ++i) {
            const PathPoint& q = p->Points()[i];
            b.U16(static_cast<uint16_t>(q.kind)).U8(q.handleModes);
            for (Fixed v : {q.anchor.x, q.anchor.y, q.in.x, q.in.y, q.out.x, q.out.y})
                b.U32(static_cast<uint32_t>(v));
        }
        const std::vector<uint8_t>& r = table.records;
        ASSERT_GE(r.size(), b.Size()) << magic;
        const auto found = std::search(r.begin(), r.end(), b.data.begin(), b.data.end());
        EXPECT_NE(found, r.end()) << magic;
    }
}

// Seeded points of every stored value, in paths whose point counts fall on
// both sides of the blocks the points travel in: the records hold the points
// as the layout gives them, one after another, and read back unchanged.
TEST_F(ElementFilingTest, PointRecordsOfSeededPathsFollowTheLayoutAndReadBack) {
    std::mt19937 random(4301);
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 0x00010000, -0x00010000};
    const auto value = [&]() -> int32_t {
        return random() % 4 == 0 ? extremes[random() % std::size(extremes)] : static_cast<int32_t>(random());
    };
    const int counts[] = {1, 2, 63, 64, 65, 127, 128, 129, 300};
    OPtr<MList> root(NewMList(classid::kPath));
    for (int n : counts) {
        OPtr<Path> p(test::Polyline({{0, 0}}));
        for (int i = 1; i < n; ++i)
            p->AppendPoint(MakeCornerPoint(0, 0));
        for (int16_t i = 0; i < n; ++i) {
            PathPoint q;
            q.kind = static_cast<int16_t>(random());
            q.handleModes = static_cast<uint8_t>(random());
            q.marks = static_cast<uint8_t>(random());
            q.anchor = {value(), value()};
            q.in = {value(), value()};
            q.out = {value(), value()};
            p->AccessPoint(i, &q, false);
        }
        root->Append(p.get());
    }
    for (const char* magic : {"KVX3", "KVX5"}) {
        const std::vector<uint8_t> bytes = testing::WriteContainer(magic, root.get());
        const std::vector<uint8_t>& records = testing::ReadContainerTable(bytes).records;
        OPtr<Object> back = testing::ReadContainer(magic, bytes);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_TRUE(list) << magic;
        ASSERT_EQ(list->Count(), root->Count()) << magic;
        for (int32_t k = 0; k < root->Count(); ++k) {
            auto* p = static_cast<Path*>(root->At(k));
            // Generations up to 3 store the whole storage, later ones the
            // points in use.
            const int32_t stored = magic[3] <= '3' ? p->GetElemCount() : p->GetPointCount();
            testing::Bytes b;
            b.U16(p->GetPathFlags()).U16(static_cast<uint16_t>(p->GetPointCount()));
            for (int32_t i = 0; i < stored; ++i) {
                const PathPoint& q = p->Points()[i];
                b.U16(static_cast<uint16_t>(q.kind)).U8(q.handleModes);
                for (Fixed v : {q.anchor.x, q.anchor.y, q.in.x, q.in.y, q.out.x, q.out.y})
                    b.U32(static_cast<uint32_t>(v));
            }
            EXPECT_NE(std::search(records.begin(), records.end(), b.data.begin(), b.data.end()), records.end())
                << magic << " path of " << p->GetPointCount();
            auto* r = ObjectCast<Path>(list->At(k));
            ASSERT_TRUE(r) << magic;
            ASSERT_EQ(r->GetPointCount(), p->GetPointCount()) << magic;
            for (int16_t i = 0; i < p->GetPointCount(); ++i) {
                const PathPoint& q = p->Points()[i];
                const PathPoint& s = r->Points()[i];
                EXPECT_EQ(s.kind, q.kind) << magic << " point " << i;
                EXPECT_EQ(s.handleModes, q.handleModes) << magic << " point " << i;
                EXPECT_EQ(s.marks, 0) << magic << " point " << i;
                EXPECT_TRUE(s.anchor == q.anchor && s.in == q.in && s.out == q.out) << magic << " point " << i;
            }
        }
    }
}

TEST_F(ElementFilingTest, PathCountsBeyondTheirStorageAreRefused) {
    // Enough objects for a container: five paths and their lists.
    OPtr<MList> root(NewMList(classid::kPath));
    for (int i = 0; i < 5; ++i) {
        OPtr<Path> path(test::Polyline({{1, 2}, {3, 4}, {5, 6}}));
        root->Append(path.get());
    }
    auto* p = static_cast<Path*>(root->At(0));
    const std::vector<uint8_t> good = testing::WriteContainer("KVX5", root.get());
    // The count word follows the path flags; find it by the flags and count
    // the writer put there.
    testing::Bytes marker;
    marker.U16(0).U16(0).U16(p->GetPathFlags()).U16(3);
    const auto at = std::search(good.begin(), good.end(), marker.data.begin(), marker.data.end());
    ASSERT_NE(at, good.end());
    const size_t countAt = static_cast<size_t>(at - good.begin()) + 6;
    struct Case {
        const char* label;
        uint16_t count;
    };
    for (const Case& c : {Case{"negative", 0xFFFF}, Case{"past the storage", 5}, Case{"over the limit", 32001}}) {
        std::vector<uint8_t> bad = good;
        bad[countAt] = static_cast<uint8_t>(c.count >> 8);
        bad[countAt + 1] = static_cast<uint8_t>(c.count);
        EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", bad); }), err::kBadData) << c.label;
    }
    EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", good); }), 0);
}

// A colour's record: the name, display colour and model flags, colour
// flags and (fifth generation) library name, then the components. Model
// flags that ask for more components than the record holds are refused.
TEST_F(ElementFilingTest, ColoursWithFewerComponentsThanTheirModelAreRefused) {
    OPtr<MList> root(NewMList(classid::kColor6));
    for (uint16_t i = 1; i <= 10; ++i) {
        OPtr<Color6> c(test::Cmyk(static_cast<uint16_t>(0x1111 * i), 0x2222, 0x3333, 0x4444));
        root->Append(c.get());
    }
    const std::vector<uint8_t> good = testing::WriteContainer("KVX5", root.get());
    testing::Bytes components;
    components.U32(0x5555).U32(0x2222).U32(0x3333).U32(0x4444);
    const auto at = std::search(good.begin(), good.end(), components.data.begin(), components.data.end());
    ASSERT_NE(at, good.end());
    // Model word, colour flags, library name reference, then the components.
    const size_t modelAt = static_cast<size_t>(at - good.begin()) - 6;
    ASSERT_EQ(good[modelAt + 1], kColorModelCMYK);
    struct Case {
        const char* label;
        uint8_t model;
        int32_t expected;
    };
    for (const Case& c : {Case{"CMYK", kColorModelCMYK, 0}, Case{"RGB", kColorModelRGB, 0},
                          Case{"RGB and CMYK", kColorModelRGB | kColorModelCMYK, err::kBadData},
                          Case{"six inks", kColorModelSixInk, err::kBadData}}) {
        std::vector<uint8_t> bytes = good;
        bytes[modelAt + 1] = c.model;
        EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", bytes); }), c.expected) << c.label;
    }
}

// Trees that no editing makes, written as they stand and refused when read.
TEST_F(ElementFilingTest, DamagedTreesAreRefusedWhenRead) {
    struct Case {
        const char* label;
        std::function<void(Group*)> damage;
    };
    const Case cases[] = {
        {"intact", [](Group*) {}},
        {"group inside itself", [](Group* g) { g->GetElems()->Append(g); }},
        {"member twice",
         [](Group* g) {
             OPtr<Path> p(test::RectPath(0, 0, 1, 1));
             g->InsertElem(p.get(), kAppendIndex);
             g->GetElems()->Append(p.get());
         }},
        {"cycle through a nested group",
         [](Group* g) {
             OPtr<Group> inner(NewGroup());
             g->InsertElem(inner.get(), kAppendIndex);
             inner->GetElems()->Append(g);
         }},
    };
    for (const Case& c : cases) {
        // Enough objects for a container: five paths and their lists.
        OPtr<Group> g(NewGroup());
        for (int i = 0; i < 5; ++i) {
            OPtr<Path> p(test::RectPath(0, 0, 10, 10 + i));
            g->InsertElem(p.get(), kAppendIndex);
        }
        c.damage(g.get());
        std::vector<uint8_t> bytes;
        try {
            bytes = testing::WriteContainer("KVX5", g.get());
        } catch (const ExceptionRec& e) {
            ADD_FAILURE() << c.label << ": write raised " << e.code();
        }
        // Undo the damage so that the objects can go.
        const std::function<void(Group*)> cut = [&](Group* group) {
            MList* members = group->GetElems();
            for (int32_t i = members->Count() - 1; i >= 0; --i) {
                Object* m = members->At(i);
                if (m == g.get() || !m->IsKindOf(classid::kElement))
                    members->RemoveAt(i);
                else if (auto* inner = ObjectCast<Group>(m); inner && inner != group)
                    cut(inner);
            }
        };
        cut(g.get());
        const int32_t expected = c.label == std::string("intact") ? 0 : err::kBadData;
        EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", bytes); }), expected) << c.label;
    }
}

CompositePath* BigComposite(int pointsEach);

TEST_F(ElementFilingTest, CompositesOverThePointLimitAreRefusedWhenRead) {
    struct Case {
        int pointsEach;
        int32_t expected;
    };
    for (const Case& c : {Case{16000, 0}, Case{16001, err::kBadData}}) {
        OPtr<CompositePath> composite(BigComposite(c.pointsEach));
        const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", composite.get());
        EXPECT_EQ(test::RaisedCode([&] { testing::ReadContainer("KVX5", bytes); }), c.expected) << c.pointsEach;
    }
}

// Two paths of pointsEach points and six of none (for an object count a
// container takes), put in without the point check.
CompositePath* BigComposite(int pointsEach) {
    NewGuard<CompositePath> composite(NewCompositePath());
    for (int piece = 0; piece < 8; ++piece) {
        OPtr<Path> p(NewPath());
        const int n = piece < 2 ? pointsEach : 0;
        p->ReservePoints(static_cast<int16_t>(n));
        for (int i = 0; i < n; ++i)
            p->AppendPoint(MakeCornerPoint(F(i % 500), F(piece * 600 + i / 500)));
        composite->GetElems()->Append(p.get());
        p->SetParent(composite.get());
    }
    return composite.Hand();
}

TEST_F(ElementFilingTest, StyleChainsLeadingBackAreRefusedWhenTheHeaderIsRead) {
    Sample doc = MakeDocument();
    auto* block = static_cast<Block*>(doc.header->GetBlock());
    OPtr<StylePropLst> a(NewStylePropLst(NewMString("A")));
    OPtr<StylePropLst> b(NewStylePropLst(NewMString("B")));
    block->GetStyleList()->Append(a.get());
    block->GetStyleList()->Append(b.get());
    a->SetParent(b.get());
    b->SetParent(a.get());
    const std::vector<uint8_t> bytes = Write("KVX5", doc.header.get());
    a->SetParent(nullptr);
    b->SetParent(nullptr);
    EXPECT_EQ(test::RaisedCode([&] { Read(bytes); }), err::kBadData);
    EXPECT_FALSE(HasPendingPropLsts());
}

TEST_F(ElementFilingTest, TheContainerReportsThroughThePendingErrorList) {
    Runtime::Get().Reset();  // the services as the program installs them
    ClearPendingErrors();
    const ContainerServices& services = GetContainerServices();
    ASSERT_NE(services.postError, nullptr);
    services.postError(1234, 2);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 1234);
    EXPECT_EQ(PendingErrorAt(0).word, 2);
    EXPECT_EQ(services.attachPendingPropLists, &AttachPendingPropLsts);
    ClearPendingErrors();
}

TEST_F(ElementFilingTest, TheBlockAnswersTheContainersDocumentChecks) {
    Sample doc = MakeDocument();
    auto* block = static_cast<Block*>(doc.header->GetBlock());
    Runtime::Get().Reset();  // the services as the program installs them
    const ContainerServices& services = GetContainerServices();
    ASSERT_NE(services.fixListClasses, nullptr);
    ASSERT_NE(services.findGuidesLayer, nullptr);
    ASSERT_NE(services.forEachAttributeList, nullptr);

    // Every element of every layer, the layer included: the layer, three
    // containers with seven members, three shapes and a line.
    int32_t lists = 0;
    services.forEachAttributeList(
        block, [](Object* list, void* count) { *static_cast<int32_t*>(count) += list->IsKindOf(classid::kPropLst); },
        &lists);
    EXPECT_EQ(lists, 1 + 3 + 7 + 3);

    EXPECT_EQ(services.findGuidesLayer(block), nullptr);
    OPtr<Layer> guides(NewLayer(kLayerVisible | kLayerGuides, NewMString("Guides")));
    block->GetLayerList()->Append(guides.get());
    EXPECT_EQ(services.findGuidesLayer(block), guides.get());

    OPtr<Color6> black(test::Cmyk(0, 0, 0, 65535));
    OPtr<Color6> cyan(test::Cmyk(65535, 0, 0, 0));
    MList* colors = block->GetColorList();
    colors->RemoveAll();
    for (Color6* c : {black.get(), cyan.get(), black.get(), black.get(), cyan.get()})
        colors->Append(c);
    colors->SetElemClass(classid::kObject);
    services.fixListClasses(block);
    // Repeats dropped; a list without registration colour gets one.
    ASSERT_EQ(colors->Count(), 3);
    EXPECT_EQ(colors->At(0), black.get());
    EXPECT_EQ(colors->At(1), cyan.get());
    EXPECT_EQ(colors->At(2), block->FindColorOfKind(kColorKindRegistration));
    EXPECT_EQ(colors->GetElemClass(), classid::kColor6);
    EXPECT_EQ(block->GetLayerList()->GetElemClass(), classid::kLayer);
}

TEST_F(ElementFilingTest, BlobsAndFileDescriptorsAreDocumentObjects) {
    for (int32_t id : {classid::kData, classid::kDataList, classid::kFileDescriptor}) {
        OPtr<Object> object(NewObjectByClassId(id));
        EXPECT_NE(ObjectCast<MpObject>(object.get()), nullptr) << id;
    }
}

// --- Damaged documents: refused with 4, never a crash

// The container of root written by the filer of the generation.
std::vector<uint8_t> ElementFilingTestWrite(const char* magic, Object* root) {
    CPtr<Filer> filer = magic[3] == '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                        : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                          : static_cast<Filer*>(new KVX1Filer());
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
    filer->Write(root, stream.get());
    return stream->bytes;
}

// A filer of the generation the bytes name that keeps every object it made,
// so that a test can take apart what damaged data linked into cycles.
template <class Base>
class DocumentKeepingFiler : public Base {
public:
    explicit DocumentKeepingFiler(std::vector<OPtr<Object>>* made) : made_(made) {}
    Object* ReadSubstitute(Object* object, bool* keep) override {
        made_->emplace_back(object);
        return Base::ReadSubstitute(object, keep);
    }

private:
    std::vector<OPtr<Object>>* made_;
};

// Reads bytes as the program opens a document (the filer the magic names,
// then the document checks) and writes what was read back into a container.
// Answers the code raised, 1 when none was; afterwards every object read is
// emptied, so that cycles in damaged data leave nothing behind. Shared
// objects (interned names) are emptied too: the caller starts a fresh
// process state after each call.
int32_t ReadCheckAndWriteBack(const std::vector<uint8_t>& bytes) {
    std::vector<OPtr<Object>> made;
    int32_t code = 1;
    {
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
        CPtr<Filer> filer;
        try {
            CPtr<Filer> chosen = ReadWithKVXFiler(in.get());
            if (chosen->IsKindOf(527))
                filer = new DocumentKeepingFiler<KVX5Filer>(&made);
            else if (chosen->IsKindOf(10))
                filer = new DocumentKeepingFiler<KVX4Filer>(&made);
            else if (chosen->IsKindOf(8))
                filer = new DocumentKeepingFiler<KVX3Filer>(&made);
            else
                filer = new DocumentKeepingFiler<KVX1Filer>(&made);
            filer->SetMagic(chosen->GetMagic());
            OPtr<Object> root;
            try {
                root = filer->Read(in.get());
            } catch (const ExceptionRec&) {
                // What was made before the data was refused waits in the
                // filer's slots.
                for (int32_t i = 0; i < filer->GetObjectCount(); ++i) {
                    Object* object = nullptr;
                    filer->GetSlot(i, nullptr, &object);
                    if (object)
                        made.emplace_back(object);
                }
                throw;
            }
            ValidateNativeRoot(root.get(), GetExpectedHeaderVersion());
            CPtr<Filer> writer = new KVX5Filer();
            writer->SetMagic("KVX5");
            OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
            writer->Write(root.get(), out.get());
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
    }
    for (OPtr<Object>& object : made) {
        try {
            OPtr<Object> fresh = NewObjectByClassId(object->GetClassId());
            object->Swap(*fresh);
        } catch (const ExceptionRec&) {
        }
    }
    return code;
}

// The sample document with one more path on the layer whose "contents"
// group leads back: to the path itself, or to the layer that holds it. As
// the first generations store clipping groups, the path is turned into a
// clipping group with those contents when it is read.
std::vector<uint8_t> DocumentWithContentsCycle(const char* magic, bool throughLayer) {
    Sample doc = MakeDocument();
    doc.header->headerVersion = magic[3] == '1' ? 3 : 4;
    OPtr<Path> clip(test::RectPath(300, 300, 340, 350));
    doc.layer->InsertElem(clip.get(), kAppendIndex);
    OPtr<Group> contents(NewGroup());
    OPtr<Path> inside(test::RectPath(310, 310, 320, 320));
    contents->InsertElem(inside.get(), kAppendIndex);
    clip->SetAttr(PropKey(Key::kContents), contents.get());
    // The damage: set after the attribute, which links what the contents hold.
    contents->GetElems()->Append(throughLayer ? static_cast<Element*>(doc.layer) : clip.get());
    std::vector<uint8_t> bytes = ElementFilingTestWrite(magic, doc.header.get());
    contents->GetElems()->RemoveAll();  // the document can go
    return bytes;
}

TEST_F(ElementFilingTest, ContentsLeadingBackToTheirElementAreRefused) {
    for (const char* magic : {"KVX1", "KVX2", "KVX3", "KVX4", "KVX5"}) {
        for (bool throughLayer : {false, true}) {
            std::vector<uint8_t> bytes;
            try {
                bytes = DocumentWithContentsCycle(magic, throughLayer);
            } catch (const ExceptionRec& e) {
                FAIL() << magic << ": writing raised " << e.code();
            }
            EXPECT_EQ(ReadCheckAndWriteBack(bytes), err::kBadData) << magic << (throughLayer ? " layer" : " path");
            SetUp();
        }
    }
}

TEST_F(ElementFilingTest, ChangedBytesInEveryGenerationAreRefusedOrRead) {
    // Seeded byte changes over the documents of every generation (the
    // later ones compressed and plain): each read either succeeds, and then
    // saves again, or is refused as damage; nothing crashes or leaks.
    std::mt19937 random(118);
    std::map<int32_t, int> codes;
    for (const char* magic : {"KVX1", "KVX2", "KVX3", "KVX4", "KVX5", "KVX5 plain"}) {
        Sample doc = MakeDocument();
        if (std::string(magic) == "KVX5 plain")
            doc.header->compressionLevel = 0;
        else
            doc.header->compressionLevel = 6;
        SetSharedFlateLevel(doc.header->compressionLevel);
        doc.header->headerVersion = magic[3] == '1' ? 3 : 4;
        std::vector<uint8_t> good;
        try {
            good = ElementFilingTestWrite(magic, doc.header.get());
        } catch (const ExceptionRec& e) {
            FAIL() << magic << ": writing raised " << e.code();
        }
        doc = Sample();
        ASSERT_EQ(ReadCheckAndWriteBack(good), 1) << magic;
        SetUp();
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = good;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k) {
                const size_t at = 8 + random() % (bytes.size() - 8);
                bytes[at] = static_cast<uint8_t>(random() % 3 == 0 ? bytes[at] + 2 : random());
            }
            const int32_t code = ReadCheckAndWriteBack(bytes);
            SetUp();
            ++codes[code];
            EXPECT_TRUE(code == 1 || code == err::kBadData || code == err::kWrongGeneration)
                << magic << " round " << round << " raised " << code;
        }
    }
    EXPECT_GT(codes[err::kBadData], 400);
}

TEST_F(ElementFilingTest, ALayerWhoseListIsStoredAfterItHoldsNothingMore) {
    // Two layers, each with its own property list, saved plain; then every
    // 16-bit value that could be the number of the first list becomes the
    // number of the second one, stored after the first layer. A copy that
    // opens with both layers on the second list read that list after the
    // first layer: the layer's edit colour must not go into the list before
    // its record fills it, which would drop it unreleased. Every open,
    // refused or not, releases all it made (the names it enters stay: a
    // first open of the same bytes enters them), and leaves the counts of
    // the shared colour and its key as they were.
    OPtr<MList> root(NewMList(classid::kLayer));
    for (const char* name : {"Lower", "Upper"}) {
        OPtr<MString> text(NewMString(name));
        OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, text.get()));
        root->Append(layer.get());
    }
    const std::vector<uint8_t> saved = test::SaveKVX5(root.get(), 0);
    const testing::ContainerTable table = testing::ReadContainerTable(saved);
    uint16_t listClass = 0;
    for (const auto& entry : table.classes)
        if (entry.name == "ElemPropLst")
            listClass = entry.id;
    std::vector<uint16_t> lists;
    for (size_t i = 0; i < table.objectClassIds.size(); ++i)
        if (table.objectClassIds[i] == listClass)
            lists.push_back(static_cast<uint16_t>(i + 1));
    ASSERT_EQ(lists.size(), 2u);

    const auto open = [](const std::vector<uint8_t>& bytes, OPtr<Object>* opened) {
        try {
            *opened = test::OpenContainer(bytes);
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return 0;
    };
    // Every colour read equal to the preference's is this one.
    OPtr<Color6> editColor(LayerEditColorFromPrefs());
    MName* editColorKey = PropKey(Key::kLayerEditColor);
    int shared = 0;
    for (size_t at = 12; at + 1 < table.tableOffset; ++at) {
        if (((saved[at] << 8) | saved[at + 1]) != lists[0])
            continue;
        std::vector<uint8_t> bytes = saved;
        bytes[at] = static_cast<uint8_t>(lists[1] >> 8);
        bytes[at + 1] = static_cast<uint8_t>(lists[1]);
        OPtr<Object> first;
        open(bytes, &first);
        first.reset();
        const size_t alive = Runtime::Get().LiveObjectCount();
        const int32_t colorCount = editColor->GetRefCount();
        const int32_t keyCount = editColorKey->GetRefCount();
        OPtr<Object> opened;
        const int32_t code = open(bytes, &opened);
        if (code == 0) {
            auto* layers = ObjectCast<MList>(opened.get());
            ASSERT_NE(layers, nullptr) << "number at " << at;
            auto* lower = ObjectCast<Layer>(layers->At(0));
            auto* upper = ObjectCast<Layer>(layers->At(1));
            ASSERT_TRUE(lower && upper) << "number at " << at;
            if (lower->GetAttrList() == upper->GetAttrList()) {
                ++shared;
                // The list as its record stored it: one entry, the colour.
                EXPECT_EQ(lower->GetAttrList()->MDict::Count(), 1) << "number at " << at;
                EXPECT_NE(lower->GetEditColor(), nullptr) << "number at " << at;
            }
        } else {
            EXPECT_EQ(code, err::kBadData) << "number at " << at;
        }
        opened.reset();
        EXPECT_EQ(Runtime::Get().LiveObjectCount(), alive) << "number at " << at << ", code " << code;
        EXPECT_EQ(editColor->GetRefCount(), colorCount) << "number at " << at << ", code " << code;
        EXPECT_EQ(editColorKey->GetRefCount(), keyCount) << "number at " << at << ", code " << code;
    }
    EXPECT_GT(shared, 0);
}

}  // namespace
}  // namespace iw
