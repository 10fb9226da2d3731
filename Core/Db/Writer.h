#pragma once
// Writer: the base of every writer of a data type (native documents, export
// formats). Writers register under data types (ReaderRegistry.h).

#include <cstdint>

#include "Core/Props/VeltoManager.h"

namespace iw {

class MFile;
class MName;
class MStream;

class Writer : public VeltoManager {
    IW_OBJECT_CLASS(Writer, classid::kWriter)
public:
    Writer() = default;

    // The export-options hook; nothing here.
    virtual void ShowOptions(Object* argument) { (void)argument; }
    // The export dialog's Options button asks a writer through the data
    // hook: a writer's options are its export-options hook.
    void DataHook(Object* data) override { ShowOptions(data); }
    virtual bool IsAvailable() { return false; }
    // True when the writer wrote the file itself; false here.
    virtual bool WriteSpecial(Object* ignored, MFile* file, Object* document, Object* ignoredToo) {
        (void)ignored, (void)file, (void)document, (void)ignoredToo;
        return false;
    }
    // Writes the document into the stream, which the caller has opened
    // unless the writer's flags say otherwise; nothing here.
    virtual void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
        (void)dataType, (void)stream, (void)document, (void)page, (void)file;
    }
    virtual void AfterWrite() {}
    virtual bool CanWrite(Object* document) {
        (void)document;
        return true;
    }
    // Whether this writer writes its format: false for the stand-ins
    // registered in the place of formats whose code is not part of the
    // program yet (import/FormatStandIns.h). The file dialogs offer only
    // types with a writer that writes.
    virtual bool IsFormatBuilt() { return true; }
};

}  // namespace iw
