// Releasing text links against a plain reference walk: the release walk
// passes elements that lead nowhere (no text, no list, no contents) without
// entering them in its set of elements met. On seeded random element graphs
// (shared members, contents chains and rings, rings of linked texts, lists
// with contents) and on chains at the walk's depth limit, it must clear the
// same tags of the same texts in the same order, and read each text's
// linked-text tag as often, as a walk that enters every element it meets.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "ElemTestUtil.h"
#include "Core/Object/VDict.h"

namespace iw::test::text_link_walk {
namespace {

constexpr TagId kThreadNext = 5025;
constexpr TagId kThreadPrev = 4977;
constexpr TagId kLink = 4857;
constexpr TagId kLinked = 5073;

// Every put of a link tag, in order: (text number, tag).
using PutLog = std::vector<std::pair<int, TagId>>;

// Stands for a text element: of the text container kind, holding its link
// tags itself and logging every put.
class LoggedText : public Element {
    IW_OBJECT_CLASS(LoggedText, classid::kTextFormatter)
    IW_CLONEABLE(LoggedText)
public:
    LoggedText() = default;
    void GetTag(TagId id, TagValue* value) const override {
        if (!IsLinkTag(id))
            return Element::GetTag(id, value);
        if (id == kLinked)
            ++linkedReads_;
        const auto it = links_.find(id);
        *value = TagValue::Obj(it == links_.end() ? nullptr : it->second.get());
    }
    void PutTag(TagId id, const TagValue* value) override {
        if (!IsLinkTag(id))
            return Element::PutTag(id, value);
        if (log_)
            log_->emplace_back(number_, id);
        links_[id] = value ? value->AsObject() : nullptr;
    }
    void Prepare(int number, PutLog* log) {
        number_ = number;
        log_ = log;
    }
    Object* Link(TagId id) const {
        const auto it = links_.find(id);
        return it == links_.end() ? nullptr : it->second.get();
    }
    int LinkedReads() const { return linkedReads_; }
    void DropLinks() { links_.clear(); }

protected:
    LoggedText(const LoggedText& other) = default;

private:
    static bool IsLinkTag(TagId id) {
        return id == kThreadNext || id == kThreadPrev || id == kLink || id == kLinked;
    }
    std::map<TagId, OPtr<Object>> links_;
    int number_ = -1;
    PutLog* log_ = nullptr;
    mutable int linkedReads_ = 0;
};

// The reference: every element met enters the set before anything else is
// read from it.
void ReferenceWalk(Element* element, std::unordered_set<Element*>& seen, int32_t depth) {
    while (element && depth < 32001 && seen.insert(element).second) {
        if (element->IsKindOf(classid::kTextFormatter)) {
            OPtr<Object> linked(GetTagObject(element, kLinked));
            for (TagId id : {kThreadNext, kThreadPrev, kLink})
                if (GetTagObject(element, id))
                    PutTagObject(element, id, nullptr);
            ReferenceWalk(ObjectCast<Element>(linked.get()), seen, depth + 1);
        }
        if (element->IsKindOf(classid::kElemList)) {
            auto* list = static_cast<ElemList*>(element);
            for (int16_t i = 0; i < list->GetCount(); ++i)
                ReferenceWalk(list->GetElem(i), seen, depth + 1);
        }
        PropLst* attrs = element->GetAttrList();
        element = attrs ? ObjectCast<Element>(attrs->Get(PropKey(Key::kContents))) : nullptr;
        ++depth;
    }
}

// One graph of elements under a layer, made from a seed, and what a walk
// did to it.
struct Graph {
    OPtr<Layer> layer;
    std::vector<OPtr<Element>> nodes;
    std::vector<LoggedText*> texts;
    PutLog log;

    ~Graph() {
        // Rings of links and contents hold their members: break them.
        for (LoggedText* text : texts) {
            text->DropLinks();
            text->Prepare(-1, nullptr);
        }
        for (auto& node : nodes)
            if (node->GetAttrList())
                node->RemoveAttr(PropKey(Key::kContents));
    }

    // The node number of a tag's value (-1 for none).
    int Number(Object* o) const {
        for (size_t n = 0; n < nodes.size(); ++n)
            if (nodes[n].get() == o)
                return static_cast<int>(n);
        return o ? -2 : -1;
    }

    // Per text: the values of its four link tags as node numbers, and how
    // often its linked-text tag was read.
    std::vector<std::vector<int>> State() const {
        std::vector<std::vector<int>> state;
        for (LoggedText* text : texts)
            state.push_back({Number(text->Link(kThreadNext)), Number(text->Link(kThreadPrev)),
                             Number(text->Link(kLink)), Number(text->Link(kLinked)), text->LinkedReads()});
        return state;
    }
};

// Node kinds: texts, groups and paths in a mix the seed picks. Groups hold
// only nodes made after them (no group holds itself), members may be
// shared; linked-text tags go anywhere, and contents lead to texts or
// from texts (rings included).
void Build(Graph& g, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    g.layer = NewLayer(kLayerVisible | kLayerForeground, nullptr);
    const int textShare = 1 + below(40);  // percent
    const int groupShare = 5 + below(30);
    for (int i = 0; i < count; ++i) {
        const int pick = below(100);
        if (pick < textShare) {
            auto* text = NewObject<LoggedText>();
            OPtr<ElemPropLst> attrs(NewElemPropLst());
            text->SetAttrList(attrs.get());
            text->Prepare(static_cast<int>(g.texts.size()), &g.log);
            g.texts.push_back(text);
            g.nodes.emplace_back(text);
        } else if (pick < textShare + groupShare) {
            g.nodes.emplace_back(NewGroup());
        } else {
            g.nodes.emplace_back(RectPath(i % 50, i / 50, i % 50 + 1, i / 50 + 1));
        }
    }
    const int contentsShare = below(30);
    for (int i = 0; i < count; ++i) {
        Element* node = g.nodes[static_cast<size_t>(i)].get();
        if (node->IsKindOf(classid::kElemList)) {
            const int members = below(8);
            for (int m = 0; m < members && i + 1 < count; ++m)
                node->InsertElem(g.nodes[static_cast<size_t>(i + 1 + below(count - i - 1))].get(), kAppendIndex);
        }
        // A path's or a group's contents is a text (the model links a
        // figure's attributes through its contents and the contents' list
        // inherits from the figure's); a text's contents is any node.
        if (below(100) < contentsShare) {
            Element* target = g.nodes[static_cast<size_t>(below(count))].get();
            if (node->IsKindOf(classid::kTextFormatter) || target->IsKindOf(classid::kTextFormatter))
                node->SetAttr(PropKey(Key::kContents), target);
        }
    }
    for (LoggedText* text : g.texts) {
        for (TagId id : {kThreadNext, kThreadPrev, kLink, kLinked})
            if (below(2))
                PutTagObject(text, id, g.nodes[static_cast<size_t>(below(count))].get());
    }
    // Put before the walk is not part of the comparison.
    g.log.clear();
    for (int i = 0; i < count; ++i)
        if (below(4) == 0)
            g.layer->InsertElem(g.nodes[static_cast<size_t>(i)].get(), kAppendIndex);
}

class TextLinkReleaseWalkTest : public ElementTest {};

TEST_F(TextLinkReleaseWalkTest, RandomGraphsMatchTheReferenceWalk) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const int count = 1 + static_cast<int>(seed * 7919 % 200);
        Graph fast;
        Graph reference;
        Build(fast, seed, count);
        Build(reference, seed, count);
        Block::ReleaseTextLinks(fast.layer.get());
        std::unordered_set<Element*> seen;
        ReferenceWalk(reference.layer.get(), seen, 0);
        ASSERT_EQ(fast.log, reference.log) << "seed " << seed;
        ASSERT_EQ(fast.State(), reference.State()) << "seed " << seed;
    }
}

// A chain of contents from paths or groups (each leads on, so each enters
// the set), ending in a text; a text whose contents is itself sits before
// the chain on the layer and is the end text's thread neighbour.
struct Chain {
    std::vector<OPtr<Element>> links;
    OPtr<LoggedText> text;
    OPtr<LoggedText> self;
    OPtr<Layer> layer;

    Chain(int length, bool groups) {
        for (int i = 0; i < length; ++i) {
            if (groups)
                links.emplace_back(NewGroup());
            else
                links.emplace_back(RectPath(0, 0, 1, 1));
        }
        text = NewText();
        self = NewText();
        self->SetAttr(PropKey(Key::kContents), self.get());
        for (size_t i = 0; i + 1 < links.size(); ++i)
            links[i]->SetAttr(PropKey(Key::kContents), links[i + 1].get());
        links.back()->SetAttr(PropKey(Key::kContents), text.get());
        PutTagObject(text.get(), kThreadNext, self.get());
        layer = NewLayer(kLayerVisible | kLayerForeground, nullptr);
        layer->InsertElem(self.get(), kAppendIndex);
        layer->InsertElem(links.front().get(), kAppendIndex);
    }
    ~Chain() {
        text->DropLinks();
        self->DropLinks();
        self->RemoveAttr(PropKey(Key::kContents));
        for (auto& link : links)
            link->RemoveAttr(PropKey(Key::kContents));
    }
    static LoggedText* NewText() {
        auto* text = NewObject<LoggedText>();
        OPtr<ElemPropLst> attrs(NewElemPropLst());
        text->SetAttrList(attrs.get());
        return text;
    }
};

// Chains ending just inside and just beyond the walk's depth limit.
TEST_F(TextLinkReleaseWalkTest, ContentsChainsAtTheDepthLimit) {
    struct Case {
        int length;
        bool groups;
    };
    for (const Case c : {Case{31999, false}, Case{32000, false}, Case{31999, true}, Case{32000, true}}) {
        Chain fast(c.length, c.groups);
        Chain reference(c.length, c.groups);
        Block::ReleaseTextLinks(fast.layer.get());
        std::unordered_set<Element*> seen;
        ReferenceWalk(reference.layer.get(), seen, 0);
        EXPECT_EQ(fast.text->Link(kThreadNext) == nullptr, reference.text->Link(kThreadNext) == nullptr)
            << c.length << " " << c.groups;
        EXPECT_EQ(fast.text->LinkedReads(), reference.text->LinkedReads()) << c.length << " " << c.groups;
        EXPECT_EQ(fast.self->LinkedReads(), 1);
        if (!c.groups) {
            // The layer is depth 0, the chain's first path depth 1, the text
            // depth length + 1: reached while that is below 32001.
            const bool reached = c.length + 1 < 32001;
            EXPECT_EQ(fast.text->LinkedReads(), reached ? 1 : 0) << c.length;
        }
    }
}

}  // namespace
}  // namespace iw::test::text_link_walk
