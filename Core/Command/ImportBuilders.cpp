/*
 * Builds the object that takes the place of a placed graphic and leaves recording it in the
 * document to the caller; the rasterize command at the end runs a command of its own. The three
 * builders make the graphic's document context current, reject an element that is no Import, and
 * then set content, file descriptor and matrix on a clone or a new object. Relinking tries several
 * data types in turn, embedding reads the linked file's bytes into a data object, and unembedding
 * writes the file before it makes its copy. Failures travel as raised error codes. The hook for
 * rasterizing is the state kept between calls, and it lives in the runtime.
 */
#include "Core/Command/ImportBuilders.h"

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/Data.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Props/VeltoManager.h"
#include "import/EPSImport.h"
#include "Core/Db/ReaderRegistry.h"

namespace iw {

namespace import_builders_detail {

// Held by the Runtime rather than in a global, so the hook belongs to one runtime. While it is
// null, RasterizeElements renders the elements itself.
struct ImportBuildersState : RuntimeState {
    RasterizeElementsHook rasterize = nullptr;
};

ImportBuildersState& TheImportBuildersState() {
    return Runtime::Get().State<ImportBuildersState>();
}

// The graphic's document is the current context while the builder runs.
DocumentContext* ContextOf(Element* element) {
    return element ? element->GetDocContext() : nullptr;
}

// The builders call this before they change anything, so a wrong element raises 0 with preferences
// and files untouched.
Import* RequireImport(Element* element) {
    auto* graphic = ObjectCast<Import>(element);
    if (!graphic)
        Raise(0);
    return graphic;
}

// "WeArePlacingFile" on the application board and "CrackPlacedEPS" among
// the preferences hold other values for the duration of a relink; the
// previous ones come back on every path out.
class PlacingValuesScope {
public:
    // Saves each old value before overwriting it. Without an application board that half is
    // skipped, here and in the destructor, and only the preference changes.
    PlacingValuesScope() {
        board_ = GetAppBoard();
        if (board_) {
            key_ = MNameIntern("WeArePlacingFile");
            // The owning pointer keeps the old value alive while the board holds another one. It
            // stays null when the key had no value, and null is then what the destructor puts
            // back.
            placing_ = board_->Lookup(key_);
            board_->Set(key_, SharedYes());
        }
        // The text is copied out because the next statement replaces the preference it came from.
        if (MString* crack = GetPrefValue("CrackPlacedEPS"))
            crack_ = crack->GetString();
        SetPrefByName("CrackPlacedEPS", "No");
    }
    ~PlacingValuesScope() {
        try {
            if (board_)
                board_->Set(key_, placing_.get());
            // An empty crack_ means that the preference was missing or empty; it becomes "Yes" in
            // that case.
            SetPrefByName("CrackPlacedEPS", crack_.empty() ? "Yes" : crack_);
        } catch (const ExceptionRec&) {
            // Restoring values that were there before cannot run out of
            // room; nothing to report from a destructor.
        }
    }
    // A copy would run the restoring destructor a second time, so copying is ruled out.
    PlacingValuesScope(const PlacingValuesScope&) = delete;
    PlacingValuesScope& operator=(const PlacingValuesScope&) = delete;

private:
    BlackBoard* board_ = nullptr;
    MName* key_ = nullptr;
    OPtr<Object> placing_;
    std::string crack_;
};

// The placed graphic a read document holds: the first element of its
// default layer, or its last when the first is a master-page layer
// instance; only an image or a placed EPS counts.
Import* GraphicOfDocument(Object* document) {
    auto* header = ObjectCast<IWDocHeader>(document);
    // A reader may answer a document header, whose block is taken, or the block itself.
    auto* block = header ? ObjectCast<Block>(header->GetBlock()) : ObjectCast<Block>(document);
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    if (!layer || layer->GetCount() == 0)
        return nullptr;
    Element* element = layer->GetElem(0);
    // With three elements of which the first is such an instance, element 2 is taken. If the
    // instance is the only element, the last one is that same instance, and the kind test below
    // turns it into null.
    if (element && element->IsKindOf(classid::kMasterPageLayerInstance))
        element = layer->GetElem(static_cast<int16_t>(layer->GetCount() - 1));
    if (element && (element->IsKindOf(classid::kImageImport) || element->IsKindOf(classid::kEPSImport)))
        return static_cast<Import*>(element);
    return nullptr;
}

// The file's own data type: an application file object knows it; the
// unknown type becomes the default one.
MName* OwnDataType(MFile* file) {
    MName* type = nullptr;
    // A file that is no IWFile leaves type null and so ends up with the default as well.
    if (auto* iwFile = ObjectCast<IWFile>(file))
        iwFile->AccessDataType(&type, true);
    if (!type || type == UnknownDataType())
        type = DataTypeTIFF();
    return type;
}

// A read that fails with -108 is remembered; any other failure only means
// the file is not of that type.
OPtr<Object> TryRead(MName* type, MFile* file, bool* outOfMemory) {
    try {
        return ReadFileAsType(type, file);
    } catch (const ExceptionRec& error) {
        if (error.code() == err::kMemory)
            *outOfMemory = true;
    }
    return {};
}

// The matrix that puts the content origin of a graphic whose content
// rectangle starts at `to` where the content origin `from` lies under m.
FixedMatrix MatrixKeepingOrigin(const FixedMatrix& m, FixedPoint from, FixedPoint to) {
    const FixedPoint wanted = MtxTransformPoint(m, from.x, from.y);
    const FixedPoint now = MtxTransformPoint(m, to.x, to.y);
    FixedMatrix out = m;
    MtxSetValues(out, m.a, m.b, m.c, m.d, m.tx + (wanted.x - now.x), m.ty + (wanted.y - now.y));
    return out;
}

// The removal matters because the target can be a clone of another graphic: without it the clone
// could go on showing a preview that does not belong to its new content.
void TakePreviewAttribute(Import* target, Import* source) {
    MName* key = PropKey(Key::kImportPreview);
    if (Object* preview = source->GetAttr(key))
        target->SetAttr(key, preview);
    else
        target->RemoveAttr(key);
}

// Without a block the current document's block is used; if there is no current document either,
// the answer is null.
Object* BlackOf(Block* block) {
    if (!block)
        if (DocMan* current = GetCurrentDocMan())
            block = current->AccessBlock();
    return block ? block->GetBlack() : nullptr;
}

}  // namespace import_builders_detail

OPtr<Object> ReadFileAsType(MName* dataType, MFile* file) {
    return FindReaderForFile(classid::kReader, dataType, file, true);
}

// Reads the new file into a document of its own, takes the graphic out of it, and carries that
// graphic's content over to an object with the old one's parent and place. The read document is
// held until the end because graphic points into it.
OPtr<Import> RelinkImport(Element* old, FileDescriptor* descriptor, Block* block) {
    using namespace import_builders_detail;
    CurrentDocContextScope context(ContextOf(old));
    Import* previous = RequireImport(old);
    // Declared after the context scope, so it is destroyed first: the old values come back while
    // the graphic's document is still the current context.
    PlacingValuesScope placing;
    MFile* file = descriptor ? descriptor->GetFile() : nullptr;
    if (!file && descriptor && descriptor->GetPath()) {
        OPtr<MFile> made(NewMFile(descriptor->GetPath()->GetString(), nullptr));
        // The made pointer ends with this block while file is used further down, so it is the
        // descriptor that has to keep the file object.
        descriptor->SetFile(made.get());
        file = made.get();
    }
    bool outOfMemory = false;
    OPtr<Object> document;
    if (file) {
        document = TryRead(DataTypeEPS(), file, &outOfMemory);
        if (!document)
            document = TryRead(DataTypeTIFF(), file, &outOfMemory);
        if (!document)
            document = TryRead(OwnDataType(file), file, &outOfMemory);
    }
    Import* graphic = document ? GraphicOfDocument(document.get()) : nullptr;
    if (!graphic) {
        // Memory failure takes precedence over the warning, since the file may well hold a graphic
        // that could not be read. The flag counts only here; when a later type succeeded and gave
        // a graphic, it is ignored.
        if (outOfMemory)
            Raise(err::kMemory);
        ShowWarning(kWarnNoPlacedGraphic, 0);
        Raise(0);
    }
    OPtr<Import> made;
    // A clone keeps the attributes of the old graphic, which only fits when old and new are of the
    // same class. Otherwise a fresh image or EPS object is made and the old attributes are not
    // carried over.
    if (graphic->GetClassId() == previous->GetClassId()) {
        made = static_cast<Import*>(previous->Clone());
    } else if (graphic->IsKindOf(classid::kImageImport)) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(BlackOf(block), nullptr, false);
        made = image.get();
    } else {
        OPtr<EPSImport> eps(NewEPSImport());
        eps->SetData(nullptr);
        made = eps.get();
    }
    made->SetShortProp(PropName(Prop::kKeepCrop), 0, 0);
    auto* madeImage = ObjectCast<ImageImport>(made.get());
    auto* readImage = ObjectCast<ImageImport>(graphic);
    // A read graphic with a file descriptor leads to a linked result; one without it brings its
    // data along, and the result is embedded.
    if (graphic->GetFileDesc()) {
        // The link is a clone, so the new graphic does not share the caller's descriptor object.
        OPtr<FileDescriptor> link(static_cast<FileDescriptor*>(descriptor->Clone()));
        FileDescriptor* slot = link.get();
        made->GetSetFileDesc(&slot, false);
        if (madeImage && readImage && (graphic->GetImportFlags() & kImportLinked)) {
            madeImage->CopyContentFrom(readImage);
        } else {
            // Nothing was copied over, so a cloned object would still hold the old file's data and
            // preview. Both are dropped, and only the linked bit is cleared from the flags; the
            // other bits stay.
            made->SetData(nullptr);
            made->SetImportFlags(static_cast<uint16_t>(made->GetImportFlags() & ~kImportLinked));
            made->SetPreview(nullptr);
            // The kind is the new file's: a data type the old graphic kept
            // would name the old format and choose its preview.
            made->SetStoredDataType(graphic->GetStoredDataType());
            if (madeImage && readImage)
                madeImage->SetTypeTextPlain(readImage->GetTypeTextField());
        }
    } else {
        // A clone of a linked graphic still has its old descriptor, which has to go because the
        // content now comes from the data.
        FileDescriptor* none = nullptr;
        made->GetSetFileDesc(&none, false);
        made->SetData(graphic->GetData());
        made->SetStoredDataType(graphic->GetStoredDataType());
        if (madeImage && readImage)
            madeImage->CopyContentFrom(readImage);
        if (made->IsKindOf(classid::kEPSImport))
            UpdateImport(made.get(), 3);
    }
    TakePreviewAttribute(made.get(), graphic);
    if (madeImage && readImage)
        madeImage->SetCrop(readImage->GetCrop());
    // The bounds are the new content's, which may start at another origin than the old ones. This
    // is why the old matrix cannot be taken over as it is and goes through MatrixKeepingOrigin.
    made->SetBounds(graphic->GetBounds());
    FixedMatrix placement = kIdentityMatrix;
    previous->GetMatrices(&placement, nullptr);
    const FixedRect& from = previous->GetBounds();
    const FixedRect& to = graphic->GetBounds();
    made->SetMatrix(MatrixKeepingOrigin(placement, FixedPoint{from.x0, from.y0}, FixedPoint{to.x0, to.y0}));
    made->SetParent(previous->GetParent());
    made->InvalidateBBox();
    return made;
}

// Clones the linked graphic, swaps its descriptor for the bytes of the file, and gives the copy
// the same matrix. The content rectangle is not touched, so no correction of the origin is needed
// as in RelinkImport.
OPtr<Import> EmbedImportFile(Element* linked) {
    using namespace import_builders_detail;
    CurrentDocContextScope context(ContextOf(linked));
    Import* source = RequireImport(linked);
    // A graphic that is embedded already stays as it is.
    MFile* file = source->GetFileDesc() ? source->GetLinkedFile() : nullptr;
    if (!file)
        Raise(0);
    OPtr<Import> copy(static_cast<Import*>(source->Clone()));
    FileDescriptor* none = nullptr;
    copy->GetSetFileDesc(&none, false);
    OPtr<DataList> bytes(NewDataList(0));
    {
        OPtr<MFileStream> stream(NewFileStream(file));
        bytes->ReadFromStream(stream.get());
    }
    copy->SetData(bytes.get());
    // The bytes have just been read from the file, so a pending reload has nothing left to fetch.
    copy->SetImportFlags(static_cast<uint16_t>(copy->GetImportFlags() & ~kImportReloadPending));
    std::string path;
    file->GetPath(path);
    OPtr<MString> name(NewMString(path));
    // With the descriptor gone, this attribute is what still records the path the bytes came from.
    copy->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
    TakePreviewAttribute(copy.get(), source);
    // Only an EPS graphic without a preview attribute is updated; a preview the source had was
    // carried over above and is kept.
    if (!source->GetAttr(PropKey(Key::kImportPreview)) && copy->IsKindOf(classid::kEPSImport))
        UpdateImport(copy.get(), 3);
    FixedMatrix placement = kIdentityMatrix;
    source->GetMatrices(&placement, nullptr);
    copy->SetMatrix(placement);
    return copy;
}

// The reverse of EmbedImportFile: the data goes out to the file first and the linked copy is made
// afterwards, so a failed write raises before there is a copy that refers to the file.
OPtr<Import> UnembedImportToFile(Element* embedded, FileDescriptor* descriptor) {
    using namespace import_builders_detail;
    CurrentDocContextScope context(ContextOf(embedded));
    Import* source = RequireImport(embedded);
    Object* data = source->GetData();
    if (source->GetFileDesc() || !data || !descriptor) {
        ShowWarning(kWarnNoPlacedGraphic, 0);
        Raise(0);
    }
    MFile* file = descriptor->GetFile();
    if (!file && descriptor->GetPath()) {
        OPtr<MFile> made(NewMFile(descriptor->GetPath()->GetString(), nullptr));
        descriptor->SetFile(made.get());
        file = made.get();
    }
    if (!file)
        Raise(err::kFileFailed);
    CopyDataToFile(data, file, source);
    OPtr<Import> copy(static_cast<Import*>(source->Clone()));
    copy->SetData(nullptr);
    // The copy is given the caller's own descriptor here, not a clone as in RelinkImport.
    FileDescriptor* slot = descriptor;
    copy->GetSetFileDesc(&slot, false);
    FixedMatrix placement = kIdentityMatrix;
    source->GetMatrices(&placement, nullptr);
    copy->SetMatrix(placement);
    return copy;
}

OPtr<Import> RelinkPlacedGraphic(Element* element, FileDescriptor* descriptor) {
    return RelinkImport(element, descriptor, nullptr);
}

OPtr<Import> EmbedPlacedGraphic(Element* element) {
    return EmbedImportFile(element);
}

OPtr<Import> WriteOutAndRelink(Element* element, FileDescriptor* descriptor) {
    return UnembedImportToFile(element, descriptor);
}

// Copies through a buffer of one block into the temporary file, closes both streams and only then
// renames. An error on the way removes the temporary file and is passed on unchanged.
void CopyDataToFile(Object* data, MFile* file, Import*) {
    if (!data || !file)
        Raise(err::kFileFailed);
    std::string target;
    file->GetPath(target);
    // The temporary file lies beside the target, so the final rename stays
    // on one file system and replaces the target in one step.
    OPtr<MFile> temporary(NewMFile(target + ".iwtmp", nullptr));
    OPtr<MStream> source(NewDataStream(data));
    OPtr<MFileStream> sink(NewFileStream(temporary.get()));
    try {
        source->Open(0);
        source->Seek(0);
        sink->Open(1);
        std::vector<uint8_t> block(static_cast<size_t>(kCopyBlockBytes));
        bool first = true;
        for (;;) {
            // The check keeps the busy cursor shown; its answer does not
            // stop the copy.
            if (!first)
                (void)ForwardUserAbortCheck();
            first = false;
            // Read takes the room in the buffer and gives back the number of bytes read, so count
            // is set anew for each round. For 5000 bytes the full blocks carry 2048 and 2048, and
            // 904 remain.
            int32_t count = kCopyBlockBytes;
            const bool atEnd = source->Read(&count, block.data());
            if (count > 0)
                sink->Write(&count, block.data());
            // The test comes after the write, because the read that reports the end can still have
            // delivered bytes.
            if (atEnd || count == 0)
                break;
        }
        // The sink is closed before the rename, so that the complete file is what gets moved to
        // the target.
        sink->Close();
        source->Close();
        temporary->MoveTo(target);
    } catch (...) {
        try {
            sink->Close();
            if (temporary->Exists())
                temporary->Delete();
        } catch (const ExceptionRec&) {
            // The copy's own error is the one to report.
        }
        throw;
    }
}

void SetRasterizeElementsHookForTesting(RasterizeElementsHook hook) {
    import_builders_detail::TheImportBuildersState().rasterize = hook;
}

OPtr<Element> RasterizeElements(DocMan* document, Object* header, Object* elements,
                                const RasterizeSettings& settings, bool flag) {
    if (auto hook = import_builders_detail::TheImportBuildersState().rasterize)
        return hook(document, header, elements, settings, flag);
    return RenderElementsToImage(document, elements, settings);
}

// Leaves the document as it is until the image exists; then the insertion and the removals go into
// one command, so a single undo reverts both.
void RasterizeSelection(DocMan* document, MName* name, const RasterizeSettings& settings) {
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0)
        return;
    // Works on its own list, because the document's selection can change while the elements are
    // rendered and the command runs.
    OPtr<List> elements(NewList(classid::kElement));
    for (int32_t i = 0; i < selection->Count(); ++i)
        elements->Append(selection->At(i));
    ResetUserAbort();
    RasterizeSettings used = settings;
    // An anti-alias setting of 0 is raised to 1 in the local copy; the caller's settings stay as
    // they are.
    if (used.antiAlias == 0)
        used.antiAlias = 1;
    OPtr<Element> image =
        RasterizeElements(document, document->GetValue("Document"), elements.get(), used, false);
    // The first element in selection order sets the place of the image, whatever its position in
    // the layer.
    auto* first = ObjectCast<Element>(elements->At(0));
    if (!image || !first)
        return;
    image->SetParent(first->GetParent());
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    command->AddInsertion(first, image.get());
    command->SetShowList(image.get());
    // Pairing an element with null means that nothing takes its place. The first element is
    // included, since it served the insertion only as a reference point.
    for (int32_t i = 0; i < elements->Count(); ++i)
        command->Associate(elements->At(i), nullptr);
    document->DoCommand(command.get());
}

}  // namespace iw
