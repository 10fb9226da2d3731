// The bytes the container writer gives for seeded documents, held against
// digests taken from the writer as it stood before its collecting pass and
// its record writing were reworked for speed: nested groups, composite
// paths, paths without points, of one point and of thousands (past one
// buffer), open and closed, extreme coordinates, fills and strokes shared
// between elements, an arrowhead shared by strokes, in the generations 3, 4
// and 5, plain and compressed; and a document of more than 65,280 objects,
// whose later references take the long stored form. A digest that changes
// means the stored form changed: that is never a matter of speed, and a
// change of the documents made here (the builders, the default content)
// must be told from a change of the writer before a digest is taken again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropertyNames.h"
#include "support/DocumentBuilders.h"
#include "support/SplitMix.h"

namespace iw {
namespace container_digest_test {

class ContainerBytesDigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        CreateSharedFlateEncoder();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

Fixed Units(int64_t n) {
    return static_cast<Fixed>(n * kFixedOne);
}

// 64-bit FNV-1a over the bytes, then their count.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h ^ (static_cast<uint64_t>(bytes.size()) * 0x9E3779B97F4A7C15ull);
}

std::vector<uint8_t> Save(Object* root, const char* magic, int32_t level) {
    SetSharedFlateLevel(level);
    CPtr<Filer> filer = magic[3] >= '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                                          : static_cast<Filer*>(new KVX3Filer());
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    return out->bytes;
}

// A path of n corner points at seeded places, one in ten at an extreme.
Path* SeededPath(test::SplitMix& random, int32_t n, bool closed) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            const bool extreme = random.Int(0, 9) == 0;
            const Fixed x = extreme ? static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)) : Units(random.Int(-500, 500));
            const Fixed y = extreme ? static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)) : Units(random.Int(-500, 500));
            p.AppendPoint(MakeCornerPoint(x, y));
        }
    });
}

// A shared arrowhead and the shared fills and strokes of a document.
struct Styles {
    OPtr<BasicFill> fills[2];
    OPtr<BasicLine> strokes[2];

    Styles() {
        OPtr<Color6> cyan(testdoc::SharedCmyk(65535, 0, 0, 0));
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        fills[0] = MakeBasicFill(cyan.get());
        fills[1] = MakeBasicFill(black.get());
        strokes[0] = MakeBasicLine(black.get(), Units(2));
        NewGuard<ArrowPath> arrow(NewObjectWith<ArrowPath>([&](ArrowPath& a) {
            a.SetLineParams(true, false, 0, 0, kDefaultMiterLimit, nullptr);
            a.AppendPoint(MakeCornerPoint(0, 0));
            a.AppendPoint(MakeCornerPoint(Units(-6), Units(3)));
            a.AppendPoint(MakeCornerPoint(Units(-6), Units(-3)));
            a.SetClosed(true, false);
        }));
        ArrowPath* sharedArrow = arrow->Intern();
        OPtr<ArrowPath> held(sharedArrow == arrow.get() ? arrow.Hand() : sharedArrow);
        BasicLine* line = NewBasicLine();
        line->Set(nullptr, nullptr, Units(1), 0, 1, kDefaultMiterLimit, 0);
        line->SetObjectProp(PropName(Prop::kArrow2), 0, held.get());
        strokes[1] = static_cast<BasicLine*>(InternOrDrop(line));
    }
};

// A new document with one foreground layer.
OPtr<IWDocHeader> NewDocument(Layer** layerOut) {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    auto* block = static_cast<Block*>(header->GetBlock());
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    *layerOut = layer.get();
    return header;
}

OPtr<IWDocHeader> SeededDocument(uint64_t seed) {
    test::SplitMix random(seed);
    Styles styles;
    Layer* layer = nullptr;
    OPtr<IWDocHeader> header = NewDocument(&layer);
    std::vector<ElemList*> containers{layer};
    const auto elements = static_cast<int32_t>(random.Int(40, 300));
    for (int32_t i = 0; i < elements; ++i) {
        ElemList* into = containers[static_cast<size_t>(random.Int(0, static_cast<int64_t>(containers.size()) - 1))];
        OPtr<Element> element;
        switch (random.Int(0, 5)) {
            case 0: {
                OPtr<Group> group(NewGroup());
                containers.push_back(group.get());
                element = group.get();
                break;
            }
            case 1: {
                OPtr<CompositePath> composite(NewCompositePath());
                for (int64_t k = random.Int(1, 3); k > 0; --k) {
                    OPtr<Path> part(SeededPath(random, static_cast<int32_t>(random.Int(2, 12)), true));
                    composite->InsertElem(part.get(), kAppendIndex);
                }
                element = composite.get();
                break;
            }
            case 2: {
                // The draws in named steps: the order of a call's arguments
                // is the compiler's choice. Closedness is drawn first, as
                // the recorded digests were made.
                const int32_t sizes[] = {0, 1, 2, 700, 3000};
                const bool closed = random.Int(0, 1) == 1;
                element = SeededPath(random, sizes[random.Int(0, 4)], closed);
                break;
            }
            default: {
                const bool closed = random.Int(0, 1) == 1;
                element = SeededPath(random, static_cast<int32_t>(random.Int(2, 40)), closed);
                break;
            }
        }
        if (random.Int(0, 2) == 0)
            element->SetAttr(PropKey(Key::kFill), styles.fills[random.Int(0, 1)].get());
        if (random.Int(0, 2) == 0)
            element->SetAttr(PropKey(Key::kStroke), styles.strokes[random.Int(0, 1)].get());
        into->InsertElem(element.get(), kAppendIndex);
    }
    return header;
}

// Filled rectangles in groups of 500: more objects than the short stored
// form of a reference numbers.
OPtr<IWDocHeader> LargeDocument() {
    Styles styles;
    Layer* layer = nullptr;
    OPtr<IWDocHeader> header = NewDocument(&layer);
    OPtr<Group> group;
    for (int32_t i = 0; i < 34000; ++i) {
        if (i % 500 == 0) {
            group = NewGroup();
            layer->InsertElem(group.get(), kAppendIndex);
        }
        const Fixed x = Units(i % 300);
        const Fixed y = Units(i / 300);
        OPtr<Path> path(NewRectPath(FixedRect{x, y, x + Units(3), y + Units(2)}));
        path->SetAttr(PropKey(Key::kFill), styles.fills[i % 2].get());
        group->InsertElem(path.get(), kAppendIndex);
    }
    return header;
}

struct Expected {
    const char* magic;
    int32_t level;
    uint64_t digest;
};

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
    return text;
}

// Digests of the seeded documents 1 to 4, each in the three generations,
// plain and compressed at level 1 (generation 3 has no compression: both
// are its plain bytes). The compressed ones are also zlib's output at the
// level, which a zlib of other deflate code would change.
constexpr uint64_t kSeededDigests[4][6] = {
    {0x157c9a2e51b43a9bull, 0x157c9a2e51b43a9bull, 0x78800001936a1b42ull, 0x4c4699963f33259dull,
     0x4aeb9a8c5ea15b49ull, 0x4c7ffe0a39b2a0e9ull},
    {0xd045a8c0d48d68c1ull, 0xd045a8c0d48d68c1ull, 0x9d482b2973f5ecd9ull, 0xba314559fafbdffaull,
     0x21f1b48d65c74d72ull, 0xde39e0b6fc0f55a3ull},
    {0x6095a7a641402aadull, 0x6095a7a641402aadull, 0xc452ac1b32c7ce87ull, 0x86e467ec4d9a4e8cull,
     0xda0d6884670565e4ull, 0xd36cb145d6b9e21aull},
    {0xf96cd950a631648aull, 0xf96cd950a631648aull, 0xbf72f169194273e0ull, 0xf982839c19adb693ull,
     0x44cf7635c7dd338full, 0x40bce09ee92ff5f0ull},
};

TEST_F(ContainerBytesDigestTest, SeededDocumentsKeepTheirBytes) {
    const char* magics[] = {"KVX3", "KVX4", "KVX5"};
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        OPtr<IWDocHeader> document = SeededDocument(seed);
        for (int m = 0; m < 3; ++m)
            for (const int32_t level : {0, 1}) {
                const uint64_t digest = Digest(Save(document.get(), magics[m], level));
                EXPECT_EQ(digest, kSeededDigests[seed - 1][2 * m + level])
                    << "seed " << seed << ", " << magics[m] << ", level " << level << ": " << Hex(digest);
            }
    }
}

TEST_F(ContainerBytesDigestTest, ADocumentOfLongReferencesKeepsItsBytes) {
    OPtr<IWDocHeader> document = LargeDocument();
    const std::vector<uint8_t> plain = Save(document.get(), "KVX5", 0);
    EXPECT_EQ(plain.size(), 5114158u);
    EXPECT_EQ(Digest(plain), 0xb67626fb93aa5e3full) << Hex(Digest(plain));
    const std::vector<uint8_t> older = Save(document.get(), "KVX3", 0);
    EXPECT_EQ(older.size(), 5794742u);
    EXPECT_EQ(Digest(older), 0x4fd819bb97af47ffull) << Hex(Digest(older));
}

}  // namespace container_digest_test
}  // namespace iw
