/* translate-png: the PNG format translator the program ships, against the
 * plug-in interface headers alone (C99). One class answering
 * IPexTranslatorDesc: the translation services list it as
 * "kPexCfFormat_PNG", and the host makes a reader (PNG to pixels, into the
 * host's receptor) and a writer (pixels pulled from the host's writer feeder
 * to PNG) of it. The picture work is PngCodec.c's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Mutant/sdk/PexTranslate.h"
#include "PngCodec.h"

#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kPngClass, 0x6A1F3C21, 0x51D2, 0x4E07, 0x9B, 0x47, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A);

static int Same(const PexGuid* a, const PexGuid* b) {
    return memcmp(a, b, sizeof *a) == 0;
}

static PexResult FromCodec(int result) {
    switch (result) {
        case PNGCODEC_OK: return 0;
        case PNGCODEC_TOO_LARGE: return PEX_E_SIZE;
        case PNGCODEC_NO_MEMORY: return PEX_E_OUTOFMEMORY;
        default: return PEX_E_IO;
    }
}

static void Put32(uint8_t* at, int32_t v) {
    memcpy(at, &v, 4);
}
static int32_t Get32(const uint8_t* at) {
    int32_t v;
    memcpy(&v, at, 4);
    return v;
}

/* --- The interface objects handed to the host: a table pointer, the owning
 * instance and a count; queries go to the instance, and the last release
 * frees the object and lets the instance go. */

typedef struct Obj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
} Obj;

static PexResult ObjQuery(Obj* self, const PexGuid* iid, void** out) {
    IPexUnknown* owner = (IPexUnknown*)self->owner;
    return owner->vtbl->QueryInterface(owner, iid, out);
}
static uint32_t ObjAddRef(Obj* self) {
    return (uint32_t)++self->refs;
}
static uint32_t ObjRelease(Obj* self) {
    PexInstanceHeader* owner;
    if (--self->refs > 0)
        return (uint32_t)self->refs;
    owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    ((IPexUnknown*)owner)->vtbl->Release((IPexUnknown*)owner);
    return 0;
}
static PexResult MakeObj(PexInstanceHeader* owner, const void* vtbl, void** out) {
    Obj* o = (Obj*)owner->allocator->vtbl->Alloc(owner->allocator, sizeof(Obj));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    o->vtbl = vtbl;
    o->owner = owner;
    o->refs = 1;
    ((IPexUnknown*)owner)->vtbl->AddRef((IPexUnknown*)owner);
    *out = o;
    return 0;
}
static PexResult NoQuery(void* self, const PexGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    return PEX_E_NOINTERFACE;
}

/* --- Registration */

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    (void)self;
    return cache->vtbl->AddRegistryEntry(cache, classDictionary, &kPngClass, &PexIID_IPexTranslatorDesc, &entry);
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* --- The reading translator */

typedef struct Reading {
    const IPexReadTranslatorVtbl* vtbl;
    int32_t refs;
    IPexTransSource* source;
} Reading;

static uint32_t ReadingAddRef(IPexReadTranslator* self) {
    return (uint32_t)++((Reading*)self)->refs;
}
static uint32_t ReadingRelease(IPexReadTranslator* self) {
    Reading* r = (Reading*)self;
    if (--r->refs > 0)
        return (uint32_t)r->refs;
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
    if (index != 0)
        return PEX_E_MISSING;
    *format = PexFMT_Pixels;
    return 0;
}
static PexResult ReadingReserved(IPexReadTranslator* self) {
    (void)self;
    return PEX_E_MISSING;
}
/* A file is taken by its signature alone; the whole walk runs when it is
 * read. */
static PexResult ReadingCan(IPexReadTranslator* self, const PexFileSpec* spec, intptr_t zero) {
    static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t magic[8];
    FILE* f;
    (void)self;
    (void)zero;
    if (!spec || !spec->path || !(f = fopen(spec->path, "rb")))
        return PEX_E_NOFILE;
    const size_t n = fread(magic, 1, sizeof magic, f);
    fclose(f);
    return n == 8 && memcmp(magic, kMagic, 8) == 0 ? 0 : PEX_E_MISSING;
}

/* The source's bytes (malloc'ed), at most PNG_CODEC_MAX_FILE of them. */
static PexResult SourceBytes(Reading* r, uint8_t** bytes, int32_t* size) {
    IPexStream* s = NULL;
    int32_t got = 0;
    PexResult e;
    *bytes = NULL;
    if ((e = r->source->vtbl->GetStream(r->source, &s)) != 0)
        return e;
    e = s->vtbl->PexStreamGetEnd(s, size);
    if (e == 0 && (*size < 1 || *size > PNG_CODEC_MAX_FILE))
        e = *size < 1 ? PEX_E_IO : PEX_E_SIZE;
    if (e == 0 && !(*bytes = (uint8_t*)malloc((size_t)*size)))
        e = PEX_E_OUTOFMEMORY;
    if (e == 0)
        e = s->vtbl->PexStreamRead(s, *bytes, *size, &got);
    /* A read that reaches the end answers PEX_E_EOF with the count. */
    if (e == PEX_E_EOF)
        e = 0;
    s->vtbl->Release(s);
    if (e == 0 && got != *size)
        e = PEX_E_IO;
    if (e != 0) {
        free(*bytes);
        *bytes = NULL;
    }
    return e;
}

static PexResult ReadingTranslate(IPexReadTranslator* self, void* receptorPtr, const PexGuid* format) {
    Reading* r = (Reading*)self;
    PexPixelReceptor* receptor = (PexPixelReceptor*)receptorPtr;
    uint8_t* bytes = NULL;
    uint8_t* rgba = NULL;
    uint8_t* row = NULL;
    int32_t size = 0, w = 0, h = 0, y, x;
    int32_t formats[2] = {1, 0}, pair[2], orders[2] = {0, 1};
    uint8_t header[PEX_IMAGE_HEADER_SIZE];
    PexResult e;
    if (!format || !Same(format, &PexFMT_Pixels))
        return PEX_E_MISSING;
    if ((e = SourceBytes(r, &bytes, &size)) != 0)
        return e;
    e = FromCodec(PngDecode(bytes, (size_t)size, &rgba, &w, &h));
    free(bytes);
    if (e != 0)
        return e;
    /* Red, green, blue, alpha is offered only when some pixel is not opaque;
     * a receptor that takes red, green, blue gets the picture over white. */
    int translucent = 0;
    for (size_t i = 0; i < (size_t)w * (size_t)h && !translucent; ++i)
        translucent = rgba[i * 4 + 3] != 255;
    if (!translucent)
        formats[0] = 0;
    pair[0] = h;
    pair[1] = w;
    e = receptor->vtbl->Negotiate(receptor, translucent ? 2 : 1, formats, 1, pair, 0, 2, orders);
    if (e == 0 && formats[0] != 0 && formats[0] != 1)
        e = PEX_E_MISSING;
    const int32_t bpp = formats[0] == 1 ? 4 : 3;
    if (e == 0 && !(row = (uint8_t*)malloc((size_t)w * 4)))
        e = PEX_E_OUTOFMEMORY;
    if (e == 0) {
        memset(header, 0, sizeof header);
        Put32(header + PEX_IH_ROWS, h);
        Put32(header + PEX_IH_COLUMNS, w);
        Put32(header + PEX_IH_XRES, 72);
        Put32(header + PEX_IH_YRES, 72);
        Put32(header + PEX_IH_ROWBYTES, bpp * w);
        Put32(header + PEX_IH_FORMAT, formats[0]);
        e = receptor->vtbl->Begin(receptor, header);
    }
    for (y = 0; e == 0 && y < h; ++y) {
        const int32_t index = orders[0] == 1 ? h - 1 - y : y;
        const uint8_t* from = rgba + (size_t)index * (size_t)w * 4;
        if (bpp == 4) {
            memcpy(row, from, (size_t)w * 4);
        } else {
            for (x = 0; x < w; ++x) {
                const uint32_t a = from[x * 4 + 3];
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = (uint8_t)((from[x * 4 + c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
        e = receptor->vtbl->Row(receptor, index, row, bpp * w);
    }
    if (e == 0 || e == PEX_E_EOF)
        e = receptor->vtbl->End(receptor);
    free(row);
    free(rgba);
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
    uint8_t* pixels; /* rows x columns, 4 bytes a pixel for format 1, else 3 */
} Sink;

static PexResult SinkQuery(PexPixelReceptor* self, const PexGuid* iid, void** out) {
    return NoQuery(self, iid, out);
}
static uint32_t SinkRef(PexPixelReceptor* self) {
    (void)self;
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
/* Takes red, green, blue, alpha when the feeder offers it (the document's
 * transparent parts keep their alpha), else red, green, blue;
 * rows top first. */
static PexResult SinkNegotiate(PexPixelReceptor* self, int32_t count, int32_t* formats, int32_t one, int32_t* size,
                               int32_t zero, int32_t orderCount, int32_t* orders) {
    int32_t i, chosen = -1;
    (void)self;
    (void)one;
    (void)size;
    (void)zero;
    for (i = 0; i < count; ++i)
        if (formats[i] == 1 || (formats[i] == 0 && chosen < 0))
            chosen = formats[i];
    if (chosen < 0)
        return PEX_E_MISSING;
    formats[0] = chosen;
    if (orderCount > 0)
        orders[0] = 0;
    return 0;
}
static PexResult SinkBegin(PexPixelReceptor* self, const uint8_t* header) {
    Sink* k = (Sink*)self;
    k->rows = Get32(header + PEX_IH_ROWS);
    k->columns = Get32(header + PEX_IH_COLUMNS);
    k->format = Get32(header + PEX_IH_FORMAT);
    if (k->rows < 1 || k->columns < 1 || k->rows > PNG_CODEC_MAX_SIDE || k->columns > PNG_CODEC_MAX_SIDE ||
        (int64_t)k->rows * k->columns > PNG_CODEC_MAX_PIXELS || (k->format != 0 && k->format != 1))
        return PEX_E_SIZE;
    free(k->pixels);
    k->pixels = (uint8_t*)calloc((size_t)k->rows * (size_t)k->columns, k->format == 1 ? 4 : 3);
    return k->pixels ? 0 : PEX_E_OUTOFMEMORY;
}
static PexResult SinkRow(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t bytes) {
    Sink* k = (Sink*)self;
    const int32_t bpp = k->format == 1 ? 4 : 3;
    if (!k->pixels || index < 0 || index >= k->rows || bytes < bpp * k->columns)
        return PEX_E_SIZE;
    memcpy(k->pixels + (size_t)index * (size_t)k->columns * (size_t)bpp, row, (size_t)k->columns * (size_t)bpp);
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
    return 0;
}
/* PNG has no settings of its own beyond the host's export options: the slot
 * is left as it is. */
static PexResult WritingDialog(IPexWriteTranslator* self, intptr_t window, IPexDictionary** slot) {
    (void)self;
    (void)window;
    (void)slot;
    return 0;
}

/* The picture pulled from the feeder, encoded (malloc'ed). */
static PexResult Pull(Writing* w, uint8_t** out, size_t* outSize) {
    Sink sink = {&kSinkVtbl, 0, 0, 0, NULL};
    PexResult r = w->reader->vtbl->Deliver(w->reader, &sink, &PexFMT_Pixels);
    if (r == 0 && !sink.pixels)
        r = PEX_E_MISSING;
    if (r == 0)
        r = FromCodec(PngEncode(sink.pixels, sink.columns, sink.rows, sink.format == 1, out, outSize));
    free(sink.pixels);
    return r;
}

static PexResult WritingToFile(IPexWriteTranslator* self, const PexFileSpec* spec) {
    uint8_t* bytes = NULL;
    size_t size = 0;
    char temp[PEX_PATH_BUFFER + 8];
    FILE* f;
    PexResult r;
    if (!spec || !spec->path || strlen(spec->path) >= PEX_PATH_BUFFER)
        return PEX_E_MISSING;
    if ((r = Pull((Writing*)self, &bytes, &size)) != 0)
        return r;
    /* A temporary file beside the target, renamed over it once complete. */
    snprintf(temp, sizeof temp, "%s.part", spec->path);
    f = fopen(temp, "wb");
    if (!f) {
        free(bytes);
        return PEX_E_ACCESS;
    }
    r = fwrite(bytes, 1, size, f) == size ? 0 : PEX_E_IO;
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
    r = size > 0x7FFFFFFF ? PEX_E_SIZE : stream->vtbl->PexStreamWrite(stream, bytes, (int32_t)size, &written);
    if (r == 0 && (size_t)written != size)
        r = PEX_E_IO;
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
    memset(info, 0, sizeof *info);
    strcpy(info->formatName, "kPexCfFormat_PNG");
    strcpy(info->displayName, "PNG");
    strcpy(info->extension, "png");
    info->directions = PEX_TRANSLATE_READS | PEX_TRANSLATE_WRITES;
    info->fileType = 0x504E4766u; /* "PNGf" */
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
    if (!Same(classId, &kPngClass))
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
    const PexClassInfo records[] = {{kPngClass, 1, PexIID_ClassFactory, 1},
                                    {kPngClass, 1, PexIID_IPexRegister, 1},
                                    {kPngClass, 1, PexIID_IPexTranslatorDesc, 1},
                                    {kPngClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
