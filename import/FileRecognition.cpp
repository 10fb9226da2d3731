#include "import/FileRecognition.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "import/AllRdr.h"

namespace iw {

namespace filerecog_detail {

// The known formats: key (a fixed name, or an item of the data-type list),
// display name and patterns. Readable and writable entries are those with
// readers or writers registered at the time a filter is built.
struct KnownType {
    const char* key;
    int32_t item;
    const char* name;
    const char* patterns;
};
constexpr KnownType kKnownTypes[] = {
    {"DataTypeIPTC", 0, "Inkwright 10 document", "*.iw10"},
    {"DataTypeIPTCTemplate", 0, "Inkwright 10 template", "*.it10"},
    {"DataTypeKVX4", 0, "Inkwright 9 document", "*.iw9"},
    {"DataTypeKVX3", 0, "Inkwright 8 document", "*.iw8"},
    {"DataTypeInkwright7", 0, "Inkwright 7 document", "*.iw7"},
    {"DataTypeInkwright5", 0, "Inkwright 5 document", "*.iw5"},
    {"DataTypeEPS", 0, "Encapsulated PostScript", "*.eps;*.ai;*.ps"},
    {"DataTypeTIFF", 0, "TIFF image", "*.tif;*.tiff"},
    {"DataTypePNG", 0, "PNG image", "*.png"},
    {"DataTypeLRG", 0, "Layered raster image", "*.lrg"},
    {"DataTypeRTF", 0, "Rich text", "*.rtf"},
    {"DataTypeScitexRTF", 0, "Prepress report (RTF)", "*.rtf"},
    {"DataTypeASCII", 0, "Plain text", "*.txt"},
    {nullptr, kDataTypeWMF, "Windows metafile", "*.wmf"},
    {nullptr, kDataTypeBitmap, "Windows bitmap", "*.bmp"},
    {nullptr, kDataTypeDIB, "Device-independent bitmap", "*.dib"},
    {nullptr, kDataTypeEPSDocument, "EPS with the document", "*.eps"},
    {nullptr, 5, "GIF image", "*.gif"},
    {nullptr, 6, "Micrografx drawing", "*.drw"},
    {nullptr, kDataTypeEMF, "Enhanced metafile", "*.emf"},
    {nullptr, 8, "AutoCAD DXF", "*.dxf"},
    {nullptr, 9, "Portable Document Format", "*.pdf"},
    {nullptr, 10, "JPEG image", "*.jpg;*.jpeg;*.jpe"},
    {nullptr, 11, "Computer Graphics Metafile", "*.cgm"},
    {nullptr, 12, "Computer Graphics Metafile (binary)", "*.cgm"},
    {nullptr, 13, "Macintosh PICT", "*.pct;*.pict"},
    {nullptr, 14, "PC Paintbrush", "*.pcx"},
    {nullptr, 15, "Illustrator export", "*.ai"},
    {"DataTypeIllustrator7", 0, "Illustrator 7", "*.ai"},
    {"DataTypeIllustrator5", 0, "Illustrator 5", "*.ai"},
    {"DataTypeIllustrator3E", 0, "Illustrator 3", "*.ai"},
    {"DataTypeIllustrator88", 0, "Illustrator 88", "*.ai"},
    {"DataTypeIllustrator11", 0, "Illustrator 1.1", "*.ai"},
    {"DataTypePhotoshop3", 0, "Photoshop 3 paths", "*.ai"},
    {"DataTypePhotoshop5", 0, "Photoshop document", "*.psd"},
    {nullptr, 16, "Targa image", "*.tga"},
    {nullptr, 19, "CorelDRAW drawing", "*.cdr"},
};
constexpr const char kAllFilesName[] = "All Files";
// The first entry of the filter of placeable graphics: every placeable
// type's patterns at once.
constexpr const char kAllPlaceableName[] = "All placeable graphics";
constexpr const char kAllFilesPattern[] = "*.*";
constexpr size_t kSignificantPattern = 8;

struct RecogState : RuntimeState {
    std::vector<struct DataTypeName> table;
    // The number of registered data types the table was built from.
    int32_t tableTypes = -1;
    // The entries of the last built filter, and the mode it was built for.
    std::vector<MName*> lastFilter;
    int32_t lastMode = 1;
};

RecogState& TheRecogState() {
    return Runtime::Get().State<RecogState>();
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether a registered handler reads (writes) its format: the stand-ins of
// formats not built yet do not.
bool IsBuiltHandler(Object* handler) {
    if (auto* reader = dynamic_cast<Reader*>(handler))
        return reader->IsFormatBuilt();
    if (auto* writer = dynamic_cast<Writer*>(handler))
        return writer->IsFormatBuilt();
    return handler != nullptr;
}

// The first registered reader (writer) of a key that reads (writes) the
// format; null when none does. A dialog offers a type only with one: a
// format whose handlers are all stand-ins would be listed only to fail.
Object* BuiltHandlerOf(bool reading, MName* key) {
    MDict* dict = reading ? RegisteredReaders() : RegisteredWriters();
    auto* list = dict ? dynamic_cast<MList*>(dict->Lookup(key)) : nullptr;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (IsBuiltHandler(list->At(i)))
            return list->At(i);
    return nullptr;
}

bool Matches(const unsigned char* bytes, const char* magic, size_t n) {
    return std::memcmp(bytes, magic, n) == 0;
}

// Keys whose cached value still lets the content decide.
bool ContentDecides(MName* cached) {
    if (!cached)
        return true;
    for (const char* key : {"DataTypeIPTC", "DataTypeTIFF", "DataTypeUnknown"})
        if (cached == MNameIntern(key))
            return true;
    return cached == DataTypeItem(kDataTypeAnyContent) || cached == DataTypeItem(kDataTypeProvisional);
}

// The type a plug-in registered for the name's extension, when the file
// carries only a catch-all key (opened by its path, or chosen under "all
// files") and its content named no format. The catch-all reader finds
// readers by content and by extensions of up to four characters, neither
// of which reaches a plug-in format with a longer extension or without a
// signature; the plug-in's own type does. Built-in types are not looked up
// here: their files keep going through the catch-all reader as before.
MName* PluginTypeForName(MFile* file, MName* key) {
    if (!key || (key != DataTypeItem(kDataTypeAnyContent) && key != DataTypeItem(kDataTypeProvisional)))
        return key;
    std::string name;
    file->GetName(name);
    MName* byName = DataTypeFromExtension(name);
    MDict* registry = RegisteredReaders();
    auto* readers = registry && byName ? dynamic_cast<MList*>(registry->Lookup(byName)) : nullptr;
    if (!readers)
        return key;
    for (int32_t i = 0; i < readers->Count(); ++i)
        if (auto* reader = dynamic_cast<Reader*>(readers->At(i)); reader && reader->IsKindOf(classid::kMutRead))
            return byName;
    return key;
}

// Closes the handle on every way out.
struct HandleCloser {
    filesys::FileHandle handle;
    ~HandleCloser() {
        if (handle != filesys::kNoFile)
            filesys::CloseFile(handle);
    }
};

// Step 4 of the recognition: the first bytes decide, or the cached key
// stands (null when a native or TIFF key was wrong).
MName* RecogniseContent(MFile* file, MName* cached) {
    HandleCloser closer{filesys::kNoFile};
    try {
        closer.handle = file->OpenHandle(0);
    } catch (const ExceptionRec&) {
        return cached;
    }
    // The first 44 bytes: four for the magics, forty more for the offsets 6
    // and 40. A shorter file is tested on what it has.
    unsigned char head[44] = {};
    size_t got = 0;
    if (!filesys::ReadFile(closer.handle, head, sizeof head, &got) || got < 4)
        return cached;
    if (IsNativeMagic(head)) {
        std::string name;
        file->GetName(name);
        MName* byName = DataTypeFromExtension(name);
        MName* templateKey = MNameIntern("DataTypeIPTCTemplate");
        return byName == templateKey ? templateKey : MNameIntern("DataTypeIPTC");
    }
    static constexpr struct {
        const char* magic;
        const char* key;
    } kMagics[] = {{"KVX1", "DataTypeInkwright5"}, {"KVX2", "DataTypeInkwright7"}, {"KVX3", "DataTypeKVX3"},
                   {"KVX4", "DataTypeKVX4"},       {"MM\0*", "DataTypeTIFF"},       {"II*\0", "DataTypeTIFF"},
                   {"ZORV", "DataTypeLRG"},        {"\x89PNG", "DataTypePNG"}};
    for (const auto& m : kMagics)
        if (Matches(head, m.magic, 4))
            return MNameIntern(m.key);
    if (cached == MNameIntern("DataTypeIPTC") || cached == MNameIntern("DataTypeTIFF"))
        return nullptr;
    if (Matches(head, "\xD7\xCD\xC6\x9A", 4))
        return DataTypeItem(kDataTypeWMF);
    if (Matches(head, "DIBX", 4))
        return DataTypeItem(kDataTypeDIB);
    if (got >= 44 && Matches(head + 40, " EMF", 4))
        return DataTypeItem(kDataTypeEMF);
    if (got >= 10 && Matches(head + 6, "JFIF", 4))
        if (MName* jpeg = FindJpegReader())
            return jpeg;
    return cached;
}

// A writable type's entry in a Save As or Export filter.
struct WriteEntry {
    MName* key;
    std::string pattern;
    std::string fullEntry;  // the description when it is a whole entry
};

// Save As (mode 2) offers the document in its own format: the native
// document and template types and, with the EPS option (a document of one
// page), the EPS that carries the document. Export (mode 3) offers every
// other writable type (the prepress report among them); the clipboard-only
// Illustrator type is never chosen by name.
bool OfferedForWriting(int32_t mode, MName* key, bool epsOption) {
    const bool native = key == MNameIntern("DataTypeIPTC") || key == MNameIntern("DataTypeIPTCTemplate");
    if (mode == 2)
        return native || (epsOption && key == MNameIntern("DataTypeEPS"));
    return !native && key != MNameIntern("DataTypeAICB");
}

// The types a placed graphic can hold: EPS and the raster formats the image
// readers take. A type without a reader is never offered.
bool OfferedForPlacing(MName* key) {
    for (const char* name : {"DataTypeEPS", "DataTypeTIFF", "DataTypeLRG", "DataTypePNG"})
        if (key == MNameIntern(name))
            return true;
    return key == DataTypeItem(kDataTypeBitmap);
}

// The description of the EPS type offered as the document's own format;
// empty without the language module's text.
std::string EpsDocumentDescription() {
    try {
        return LoadListString(kEpsDocumentTypeList, kEpsDocumentTypeItem);
    } catch (const ExceptionRec&) {
        return std::string();
    }
}

// The filter entry of a table entry: its whole-entry description, or its
// description and patterns ("Name (*.a;*.b)|*.a;*.b|").
std::string FilterEntryText(const struct DataTypeName& entry, const std::string& description,
                            const std::string& patterns) {
    if (!entry.fullEntry.empty())
        return entry.fullEntry;
    return description + " (" + patterns + ")|" + patterns + "|";
}

// Whether an entry ends in a pattern: its last "." must stand right after
// a "*" that begins a pattern ("|*." or ";*."). An entry such as "Name|"
// gives the dialog nothing to match and is left out.
bool EndsInPattern(std::string_view entry) {
    if (entry.empty() || entry.back() != '|')
        return false;
    const size_t dot = entry.rfind('.');
    return dot != std::string_view::npos && dot >= 2 && (entry[dot - 2] == '|' || entry[dot - 2] == ';');
}

// The piece of an entry between its first "open" and the next "close" (or,
// without one, the next "|"): the text of a placing filter's first entry.
std::string PieceAfter(std::string_view entry, char open, char close) {
    const size_t start = entry.find(open);
    if (start == std::string_view::npos)
        return std::string();
    size_t end = entry.find(close, start + 1);
    if (end == std::string_view::npos)
        end = entry.find('|', start + 1);
    return std::string(entry.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
}

}  // namespace filerecog_detail

void RegisterKnownDataTypes() {
    for (const auto& known : filerecog_detail::kKnownTypes) {
        MName* key = known.key ? MNameIntern(known.key) : DataTypeItem(known.item);
        if (!key)
            continue;
        // A type registered before (by a reader, a writer or a plug-in)
        // keeps its entry.
        if (!RegisterDataType(key->GetText()))
            continue;
        SetDataTypeDescription(key, known.name);
        std::string_view list = known.patterns;
        bool first = true;
        while (!list.empty()) {
            const size_t end = list.find(';');
            std::string_view one = list.substr(0, end);
            if (!one.empty() && one[0] == '*')
                one.remove_prefix(1);
            const MatchRecord record = MatchRecordForPattern(one);
            if (first)
                SetDataTypeRecord(key, record);
            AddMatchRecord(key, record);
            first = false;
            list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        }
    }
}

const std::vector<struct DataTypeName>& GetDataTypeNameTable() {
    auto& st = filerecog_detail::TheRecogState();
    if (DataTypeCount() == 0)
        RegisterKnownDataTypes();
    // Rebuilt when types were registered since (plug-ins add theirs after
    // start-up); the types without patterns are not offered by name.
    if (st.tableTypes != DataTypeCount()) {
        st.table.clear();
        for (int32_t i = 0; i < DataTypeCount(); ++i) {
            MName* key = DataTypeAt(i);
            std::string description;
            GetDataTypeNames(key, nullptr, &description);
            // "|" separates the filter list's fields: a description ending
            // in one is a whole entry with its own patterns; otherwise the
            // description ends at the first one.
            std::string fullEntry;
            if (!description.empty() && description.back() == '|')
                fullEntry = description;
            if (const size_t bar = description.find('|'); bar != std::string::npos)
                description.resize(bar);
            std::string patterns = GetDataTypeFilter(key, false);
            if (!patterns.empty() || !fullEntry.empty())
                st.table.push_back({key, std::move(description), std::move(patterns), std::move(fullEntry)});
        }
        st.tableTypes = DataTypeCount();
    }
    return st.table;
}

void BuildFileTypeFilter(int32_t mode, std::string* filter, std::string* extensions, bool epsOption) {
    auto& st = filerecog_detail::TheRecogState();
    const bool reading = mode == 1 || mode == 4;
    st.lastFilter.clear();
    st.lastMode = mode;
    std::string text, patterns;
    if (reading) {
        // Keyed by description: the entries come out in byte order, and a
        // description names one type (the first registered).
        std::map<std::string, const struct DataTypeName*> sorted;
        for (const struct DataTypeName& entry : GetDataTypeNameTable())
            if (filerecog_detail::BuiltHandlerOf(true, entry.key))
                sorted.emplace(entry.name, &entry);
        for (const auto& [description, entry] : sorted) {
            const std::string one = filerecog_detail::FilterEntryText(*entry, description, entry->patterns);
            if (!filerecog_detail::EndsInPattern(one))
                continue;
            text += one;
            const std::string own = entry->fullEntry.empty() ? entry->patterns
                                                             : filerecog_detail::PieceAfter(one, '|', '|');
            if (!own.empty())
                patterns += (patterns.empty() ? "" : ";") + own;
            st.lastFilter.push_back(entry->key);
        }
        text += std::string(filerecog_detail::kAllFilesName) + " (" + filerecog_detail::kAllFilesPattern + ")|" +
                filerecog_detail::kAllFilesPattern + "|";
        st.lastFilter.push_back(DataTypeItem(kDataTypeAnyContent));
    } else if (mode == 8) {
        // Sorted by display text in byte order. The filter opens with one
        // entry for every placeable type at once and the all-files entry,
        // then lists each type with all its patterns.
        std::map<std::string, const struct DataTypeName*> sorted;
        for (const struct DataTypeName& entry : GetDataTypeNameTable())
            if (filerecog_detail::BuiltHandlerOf(true, entry.key) && filerecog_detail::OfferedForPlacing(entry.key))
                sorted.emplace(entry.name, &entry);
        // The two opening entries let the content decide the type.
        st.lastFilter.assign(2, DataTypeItem(kDataTypeAnyContent));
        std::string shown, entries;
        for (const auto& [description, entry] : sorted) {
            const std::string one = filerecog_detail::FilterEntryText(*entry, description, entry->patterns);
            if (!filerecog_detail::EndsInPattern(one))
                continue;
            // The first entry names each type's parenthesised text and
            // matches all their patterns.
            if (std::string piece = filerecog_detail::PieceAfter(one, '(', ')'); !piece.empty())
                shown += (shown.empty() ? "" : ",") + piece;
            if (std::string piece = filerecog_detail::PieceAfter(one, '|', '|'); !piece.empty())
                patterns += (patterns.empty() ? "" : ";") + piece;
            entries += one;
            st.lastFilter.push_back(entry->key);
        }
        text = std::string(filerecog_detail::kAllPlaceableName) + " (" + shown + ")|" + patterns + "|" +
               filerecog_detail::kAllFilesName + " (" + filerecog_detail::kAllFilesPattern + ")|" +
               filerecog_detail::kAllFilesPattern + "|" + entries;
    } else if (mode == 2 || mode == 3) {
        // Keyed by description: the entries come out in byte order, and a
        // description names one type.
        std::map<std::string, filerecog_detail::WriteEntry> sorted;
        for (const struct DataTypeName& entry : GetDataTypeNameTable()) {
            if (!filerecog_detail::BuiltHandlerOf(false, entry.key) ||
                !filerecog_detail::OfferedForWriting(mode, entry.key, epsOption))
                continue;
            // The primary record's pattern names the extension a written
            // file gets (a translator's or plug-in's written extension),
            // else the first pattern; a type without one is left out, unless
            // its description is a whole entry with its own.
            std::string pattern = GetDataTypeFilter(entry.key, true);
            if (pattern.empty())
                pattern = entry.patterns.substr(0, entry.patterns.find(';'));
            if (entry.fullEntry.empty() && pattern.find('.') == std::string::npos)
                continue;
            std::string description = entry.name;
            if (epsOption && entry.key == MNameIntern("DataTypeEPS")) {
                const std::string own = filerecog_detail::EpsDocumentDescription();
                if (!own.empty())
                    description = own;
            }
            sorted.emplace(std::move(description), filerecog_detail::WriteEntry{entry.key, pattern, entry.fullEntry});
        }
        for (const auto& [description, entry] : sorted) {
            const std::string one =
                entry.fullEntry.empty() ? description + " (" + entry.pattern + ")|" + entry.pattern + "|" : entry.fullEntry;
            if (!filerecog_detail::EndsInPattern(one))
                continue;
            text += one;
            const std::string own = entry.fullEntry.empty() ? entry.pattern : filerecog_detail::PieceAfter(one, '|', '|');
            patterns += (patterns.empty() ? "" : ";") + own;
            st.lastFilter.push_back(entry.key);
        }
    }
    if (filter)
        *filter = text;
    if (extensions)
        *extensions = patterns;
}

MName* DataTypeForExtensionPattern(std::string_view pattern) {
    const std::string wanted = filerecog_detail::Lower(pattern.substr(0, filerecog_detail::kSignificantPattern));
    for (const struct DataTypeName& entry : GetDataTypeNameTable()) {
        std::string_view list = entry.patterns;
        while (!list.empty()) {
            const size_t end = list.find(';');
            std::string one = filerecog_detail::Lower(list.substr(0, end)) + ";";
            if (one.substr(0, filerecog_detail::kSignificantPattern) == wanted)
                return entry.key;
            list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        }
    }
    return nullptr;
}

MName* DataTypeForFilterIndex(int32_t index, Object** handler) {
    auto& st = filerecog_detail::TheRecogState();
    if (handler)
        *handler = nullptr;
    if (index < 0 || size_t(index) >= st.lastFilter.size())
        return nullptr;
    MName* key = st.lastFilter[size_t(index)];
    // The placing filter names types only: a placed file is read by the
    // placing code, not by one chosen reader.
    const bool reading = st.lastMode == 1 || st.lastMode == 4;
    if (handler && key && st.lastMode != 8)
        *handler = filerecog_detail::BuiltHandlerOf(reading, key);
    return key;
}

MName* DataTypeFromExtension(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return MNameIntern("DataTypeUnknown");
    const std::string pattern = "*" + std::string(fileName.substr(dot)) + ";";
    MName* key = DataTypeForExtensionPattern(pattern);
    return key ? key : MNameIntern("DataTypeUnknown");
}

bool IsNativeMagic(const unsigned char bytes[4]) {
    return bytes[0] == 0x1C && bytes[1] == 0x01 && bytes[2] == 0 && bytes[3] == 0;
}

MName* FindJpegReader() {
    // The application's board holds the readers while an application runs.
    BlackBoard* board = GetAppBoard();
    if (!board || !board->Lookup(MNameIntern("Readers")))
        return nullptr;
    const std::vector<struct DataTypeName>& table = GetDataTypeNameTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        std::string upper(it->name);
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("JPEG") != std::string::npos)
            return it->key;
    }
    return nullptr;
}

MName* RecogniseFileDataType(MFile* file) {
    if (!file)
        return nullptr;
    MName* key = nullptr;
    auto* known = dynamic_cast<IWFile*>(file);
    if (known)
        known->AccessDataType(&key, true);
    if (file->IsKindOf(classid::kOleFile))
        return key;
    if (filerecog_detail::ContentDecides(key))
        key = filerecog_detail::PluginTypeForName(file, filerecog_detail::RecogniseContent(file, key));
    if (!key) {
        std::string name;
        file->GetName(name);
        key = DataTypeFromExtension(name);
    }
    if (known)
        known->AccessDataType(&key, false);
    for (const char* folded : {"DataTypeIllustrator3", "DataTypeIllustrator11", "DataTypeIllustrator88"})
        if (key == MNameIntern(folded))
            return MNameIntern("DataTypeEPS");
    if (key && key == DataTypeItem(kDataTypeEPSDocument))
        return MNameIntern("DataTypeEPS");
    return key;
}

}  // namespace iw
