/* Format translation: the interfaces between the host, the translation
 * services (a built-in class of the main program) and translator plug-ins
 * that turn a file format into pixels and back.
 *
 * Pixels travel through a pixel receptor (IPexReceptorPixels): the sender
 * negotiates a pixel format and row order, sends a 2088-byte image header,
 * then one call per row, then the end. Pixel format codes: 0 red, green,
 * blue (3 bytes); 1 red, green, blue, alpha (4 bytes); 2 and 3 indexed; 4
 * four channels; 8 grey. Row order 0 delivers the top row (index 0) first,
 * 1 the bottom row first. PEX_E_EOF from a row call means "the receptor has
 * all it needs": the sender ends early and successfully.
 *
 * A writing translator pulls its pixels from an IPexReader: slot 14 asks the
 * reader to deliver the pixel format into the translator's receptor.
 *
 * A translator plug-in registers a class answering IPexTranslatorDesc (one
 * registry entry per class); the services list every such entry. */
#ifndef IW_PEX_TRANSLATE_H
#define IW_PEX_TRANSLATE_H

#include "PexSdk.h"
#include "PexStream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pixel format, which is also the receptor's interface id. */
PEX_GUID(PexFMT_Pixels, 0xBCC00E6A, 0xB303, 0x11CF, 0x94, 0x32, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexReader, 0x573C95EA, 0x8C6B, 0x11CF, 0x8B, 0x95, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
/* The host's pixel receptor class (reads place the pixels as an image). */
PEX_GUID(PexCLSID_HostReceptor, 0xDD411276, 0x92CC, 0x11CF, 0x92, 0xC5, 0x08, 0x00, 0x07, 0x2F, 0x98, 0x6B);
/* The host's writer feeder class. */
PEX_GUID(PexCLSID_WriterFeeder, 0x00474316, 0x96D9, 0x11CF, 0x9F, 0xCC, 0x08, 0x00, 0x07, 0x2F, 0x98, 0x6B);
/* The translation services and their interfaces. */
PEX_GUID(PexCLSID_TranslationServices, 0xF3C0E046, 0x33C0, 0x11CF, 0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexConvertUtils, 0x2253DDA6, 0xCA88, 0x11CF, 0xAD, 0x29, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexDictFactory, 0x45F459C4, 0x4B54, 0x11CF, 0x92, 0x44, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexConverterList, 0xF3C0E047, 0x33C0, 0x11CF, 0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexTranslatorDesc, 0xF3C0E048, 0x33C0, 0x11CF, 0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(PexIID_IPexTransSource, 0xF3C0E049, 0x33C0, 0x11CF, 0xB9, 0x6E, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

/* The image header a sender gives the receptor (2088 bytes, little-endian):
 * rows, columns, horizontal and vertical pixels per inch, bytes per row,
 * pixel format code (32-bit each), samples per pixel, bits per sample, two
 * zeros (16-bit each), then 2056 bytes of colour table for the indexed
 * formats. Byte offsets: */
#define PEX_IMAGE_HEADER_SIZE 2088
#define PEX_IH_ROWS 0
#define PEX_IH_COLUMNS 4
#define PEX_IH_XRES 8
#define PEX_IH_YRES 12
#define PEX_IH_ROWBYTES 16
#define PEX_IH_FORMAT 20
#define PEX_IH_SAMPLES 24
#define PEX_IH_BITS 26
#define PEX_IH_TABLE 32

/* The pixel receptor (interface IPexReceptorPixels, whose id is the pixel
 * format's) with its slots typed. */
typedef struct PexPixelReceptor PexPixelReceptor;
typedef struct PexPixelReceptorVtbl {
    PEX_UNKNOWN_SLOTS(PexPixelReceptor);
    /* The host receptor's owner value (the reader's transfer record). */
    PexResult (*SetOwner)(PexPixelReceptor* self, void* owner); /* 3 */
    PexResult (*Reserved4)(PexPixelReceptor* self);              /* 4 */
    /* The receptor writes its chosen format into formats[0] and its chosen
     * row order into orders[0]; size holds rows, then columns. */
    PexResult (*Negotiate)(PexPixelReceptor* self, int32_t formatCount, int32_t* formats, int32_t one,
                           int32_t* size, int32_t zero, int32_t orderCount, int32_t* orders); /* 5 */
    PexResult (*Begin)(PexPixelReceptor* self, const uint8_t* header);                     /* 6 */
    PexResult (*Row)(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t bytes); /* 7 */
    PexResult (*End)(PexPixelReceptor* self);                                                /* 8 */
} PexPixelReceptorVtbl;
struct PexPixelReceptor {
    const PexPixelReceptorVtbl* vtbl;
};

typedef struct IPexReader IPexReader;
typedef struct IPexReaderVtbl {
    PEX_UNKNOWN_SLOTS(IPexReader);
    PexResult (*FormatCount)(IPexReader* self, int32_t* count);                      /* 3 */
    PexResult (*Format)(IPexReader* self, int32_t index, PexGuid* format);           /* 4 */
    PexResult (*Reserved5)(IPexReader* self, intptr_t value);                        /* 5 */
    PexResult (*Reserved6)(IPexReader* self, intptr_t value);                        /* 6 */
    PexResult (*Settings)(IPexReader* self, IPexDictionary** out);                   /* 7 */
    PexResult (*NewSettings)(IPexReader* self, IPexDictionary** out);                /* 8 */
    PexResult (*Reserved9)(IPexReader* self, intptr_t value, intptr_t* out);         /* 9 */
    PexResult (*Reserved10)(IPexReader* self, intptr_t a, intptr_t b);              /* 10 */
    PexResult (*Reserved11)(IPexReader* self, intptr_t* out);                        /* 11 */
    PexResult (*Reserved12)(IPexReader* self, intptr_t a, intptr_t b, intptr_t* out); /* 12 */
    PexResult (*Reserved13)(IPexReader* self, intptr_t value);                       /* 13 */
    PexResult (*Deliver)(IPexReader* self, void* receptor, const PexGuid* format);  /* 14 */
} IPexReaderVtbl;
struct IPexReader {
    const IPexReaderVtbl* vtbl;
};

/* The translation descriptor: the host fills it with 0; 0, 1, -1, 0 and
 * hands it to the description's Describe. */
typedef struct PexTransDescriptor {
    int16_t kind;
    int16_t pad;
    int32_t flags;
    int32_t version;
    int32_t limit;
    int32_t reserved;
} PexTransDescriptor;

/* A file spec: made from a path by the services and disposed of by them. */
typedef struct PexFileSpec {
    uint32_t magic; /* PEX_FILESPEC_MAGIC while made */
    uint32_t length;
    const char* path; /* NUL-terminated, owned by the services */
} PexFileSpec;
#define PEX_FILESPEC_MAGIC 0x46535043u /* "CPSF" */
/* The longest path the services take, with its NUL. */
#define PEX_PATH_BUFFER 512

/* What a translator is: its format name ("kPexCfFormat_GIF"), the name the
 * file dialogs show, its file extension, and the directions it translates
 * (bit 0 reads the format into pixels, bit 1 writes pixels as the format).
 *
 * The fields from `creator` on were added after the first five; their
 * offsets follow them, so a translator that fills only the first five
 * (152 bytes) still works: the host zeroes the whole record before GetInfo,
 * and a zero count or an empty filter text means "none".
 *
 * - fileTypes: the four-character file type codes of the files it reads
 *   (fileTypeCount of them, at most PEX_TRANSLATOR_CODES); without any, the
 *   host takes fileType.
 * - secondCodes: the second codes by which such files are recognised, for
 *   example the codes another platform files them under (at most
 *   PEX_TRANSLATOR_CODES).
 * - filterText: a file-dialog filter, a description and a pattern list,
 *   each ended by a zero byte ("GIF image\0*.gif;*.giff\0"); patterns are
 *   separated by ";". Without a pattern list the host takes extension. The
 *   host reads at most PEX_TRANSLATOR_FILTER_TEXT - 1 bytes of it; each
 *   pattern is kept to 7 characters.
 * - creator: the creator code a written file is given (0 for none). */
#define PEX_TRANSLATE_READS 1
#define PEX_TRANSLATE_WRITES 2
#define PEX_TRANSLATOR_CODES 64
#define PEX_TRANSLATOR_FILTER_TEXT 1024
typedef struct PexTranslatorInfo {
    char formatName[64];
    char displayName[64];
    char extension[16];
    int32_t directions;
    uint32_t fileType; /* four-character type, 0 for none */
    uint32_t creator;
    int32_t fileTypeCount;
    uint32_t fileTypes[PEX_TRANSLATOR_CODES];
    int32_t secondCodeCount;
    uint32_t secondCodes[PEX_TRANSLATOR_CODES];
    char filterText[PEX_TRANSLATOR_FILTER_TEXT];
} PexTranslatorInfo;

/* A source of bytes for a reading translator: a file or a stream the
 * services attached. GetStream answers the source's stream, open for
 * reading and positioned at its start, with a reference for the caller. */
typedef struct IPexTransSource IPexTransSource;
typedef struct IPexTransSourceVtbl {
    PEX_UNKNOWN_SLOTS(IPexTransSource);
    PexResult (*GetStream)(IPexTransSource* self, IPexStream** out); /* 3 */
} IPexTransSourceVtbl;
struct IPexTransSource {
    const IPexTransSourceVtbl* vtbl;
};

typedef struct IPexReadTranslator IPexReadTranslator;
typedef struct IPexReadTranslatorVtbl {
    PEX_UNKNOWN_SLOTS(IPexReadTranslator);
    PexResult (*FormatCount)(IPexReadTranslator* self, int32_t* count);              /* 3 */
    PexResult (*Format)(IPexReadTranslator* self, int32_t index, PexGuid* format);   /* 4 */
    PexResult (*Reserved5)(IPexReadTranslator* self);                                /* 5 */
    PexResult (*Reserved6)(IPexReadTranslator* self);                                /* 6 */
    PexResult (*Reserved7)(IPexReadTranslator* self);                                /* 7 */
    PexResult (*Reserved8)(IPexReadTranslator* self);                                /* 8 */
    PexResult (*Reserved9)(IPexReadTranslator* self);                                /* 9 */
    /* 0 when the file is one the translator reads. */
    PexResult (*CanTranslate)(IPexReadTranslator* self, const PexFileSpec* spec, intptr_t zero); /* 10 */
    PexResult (*Reserved11)(IPexReadTranslator* self);                                           /* 11 */
    PexResult (*Reserved12)(IPexReadTranslator* self);                                           /* 12 */
    PexResult (*Reserved13)(IPexReadTranslator* self);                                           /* 13 */
    PexResult (*Translate)(IPexReadTranslator* self, void* receptor, const PexGuid* format);     /* 14 */
} IPexReadTranslatorVtbl;
struct IPexReadTranslator {
    const IPexReadTranslatorVtbl* vtbl;
};

typedef struct IPexWriteTranslator IPexWriteTranslator;
typedef struct IPexWriteTranslatorVtbl {
    PEX_UNKNOWN_SLOTS(IPexWriteTranslator);
    PexResult (*Reserved3)(IPexWriteTranslator* self);                                      /* 3 */
    PexResult (*Reserved4)(IPexWriteTranslator* self);                                      /* 4 */
    PexResult (*Reserved5)(IPexWriteTranslator* self);                                      /* 5 */
    PexResult (*ApplySettings)(IPexWriteTranslator* self, IPexDictionary* settings);        /* 6 */
    PexResult (*Reserved7)(IPexWriteTranslator* self);                                      /* 7 */
    PexResult (*Reserved8)(IPexWriteTranslator* self);                                      /* 8 */
    /* Shows the translator's own settings; a dictionary to keep is stored
     * in *slot (a reference for the caller; the one there is released). */
    PexResult (*SettingsDialog)(IPexWriteTranslator* self, intptr_t window, IPexDictionary** slot); /* 9 */
    PexResult (*Reserved10)(IPexWriteTranslator* self);                                             /* 10 */
    PexResult (*TranslateToFile)(IPexWriteTranslator* self, const PexFileSpec* spec);               /* 11 */
    PexResult (*TranslateToStream)(IPexWriteTranslator* self, IPexStream* stream);                 /* 12 */
} IPexWriteTranslatorVtbl;
struct IPexWriteTranslator {
    const IPexWriteTranslatorVtbl* vtbl;
};

typedef struct IPexTranslatorDesc IPexTranslatorDesc;
typedef struct IPexTranslatorDescVtbl {
    PEX_UNKNOWN_SLOTS(IPexTranslatorDesc);
    PexResult (*GetInfo)(IPexTranslatorDesc* self, PexTranslatorInfo* info);             /* 3 */
    PexResult (*Describe)(IPexTranslatorDesc* self, PexTransDescriptor* d, void* zero); /* 4 */
    PexResult (*Reserved5)(IPexTranslatorDesc* self);                                   /* 5 */
    PexResult (*MakeReader)(IPexTranslatorDesc* self, IPexTransSource* source, IPexReadTranslator** out); /* 6 */
    PexResult (*MakeWriter)(IPexTranslatorDesc* self, IPexReader* reader, IPexWriteTranslator** out);     /* 7 */
} IPexTranslatorDescVtbl;
struct IPexTranslatorDesc {
    const IPexTranslatorDescVtbl* vtbl;
};

typedef struct IPexConvertUtils IPexConvertUtils;
typedef struct IPexConvertUtilsVtbl {
    PEX_UNKNOWN_SLOTS(IPexConvertUtils);
    PexResult (*NewSource)(IPexConvertUtils* self, IPexTransSource** out); /* 3 */
    PexResult (*Reserved4)(IPexConvertUtils* self);                         /* 4 */
    /* PEX_E_SIZE for a path of PEX_PATH_BUFFER bytes or more. */
    PexResult (*AttachPath)(IPexConvertUtils* self, IPexTransSource* source, const PexTransDescriptor* d,
                            const char* path, intptr_t zero); /* 5 */
    PexResult (*AttachStream)(IPexConvertUtils* self, IPexTransSource* source, const PexTransDescriptor* d,
                              IPexStream* stream); /* 6 */
    PexResult (*Reserved7)(IPexConvertUtils* self);  /* 7 */
    PexResult (*Reserved8)(IPexConvertUtils* self);  /* 8 */
    PexResult (*Reserved9)(IPexConvertUtils* self);  /* 9 */
    PexResult (*Reserved10)(IPexConvertUtils* self); /* 10 */
    PexResult (*DisposeFileSpec)(IPexConvertUtils* self, PexFileSpec* spec);                          /* 11 */
    PexResult (*FileSpecFromPath)(IPexConvertUtils* self, const char* path, intptr_t zero, PexFileSpec* out); /* 12 */
} IPexConvertUtilsVtbl;
struct IPexConvertUtils {
    const IPexConvertUtilsVtbl* vtbl;
};

typedef struct IPexDictFactory IPexDictFactory;
typedef struct IPexDictFactoryVtbl {
    PEX_UNKNOWN_SLOTS(IPexDictFactory);
    PexResult (*NewDictionary)(IPexDictFactory* self, IPexDictionary** out); /* 3 */
} IPexDictFactoryVtbl;
struct IPexDictFactory {
    const IPexDictFactoryVtbl* vtbl;
};

/* The registered translators, in registry order. At answers a new
 * reference. */
typedef struct IPexConverterList IPexConverterList;
typedef struct IPexConverterListVtbl {
    PEX_UNKNOWN_SLOTS(IPexConverterList);
    PexResult (*Count)(IPexConverterList* self, int32_t* count);                            /* 3 */
    PexResult (*At)(IPexConverterList* self, int32_t index, IPexTranslatorDesc** out);     /* 4 */
} IPexConverterListVtbl;
struct IPexConverterList {
    const IPexConverterListVtbl* vtbl;
};

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(PexPixelReceptorVtbl) == 9 * sizeof(void*));
static_assert(sizeof(IPexReaderVtbl) == 15 * sizeof(void*));
static_assert(sizeof(IPexReadTranslatorVtbl) == 15 * sizeof(void*));
static_assert(sizeof(IPexWriteTranslatorVtbl) == 13 * sizeof(void*));
static_assert(sizeof(IPexConvertUtilsVtbl) == 13 * sizeof(void*));
static_assert(sizeof(PexTransDescriptor) == 20);
static_assert(offsetof(PexTranslatorInfo, directions) == 144);
static_assert(offsetof(PexTranslatorInfo, fileType) == 148);
static_assert(offsetof(PexTranslatorInfo, creator) == 152);
static_assert(offsetof(PexTranslatorInfo, fileTypeCount) == 156);
static_assert(offsetof(PexTranslatorInfo, fileTypes) == 160);
static_assert(offsetof(PexTranslatorInfo, secondCodeCount) == 416);
static_assert(offsetof(PexTranslatorInfo, secondCodes) == 420);
static_assert(offsetof(PexTranslatorInfo, filterText) == 676);
static_assert(sizeof(PexTranslatorInfo) == 1700);
#endif

#endif /* IW_PEX_TRANSLATE_H */
