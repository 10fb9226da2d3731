// The document's structure for plug-ins: the layers of the current block,
// the pages (count, current page, rectangles, new pages, moves, deletion),
// the guides of a page and the conversion of elements into guides and
// back. Changes to a document go through the plug-in's open command (one
// undo step); while a plug-in reader runs they go straight into the
// reader's block.

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Command/GroupCmd.h"
#include "Core/Command/LayerCmd.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/Pages.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

namespace callbacklayers_detail {

// Layer flags handed to plug-ins.
constexpr int32_t kFlagLocked = 0x01;
constexpr int32_t kFlagVisible = 0x02;
constexpr int32_t kFlagEmpty = 0x04;
constexpr int32_t kFlagGuides = 0x08;
constexpr int32_t kFlagOrdinary = 0x20;
// Set for a layer that is neither a foreground nor a guides layer, so it is derived from two tests
// and not from one property of the layer.
constexpr int32_t kFlagBackground = 0x40;
// Fixed answer for the pages layer, whose real state is not asked. 0x15 contains kFlagLocked
// (0x01) and kFlagEmpty (0x04), but neither kFlagVisible nor kFlagOrdinary.
constexpr int32_t kPagesLayerFlags = 0x15;

// A page keeps this margin from both pasteboard limits.
constexpr Fixed kPageMargin = 252 * kFixedOne;
// How far PlaceNewPage widens a requested rectangle on each side before it searches near it for a
// free place.
constexpr Fixed kPageOutset = 36 * kFixedOne;
// Tag under which a reader, a writer or a document header holds its page list; see PageList.
constexpr TagId kPageListTag = 24457;

constexpr PexResult kOk = 0;

// Null when there is no block, so callers can pass the current block on without a test and check
// only the list.
MList* Layers(Block* block) {
    return block ? block->GetLayerList() : nullptr;
}

// Layer at a plug-in's index. Null covers a missing block, a missing list and an index outside
// 0..Count()-1, so callers need one test for all of these.
Layer* LayerAt(Block* block, int32_t index) {
    MList* layers = Layers(block);
    if (!layers || index < 0 || index >= layers->Count())
        return nullptr;
    return ObjectCast<Layer>(layers->At(index));
}

// Operations that change layers need a document unless a reader runs.
bool DocumentAllowed(DocMan** out) {
    *out = CbkGetDocMan("IWINewLayer");
    // While a reader runs this succeeds even with a null document. Callers therefore have to
    // branch on CbkInReader() before they touch the pointer.
    return *out || CbkInReader();
}

// Index of the current layer in the list that plug-ins address. The block's default layer is the
// starting point; a callback document replaces both list and layer, and outside readers and
// writers the document's "CurrentLayer" value replaces the layer only.
int32_t GetCurrentLayerSlot(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        try {
            // Pending changes may still alter the current layer, so they are flushed before it is
            // read. A failing flush is swallowed and the query still gets an answer.
            FlushPendingDocChanges();
        } catch (...) {
        }
        Block* block = CbkGetCurrentBlock();
        if (!block)
            return 0;
        MList* layers = Layers(block);
        Object* current = block->GetDefaultLayer();
        if (CbkState& s = GetCbkState(); s.docOverride) {
            // List and layer must come from the same document here, or the index search below
            // would look for the layer in a foreign list.
            layers = s.docOverride->GetLayers();
            current = s.docOverride->GetValue("CurrentLayer");
        } else if (!CbkInReader() && !CbkInWriter()) {
            if (DocMan* document = CbkGetDocMan(nullptr))
                if (Object* value = document->GetValue("CurrentLayer"))
                    current = value;
        }
        if (!layers)
            return 0;
        const int32_t index = layers->IndexOf(current);
        // A layer that is not in the list is reported as the last one: with four layers the answer
        // is 3. For an empty list the same expression gives -1.
        return int16_t(index >= 0 ? index : layers->Count() - 1);
    });
}

int32_t GetLayerCountSlot(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        MList* layers = Layers(CbkGetCurrentBlock());
        return layers ? layers->Count() : 0;
    });
}

// Combines the flags of one layer from its properties. A visible, unlocked foreground layer
// without elements gives 0x20 | 0x02 | 0x04 = 0x26; a visible, unlocked background layer with
// elements gives 0x20 | 0x02 | 0x40 = 0x62.
int32_t GetLayerFlagsSlot(::IPexIwCallback*, int32_t index) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Block* block = CbkGetCurrentBlock();
        if (!block) {
            CbkDebugPrint("IWIGetLayerFlags: No current document.\n");
            return 0;
        }
        Layer* layer = LayerAt(block, index);
        if (!layer) {
            CbkDebugPrint("IWIGetLayerFlags: Layer index out of range.\n");
            return 0;
        }
        if (layer->IsPagesLayer())
            return kPagesLayerFlags;
        int32_t flags = kFlagOrdinary;
        if (layer->IsLocked())
            flags |= kFlagLocked;
        if (layer->IsVisible())
            flags |= kFlagVisible;
        if (layer->GetCount() == 0)
            flags |= kFlagEmpty;
        if (layer->IsGuidesLayer())
            flags |= kFlagGuides;
        if (!layer->IsForeground() && !layer->IsGuidesLayer())
            flags |= kFlagBackground;
        return flags;
    });
}

// Sets visibility and lock together; a plug-in that wants to change one has to pass the present
// value of the other. The pages layer is refused, in line with the fixed flags it reports.
int32_t SetLayerFlagsSlot(::IPexIwCallback*, int32_t index, int32_t visible, int32_t locked) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = nullptr;
        if (!DocumentAllowed(&document))
            return 0;
        Block* block = CbkGetCurrentBlock();
        if (!block)
            return 0;
        Layer* layer = LayerAt(block, index);
        if (!layer) {
            CbkDebugPrint("IWISetLayerFlags: Layer index out of range.\n");
            return 0;
        }
        if (layer->IsPagesLayer())
            return 0;
        if (CbkInReader()) {
            // ToggleVisible flips the state, so it may run only when the wanted state differs from
            // the present one; otherwise a repeated call would hide a visible layer.
            if (layer->IsVisible() != (visible != 0))
                layer->ToggleVisible(nullptr);
            if (layer->IsLocked() != (locked != 0))
                layer->SetLocked(locked != 0);
            return 1;
        }
        // Visibility and lock have a try block each, so an ExceptionRec from the first does not
        // keep the second from being applied. The result is 1 in either case.
        try {
            document->SetLayersVisible(layer, visible != 0);
        } catch (const ExceptionRec&) {
        }
        try {
            document->SetLayersLocked(layer, locked != 0);
        } catch (const ExceptionRec&) {
        }
        return 1;
    });
}

int32_t GetLayerNameSlot(::IPexIwCallback*, int32_t index, char* buffer, int32_t length) {
    // Cleared before anything can fail, so that the caller finds a terminated, empty string on
    // every failure path when the buffer has room for one.
    if (buffer && length > 0)
        buffer[0] = 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Block* block = CbkGetCurrentBlock();
        if (!block) {
            CbkDebugPrint("IWIGetLayerName: No current document.\n");
            return 0;
        }
        Layer* layer = LayerAt(block, index);
        if (!layer) {
            CbkDebugPrint("IWIGetLayerName: Layer index out of range.\n");
            return 0;
        }
        if (!buffer || length <= 0)
            return 0;
        // A layer whose name is not an MString still counts as success and leaves the buffer
        // empty.
        if (auto* name = ObjectCast<MString>(layer->GetName()))
            name->GetCString(buffer, size_t(length));
        return 1;
    });
}

// Exact, case-sensitive comparison over the whole list. Entries that are not layers or have no
// text name are passed over, and a null list has no names taken.
bool NameTaken(MList* layers, std::string_view name) {
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            if (auto* text = ObjectCast<MString>(layer->GetName()); text && text->GetText() == name)
                return true;
    return false;
}

// The given name when no layer has it, else "name-n" with the first n from
// 1 upwards that is free.
std::string FreeLayerName(MList* layers, std::string_view name) {
    if (!NameTaken(layers, name))
        return std::string(name);
    // The loop has no upper limit because it needs none: a finite list can block only finitely
    // many numbers. With "Map" and "Map-1" taken, n = 1 fails and "Map-2" is returned.
    for (int32_t n = 1;; ++n) {
        std::string candidate = std::string(name) + "-" + std::to_string(n);
        if (!NameTaken(layers, candidate))
            return candidate;
    }
}

// Creates a visible foreground layer at the given index. In a reader it goes straight into the
// block's list; otherwise one command inserts it and a second moves it to its place, both run
// through the plug-in's open command.
int32_t NewLayerSlot(::IPexIwCallback*, int32_t index, const char* name) {
    try {
        CbkMaybeFault();
        DocMan* document = nullptr;
        if (!DocumentAllowed(&document))
            return 0;
        Block* block = CbkGetCurrentBlock();
        MList* layers = Layers(block);
        if (!layers)
            return 0;
        // Out-of-range indices are accepted and pulled to the nearest end: with three layers, -1
        // becomes 0 and 9 becomes 3, which is behind the last layer.
        index = std::clamp(index, 0, layers->Count());
        // At most 255 bytes of the plug-in's string are read, so a longer name is cut there. A
        // null name is treated as an empty one.
        const std::string given = name ? std::string(name, strnlen(name, 255)) : std::string();
        OPtr<MString> text(NewMString(FreeLayerName(layers, given)));
        OPtr<Layer> layer(Layer::Create(kLayerVisible | kLayerForeground, text.get()));
        if (CbkInReader()) {
            layers->InsertAt(index, layer.get());
            // This path bypasses the command, so the parent link has to be set by hand.
            layer->SetParent(block);
            return 1;
        }
        // The wanted index is not handed to this command. Where the layer ended up is looked up
        // afterwards.
        OPtr<LayerCmd> insert(NewLayerCmd(document, nullptr, nullptr, layer.get(), nullptr, nullptr, nullptr));
        if (!CbkRequireOpenCommand(insert.get()))
            return 0;
        MList* now = document->GetLayers();
        const int32_t at = now ? now->IndexOf(layer.get()) : -1;
        // The move is skipped when the layer already stands at the wanted index, or when it cannot
        // be found in the document's list.
        if (at >= 0 && at != index) {
            OPtr<MoveItemCmd> move(MoveItemCmd::Create(document, nullptr, now, at, index));
            CbkRequireOpenCommand(move.get());
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t SetCurrentLayerSlot(::IPexIwCallback*, int32_t index) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = nullptr;
        if (!DocumentAllowed(&document))
            return 0;
        Layer* layer = LayerAt(CbkGetCurrentBlock(), index);
        // Locked layers, the guides layer and the pages layer cannot become current; a plug-in
        // gets 0 for them just as for a bad index.
        if (!layer || layer->IsLocked() || layer->IsGuidesLayer() || layer->IsPagesLayer())
            return 0;
        if (CbkInReader()) {
            // The reader path writes the block's default layer, which is the value
            // GetCurrentLayerSlot starts from while a reader runs.
            CbkGetCurrentBlock()->SetDefaultLayer(layer);
            return 1;
        }
        document->SetCurrent("CurrentLayer", layer);
        return 1;
    });
}

// --- Pages

// The page list: the running reader's, the callback document's or the
// running writer's document header (tag 24457), else the document's.
MList* PageList() {
    CbkState& s = GetCbkState();
    // The order decides which list wins: reader, then callback document, then writer. An owner
    // without a page list under the tag does not end the search; the next one is tried.
    for (Object* owner : {s.reader.get(), s.docOverride ? static_cast<Object*>(s.docOverride->GetHeader()) : nullptr,
                          s.writer.get()})
        if (owner)
            if (auto* list = ObjectCast<MList>(GetTagObject(owner, kPageListTag)))
                return list;
    DocMan* document = CbkGetDocManPermissive(nullptr);
    return document ? document->GetPageList() : nullptr;
}

// Null for a missing list or an index outside 0..Count()-1, the page counterpart of LayerAt.
Object* PageAt(MList* pages, int32_t index) {
    if (!pages || index < 0 || index >= pages->Count())
        return nullptr;
    return pages->At(index);
}

// The weaker of the two limits: the rectangle may touch the pasteboard's edge. SetPageRect accepts
// this for a document's page, while new pages go to their requested place only under KeepsMargins.
bool InsidePasteboard(const FixedRect& r) {
    return r.x0 >= kPasteboardMin && r.y0 >= kPasteboardMin && r.x1 <= kPasteboardMax && r.y1 <= kPasteboardMax;
}

// A rectangle that lies exactly on the margin still passes. Whatever passes here also passes
// InsidePasteboard.
bool KeepsMargins(const FixedRect& r) {
    return r.x0 >= kPasteboardMin + kPageMargin && r.y0 >= kPasteboardMin + kPageMargin &&
           r.x1 <= kPasteboardMax - kPageMargin && r.y1 <= kPasteboardMax - kPageMargin;
}

FixedRect RecordRect(const ::PexPageInfo& info) {
    return FixedRect{info.x0, info.y0, info.x1, info.y1};
}

// Whether the rectangle strictly overlaps a page other than the excluded.
bool MeetsOtherPage(MList* pages, const FixedRect& r, Object* excluded) {
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        // A page that is being changed has to be excluded, or it would collide with its own old
        // rectangle. Null excludes nothing.
        if (page == excluded)
            continue;
        const FixedRect p = PageGetRect(page);
        // The strict comparisons let pages share an edge: a page from x 0 to 612 and a rectangle
        // from 612 to 1224 do not meet, because 612 < 612 is false.
        if (p.x0 < r.x1 && r.x0 < p.x1 && p.y0 < r.y1 && r.y0 < p.y1)
            return true;
    }
    return false;
}

// Writes a whole rectangle into a page record. The record holds origin and size, not the far
// corner, and the print origin has to follow the page origin.
void SetPageGeometry(Object* page, const FixedRect& r, Fixed bleed) {
    PutTagInt(page, tag::kPageX, r.x0);
    PutTagInt(page, tag::kPageY, r.y0);
    PutTagInt(page, tag::kPagePrintX, r.x0);
    PutTagInt(page, tag::kPagePrintY, r.y0);
    PutTagInt(page, tag::kPageWidth, r.x1 - r.x0);
    PutTagInt(page, tag::kPageHeight, r.y1 - r.y0);
    PutTagInt(page, tag::kPageBleed, bleed);
    PutTagInt(page, tag::kPageKind, 0);
}

// Places a page record in the list: at the requested rectangle when it
// keeps the margins, else (unless the position must be kept) beside the
// last page, in the band below the requested rectangle, then anywhere.
bool PlaceNewPage(MList* pages, Object* page, const FixedRect* requested, bool keepPosition) {
    if (requested && KeepsMargins(*requested) && !MeetsOtherPage(pages, *requested, nullptr)) {
        // Free and within the margins: exactly where it was asked for.
        PutTagInt(page, tag::kPageX, requested->x0);
        PutTagInt(page, tag::kPageY, requested->y0);
        return true;
    }
    // The exact place is not available. The first attempt searches the requested rectangle widened
    // by kPageOutset on each side, so x 0 to 612 becomes -36 to 648. If the request breaks the
    // margins, no area is passed to PlacePage.
    if (requested) {
        FixedRect area = *requested;
        area.x0 -= kPageOutset;
        area.y0 -= kPageOutset;
        area.x1 += kPageOutset;
        area.y1 += kPageOutset;
        const bool placed = KeepsMargins(*requested) ? PlacePage(pages, page, false, &area)
                                                     : PlacePage(pages, page, false, nullptr);
        // With keepPosition the search ends here, even without success, so the page never drifts
        // to the places tried below.
        if (placed || keepPosition)
            return placed;
    }
    Object* last = pages && pages->Count() > 0 ? pages->At(pages->Count() - 1) : nullptr;
    if (last) {
        FixedRect beside = PageGetRect(last);
        // The area keeps the last page's height and left edge and is stretched to the right end of
        // the pasteboard, which makes it a strip along that page.
        beside.x1 = kPasteboardMax;
        if (PlacePage(pages, page, false, &beside))
            return true;
        if (requested) {
            const FixedRect lastRect = PageGetRect(last);
            // The band takes its height from the last page, not from the new one. With a requested
            // y0 of 1000 and a last page 792 high it covers y 208 to 1000.
            const Fixed height = lastRect.y1 - lastRect.y0;
            // The band directly below the requested rectangle (y grows
            // upwards, so below is towards smaller y).
            const FixedRect band{requested->x0, requested->y0 - height, kPasteboardMax, requested->y0};
            if (PlacePage(pages, page, false, &band))
                return true;
        }
    }
    // Last resort without an area; also the direct path when there is no request and the list is
    // empty.
    return PlacePage(pages, page, false, nullptr);
}

int32_t GetPageCountSlot(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        MList* pages = PageList();
        return pages ? pages->Count() : 0;
    });
}

int32_t GetCurrentPageSlot(::IPexIwCallback*) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocManPermissive(nullptr);
        if (!document)
            return 0;
        try {
            // As with the current layer, pending changes are flushed before "CurrentPage" is read,
            // and a failing flush does not stop the query.
            FlushPendingDocChanges();
        } catch (...) {
        }
        MList* pages = PageList();
        Object* current = document->GetValue("CurrentPage");
        if (!pages || !current)
            return -1;
        return int16_t(pages->IndexOf(current));
    });
}

int32_t GetPageRectSlot(::IPexIwCallback*, int32_t index, ::PexPageInfo* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Object* page = PageAt(PageList(), index);
        if (!page || !out)
            return 0;
        // Corners are in absolute pasteboard coordinates, while guide positions are relative to
        // the page.
        const FixedRect r = PageGetRect(page);
        *out = ::PexPageInfo{0, r.x0, r.y0, r.x1, r.y1, GetTagInt(page, tag::kPageBleed)};
        return 1;
    });
}

// A page record and its guide group refer to each other: a record that
// does not reach the document lets go of its group, or neither would go.
class NewPageRecordHold {
public:
    // Holds the new record from the start, so that every early return or exception in NewPageSlot
    // passes through the destructor.
    explicit NewPageRecordHold(VMpObj* page) : page_(page) {}
    // Unless Keep() was called, cuts the links in both directions. The member page_ is released
    // only after this body has run, so the record is still valid while its group is detached.
    ~NewPageRecordHold() {
        if (!kept_ && page_)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page_.get()))) {
                // The group's link to the page goes first, while the group can still be reached
                // through the page.
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(page_.get(), nullptr);
            }
    }
    VMpObj* get() const { return page_.get(); }
    // To be called once the page belongs to a list; from then on page and group must stay linked.
    void Keep() { kept_ = true; }

private:
    OPtr<VMpObj> page_;
    bool kept_ = false;
};

// Returns the index of the new page or -1. A reader's list takes the page directly; for a document
// the page is placed in a list copy tied to a PageCmd, which then runs through the plug-in's open
// command.
int32_t NewPageSlot(::IPexIwCallback*, const ::PexPageInfo* info, int32_t keepPosition) {
    try {
        CbkMaybeFault();
        // Empty and inverted rectangles are turned down before a record is built, so the width and
        // height computed below are positive.
        if (!info || info->x0 >= info->x1 || info->y0 >= info->y1)
            return -1;
        const FixedRect requested = RecordRect(*info);
        DocMan* document = CbkInReader() ? nullptr : CbkGetDocMan("IWINewPage");
        // The open command is checked this early because RecordDocValue is called on it before the
        // PageCmd is run.
        if (!CbkInReader() && (!document || !GetOpenPlugInCommand())) {
            if (document)
                CbkDebugPrint("Call IWIBeginCommand before modify operations.\n");
            return -1;
        }
        NewPageRecordHold page(NewPageRecord(kPaperCustom, info->bleed, false, requested.x1 - requested.x0,
                                             requested.y1 - requested.y0));
        if (CbkInReader()) {
            MList* pages = PageList();
            if (!pages || !PlaceNewPage(pages, page.get(), &requested, keepPosition != 0))
                return -1;
            pages->Append(page.get());
            page.Keep();
            // The page was appended, so its index is the last one.
            return pages->Count() - 1;
        }
        OPtr<PageCmd> command(PageCmd::Create(document, nullptr));
        // Placement is tested against the copy, so a failure up to this point leaves the
        // document's own list as it was.
        MList* copy = PageListCopy(document, command.get());
        if (!copy || !PlaceNewPage(copy, page.get(), &requested, keepPosition != 0))
            return -1;
        // Only the command the document runs gives its values to the
        // document: the new page becomes current through the plug-in's.
        GetOpenPlugInCommand()->RecordDocValue(MNameIntern("CurrentPage"), page.get());
        AddPageToCommand(document, command.get(), page.get(), nullptr, false);
        // The copy is searched again to make sure the page really was added before the command
        // runs.
        if (copy->IndexOf(page.get()) < 0 || !CbkRequireOpenCommand(command.get()))
            return -1;
        // Only now does the page belong to the document. Calling this earlier would leave page and
        // guide group holding each other after a failed command.
        page.Keep();
        // The index is read from the document's own list after the command, since that is the list
        // later calls address.
        MList* pages = document->GetPageList();
        return pages ? pages->IndexOf(page.get()) : -1;
    } catch (...) {
        return -1;
    }
}

// The steps of IWISetPageRect; the status of the 9.0 interface, with the
// out matrix written when a document's page moves.
PexResult SetPageRect(int32_t index, const ::PexPageInfo* info, bool moveElements, ::PexFixedMatrix* out) {
    if (!info || index < 0)
        return PEX_E_BADARG;
    CbkMaybeFault();
    // Shared by both slots below, which also catch what it throws. A reader's page is changed in
    // place; a document's page goes through up to two commands, one for the move and one for size
    // and bleed.
    FixedRect r = RecordRect(*info);
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return PEX_E_FAILED;
    MList* pages = PageList();
    Object* page = PageAt(pages, index);
    if (!page)
        return PEX_E_FAILED;
    if (CbkInReader()) {
        if (InsidePasteboard(r)) {
            // Shifted by the shortfall so that the margins hold.
            const Fixed low = kPasteboardMin + kPageMargin, high = kPasteboardMax - kPageMargin;
            // A page that starts 10 units left of the low limit gets dx = 10, one that ends 10
            // units beyond the high limit gets dx = -10. The shift is added to both edges, so the
            // size stays as requested.
            const Fixed dx = r.x0 < low ? low - r.x0 : (r.x1 > high ? high - r.x1 : 0);
            const Fixed dy = r.y0 < low ? low - r.y0 : (r.y1 > high ? high - r.y1 : 0);
            r = FixedRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
            // Tested after the shift, because moving the page inwards can push it onto a
            // neighbour.
            if (MeetsOtherPage(pages, r, page))
                return PEX_E_FAILED;
            SetPageGeometry(page, r, info->bleed);
            return kOk;
        }
        // A rectangle outside the pasteboard still supplies size and bleed; its position is
        // dropped and a free place is searched for.
        PutTagInt(page, tag::kPageWidth, r.x1 - r.x0);
        PutTagInt(page, tag::kPageHeight, r.y1 - r.y0);
        PutTagInt(page, tag::kPageBleed, info->bleed);
        // Keeps the page alive while it is out of the list.
        OPtr<Object> held(page);
        // Taken out so that the search does not treat the page's old place as occupied and does
        // not see it as the last page.
        pages->Remove(page);
        const bool placed = PlaceNewPage(pages, page, nullptr, false);
        // Goes back to its old index whether or not a place was found, so the page order and the
        // plug-in's indices stay valid.
        pages->InsertAt(index, page);
        return placed ? kOk : PEX_E_FAILED;
    }
    DocMan* document = CbkGetDocMan("IWISetPageRect");
    if (!document)
        return PEX_E_FAILED;
    // Unlike a reader's page, a document's page is neither shifted nor placed anew: it must lie
    // within the pasteboard and clear of the other pages, though it may enter the margins.
    if (!InsidePasteboard(r) || MeetsOtherPage(pages, r, page))
        return PEX_E_FAILED;
    // Tested before the matrix is written, so a caller without an open command gets its matrix
    // back unchanged.
    if (!GetOpenPlugInCommand()) {
        CbkDebugPrint("Call IWIBeginCommand before modify operations.\n");
        return PEX_E_FAILED;
    }
    const FixedRect old = PageGetRect(page);
    // The move is the difference of the lower left corners: from x0 100 to 150 gives dx = 50. A
    // change of the far corner alone gives 0 and 0.
    const Fixed dx = r.x0 - old.x0, dy = r.y0 - old.y0;
    // A pure resize skips the move and leaves the out matrix untouched, so callers should
    // initialise it.
    if (dx != 0 || dy != 0) {
        if (out) {
            FixedMatrix m;
            MtxSetTranslate(m, dx, dy);
            // The matrix is copied byte by byte into the plug-in's type; this stops the build if
            // the two sizes ever differ.
            static_assert(sizeof m == sizeof *out);
            std::memcpy(out, &m, sizeof m);
        }
        OPtr<AssocCmd> move = MovePageCmd(document, nullptr, page, dx, dy, moveElements, nullptr);
        // A null command counts as nothing to do and not as a failure; the same holds for the
        // modify command below.
        if (move && !CbkRequireOpenCommand(move.get()))
            return PEX_E_FAILED;
    }
    // Cloned only after the move has run. The clone replaces kind, size and bleed and leaves the
    // position tags alone, since the position is the move's business.
    OPtr<Object> changed(page->Clone());
    PutTagInt(changed.get(), tag::kPageKind, 0);
    PutTagInt(changed.get(), tag::kPageWidth, r.x1 - r.x0);
    PutTagInt(changed.get(), tag::kPageHeight, r.y1 - r.y0);
    PutTagInt(changed.get(), tag::kPageBleed, info->bleed);
    OPtr<AssocCmd> modify = ModifyPageCmd(document, nullptr, page, changed.get(), false);
    if (modify && !CbkRequireOpenCommand(modify.get()))
        return PEX_E_FAILED;
    return kOk;
}

int32_t SetPageRectSlot(::IPexIwCallback*, int32_t index, const ::PexPageInfo* info, int32_t moveElements) {
    try {
        // The older interface knows only 1 and 0, so a bad argument and a failed operation look
        // the same to its callers.
        return SetPageRect(index, info, moveElements != 0, nullptr) == kOk ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

PexResult SetPageRectWithOffsetSlot(::IPexIw90Callback*, int32_t index, const ::PexPageInfo* info,
                                    int32_t moveElements, ::PexFixedMatrix* out) {
    try {
        return SetPageRect(index, info, moveElements != 0, out);
    } catch (...) {
        return PEX_E_FAILED;
    }
}

int32_t DeletePageSlot(::IPexIwCallback*, int32_t index, int32_t withElements) {
    try {
        CbkMaybeFault();
        DocMan* document = CbkGetDocMan("IWIDeletePage");
        MList* pages = document ? document->GetPageList() : nullptr;
        Object* page = PageAt(pages, index);
        // The last remaining page is never deleted; a document keeps at least one.
        if (!page || pages->Count() <= 1)
            return 0;
        OPtr<AssocCmd> command = DeletePageCmd(document, nullptr, page, withElements != 0);
        if (command)
            CbkRequireOpenCommand(command.get());
    } catch (...) {
    }
    return 0;
}

// --- Guides

struct PageGuides {
    DocMan* document = nullptr;
    Object* page = nullptr;
    // The page's list of guide positions. It exists beside the figures in the container, and
    // adding or deleting a guide has to change both.
    Guides* guides = nullptr;
    // The page's guide group, parent of the figures that represent the guides.
    Element* container = nullptr;
    FixedRect rect{};
};

// Collects what the guide slots need about a page of the document. It fills the record step by
// step, so after a false result some fields may be set and none should be used.
bool FindPageGuides(int32_t index, PageGuides* out) {
    out->document = CbkGetDocMan("IWIAddGuide");
    if (!out->document)
        return false;
    out->page = PageAt(out->document->GetPageList(), index);
    if (!out->page)
        return false;
    out->guides = ObjectCast<Guides>(PageGetGuides(out->page));
    out->container = ObjectCast<Element>(PageGetGuideGroup(out->page));
    out->rect = PageGetRect(out->page);
    return out->guides && out->container;
}

// The absolute position of a guide, false when it lies off the page.
bool AbsolutePosition(const PageGuides& g, bool vertical, Fixed position, Fixed* out) {
    // Plug-ins count from the page's left or lower edge. For a page from x 1000 to 1612, position
    // 100 becomes 1100, while 700 becomes 1700 and is refused. The sum is formed in 64 bits so
    // that an extreme position cannot wrap round into the page.
    const int64_t absolute = int64_t(position) + (vertical ? g.rect.x0 : g.rect.y0);
    const int64_t low = vertical ? g.rect.x0 : g.rect.y0, high = vertical ? g.rect.x1 : g.rect.y1;
    // Both edges belong to the page. Because the value lies between two Fixed edges, the cast back
    // loses nothing.
    if (absolute < low || absolute > high)
        return false;
    *out = Fixed(absolute);
    return true;
}

// The figure of the container that is a guide of that orientation at the
// position (exactly), or the n-th of that orientation when n >= 0.
Element* GuideFigure(Element* container, bool vertical, Fixed position, int32_t n) {
    int32_t seen = 0;
    for (int32_t i = 0; i < CountGuides(container); ++i) {
        Element* figure = FindNthGuide(container, i);
        if (!figure)
            continue;
        // Starts at a value that matches neither orientation; 0 stands for vertical and 1 for
        // horizontal.
        int32_t type = -1;
        Fixed at = 0;
        GetGuideInfo(figure, nullptr, &at, nullptr, &type);
        if (type != (vertical ? 0 : 1))
            continue;
        // The counter advances only for figures of the wanted orientation. With vertical,
        // horizontal, vertical and n = 1, the first compares 0 and raises the counter, the second
        // is skipped above, and the third compares 1 and is returned.
        if (n >= 0 ? seen++ == n : at == position)
            return figure;
    }
    return nullptr;
}

// Adds a guide in two forms under the plug-in's edit command: a figure in the page's guide group
// and a position in its Guides list.
int32_t AddGuideSlot(::IPexIwCallback*, int32_t pageIndex, int32_t vertical, int32_t position) {
    try {
        CbkMaybeFault();
        PageGuides g;
        Fixed at = 0;
        if (!FindPageGuides(pageIndex, &g) || !AbsolutePosition(g, vertical != 0, position, &at))
            return 0;
        // Called without a command, this only demands that the plug-in has one open; the changes
        // are then recorded in the edit command fetched next.
        if (!CbkRequireOpenCommand(nullptr))
            return 0;
        AssocCmd* edit = GetCbkState().editCommand.get();
        if (!edit)
            return 0;
        // The orientation is expressed by which coordinate is given: a vertical guide passes x and
        // kGuideNone for y, a horizontal one the reverse.
        OPtr<Element> figure(NewGuideFigure(nullptr, g.rect, vertical ? at : kGuideNone, vertical ? kGuideNone : at,
                                            16 * kFixedOne));
        figure->SetParent(g.container);
        edit->Associate(nullptr, figure.get());
        g.guides->AddGuideCmd(edit, at, vertical != 0);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Counterpart of AddGuideSlot that removes the list entry and the figure independently, so a guide
// present in only one form is cleared as well. The result is 1 even if neither was found.
int32_t DeleteGuideSlot(::IPexIwCallback* self, int32_t pageIndex, int32_t vertical, int32_t position) {
    try {
        CbkMaybeFault();
        PageGuides g;
        Fixed at = 0;
        if (!FindPageGuides(pageIndex, &g) || !AbsolutePosition(g, vertical != 0, position, &at))
            return 0;
        if (!CbkRequireOpenCommand(nullptr))
            return 0;
        AssocCmd* edit = GetCbkState().editCommand.get();
        if (!edit)
            return 0;
        if (g.guides->FindGuide(at, vertical != 0) >= 0)
            g.guides->RemoveGuideCmd(edit, at, vertical != 0);
        // The figure is deleted through the plug-in interface's own slot, which expects a handle,
        // so one is obtained for it first.
        if (Element* figure = GuideFigure(g.container, vertical != 0, at, -1))
            self->vtbl->IWICmdDeleteElem(self, reinterpret_cast<::ElemHandle>(GetElemHandle(figure, true)));
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t GetGuideSlot(::IPexIwCallback*, int32_t pageIndex, int32_t vertical, int32_t n, int32_t* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        PageGuides g;
        if (!out || n < 0 || !FindPageGuides(pageIndex, &g))
            return 0;
        // With n given, the position argument is ignored; n counts within one orientation, from 0.
        Element* figure = GuideFigure(g.container, vertical != 0, 0, n);
        if (!figure)
            return 0;
        Fixed at = 0;
        // The figure holds an absolute position; subtracting the page edge reverses
        // AbsolutePosition, so 1100 on a page starting at 1000 is reported as 100.
        GetGuideInfo(figure, nullptr, &at, nullptr, nullptr);
        *out = at - (vertical ? g.rect.x0 : g.rect.y0);
        return 1;
    });
}

int32_t CmdElemToGuideSlot(::IPexIwCallback*, ::ElemHandle h) {
    try {
        CbkMaybeFault();
        DocMan* document = CbkGetDocMan("IWICmdElemToGuide");
        if (!document || !CbkRequireOpenCommand(nullptr))
            return 0;
        auto* element =
            ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWICmdElemToGuide", kCbkRead));
        if (!element)
            return 0;
        // The conversion works on a list of elements, so the single element is wrapped in one.
        OPtr<MList> list(NewMList());
        list->Append(element);
        OPtr<AssocCmd> command = MakeGuidesFromElements(document, nullptr, list.get());
        return command && CbkRequireOpenCommand(command.get()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t CmdGuideToElemSlot(::IPexIwCallback*, ::ElemHandle h) {
    try {
        CbkMaybeFault();
        bool inDocument = false;
        auto* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWICmdGuideToElem", kCbkRead, &inDocument));
        // The element must belong to the document, not merely resolve to one, because the
        // conversion runs as a document command.
        if (!element || !inDocument)
            return 0;
        Element* group = nullptr;
        Object* page = nullptr;
        // Accepts only an element that is found to be a guide of some page; for anything else the
        // call ends without a change.
        if (!FindPageOfGuide(element, &group, &page) || !page)
            return 0;
        DocMan* document = CbkGetDocMan("IWICmdGuideToElem");
        if (!document)
            return 0;
        OPtr<AssocCmd> command = MakeElementsFromGuides(document, element, nullptr);
        return command && CbkRequireOpenCommand(command.get()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace callbacklayers_detail

// Enters the layer, page and guide functions into the plug-in table and leaves its other slots as
// they are.
void FillLayerSlots(IPexIwCallbackVtbl& t) {
    using namespace callbacklayers_detail;
    t.IWIGetCurrentLayer = GetCurrentLayerSlot;
    t.IWIGetLayerCount = GetLayerCountSlot;
    t.IWINewLayer = NewLayerSlot;
    t.IWISetCurrentLayer = SetCurrentLayerSlot;
    t.IWIGetLayerFlags = GetLayerFlagsSlot;
    t.IWISetLayerFlags = SetLayerFlagsSlot;
    t.IWIGetLayerName = GetLayerNameSlot;
    t.IWIGetPageCount = GetPageCountSlot;
    t.IWIGetCurrentPage = GetCurrentPageSlot;
    t.IWIGetPageRect = GetPageRectSlot;
    t.IWINewPage = NewPageSlot;
    t.IWISetPageRect = SetPageRectSlot;
    t.IWIDeletePage = DeletePageSlot;
    t.IWIAddGuide = AddGuideSlot;
    t.IWIDeleteGuide = DeleteGuideSlot;
    t.IWIGetGuide = GetGuideSlot;
    t.IWICmdElemToGuide = CmdElemToGuideSlot;
    t.IWICmdGuideToElem = CmdGuideToElemSlot;
}

// The 9.0 table gets only the variant that reports the offset; it shares SetPageRect with the
// older slot, so both follow the same rules.
void FillIw90LayerSlots(IPexIw90CallbackVtbl& t) {
    t.IWISetPageRectWithOffset = callbacklayers_detail::SetPageRectWithOffsetSlot;
}

}  // namespace iw
