#pragma once
// The operations of the neighbouring subsystems that the document header and
// the native readers and writers call, on objects they hold only by class
// (the block, its layers, guides and elements, property lists, fonts): the
// document model, text, fonts, colours and the application install them at
// start-up. Each one left empty does nothing (queries answer null, false or
// "no"), so a header can be read, written and validated before the rest of
// the program is present.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class MStream;
class Object;

struct ContainerServices {
    // Re-attaches the property lists read from the container to their
    // parents' dependents rings and empties the pending chain.
    void (*attachPendingPropLists)() = nullptr;
    // After reading or before writing: the element classes of the block's
    // layer and colour lists, checked.
    void (*fixListClasses)(Object* block) = nullptr;
    // Repairs the block's style list (first-generation reading and writing).
    void (*normalizeStyles)(Object* block) = nullptr;
    // Empties the linked-file list and registers every placed graphic's file
    // again / empties the list.
    void (*rebuildLinkedFiles)(Object* block) = nullptr;
    void (*clearLinkedFiles)(Object* block) = nullptr;
    // Stores the old-format copy of the style list under "TextStyleList".
    void (*splitStylesForOldFormat)(Object* block) = nullptr;
    // The first layer of the block that is the guides layer, or null.
    Object* (*findGuidesLayer)(Object* block) = nullptr;
    // Guide n of a guides layer or guides element: vertical ones by x,
    // horizontal ones by y; false past the last.
    bool (*getGuide)(Object* guides, int32_t n, bool vertical, Fixed* position) = nullptr;
    // Guides::InsertSorted: a vertical guide at x (y given as 32767.0) or a
    // horizontal one at y (x given as 32767.0), each run kept sorted.
    void (*insertGuideSorted)(Object* guides, Fixed x, Fixed y) = nullptr;
    // The guides element and guide group of a new page record
    // (PageCreateGuides).
    void (*createPageGuides)(Object* page) = nullptr;
    // When a document header goes: unlinks the thread and link tags of the
    // text containers in the block's layers and detaches its linked files,
    // so that no cycle keeps the document alive.
    void (*releaseTextLinks)(Object* block) = nullptr;
    // The block's default text tags for a font (GetTextDefaultTags).
    Object* (*textDefaultTags)(Object* font, Object* block) = nullptr;
    // Whether a font reference names an installed font (KVXFont::BindFont).
    bool (*bindFont)(Object* font) = nullptr;
    // The colour mode byte of a colour profile object.
    uint8_t (*profileColourMode)(Object* profile) = nullptr;
    // Appends the preview trailer after a native container
    // (WritePreviewTrailer).
    void (*writePreviewTrailer)(Object* root, MStream* stream) = nullptr;
    // Calls visit for the attribute list of every element of every layer of
    // the block.
    void (*forEachAttributeList)(Object* block, void (*visit)(Object* list, void* data), void* data) = nullptr;
    // Looks through the elements of the block before a first- or
    // second-generation save: placed images that the older format loses and
    // text that needs double-byte characters.
    void (*checkOldFormatLoss)(Object* block, int32_t headerVersion, bool* lossy, bool* doubleByteText) = nullptr;
    // The page records of the current document's "PageList" board value.
    Object* (*currentPageList)() = nullptr;
    // The application's pending-error list (PostError) and its yes/no
    // question (AskYesNo; true for yes).
    void (*postError)(int32_t code, int32_t context) = nullptr;
    bool (*askYesNo)(int32_t question) = nullptr;
};

void SetContainerServices(const ContainerServices& services);

// A subsystem that provides some of the operations declares one of these at
// namespace scope; every fresh service table starts with what all of them
// fill in (SetContainerServices replaces the whole table).
struct ContainerServiceProvider {
    explicit ContainerServiceProvider(void (*provide)(ContainerServices& services));
};
const ContainerServices& GetContainerServices();

// The calls, under the model's names; each does nothing (or answers null or
// false) while the service is not installed.
void ProcessPendingPropLists();
void BlockFixListClasses(Object* block);
void BlockNormalizeStyles(Object* block);
void BlockRebuildLinkedFiles(Object* block);
void BlockClearLinkedFiles(Object* block);
void BlockSplitStylesForOldFormat(Object* block);
Object* BlockFindGuidesLayer(Object* block);
bool GuidesGetGuide(Object* guides, int32_t n, bool vertical, Fixed* position);
void GuidesInsertSorted(Object* guides, Fixed x, Fixed y);

// The process-wide flag of the document manager's fallback save: while it
// is set the native writers append no preview trailer.
void SetRecoverySaveRunning(bool running);
bool IsRecoverySaveRunning();

// While one of these lives, documents are written for the clipboard or for
// embedding in another program's data (a metafile's copy of the document),
// not saved: such copies carry no thumbnail. Scopes nest.
class ContainerWriteScope {
public:
    ContainerWriteScope();
    ~ContainerWriteScope();
    ContainerWriteScope(const ContainerWriteScope&) = delete;
    ContainerWriteScope& operator=(const ContainerWriteScope&) = delete;
};
bool IsContainerWriteRunning();

}  // namespace iw
