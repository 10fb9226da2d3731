#include "Core/Db/WriteWithWriters.h"

#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MutantFileStream.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"

namespace iw {

namespace writewithwriters_detail {

MList* WritersOf(MName* dataType) {
    MDict* registry = RegisteredWriters();
    return registry && dataType ? ObjectCast<MList>(registry->Lookup(dataType)) : nullptr;
}

// A registered writer by its C++ type: the writers of formats whose code
// is not part of the program yet answer class ids that have no class
// record, and a kind test by id would take them for no writer at all (the
// export then wrote an empty file and reported success).
Writer* WriterAt(MList* writers, int32_t index) {
    return dynamic_cast<Writer*>(writers->At(index));
}

}  // namespace writewithwriters_detail

bool HasRegisteredWriter(MName* dataType) {
    MList* writers = writewithwriters_detail::WritersOf(dataType);
    return writers && writers->Count() > 0;
}

Writer* FirstRegisteredWriter(MName* dataType) {
    MList* writers = writewithwriters_detail::WritersOf(dataType);
    return writers && writers->Count() > 0 ? writewithwriters_detail::WriterAt(writers, 0) : nullptr;
}

void RunWriter(Writer* writer, MName* dataType, MStream* stream, Object* header, Object* page, MFile* finalFile) {
    stream->Open(kStreamWrite);
    try {
        writer->Write(dataType, stream, header, page, finalFile);
    } catch (...) {
        try {
            stream->Close();
        } catch (const std::exception&) {
            // The writer's error is the one to report.
        }
        throw;
    }
    stream->Close();
}

void WriteWithWriters(int32_t, MName* dataType, MFile* target, Object* header, Object* page, MFile* finalFile,
                      Object*) {
    MList* writers = writewithwriters_detail::WritersOf(dataType);
    if (!writers || !target)
        return;
    // The list may change while a writer runs (a plug-in registering):
    // the writers are held for the loop.
    OPtr<MList> held(writers);
    for (int32_t i = 0; i < held->Count(); ++i) {
        OPtr<Writer> writer(writewithwriters_detail::WriterAt(held.get(), i));
        if (!writer)
            continue;
        if (writer->WriteSpecial(dataType, target, header, page))
            continue;
        OPtr<MStream> stream = OpenStreamForFile(target);
        RunWriter(writer.get(), dataType, stream.get(), header, page, finalFile);
        writer->AfterWrite();
    }
}

}  // namespace iw
