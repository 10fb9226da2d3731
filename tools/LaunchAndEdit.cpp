/*
 * Hands the selected placed graphic to an outside editor, waits, and brings the result back into
 * the document. GrafView::LaunchAndEdit drives it through a LaunchComponent, which comes from a
 * registered factory and finds the format, the editor and the result. A linked file edited in
 * place is just read again, while any other result replaces the element through one command.
 * Failures are thrown as ExceptionRec and end in one handler, which maps the code and posts a
 * message unless code and context are both 0.
 */
#include "tools/LaunchAndEdit.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewDialogs.h"
#include "tools/LaunchComponent.h"

namespace iw {

namespace launchandedit_detail {

constexpr int32_t kErrNoMemory = -108;
// Serves several refusals: the element is no placed image, there is no component, no format fits,
// or the editor gave back no content.
constexpr int32_t kErrNotPlacedImage = 14;
constexpr int32_t kErrFileMissing = 2005;
constexpr int32_t kStandardStrings = 20163, kDocumentNameItem = 26;

// The static sits inside a function so that it is ready whenever it is first asked for, even from
// another file's static initialiser.
LaunchComponentFactory& Factory() {
    static LaunchComponentFactory factory = nullptr;
    return factory;
}

// The element is shown changed, reads its content again and drops its
// cached rendering: the editor may have changed its file.
void RefreshInPlace(DocMan* doc, ImageImport* image) {
    doc->ElementChanged(image, 0, false);
    image->Reload(true);
    image->PurgeData(true);
    doc->ElementChanged(image, 0, true);
}

std::vector<uint8_t> StreamBytes(MStream* stream) {
    std::vector<uint8_t> bytes;
    if (!stream)
        return bytes;
    int32_t size = stream->GetSize();
    if (size <= 0)
        return bytes;
    bytes.resize(static_cast<size_t>(size));
    stream->Seek(0);
    // Read gets the size by address, and the vector is then cut to what the variable holds: 100
    // bytes announced and 80 reported back leave 80, and a negative size leaves none.
    stream->Read(&size, bytes.data());
    bytes.resize(static_cast<size_t>(std::max<int32_t>(size, 0)));
    return bytes;
}

}  // namespace launchandedit_detail

void SetLaunchComponentFactory(LaunchComponentFactory factory) {
    launchandedit_detail::Factory() = factory;
}

std::unique_ptr<LaunchComponent> CreateLaunchComponent() {
    LaunchComponentFactory factory = launchandedit_detail::Factory();
    // Each call makes a new component; with no factory set the answer is null, which LaunchAndEdit
    // treats as an error.
    return factory ? factory() : nullptr;
}

int32_t MapLaunchError(int64_t code) {
    // The cast drops a sign extension, so 0x80040002 matches even when it arrives as the negative
    // number -2147221502, and gives 44. Codes not listed, such as 14 or 2005, pass through
    // unchanged.
    switch (static_cast<uint32_t>(code)) {
        case 0x80040001u: case 0x80040004u: case 0x80040014u: case 0x800412CCu: return -1;
        case 0x80040002u: return 44;
        case 0x80040064u: case 0x80040069u: case 0x800412C2u: case 0x800412C3u: return 14;
        case 0x800412C4u: return 28;
        case 0x800412C7u: case 0x800412CBu: return 57;
        case 0x800412C8u: return 59;
        case 0x80045208u: return 0;
        default: return static_cast<int32_t>(code);
    }
}

// Works on the first selected element only. The steps run from choosing the format and collecting
// the content to finding an editor, launching it and taking back the result; nothing in the
// document changes before the launch.
void GrafView::LaunchAndEdit() {
    using namespace launchandedit_detail;
    try {
        if (GetPrefBool("WarnBeforeLaunchAndEdit") && !WarnBeforeLaunchAndEdit())
            return;
        DocMan* doc = GetDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        auto* element = selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
        if (!element)
            throw ExceptionRec(kErrNoMemory);
        auto* image = ObjectCast<ImageImport>(element);
        if (!image || !element->IsKindOf(classid::kImageImport))
            throw ExceptionRec(kErrNotPlacedImage);
        // Keeps the graphic alive during the wait for the editor, whatever happens to the
        // selection meanwhile.
        OPtr<ImageImport> hold(image);
        // Without a registered component there is no format to hand the
        // graphic over in.
        std::unique_ptr<LaunchComponent> component = CreateLaunchComponent();
        if (!component)
            throw ExceptionRec(kErrNotPlacedImage);
        const std::string fileType = image->GetTypeText();
        // The identifiers of the component formats, last table entry first;
        // the entry of the graphic's data type gives the format handed over.
        MName* dataType = image->GetDataType();
        MDict* table = GetClipboardFormatTable();
        std::vector<int32_t> formats;
        int32_t format = 0;
        for (int32_t i = table->Count() - 1; i >= 0; --i) {
            Object* key = nullptr;
            Object* value = nullptr;
            table->GetAt(i, &key, &value);
            auto* name = ObjectCast<MString>(value);
            // The format's name is cut to 260 characters; an entry without a name gets the id 0,
            // which stands for no format.
            const int32_t id = name ? component->FormatId(name->GetString().substr(0, 260)) : 0;
            formats.push_back(id);
            // The first nonzero id wins. If entries 2 and 5 both have the graphic's type, 5 is met
            // first and used, unless its id is 0, in which case 2 gets its turn. Keys are compared
            // by identity, not by text.
            if (key == dataType && format == 0)
                format = id;
        }
        if (format == 0)
            throw ExceptionRec(kErrNotPlacedImage);

        LaunchTransfer transfer;
        transfer.format = format;
        MFile* linked = image->GetFileDesc() ? image->GetLinkedFile() : nullptr;
        if (image->GetFileDesc()) {
            // A linked graphic is handed over by its path, so the file must exist now; an embedded
            // one travels as bytes instead.
            if (!linked || !linked->Exists())
                throw ExceptionRec(kErrFileMissing);
            linked->GetPath(transfer.filePath);
        } else {
            OPtr<MStream> stream = image->OpenContentStream();
            transfer.data = StreamBytes(stream.get());
            if (stream)
                stream->Close();
            transfer.embedded = true;
        }

        // The remembered editor, else the chooser (whose choice is
        // remembered for the type).
        std::unique_ptr<LaunchEditorObject> editor;
        if (std::optional<RememberedEditor> remembered = RecallEditor(fileType)) {
            const int64_t code = component->ResolveEditor(*remembered, &editor);
            // An editor that can't be found any more is no failure and leads to the chooser; any
            // other code ends the launch.
            if (code != kLaunchOk && code != kLaunchEditorNotFound)
                throw ExceptionRec(static_cast<int32_t>(code));
            if (code != kLaunchOk)
                editor.reset();
        }
        if (!editor) {
            const int64_t code = component->ChooseEditor(format, &editor);
            if (code != kLaunchOk)
                throw ExceptionRec(static_cast<int32_t>(code));
            // A chooser that succeeds without giving an editor ends the launch with code 0, which
            // by itself posts no message.
            if (!editor)
                throw ExceptionRec(0);
            // Remembered before the launch, so the choice lasts even if the launch then fails.
            RememberEditor(fileType, RememberedEditor{editor->GetName(), editor->GetRecord()});
        }

        if (transfer.embedded)
            transfer.itemName = NextEmbeddedItemName(image->GetTypeText());
        else
            linked->GetName(transfer.itemName);
        transfer.documentName = LoadListString(kStandardStrings, kDocumentNameItem);

        LaunchResult result;
        if (const int64_t code = component->LaunchAndWait(*editor, transfer, &result); code != kLaunchOk)
            throw ExceptionRec(static_cast<int32_t>(code));
        // With nothing returned, an embedded graphic stays as it was and only a linked one is
        // refreshed. The throw with code 0 then leaves quietly.
        if (!result.returned) {
            // The file may have changed: read again and shown, as a file
            // that came back as itself is (the views hear of it through
            // the selection's update).
            if (linked) {
                RefreshInPlace(doc, image);
                doc->UpdateSelection(false);
            }
            throw ExceptionRec(0);
        }
        // The linked file came back as itself: the element reads it again,
        // no command is recorded.
        if (linked && !result.file.empty()) {
            OPtr<MFile> returned(NewMFile(result.file, nullptr));
            if (returned && linked->SamePath(returned.get())) {
                // The type is updated before the reload, since the editor may have saved the file
                // in another format under the same path.
                image->GetFileDesc()->SetFileType(returned->GetFileType());
                RefreshInPlace(doc, image);
                doc->UpdateSelection(false);
                return;
            }
        }
        // Otherwise one command replaces the element by its edited copy.
        OPtr<AssocCmd> command(AssocCmd::Create(doc, nullptr));
        auto* copy = ObjectCast<ImageImport>(command->GetCopy(image));
        if (!copy)
            throw ExceptionRec(kErrNoMemory);
        // Clears this one flag and keeps the other import flags.
        copy->SetImportFlags(static_cast<uint16_t>(copy->GetImportFlags() & ~kImportKeepCrop));
        if (!result.file.empty()) {
            OPtr<MFile> file(NewMFile(result.file, nullptr));
            OPtr<FileDescriptor> desc(NewFileDescriptor());
            desc->SetFile(file.get());
            OPtr<UString> path(NewUString(result.file.c_str()));
            desc->SetPath(path.get());
            desc->SetFileType(file->GetFileType());
            FileDescriptor* slot = desc.get();
            copy->GetSetFileDesc(&slot, false);
        } else {
            if (!result.hasData || result.data.empty())
                throw ExceptionRec(kErrNotPlacedImage);
            copy->PurgeData(true);
            Handle block = HandleNew(result.data.size(), false);
            if (!block)
                throw ExceptionRec(kErrNoMemory);
            // Frees the block on every way out, also if SetDataBytes throws. It is declared before
            // the stream and so destroyed after it, which keeps the memory valid as long as the
            // stream exists.
            struct Freed {
                Handle block;
                ~Freed() { HandleDispose(block); }
            } freed{block};
            std::memcpy(HandleDeref(block), result.data.data(), result.data.size());
            OPtr<PCStream> stream(NewPCStream(block));
            copy->SetDataBytes(stream.get());
            stream->Close();
        }
        // Both branches meet here: the copy reads its new content and drops cached data before the
        // command puts it in place.
        copy->Reload(true);
        copy->PurgeData(true);
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        const int32_t code = MapLaunchError(e.code());
        // A code of 0 is silent only if the context is 0 too. Other exception types are not caught
        // here and go on to the caller.
        if (code != 0 || e.context() != 0)
            PostError(code, e.context(), nullptr);
    }
}

}  // namespace iw
