// Releasing the links between text elements before a document goes: which
// text elements lose their thread and link tags, which are only passed, and
// that rings of links end the walk.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MString.h"
#include "ElemTestUtil.h"
#include "Core/Object/VDict.h"

namespace iw::test {
namespace {

constexpr TagId kThreadNext = 5025;
constexpr TagId kThreadPrev = 4977;
constexpr TagId kLink = 4857;
constexpr TagId kLinked = 5073;

// Stands for a text element: of the text container kind, holding its thread
// and link tags itself.
class LinkedText : public Element {
    IW_OBJECT_CLASS(LinkedText, classid::kTextFormatter)
    IW_CLONEABLE(LinkedText)
public:
    LinkedText() = default;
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
        ++puts_;
        links_[id] = value ? value->AsObject() : nullptr;
    }
    Object* Link(TagId id) const {
        const auto it = links_.find(id);
        return it == links_.end() ? nullptr : it->second.get();
    }
    int Puts() const { return puts_; }
    // How often the linked-text tag was asked for: once per visit.
    int Visits() const { return linkedReads_; }
    void DropLinks() { links_.clear(); }

protected:
    LinkedText(const LinkedText& other) = default;

private:
    static bool IsLinkTag(TagId id) {
        return id == kThreadNext || id == kThreadPrev || id == kLink || id == kLinked;
    }
    std::map<TagId, OPtr<Object>> links_;
    int puts_ = 0;
    mutable int linkedReads_ = 0;
};

LinkedText* NewLinkedText() {
    auto* text = NewObject<LinkedText>();
    OPtr<ElemPropLst> attrs(NewElemPropLst());
    text->SetAttrList(attrs.get());
    return text;
}

class TextLinkReleaseTest : public ElementTest {};

TEST_F(TextLinkReleaseTest, ClearsTheTextsMetAndFollowsLinkedTextsAndContents) {
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    OPtr<Group> group(NewGroup());
    layer->InsertElem(group.get(), kAppendIndex);
    std::vector<OPtr<LinkedText>> texts;
    for (int i = 0; i < 6; ++i)
        texts.emplace_back(NewLinkedText());
    LinkedText* inGroup = texts[0].get();
    LinkedText* threaded = texts[1].get();   // reached only as a thread neighbour
    LinkedText* linked = texts[2].get();     // reached through the linked-text tag
    LinkedText* contents = texts[3].get();   // a path's contents
    LinkedText* onLayer = texts[4].get();
    LinkedText* elsewhere = texts[5].get();  // in no tree and named by no linked tag
    group->InsertElem(inGroup, kAppendIndex);
    OPtr<Path> path(RectPath(0, 0, 10, 10));
    group->InsertElem(path.get(), kAppendIndex);
    path->SetAttr(PropKey(Key::kContents), contents);
    layer->InsertElem(onLayer, kAppendIndex);

    PutTagObject(inGroup, kThreadNext, threaded);
    PutTagObject(inGroup, kLink, elsewhere);
    PutTagObject(inGroup, kLinked, linked);
    PutTagObject(linked, kThreadPrev, threaded);
    PutTagObject(linked, kLinked, inGroup);  // a ring of linked texts
    PutTagObject(threaded, kThreadPrev, inGroup);
    PutTagObject(contents, kLink, onLayer);
    PutTagObject(onLayer, kThreadNext, contents);
    PutTagObject(elsewhere, kLink, inGroup);

    Block::ReleaseTextLinks(layer.get());

    for (int i : {0, 2, 3, 4}) {
        for (TagId id : {kThreadNext, kThreadPrev, kLink})
            EXPECT_EQ(texts[i]->Link(id), nullptr) << "text " << i << " tag " << id;
    }
    // The linked-text tag stays; texts only named by thread or link tags are
    // not entered.
    EXPECT_EQ(inGroup->Link(kLinked), linked);
    EXPECT_EQ(linked->Link(kLinked), inGroup);
    EXPECT_EQ(threaded->Link(kThreadPrev), inGroup);
    EXPECT_EQ(elsewhere->Link(kLink), inGroup);
    // Each text is visited once although the ring leads back to it; only
    // tags that were set are put.
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(texts[i]->Visits(), 1) << "text " << i;
    EXPECT_EQ(threaded->Visits(), 0);
    EXPECT_EQ(elsewhere->Visits(), 0);
    EXPECT_EQ(inGroup->Puts(), 3 + 2);
    EXPECT_EQ(linked->Puts(), 2 + 1);

    for (auto& text : texts)
        text->DropLinks();
}

TEST_F(TextLinkReleaseTest, LongRingsAndSharedMembersEndTheWalk) {
    // A ring of 5000 linked texts, each also the contents of the next: the
    // walk meets every text once.
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    std::vector<OPtr<LinkedText>> ring;
    for (int i = 0; i < 5000; ++i)
        ring.emplace_back(NewLinkedText());
    for (size_t i = 0; i < ring.size(); ++i) {
        LinkedText* next = ring[(i + 1) % ring.size()].get();
        PutTagObject(ring[i].get(), kLinked, next);
        PutTagObject(ring[i].get(), kThreadNext, next);
        ring[i]->SetAttr(PropKey(Key::kContents), next);
    }
    layer->InsertElem(ring[0].get(), kAppendIndex);
    Block::ReleaseTextLinks(layer.get());
    for (auto& text : ring) {
        EXPECT_EQ(text->Link(kThreadNext), nullptr);
        EXPECT_EQ(text->Puts(), 2 + 1);
        EXPECT_EQ(text->Visits(), 1);
    }
    for (auto& text : ring) {
        text->DropLinks();
        text->RemoveAttr(PropKey(Key::kContents));
    }
}

}  // namespace
}  // namespace iw::test
