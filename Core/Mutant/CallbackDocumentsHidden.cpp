// Documents without windows, the document override, application folders
// and file enumeration, ruler origins, updates of elements and of an open
// plug-in command, the crop of placed images and element matrices
// (IPexIw80Callback 40 to 44 and 51 to 58).

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Cache.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/Pages.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Resources/AppFolders.h"

namespace iw {

namespace callbackhidden_detail {

namespace fs = std::filesystem;

// The references IWIOpenHiddenDocument hands to plug-ins, held here on
// their behalf until the document is closed through IWICloseDoc (a
// plug-in has no way of its own to release a document).
std::vector<OPtr<DocMan>>& HiddenReferences() {
    static std::vector<OPtr<DocMan>> held;
    return held;
}

void* OpenHiddenDocument(::IPexIw80Callback*, const char* path) {
    try {
        DocMan* doc = CbkOpenDocument(path, nullptr, false);
        HiddenReferences().emplace_back(doc);
        return doc;
    } catch (const ExceptionRec&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only an open document becomes the override; the value is compared with
// the open documents before it is used, never read as an object first.
void* SetDocOverride(::IPexIw80Callback*, void* document) {
    CbkState& s = GetCbkState();
    void* previous = s.docOverride.get();
    DocMan* found = nullptr;
    if (document)
        for (DocMan* open : OpenDocuments())
            if (open == document)
                found = open;
    s.docOverride = OPtr<DocMan>(found);
    return previous;
}

// Copies a path of at most 259 characters and its terminator; false, with
// the buffer untouched, for a longer one.
bool CopyPath(const std::string& path, char* out) {
    if (!out || path.size() > kMaxPluginPath)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

int32_t GetAppFolder(::IPexIw80Callback*, int32_t folder, char* out) {
    try {
        const fs::path path = GetAppFolderPath(folder);
        if (path.empty())
            return 0;
        return CopyPath(path.native(), out) ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// A pattern's folder part, and its name components below the deepest
// folder that has no wildcard. False for a path too long, or more
// wildcard levels than the walk goes down.
bool SplitPattern(const char* pattern, std::string* root, std::vector<std::string>* parts) {
    if (!pattern)
        return false;
    const size_t length = strnlen(pattern, kMaxPluginPath + 1);
    if (length == 0 || length > kMaxPluginPath)
        return false;
    const std::string text(pattern, length);
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        components.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    size_t fixed = 0;
    while (fixed + 1 < components.size() && components[fixed].find_first_of("*?[") == std::string::npos)
        ++fixed;
    std::string folder;
    for (size_t i = 0; i < fixed; ++i) {
        folder += components[i];
        folder += '/';
    }
    if (folder.empty())
        folder = text.front() == '/' ? "/" : "./";
    parts->assign(components.begin() + std::ptrdiff_t(fixed), components.end());
    if (parts->empty() || parts->back().empty())
        return false;
    if (int32_t(parts->size()) - 1 > kMaxPluginFileDepth)
        return false;
    *root = folder;
    return true;
}

// Whether the entry, followed through symbolic links, stays inside the
// folder the plug-in named.
bool StaysInside(const std::string& entry, const std::string& rootReal) {
    char resolved[PATH_MAX];
    if (!::realpath(entry.c_str(), resolved))
        return false;
    const std::string real(resolved);
    return real == rootReal || (real.size() > rootReal.size() && real.compare(0, rootReal.size(), rootReal) == 0 &&
                                (rootReal.back() == '/' || real[rootReal.size()] == '/'));
}

// Calls visit with every name that matches, level by level, in the order
// the folders report their entries; visit answers false to stop. Answers
// false when the walk was stopped.
template <class Visit>
bool Walk(const std::string& folder, const std::vector<std::string>& parts, size_t level,
          const std::string& rootReal, bool* matched, Visit&& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return true;
    bool go = true;
    const bool last = level + 1 == parts.size();
    while (go) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (::fnmatch(parts[level].c_str(), name, FNM_PERIOD) != 0)
            continue;
        const std::string full = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode) && !StaysInside(full, rootReal))
            continue;
        if (last) {
            *matched = true;
            go = visit(name);
        } else if (::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            go = Walk(full, parts, level + 1, rootReal, matched, visit);
        }
    }
    ::closedir(dir);
    return go;
}

template <class Visit>
int32_t ForEachMatch(const char* pattern, Visit&& visit) {
    std::string root;
    std::vector<std::string> parts;
    if (!SplitPattern(pattern, &root, &parts))
        return 0;
    char resolved[PATH_MAX];
    if (!::realpath(root.c_str(), resolved))
        return 0;
    bool matched = false;
    Walk(root, parts, 0, std::string(resolved), &matched, visit);
    return matched ? 1 : 0;
}

int32_t FileExists(::IPexIw80Callback*, const char* pattern) {
    return ForEachMatch(pattern, [](const char*) { return false; });
}

int32_t ForEachFile(::IPexIw80Callback*, const char* pattern, int32_t (*proc)(const char*, void*), void* user) {
    if (!proc)
        return 0;
    return ForEachMatch(pattern, [&](const char* name) { return proc(name, user) == 1; });
}

// --- Ruler origins

Object* PageOf(DocMan* doc, int32_t index) {
    if (!doc)
        return nullptr;
    if (index < 0)
        return doc->GetValue("CurrentPage");
    MList* pages = doc->GetPageList();
    if (!pages || index >= pages->Count())
        return nullptr;
    return pages->At(index);
}

int32_t GetRulerOrigin(::IPexIw80Callback*, void* document, int32_t index, PexFixedPoint* out) {
    try {
        DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
        Object* page = PageOf(doc, index);
        if (!page || !out)
            return kRulerOriginFailed;
        out->x = GetTagFixed(page, tag::kPagePlacedX);
        out->y = GetTagFixed(page, tag::kPagePlacedY);
        return 0;
    } catch (const ExceptionRec&) {
        return kRulerOriginFailed;
    }
}

int32_t SetRulerOrigin(::IPexIw80Callback*, void* document, int32_t index, int32_t x, int32_t y,
                       int32_t undoable) {
    try {
        DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
        Object* page = PageOf(doc, index);
        if (!page)
            return kRulerOriginFailed;
        if (CbkInReader()) {
            if (!undoable) {
                PutTagFixed(page, tag::kPagePlacedX, x);
                PutTagFixed(page, tag::kPagePlacedY, y);
                return 0;
            }
            FixedRect bounds{};
            static_cast<DocumentContext*>(doc)->GetBounds(&bounds);
            if (x < bounds.x0 || x > bounds.x1 || y < bounds.y0 || y > bounds.y1)
                return 0;
            OPtr<AssocCmd> command(AssocCmd::Create(doc, nullptr));
            Object* copy = command->GetCopy(page);
            PutTagFixed(copy, tag::kPagePlacedX, x);
            PutTagFixed(copy, tag::kPagePlacedY, y);
            doc->DoCommand(command.get());
            return 0;
        }
        if (!GetOpenPlugInCommand()) {
            CbkRequireOpenCommand(nullptr);
            return 0;
        }
        OPtr<AssocCmd> command(AssocCmd::Create(doc, nullptr));
        Object* copy = command->GetCopy(page);
        PutTagFixed(copy, tag::kPagePlacedX, x);
        PutTagFixed(copy, tag::kPagePlacedY, y);
        CbkRequireOpenCommand(command.get());
        return 0;
    } catch (const ExceptionRec&) {
        return kRulerOriginFailed;
    } catch (const std::bad_alloc&) {
        return kRulerOriginFailed;
    }
}

// --- Elements

Element* ReadElement(::ElemHandle handle, const char* name) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(handle), name, kCbkRead));
}

int32_t UpdateElem(::IPexIw80Callback*, ::ElemHandle handle) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* doc = CbkGetDocMan("IWIUpdateElem");
        Element* element = doc ? ReadElement(handle, "IWIUpdateElem") : nullptr;
        if (!element)
            return 0;
        doc->ElementChanged(element, 0, true);
        return 1;
    });
}

int32_t InvalElemBBox(::IPexIw80Callback*, ::ElemHandle handle) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Element* element = ReadElement(handle, "IWIInvalElemBBox");
        if (!element)
            return 0;
        element->InvalidateBBox();
        return 1;
    });
}

int32_t GetCropInfo(::IPexIw80Callback*, ::ElemHandle handle, PexCropInfo* out) {
    try {
        Element* element = ReadElement(handle, "IWIGetCropInfo");
        if (!element || !out || !element->IsKindOf(classid::kImageImport))
            return 0;
        auto* image = static_cast<Import*>(element);
        Cache* preview = image->GetPreview(false);
        RasterImageInfo info{};
        if (!preview || !preview->GetImageInfo(&info))
            return 0;
        PexCropInfo crop{};
        crop.imageWidth = int16_t(std::min<uint32_t>(info.width, INT16_MAX));
        crop.imageHeight = int16_t(std::min<uint32_t>(info.height, INT16_MAX));
        crop.cropWidth = image->GetShortProp(MNameIntern("cropwwidth"), 0);
        crop.cropHeight = image->GetShortProp(MNameIntern("cropheight"), 0);
        crop.cropOffsetX = image->GetShortProp(MNameIntern("cropoffsetx"), 0);
        crop.cropOffsetY = image->GetShortProp(MNameIntern("cropoffsety"), 0);
        *out = crop;
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

int32_t NewGetMatrix(::IPexIw80Callback*, ::ElemHandle handle, PexFixedMatrix* out, int32_t ownOnly,
                     int32_t withOwn) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Element* element = ReadElement(handle, "IWINewGetMatrix");
        if (!element || !out)
            return 0;
        FixedMatrix matrix = kIdentityMatrix;
        if (ownOnly) {
            // The parent is set aside for the computation only, so that
            // the containers' transforms do not count.
            OPtr<Object> parent(GetTagObject(element, TagId(1609)));
            PutTagObject(element, TagId(1609), nullptr);
            try {
                element->GetMatrix(&matrix, nullptr, withOwn != 0);
            } catch (...) {
                PutTagObject(element, TagId(1609), parent.get());
                throw;
            }
            PutTagObject(element, TagId(1609), parent.get());
        } else {
            element->GetMatrix(&matrix, nullptr, withOwn != 0);
        }
        static_assert(sizeof(PexFixedMatrix) == sizeof(FixedMatrix));
        std::memcpy(out, &matrix, sizeof matrix);
        return 1;
    });
}

int32_t SaveDocumentCopy(::IPexIw80Callback*, void* document, void* dataType, const char* path) {
    try {
        DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
        auto* type = CbkDataTypeArgument(dataType);
        if (!doc || !type)
            return 0;
        CbkQuietScope quiet;
        OPtr<IWFile> file = CbkOpenFileObject(path);
        if (!file)
            return 0;
        CbkCurrentDocumentScope current(doc);
        doc->WriteCopy(file.get(), type, nullptr);
        try {
            FlushPendingDocChanges();
        } catch (const ExceptionRec&) {
        }
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool& UpdateBusy() {
    static bool busy = false;
    return busy;
}

void UpdateDuringCommand(::IPexIw80Callback*) {
    bool& busy = UpdateBusy();
    if (busy)
        return;
    busy = true;
    try {
        if (GetCbkState().editCommand && CbkHasChanges()) {
            CbkRequireOpenCommand(nullptr);
            // The pending selection is applied and the command refreshes
            // what it touched so far (its intermediate finish step).
            CbkState& s = GetCbkState();
            MultiCmd* open = GetOpenPlugInCommand();
            if (open && !s.selectionSetByPlugin && s.pendingSelection && s.pendingSelection->Count() > 0)
                open->SetAfterListRaw(ObjectCast<List>(s.pendingSelection.get()));
            if (open)
                open->Finish();
            if (DocMan* doc = CbkGetDocMan("IWIUpdateDuringCommand")) {
                doc->RebuildSelection();
                doc->SnapshotSelection(true, true);
                doc->UpdateSelection(false);
                // The views draw what the command changed so far.
                if (doc->GetValue("ActiveView"))
                    if (auto run = GetModletShellHooks().runPendingWork)
                        run();
            }
        }
    } catch (const ExceptionRec&) {
    } catch (const std::bad_alloc&) {
    }
    busy = false;
}

}  // namespace callbackhidden_detail

bool CbkReleaseHiddenReference(DocMan* document) {
    auto& held = callbackhidden_detail::HiddenReferences();
    for (auto it = held.begin(); it != held.end(); ++it)
        if (it->get() == document) {
            held.erase(it);
            return true;
        }
    return false;
}

void FillHiddenDocumentSlots(IPexIw80CallbackVtbl& t) {
    using namespace callbackhidden_detail;
    t.IWIOpenHiddenDocument = OpenHiddenDocument;
    t.IWISetDocOverride = SetDocOverride;
    t.IWIGetAppFolder = GetAppFolder;
    t.IWIFileExists = FileExists;
    t.IWIForEachFile = ForEachFile;
    t.IWIGetRulerOrigin = GetRulerOrigin;
    t.IWISetRulerOrigin = SetRulerOrigin;
    t.IWIUpdateElem = UpdateElem;
    t.IWIInvalElemBBox = InvalElemBBox;
    t.IWIGetCropInfo = GetCropInfo;
    t.IWINewGetMatrix = NewGetMatrix;
    t.IWISaveDocumentCopy = SaveDocumentCopy;
    t.IWIUpdateDuringCommand = UpdateDuringCommand;
}

}  // namespace iw
