/*
 * Reads a CorelDRAW stream into a new document and reports import errors through an installable
 * hook. ReadStream creates the document and a building interface on it, lets CdrReadFile fill it,
 * then frees the interface and the tables before it finishes the layers. An error takes the same
 * things down, is shown once unless the stream is of another kind, and leaves as code 0.
 */
#include "import/CorelRdr.h"

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Resources/AppResources.h"
#include "import/cdr/CdrContainer.h"

namespace iw {

IW_REGISTER_CLASS(CorelRdr);

namespace {
CdrErrorBoxHook gErrorBox = nullptr;

// The building interface goes before the document it builds: its stack
// may still hold elements of the document when an error ends the read.
struct CdrDBIFScope {
    DBIF* dbif = nullptr;
    ~CdrDBIFScope() {
        if (dbif)
            DBIFDestroy(dbif);
    }
};
}  // namespace

CorelRdr* NewCorelRdr() {
    return NewObject<CorelRdr>();
}

void SetCdrErrorBoxHook(CdrErrorBoxHook hook) {
    gErrorBox = hook;
}

std::string CdrErrorText(int32_t code) {
    std::string text;
    if (code > 0) {
        try {
            text = LoadListString(cdr::kCdrErrorList, code);
        } catch (const ExceptionRec&) {
            // A code without a list item falls through to the general text below.
            text.clear();
        }
    }
    if (text.size() > 259)
        text.resize(259);
    return text.empty() ? std::string("Unknown error") : text;
}

void CdrShowError(int32_t code) {
    if (gErrorBox)
        gErrorBox(CdrErrorText(code), "CorelDRAW! Filter");
}

OPtr<Object> CorelRdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    cdr::CdrContext context;
    bool opened = false;
    try {
        ReaderDocument document = NewReaderDocument();
        CdrDBIFScope scope;
        scope.dbif = DBIFCreate(nullptr);
        DBIF* dbif = scope.dbif;
        dbif->SetDoc(document.header.get());
        if (!stream->IsOpen()) {
            stream->Open(kStreamRead);
            opened = true;
        }
        cdr::CdrIn in(stream);
        cdr::CdrReadFile(dbif, in, &context);
        dbif->UseLayer("Foreground", true, true, true, false);
        if (opened) {
            // Cleared before the close, so that an error raised by Close does not make the handler
            // close the stream again.
            opened = false;
            stream->Close();
        }
        DBIFDestroy(scope.dbif);
        // Keeps the scope's destructor from destroying the interface a second time.
        scope.dbif = nullptr;
        cdr::CdrFreeTables(&context);
        // The last layer of the list becomes the default one; an empty list leaves the default
        // alone.
        if (MList* layers = document.block->GetLayers(); layers && layers->Count() > 0)
            if (auto* top = dynamic_cast<Layer*>(layers->At(layers->Count() - 1)))
                document.block->SetDefaultLayer(top);
        document.block->FixListClasses();
        return OPtr<Object>(document.header.get());
    } catch (const ExceptionRec& e) {
        if (e.code() != cdr::kCdrNotThisForm)
            CdrShowError(e.code());
        if (opened) {
            try {
                stream->Close();
            } catch (const ExceptionRec&) {
            }
        }
        // The scope and the document are already gone here, unwound in that order, while the
        // context was declared outside the try and still holds its tables.
        cdr::CdrFreeTables(&context);
        Raise(0);
    }
}

}  // namespace iw
