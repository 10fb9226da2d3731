/*
 * Finds printer description files, parses them and records the result in a print record. A path, a
 * print queue and a document's printer each lead down to LoadPPD, which makes the parser; the
 * queue's file is first copied to the cache folder. SetPrintRecordPPD takes a descriptor, a file
 * or a finished parser and stores the parser together with enough about its file to find it again.
 * The two Install functions hand these loaders to the print job and to the platform layer. The
 * loaders turn an ExceptionRec into a null answer.
 */
#include "Win/Shell/PrintRecordPPD.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Core/Db/LinkedFileRecord.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Object/Memory.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Resources/AppFolders.h"
#include "platform/print.h"
#include "platform/sys.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "print/PPDParser.h"
#include "print/PrinterDescriptionWriters.h"

namespace iw {

namespace {

// Print records are objects with tags (Fileable and below).
void PutObject(Object* record, TagId id, Object* value) {
    // The cast below holds only for Fileable objects; others are passed over silently. A null
    // value is how SetPrintRecordPPD empties a tag.
    if (!record->IsKindOf(classid::kFileable))
        return;
    const TagValue v = TagValue::Obj(value);
    static_cast<Fileable*>(record)->PutTag(id, &v);
}

int32_t GetInt(Object* record, TagId id) {
    TagValue v;
    record->GetTag(id, &v);
    return v.AsInt();
}

// The file a descriptor stands for: its open file, else the one its path
// record (or, without one, its path text) names; null when it names none.
OPtr<MFile> FileOfDescriptor(FileDescriptor* descriptor) {
    if (MFile* open = descriptor->GetFile())
        return OPtr<MFile>(open);
    // The record's two parts are joined again: folder "/ppd" and name "a.ppd" give "/ppd/a.ppd",
    // and an empty folder leaves the bare name. A record that cannot be split falls back to the
    // path text as well.
    std::string path;
    if (Handle ref = descriptor->GetFileRef(); ref && HandleSize(ref) > 0) {
        const auto* bytes = static_cast<const char*>(HandleDeref(ref));
        std::string folder, name;
        if (bytes && SplitPathRecord(std::string_view(bytes, HandleSize(ref)), &folder, &name))
            path = folder.empty() ? name : folder + "/" + name;
    }
    if (path.empty())
        path = descriptor->GetPathText();
    if (path.empty())
        return nullptr;
    return OPtr<MFile>(NewMFile(path, nullptr));
}

// An empty record gives a handle without content, which FileOfDescriptor treats as no record. A
// failed allocation is passed on as null.
Handle PathRecordHandle(const std::string& record) {
    Handle h = HandleNew(record.size(), false);
    if (h && !record.empty())
        std::memcpy(HandleDeref(h), record.data(), record.size());
    return h;
}

}  // namespace

bool ApplyPrintSettingsToPPD(PPDParser* parser, Object* record) {
    if (!parser || !record)
        return false;
    // The values come from the record's tags, resolution first and screen ruling second, so the
    // record must carry them before the parser is set up.
    parser->SetCustomScreen(GetInt(record, tag::kPrintResolution), GetInt(record, tag::kPrintScreenRuling));
    return true;
}

OPtr<PPDParser> LoadPPD(MFile* file) {
    if (!file)
        return nullptr;
    try {
        OPtr<MFile> usable;
        if (file->Exists()) {
            usable = file;
        } else {
            // A file that has moved is looked for by its name alone in the application's PPD
            // folder: "/old/a.ppd" that is gone becomes "a.ppd" there. This also serves
            // descriptors that give only a name.
            std::string name;
            file->GetName(name);
            OPtr<MDirectory> folder(NewMDirectory(nullptr, GetAppFolderPath(kPPDFolderKind).string()));
            OPtr<MFile> again(NewMFile(name, folder.get()));
            if (again->Exists())
                usable = again;
        }
        if (!usable || !usable->GetDirectory())
            return nullptr;
        return OPtr<PPDParser>(PPDParser::Create(usable.get(), usable->GetDirectory()));
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

OPtr<PPDParser> LoadPPDFromPath(std::string_view path) {
    try {
        OPtr<MFile> file(NewMFile(path, nullptr));
        return LoadPPD(file.get());
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

OPtr<PPDParser> LoadQueuePPD(std::string_view queue) {
    namespace fs = std::filesystem;
    if (queue.empty())
        return nullptr;
    // The fetched file is temporary and is removed below whether or not it could be copied.
    // Without a cache folder nothing is loaded.
    const std::string fetched = plat::fetchPrinterDescription(queue);
    if (fetched.empty())
        return nullptr;
    const fs::path cache = plat::folder(plat::Folder::Cache);
    std::error_code ec;
    OPtr<PPDParser> parser;
    if (!cache.empty()) {
        std::string name(queue);
        // A separator in the queue's name would point into another folder, so "lab/a4" is kept as
        // "lab_a4.ppd".
        for (char& c : name)
            if (c == '/' || c == '\\')
                c = '_';
        const fs::path folder = cache / kQueuePPDFolder;
        const fs::path kept = folder / (name + ".ppd");
        fs::create_directories(folder, ec);
        // The parser is loaded from the kept copy, not the fetched file, because it goes on
        // referring to its file, which must outlast the removal below. Overwriting replaces the
        // description kept from an earlier fetch.
        if (!ec && fs::copy_file(fetched, kept, fs::copy_options::overwrite_existing, ec) && !ec)
            parser = LoadPPDFromPath(kept.string());
    }
    fs::remove(fetched, ec);
    return parser;
}

OPtr<PPDParser> DocumentPrinterPPD(DocMan* document) {
    Object* found = nullptr;
    if (GetDocumentPrinter(document, &found) != kFontResultOk || !found)
        return nullptr;
    OPtr<CIwPrinter> printer(static_cast<CIwPrinter*>(found));
    // The OPtr keeps the printer for the rest of the function, so the reference GetDocumentPrinter
    // handed out can be given back here.
    ReleaseObj(found);
    char name[260] = {};
    if (printer->GetName(name) != kFontResultOk)
        return nullptr;
    // Ends the text even if the name filled the whole buffer, since LoadQueuePPD measures it up to
    // the zero.
    name[sizeof name - 1] = '\0';
    return LoadQueuePPD(name);
}

void InstallJobPrinterDescriptions() {
    SetJobPrinterDescriptionSource(&DocumentPrinterPPD);
}

bool ReadPrinterDescriptionFile(const std::string& file, plat::PrinterDescription* description) {
    if (!description)
        return false;
    OPtr<PPDParser> parser = LoadPPDFromPath(file);
    if (!parser)
        return false;
    // Cleared only once the parser is there, so a failed load leaves the caller's description as
    // it was. Papers without a positive width and height are left out.
    description->papers.clear();
    for (const PPDPaper& paper : parser->Papers()) {
        if (paper.width <= 0 || paper.height <= 0)
            continue;
        plat::PaperSize size;
        size.name = paper.name;
        size.width = FixedToDouble(paper.width);
        size.length = FixedToDouble(paper.height);
        size.left = FixedToDouble(paper.left);
        size.bottom = FixedToDouble(paper.bottom);
        size.right = FixedToDouble(paper.right);
        size.top = FixedToDouble(paper.top);
        description->papers.push_back(std::move(size));
    }
    description->defaultPaper = parser->GetDefaultPaper();
    description->fonts = parser->Fonts();
    description->languageLevel = parser->GetLanguageLevel();
    return true;
}

void InstallPrinterDescriptionReader() {
    plat::setPrinterDescriptionReader(&ReadPrinterDescriptionFile);
}

// Answers true only when the file's descriptor was stored. Emptying the tags with a null source
// answers false, and so does a parser that has no file, although that parser is stored.
bool SetPrintRecordPPD(Object* record, Object* source) {
    if (!record)
        return false;
    bool stored = false;
    try {
        if (!source) {
            PutObject(record, tag::kPrintPPDParser, nullptr);
            PutObject(record, tag::kPrintPPDFile, nullptr);
            return false;
        }
        OPtr<PPDParser> parser;
        OPtr<MFile> file;
        if (source->IsKindOf(classid::kFileDescriptor)) {
            file = FileOfDescriptor(static_cast<FileDescriptor*>(source));
            if (!file)
                return false;
        } else if (source->IsKindOf(classid::kMFile)) {
            file = static_cast<MFile*>(source);
        } else if (source->IsKindOf(classid::kPPDParser)) {
            parser = static_cast<PPDParser*>(source);
        } else {
            return false;
        }
        if (file) {
            parser = LoadPPD(file.get());
            if (!parser)
                return false;
            // Only a parser loaded here gets the record's screen settings; one handed in as the
            // source is stored as it stands. Every failure up to this point returns before a tag
            // is written, so the record keeps its former description.
            ApplyPrintSettingsToPPD(parser.get(), record);
        }
        PutObject(record, tag::kPrintPPDParser, parser.get());
        if (MFile* ppd = parser->GetFile()) {
            std::string path, name;
            ppd->GetPath(path);
            ppd->GetName(name);
            OPtr<FileDescriptor> descriptor(NewFileDescriptor());
            descriptor->SetFile(ppd);
            descriptor->SetFileRef(PathRecordHandle(BuildPathRecord(path)));
            // The path text holds just the name, while the path record above holds the full path.
            // The file type field carries the modification time, cut to 32 bits.
            OPtr<UString> pathText(NewUString(name.c_str()));
            descriptor->SetPath(pathText.get());
            descriptor->SetFileType(static_cast<uint32_t>(ppd->GetModTime()));
            PutObject(record, tag::kPrintPPDFile, descriptor.get());
            // Set before the path and folder texts, so an exception while storing those still
            // answers true.
            stored = true;
            OPtr<MString> full(NewMString(path));
            PutObject(record, tag::kPrintPPDPath, full.get());
            if (MDirectory* folder = ppd->GetDirectory()) {
                std::string folderName;
                folder->GetPath(folderName);
                OPtr<MString> text(NewMString(folderName));
                PutObject(record, tag::kPrintPPDFolderName, text.get());
            }
        }
    } catch (const ExceptionRec&) {
        // What was stored stays; the callers report.
    }
    return stored;
}

}  // namespace iw
