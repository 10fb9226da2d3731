#pragma once
// The readers and writers of data types. Import readers register under a
// data-type key (an interned name such as "DataTypeIPTC"); opening, placing
// and pasting ask the readers of a key in registration order, and the first
// that answers a document wins. Export writers register the same way and
// all writers of a key run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/Object.h"

namespace iw {

class MDict;
class MFile;
class MName;
class MStream;
class Reader;
class Writer;

// Reads a document from stream (file is the stream's file, or null when the
// stream has none); answers the new document's root (a new object, or one
// the reader holds), or null when the data is not its format. linkImports
// asks the reader to link, rather than embed, the files the document
// imports. Raises on damaged data.
using DocumentReader = std::function<OPtr<Object>(MFile* file, MStream& stream, bool linkImports)>;
// Writes the document into stream.
using DocumentWriter = std::function<void(MStream& stream, Object* document)>;

// Appends a reader (writer) to the list kept for the data type. The class
// argument names the kind of registry (reader class 345, writer class 448).
void RegisterReader(int32_t readerClass, MName* dataType, DocumentReader reader);
void RegisterWriter(int32_t writerClass, MName* dataType, DocumentWriter writer);
// The same for reader and writer objects (held by the registry): a reader is
// asked through ReadStream on the stream the lookup gives it, a writer
// through Write (no page, no file).
void RegisterReader(int32_t readerClass, MName* dataType, Reader* reader);
void RegisterWriter(int32_t writerClass, MName* dataType, Writer* writer);

// Takes every reader (writer) object of the class, or of a class derived
// from it, out of every data type's list (the readers and writers of
// plug-ins go when the component system stops).
void UnregisterReaderObjects(int32_t classId);
void UnregisterWriterObjects(int32_t classId);

// Asks the readers of the data type in turn to read the file, each on the
// file's stream opened for reading (and closed again); the first document
// answered wins, after PostReadFixup when its reader object wants that, the
// printer check (CheckDocumentPrinter) and then that reader's AfterRead with
// the file's folder. Null when none reads it; a raise of a reader or of
// those steps passes on.
OPtr<Object> FindReaderForFile(int32_t readerClass, MName* dataType, MFile* file, bool linkImports);
// Whether the data type has a reader (writer) of either kind, a function or
// an object: the type is readable (writable).
bool DataTypeHasReader(const MName* dataType);
bool DataTypeHasWriter(const MName* dataType);
// Whether a file name's extension (from its last ".", at most 7
// characters) is ".pdf" or ".PDF".
bool IsPdfFileName(std::string_view name);
// True while FindReaderForFile, in the right-to-left edition, reads a file
// named as a PDF file with the only reader of its data type; cleared when
// that lookup ends, also by a raise.
bool ImportingPdfRtl();
// The same on a stream, each reader starting at the stream's position: the
// winning reader's AfterRead runs with no folder; no PostReadFixup and no
// printer check.
OPtr<Object> FindReaderByType(int32_t readerClass, MName* dataType, MStream* stream);
// The step after a foreign file was read: the first page of the document
// moves so that its centre lies at (1998, 1998) points, where a new
// document's first page lies, and everything on it moves with it (the
// elements of every layer but the guides layer, the page's guide group, its
// guides and ruler origin); the print area's origin follows the page. Run by
// FindReaderForFile for every reader object that wants it (WantsFixup).
void PostReadFixup(Object* document);
// Runs every writer of the data type, in registration order, on the stream
// for the document; nothing when none is registered.
void WriterFindByName(int32_t writerClass, MName* dataType, MStream* stream, Object* document);

// Has channels (Core/Object/Channel.h) read and write their documents
// through this registry: files and streams by FindReaderForFile and
// FindReaderByType with the reader class 345, writing by WriterFindByName
// with the writer class 448. Run at start-up.
void InstallChannelReaders();

// The reader (writer) objects by data type: each data-type name holds an
// MList of the objects registered for it, in registration order.
MDict* RegisteredReaders();
MDict* RegisteredWriters();

// The host's list of translator import types: the data types a format
// translator reads (through its VobRead), each with the translator's display
// name, in registration order. The plug-in host fills it at every full start
// and empties it when it stops. A type is listed once.
struct TranslatorImportType {
    MName* type = nullptr;
    std::string displayName;
};
void AddTranslatorImportType(MName* type, std::string_view displayName);
void ClearTranslatorImportTypes();
const std::vector<TranslatorImportType>& TranslatorImportTypes();
bool IsTranslatorImportType(const MName* type);

}  // namespace iw
