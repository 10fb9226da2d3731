// Random do, undo and redo over real element edits: after every step the
// document writes exactly the container bytes it wrote when it last had
// that many commands done, the published "UndoneCmd" and "DoneCmd" are the
// commands the next Undo and Redo take, and undoing everything gives back
// the bytes of the untouched document.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/AssocCmd.h"
#include "support/CommandTestDocument.h"
#include "Core/Db/MultiCmd.h"

namespace iw::command_oracle_test {
namespace {

using test::CommandFamily;

class CommandOracleTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
    }
    void TearDown() override {
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    static std::vector<uint8_t> Bytes(DocMan* doc) {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        // Serial numbers are never handed out twice, so undoing an insertion
        // leaves the block's serial counter where it was: the bytes are
        // compared with the counter held at zero.
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }
};

// One real edit of the document, built the way the element commands build
// theirs; null when there is nothing to edit.
OPtr<Command> RandomEdit(DocMan* doc, std::mt19937& random) {
    Layer* layer = doc->GetDefaultLayer();
    const int16_t count = layer->GetCount();
    const int kind = static_cast<int>(random() % 6);
    auto pick = [&] { return layer->GetElem(static_cast<int16_t>(random() % count)); };
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc, GetCommandName(30)));
    if (kind == 0 || count == 0) {
        // Insert a new rectangle after a random element (or first).
        OPtr<Path> path;
        {
            CurrentDocContextScope scope(doc);
            const Fixed x = static_cast<Fixed>(random() % 200) * 65536;
            path = NewRectPath(FixedRect{x, x / 2, x + 10 * 65536, x / 2 + 7 * 65536});
        }
        path->SetParent(layer);
        cmd->AddInsertion(count ? pick() : nullptr, path.get());
    } else if (kind == 1) {
        pick()->AssocDelete(cmd.get(), false);
    } else if (kind == 2) {
        Element* e = pick();
        static_cast<Element*>(cmd->GetCopy(e))->SetLocked(!e->IsLocked());
    } else if (kind == 3) {
        TransformRecord move;
        MtxSetValues(move.matrix, 65536, 0, 0, 65536, static_cast<Fixed>(random() % 50) * 65536, -3 * 65536);
        pick()->TransformCopy(cmd.get(), move, kPartWhole, 0);
    } else if (kind == 4) {
        // Two parts run as one edit.
        OPtr<MultiCmd> multi(MultiCmd::Create(doc, GetCommandName(85)));
        for (int part = 0; part < 2; ++part) {
            OPtr<AssocCmd> step(AssocCmd::Create(doc, nullptr));
            Element* e = layer->GetElem(static_cast<int16_t>(random() % layer->GetCount()));
            static_cast<Element*>(step->GetCopy(e))->SetHidden(!e->IsHidden());
            step->Do();
            multi->Add(step.get());
        }
        return OPtr<Command>(multi.get());
    } else {
        // Several deletions and a touch in one command.
        Element* keep = pick();
        keep->AssocTouch(cmd.get());
        for (int i = 0; i < 3 && i < count; ++i) {
            Element* e = pick();
            if (e != keep)
                e->AssocDelete(cmd.get(), false);
        }
    }
    return OPtr<Command>(cmd.get());
}

TEST_P(CommandOracleTest, UndoingEverythingWritesTheSameContainer) {
    const int32_t depth = GetParam();
    CommandFamily family;
    auto& d = family.Add("main", depth);
    DocMan* doc = d.doc.get();
    std::mt19937 random(2026 + static_cast<uint32_t>(depth));
    // Start with a few elements that are part of the document as saved.
    for (int i = 0; i < 4; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc);
            p = NewRectPath(FixedRect{i * 20 * 65536, 0, (i * 20 + 10) * 65536, 10 * 65536});
        }
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), 0x7FFF);
    }
    // A second layer the edits leave alone keeps the container above its
    // least number of objects whatever they delete.
    OPtr<Layer> background(NewLayer(kLayerForeground | kLayerVisible, nullptr));
    doc->GetLayers()->Append(background.get());
    for (int i = 0; i < 10; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc);
            p = NewRectPath(FixedRect{0, i * 65536, 65536, (i + 1) * 65536});
        }
        doc->InsertElement(p.get(), background.get(), 0x7FFF);
    }
    const std::vector<uint8_t> original = Bytes(doc);
    // The model: the commands kept and the bytes after each count of done
    // commands, from the oldest state still reachable.
    std::vector<Command*> kept;
    std::vector<std::vector<uint8_t>> states{original};
    int32_t position = 0;
    bool overflowed = false;
    int changes = 0;
    for (int step = 0; step < 240; ++step) {
        const uint32_t r = random() % 10;
        if (r < 5) {
            OPtr<Command> cmd = RandomEdit(doc, random);
            const std::vector<uint8_t> before = Bytes(doc);
            family.DoCommand(d, cmd.get());
            changes += Bytes(doc) != before;
            if (depth == 0) {
                states.assign(1, Bytes(doc));
            } else if (position == depth) {
                kept.erase(kept.begin());
                states.erase(states.begin());
                overflowed = true;
                kept.push_back(cmd.get());
                states.push_back(Bytes(doc));
            } else {
                kept.resize(static_cast<size_t>(position));
                states.resize(static_cast<size_t>(position) + 1);
                kept.push_back(cmd.get());
                states.push_back(Bytes(doc));
                ++position;
            }
        } else if (r < 8) {
            family.UndoCommand(d);
            if (position > 0)
                --position;
        } else {
            family.RedoCommand(d);
            if (position < static_cast<int32_t>(kept.size()))
                ++position;
        }
        ASSERT_EQ(d.stack->GetPosition(), position) << "step " << step;
        EXPECT_EQ(Bytes(doc), states[static_cast<size_t>(position)]) << "step " << step;
        Object* undone = position > 0 ? kept[static_cast<size_t>(position) - 1] : nullptr;
        Object* done = position < static_cast<int32_t>(kept.size()) ? kept[static_cast<size_t>(position)] : nullptr;
        if (depth > 0) {
            EXPECT_EQ(d.doc->GetValue("UndoneCmd"), undone) << "step " << step;
            EXPECT_EQ(d.doc->GetValue("DoneCmd"), done) << "step " << step;
        }
    }
    EXPECT_GT(changes, 60) << "the edits change the document";
    while (d.stack->GetPosition() > 0)
        family.UndoCommand(d);
    if (depth > 0 && !overflowed) {
        EXPECT_EQ(Bytes(doc), original);
    }
    EXPECT_EQ(Bytes(doc), states.front());
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, CommandOracleTest, ::testing::Values(0, 10, 1000));

}  // namespace
}  // namespace iw::command_oracle_test
