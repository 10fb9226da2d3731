// Opening documents whose elements and styles are based on styles, plain and
// compressed: the lists read are attached to their styles' rings in
// document order, what is read saves to the bytes it was read from, and a
// style chain that leads back into itself, a container cut short or a
// compressed area with a changed byte is refused with 4 and nothing left
// waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "ContainerRoundTrip.h"
#include "ModelFixtures.h"
#include "StyleRing.h"
#include "support/SplitMix.h"

namespace iw {
namespace container_round_trip_test {

class ContainerRoundTripTest : public testing::PropListModelTest {};

int32_t OpenCode(const std::vector<uint8_t>& bytes) {
    try {
        test::OpenContainer(bytes);
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// A document of `styles` styles, each based on an earlier one or on none,
// and a layer of paths and groups of paths, each path's list based on one of
// the styles or on none. With `loop`, the last style is based on the first
// and the first on the last, so that their chain leads back into itself.
OPtr<IWDocHeader> StyledDocument(test::SplitMix& random, int styles, int paths, bool loop) {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    auto* block = static_cast<Block*>(header->GetBlock());
    std::vector<StylePropLst*> made;
    for (int s = 0; s < styles; ++s) {
        OPtr<StylePropLst> style(NewStylePropLst(NewMString(("Style " + std::to_string(s)).c_str())));
        if (s > 0 && random.Int(0, 2) != 0) {
            style->SetParent(made[static_cast<size_t>(random.Int(0, s - 1))]);
            style->AttachToParent(0);
        }
        block->GetStyleList()->Append(style.get());
        made.push_back(style.get());
    }
    if (loop) {
        made.front()->DetachFromParent(0);
        made.back()->DetachFromParent(0);
        made.front()->SetParent(made.back());
        made.back()->SetParent(made.front());
    }
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    OPtr<Group> group;
    for (int i = 0; i < paths; ++i) {
        const Fixed x = static_cast<Fixed>(random.Int(-20000, 20000)) * kFixedOne;
        const Fixed y = static_cast<Fixed>(random.Int(-20000, 20000)) * kFixedOne;
        OPtr<Path> path(NewRectPath(FixedRect{x, y, x + 5 * kFixedOne, y + 3 * kFixedOne}));
        const int64_t pick = random.Int(-1, styles - 1);
        if (pick >= 0) {
            path->GetAttrList()->SetParent(made[static_cast<size_t>(pick)]);
            path->GetAttrList()->AttachToParent(0);
        }
        if (random.Int(0, 3) == 0)
            group = NewGroup();
        if (group && random.Int(0, 1) == 0) {
            if (group->GetElems()->Count() == 0)
                layer->InsertElem(group.get(), kAppendIndex);
            group->InsertElem(path.get(), kAppendIndex);
        } else {
            layer->InsertElem(path.get(), kAppendIndex);
        }
    }
    return header;
}

// The element lists under the list, depth first in member order.
void ElementListsInOrder(ElemList* list, std::vector<PropLst*>& lists) {
    MList* members = list->GetElems();
    for (int32_t i = 0; members && i < members->Count(); ++i) {
        auto* element = ObjectCast<Element>(members->At(i));
        if (!element)
            continue;
        if (auto* inner = ObjectCast<ElemList>(element))
            ElementListsInOrder(inner, lists);
        else if (element->GetAttrList())
            lists.push_back(element->GetAttrList());
    }
}

TEST_F(ContainerRoundTripTest, StyledDocumentsOpenWithTheirRingsInDocumentOrderAndSaveToTheSameBytes) {
    struct Case {
        uint64_t seed;
        int styles;
        int paths;
        int32_t level;
    };
    const Case cases[] = {{31, 1, 40, 0}, {32, 5, 300, 0}, {33, 5, 300, 1}, {34, 12, 900, 1}, {35, 3, 0, 0}};
    for (const Case& c : cases) {
        test::SplitMix random(c.seed);
        std::vector<uint8_t> saved;
        {
            OPtr<IWDocHeader> document = StyledDocument(random, c.styles, c.paths, false);
            saved = test::SaveKVX5(document.get(), c.level);
        }
        OPtr<Object> opened = test::OpenContainer(saved);
        EXPECT_FALSE(HasPendingPropLsts()) << "seed " << c.seed;
        auto* header = ObjectCast<IWDocHeader>(opened.get());
        ASSERT_NE(header, nullptr) << "seed " << c.seed;
        auto* block = static_cast<Block*>(header->GetBlock());
        auto* layer = ObjectCast<Layer>(block->GetLayerList()->At(0));
        ASSERT_NE(layer, nullptr);
        std::vector<PropLst*> elementLists;
        ElementListsInOrder(layer, elementLists);
        MList* styles = block->GetStyleList();
        int attached = 0;
        for (int32_t s = 0; s < styles->Count(); ++s) {
            auto* style = ObjectCast<StylePropLst>(styles->At(s));
            if (!style)
                continue;
            const std::vector<PropLst*> ring = test::StyleRing(style);
            EXPECT_EQ(ring.empty(), style->GetDependents() == nullptr) << "seed " << c.seed << ", style " << s;
            // Every list based on the style is in its ring once; the lists
            // of the layer's elements come in the order of the document.
            std::vector<PropLst*> expected;
            for (PropLst* list : elementLists)
                if (list->GetParent() == style)
                    expected.push_back(list);
            std::vector<PropLst*> ringElements;
            for (PropLst* list : ring)
                if (std::find(elementLists.begin(), elementLists.end(), list) != elementLists.end())
                    ringElements.push_back(list);
            EXPECT_EQ(ringElements, expected) << "seed " << c.seed << ", style " << s;
            for (int32_t t = 0; t < styles->Count(); ++t) {
                auto* other = ObjectCast<PropLst>(styles->At(t));
                const bool inRing = std::find(ring.begin(), ring.end(), other) != ring.end();
                EXPECT_EQ(inRing, other && other->GetParent() == style) << "seed " << c.seed << ", style " << t;
            }
            attached += static_cast<int>(ring.size());
        }
        if (c.styles > 1 && c.paths > 0) {
            EXPECT_GT(attached, c.paths / 2) << "seed " << c.seed;
        }
        // From the second save on, what is read saves to the same bytes.
        const std::vector<uint8_t> resaved = test::SaveKVX5(opened.get(), c.level);
        OPtr<Object> again = test::OpenContainer(resaved);
        EXPECT_EQ(test::SaveKVX5(again.get(), c.level), resaved) << "seed " << c.seed;
    }
}

TEST_F(ContainerRoundTripTest, StyleChainsLeadingBackAreRefusedWhereverTheLoopIsRead) {
    // The loop is between the first and the last style; the paths' lists
    // before and after it in the queue are many, so that the refusal comes
    // with lists on both sides of it still to be let go.
    for (uint64_t seed = 41; seed < 47; ++seed) {
        test::SplitMix random(seed);
        std::vector<uint8_t> saved;
        {
            OPtr<IWDocHeader> document = StyledDocument(random, static_cast<int>(random.Int(2, 8)), 200, true);
            saved = test::SaveKVX5(document.get(), seed % 2 == 0 ? 0 : 1);
            auto* block = static_cast<Block*>(document->GetBlock());
            MList* styles = block->GetStyleList();
            static_cast<PropLst*>(styles->At(0))->SetParent(nullptr);
            static_cast<PropLst*>(styles->At(styles->Count() - 1))->SetParent(nullptr);
        }
        EXPECT_EQ(OpenCode(saved), err::kBadData) << "seed " << seed;
        EXPECT_FALSE(HasPendingPropLsts()) << "seed " << seed;
        // The reader goes on working after the refusal.
        test::SplitMix again(seed);
        OPtr<IWDocHeader> document = StyledDocument(again, 3, 20, false);
        EXPECT_NE(ObjectCast<IWDocHeader>(test::OpenContainer(test::SaveKVX5(document.get(), 0)).get()), nullptr);
    }
}

TEST_F(ContainerRoundTripTest, CutAndChangedContainersAreRefused) {
    // Cuts anywhere before the end mark, plain and compressed, and a byte
    // of the compressed area changed (its checksum or its codes fail).
    for (int32_t level : {0, 1}) {
        test::SplitMix random(50 + static_cast<uint64_t>(level));
        std::vector<uint8_t> saved;
        {
            OPtr<IWDocHeader> document = StyledDocument(random, 4, 400, false);
            saved = test::SaveKVX5(document.get(), level);
        }
        ASSERT_GT(saved.size(), 100u);
        const size_t tableOffset =
            (size_t{saved[8]} << 24) | (size_t{saved[9]} << 16) | (size_t{saved[10]} << 8) | saved[11];
        ASSERT_LT(tableOffset, saved.size());
        const size_t lastCut = saved.size() - 4;
        std::vector<size_t> cuts = {12, 13, tableOffset - 1, tableOffset, tableOffset + 1, lastCut - 1};
        for (int k = 0; k < 30; ++k)
            cuts.push_back(static_cast<size_t>(random.Int(12, static_cast<int64_t>(lastCut) - 1)));
        for (size_t cut : cuts) {
            const std::vector<uint8_t> bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(OpenCode(bytes), err::kBadData) << "level " << level << ", cut at " << cut;
            EXPECT_FALSE(HasPendingPropLsts());
        }
        if (level == 0)
            continue;
        for (int k = 0; k < 30; ++k) {
            std::vector<uint8_t> bytes = saved;
            const auto at = static_cast<size_t>(random.Int(12, static_cast<int64_t>(tableOffset) - 1));
            bytes[at] ^= static_cast<uint8_t>(random.Int(1, 255));
            EXPECT_EQ(OpenCode(bytes), err::kBadData) << "changed byte at " << at;
            EXPECT_FALSE(HasPendingPropLsts());
        }
    }
}

}  // namespace container_round_trip_test
}  // namespace iw
