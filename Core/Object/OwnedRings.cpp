#include "Core/Object/OwnedRings.h"

#include <unordered_map>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

namespace {

// A pass over one object's fields that notes the owned references they
// hold, in field order; every other transfer does nothing.
class OwnedReferenceWalk final : public ReferenceOnlyPass<NoteableStream> {
public:
    explicit OwnedReferenceWalk(int32_t version) : version_(version) {}

    int32_t GetVersion() const override { return version_; }

    void ObjectRef(Object** member, bool retain) override {
        if (retain && *member)
            met_.push_back(*member);
    }

    // The owned references the fields of object hold; none for an object
    // that is not persistent (it has no stored fields).
    const std::vector<Object*>& Walk(Object* object) {
        met_.clear();
        if (auto* fileable = ObjectCast<Fileable>(object)) {
            fileable->FileFields(*this);
            if (HasElems(fileable))
                fileable->FileElements(*this);
        }
        return met_;
    }

private:
    int32_t version_;
    std::vector<Object*> met_;
};

}  // namespace

void ReleaseUnheldRings(std::vector<OPtr<Object>> objects, int32_t version, OPtr<Object> unwalked) {
    bool unwalkedEmptied = false;
    // Emptying an object can leave objects it held in a ring of their own
    // (they counted as held from outside): a few rounds take those too.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds && !objects.empty(); ++round) {
        // Every object reached through owned references, held once here so
        // that none goes while it is examined, with the owned references to
        // it from the others.
        struct Node {
            OPtr<Object> object;
            int32_t ownedFromOthers = 0;
            bool heldFromOutside = false;
            uint32_t firstTarget = 0;
            uint32_t endTarget = 0;
        };
        std::vector<Node> nodes;
        std::unordered_map<Object*, uint32_t> index;
        std::vector<uint32_t> targets;
        const auto enter = [&](Object* object) {
            const auto [found, added] = index.emplace(object, static_cast<uint32_t>(nodes.size()));
            if (added)
                nodes.push_back(Node{OPtr<Object>(object)});
            return found->second;
        };
        for (const OPtr<Object>& object : objects)
            enter(object.get());
        objects.clear();
        OwnedReferenceWalk walk(version);
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].firstTarget = static_cast<uint32_t>(targets.size());
            if (nodes[i].object.get() != unwalked.get() || unwalkedEmptied) {
                for (Object* target : walk.Walk(nodes[i].object.get())) {
                    const uint32_t t = enter(target);
                    targets.push_back(t);
                    ++nodes[t].ownedFromOthers;
                }
            }
            nodes[i].endTarget = static_cast<uint32_t>(targets.size());
        }
        // An object with more references than the holds here and the
        // others' owned ones is held from outside, and so is everything it
        // reaches. Fewer means counts this walk cannot explain: nothing is
        // touched then.
        std::vector<uint32_t> outside;
        bool unwalkedHeldOnlyHere = false;
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            const bool isUnwalked = nodes[i].object.get() == unwalked.get();
            const int32_t extra =
                nodes[i].object->GetRefCount() - 1 - nodes[i].ownedFromOthers - (isUnwalked ? 1 : 0);
            if (extra < 0)
                return;
            if (isUnwalked)
                unwalkedHeldOnlyHere = extra == 0;
            if (extra > 0) {
                nodes[i].heldFromOutside = true;
                outside.push_back(i);
            }
        }
        while (!outside.empty()) {
            const Node& node = nodes[outside.back()];
            outside.pop_back();
            for (uint32_t k = node.firstTarget; k < node.endTarget; ++k) {
                Node& next = nodes[targets[k]];
                if (!next.heldFromOutside) {
                    next.heldFromOutside = true;
                    outside.push_back(targets[k]);
                }
            }
        }
        // Each object nothing outside holds is emptied: it exchanges its
        // contents with a new object of its class, which then goes with
        // them. The emptied objects stay held until every former content is
        // gone, so that a content's back reference (an element's parent)
        // never outlives the object it names; then they go, holding
        // nothing.
        std::vector<OPtr<Object>> formerContents;
        for (const Node& node : nodes) {
            const bool notWalked = node.object.get() == unwalked.get() && !unwalkedEmptied;
            if (notWalked ? !unwalkedHeldOnlyHere : node.heldFromOutside || node.firstTarget == node.endTarget)
                continue;
            const MetaClass* record = node.object->GetMetaClass();
            if (!record || !record->CanCreate())
                continue;
            try {
                OPtr<Object> fresh(record->New());
                node.object->Swap(*fresh);
                formerContents.push_back(std::move(fresh));
                unwalkedEmptied = unwalkedEmptied || notWalked;
            } catch (const ExceptionRec&) {
            }
        }
        if (formerContents.empty())
            return;
        while (!formerContents.empty())
            formerContents.pop_back();
        // The objects held from outside may now be held by nothing but each
        // other: the next round looks at those still alive.
        for (Node& node : nodes)
            if (node.heldFromOutside)
                objects.push_back(std::move(node.object));
        // The objects found last go first: the objects given, found first,
        // then go in the order given, last first.
        while (!nodes.empty())
            nodes.pop_back();
    }
}

}  // namespace iw
