#include "ModelFixtures.h"

#include <charconv>
#include <string>

#include "Core/Db/KVXFilers.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Runtime.h"
#include "Win/Code/Prefs.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"
#include "Win/Code/AppResources.h"
#include "text/VDict.h"

namespace iw::testing {

namespace {

// The document model's classes win when the program has them.
template <class T>
bool RegisterIfMissing() {
    const MetaClass* record = GetClassRecord(T::kClassId);
    if (record && record->CanCreate())
        return false;
    return RegisterClassFactory(
        T::kClassId, []() -> Object* { return new T(); }, sizeof(T));
}

[[maybe_unused]] const bool gBlockRegistered = RegisterIfMissing<FixtureBlock>();
[[maybe_unused]] const bool gPropLstRegistered = RegisterIfMissing<FixturePropLst>();

std::vector<std::string> gCalls;

Object* Recorded(const char* name, Object* block) {
    gCalls.emplace_back(name);
    return block;
}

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

void ModelTest::TearDown() {
    Runtime::Get().Reset();
}

std::vector<std::string>& ServiceCalls() {
    return gCalls;
}

FixtureBlock::~FixtureBlock() {
    ReleaseObj(guides);
    ReleaseObj(attributeLists);
}

Object* FixtureBlock::Init(int32_t classId) {
    Fileable::Init(classId);
    guides = static_cast<MList*>(RetainObj(NewMList(classid::kMString)));
    attributeLists = static_cast<MList*>(RetainObj(NewMList(classid::kMDict)));
    return this;
}

void FixtureBlock::FileFields(NoteableStream& stream) {
    stream.ObjectRefOf(&guides, true);
    stream.ObjectRefOf(&attributeLists, true);
}

void FixtureBlock::ReadComplete(InstanceListHolder*) {
    ++readCompleteCalls;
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
        auto* b = ObjectCast<FixtureBlock>(block);
        return b ? b->guides : nullptr;
    };
    s.getGuide = [](Object* guides, int32_t n, bool vertical, Fixed* position) {
        auto* list = ObjectCast<MList>(guides);
        int32_t seen = 0;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            const std::string text = static_cast<MString*>(list->At(i))->GetString();
            if ((text[0] == 'v') != vertical || seen++ != n)
                continue;
            std::from_chars(text.data() + 2, text.data() + text.size(), *position);
            return true;
        }
        return false;
    };
    s.insertGuideSorted = [](Object* guides, Fixed x, Fixed y) {
        const bool vertical = y == 32767 * kFixedOne;
        static_cast<MList*>(guides)->Append(NewMString(GuideText(vertical, vertical ? x : y)));
    };
    s.createPageGuides = [](Object* page) { PutTagObject(page, tag::kPageGuides, NewMList(classid::kMString)); };
    s.forEachAttributeList = [](Object* block, void (*visit)(Object*, void*), void* data) {
        auto* b = ObjectCast<FixtureBlock>(block);
        for (int32_t i = 0; b && i < b->attributeLists->Count(); ++i)
            visit(b->attributeLists->At(i), data);
    };
    s.postError = [](int32_t code, int32_t context) {
        gCalls.push_back("error " + std::to_string(code) + " " + std::to_string(context));
    };
    s.writePreviewTrailer = [](Object*, MStream* stream) {
        gCalls.emplace_back("trailer");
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
