// Contents (artwork shown inside a path or group): an element's own
// contents read, link and save as before; contents taken from a style (or
// reached through a member) that lead back to a figure being linked open,
// and linking and unlinking them ends.

#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"
#include "ModelFixtures.h"
#include "OneLayerDocument.h"

namespace iw {
namespace {

class ContentsLoopTest : public testing::PropListModelTest {};

OPtr<Path> Rect(Fixed x) {
    return OPtr<Path>(NewRectPath(FixedRect{x, x, x + 40 * kFixedOne, x + 30 * kFixedOne}));
}

// A group of two rectangles.
OPtr<Group> Artwork() {
    OPtr<Group> g(NewGroup());
    g->InsertElem(Rect(0).get(), kAppendIndex);
    g->InsertElem(Rect(10 * kFixedOne).get(), kAppendIndex);
    return g;
}

// A style holding `contents`, added to the block's styles.
StylePropLst* StyleWith(Block* block, Object* contents) {
    OPtr<StylePropLst> style(NewStylePropLst(NewMString("Inside")));
    style->MDict::Set(PropKey(Key::kContents), contents);
    block->GetStyleList()->Append(style.get());
    return style.get();
}

void BaseOn(Element* e, StylePropLst* style) {
    test::AttrListOf(e)->SetParent(style);
}

// Opens the saved document, links and unlinks its attributes and lets it go:
// the error code of the open (0: opened).
int32_t OpenAndWalk(const std::vector<uint8_t>& bytes) {
    try {
        OPtr<Object> opened = test::OpenContainer(bytes);
        auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(opened.get())->GetBlock());
        block->LinkAttrs(true, 0);
        block->LinkAttrs(false, 0);
        return 0;
    } catch (const ExceptionRec& e) {
        return e.code();
    }
}

TEST_F(ContentsLoopTest, OwnContentsOfAPathOrAGroupReadLinkAndSaveAsBefore) {
    for (bool group : {false, true}) {
        for (bool nestedContents : {false, true}) {
            test::OneLayerDocument d = test::NewOneLayerDocument();
            OPtr<Element> figure = group ? OPtr<Element>(Artwork().get()) : OPtr<Element>(Rect(0).get());
            OPtr<Group> art = Artwork();
            if (nestedContents) {
                // The artwork holds a path that shows contents of its own.
                OPtr<Path> inner = Rect(5 * kFixedOne);
                test::AttrListOf(inner.get())->MDict::Set(PropKey(Key::kContents), Artwork().get());
                art->InsertElem(inner.get(), kAppendIndex);
            }
            test::AttrListOf(figure.get())->MDict::Set(PropKey(Key::kContents), art.get());
            d.layer->InsertElem(figure.get(), kAppendIndex);
            // Reading completes the document: what it saves to reads and
            // links back to the same bytes.
            OPtr<Object> opened = test::OpenContainer(test::SaveKVX5(d.header.get(), 0));
            const std::vector<uint8_t> resaved = test::SaveKVX5(opened.get(), 0);
            EXPECT_EQ(OpenAndWalk(resaved), 0) << group << nestedContents;
            OPtr<Object> again = test::OpenContainer(resaved);
            auto* block = static_cast<Block*>(static_cast<IWDocHeader*>(again.get())->GetBlock());
            block->LinkAttrs(false, 0);
            block->LinkAttrs(true, 0);
            EXPECT_EQ(test::SaveKVX5(again.get(), 0), resaved) << group << nestedContents;
        }
    }
}

TEST_F(ContentsLoopTest, ContentsThatLeadBackToAFigureBeingLinkedAreLinkedOnce) {
    enum Shape { kStyleOnBoth, kStyleOnBothPath, kStyleOnContents, kOwnLoopThroughMember };
    for (Shape shape : {kStyleOnBoth, kStyleOnBothPath, kStyleOnContents, kOwnLoopThroughMember}) {
        test::OneLayerDocument d = test::NewOneLayerDocument();
        OPtr<Path> figure = Rect(0);
        OPtr<Group> art = Artwork();
        switch (shape) {
        case kStyleOnBoth: {
            // The figure and its contents share a style that holds the
            // contents: the contents show themselves.
            StylePropLst* style = StyleWith(d.block, art.get());
            BaseOn(figure.get(), style);
            BaseOn(art.get(), style);
            break;
        }
        case kStyleOnBothPath: {
            // The same with a path as the contents.
            OPtr<Path> inner = Rect(5 * kFixedOne);
            art->InsertElem(inner.get(), kAppendIndex);
            StylePropLst* style = StyleWith(d.block, inner.get());
            BaseOn(figure.get(), style);
            BaseOn(inner.get(), style);
            break;
        }
        case kStyleOnContents: {
            // The figure's own contents take contents from a style that
            // leads back to the figure.
            test::AttrListOf(figure.get())->MDict::Set(PropKey(Key::kContents), art.get());
            BaseOn(art.get(), StyleWith(d.block, figure.get()));
            break;
        }
        case kOwnLoopThroughMember: {
            test::AttrListOf(figure.get())->MDict::Set(PropKey(Key::kContents), art.get());
            auto* member = static_cast<Element*>(art->GetElems()->At(1));
            test::AttrListOf(member)->MDict::Set(PropKey(Key::kContents), figure.get());
            break;
        }
        }
        d.layer->InsertElem(figure.get(), kAppendIndex);
        const std::vector<uint8_t> saved = test::SaveKVX5(d.header.get(), 0);
        // Let the hand-made loop go before the reader runs.
        test::AttrListOf(figure.get())->MDict::Remove(PropKey(Key::kContents));
        test::AttrListOf(art.get())->MDict::Remove(PropKey(Key::kContents));
        for (int32_t i = 0; i < art->GetElems()->Count(); ++i)
            test::AttrListOf(static_cast<Element*>(art->GetElems()->At(i)))->MDict::Remove(PropKey(Key::kContents));
        EXPECT_EQ(OpenAndWalk(saved), 0) << shape;
    }
}

}  // namespace
}  // namespace iw
