// A document's output options, placing a file, exporting pages, printing,
// the export through the writers of one data type, and opening and saving
// documents in quiet mode (IPexIw60Callback 32 to 38 and 62 to 64).
//
// Wrong versions, ranges or kinds answer 0 and change nothing; none of
// these operations reports an error.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "Core/Command/PasteCmd.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"

namespace iw {

// Fills ten slots of a plug-in callback table with functions that work on a document's header
// tags, files and print jobs. A call checks its arguments, turns the plug-in's pointer into a
// document or host object where it needs one, does the work, and turns a library exception into 0
// or null at the boundary. Print settings travel in a flat byte record: GetPrintInfo fills it from
// a fresh job, and PrintWithInfo makes another fresh job and applies just the fields whose set
// flag is 1. PrintDocSlot chains these two or prints with no job settings. Both ways end in
// RunJob, where the runner declared here takes over from the real print job when one is installed.
CbkPrintRunner CbkPrintRunnerForTesting();

namespace callbackoutput_detail {

// Header tags of the output options.
constexpr TagId kOptionsTag = 24419;
constexpr TagId kViewTag = 24411;
constexpr TagId kValueTag = 24435;
constexpr TagId kPercentTag = 24427;
constexpr TagId kFlagTag = 24515;
constexpr int32_t kChoiceShift = 9;
// The writer class the document writers are registered under.
constexpr int32_t kWriterClass = 448;
// Bits 9 to 11 of the options word. The three bits can hold 0 to 7, though the choices use only 0
// to 3.
constexpr int32_t kChoiceMask = 7 << kChoiceShift;
// Choices 0 to 3 are stored as 0, 1, 3, 2 (the middle two swap both ways).
constexpr int32_t kStoredChoice[4] = {0, 1, 3, 2};

// The void pointer is taken as the address of an Object without adjustment. PrintDocSlot passes a
// DocMan pointer through here again, so DocMan must keep its Object base at its own address.
// Callers test the result for null before using it.
DocMan* Resolve(void* document) {
    return CbkResolveDocMan(static_cast<Object*>(document));
}

int32_t GetOutputOptions(::IPexIw60Callback*, void* document, PexOutputOptions* out) {
    try {
        DocMan* doc = Resolve(document);
        Object* header = doc ? doc->GetHeader() : nullptr;
        if (!out || out->version != 0 || !header)
            return 0;
        const int32_t options = GetTagInt(header, kOptionsTag);
        // The three option bits are stored inverted: a clear bit in the header is reported as 1.
        // SetOutputOptions inverts them again, so a round trip keeps them.
        out->optionBit7 = (options & 0x80) == 0;
        out->optionBit8 = (options & 0x100) == 0;
        out->optionBit14 = (options & 0x4000) == 0;
        // With options 0x400 the masked value is 1024, shifted by 9 it is 2, and the table turns
        // that into choice 3. Setting choice 3 looks up 2 and writes 0x400 again.
        const int32_t stored = (options & kChoiceMask) >> kChoiceShift;
        // A stored value no choice gives (4 to 7) reads as choice 0.
        out->outputChoice = stored < 4 ? kStoredChoice[stored] : 0;
        out->outputValue24435 = GetTagInt(header, kValueTag);
        out->outputPercent24427 = GetTagInt(header, kPercentTag);
        out->viewOption = (GetTagInt(header, kViewTag) & 0x4000) != 0;
        out->outputFlag24515 = (GetTagInt(header, kFlagTag) & 1) != 0;
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

int32_t SetOutputOptions(::IPexIw60Callback*, void* document, const PexOutputOptions* in) {
    try {
        if (!in || in->version != 0)
            return 0;
        // Zero is accepted apart from the range, so the valid values are 0 and 8 to 255. The
        // percentage below follows the same pattern with 0 and 1 to 100.
        if (in->outputValue24435 != 0 && (in->outputValue24435 < 8 || in->outputValue24435 > 255))
            return 0;
        if (in->outputPercent24427 != 0 && (in->outputPercent24427 < 1 || in->outputPercent24427 > 100))
            return 0;
        // This also guards the table lookup further down, where the choice is used directly as an
        // index into four entries.
        if (in->outputChoice < 0 || in->outputChoice > 3)
            return 0;
        DocMan* doc = Resolve(document);
        Object* header = doc ? doc->GetHeader() : nullptr;
        if (!header)
            return 0;
        // The words are read and changed in local copies first, so that unrelated bits survive and
        // an exception while reading leaves the header as it was.
        int32_t options = GetTagInt(header, kOptionsTag);
        // A true second argument clears the bit, which gives the inverted storage that
        // GetOutputOptions expects. For example, optionBit7 = 1 removes 0x80 and optionBit7 = 0
        // sets it.
        auto put = [&](int32_t bit, bool clear) { options = clear ? (options & ~bit) : (options | bit); };
        put(0x80, in->optionBit7 != 0);
        put(0x100, in->optionBit8 != 0);
        put(0x4000, in->optionBit14 != 0);
        // The old choice must be masked out before the new one is merged. Otherwise, going from
        // stored value 1 to 2 would leave both bits set and read back as 3.
        options = (options & ~kChoiceMask) | (kStoredChoice[in->outputChoice] << kChoiceShift);
        int32_t view = GetTagInt(header, kViewTag);
        view = in->viewOption ? (view | 0x4000) : (view & ~0x4000);
        int32_t flag = GetTagInt(header, kFlagTag);
        flag = in->outputFlag24515 ? (flag | 1) : (flag & ~1);
        PutTagInt(header, kOptionsTag, options);
        PutTagInt(header, kValueTag, in->outputValue24435);
        PutTagInt(header, kPercentTag, in->outputPercent24427);
        PutTagInt(header, kViewTag, view);
        PutTagInt(header, kFlagTag, flag);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// --- Placing and exporting

int32_t PlaceFile(::IPexIw60Callback*, void* document, const char* path, int32_t pageIndex, const PexFixedPoint* a,
                  const PexFixedPoint* b, int32_t kind) {
    // Indexed by kind: 0 becomes 2, 1 stays 1 and 2 becomes 3. The range check on the next line
    // has to come before the lookup.
    static constexpr int16_t kPlacing[3] = {2, 1, 3};
    if (kind < 0 || kind > 2 || !path || !a || !b)
        return 0;
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        FixedPoint origin{0, 0};
        // A negative page index means that A and B are already in the document's own coordinates,
        // so the origin stays at zero. Otherwise they are relative to the x0, y0 corner of that
        // page, and an index past the last page answers 0.
        if (pageIndex >= 0) {
            MList* pages = doc->GetPageList();
            if (!pages || pageIndex >= pages->Count())
                return 0;
            const FixedRect page = PageGetRect(pages->At(pageIndex));
            origin = FixedPoint{page.x0, page.y0};
        }
        // The point of kinds 0 and 1 is A from the origin; the rectangle of
        // kind 2 spans A and B whichever corners they are, its lower edge
        // first (page y grows upward), so that the artwork scaled into it
        // is never mirrored.
        const FixedPoint point{origin.x + a->x, origin.y + a->y};
        // With a page corner at (100, 200), A = (30, 10) and B = (10, 50), the rectangle is (110,
        // 210) to (130, 250), while the point is (130, 210). Both are computed for every kind and
        // handed to the command together with the placing code.
        const FixedRect rect{origin.x + std::min(a->x, b->x), origin.y + std::min(a->y, b->y),
                             origin.x + std::max(a->x, b->x), origin.y + std::max(a->y, b->y)};
        CbkQuietScope quiet;
        OPtr<IWFile> file = CbkOpenFileObject(path);
        // The source must already exist, unlike the target of an export, for which only a file
        // object is needed.
        if (!file || !file->Exists())
            return 0;
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), nullptr));
        {
            // The content is opened with the receiving document as the current context. The inner
            // block ends that context before the root is fetched and the command runs.
            CurrentDocContextScope scope(doc);
            binding->OpenContent(nullptr);
        }
        Object* header = binding->GetRoot();
        if (!header)
            return 0;
        MName* name = MNameIntern(LoadListString(20100, 54));
        // The header comes from the binding held above, so the binding and its file must stay
        // alive until the command has returned.
        PlaceFileCmd(doc, name, header, kPlacing[kind], point, rect, false);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t ExportPages(::IPexIw60Callback*, void* document, void* dataType, const char* path, int32_t first) {
    try {
        auto* type = CbkDataTypeArgument(dataType);
        // A type is writable when a writer is registered for it.
        if (!type || !HasRegisteredWriter(type))
            return 0;
        DocMan* doc = Resolve(document);
        MList* pages = doc ? doc->GetPageList() : nullptr;
        // The index is checked against the page list before any file object is made, so a document
        // without pages answers 0 for every index.
        if (!pages || first < 0 || first >= pages->Count())
            return 0;
        CbkQuietScope quiet;
        OPtr<IWFile> file = CbkOpenFileObject(path);
        if (!file)
            return 0;
        // The exporter takes a list of files, so the single target is wrapped in a list of one.
        OPtr<MList> files(NewMList());
        files->Append(file.get());
        CbkCurrentDocumentScope current(doc);
        doc->ExportPages(first, files.get(), type);
        // The pages have been exported by now, so an ExceptionRec from the flush is dropped and
        // the answer stays 1. Running out of memory here is not caught by the inner handler and
        // still answers 0.
        try {
            FlushPendingDocChanges();
        } catch (const ExceptionRec&) {
        }
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t ExportScitex(::IPexIw60Callback*, void* document, const char* path) {
    try {
        DocMan* doc = Resolve(document);
        // The writers are given the document's binding as well as its header, so a document
        // without a binding cannot be exported this way.
        IWDoc* binding = doc ? doc->GetBinding() : nullptr;
        if (!binding)
            return 0;
        OPtr<IWFile> file = CbkOpenFileObject(path);
        MName* type = MNameIntern("DataTypeScitexRTF");
        // Without a registered writer for this type the call stops here, before the document is
        // made current.
        if (!file || !HasRegisteredWriter(type))
            return 0;
        // Both scopes must cover the write. They end in reverse order when the block is left, also
        // when a writer throws.
        CbkCurrentDocumentScope current(doc);
        CurrentDocContextScope scope(doc);
        WriteWithWriters(kWriterClass, type, file.get(), doc->GetHeader(), nullptr, file.get(), binding);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// --- Printing

// The print settings record's byte values: offset, print job tag, set
// flag.
struct ByteField {
    // Positions in the record are byte offsets from its start. In this table the set flag is the
    // byte right after the value, as with 1333 and 1334.
    int32_t offset;
    TagId tag;
    int32_t flag;
};
constexpr ByteField kByteFields[] = {
    {1333, 15202, 1334}, {1335, 15210, 1336}, {1338, 15226, 1339}, {1340, 15242, 1341}, {1342, 15250, 1343},
    {1345, 15274, 1346}, {1347, 15362, 1348}, {1349, 15290, 1350}, {1351, 15298, 1352}, {1356, 15386, 1357},
    {1358, 15394, 1359}, {1360, 15402, 1361}, {1365, 15434, 1366}, {1370, 15466, 1371}, {1372, 15498, 1373},
    {1376, 15578, 1377}, {1378, 15586, 1379}, {1380, 15610, 1381}, {1382, 15618, 1383}, {1384, 15626, 1385},
    {1386, 15650, 1387}, {1388, 15658, 1389},
};
struct WordField {
    int32_t offset;
    TagId tag;
    int32_t flag;
    // Chooses between the fixed-point and the integer tag functions. The record holds a 32-bit
    // word in either case.
    bool fixed;
};
// The words at 268 and 272, the paper height and width, are left out because PrintWithInfo accepts
// them only as a pair.
constexpr WordField kWordFields[] = {
    {260, 15219, 1337, false}, {264, 15259, 1344, false}, {276, 15380, 1355, true}, {280, 15412, 1362, true},
    {284, 15420, 1363, true},  {288, 15427, 1364, false}, {548, 15548, 1374, true},
};
struct TextField {
    int32_t offset;
    TagId tag;
    int32_t flag;
    // Size of the field in bytes, including the closing zero, so a field of 256 holds at most 255
    // characters.
    size_t size;
};
constexpr TextField kTextFields[] = {
    {4, 15593, 1332, 256},
    {292, 15441, 1367, 256},
    {552, 15569, 1375, 256},
};
// Set flags of the two paper words at offsets 268 and 272.
constexpr int32_t kPaperHeightFlag = 1353, kPaperWidthFlag = 1354;
constexpr size_t kDescriptionBytes = 260;

template <class T>
T Read(const unsigned char* bytes, int32_t offset) {
    // Copying the bytes avoids any demand on alignment and any aliasing through a cast pointer.
    // The caller must choose an offset with room for the whole type.
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}
template <class T>
void Write(unsigned char* bytes, int32_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

std::string TagText(Object* job, TagId id) {
    // A tag whose object is not an MString reads as empty text, so GetPrintInfo writes an empty
    // field instead of failing.
    Object* value = GetTagObject(job, id);
    if (auto* text = ObjectCast<MString>(value))
        return text->GetString();
    return {};
}

void CopyText(unsigned char* bytes, int32_t offset, size_t size, const std::string& text) {
    // One byte is kept for the closing zero and the rest of the field is cleared, so nothing from
    // an earlier use of the record remains. In a field of 256, a text of 300 bytes is cut to 255,
    // and one of 10 is followed by 246 zeros. The size must be at least 1, or the subtraction
    // wraps around.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(bytes + offset, text.data(), n);
    std::memset(bytes + offset + n, 0, size - n);
}

std::string ReadText(const unsigned char* bytes, int32_t offset, size_t size) {
    const char* start = reinterpret_cast<const char*>(bytes + offset);
    // The scan stops one byte before the end of the field, so a plug-in that leaves out the
    // closing zero cannot make it read into the next field.
    return std::string(start, strnlen(start, size - 1));
}

// A new print job for the document: the output flags come from the
// options word (bit 15 into bit 8, bit 7 into bit 0); the document keeps it
// as its print settings while the job is made.
OPtr<PrintDoc> NewJob(DocMan* doc) {
    OPtr<PrintDoc> job(PrintDoc::Create(doc, nullptr, true, false, false));
    return job;
}

int32_t GetPrintInfo(::IPexIw60Callback*, void* document, PexPrintInfo* info) {
    try {
        // The first word of the record is its version, and the caller must set it to 0 before
        // asking for the settings.
        if (!info || Read<int32_t>(info->bytes, 0) != 0)
            return 0;
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        OPtr<PrintDoc> job = NewJob(doc);
        unsigned char* bytes = info->bytes;
        for (const TextField& f : kTextFields) {
            CopyText(bytes, f.offset, f.size, TagText(job.get(), f.tag));
            // Set flags are cleared for all fields. A record passed straight back to PrintWithInfo
            // therefore overrides nothing, and a plug-in marks just what it changes.
            bytes[f.flag] = 0;
        }
        for (const WordField& f : kWordFields) {
            Write<int32_t>(bytes, f.offset, f.fixed ? GetTagFixed(job.get(), f.tag) : GetTagInt(job.get(), f.tag));
            bytes[f.flag] = 0;
        }
        Write<int32_t>(bytes, 268, GetTagFixed(job.get(), printtag::kPaperHeight));
        Write<int32_t>(bytes, 272, GetTagFixed(job.get(), printtag::kPaperWidth));
        bytes[kPaperHeightFlag] = bytes[kPaperWidthFlag] = 0;
        for (const ByteField& f : kByteFields) {
            bytes[f.offset] = GetTagBool(job.get(), f.tag) ? 1 : 0;
            bytes[f.flag] = 0;
        }
        std::memset(bytes + PEX_PRINT_DESCRIPTION, 0, kDescriptionBytes);
        // Present tells the plug-in that a path was found, while set is the plug-in's own request
        // to replace it. PrintWithInfo looks only at set.
        bytes[PEX_PRINT_DESCRIPTION_PRESENT] = 0;
        bytes[PEX_PRINT_DESCRIPTION_SET] = 0;
        if (auto* description = ObjectCast<FileDescriptor>(GetTagObject(job.get(), printtag::kResetObject))) {
            const std::string path = description->GetPathText();
            // A path that is empty or longer than the plug-in limit is reported as absent, not cut
            // short, since a shortened path would name another file.
            if (!path.empty() && path.size() <= kMaxPluginPath) {
                CopyText(bytes, PEX_PRINT_DESCRIPTION, kDescriptionBytes, path);
                bytes[PEX_PRINT_DESCRIPTION_PRESENT] = 1;
            }
        }
        // The range and the copies have no set flags, and PrintWithInfo always reads them. They
        // must therefore start with usable values: pages 1 to 9999, one copy.
        Write<int16_t>(bytes, PEX_PRINT_FIRST_PAGE, 1);
        Write<int16_t>(bytes, PEX_PRINT_LAST_PAGE, 9999);
        Write<int16_t>(bytes, PEX_PRINT_COPIES, 1);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// "%.10f" without the C library's locale: whole part, point, ten places.
std::string FixedText(Fixed value) {
    // Scales to ten decimal places and rounds to the nearest by adding half of 65536 with the sign
    // of the value, because integer division truncates towards zero. A value of 1 gives 152588,
    // and 98304 gives 15000000000.
    const int64_t scaled = (int64_t(value) * 10000000000LL + (value < 0 ? -32768 : 32768)) / 65536;
    const bool negative = scaled < 0;
    // The sign is taken off first, so that the remainder and the quotient are both plain digits.
    // It also keeps the minus for values between -1 and 0, whose whole part is 0.
    const uint64_t magnitude = negative ? uint64_t(-scaled) : uint64_t(scaled);
    std::string places = std::to_string(magnitude % 10000000000ULL);
    // Restores the leading zeros that the number conversion drops: 152588 becomes 0000152588 and
    // the text 0.0000152588. Without them it would read as 0.152588.
    places.insert(0, 10 - places.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / 10000000000ULL) + "." + places;
}

bool RunJob(DocMan* doc, PrintDoc* job, int16_t first, int16_t last, int16_t copies) {
    if (CbkPrintRunner runner = CbkPrintRunnerForTesting())
        return runner(doc, job, first, last, copies);
    PrintJobRequest request;
    request.document = doc;
    request.settings = job;
    // The range is passed on only together with job settings. With a null job the request keeps
    // its default range, and the page and copy arguments reach just the test runner.
    if (job)
        request.range = PrintPageRange{first, last, copies};
    return RunPrintJob(request);
}

int32_t PrintWithInfo(::IPexIw60Callback*, void* document, const PexPrintInfo* info) {
    try {
        if (!info || Read<int32_t>(info->bytes, 0) != 0)
            return 0;
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        const unsigned char* bytes = info->bytes;
        OPtr<PrintDoc> job = NewJob(doc);
        for (const TextField& f : kTextFields) {
            // Only the exact value 1 counts as set, so any other byte in a flag leaves the job's
            // own value in place.
            if (bytes[f.flag] != 1)
                continue;
            const std::string text = ReadText(bytes, f.offset, f.size);
            PutTagString(job.get(), f.tag, text);
            // This is the first text field, and the text loop runs before the word and byte loops.
            // Fields the plug-in sets explicitly are therefore written after anything ReadSettings
            // may put into the job. Empty text is stored but not read as settings.
            if (f.flag == 1332 && !text.empty())
                job->ReadSettings(text);
            // This text goes to the preference as well as to the job, even when it is empty.
            if (f.flag == 1375)
                SetPrefByName("UserPSIncludeFile", text);
        }
        for (const WordField& f : kWordFields) {
            if (bytes[f.flag] != 1)
                continue;
            const int32_t value = Read<int32_t>(bytes, f.offset);
            if (f.fixed)
                PutTagFixed(job.get(), f.tag, value);
            else
                PutTagInt(job.get(), f.tag, value);
            // The record has one word for the scale, so the same value is also stored under the
            // kScaleY tag.
            if (f.flag == 1355)
                PutTagFixed(job.get(), printtag::kScaleY, value);
        }
        for (const ByteField& f : kByteFields) {
            if (bytes[f.flag] != 1)
                continue;
            const bool on = bytes[f.offset] != 0;
            PutTagBool(job.get(), f.tag, on);
            // Rotation is held in two tags that must agree. Setting the field also turns
            // kAutoOrientation off, even when the value itself is off, since both answers are an
            // explicit choice.
            if (f.flag == 1350) {
                PutTagBool(job.get(), printtag::kRotated, on);
                PutTagBool(job.get(), printtag::kAutoOrientation, false);
            }
        }
        // Four cases: both flags set stores the size, one alone resets both tags to 0, and neither
        // leaves the job's paper untouched.
        const bool height = bytes[kPaperHeightFlag] == 1, width = bytes[kPaperWidthFlag] == 1;
        if (height && width) {
            const Fixed h = Read<int32_t>(bytes, 268), w = Read<int32_t>(bytes, 272);
            PutTagFixed(job.get(), printtag::kPaperHeight, h);
            PutTagFixed(job.get(), printtag::kPaperWidth, w);
            // The custom paper as a rectangle in text: x0 y0 x1 y1.
            const std::string rect = FixedText(w) + " " + FixedText(h) + " " + FixedText(w) + " " + FixedText(h);
            PutTagString(job.get(), printtag::kCustomPaper, rect);
        } else if (height || width) {
            // Half a custom size is no size: both go back to none.
            PutTagFixed(job.get(), printtag::kPaperHeight, 0);
            PutTagFixed(job.get(), printtag::kPaperWidth, 0);
        }
        if (bytes[PEX_PRINT_DESCRIPTION_SET] == 1) {
            const std::string path = ReadText(bytes, PEX_PRINT_DESCRIPTION, kDescriptionBytes);
            OPtr<IWFile> file = CbkOpenFileObject(path.c_str());
            // When no file object can be made for the path, the whole print is given up, and the
            // job with the fields applied so far is dropped.
            if (!file)
                return 0;
            OPtr<FileDescriptor> description(NewFileDescriptor());
            // The descriptor receives both the file object and the path text. GetPrintInfo later
            // reads the path back from an object under this same tag.
            description->SetFile(file.get());
            OPtr<UString> text(NewUString(path.c_str()));
            description->SetPath(text.get());
            PutTagObject(job.get(), printtag::kResetObject, description.get());
        }
        // Copies 1 to 1000: none is one, too many the most a job prints.
        const int16_t copies = std::clamp<int16_t>(Read<int16_t>(bytes, PEX_PRINT_COPIES), 1, 1000);
        const int16_t first = Read<int16_t>(bytes, PEX_PRINT_FIRST_PAGE);
        const int16_t last = Read<int16_t>(bytes, PEX_PRINT_LAST_PAGE);
        const bool printed = RunJob(doc, job.get(), first, last, copies);
        // Sent whether or not the job printed. The early returns above and an exception skip it.
        doc->NotifyChanges(false);
        return printed ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t PrintDocSlot(::IPexIw60Callback* self, void* document, int32_t useDocumentSettings) {
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        int32_t result = 0;
        if (useDocumentSettings) {
            // The null job selects printing without settings from here, as opposed to the default
            // record built in the other branch.
            result = RunJob(doc, nullptr, 1, 9999, 1) ? 1 : 0;
        } else {
            // The zeroed record has version 0, which GetPrintInfo demands. It comes back with its
            // set flags clear, so PrintWithInfo prints with the values of its own fresh job.
            PexPrintInfo info{};
            if (GetPrintInfo(self, doc, &info))
                result = PrintWithInfo(self, doc, &info);
        }
        doc->NotifyChanges(false);
        return result;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// --- Opening and saving in quiet mode

void* OpenDocument(::IPexIw60Callback*, const char* path, void* dataType) {
    // Declared outside the try block so that quiet mode is still in force while a handler runs.
    // Inside, it would end during unwinding.
    CbkQuietScope quiet;
    try {
        MName* type = nullptr;
        // A data type given without a path is ignored. One given with a path must resolve, or
        // nothing is opened.
        if (dataType && path) {
            type = CbkDataTypeArgument(dataType);
            if (!type)
                return nullptr;
        }
        DocMan* doc = CbkOpenDocument(path, type, true);
        // Only the first window is shown, and only when the host has installed a showWindow
        // service. Without either, the document is still opened and returned.
        if (MList* windows = doc->GetWindowList(); windows && windows->Count() > 0)
            if (auto show = GetPluginDocumentServices().showWindow)
                show(windows->At(0));
        return doc;
    } catch (const ExceptionRec&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t SaveDocumentAs(::IPexIw60Callback*, void* document, void* dataType, const char* path) {
    CbkQuietScope quiet;
    try {
        ::IPexIwCallback* host = GetHostIwCallbackObject();
        // The save is handed to the main callback interface, so its checks decide and its result
        // is returned unchanged. This function adds the quiet scope and answers 0 when there is no
        // such interface.
        if (!host)
            return 0;
        return host->vtbl->IWISaveDocAs(host, document, dataType, path);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace callbackoutput_detail

// Assigns only the slots served here and leaves the rest of the table as it is. The functions must
// match the slot types exactly, or the assignments do not compile.
void FillOutputSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackoutput_detail;
    t.IWIGetOutputOptions = GetOutputOptions;
    t.IWISetOutputOptions = SetOutputOptions;
    t.IWIPlaceFile = PlaceFile;
    t.IWIExportPages = ExportPages;
    t.IWIPrintDoc = PrintDocSlot;
    t.IWIGetPrintInfo = GetPrintInfo;
    t.IWIPrintWithInfo = PrintWithInfo;
    t.IWIExportScitex = ExportScitex;
    t.IWIOpenDocument = OpenDocument;
    t.IWISaveDocumentAs = SaveDocumentAs;
}

}  // namespace iw
