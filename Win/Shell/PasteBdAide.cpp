/*
 * Puts a copied selection on the Windows clipboard and reads clipboard data back into the
 * program's paste board. A copy goes through WriteTransfer, which holds the contents and document
 * and either promises formats or, for a special copy, renders them at once. Render later fills the
 * promises through RenderFormat, with typed formats going on through RenderTyped and
 * RenderDataTypeToGlobal to Put. A paste goes through ReadTransfer, which uses the contents in
 * memory while they are current and otherwise tries the listed types through ConvertClipboardData.
 * The runtime state carries the render-all flag, which decides whether a failed rendering is
 * swallowed or passed up.
 */
#include "Win/Shell/PasteBdAide.h"
#include "Win/Shell/ClipPng.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/IwApp.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PasteBdAide);

namespace pastebdaide_detail {

// Whether the document's selection holds text: a text container, a text
// block or a text on a path among the selected elements.
bool SelectionHasText(DocMan* document) {
    // A null document leaves the selection null, and the loop condition then ends at once with
    // false.
    List* selection = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        if (Object* e = selection->At(i);
            e && (e->IsKindOf(classid::kTextFormatter) || e->IsKindOf(classid::kTextInPath)))
            return true;
    return false;
}
// Items of list 20155.
constexpr int32_t kRtfItem = 1, kEpsItem = 2, kNativeItem = 3, kIllustratorItem = 4, kPngItem = 8, kKvx3Item = 10,
                  kKvx4Item = 11;
// Items of list 20120.
constexpr int32_t kDataTypeList = 20120, kMetafileType = 1, kBitmapType = 2, kDibType = 3, kEpsPreviewType = 4,
                  kEnhMetafileType = 7;

// Shared by nested renderings, so it is changed through RenderScope, which restores the outer
// values.
struct ClipboardProcessState : RuntimeState {
    bool renderAll = false;
    bool renderingBusy = false;
};
ClipboardProcessState& Process() {
    return Runtime::Get().State<ClipboardProcessState>();
}

// Names are interned, so the rest of the code compares types by pointer instead of by text.
MName* Type(const char* name) {
    return MNameIntern(name);
}
// Gives null when the list has no text for the item. RenderTyped accepts that null and renders
// nothing.
MName* ListType(int32_t item) {
    const std::string name = LoadListString(kDataTypeList, item);
    return name.empty() ? nullptr : MNameIntern(name);
}

// Returns 0 when there is no current aide or its window no longer exists. Callers take 0 to mean
// that there is no desktop clipboard to open.
plat::WindowId FrameWindow() {
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    return frame && plat::isWindow(frame) ? frame : 0;
}

Object* AppValue(const char* key) {
    BlackBoard* board = GetAppBoard();
    return board ? board->Lookup(MNameIntern(key)) : nullptr;
}

// Accepts either the shared yes object, matched by pointer, or a string that reads as yes. Null
// counts as no.
bool IsYesValue(Object* value) {
    return value && (value == SharedYes() || MStringIsYes(ObjectCast<MString>(value)));
}

bool DoingSpecial() {
    return IsYesValue(AppValue("DoingCopyPasteSpecial"));
}

// The text of a board value: a string's text, a name's text, else empty.
std::string ValueText(Object* value) {
    if (auto* text = ObjectCast<MString>(value))
        return text->GetString();
    return ObjectNameText(value);
}

// Sets preferences for a scope and puts the old texts back at its end,
// whatever the way out.
class PrefsScope {
public:
    PrefsScope() = default;
    PrefsScope(const PrefsScope&) = delete;
    PrefsScope& operator=(const PrefsScope&) = delete;
    // Restores in reverse order so that a name set twice ends at its first value. With A changed
    // to B and then to C, the saved texts are A and B; B is written back first and A last.
    ~PrefsScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetPrefByName(it->first, it->second);
    }
    // A preference that has no value is saved as empty text, so the scope's end writes empty text
    // for it.
    void Save(const char* name) {
        MString* old = GetPrefValue(name);
        saved_.emplace_back(name, old ? old->GetString() : std::string());
    }
    void Set(const char* name, std::string_view text) {
        Save(name);
        SetPrefByName(name, text);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::string PrefText(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// The rendering-busy flag and the render-all flag for one rendering; the
// old values come back at its end, so nested renderings keep the outer
// one's.
class RenderScope {
public:
    // The members copy the old flags before the body overwrites them, which is what makes nesting
    // work.
    explicit RenderScope(bool all) : busy_(Process().renderingBusy), all_(Process().renderAll) {
        Process().renderingBusy = true;
        Process().renderAll = all;
    }
    ~RenderScope() {
        Process().renderingBusy = busy_;
        Process().renderAll = all_;
    }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    bool busy_, all_;
};

// Keeps the clipboard open for a scope (when it opened it).
class OpenClipboard {
public:
    // Opening can fail, for instance while another window has the clipboard open, so callers must
    // test IsOpen before they use it.
    explicit OpenClipboard(plat::WindowId window) : open_(plat::openClipboard(window)) {}
    ~OpenClipboard() {
        if (open_)
            plat::closeClipboard();
    }
    OpenClipboard(const OpenClipboard&) = delete;
    OpenClipboard& operator=(const OpenClipboard&) = delete;
    bool IsOpen() const { return open_; }
    // Clears open_ so that the destructor does not close the clipboard a second time.
    void Close() {
        if (open_)
            plat::closeClipboard();
        open_ = false;
    }

private:
    bool open_;
};

// Set by WriteTransfer once the clipboard is taken, and cleared by the aide's destructor so that
// the pointer cannot outlive it.
struct OwnerState : RuntimeState {
    PasteBdAide* aide = nullptr;  // not owned: the manager owns its aide
};

}  // namespace pastebdaide_detail


// Lets code outside this file ask whether the rendering under way is the one that renders all
// formats.
bool ClipboardRendersAllFormats() {
    return pastebdaide_detail::Process().renderAll;
}

// Rounds down to a multiple of 32 and adds 64, so 33 to 64 spare bytes always follow the data. For
// example, 100 gives 96 + 64 = 160, and 32 gives 96.
uint64_t ClipboardBlockSize(uint64_t written) {
    using namespace pastebdaide_detail;
    return written - written % 32 + 64;
}

ScratchWriteStream::ScratchWriteStream() : stream_(NewPCStream(nullptr)) { stream_->Open(kStreamWrite); }

// The handle is fetched before Close and disposed after it. The block dies with this object, so
// bytes needed later must be copied out first.
ScratchWriteStream::~ScratchWriteStream() {
    Handle block = stream_->GetHandle();
    stream_->Close();
    if (block)
        HandleDispose(block);
}

// Has the board write the type into a scratch stream and returns a padded copy of the bytes. An
// empty result means there was nothing to write or the writing failed; during a render-all the
// failure is thrown on instead.
std::vector<uint8_t> RenderDataTypeToGlobal(PasteBd* board, MName* dataType) {
    using namespace pastebdaide_detail;
    if (!board || !dataType)
        return {};
    try {
        ScratchWriteStream stream;
        // The flag is shared state, so it is cleared first; otherwise a failure left by an earlier
        // write would be blamed on this one.
        GetClipboardWriteState().writerFailed = false;
        board->WriteContents(dataType, stream.get());
        // For DataTypeIPTC the failure flag is ignored and whatever was written is used.
        if (GetClipboardWriteState().writerFailed && dataType != MNameIntern("DataTypeIPTC"))
            Raise(0);
        // A negative size is treated as 0, which keeps the unsigned conversion from turning it
        // into a huge length.
        const auto written = static_cast<uint64_t>(std::max<int32_t>(0, stream->GetSize()));
        if (written == 0)
            return {};
        const uint64_t size = ClipboardBlockSize(written);
        // The limit is tested on the padded size, before the output buffer is allocated.
        if (size > kMaxClipboardBlockBytes)
            Raise(err::kMemory);
        Handle block = stream->GetHandle();
        const auto* bytes = block ? static_cast<const uint8_t*>(HandleDeref(block)) : nullptr;
        if (!bytes)
            Raise(0);
        // The buffer starts zero-filled, so the spare bytes after the data are zeros. Text
        // therefore ends in a zero, as CF_TEXT requires.
        std::vector<uint8_t> out(static_cast<size_t>(size), 0);
        std::memcpy(out.data(), bytes, static_cast<size_t>(written));
        return out;
    } catch (const ExceptionRec&) {
        // During a render-all the exception must reach Render, which then gives up the whole
        // conversion. For a single format an empty result is enough, because Put drops it.
        if (Process().renderAll)
            throw;
        return {};
    }
}

// One willing writer is enough: the search stops at the first built format whose writer can write
// the document. A null type or a type without writers gives false.
bool AnyWriterAccepts(MName* dataType, DocMan* document) {
    using namespace pastebdaide_detail;
    MList* writers = dataType ? WritersFor(dataType) : nullptr;
    for (int32_t i = 0; writers && i < writers->Count(); ++i)
        if (auto* writer = dynamic_cast<Writer*>(writers->At(i)); writer && writer->IsFormatBuilt())
            if (writer->CanWrite(document))
                return true;
    return false;
}

PasteBdAide* GetPasteBdAide() {
    using namespace pastebdaide_detail;
    // Null until an aide has taken the clipboard in WriteTransfer, and null again once that aide
    // is destroyed.
    return Runtime::Get().State<OwnerState>().aide;
}

// Both shared pointers are cleared only if they still point here, so destroying an old aide does
// not unhook a newer one that has taken over.
PasteBdAide::~PasteBdAide() {
    using namespace pastebdaide_detail;
    if (GetClipboardOwner() == this)
        SetClipboardOwner(nullptr);
    if (auto* state = Runtime::Get().StateIfPresent<OwnerState>(); state && state->aide == this)
        state->aide = nullptr;
}

VeltoAide* PasteBdAide::InitAide(int32_t classId) {
    using namespace pastebdaide_detail;
    VeltoAide::InitAide(classId);
    useMemory_ = 1;
    lastFormat_ = 0;
    nativeChosen_ = false;
    heldContents_.reset();
    heldDocument_ = nullptr;
    RegisterClipFormats();
    return this;
}

// The private format is the marker that WriteTransfer offers last. It disappears when the
// clipboard is emptied, so its presence shows that the held contents still match the clipboard.
bool PasteBdAide::HoldsCurrentContents() const {
    return plat::isClipboardFormatAvailable(PrivateClipFormat());
}

PasteBd* PasteBdAide::Board() const {
    using namespace pastebdaide_detail;
    return ObjectCast<PasteBd>(GetManager());
}

DocMan* PasteBdAide::HeldDocument() const {
    using namespace pastebdaide_detail;
    return heldDocument_;
}

// Promised formats may be rendered long after the copy, and heldDocument_ is a plain pointer. This
// must be called before the document goes away; later renderings then get a null document. A call
// for another document changes nothing.
void PasteBdAide::ForgetDocument(DocMan* document) {
    if (heldDocument_ == document)
        heldDocument_ = nullptr;
}

// Takes the clipboard and holds on to what was copied. An ordinary copy promises formats without
// data, and Render supplies them on request; a special copy renders the given types immediately.
void PasteBdAide::WriteTransfer(MList* types, Object*, DocMan* document) {
    using namespace pastebdaide_detail;
    const plat::WindowId frame = FrameWindow();
    onDesktop_ = frame != 0;
    // Lives outside the try so that the clipboard stays open for all the offers and is closed on
    // each way out, early returns included. Without a frame window it stays empty and the contents
    // are held in memory only.
    std::optional<OpenClipboard> open;
    if (frame) {
        open.emplace(frame);
        // Returning here, or when emptying fails, leaves the previously held contents, document
        // and owner as they were.
        if (!open->IsOpen())
            return;
        if (!plat::emptyClipboard())
            return;
    }
    try {
        SetClipboardOwner(this);
        Runtime::Get().State<OwnerState>().aide = this;
        heldDocument_ = document;
        textOffered_ = false;
        nativeChosen_ = true;
        lastFormat_ = RegisteredClipFormat(kNativeItem);
        PasteBd* board = Board();
        heldContents_ = OPtr<Object>(board ? board->GetContents(false, nullptr) : nullptr);
        if (document)
            if (auto* links = dynamic_cast<VeltoManager*>(document->GetValue("LinkManager")))
                links->GetAide();
        const bool text = SelectionHasText(document);
        if (DoingSpecial()) {
            // Must be set before the Render calls below, because RenderFormat skips RTF and plain
            // text while textOffered_ is false.
            textOffered_ = text;
            PrefsScope prefs;
            // RenderFormat copies this preference into EPSColorConversionType, which is how the
            // special copy's colour choice reaches the renderings.
            prefs.Set("DragColorConversionType", ValueText(AppValue("CopySpecialColorConversion")));
            const int32_t photoshop = std::atoi(ValueText(AppValue("CopySpecialPhotoshop4")).c_str());
            // These two preferences pick the type rendered for the Illustrator format. A value of
            // 3 turns Photoshop3Paste off and Photoshop4RGBPaste on, giving DataTypePhotoshop4RGB;
            // 0 leaves Photoshop3Paste on, giving DataTypeAICB.
            prefs.Set("Photoshop4RGBPaste", photoshop == 3 || photoshop == 4 ? "Yes" : "No");
            prefs.Set("Photoshop3Paste", photoshop == 3 ? "No" : "Yes");
            // The clipboard is already open here, and Render with all false relies on that, since
            // it does not open it itself. Types that map to no format are skipped.
            for (int32_t i = 0; types && i < types->Count(); ++i)
                if (const uint32_t format = TransferClipFormat(ObjectCast<MName>(types->At(i))))
                    Render(format, false);
            return;
        }
        // The list's order is the order of the offers, and Windows enumerates formats in the order
        // they were placed, so earlier entries are met first by readers.
        auto* order = ObjectCast<MList>(AppValue("PBPrefWriteFormat"));
        for (int32_t i = 0; order && i < order->Count(); ++i) {
            auto* type = ObjectCast<MName>(order->At(i));
            if (!type)
                continue;
            // One EPS entry can lead to two offers, the EPS format and the Illustrator format,
            // each under its own preference.
            if (type == Type("DataTypeEPS")) {
                if (GetPrefBool("OnExitConvertToEPS"))
                    plat::setClipboardDelayed(RegisteredClipFormat(kEpsItem));
                if (const uint32_t ai = RegisteredClipFormat(kIllustratorItem); ai && ExitConvertEnabled(ai))
                    plat::setClipboardDelayed(ai);
                continue;
            }
            const uint32_t format = DataTypeToClipFormat(type);
            if (type == Type("DataTypeASCII") || type == Type("DataTypeRTF")) {
                // Text is promised only if the selection holds some at copy time. textOffered_
                // records the answer because the selection may have changed by the time the
                // promise is rendered.
                if (text && format && ExitConvertEnabled(format)) {
                    plat::setClipboardDelayed(format);
                    textOffered_ = true;
                }
                continue;
            }
            if (format && ExitConvertEnabled(format))
                plat::setClipboardDelayed(format);
        }
        // True colour only: there is no palette to put on the clipboard.
        plat::setClipboardDelayed(PrivateClipFormat());
    } catch (const ExceptionRec&) {
        // Offering fails quietly; the clipboard is closed on the way out.
    }
}

void PasteBdAide::Put(uint32_t format, std::vector<uint8_t> data) {
    using namespace pastebdaide_detail;
    // Format 0 stands for a format that is not registered, and empty data for a rendering that
    // failed or had nothing to write. Neither is put on the clipboard.
    if (format == 0 || data.empty())
        return;
    plat::setClipboardData(format, std::move(data));
}

// Unlike the typed formats, these pictures do not pass through Put; the renderers are called for
// their effect and their results are not used here.
void PasteBdAide::RenderPicture(uint32_t format) {
    using namespace pastebdaide_detail;
    Object* contents = heldContents_.get();
    DocMan* document = HeldDocument();
    switch (format) {
        case plat::CF_ENHMETAFILE:
        case plat::CF_METAFILEPICT:
            // Put on the clipboard by the renderer: a clipboard metafile
            // never carries the document.
            RenderMetafile(contents, document, format == plat::CF_ENHMETAFILE, true);
            break;
        case plat::CF_BITMAP:
            RenderBitmap(contents, document, 0, nullptr, false, true);
            break;
        case plat::CF_DIB:
            RenderToDIB(contents, document, 0, 0, nullptr, false, false, true);
            break;
        default:
            break;
    }
}

void PasteBdAide::RenderTyped(uint32_t format, MName* type) {
    using namespace pastebdaide_detail;
    // The rendering draws from the held contents, which the manager may
    // since have replaced (a Paste Special takes them aside).
    PasteBd* board = Board();
    if (!board || !type)
        return;
    // The current contents are kept in a local for the swap, so that PutBack can restore them.
    OPtr<Object> current(board->Contents());
    board->SetContents(heldContents_.get());
    // Restores the contents even when the rendering throws, as it may during a render-all. It is
    // declared after current and so is destroyed first, while current is still valid.
    struct PutBack {
        PasteBd* board;
        OPtr<Object>* current;
        ~PutBack() { board->SetContents(current->get()); }
    } putBack{board, &current};
    Put(format, RenderDataTypeToGlobal(board, type));
}

// Renders the one format that matches, or with all set the others too. Each format has its own
// block because the type and the preferences to use differ.
void PasteBdAide::RenderFormat(uint32_t format, bool all) {
    using namespace pastebdaide_detail;
    PrefsScope prefs;
    prefs.Set("EPSColorConversionType", PrefText("DragColorConversionType"));
    // The test for 0 matters because an unregistered format has the value 0: a request for format
    // 0 would otherwise match every unregistered one.
    const auto wants = [&](uint32_t f) { return f != 0 && (format == f || all); };
    for (uint32_t picture : {plat::CF_ENHMETAFILE, plat::CF_METAFILEPICT, plat::CF_BITMAP, plat::CF_DIB})
        if (wants(picture))
            RenderPicture(picture);
    if (const uint32_t png = RegisteredClipFormat(kPngItem); wants(png)) {
        if (ClipboardDrawsPNG(Type("DataTypePNG")))
            Put(png, RenderPNG(heldContents_.get(), HeldDocument()));
        else
            RenderTyped(png, Type("DataTypePNG"));
    }
    if (const uint32_t eps = RegisteredClipFormat(kEpsItem); wants(eps)) {
        // A scope of its own limits this preference to the EPS rendering; the same is done for
        // Illustrator below.
        PrefsScope embed;
        embed.Set("EmbedDocInEps", "No");
        RenderTyped(eps, ListType(kEpsPreviewType));
    }
    if (const uint32_t ai = RegisteredClipFormat(kIllustratorItem); wants(ai)) {
        PrefsScope embed;
        embed.Set("EmbedDocInEps", "No");
        // Photoshop3Paste is tested first and wins when both preferences are on. DataTypeEPS is
        // used only when both are off.
        MName* type = GetPrefBool("Photoshop3Paste")      ? Type("DataTypeAICB")
                      : GetPrefBool("Photoshop4RGBPaste") ? Type("DataTypePhotoshop4RGB")
                                                          : Type("DataTypeEPS");
        RenderTyped(ai, type);
    }
    if (textOffered_) {
        if (const uint32_t rtf = RegisteredClipFormat(kRtfItem); wants(rtf))
            RenderTyped(rtf, Type("DataTypeRTF"));
        if (wants(plat::CF_TEXT))
            RenderTyped(plat::CF_TEXT, Type("DataTypeASCII"));
    }
    // Compared directly instead of through wants, so all alone does not bring in the native
    // format.
    if (const uint32_t native = RegisteredClipFormat(kNativeItem); native && format == native)
        RenderTyped(native, Type("DataTypeIPTC"));
    if (const uint32_t kvx3 = RegisteredClipFormat(kKvx3Item); wants(kvx3))
        RenderTyped(kvx3, Type("DataTypeKVX3"));
    if (const uint32_t kvx4 = RegisteredClipFormat(kKvx4Item); wants(kvx4))
        RenderTyped(kvx4, Type("DataTypeKVX4"));
}

// With all false, renders one promised format into a clipboard that is already open. With all
// true, opens and empties the clipboard and replaces the promises with real data for the formats
// the preferences allow.
void PasteBdAide::Render(uint32_t format, bool all) {
    using namespace pastebdaide_detail;
    // Declared outside the try so that the catch block still sees the renderAll value set for this
    // call.
    RenderScope scope(all);
    CurrentDocContextScope context(HeldDocument());
    lastFormat_ = format;
    const plat::WindowId frame = FrameWindow();
    try {
        if (all) {
            if (!frame)
                return;
            // Windows expects the owner to open the clipboard itself when it renders all formats,
            // but not when it answers a request for one, where the requester has it open.
            OpenClipboard open(frame);
            if (!open.IsOpen())
                return;
            // Also removes the private marker, which is not put back, so HoldsCurrentContents is
            // false from here on.
            plat::emptyClipboard();
            if (GetPrefBool("OnExitConvertToIW"))
                for (auto [item, type] : {std::pair{kNativeItem, "DataTypeIPTC"}, std::pair{kKvx3Item, "DataTypeKVX3"},
                                          std::pair{kKvx4Item, "DataTypeKVX4"}})
                    RenderTyped(RegisteredClipFormat(item), Type(type));
            // RenderFormat is called here, not Render, so renderAll stays true. The first failure
            // is therefore thrown out of this branch and the remaining formats are not attempted.
            for (uint32_t picture : {plat::CF_ENHMETAFILE, plat::CF_METAFILEPICT, plat::CF_BITMAP, plat::CF_DIB})
                if (ExitConvertEnabled(picture))
                    RenderFormat(picture, false);
            if (GetPrefBool("OnExitConvertToPNG"))
                RenderFormat(RegisteredClipFormat(kPngItem), false);
            if (GetPrefBool("OnExitConvertToASCII"))
                RenderFormat(plat::CF_TEXT, false);
            if (GetPrefBool("OnExitConvertToRTF"))
                RenderFormat(RegisteredClipFormat(kRtfItem), false);
            if (GetPrefBool("OnExitConvertToEPS")) {
                RenderFormat(RegisteredClipFormat(kEpsItem), false);
                RenderFormat(RegisteredClipFormat(kIllustratorItem), false);
            }
            return;
        }
        RenderFormat(format, false);
    } catch (const ExceptionRec&) {
        if (!Process().renderAll)
            return;  // one rendering lost: that format reads empty
        Process().renderAll = false;
        // A failed conversion at quit leaves an empty clipboard.
        plat::closeClipboard();
        if (frame && plat::openClipboard(frame)) {
            plat::emptyClipboard();
            plat::closeClipboard();
        }
    }
}

// Tells whether a paste has something to take: first the contents in memory, then a listed type
// that the clipboard offers. Only a match in the list updates lastFormat_ and nativeChosen_.
bool PasteBdAide::CanReadTransfer(bool preferredOnly) {
    using namespace pastebdaide_detail;
    PasteBd* board = Board();
    const uint32_t native = RegisteredClipFormat(kNativeItem);
    if (native && plat::isClipboardFormatAvailable(native) && GetPrefBool("OnReadConvertToIW") && board &&
        board->Contents())
        return true;
    // The held contents are what a paste takes while they are current: the
    // marker is ours, or the copy had no desktop clipboard to take.
    if (board && board->Contents() && (HoldsCurrentContents() || !onDesktop_))
        return true;
    // The two lists differ in strictness: with preferredOnly a format must also have its read
    // preference enabled.
    auto* list = ObjectCast<MList>(AppValue(preferredOnly ? "PBPrefReadFormat" : "PBReadTypes"));
    const std::vector<uint32_t> offered = plat::clipboardFormats();
    // The list's order sets the priority, not the clipboard's: the first listed type that is on
    // offer wins.
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        const uint32_t format = TransferClipFormat(ObjectCast<MName>(list->At(i)));
        if (!format || std::find(offered.begin(), offered.end(), format) == offered.end())
            continue;
        if (preferredOnly && !ReadConvertEnabled(format))
            continue;
        lastFormat_ = format;
        nativeChosen_ = format == native;
        return true;
    }
    return false;
}

// Copies one clipboard format into a memory block and has the board read it as a stream. The
// clipboard must be open. Failures are raised, and ReadTransfer then tries its next type.
void PasteBdAide::ConvertClipboardData(MName* type, uint32_t format) {
    using namespace pastebdaide_detail;
    std::vector<uint8_t> bytes;
    if (type == ListType(kBitmapType) || type == ListType(kDibType)) {
        // True colour: no clipboard palette applies, whatever the on-read
        // preference says.
        plat::Bitmap bitmap;
        if (type == ListType(kBitmapType)) {
            bitmap = plat::clipboardBitmap();
        } else {
            std::vector<uint8_t> dib;
            if (plat::getClipboardData(plat::CF_DIB, dib))
                bitmap = plat::Bitmap::fromPackedDib(dib.data(), dib.size());
        }
        if (bitmap.empty())
            Raise(err::kBadData);
        // Both bitmap kinds end up as a packed DIB, so the reader gets one layout whichever was on
        // the clipboard.
        bytes = BitmapToPackedDIB(bitmap, 0, 0, true);
    } else {
        if (!plat::getClipboardData(format, bytes))
            Raise(err::kBadData);
        // Cuts the text at its first zero, which removes the terminator and any padding. The bytes
        // 41 42 00 00 become 41 42. Text that starts with a zero becomes empty and is refused
        // below.
        if (type == Type("DataTypeASCII"))
            if (auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0}); zero != bytes.end())
                bytes.erase(zero, bytes.end());
    }
    // The upper limit is there because HandleNew takes a signed 32-bit size.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
        Raise(err::kBadData);
    Handle block = HandleNew(static_cast<int32_t>(bytes.size()), false);
    if (!block)
        Raise(err::kMemory);
    // Frees the block even if reading throws. It is declared before the stream, so the stream is
    // destroyed first and never outlives its block.
    struct Freed {
        Handle block;
        ~Freed() { HandleDispose(block); }
    } freed{block};
    std::memcpy(HandleDeref(block), bytes.data(), bytes.size());
    OPtr<PCStream> stream(NewPCStream(block));
    stream->SetNoUnlock();
    // The list's EPS type is used to choose the format, but the board is asked to read it as
    // DataTypeEPS.
    MName* readAs = type == ListType(kEpsPreviewType) ? Type("DataTypeEPS") : type;
    if (PasteBd* board = Board())
        board->ReadData(readAs, stream.get());
    stream->Close();
}

// Leaves the board holding what is to be pasted. Contents in memory are used if they are current;
// otherwise the listed types are tried in turn, and kErrNothingToPaste is raised if none can be
// read.
void PasteBdAide::ReadTransfer(MList* types) {
    using namespace pastebdaide_detail;
    PasteBd* board = Board();
    const bool special = DoingSpecial();
    const bool givenList = types && types->Count() > 0;
    // A caller's list without DataTypeIPTC asks for some other form, so the contents in memory
    // will not do. A list with only DataTypeRTF, for example, goes to the clipboard even when the
    // copy was made here. An empty list counts as none.
    const bool listWithoutNative = givenList && types->IndexOf(Type("DataTypeIPTC")) < 0;
    if (!listWithoutNative && useMemory_ && (HoldsCurrentContents() || !onDesktop_) && board && board->Contents())
        return;
    // The refusal to use memory lasts for one call. After a special paste sets it to 0, the next
    // paste reads the clipboard again, and this line lets later ones use memory.
    useMemory_ = 1;
    // CanReadTransfer stands first so that it runs, and can record lastFormat_, for a special
    // paste too.
    if (CanReadTransfer(true) || special) {
        const plat::WindowId frame = FrameWindow();
        if (!frame)
            Raise(kErrNothingToPaste);
        OpenClipboard open(frame);
        if (!open.IsOpen())
            Raise(kErrNothingToPaste);
        MList* list = givenList ? types : ObjectCast<MList>(AppValue("PBPrefReadFormat"));
        bool read = false;
        for (int32_t i = 0; !read && list && i < list->Count(); ++i) {
            auto* type = ObjectCast<MName>(list->At(i));
            const uint32_t format = TransferClipFormat(type);
            // A special paste ignores the read preferences, since its type was asked for
            // explicitly.
            if (!format || !(special || ReadConvertEnabled(format)))
                continue;
            if (!plat::isClipboardFormatAvailable(format) || !ClipFormatToDataType(format))
                continue;
            try {
                ConvertClipboardData(type, format);
                // Success is judged by the board having contents after the conversion, because
                // ConvertClipboardData returns nothing.
                read = board && board->Contents();
            } catch (const ExceptionRec&) {
                // This format could not be read: the next one is tried.
            }
        }
        // Closed before the result is examined, so the clipboard is already free when the error is
        // raised.
        open.Close();
        if (!read) {
            if (special)
                useMemory_ = 0;
            Raise(kErrNothingToPaste);
        }
    }
    // The board now holds the result of the special paste, not the copied contents, so the next
    // ordinary paste must not take it from memory.
    if (special)
        useMemory_ = 0;
}

}  // namespace iw
