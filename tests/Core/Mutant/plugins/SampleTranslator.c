/* A format translator, against the SDK headers alone (C99): binary PPM
 * ("P6", whole-byte samples up to 255) read into pixels and written from
 * them. It registers one class answering IPexTranslatorDesc, so the host's
 * translation services list it and the host makes a reader and a writer of
 * it. Reads bound the picture before allocating (8000 pixels a side). The
 * settings dialog stores an empty dictionary made by the host's feeder.
 * When IW_SAMPLE_MARKER names a file, "read <w> <h>", "wrote <w> <h>" and
 * "settings" lines are appended to it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Mutant/sdk/PexTranslate.h"

/* Two small counted objects, both handed out by the description object, do the work. One loads a
   whole stream into memory, checks it and pushes its rows into the receptor it is given. The other
   lends the host's feeder a receptor of its own, gathers the rows pushed into it and sends the
   finished bytes to a file or a stream. The reading side calls Negotiate, Begin, Row and End in
   that order, and the writing side's receptor needs Begin before Row, because Begin allocates the
   pixels. Each object holds one reference to its source or feeder until its own last Release. */
#define EXPORT __attribute__((visibility("default")))
#define MAX_SIDE 8000
/* For large pictures this bound is met before MAX_SIDE: 8000 by 8000 pixels at 3 bytes need
   192,000,000 bytes, while this allows 67,108,864 for the whole file, header included. */
#define MAX_FILE (64 * 1024 * 1024)

PEX_GUID(kPpmClass, 0x5A3B1E00, 0x0007, 0x0001, 0x50, 0x50, 0x4D, 0x54, 0x52, 0x41, 0x4E, 0x53);

#include "PluginObject.h"

/* A negative a means that there are no numbers to print, so the line holds the text alone;
   WritingDialog uses this. */
static void Note(const char* text, int a, int b) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    /* Opened and closed for each line, so a line is on file as soon as the call returns and
       earlier lines are kept. */
    f = fopen(path, "a");
    if (!f)
        return;
    if (a >= 0)
        fprintf(f, "%s %d %d\n", text, a, b);
    else
        fprintf(f, "%s\n", text);
    fclose(f);
}

/* Header fields are addressed by byte offset; memcpy keeps the access valid when the offset is not
   aligned for an int32_t. The value is stored in the machine's own byte order, which Get32 reads
   back. */
static void Put32(uint8_t* at, int32_t v) {
    memcpy(at, &v, 4);
}
static int32_t Get32(const uint8_t* at) {
    int32_t v;
    memcpy(&v, at, 4);
    return v;
}

/* --- Registration */

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    (void)self;
    /* The entry only has to exist under the translator interface's id: no keys are put in it,
       since name, extension and directions come from DescInfo. */
    return cache->vtbl->AddRegistryEntry(cache, classDictionary, &kPpmClass, &PexIID_IPexTranslatorDesc, &entry);
}
/* The initialisers are positional, so their order must follow the SDK's struct. The casts let the
   three shared object functions fill slots whose self parameter has another type. */
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    /* Nothing is kept from the entry, as the class has no settings of its own per instance. */
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* --- The reading translator */

typedef struct Reading {
    /* Must stay the first field: the host holds a pointer to this struct as an IPexReadTranslator,
       and the methods cast it straight back. */
    const IPexReadTranslatorVtbl* vtbl;
    int32_t refs;
    /* Counted: DescReader adds the reference and the last ReadingRelease gives it back. */
    IPexTransSource* source;
} Reading;

static PexResult NoQuery(void* self, const PexGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    /* Reading and writing objects offer no other interface, so every id is refused, with the out
       pointer cleared first. */
    return PEX_E_NOINTERFACE;
}
static uint32_t ReadingAddRef(IPexReadTranslator* self) {
    return (uint32_t)++((Reading*)self)->refs;
}
static uint32_t ReadingRelease(IPexReadTranslator* self) {
    Reading* r = (Reading*)self;
    if (--r->refs > 0)
        return (uint32_t)r->refs;
    /* The source goes before the memory, since the pointer to it lives in that memory. */
    r->source->vtbl->Release(r->source);
    free(r);
    return 0;
}
static PexResult ReadingCount(IPexReadTranslator* self, int32_t* count) {
    (void)self;
    *count = 1;
    return 0;
}
static PexResult ReadingFormat(IPexReadTranslator* self, int32_t index, PexGuid* format) {
    (void)self;
    /* ReadingCount reports one format, so index 0 is the only valid one. */
    if (index != 0)
        return PEX_E_MISSING;
    *format = PexFMT_Pixels;
    return 0;
}
static PexResult ReadingReserved(IPexReadTranslator* self) {
    (void)self;
    /* Fills each table slot this reader does not support, so that a call there gets an error code
       and not a jump through a null pointer. */
    return PEX_E_MISSING;
}
static PexResult ReadingCan(IPexReadTranslator* self, const PexFileSpec* spec, intptr_t zero) {
    char magic[2] = {0, 0};
    FILE* f;
    (void)self;
    (void)zero;
    /* The file is opened inside the condition, after both null checks; a null spec, a null path
       and a failed open all give the same code. */
    if (!spec || !spec->path || !(f = fopen(spec->path, "rb")))
        return PEX_E_NOFILE;
    const size_t n = fread(magic, 1, 2, f);
    fclose(f);
    /* Only the two magic bytes are tested. A file with a broken header passes here and is refused
       later by ReadingTranslate. A file shorter than two bytes fails on n. */
    return n == 2 && magic[0] == 'P' && magic[1] == '6' ? 0 : PEX_E_MISSING;
}

/* A header number: digits after white space and comments; -1 when absent
 * or too large. */
static int32_t Number(const uint8_t* bytes, int32_t size, int32_t* at) {
    /* The cursor at is shared by successive calls, each going on where the last stopped. With "#
       a\n640 480" the first call skips the comment, returns 640 and stops on the space; the second
       returns 480. A minus sign is no digit, so it gives -1. */
    int32_t v = 0, digits = 0;
    while (*at < size) {
        const uint8_t c = bytes[*at];
        if (c == '#') {
            /* Stops on the newline itself; the next pass of the outer loop takes it as white
               space. */
            while (*at < size && bytes[*at] != '\n')
                ++*at;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++*at;
        } else {
            break;
        }
    }
    while (*at < size && bytes[*at] >= '0' && bytes[*at] <= '9') {
        v = v * 10 + (bytes[*at] - '0');
        ++*at;
        /* Six digits are the most accepted. The check comes after the seventh is added, when v is
           at most 9,999,999, so v cannot overflow however long the run of digits is. */
        if (++digits > 6)
            return -1;
    }
    return digits ? v : -1;
}

static PexResult ReadingTranslate(IPexReadTranslator* self, void* receptorPtr, const PexGuid* format) {
    Reading* r = (Reading*)self;
    PexPixelReceptor* receptor = (PexPixelReceptor*)receptorPtr;
    IPexStream* s = NULL;
    uint8_t* bytes = NULL;
    /* Parsing starts at 2, just past the "P6" that is checked once the bytes are in. */
    int32_t size = 0, got = 0, at = 2, w, h, maxval, y;
    /* One format is offered, 0, and two row orders, 0 and 1. Negotiate may rewrite the arrays, and
       orders[0] is read afterwards as the receptor's choice. */
    int32_t formats[1] = {0}, pair[2], orders[2] = {0, 1};
    uint8_t header[PEX_IMAGE_HEADER_SIZE];
    PexResult e;
    if (!format || !Same(format, &PexFMT_Pixels))
        return PEX_E_MISSING;
    if ((e = r->source->vtbl->GetStream(r->source, &s)) != 0)
        return e;
    e = s->vtbl->PexStreamGetEnd(s, &size);
    /* Checked before malloc, so the claimed length cannot ask for more than MAX_FILE. From here
       each step runs only while e is 0, and the first error is the one returned. */
    if (e == 0 && (size < 8 || size > MAX_FILE))
        e = PEX_E_SIZE;
    if (e == 0 && !(bytes = (uint8_t*)malloc((size_t)size)))
        e = PEX_E_OUTOFMEMORY;
    if (e == 0)
        e = s->vtbl->PexStreamRead(s, bytes, size, &got);
    /* All bytes are in memory by now, so the stream is released here once for success and failure
       alike. */
    s->vtbl->Release(s);
    if (e == 0 && (got != size || bytes[0] != 'P' || bytes[1] != '6'))
        e = PEX_E_IO;
    /* The three calls must stay in this order, width, height, maximum, as each moves at along.
       After an earlier error bytes may be null, so Number is not called. */
    w = e == 0 ? Number(bytes, size, &at) : -1;
    h = e == 0 ? Number(bytes, size, &at) : -1;
    maxval = e == 0 ? Number(bytes, size, &at) : -1;
    /* The product is taken in 64 bits and compared with what follows the single separator byte.
       For "P6\n2 1\n255\n" plus 6 sample bytes, size is 17 and at is 10, so 2 * 1 * 3 = 6 just
       fits in 17 - 10 - 1 = 6. Extra bytes after the samples are accepted. */
    if (e == 0 && (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE || maxval < 1 || maxval > 255 || at >= size ||
                   (int64_t)w * h * 3 > (int64_t)(size - at - 1)))
        e = PEX_E_IO;
    if (e != 0) {
        free(bytes);
        return e;
    }
    ++at; /* the one white-space byte before the samples */
    /* Rows come first in the pair, the reverse of the PPM header's order. */
    pair[0] = h;
    pair[1] = w;
    if ((e = receptor->vtbl->Negotiate(receptor, 1, formats, 1, pair, 0, 2, orders)) == 0) {
        /* Fields not set below go out as zero. */
        memset(header, 0, sizeof header);
        Put32(header + PEX_IH_ROWS, h);
        Put32(header + PEX_IH_COLUMNS, w);
        Put32(header + PEX_IH_XRES, 72);
        Put32(header + PEX_IH_YRES, 72);
        Put32(header + PEX_IH_ROWBYTES, 3 * w);
        Put32(header + PEX_IH_FORMAT, 0);
        e = receptor->vtbl->Begin(receptor, header);
    }
    for (y = 0; e == 0 && y < h; ++y) {
        /* Order 1 sends the bottom row first: with h = 3 the indexes are 2, 1, 0. The index passed
           is the row's place in the picture, and the data is taken from that same row. */
        const int32_t index = orders[0] == 1 ? h - 1 - y : y;
        e = receptor->vtbl->Row(receptor, index, bytes + at + (size_t)index * 3 * (size_t)w, 3 * w);
    }
    /* PEX_E_EOF from the receptor ends the rows early but still counts as a finish, so End is
       called and its result replaces the code. After any other error End is not called. */
    if (e == 0 || e == PEX_E_EOF)
        e = receptor->vtbl->End(receptor);
    free(bytes);
    if (e == 0)
        Note("read", w, h);
    return e;
}

static const IPexReadTranslatorVtbl kReadingVtbl = {
    (void*)NoQuery,  ReadingAddRef,   ReadingRelease,  ReadingCount,    ReadingFormat,
    ReadingReserved, ReadingReserved, ReadingReserved, ReadingReserved, ReadingReserved,
    ReadingCan,      ReadingReserved, ReadingReserved, ReadingReserved, ReadingTranslate};

/* --- The writing translator and the receptor it gives the feeder */

typedef struct Sink {
    const PexPixelReceptorVtbl* vtbl;
    int32_t rows, columns, format;
    /* Allocated by SinkBegin as rows * columns * 3 bytes with no padding; Pull frees it on every
       path. */
    uint8_t* rgb;
} Sink;

static PexResult SinkQuery(PexPixelReceptor* self, const PexGuid* iid, void** out) {
    return NoQuery(self, iid, out);
}
static uint32_t SinkRef(PexPixelReceptor* self) {
    (void)self;
    /* Serves as both AddRef and Release. The sink lives on Pull's stack, so there is no count to
       keep and nothing to free. */
    return 1;
}
static PexResult SinkOwner(PexPixelReceptor* self, void* owner) {
    (void)self;
    (void)owner;
    return 0;
}
static PexResult SinkReserved(PexPixelReceptor* self) {
    (void)self;
    return 0;
}
static PexResult SinkNegotiate(PexPixelReceptor* self, int32_t count, int32_t* formats, int32_t one, int32_t* size,
                               int32_t zero, int32_t orderCount, int32_t* orders) {
    int32_t i;
    (void)self;
    (void)one;
    (void)size;
    (void)zero;
    /* Looks for format 0, three bytes a pixel, among those offered. If it is absent, the first
       offer stands, and SinkBegin then accepts only 0 or 1. */
    for (i = 0; i < count; ++i)
        if (formats[i] == 0)
            break;
    formats[0] = i < count ? 0 : formats[0];
    /* Order 0 is asked for, but SinkRow places rows by index, so the picture does not depend on
       the order they arrive in. */
    if (orderCount > 0)
        orders[0] = 0;
    return 0;
}
static PexResult SinkBegin(PexPixelReceptor* self, const uint8_t* header) {
    Sink* k = (Sink*)self;
    k->rows = Get32(header + PEX_IH_ROWS);
    k->columns = Get32(header + PEX_IH_COLUMNS);
    k->format = Get32(header + PEX_IH_FORMAT);
    /* These bounds must come before the allocation and keep its size at 192,000,000 bytes or less. */
    if (k->rows < 1 || k->columns < 1 || k->rows > MAX_SIDE || k->columns > MAX_SIDE || (k->format != 0 && k->format != 1))
        return PEX_E_SIZE;
    /* Zeroed, so a row that is never delivered comes out black and not as stray memory. */
    k->rgb = (uint8_t*)calloc((size_t)k->rows * (size_t)k->columns, 3);
    return k->rgb ? 0 : PEX_E_OUTOFMEMORY;
}
static PexResult SinkRow(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t bytes) {
    Sink* k = (Sink*)self;
    const int32_t bpp = k->format == 1 ? 4 : 3;
    int32_t x;
    /* Before SinkBegin rows is 0, so every index is refused. A row may be longer than needed; the
       surplus is ignored. */
    if (index < 0 || index >= k->rows || bytes < bpp * k->columns)
        return PEX_E_SIZE;
    /* For format 1 the fourth byte of each pixel is dropped. With 2 columns, index 1 and x 1, the
       3 bytes at row + 4 go to rgb + 9. */
    for (x = 0; x < k->columns; ++x)
        memcpy(k->rgb + ((size_t)index * (size_t)k->columns + (size_t)x) * 3, row + (size_t)x * (size_t)bpp, 3);
    return 0;
}
static PexResult SinkEnd(PexPixelReceptor* self) {
    (void)self;
    return 0;
}
static const PexPixelReceptorVtbl kSinkVtbl = {SinkQuery, SinkRef,   SinkRef, SinkOwner, SinkReserved,
                                               SinkNegotiate, SinkBegin, SinkRow, SinkEnd};

typedef struct Writing {
    const IPexWriteTranslatorVtbl* vtbl;
    int32_t refs;
    IPexReader* reader;
} Writing;

static uint32_t WritingAddRef(IPexWriteTranslator* self) {
    return (uint32_t)++((Writing*)self)->refs;
}
static uint32_t WritingRelease(IPexWriteTranslator* self) {
    Writing* w = (Writing*)self;
    if (--w->refs > 0)
        return (uint32_t)w->refs;
    /* Gives back the reference DescWriter took on the feeder. */
    w->reader->vtbl->Release(w->reader);
    free(w);
    return 0;
}
static PexResult WritingReserved(IPexWriteTranslator* self) {
    (void)self;
    return PEX_E_MISSING;
}
static PexResult WritingApply(IPexWriteTranslator* self, IPexDictionary* settings) {
    (void)self;
    (void)settings;
    /* Settings are accepted and ignored, as the output has no options. */
    return 0;
}
static PexResult WritingDialog(IPexWriteTranslator* self, intptr_t window, IPexDictionary** slot) {
    Writing* w = (Writing*)self;
    IPexDictionary* made = NULL;
    PexResult r;
    (void)window;
    /* No window is shown. If this fails, the caller's slot keeps what it held. */
    if ((r = w->reader->vtbl->NewSettings(w->reader, &made)) != 0)
        return r;
    /* The old dictionary's reference is given back before the slot is overwritten; the new one
       passes to the caller. */
    if (*slot)
        (*slot)->vtbl->Release(*slot);
    *slot = made;
    Note("settings", -1, -1);
    return 0;
}

/* The picture pulled from the feeder as PPM bytes (malloc'ed). */
static PexResult Pull(Writing* w, uint8_t** out, size_t* outSize) {
    Sink sink = {&kSinkVtbl, 0, 0, 0, NULL};
    char head[64];
    int n;
    PexResult r = w->reader->vtbl->Deliver(w->reader, &sink, &PexFMT_Pixels);
    /* A delivery that reports success without ever calling SinkBegin leaves rgb null and is turned
       into PEX_E_MISSING. */
    if (r != 0 || !sink.rgb) {
        free(sink.rgb);
        return r ? r : PEX_E_MISSING;
    }
    /* The header is formatted first because its length varies with the digits: a 2 by 1 picture
       gives 11 bytes, and with 6 bytes of pixels a total of 17. */
    n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", sink.columns, sink.rows);
    *outSize = (size_t)n + (size_t)sink.rows * (size_t)sink.columns * 3;
    *out = (uint8_t*)malloc(*outSize);
    if (!*out) {
        free(sink.rgb);
        return PEX_E_OUTOFMEMORY;
    }
    memcpy(*out, head, (size_t)n);
    memcpy(*out + n, sink.rgb, *outSize - (size_t)n);
    Note("wrote", sink.columns, sink.rows);
    free(sink.rgb);
    return 0;
}

static PexResult WritingToFile(IPexWriteTranslator* self, const PexFileSpec* spec) {
    uint8_t* bytes = NULL;
    size_t size = 0;
    char temp[PEX_PATH_BUFFER + 8];
    FILE* f;
    PexResult r;
    /* The length limit leaves room in temp for ".part" and the closing zero. */
    if (!spec || !spec->path || strlen(spec->path) >= PEX_PATH_BUFFER)
        return PEX_E_MISSING;
    /* The picture is pulled before any file is opened, so a failed delivery leaves the disk
       untouched. */
    if ((r = Pull((Writing*)self, &bytes, &size)) != 0)
        return r;
    /* Written beside the target and renamed at the end, so an existing file at the path is not
       replaced by a half-written one. */
    snprintf(temp, sizeof temp, "%s.part", spec->path);
    f = fopen(temp, "wb");
    if (!f) {
        free(bytes);
        return (PexResult)0x80040064;
    }
    r = fwrite(bytes, 1, size, f) == size ? 0 : PEX_E_IO;
    /* Buffered data may reach the disk only at fclose, so its failure counts as a failed write. */
    if (fclose(f) != 0)
        r = PEX_E_IO;
    free(bytes);
    if (r == 0 && rename(temp, spec->path) != 0)
        r = PEX_E_IO;
    if (r != 0)
        remove(temp);
    return r;
}

static PexResult WritingToStream(IPexWriteTranslator* self, IPexStream* stream) {
    uint8_t* bytes = NULL;
    size_t size = 0;
    int32_t written = 0;
    PexResult r = Pull((Writing*)self, &bytes, &size);
    if (r != 0)
        return r;
    /* The stream takes a signed 32-bit length, so the size is checked before the cast. */
    r = size > 0x7FFFFFFF ? PEX_E_SIZE : stream->vtbl->PexStreamWrite(stream, bytes, (int32_t)size, &written);
    free(bytes);
    return r;
}

static const IPexWriteTranslatorVtbl kWritingVtbl = {
    (void*)NoQuery,  WritingAddRef,   WritingRelease, WritingReserved, WritingReserved,
    WritingReserved, WritingApply,    WritingReserved, WritingReserved, WritingDialog,
    WritingReserved, WritingToFile,   WritingToStream};

/* --- The description */

static PexResult DescInfo(IPexTranslatorDesc* self, PexTranslatorInfo* info) {
    (void)self;
    /* Clears the whole record, so fields not named below are zero. */
    memset(info, 0, sizeof *info);
    strcpy(info->formatName, "kPexCfFormat_PPM");
    strcpy(info->displayName, "PPM");
    strcpy(info->extension, "ppm");
    info->directions = PEX_TRANSLATE_READS | PEX_TRANSLATE_WRITES;
    /* The text holds two strings with a zero between them, so strcpy would stop after "Portable
       pixmap". sizeof counts the inner and the closing zero, 22 bytes in all. */
    memcpy(info->filterText, "Portable pixmap\0*.ppm", sizeof "Portable pixmap\0*.ppm");
    return 0;
}
static PexResult DescDescribe(IPexTranslatorDesc* self, PexTransDescriptor* d, void* zero) {
    (void)self;
    (void)zero;
    return d ? 0 : PEX_E_MISSING;
}
static PexResult DescReserved(IPexTranslatorDesc* self) {
    (void)self;
    return PEX_E_MISSING;
}
static PexResult DescReader(IPexTranslatorDesc* self, IPexTransSource* source, IPexReadTranslator** out) {
    Reading* r;
    (void)self;
    *out = NULL;
    if (!source)
        return PEX_E_MISSING;
    if (!(r = (Reading*)malloc(sizeof *r)))
        return PEX_E_OUTOFMEMORY;
    r->vtbl = &kReadingVtbl;
    r->refs = 1;
    r->source = source;
    /* The reader keeps the source beyond this call, so it takes a reference of its own;
       ReadingRelease undoes it. */
    source->vtbl->AddRef(source);
    *out = (IPexReadTranslator*)r;
    return 0;
}
static PexResult DescWriter(IPexTranslatorDesc* self, IPexReader* reader, IPexWriteTranslator** out) {
    Writing* w;
    (void)self;
    *out = NULL;
    if (!reader)
        return PEX_E_MISSING;
    if (!(w = (Writing*)malloc(sizeof *w)))
        return PEX_E_OUTOFMEMORY;
    w->vtbl = &kWritingVtbl;
    /* The caller owns this first reference, and its Release destroys the object if no other was
       added. */
    w->refs = 1;
    w->reader = reader;
    reader->vtbl->AddRef(reader);
    *out = (IPexWriteTranslator*)w;
    return 0;
}
static const IPexTranslatorDescVtbl kDescVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, DescInfo,
                                                 DescDescribe,    DescReserved,     DescReader,       DescWriter};

/* --- The library's exports */

static PexResult Construct(PexInstanceHeader* instance) {
    (void)instance;
    return 0;
}
static void Destruct(PexInstanceHeader* instance) {
    (void)instance;
}

EXPORT PexResult DllGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}

EXPORT PexResult DllGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    *out = NULL;
    /* The ids answered here also appear in DllGetClassInfo; keep the two in step when adding an
       interface. */
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    if (Same(iid, &PexIID_IPexTranslatorDesc))
        return MakeObj(instance, &kDescVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kPpmClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    /* An all-zero record ends the list, and sizeof records covers it, so the copy carries the end
       mark too. The array is built on each call because its entries copy the values of other
       objects, which C99 does not promise to allow in a static initialiser. */
    const PexClassInfo records[] = {{kPpmClass, 1, PexIID_ClassFactory, 1},
                                    {kPpmClass, 1, PexIID_IPexRegister, 1},
                                    {kPpmClass, 1, PexIID_IPexTranslatorDesc, 1},
                                    {kPpmClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
