#include "ModelFixtures.h"

#include <charconv>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MName.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Resources/AppResources.h"
#include "Core/Object/VDict.h"

namespace iw::testing {

namespace {

std::vector<std::string> gCalls;

Object* Recorded(const char* name, Object* block) {
    gCalls.emplace_back(name);
    return block;
}

// Encodes a guide as a letter, a space and the raw Fixed number, so a horizontal guide at raw
// value 500 becomes "h 500"; getGuide relies on the number starting at offset 2.
std::string GuideText(bool vertical, Fixed position) {
    return std::string(vertical ? "v " : "h ") + std::to_string(position);
}

}  // namespace

void ModelTest::SetUp() {
    Runtime::Get().Reset();
    InstallFixtureServices();
    RegisterPrefs();
    CreateSharedFlateEncoder();
}

void PropListModelTest::SetUp() {
    ModelTest::SetUp();
    ContainerServices services = GetContainerServices();
    services.attachPendingPropLists = AttachPendingPropLsts;
    SetContainerServices(services);
}

void ModelTest::TearDown() {
    Runtime::Get().Reset();
}

std::vector<std::string>& ServiceCalls() {
    return gCalls;
}

namespace {

// Finds the list under the key or creates and stores it, so repeated calls reach the same list.
// Gives null when the object is no Block or has no attribute list.
MList* BlockList(Object* block, const char* key, int32_t elemClass) {
    auto* b = ObjectCast<Block>(block);
    if (!b || !b->GetAttrList())
        return nullptr;
    PropLst* properties = b->GetAttrList();
    MName* name = MNameIntern(key);
    if (auto* list = ObjectCast<MList>(properties->Get(name)))
        return list;
    OPtr<MList> list = NewMList(elemClass);
    properties->Put(name, list.get());
    return list.get();
}

}  // namespace

MList* FixtureGuides(Object* block) {
    return BlockList(block, "FixtureGuides", classid::kMString);
}

MList* FixtureAttributeLists(Object* block) {
    return BlockList(block, "FixtureAttributeLists", classid::kMDict);
}

void InstallFixtureServices() {
    gCalls.clear();
    ContainerServices s;
    s.attachPendingPropLists = [] { gCalls.emplace_back("attach"); };
    s.fixListClasses = [](Object* b) { Recorded("fix", b); };
    s.normalizeStyles = [](Object* b) { Recorded("normalize", b); };
    s.rebuildLinkedFiles = [](Object* b) { Recorded("rebuild", b); };
    s.clearLinkedFiles = [](Object* b) { Recorded("clear", b); };
    s.splitStylesForOldFormat = [](Object* b) { Recorded("split", b); };
    s.findGuidesLayer = [](Object* block) -> Object* {
        return FixtureGuides(block);
    };
    s.getGuide = [](Object* guides, int32_t n, bool vertical, Fixed* position) {
        auto* list = ObjectCast<MList>(guides);
        int32_t seen = 0;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            const std::string text = static_cast<MString*>(list->At(i))->GetString();
            // The count advances only for guides of the wanted direction, since a mismatch
            // short-circuits. With "h 5", "v 7", "v 9", asking for vertical guide 1 skips the
            // first uncounted, passes "v 7" as number 0 and yields 9.
            if ((text[0] == 'v') != vertical || seen++ != n)
                continue;
            std::from_chars(text.data() + 2, text.data() + text.size(), *position);
            return true;
        }
        return false;
    };
    s.insertGuideSorted = [](Object* guides, Fixed x, Fixed y) {
        // A y of 32767 units marks a vertical guide placed at x; any other y is a horizontal
        // guide's position.
        const bool vertical = y == 32767 * kFixedOne;
        static_cast<MList*>(guides)->Append(NewMString(GuideText(vertical, vertical ? x : y)));
    };
    s.createPageGuides = [](Object* page) { PutTagObject(page, tag::kPageGuides, NewMList(classid::kMString)); };
    s.forEachAttributeList = [](Object* block, void (*visit)(Object*, void*), void* data) {
        MList* lists = FixtureAttributeLists(block);
        for (int32_t i = 0; lists && i < lists->Count(); ++i)
            visit(lists->At(i), data);
    };
    s.postError = [](int32_t code, int32_t context) {
        gCalls.push_back("error " + std::to_string(code) + " " + std::to_string(context));
    };
    s.writePreviewTrailer = [](Object*, MStream* stream) {
        gCalls.emplace_back("trailer");
        // Moves to the end first, so the four bytes follow what the stream already holds.
        stream->Seek(stream->GetSize());
        stream->WriteBytes(4, "PRVW");
    };
    SetContainerServices(s);
    SetListStringLoader([](int32_t list, int32_t item) -> std::string {
        if (list != kStandardNamesList)
            return {};
        switch (item) {
        case 15:
            return "Letter";
        case 16:
        case 19:
            return "Default";
        default:
            return {};
        }
    });
}

}  // namespace iw::testing
