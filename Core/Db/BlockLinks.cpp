// The block's check of its references to the outside world after a read:
// linked files (the descriptor list, locating and reloading), colour
// profiles named by placed images, and fonts.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Props/PropLst.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Object/Assert.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/Cache.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace blocklinks_detail {

// Rebuilds a block's table of linked files, looks for files that have moved, reloads the graphics
// that use them, then checks colour profiles and fonts. CheckLinksAndFonts drives the sequence:
// RebuildLinks fills linkedFiles_ through RegisterImportLink, CheckLinks works through that list,
// and ClearLinks empties it before the EPS, profile and font steps. Replaceable services, report
// counters and the list of graphics met by the running check sit in one runtime state, not in the
// block. CheckLinksAndFonts drops instanceList_ on its way out, whether it succeeds or throws.
constexpr int32_t kReloadErrorContext = 108;
constexpr TagId kStoredPSName = 3641;
constexpr uint32_t kLinkWalkFlags = 0x126;

struct LinkCheckState : RuntimeState {
    LinkCheckServices services;
    MList* running = nullptr;  // the placed graphics met by the running check (not retained here)
    // Raised around the CheckLinks call alone; the rebuild before it and the profile and font
    // steps after it do not raise it.
    int32_t nesting = 0;
    // Both report counters go up on every report, even when no service is installed to show it.
    int32_t fontReports = 0;
    int32_t profileReports = 0;
};

LinkCheckState& TheLinkCheckState() {
    return Runtime::Get().State<LinkCheckState>();
}

// Every element of the layers (from the top) that the predicate picks.
template <class Pick>
std::vector<Element*> CollectFromLayers(MList* layers, Pick pick) {
    std::vector<Element*> found;
    // A null list starts at -1, so the loop is skipped and the result is empty. The pointers
    // returned are plain ones, so the caller must use them before the elements can go away.
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (!layer)
            continue;
        ElemTraversal t(kLinkWalkFlags, kTraverseNoLimit);
        t.Push(layer);
        // The predicate sees an element only when TraverseStep returns true; the walk of this
        // layer ends when the traversal's depth is back to zero.
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && pick(t.current))
                found.push_back(t.current);
    }
    return found;
}

// Both separators count, so "a/b\c.icc" gives "c.icc". A name without a separator comes back
// whole, and a path ending in one gives an empty string, which AppLocateLinkedFile has to test
// for.
std::string FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}


// Whether an image among the users shows content of another size than it
// was sized for.
bool AnyImageResized(MList* users) {
    for (int32_t i = 0; users && i < users->Count(); ++i)
        if (auto* image = ObjectCast<ImageImport>(users->At(i)); image && image->ContentSizeChanged())
            return true;
    return false;
}

}  // namespace blocklinks_detail

// --- Services

LinkCheckServices& GetLinkCheckServices() {
    return blocklinks_detail::TheLinkCheckState().services;
}

// Returns true only when the descriptor has been pointed at another file, which CheckLinks takes
// as a reason to reload. An installed service replaces the whole search; dataType and mayAsk
// matter to it alone.
bool AppLocateLinkedFile(FileDescriptor* descriptor, Object* options, MName* dataType, bool mayAsk,
                         bool* cancelAll) {
    // Cleared first, so the built-in search, which has no way to cancel, leaves a definite answer.
    if (cancelAll)
        *cancelAll = false;
    if (auto locate = GetLinkCheckServices().locateLinkedFile)
        return locate(descriptor, options, dataType, mayAsk, cancelAll);
    if (!descriptor)
        return false;
    const std::string path = descriptor->GetPathText();
    // A path without a backslash is tried as it stands when the descriptor has no file yet.
    // Finding it this way is not a move: the next test then sees an existing file and returns
    // false.
    if (!descriptor->GetFile() && !path.empty() && path.find('\\') == std::string::npos) {
        OPtr<MFile> file(NewMFile(path, nullptr));
        if (file->Exists())
            descriptor->SetFile(file.get());
    }
    if (descriptor->GetFile() && descriptor->GetFile()->Exists())
        return false;
    // Moved: the file of that name in the folder of the document read.
    auto* folder = ObjectCast<MDirectory>(options);
    // Only the last part of the path is kept: with "C:\art\logo.eps" stored and a folder D:\job
    // passed as options, the candidate is D:\job\logo.eps. If options is not a directory there is
    // nowhere to look and the descriptor stays as it was.
    const std::string name = blocklinks_detail::FileNameOf(path);
    if (!folder || name.empty())
        return false;
    OPtr<MFile> candidate(NewMFile(name, folder));
    if (!candidate->Exists())
        return false;
    descriptor->SetFile(candidate.get());
    return true;
}

// A null result means that no replacements were chosen, and CheckFonts then leaves the text as it
// is.
OPtr<MList> AppReportMissingFonts(MList* missing) {
    ++blocklinks_detail::TheLinkCheckState().fontReports;
    if (auto report = GetLinkCheckServices().reportMissingFonts)
        return OPtr<MList>(report(missing));
    return nullptr;
}

int32_t MissingFontsReportCount() {
    return blocklinks_detail::TheLinkCheckState().fontReports;
}

// False asks for the whole check to be cancelled; with no service installed the answer is true and
// the check goes on.
bool ReportMissingProfiles(const std::vector<std::string>& names) {
    ++blocklinks_detail::TheLinkCheckState().profileReports;
    if (auto report = GetLinkCheckServices().reportMissingProfiles)
        return report(names);
    return true;
}

int32_t MissingProfilesReportCount() {
    return blocklinks_detail::TheLinkCheckState().profileReports;
}

int32_t LinkCheckNesting() {
    return blocklinks_detail::TheLinkCheckState().nesting;
}

// Folders are ignored when matching against the installed files, but repeats are dropped by the
// full name. With images naming "C:\p\A.icc", "-x", "B.icc" and "B.icc", and "D:\A.icc" installed,
// the result is just "B.icc". Order of first appearance is kept, and the comparison is
// case-sensitive.
std::vector<std::string> MissingProfileNames(const std::vector<std::string>& imageProfiles,
                                             const std::vector<std::string>& installedFiles) {
    std::vector<std::string> installed;
    for (const std::string& file : installedFiles)
        installed.push_back(blocklinks_detail::FileNameOf(file));
    std::vector<std::string> missing;
    for (const std::string& name : imageProfiles) {
        // Empty names and names starting with a dash are not looked up as files, so they cannot be
        // reported missing.
        if (name.empty() || name.front() == '-')
            continue;
        if (std::find(installed.begin(), installed.end(), blocklinks_detail::FileNameOf(name)) != installed.end())
            continue;
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    }
    return missing;
}

// --- The linked-file list

void RegisterImportLink(Import* graphic, Block* block) {
    if (!graphic || !block)
        return;
    FileDescriptor* descriptor = nullptr;
    // The flag gives the direction: true reads the graphic's descriptor, false below stores one
    // into it.
    graphic->GetSetFileDesc(&descriptor, true);
    if (!descriptor)
        return;
    FileDescriptor* shared = block->FindOrAddLink(descriptor);
    // An equal descriptor was already listed, so the graphic is switched to that one; otherwise a
    // file found later would be set on a descriptor this graphic does not use.
    if (shared != descriptor)
        graphic->GetSetFileDesc(&shared, false);
    shared->UpdateUser(graphic, true);
    // Graphics registered during a running check, including those that turn up while CheckLinks
    // reloads others, are noted once each for the PurgeIfLinked pass at its end.
    if (MList* running = blocklinks_detail::TheLinkCheckState().running; running && running->IndexOf(graphic) < 0)
        running->Append(graphic);
}

// Returns the listed descriptor that compares equal, or appends the given one and returns it. The
// result is null only for a null argument, which RegisterImportLink relies on. The list itself is
// created on first use.
FileDescriptor* Block::FindOrAddLink(FileDescriptor* descriptor) {
    if (!descriptor)
        return nullptr;
    if (!linkedFiles_)
        linkedFiles_ = static_cast<MList*>(RetainObj(NewMList(classid::kFileDescriptor)));
    for (int32_t i = 0; i < linkedFiles_->Count(); ++i) {
        auto* known = ObjectCast<FileDescriptor>(linkedFiles_->At(i));
        if (known && CompareObjects(known, descriptor) == 0)
            return known;
    }
    linkedFiles_->Append(descriptor);
    return descriptor;
}

void Block::ClearLinks() {
    // The user lists are emptied first, because once the descriptors leave linkedFiles_ they can
    // no longer be reached from here, and a later rebuild could otherwise meet old users on them.
    for (int32_t i = 0; linkedFiles_ && i < linkedFiles_->Count(); ++i)
        if (auto* descriptor = ObjectCast<FileDescriptor>(linkedFiles_->At(i)))
            if (MList* users = descriptor->GetUsers())
                users->RemoveAll();
    if (linkedFiles_)
        linkedFiles_->RemoveAll();
}

void Block::RebuildLinks() {
    ClearLinks();
    // When the instance list keeps a list of imports, even an empty one, it is used in place of
    // the slower walk through the layers.
    MList* kept = instanceList_ ? instanceList_->GetList(classid::kImport) : nullptr;
    if (kept) {
        // A copy: registering may not change the list walked.
        OPtr<MList> graphics(NewMList());
        for (int32_t i = 0; i < kept->Count(); ++i)
            graphics->Append(kept->At(i));
        for (int32_t i = 0; i < graphics->Count(); ++i)
            RegisterImportLink(ObjectCast<Import>(graphics->At(i)), this);
        return;
    }
    // The predicate lets through imports only, which is what makes the static_cast below valid.
    const std::vector<Element*> placed = blocklinks_detail::CollectFromLayers(
        layers_, [](Element* e) { return e->IsKindOf(classid::kImport); });
    for (Element* element : placed)
        RegisterImportLink(static_cast<Import*>(element), this);
}

// --- Locating and reloading

void Block::CheckLinks(Object* options) {
    if (!linkedFiles_)
        return;
    // Questions are allowed only at callback index 0, the same condition CheckLinksAndFonts sets
    // for its profile and font steps.
    const bool mayAsk = CbkGetCurrentIndex() == 0;
    for (int32_t i = linkedFiles_->Count() - 1; i >= 0; --i) {
        // Reloading can shorten the list during the loop, so the index is tested again before it
        // is used.
        if (i >= linkedFiles_->Count())
            continue;
        OPtr<FileDescriptor> descriptor(ObjectCast<FileDescriptor>(linkedFiles_->At(i)));
        MList* users = descriptor ? descriptor->GetUsers() : nullptr;
        // A descriptor without users has nothing to reload, so its file is not searched for
        // either.
        if (!users || users->Count() == 0)
            continue;
        auto* first = ObjectCast<Import>(users->At(0));
        bool cancel = false;
        bool changed = AppLocateLinkedFile(descriptor.get(), options, first ? first->GetStoredDataType() : nullptr,
                                           mayAsk, &cancel);
        // Found elsewhere: the document now names another file than the
        // one it was stored with.
        if (changed)
            changedByCheck_ = true;
        // A file whose type differs from the recorded one also calls for a reload, but does not
        // set changedByCheck_, since the document still names the same file.
        MFile* file = descriptor->GetFile();
        if (file && file->GetFileType() != descriptor->GetFileType())
            changed = true;
        // A file replaced at its path by an image of another size is read
        // again as a moved one is.
        if (!changed && file && file->Exists())
            changed = blocklinks_detail::AnyImageResized(users);
        if (changed) {
            try {
                // The users are held: a reload may change the list.
                std::vector<OPtr<Import>> held;
                for (int32_t u = users->Count() - 1; u >= 0; --u)
                    if (auto* user = ObjectCast<Import>(users->At(u)))
                        held.emplace_back(user);
                for (const OPtr<Import>& user : held) {
                    // The old preview is dropped before the reload, and the bounding box is
                    // invalidated after it even when Reload returns false.
                    user->SetPreview(nullptr);
                    // Rebuilt from the file: the graphic takes the size of
                    // what it now shows, under the placement it had.
                    if (user->Reload(false))
                        user->PurgeData(false);
                    user->InvalidateBBox();
                }
                // The type of the file now in use is recorded after the reloads; left as it was,
                // the next check would see a difference again and reload once more.
                if (MFile* now = descriptor->GetFile())
                    descriptor->SetFileType(now->GetFileType());
            } catch (const ExceptionRec& e) {
                // The error is posted while the descriptor still has its file, then the file is
                // detached. The remaining users of this descriptor are skipped, but the loop
                // carries on with the next one. Exceptions of other types pass through to
                // CheckLinksAndFonts.
                PostError(e.code(), blocklinks_detail::kReloadErrorContext, descriptor->GetFile());
                descriptor->SetFile(nullptr);
            }
        }
        // Tested last, so a cancelled search still finishes the reloads for the current descriptor
        // before the others are left alone.
        if (cancel)
            break;
    }
}

bool LinkAndFontCheckRunning() {
    return blocklinks_detail::TheLinkCheckState().running != nullptr;
}

void Block::CheckLinksAndFonts(Object* options) {
    blocklinks_detail::LinkCheckState& st = blocklinks_detail::TheLinkCheckState();
    OPtr<MList> met(NewMList());
    // The previous list is kept so that a check started inside another one hands it back at the
    // end. It must be restored on every way out, because met is local and the shared pointer would
    // outlive it.
    MList* previous = std::exchange(st.running, met.get());
    try {
        try {
            RebuildLinks();
            ++st.nesting;
            try {
                CheckLinks(options);
            } catch (...) {
                st.nesting = std::max(0, st.nesting - 1);
                throw;
            }
            st.nesting = std::max(0, st.nesting - 1);
            // Runs after all reloads, over every graphic noted by RegisterImportLink; the count is
            // read anew each time round.
            for (int32_t i = 0; i < met->Count(); ++i)
                if (auto* graphic = ObjectCast<Import>(met->At(i)))
                    graphic->PurgeIfLinked();
        } catch (const std::exception&) {
            RaiseAssertion(__FILE__, 1913, "CheckLinksAndFonts:We should never get here");
        }
    } catch (...) {
        st.running = previous;
        ClearLinks();
        instanceList_.reset();
        throw;
    }
    st.running = previous;
    // The links are cleared before the remaining steps, which walk the layers themselves and do
    // not need the list.
    ClearLinks();
    try {
        // Order matters here: a cancelled profile report throws, so the font check after it does
        // not run, and the handler below still drops instanceList_.
        if (CbkGetCurrentIndex() == 0) {
            RefreshPlacedEPS();
            CheckColorProfiles();
            CheckFonts();
        }
    } catch (...) {
        instanceList_.reset();
        throw;
    }
    instanceList_.reset();
}

// --- Fonts

void Block::CheckFonts() {
    LinkCheckServices& services = GetLinkCheckServices();
    OPtr<List> collected(CollectFonts(false));
    if (!collected)
        return;
    // Duplicates are judged by full comparison here; asking CollectFonts for no repeats would
    // merge fonts that merely share a family name.
    RemoveDuplicateFonts(collected.get());
    const auto bind = GetContainerServices().bindFont;
    for (int32_t i = collected->Count() - 1; i >= 0; --i) {
        Object* font = collected->At(i);
        if (bind && bind(font)) {
            collected->RemoveAt(i);
            continue;
        }
        // The stored PostScript name may be either string type, so both casts are tried; with
        // neither, the name is empty and the font stays in the list.
        auto* stored = ObjectCast<MString>(GetTagObject(font, blocklinks_detail::kStoredPSName));
        auto* asUString = ObjectCast<UString>(GetTagObject(font, blocklinks_detail::kStoredPSName));
        const std::string psName = stored ? std::string(stored->GetText()) : asUString ? asUString->GetString() : std::string();
        if (psName.empty() || !services.findFontByPSName || !services.postScriptName)
            continue;
        OPtr<Object> found(services.findFontByPSName(psName, GetTagFixed(font, 3620)));
        // A lookup may return a near match, so the found font counts only if it binds and its own
        // PostScript name is exactly the stored one.
        if (found && bind && bind(found.get()) && services.postScriptName(found.get()) == psName) {
            if (services.adoptFontBinding)
                services.adoptFontBinding(font, found.get());
            collected->RemoveAt(i);
        }
    }
    if (collected->Count() == 0)
        return;
    OPtr<MList> replacements = AppReportMissingFonts(collected.get());
    // Replacements pair with missing fonts by position. A shorter list leaves the rest untouched,
    // and a null entry or one equal to the missing font changes nothing.
    for (int32_t i = 0; replacements && i < collected->Count() && i < replacements->Count(); ++i) {
        Object* missing = collected->At(i);
        Object* replacement = replacements->At(i);
        if (replacement && replacement != missing && CompareObjects(replacement, missing) != 0 &&
            services.replaceTextFont) {
            services.replaceTextFont(this, missing, replacement);
            // The text now names the replacement, the file still the
            // missing font.
            changedByCheck_ = true;
        }
    }
}

// --- Colour profiles

void Block::CheckColorProfiles() {
    const int mode = CmGetMode();
    const bool managed = mode == kCmProfiles || mode == kCmDisplay;
    std::vector<std::string> names;
    // Used for its side effect of filling names: it returns false throughout, so CollectFromLayers
    // gathers no elements and its result can be ignored.
    const auto collect = [&](Element* element) {
        auto* image = ObjectCast<ImageImport>(element);
        if (!image)
            return false;
        RasterImageInfo info{};
        Cache* preview = nullptr;
        try {
            preview = image->GetPreview(false);
        } catch (const ExceptionRec&) {
            // An image whose preview cannot be had is passed over rather than ending the check.
            return false;
        }
        if (!preview || !preview->GetImageInfo(&info) || info.kind != 2)
            return false;
        Object* source = image->GetAttr(PropKey(Key::kImageSources));
        std::string text;
        if (auto* m = ObjectCast<MString>(source))
            text = std::string(m->GetText());
        else if (auto* u = ObjectCast<UString>(source))
            text = u->GetString();
        if (!text.empty())
            names.push_back(text);
        return false;
    };
    blocklinks_detail::CollectFromLayers(layers_, collect);
    if (auto* symbols = ObjectCast<MList>(symbolLibrary_))
        blocklinks_detail::CollectFromLayers(symbols, collect);
    // With no names gathered, colour management is not initialised and no service is asked.
    if (names.empty())
        return;
    std::vector<std::string> installed;
    if (auto list = GetLinkCheckServices().installedProfileNames) {
        installed = list();
    } else if (managed || mode != kCmOff) {
        CmEnsureInitialised();
        for (const CmProfileEntry& entry : CmProfileList())
            installed.push_back(entry.path.filename().string());
    }
    const std::vector<std::string> missing = MissingProfileNames(names, installed);
    // The exception for a refused report leaves through CheckLinksAndFonts to its caller.
    if (!missing.empty() && !ReportMissingProfiles(missing))
        Raise(err::kCancel);
}

}  // namespace iw
