#pragma once
// PasteBdAide (class 304): the clipboard manager's aide, the part of the
// clipboard that talks to the desktop clipboard.
//
// Copy: an ordinary copy takes the clipboard, promises the formats of
// "PBPrefWriteFormat" whose on-exit preferences are Yes (text formats only
// when text is selected) and the private marker "_Inkwright10Private_",
// and holds the contents and their document; every promise is rendered
// from the held contents when another program asks (Render). A Copy
// Special ("DoingCopyPasteSpecial" Yes) renders the listed types at once,
// with the colour conversion and Photoshop choices of the dialog, and
// offers no marker.
//
// Paste: while the marker is ours, a paste takes the manager's contents;
// otherwise the first type of the read order (or of a Paste Special list)
// whose format waits and whose on-read preference is Yes is read through
// the registered readers. Nothing readable: error 14, clipboard closed.
//
// Preferences changed for a copy or a rendering are put back by scope
// guards, so a failure never leaves them changed.

#include <cstdint>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Shell/ClipboardOwner.h"

namespace iw {

class DocMan;
class MList;
class MName;
class PCStream;

// Error of a paste that found nothing to read.
inline constexpr int32_t kErrNothingToPaste = 14;
// The largest rendering put on the clipboard (the writers' bytes plus the
// block's padding).
inline constexpr uint64_t kMaxClipboardBlockBytes = uint64_t(1) << 31;

class PasteBdAide : public VeltoAide, public PasteBdTransfer, public ClipboardRenderer {
    IW_OBJECT_CLASS(PasteBdAide, classid::kPasteBdAide)
public:
    PasteBdAide() = default;
    ~PasteBdAide() override;

    // Runs the base, sets use-memory, clears the last format, the
    // native-chosen flag and both held objects, then registers the formats.
    VeltoAide* InitAide(int32_t classId) override;

    void WriteTransfer(MList* types, Object* selection, DocMan* document) override;
    void ReadTransfer(MList* types) override;
    bool CanReadTransfer(bool preferredOnly) override;
    void ForgetDocument(DocMan* document) override;
    using VeltoAide::CanReadTransfer;
    using VeltoAide::ReadTransfer;
    using VeltoAide::WriteTransfer;

    // The entry for a render request (format, false) and for the quit-time
    // conversion (0, true), which opens and empties the clipboard itself;
    // a failure there leaves an empty clipboard.
    void Render(uint32_t format, bool all) override;
    // Renders one format, or every format the on-exit preferences admit.
    void RenderFormat(uint32_t format, bool all);

    bool NativeChosen() const { return nativeChosen_; }
    bool TextOffered() const { return textOffered_; }
    bool UseMemory() const { return useMemory_ != 0; }
    uint32_t LastFormat() const { return lastFormat_; }
    Object* HeldContents() const { return heldContents_.get(); }
    DocMan* HeldDocument() const;

private:
    PasteBd* Board() const;
    // The private marker is on the clipboard: the held contents are current.
    bool HoldsCurrentContents() const;
    // Puts a rendering on the clipboard under the format; empty data puts
    // nothing.
    void Put(uint32_t format, std::vector<uint8_t> data);
    void RenderPicture(uint32_t format);
    void RenderTyped(uint32_t format, MName* type);
    void ConvertClipboardData(MName* type, uint32_t format);

    bool nativeChosen_ = false;
    bool textOffered_ = false;
    OPtr<Object> heldContents_;
    DocMan* heldDocument_ = nullptr;  // not retained: documents are closed by their owners; forgotten then
    uint32_t lastFormat_ = 0;
    int32_t useMemory_ = 1;
    // The last copy took the desktop clipboard (a frame window existed);
    // without one the contents live in memory only and a paste takes them.
    bool onDesktop_ = false;
};

// The manager's contents written in the data type as a clipboard block:
// the writers' n bytes in a zero-filled block of n - n % 32 + 64 bytes
// (a zero byte thus follows text, EPS and Photoshop 4 RGB data). Empty when
// the writers wrote nothing or (but for "DataTypeIPTC") set the failure
// flag; errors are passed on only during the quit-time conversion. -108
// for a block larger than kMaxClipboardBlockBytes.
std::vector<uint8_t> RenderDataTypeToGlobal(PasteBd* board, MName* dataType);
// The size of the block for n written bytes (computed in 64 bits).
uint64_t ClipboardBlockSize(uint64_t written);

// A memory stream open for writing, its block given back when it goes: the
// writers render into it and the caller copies out what they wrote.
class ScratchWriteStream {
public:
    ScratchWriteStream();
    ~ScratchWriteStream();
    ScratchWriteStream(const ScratchWriteStream&) = delete;
    ScratchWriteStream& operator=(const ScratchWriteStream&) = delete;
    PCStream* get() const { return stream_.get(); }
    PCStream* operator->() const { return stream_.get(); }

private:
    OPtr<PCStream> stream_;
};

// Whether some registered writer of the type writes it and accepts the
// document's selection.
bool AnyWriterAccepts(MName* dataType, DocMan* document);

// The clipboard aide that last took the clipboard, as PasteBdAide; null
// when none did.
PasteBdAide* GetPasteBdAide();

// Whether the clipboard is rendering all its formats (the quit-time
// conversion): renderers pass their errors on only then.
bool ClipboardRendersAllFormats();

}  // namespace iw
