#include "Core/Mutant/PathOpsClass.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/PathOps.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/BlendBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace pathopsclass_detail {

constexpr PathOpsItem kPathOpsItems[kPathOpsItemCount] = {
    {"QuorlCorrectDirection", 1, 0}, {"QuorlReverseDirection", 3, 0}, {"QuorlRemoveOverlap", 4, 0},
    {"QuorlSimplify", 5, 0},         {"QuorlBlend", 0, 2},            {"QuorlIntersect", 2, 8},
    {"QuorlPunch", 7, 8},            {"QuorlDivide", 13, 8},          {"QuorlUnion", 8, 8},
    {"QuorlExpandStroke", 11, 8},    {"QuorlInsetPath", 10, 8},       {"QuorlTransparency", 9, 8},
    {"QuorlClip", 12, 8},
};
constexpr int32_t kNoKeyCategory = 7;
constexpr int32_t kBlendCode = 0;
constexpr int kIconPixels = 16;

// One interface object: the interface table, the instance that owns it
// and its own count. Every reference to it also holds the owner.
template <class Interface>
class PathOpsInterface : public Interface {
public:
    explicit PathOpsInterface(PexInstance* owner) : owner_(owner) {}

    // Allocates from the owner's allocator with a count of 1, adds two
    // references to the owner and counts one more live object.
    template <class Made>
    static int32_t Create(PexInstance* owner, void** out) {
        *out = nullptr;
        void* block = HostCallocAllocRetry(sizeof(Made), owner->Allocator());
        if (!block)
            return kPexOutOfMemory;
        auto* made = new (block) Made(owner);
        owner->AddRef();
        owner->AddRef();
        HostLiveObjectAdded();
        *out = static_cast<Interface*>(made);
        return 0;
    }

    int32_t QueryInterface(const PexGuid& iid, void** out) override { return owner_->QueryInterface(iid, out); }
    uint32_t AddRef() override {
        owner_->AddRef();
        return refs_.fetch_add(1) + 1;
    }
    uint32_t Release() override {
        PexInstance* owner = owner_;
        const uint32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0) {
            void* allocator = owner->Allocator();
            this->~PathOpsInterface();
            HostCallocFree(this, allocator);
            HostLiveObjectRemoved();
            // The hold of this reference and the interface's own hold.
            owner->ReleaseMany(2);
            return 0;
        }
        owner->Release();
        return left;
    }

protected:
    PexInstance* Owner() const { return owner_; }
    virtual ~PathOpsInterface() = default;

private:
    PexInstance* owner_;
    std::atomic<uint32_t> refs_{1};
};

class RegisterObject final : public PathOpsInterface<IPexRegister> {
public:
    using PathOpsInterface::PathOpsInterface;
    int32_t Register(IPexCache* registry, IPexDictionary* classContext) override {
        return PathOpsClass::Register(registry, classContext);
    }
};

class MenuItemObject final : public PathOpsInterface<IPexIwMenuItem> {
public:
    using PathOpsInterface::PathOpsInterface;
    int32_t Invoke(int32_t repeat) override { return PathOpsClass::DoMenuItem(Owner(), repeat); }
};

class ButtonItemObject final : public PathOpsInterface<IPexIwButtonItem> {
public:
    using PathOpsInterface::PathOpsInterface;
    int32_t Invoke(int32_t repeat) override { return PathOpsClass::DoMenuItem(Owner(), repeat); }
    int32_t GetButtonIcon(uint32_t* iconOut) override { return PathOpsClass::GetButtonIcon(Owner(), iconOut); }
};

class InitFromDictObject final : public PathOpsInterface<IPexInitFromDict> {
public:
    using PathOpsInterface::PathOpsInterface;
    int32_t InitFromDict(IPexDictionary* dictionary) override {
        return PathOpsClass::InitFromDict(Owner(), dictionary);
    }
};

int32_t CreateRegister(PexInstance* owner, void** out) {
    return PathOpsInterface<IPexRegister>::Create<RegisterObject>(owner, out);
}
int32_t CreateMenuItem(PexInstance* owner, void** out) {
    return PathOpsInterface<IPexIwMenuItem>::Create<MenuItemObject>(owner, out);
}
int32_t CreateButtonItem(PexInstance* owner, void** out) {
    return PathOpsInterface<IPexIwButtonItem>::Create<ButtonItemObject>(owner, out);
}
int32_t CreateInitFromDict(PexInstance* owner, void** out) {
    return PathOpsInterface<IPexInitFromDict>::Create<InitFromDictObject>(owner, out);
}

int32_t InitialiseInstance(PexInstance*) {
    return 0;
}
void TerminateInstance(PexInstance*) {}

// Item text n of the key's list; empty when missing.
std::string ItemText(const char* key, int32_t n) {
    std::string text;
    if (key)
        IWIGetIndString(key, n, &text);
    return text;
}

}  // namespace pathopsclass_detail

const PathOpsItem* PathOpsItems() {
    return pathopsclass_detail::kPathOpsItems;
}

const char* PathOpsKeyForCode(int32_t code) {
    for (const PathOpsItem& item : pathopsclass_detail::kPathOpsItems)
        if (item.code == code)
            return item.key;
    return nullptr;
}

int32_t PathOpsCategoryForCode(int32_t code) {
    for (const PathOpsItem& item : pathopsclass_detail::kPathOpsItems)
        if (item.code == code)
            return item.category;
    return pathopsclass_detail::kNoKeyCategory;
}

const PexClassRecord& PathOpsClassRecord() {
    using namespace pathopsclass_detail;
    static const PexClassRecord record{kCLSID_PathOpsClass,
                                       kPathOpsClassVersion,
                                       InitialiseInstance,
                                       TerminateInstance,
                                       kPathOpsInstanceSize,
                                       {{kIID_IPexRegister, CreateRegister},
                                        {kIID_IPexIwMenuItem, CreateMenuItem},
                                        {kIID_IPexIwButtonItem, CreateButtonItem},
                                        {kIID_IPexInitFromDict, CreateInitFromDict}}};
    return record;
}

int32_t PathOpsClass::GetCode(PexInstance* instance) {
    int32_t code = 0;
    std::memcpy(&code, instance->Data() + instance->DataSize() - sizeof code, sizeof code);
    return code;
}

void PathOpsClass::SetCode(PexInstance* instance, int32_t code) {
    std::memcpy(instance->Data() + instance->DataSize() - sizeof code, &code, sizeof code);
}

int32_t PathOpsClass::Register(IPexCache* registry, IPexDictionary* classContext) {
    using namespace pathopsclass_detail;
    for (const PathOpsItem& item : kPathOpsItems) {
        std::string category;
        IWIGetStdCategory(item.category, &category);
        const std::string name = ItemText(item.key, 0);
        const std::string help = ItemText(item.key, 1);
        // Errors of the entry calls are not reported.
        AddMenuItemEntry(registry, classContext, kCLSID_PathOpsClass, category.c_str(), name.c_str(), help.c_str(),
                         item.code);
        AddButtonItemEntry(registry, classContext, kCLSID_PathOpsClass, name.c_str(), help.c_str(), item.code);
    }
    return 0;
}

int32_t PathOpsClass::InitFromDict(PexInstance* instance, IPexDictionary* dictionary) {
    int32_t code = 0;
    const int32_t result = dictionary->Get(kPexTypeInt32, &code, sizeof code, "IwItemRefCon");
    if (result == 0)
        SetCode(instance, code);
    return result;
}

int32_t PathOpsClass::DoMenuItem(PexInstance* instance, int32_t repeat) {
    using namespace pathopsclass_detail;
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return kPexNotAvailable;
    const int32_t code = GetCode(instance);
    MName* name = nullptr;
    try {
        if (code == kBlendCode) {
            name = GetCommandName(kBlendCommandItem);
            NewBlendCmd(document, name);
        } else {
            name = MNameIntern(ItemText(PathOpsKeyForCode(code), 1));
            RunPathOperation(PathOpContextFor(document, name), static_cast<int16_t>(code), repeat != 0);
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, name);
    }
    return 0;
}

int32_t PathOpsClass::GetButtonIcon(PexInstance* instance, uint32_t* iconOut) {
    *iconOut = 0;
    const char* key = PathOpsKeyForCode(GetCode(instance));
    const plat::Module* module = GetScriptModule();
    if (!key || !module)
        return kPexNotAvailable;
    plat::ResId id;
    id.name = key;
    const plat::Bitmap image = module->icon(id, pathopsclass_detail::kIconPixels);
    if (image.empty())
        return kPexNotAvailable;
    *iconOut = plat::createIcon(image);
    return *iconOut ? 0 : kPexNotAvailable;
}

}  // namespace iw
