#ifndef IW_PEX_TEXT_RECORDS_H
#define IW_PEX_TEXT_RECORDS_H
/* The records of the text operations, packed as they cross the interface.
 * Values are 16.16 points unless said otherwise. */

#include <stddef.h>
#include <stdint.h>

#include "PexSdk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A font asked for by IWIFindFont, 516 bytes: by PostScript name when
 * byPsName is 1, else by family name and style index. A subset tag
 * ("ABCDEF+"), a trailing "012" and a leading "Gen_" or "Gen " are taken
 * off the name. Font and family names handed out are at most
 * PEX_FONT_NAME_MAX bytes with their terminator. */
#define PEX_FONT_NAME_MAX 260
typedef struct PexFontRequest {
    char psName[256];     /* 0 */
    char familyName[256]; /* 256 */
    int16_t style;        /* 512 */
    uint8_t byPsName;     /* 514 */
    uint8_t reserved;     /* 515 */
} PexFontRequest;

/* The font metrics of IWIGetFontMetrics, 9078 bytes. Values marked 16.16
 * are thousandths of the em as 16.16 numbers (a face bound at 1000 units).
 * The three reference fields do not hold addresses: a 32-bit field cannot
 * hold one in a 64-bit program. They hold the offset of the field they name
 * from the start of the record (0 while there is none); PEX_FONT_METRICS_AT
 * turns one into an address. */
#define PEX_FONT_METRICS_WIDTHS 16
#define PEX_FONT_METRICS_FIRST_CHAR 8208
#define PEX_FONT_METRICS_LAST_CHAR 8212
#define PEX_FONT_METRICS_AT(record, offset) ((offset) ? (const void*)((const char*)(record) + (offset)) : (const void*)0)
#pragma pack(push, 1)
typedef struct PexFontMetrics {
    uint32_t widths;            /* 0: PEX_FONT_METRICS_WIDTHS once the widths are filled, else 0 */
    uint32_t firstCharPtr;      /* 4: PEX_FONT_METRICS_FIRST_CHAR */
    uint32_t lastCharPtr;       /* 8: PEX_FONT_METRICS_LAST_CHAR */
    int32_t widthsValid;        /* 12: 1 once the widths are filled */
    int32_t widthTable[1024][2]; /* 16: per code from firstChar: width (16.16), then 0 */
    int32_t firstChar;          /* 8208: 32 until the system font is read */
    int32_t lastChar;           /* 8212: 255 until the system font is read */
    int32_t ascent;             /* 8216: 16.16 */
    int32_t descent;            /* 8220: 16.16 */
    int32_t capHeight;          /* 8224: whole thousandths, 0.85 ascent */
    int32_t fontBBox[4];        /* 8228: 16.16 left, bottom, right, top */
    int32_t italicAngle;        /* 8244: 16.16 degrees */
    int32_t reserved8248;
    int32_t avgWidth;           /* 8252: 16.16 */
    int32_t reserved8256;
    int32_t leading;            /* 8260: 16.16 external leading */
    int32_t maxWidth;           /* 8264: 16.16 */
    int32_t reserved8268;
    int32_t halfHeight;         /* 8272: 16.16, (ascent + descent) / 2 */
    int32_t reserved8276;
    int32_t reserved8280;
    int32_t xHeight;            /* 8284: whole thousandths, 0.6 ascent */
    char psName[512];           /* 8288: at most 255 characters */
    char styledName[256];       /* 8800: TrueType faces: "Family", ",Bold", ",Italic", ",BoldItalic" */
    int16_t styleBits;          /* 9056: 1 bold, 2 italic */
    uint8_t isTrueType;         /* 9058 */
    uint8_t isTextFont;         /* 9059 */
    uint8_t fixedPitch;         /* 9060 */
    uint8_t systemFontRead;     /* 9061: 1, then 16 once the system font is read */
    uint8_t symbolCharset;      /* 9062 */
    uint8_t reserved9063;
    uint8_t charsetSupported;   /* 9064: 1 */
    uint8_t reserved9065[4];
    uint8_t flag9069;           /* 9069: 1 */
    uint8_t flags9070[8];       /* 9070: 0; 9072 to 9074 1 once read, 9077 1 with outline metrics */
} PexFontMetrics;
#pragma pack(pop)

/* Character attributes of a text range, 570 bytes: the fields of the 32-bit
 * layout in its order, fill and stroke (fill and stroke objects) as
 * pointers; the 32-bit offsets stand in brackets. The set flags say which
 * values a set operation applies; reading fills every value and clears
 * every flag. */
#pragma pack(push, 1)
typedef struct TextCharAttrs {
    char fontName[256];       /* 0: family name */
    char psName[256];         /* 256: PostScript name */
    void* fill;               /* 512 */
    void* stroke;             /* 520 (516) */
    int32_t horizontalScale;  /* 528 (520): 1.0 = 100 % */
    int32_t leading;          /* 532 (524): read by leadingMode */
    int32_t baselineShift;    /* 536 (528): points */
    int32_t rangeKerning;     /* 540 (532): fraction of the em */
    int32_t pointSize;        /* 544 (536) */
    int16_t styleIndex;       /* 548 (540) */
    int16_t leadingMode;      /* 550 (542): 0 added, 1 absolute, 2 multiple */
    uint8_t keepOnSameLine;   /* 552 (544) */
    uint8_t hyphenationFlag;  /* 553 (545) */
    uint8_t setFill;          /* 554 (546) */
    uint8_t setStroke;
    uint8_t setKeepOnSameLine;
    uint8_t setHyphenationFlag;
    uint8_t setHorizontalScale;
    uint8_t setLeadingMode;
    uint8_t setLeading;
    uint8_t setBaselineShift;
    uint8_t setRangeKerning;
    uint8_t setStyle;
    uint8_t setPointSize;
    uint8_t setFontName;      /* 565 (557) */
    uint8_t usePsName;        /* 566 (558): apply psName before fontName */
    uint8_t isTrueType;       /* 567 (559): read only */
    uint8_t isTextFont;       /* 568 (560): read only */
    uint8_t charsetSupported; /* 569 (561): read only, 1 */
} TextCharAttrs;

/* Paragraph attributes of a text range, 68 bytes. */
typedef struct TextParaAttrs {
    int32_t indentC;          /* 0: 5636 */
    int32_t indentA;          /* 4: 5652 */
    int32_t indentB;          /* 8: 5732 */
    int32_t spaceBefore;      /* 12 */
    int32_t spaceAfter;       /* 16 */
    int32_t wordSpaceMin;     /* 20 */
    int32_t wordSpaceOpt;     /* 24 */
    int32_t wordSpaceMax;     /* 28 */
    int32_t letterSpaceMin;   /* 32 */
    int32_t letterSpaceOpt;   /* 36 */
    int32_t letterSpaceMax;   /* 40 */
    int32_t paraValue5700;    /* 44 */
    int32_t paraValue5724;    /* 48 */
    int16_t alignment;        /* 52: 0 left, 1 right, 2 centred, 3 justified */
    int16_t paraCount5643;    /* 54 */
    uint8_t paraFlag5610;     /* 56 */
    uint8_t paraFlag5618;     /* 57 */
    uint8_t setAlignment;     /* 58 */
    uint8_t setIndents;
    uint8_t setSpacing;
    uint8_t setWordSpacing;
    uint8_t setLetterSpacing;
    uint8_t setParaValue5700;
    uint8_t setParaCount5643;
    uint8_t setParaValue5724;
    uint8_t setParaFlag5610;
    uint8_t setParaFlag5618;  /* 67 */
} TextParaAttrs;
#pragma pack(pop)

#pragma pack(push, 1)
/* One composed line of a text element (IWITextGetLine), 65 bytes. */
typedef struct PexTextLine {
    PexFixedMatrix matrix; /* 0: the line's own transform (text on a path), else the identity */
    int32_t x;             /* 28: horizontal start */
    int32_t baseline;      /* 32 */
    int32_t width;         /* 36: width available to the line */
    int32_t firstChar;     /* 40: stored position of the first character */
    int32_t charCount;     /* 44: stored characters in the line */
    int32_t lineValueA;    /* 48: the line's descent (0 for a missing line) */
    int32_t lineValueB;    /* 52: the line's height (1.0 for a missing line) */
    int32_t lineValueC;    /* 56: the baseline step (1.0 for a missing line) */
    uint16_t lineFlags;    /* 60 */
    uint8_t lineByte;      /* 62 */
    uint8_t reserved;      /* 63 */
    uint8_t hasMatrix;     /* 64: 1 when matrix is the line's own */
} PexTextLine;

/* East Asian character attributes (version 2 adds the 6083 value and its
 * flag). The initialisers leave version and the version 2 fields alone;
 * nothing past the last flag is ever written. */
typedef struct DbcsCharAttrs {
    int32_t version;          /* 0: 2 for the second version */
    int32_t charset;          /* 4: read only, the run's font character set */
    int32_t verticalScale;    /* 8: 6060, 1.0 = 100 % */
    int32_t charMode5971;     /* 12: 0, 1 or 2 */
    int32_t charValue6083;    /* 16: version 2, a 16-bit value */
    uint8_t setVerticalScale; /* 20 */
    uint8_t setCharMode5971;  /* 21 */
    uint8_t setCharValue6083; /* 22: version 2 */
} DbcsCharAttrs;

/* East Asian paragraph attributes (version 2 adds 6074 and its flag). */
typedef struct DbcsParaAttrs {
    int32_t version;          /* 0: 2 for the second version */
    int32_t cjkSpaceMin;      /* 4: 5892 */
    int32_t cjkSpaceOpt;      /* 8: 5908 */
    int32_t cjkSpaceMax;      /* 12: 5900 */
    int32_t paraMode5915;     /* 16: Japanese edition only */
    int32_t paraMode5923;     /* 20: Japanese edition only */
    uint8_t paraFlag5987;     /* 24: Japanese edition only, 1 or 0 */
    uint8_t pad25[3];
    int32_t paraValue6044;    /* 28: Japanese edition only */
    int32_t paraValue6052;    /* 32: Japanese edition only */
    uint8_t paraByte6027;     /* 36: Japanese edition only */
    uint8_t paraByte6035;     /* 37: Japanese edition only */
    uint8_t paraFlag5978;     /* 38 */
    uint8_t paraFlag6074;     /* 39: version 2, Japanese edition only */
    uint8_t setCjkSpacing;    /* 40 */
    uint8_t setParaMode5915;
    uint8_t setParaMode5923;
    uint8_t setParaFlag5978;
    uint8_t setParaFlag5987;
    uint8_t setParaByte6027;
    uint8_t setParaByte6035;
    uint8_t setParaValue6044;
    uint8_t setParaValue6052; /* 48 */
    uint8_t setParaFlag6074;  /* 49: version 2 */
} DbcsParaAttrs;

/* One composed line as the character-group walk keeps it, 89 bytes: the
 * line's own matrix, the description's values, and hasMatrix. */
typedef struct PexCharGroupLine {
    PexFixedMatrix matrix; /* 0: the line's own transform (text on a path), else the identity */
    int32_t box[4];        /* 28: the line's box: left, bottom, right, top */
    int32_t x;             /* 44 */
    int32_t baseline;      /* 48 */
    int32_t width;         /* 52 */
    int32_t firstChar;     /* 56: stored position */
    int32_t charCount;     /* 60 */
    int32_t descent;       /* 64 */
    int32_t height;        /* 68 */
    int32_t baselineStep;  /* 72 */
    int32_t naturalWidth;  /* 76 */
    uint16_t lineFlags;    /* 80: 0x100 ends in a tab leader, 0x10 ends with a tab */
    uint8_t kindB;         /* 82 */
    uint8_t reserved83;
    uint8_t kindA;         /* 84 */
    uint8_t reserved85;
    uint16_t leaderChar;   /* 86 */
    uint8_t hasMatrix;     /* 88 */
} PexCharGroupLine;

/* The character-group walk's record (IWIInitCharGroupRec,
 * IWICharGroupSetElem, IWITextElemGetNextCharGroup), 1060 bytes: the fields
 * of the 1020-byte 32-bit layout in order, handles, object references and
 * pointers pointer-sized; the 32-bit offsets stand in brackets. The walk
 * keeps its place in position, lineIndex and the two lines; each call
 * describes one group: at most 64 characters of one line sharing one
 * style, or one inline graphic, or the leader of a tab. */
#define PEX_CHAR_GROUP_TEXT_MAX 520
typedef struct CharGroupRec {
    int32_t unitScale;          /* 0: 1.0 */
    void* element;              /* 4: the text element's handle */
    int32_t position;           /* 12 (8): stored position of the next character */
    int32_t leaderDone;         /* 16 (12): leader characters reported for the current tab */
    int32_t lineIndex;          /* 20 (16) */
    int32_t lineCount;          /* 24 (20) */
    int32_t length;             /* 28 (24): characters of the group, 0 when none */
    int32_t value28;            /* 32 (28): 0 */
    const char* text;           /* 36 (32): the group, 8-bit, NUL-terminated; overwritten by the next call */
    int32_t startX;             /* 44 (36): where the group starts, in the line's coordinates */
    int32_t startY;             /* 48 (40) */
    int32_t penX;               /* 52 (44): the pen after the group */
    int32_t penY;               /* 56 (48) */
    int32_t value52;            /* 60 (52) */
    int32_t value56;            /* 64 (56) */
    int32_t wordSpacing;        /* 68 (60): added to each space (wantWordSpacing) */
    int32_t value64;            /* 72 (64) */
    int32_t charSpacing;        /* 76 (68): added after each character (wantCharSpacing) */
    int32_t value72;            /* 80 (72) */
    int32_t value76;            /* 84 (76): 0 */
    int32_t value80;            /* 88 (80): 0 */
    int32_t* kernAmountPtr;     /* 92 (84): &kernAmount */
    int32_t* kernPositionPtr;   /* 100 (88): &kernPosition */
    void* strokeRef;            /* 108 (92): the characters' stroke */
    void* fillRef;              /* 116 (96): the characters' fill */
    PexCharGroupLine line;      /* 124 (100): the current line; its hasMatrix is lineHasMatrix (212 (188)) */
    uint8_t reserved213;
    PexCharGroupLine nextLine;  /* 214 (190): the line after it */
    uint8_t reserved303;
    TextCharAttrs charAttrs;    /* 304 (280): the characters' attributes, set flags clear */
    TextParaAttrs paraAttrs;    /* 874 (842): the paragraph's attributes, set flags clear */
    void* inlineGraphic;        /* 942 (910): the graphic's handle when hasInlineGraphic */
    void* font;                 /* 950 (914): the group's font reference */
    int32_t value918;           /* 958 (918) */
    int32_t pointSize;          /* 962 (922): after scale normalisation */
    int32_t horizontalScale;    /* 966 (926): reported apart when separateHorizontalScale */
    int32_t verticalScale;      /* 970 (930): reported apart when separateVerticalScale */
    int32_t rise;               /* 974 (934): reported apart when separateRise */
    PexFixedMatrix textMatrix;  /* 978 (938): places the group */
    /* From here to riseChanged cleared by every call: they describe its group. */
    int32_t hasKern;            /* 1006 (966): kernAmount applies to this group */
    uint8_t changed970;         /* 1010 (970) */
    uint8_t startChanged;       /* 1011 (971): the start does not continue the pen */
    uint8_t changed972;
    uint8_t changed973;
    uint8_t strokeChanged;      /* 1014 (974) */
    uint8_t fillChanged;        /* 1015 (975) */
    uint8_t changed976[3];
    uint8_t hasInlineGraphic;   /* 1019 (979) */
    uint8_t fontChanged;        /* 1020 (980) */
    uint8_t sizeChanged;        /* 1021 (981) */
    uint8_t matrixChanged;      /* 1022 (982) */
    uint8_t horizontalScaleChanged; /* 1023 (983) */
    uint8_t verticalScaleChanged;   /* 1024 (984) */
    uint8_t riseChanged;        /* 1025 (985) */
    uint8_t changed986;         /* 1026 (986) */
    uint8_t reserved987[2];     /* 1027 (987): 0 */
    /* Options, 1 after initialisation; the plug-in clears those it does
     * not want. Used: wantKerning, wantWordSpacing, wantCharSpacing and
     * the three separate ones. */
    uint8_t option989;          /* 1029 (989) */
    uint8_t wantKerning;        /* 1030 (990) */
    uint8_t wantWordSpacing;    /* 1031 (991) */
    uint8_t wantCharSpacing;    /* 1032 (992) */
    uint8_t option993[9];       /* 1033 (993) */
    uint8_t separateHorizontalScale; /* 1042 (1002) */
    uint8_t separateVerticalScale;   /* 1043 (1003) */
    uint8_t separateRise;       /* 1044 (1004) */
    uint8_t reserved1005;       /* 1045 (1005): 0 */
    uint8_t value1006;          /* 1046 (1006): cleared on each new element and line */
    uint8_t reserved1007;
    int32_t kernAmount;         /* 1048 (1008): kerning before the character at kernPosition */
    int32_t value1012;          /* 1052 (1012) */
    int32_t kernPosition;       /* 1056 (1016): stored position of the kerned character */
} CharGroupRec;
#pragma pack(pop)

#ifdef __cplusplus
}
static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
static_assert(sizeof(PexFontMetrics) == 9078, "PexFontMetrics is 9078 bytes");
static_assert(sizeof(TextCharAttrs) == 570 && offsetof(TextCharAttrs, horizontalScale) == 528);
static_assert(offsetof(TextCharAttrs, styleIndex) == 548 && offsetof(TextCharAttrs, setFill) == 554);
static_assert(offsetof(TextCharAttrs, charsetSupported) == 569);
static_assert(sizeof(TextParaAttrs) == 68 && offsetof(TextParaAttrs, alignment) == 52);
static_assert(offsetof(TextParaAttrs, paraFlag5610) == 56 && offsetof(TextParaAttrs, setParaFlag5618) == 67);
static_assert(offsetof(PexFontMetrics, widthTable) == PEX_FONT_METRICS_WIDTHS);
static_assert(offsetof(PexFontMetrics, firstChar) == PEX_FONT_METRICS_FIRST_CHAR);
static_assert(offsetof(PexFontMetrics, lastChar) == PEX_FONT_METRICS_LAST_CHAR);
static_assert(offsetof(PexFontMetrics, ascent) == 8216 && offsetof(PexFontMetrics, fontBBox) == 8228);
static_assert(offsetof(PexFontMetrics, italicAngle) == 8244 && offsetof(PexFontMetrics, avgWidth) == 8252);
static_assert(offsetof(PexFontMetrics, leading) == 8260 && offsetof(PexFontMetrics, maxWidth) == 8264);
static_assert(offsetof(PexFontMetrics, halfHeight) == 8272 && offsetof(PexFontMetrics, xHeight) == 8284);
static_assert(offsetof(PexFontMetrics, psName) == 8288 && offsetof(PexFontMetrics, styledName) == 8800);
static_assert(offsetof(PexFontMetrics, styleBits) == 9056 && offsetof(PexFontMetrics, charsetSupported) == 9064);
static_assert(offsetof(PexFontMetrics, flag9069) == 9069 && offsetof(PexFontMetrics, flags9070) == 9070);
static_assert(sizeof(PexCharGroupLine) == 89 && offsetof(PexCharGroupLine, lineFlags) == 80);
static_assert(offsetof(PexCharGroupLine, leaderChar) == 86 && offsetof(PexCharGroupLine, hasMatrix) == 88);
static_assert(sizeof(CharGroupRec) == 1060 && offsetof(CharGroupRec, text) == 36);
static_assert(offsetof(CharGroupRec, kernAmountPtr) == 92 && offsetof(CharGroupRec, line) == 124);
static_assert(offsetof(CharGroupRec, nextLine) == 214 && offsetof(CharGroupRec, charAttrs) == 304);
static_assert(offsetof(CharGroupRec, paraAttrs) == 874 && offsetof(CharGroupRec, font) == 950);
static_assert(offsetof(CharGroupRec, textMatrix) == 978 && offsetof(CharGroupRec, hasKern) == 1006);
static_assert(offsetof(CharGroupRec, riseChanged) == 1025 && offsetof(CharGroupRec, wantKerning) == 1030);
static_assert(offsetof(CharGroupRec, separateRise) == 1044 && offsetof(CharGroupRec, kernPosition) == 1056);
static_assert(sizeof(DbcsCharAttrs) == 23 && offsetof(DbcsCharAttrs, setVerticalScale) == 20);
static_assert(sizeof(DbcsParaAttrs) == 50 && offsetof(DbcsParaAttrs, paraValue6044) == 28);
static_assert(offsetof(DbcsParaAttrs, paraFlag6074) == 39 && offsetof(DbcsParaAttrs, setCjkSpacing) == 40);
#else
_Static_assert(sizeof(PexFontRequest) == 516, "PexFontRequest is 516 bytes");
_Static_assert(sizeof(PexTextLine) == 65, "PexTextLine is 65 bytes");
_Static_assert(sizeof(PexFontMetrics) == 9078, "PexFontMetrics is 9078 bytes");
_Static_assert(sizeof(TextCharAttrs) == 570, "TextCharAttrs is 570 bytes");
_Static_assert(sizeof(TextParaAttrs) == 68, "TextParaAttrs is 68 bytes");
_Static_assert(offsetof(PexFontMetrics, firstChar) == PEX_FONT_METRICS_FIRST_CHAR, "firstChar at 8208");
_Static_assert(offsetof(PexFontMetrics, psName) == 8288, "psName at 8288");
_Static_assert(offsetof(PexFontMetrics, flags9070) == 9070, "flags at 9070");
_Static_assert(sizeof(DbcsCharAttrs) == 23, "DbcsCharAttrs is 23 bytes");
_Static_assert(sizeof(CharGroupRec) == 1060, "CharGroupRec is 1060 bytes");
_Static_assert(offsetof(CharGroupRec, hasKern) == 1006, "hasKern at 1006");
_Static_assert(sizeof(DbcsParaAttrs) == 50, "DbcsParaAttrs is 50 bytes");
#endif

#endif /* IW_PEX_TEXT_RECORDS_H */
