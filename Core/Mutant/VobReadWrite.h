#pragma once
// Format translators as readers and writers of the program: a VobRead runs
// a reading translator into the host's pixel receptor, which places the
// picture as an image in a new document; a VobWrite runs a writing
// translator that pulls the document's pixels from the writer feeder
// (WriterFeeder.h). Both reach the translators through the translation
// services (TranslationServices.h).
//
// Errors: every failure of a read or write reaches the caller as an
// ExceptionRec whose code is the component's mapped by
// MapTranslatorError; a cancel surfaces as code 0. No common pixel format
// raises 4 and leaves no document; a path the services refuse on reading
// raises 14. A path that does not fit the services' 512-byte buffer is
// refused with 14 before any call, never cut.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"
#include "Core/Mutant/PixelReceptor.h"
#include "Core/Mutant/sdk/PexTranslate.h"

namespace iw {

// The host error for a component result (0x80040001 -> -1, memory -> 44,
// paths -> 14, ...; a cancel -> 0; other codes unchanged).
int32_t MapTranslatorError(int32_t code);

class VobRead : public Reader, public VobTransferInfo {
    IW_OBJECT_CLASS(VobRead, classid::kVobRead)
public:
    VobRead() = default;
    ~VobRead() override;
    VobRead(const VobRead&) = delete;
    VobRead& operator=(const VobRead&) = delete;

    // Stores the class id and a reference to the translator description.
    virtual void InitWithTranslator(int32_t classId, IPexTranslatorDesc* translator);
    // Lets the translator go (before its library is unloaded).
    void DropTranslator();

    // Whether the translator takes the file; a failed probe answers false
    // and raises nothing.
    bool CanRead(MFile* file) override;
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
    void AfterRead(Object*, MDirectory*) override {}
    bool WantsFixup() override { return true; }

private:
    OPtr<Object> ReadThroughTranslator(IPexTransSource* source);
};

class VobWrite : public Writer {
    IW_OBJECT_CLASS(VobWrite, classid::kVobWrite)
    IW_CLONEABLE(VobWrite)
public:
    VobWrite() = default;
    ~VobWrite() override;
    VobWrite& operator=(const VobWrite&) = delete;

    // The export options: resolution, oversampling and alpha, through the
    // options runner the shell installs (SetVobOptionsRunner).
    void ShowOptions(Object* argument) override;
    int32_t GetFlags(MName*) override { return 17; }
    bool IsAvailable() override { return true; }
    bool CanWrite(Object*) override { return true; }
    bool WriteSpecial(Object* ignored, MFile* file, Object* document, Object* page) override;
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;

    // The translator's own settings dialog over the window (the record's
    // first word; null: no owner). Errors end it quietly.
    virtual void ShowComponentOptions(const intptr_t* windowRecord);
    virtual void InitWithTranslator(int32_t classId, IPexTranslatorDesc* translator);

    void DropTranslator();
    IPexTranslatorDesc* GetTranslator() const { return translator_; }
    IPexDictionary* GetSettings() const { return settings_; }

protected:
    // A copy shares the description and the settings, each with its own
    // reference.
    VobWrite(const VobWrite& other);

private:
    IPexTranslatorDesc* translator_ = nullptr;
    IPexDictionary* settings_ = nullptr;
};

// New readers and writers of the translator; -108 when memory runs out.
OPtr<VobRead> NewVobRead(IPexTranslatorDesc* translator);
OPtr<VobWrite> NewVobWrite(IPexTranslatorDesc* translator);

// The shell's export options dialog for a VobWrite.
using VobOptionsRunner = void (*)(VobWrite* writer);
void SetVobOptionsRunner(VobOptionsRunner runner);

// The raster formats the host publishes to the components, with the
// four-character codes as 32-bit values (first character in the high
// byte).
struct PublishedImageFormat {
    const char* name;        // "kPexCfFormat_TIFF"
    uint32_t creator;        // 'Zorv'
    uint32_t fileType;       // 'TIFF'
    const char* extensions;  // "*.tif;*.tiff"
    const char* mime;        // "image/tiff"
};
// TIFF, LRG, PNG and BMP, in that order.
std::span<const PublishedImageFormat> PublishedImageFormats();
// The id of a published format (1 to 4, in publication order) once
// registration has run; 0 for any other name or before.
int32_t PublishedImageFormatId(std::string_view formatName);

// Start-up registration. The host's own formats are published first
// (above, and under their names in the clipboard format table). Then each
// translator of the services is made a VobRead (when it reads) and a
// VobWrite (when it writes):
// - a reader of "kPexCfFormat_TIFF", "_XTIFF", "_LRG" or "_PNG" is left
//   out (the host reads these itself); a reader of "kPexCfFormat_BMP" is an
//   extra reader of the program's BMP data type;
// - any other format has the data type "DataType<display name>"
//   (registered when new) with match records for each of its file type
//   codes, each of its second codes and each pattern of its filter text (of
//   its extension list when the filter text has none; cut to 7 characters),
//   described by its display name (the file dialogs add the patterns); the
//   type is entered in the host's translator import types
//   (Core/Db/ReaderRegistry.h);
// - a translator the user switched off in the enable list (category
//   "Import Xtras" or "Export Xtras") adds nothing in that direction;
// - the types read are added to "DragImportTypes", the types written (but
//   "kPexCfFormat_PICT") to "DragExportTypes".
// A translator that cannot be registered (the services' list or the
// translator fails, memory runs out) is left out and the others are still
// registered; the failure is kept under its mapped code (a code mapping to 0
// is none), written to the plug-in log (the debug sink and the standard
// error) once, and the first registration with failures queues one alert
// for the user (a whole message naming the translators).
// Answers how many readers and writers were registered. The ones of an
// earlier call are forgotten first. Every full start of the component host
// calls it, and every stop forgets them, so that no reader or writer
// outlives the library its translator came from.
int32_t RegisterTranslatorReadersWriters();
// What the last registration left out: the translator's place in the
// services' list (-1 for the list itself), its names when it gave them and
// the mapped error code.
struct TranslatorRegistrationFailure {
    int32_t index = -1;
    std::string displayName;
    std::string formatName;
    int32_t code = 0;
};
const std::vector<TranslatorRegistrationFailure>& TranslatorRegistrationFailures();
// The VobWrite registered for the format name ("kPexCfFormat_GIF"), or null.
VobWrite* FindVobWriteByFormat(const std::string& formatName);
// Before the plug-ins stop: the registered readers and writers let their
// translators go and leave the application's lists (a copy still held
// elsewhere reads and writes nothing), the writers found by format are
// forgotten and the drag types registration added leave their lists.
void ForgetTranslatorWriters();

}  // namespace iw
