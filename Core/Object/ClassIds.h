/*
 * Turns class ids into compile-time int32_t constants, so code can compare an object's id, switch
 * on it or pass it on without repeating a bare number. There is no state and nothing to
 * initialise; the constants share one flat number space, from 2 up to 526. The groups below follow
 * subject, not value, so neighbours in the text need not be neighbours in number. Nothing in the
 * language stops two constants from having the same value, so uniqueness rests on whoever adds
 * one.
 */
#pragma once
// Numeric class ids: one constant per class. Documents refer to classes by
// these numbers, so an id never changes and is never reused. The table of
// records (stored names, parents, signatures) is Core/Object/ClassTable.cpp.

#include <cstdint>

namespace iw::classid {

// Position in the list has no effect: 12 and 13 stand before 2 here. To see whether a number is
// taken, search the whole header for the value, not the place where it would sort.
inline constexpr int32_t kKVXFont = 12;
inline constexpr int32_t kKVXSelection = 13;
// This is the lowest id. No constant is 0 or negative, so a zero-filled id field equals none of
// them.
inline constexpr int32_t kADPMgr = 2;
inline constexpr int32_t kAPAView = 16;
inline constexpr int32_t kAPAide = 17;
inline constexpr int32_t kAWindowAide = 20;
// An aide's id is often its partner's plus one, as with kListPanel 211 and kListPanelAide 212, but
// that is no rule to compute with. Taking one from this 26 gives 25, which is kAlignMgrAide. Name
// the constant instead of doing arithmetic on ids.
inline constexpr int32_t kVeltoAide = 26;
inline constexpr int32_t kVeltoApp = 27;
inline constexpr int32_t kVeltoManager = 28;
inline constexpr int32_t kVeltoPanel = 29;
inline constexpr int32_t kVeltoWindow = 30;
inline constexpr int32_t kArrowPath = 38;
inline constexpr int32_t kAssocCmd = 39;
inline constexpr int32_t kAssocTable = 40;
// Ids of similarly named classes are scattered: the fills run from 46 here through 194, 291, 322,
// 343, 400 and 419 to 526. A range test cannot pick out such a family, because unrelated classes
// lie between its members; list the ids one by one.
inline constexpr int32_t kBasicFill = 46;
inline constexpr int32_t kBasicLine = 47;
inline constexpr int32_t kBlackBoard = 51;
inline constexpr int32_t kBlendObject = 54;
inline constexpr int32_t kBlock = 55;
inline constexpr int32_t kBoxEd = 56;
inline constexpr int32_t kBufferedFilter = 58;
inline constexpr int32_t kByteSwapFilter = 59;
inline constexpr int32_t kCache = 63;
inline constexpr int32_t kCIwFont = 64;
inline constexpr int32_t kCIwFontFamily = 65;
inline constexpr int32_t kCIwFontMgr = 66;
inline constexpr int32_t kCIwPrinter = 67;
inline constexpr int32_t kCIwPrinterServices = 68;
inline constexpr int32_t kChannel = 69;
inline constexpr int32_t kClipGroup = 71;
inline constexpr int32_t kCollector = 73;
// The names ending in 6 are separate classes with their own ids, next to the plain ones: 74 and
// 75, 380 and 381, 421 and 422. kPantoneColor 298 and kProcessColor 334 have no such partner, and
// 299 is already kPageCmd, so adding one to a colour id is not a general step.
inline constexpr int32_t kColor = 74;
inline constexpr int32_t kColor6 = 75;
inline constexpr int32_t kColorLP = 77;
inline constexpr int32_t kColorLPAide = 78;
// An equality test with 79 matches this one id and none of the specific commands, whose ids range
// from 21 (kAddArrowHeadCmd) to 520 (kBrushCmd). Kinship between classes has to come from the
// class records, not from the number.
inline constexpr int32_t kCommand = 79;
inline constexpr int32_t kCommandStack = 80;
inline constexpr int32_t kCommandState = 81;
inline constexpr int32_t kCompPEd = 82;
inline constexpr int32_t kCompositePath = 84;
inline constexpr int32_t kCustomProc = 87;
inline constexpr int32_t kData = 92;
inline constexpr int32_t kDataList = 93;
inline constexpr int32_t kDataStream = 94;
inline constexpr int32_t kDisplayText = 95;
inline constexpr int32_t kDocInfo = 96;
inline constexpr int32_t kDocInfoAide = 97;
inline constexpr int32_t kDuplicateCmd = 108;
inline constexpr int32_t kDocPanel = 100;
inline constexpr int32_t kDrawEnvDouble = 106;
inline constexpr int32_t kDrawEnvZero = 107;
inline constexpr int32_t kEPSImport = 112;
inline constexpr int32_t kElemEd = 116;
inline constexpr int32_t kElemList = 118;
inline constexpr int32_t kElemPropLst = 119;
inline constexpr int32_t kElemSw = 120;
inline constexpr int32_t kElement = 122;
// Letter case differs between related names: kIwApp and kIwAppAide have a small w, while kIWDoc
// and kIWDocHeader have a capital one. The ids 127 to 130 are consecutive all the same, with
// kIWDoc 129 listed further down.
inline constexpr int32_t kIwApp = 127;
inline constexpr int32_t kIwAppAide = 128;
inline constexpr int32_t kIWDocHeader = 130;
inline constexpr int32_t kFigure = 140;
inline constexpr int32_t kFileChannel = 141;
inline constexpr int32_t kFileDescriptor = 142;
inline constexpr int32_t kFileable = 143;
inline constexpr int32_t kFillSw = 147;
inline constexpr int32_t kFilter = 149;
inline constexpr int32_t kFindMgr = 150;
// The two directions have adjacent ids, 152 to decode and 153 to encode. Both are plain int32_t,
// so the compiler accepts one where the other is meant.
inline constexpr int32_t kFlateDecode = 152;
inline constexpr int32_t kFlateEncode = 153;
inline constexpr int32_t kGridCmd = 162;
inline constexpr int32_t kGroup = 164;
inline constexpr int32_t kGroupEd = 166;
inline constexpr int32_t kGuides = 170;
inline constexpr int32_t kGuideDialogMgr = 168;
inline constexpr int32_t kHalftone = 172;
inline constexpr int32_t kHtoneEd = 176;
inline constexpr int32_t kAlignMgr = 24;
inline constexpr int32_t kImageImport = 180;
inline constexpr int32_t kImport = 181;
inline constexpr int32_t kInvalList = 184;
inline constexpr int32_t kLRGCache = 188;
inline constexpr int32_t kLayer = 190;
inline constexpr int32_t kLayerMgr = 192;
inline constexpr int32_t kLayerMgrAide = 193;
inline constexpr int32_t kListPanel = 211;
inline constexpr int32_t kListPanelAide = 212;
inline constexpr int32_t kLensFill = 194;
inline constexpr int32_t kLineElement = 197;
inline constexpr int32_t kLineEd = 198;
inline constexpr int32_t kLineEdAide = 199;
inline constexpr int32_t kLinePat = 200;
inline constexpr int32_t kLineSw = 202;
inline constexpr int32_t kLineTable = 204;
inline constexpr int32_t kLinkGroup = 206;
inline constexpr int32_t kList = 210;
inline constexpr int32_t kDocViewList = 101;
inline constexpr int32_t kIWDoc = 129;
inline constexpr int32_t kLayerCmd = 191;
inline constexpr int32_t kMasterPageDocMan = 217;
inline constexpr int32_t kMasterPageElement = 218;
inline constexpr int32_t kMasterPageLayerElement = 219;
inline constexpr int32_t kMasterPageLayerInstance = 220;
inline constexpr int32_t kMasterPageSymbolClass = 221;
inline constexpr int32_t kMasterPageSymbolInstance = 222;
// The ids 225 to 245 belong to names that start with kM, but they are spread over several groups.
// A number that seems to be skipped here may be in use below: 227 is kMCursor, 235 is kMMenu, 236
// is kMMon and 238 is kMPath.
inline constexpr int32_t kMCanvas = 225;
inline constexpr int32_t kMClip = 226;
inline constexpr int32_t kMDash = 228;
inline constexpr int32_t kMDict = 229;
inline constexpr int32_t kMApp = 216;
inline constexpr int32_t kMDirectory = 230;
inline constexpr int32_t kMFile = 231;
inline constexpr int32_t kMFileStream = 232;
inline constexpr int32_t kMList = 234;
inline constexpr int32_t kMName = 237;
inline constexpr int32_t kMQuickDict = 239;
inline constexpr int32_t kMRespond = 240;
inline constexpr int32_t kMStream = 242;
inline constexpr int32_t kMString = 243;
inline constexpr int32_t kMView = 244;
inline constexpr int32_t kMWindow = 245;
inline constexpr int32_t kVobRead = 249;
inline constexpr int32_t kVobStream = 250;
inline constexpr int32_t kVobWrite = 251;
// From 256 on an id no longer fits in eight bits. Narrowed to uint8_t, 256 becomes 0 and kMultiCmd
// 257 becomes 1, so fields and parameters that carry ids need at least 16 bits. The highest value,
// 526, fits in those with room to spare.
inline constexpr int32_t kMpObject = 256;
inline constexpr int32_t kMultiCmd = 257;
inline constexpr int32_t kMultiColorList = 258;
inline constexpr int32_t kMultiBufferedFilter = 261;
inline constexpr int32_t kMutantFileStream = 264;
inline constexpr int32_t kNewBlend = 270;
inline constexpr int32_t kNonByteSwapFilter = 271;
// The number says nothing about the place in the class hierarchy: kObject is 272, with ids both
// below and above it. Neither a smaller nor a larger value marks a parent.
inline constexpr int32_t kObject = 272;
inline constexpr int32_t kOval = 280;
inline constexpr int32_t kPerspectiveGrid = 286;
inline constexpr int32_t kPNGCache = 287;
inline constexpr int32_t kPSFill = 291;
inline constexpr int32_t kPSLine = 294;
inline constexpr int32_t kPSEmitter = 290;
inline constexpr int32_t kPSProc = 297;
inline constexpr int32_t kPantoneColor = 298;
inline constexpr int32_t kPageElem = 300;
inline constexpr int32_t kParagraph = 301;
inline constexpr int32_t kPath = 313;
inline constexpr int32_t kPathSplitter = 316;
inline constexpr int32_t kPathText = 319;
inline constexpr int32_t kOvalText = 281;
inline constexpr int32_t kPathTextLineInfo = 320;
inline constexpr int32_t kPatternFill = 322;
inline constexpr int32_t kPatternLine = 323;
inline constexpr int32_t kPatternProc = 324;
inline constexpr int32_t kProcStrm = 332;
inline constexpr int32_t kProcedure = 333;
inline constexpr int32_t kProcessColor = 334;
inline constexpr int32_t kPropLst = 337;
inline constexpr int32_t kRadialFill = 343;
inline constexpr int32_t kRadialFillX = 344;
inline constexpr int32_t kReader = 345;
inline constexpr int32_t kRecPool = 346;
inline constexpr int32_t kRectList = 349;
inline constexpr int32_t kRectFigure = 351;
inline constexpr int32_t kShowCaseCmd = 374;
inline constexpr int32_t kSpotColor = 380;
inline constexpr int32_t kSpotColor6 = 381;
inline constexpr int32_t kStripFilter = 382;
inline constexpr int32_t kStyleLP = 383;
inline constexpr int32_t kStyleLPAide = 384;
inline constexpr int32_t kStylePropLst = 385;
inline constexpr int32_t kTFOnPath = 394;
inline constexpr int32_t kTIFFCache = 395;
inline constexpr int32_t kTString = 397;
inline constexpr int32_t kTabTable = 398;
inline constexpr int32_t kTable = 399;
inline constexpr int32_t kTaperedFill = 400;
inline constexpr int32_t kTaperedFillX = 401;
// kTextBlock 403 and kTextBlok 404 are two classes whose names differ by one letter and whose ids
// are adjacent. A slip between them compiles without a warning, and in a document 403 and 404
// would then resolve to the wrong class, so check the spelling when editing code that uses either.
inline constexpr int32_t kTextBlock = 403;
inline constexpr int32_t kOnscreenMgr = 274;
inline constexpr int32_t kOnscreenTextMgr = 275;
inline constexpr int32_t kRulerPresenter = 361;
inline constexpr int32_t kTextBlok = 404;
inline constexpr int32_t kTextColumn = 405;
// Three names here are easy to confuse: kTextEffs 408, kTEffect 391 and kTFOnPath 394. They are
// distinct ids, and the last two do not stand beside this one.
inline constexpr int32_t kTextEffs = 408;
inline constexpr int32_t kTextFormatter = 409;
inline constexpr int32_t kTextInPath = 410;
inline constexpr int32_t kTileFill = 419;
inline constexpr int32_t kTileProc = 420;
inline constexpr int32_t kTintColor = 421;
inline constexpr int32_t kTintColor6 = 422;
inline constexpr int32_t kTintMgr = 423;
inline constexpr int32_t kTxtAtPnl = 433;
inline constexpr int32_t kTxtAtPnlAide = 434;
inline constexpr int32_t kTextWndw = 416;
inline constexpr int32_t kUString = 437;
inline constexpr int32_t kUnitHandler = 439;
inline constexpr int32_t kVDict = 441;
inline constexpr int32_t kVElement = 443;
inline constexpr int32_t kVMpObj = 444;
inline constexpr int32_t kWatcher = 447;
// The run-around watcher of the text subsystem.
inline constexpr int32_t kRunArndWatcher = 364;
inline constexpr int32_t kWriter = 448;
inline constexpr int32_t kXform = 449;
inline constexpr int32_t kColorMixerSwitcher = 460;
inline constexpr int32_t kDialogAide = 462;
inline constexpr int32_t kIWFile = 467;
// The document window and its aide.
inline constexpr int32_t kIWWindow = 138;
inline constexpr int32_t kIWWindowAide = 139;
inline constexpr int32_t kSWFViewer = 521;
inline constexpr int32_t kSWFViewerAide = 522;
inline constexpr int32_t kIWPaletteMgr = 469;
inline constexpr int32_t kImpExpStyles = 470;
inline constexpr int32_t kOLEChannel = 477;
inline constexpr int32_t kOleFile = 479;
inline constexpr int32_t kOleStream = 480;
inline constexpr int32_t kPCStream = 483;
// The stream over a client's read and write procedure, the printer stream
// of a print job and the print job's settings.
inline constexpr int32_t kPrntStrm = 487;
// The ids 328 to 331 form one run over kPreview, kPrintDoc, kPrintPreview and kPrintPreviewMgr,
// although they are listed out of order. kPrintOptions 486 and kPrntStrm 487 belong to the same
// subject but lie far outside that run.
inline constexpr int32_t kPrintDoc = 329;
// The print-setup preview's geometry and the manager of a pane's previews.
inline constexpr int32_t kPreview = 328;
inline constexpr int32_t kPrintPreview = 330;
inline constexpr int32_t kPrintOptions = 486;
inline constexpr int32_t kPrintPreviewMgr = 331;
// Not the same class as kIWPaletteMgr 469, in spite of the similar name.
inline constexpr int32_t kPaletteMgr = 485;
inline constexpr int32_t kMultiBlend = 494;
inline constexpr int32_t kEnvelope = 495;
inline constexpr int32_t kEnvelopeCmd = 496;
inline constexpr int32_t kSymbolLibrary = 499;
inline constexpr int32_t kSymbolClass = 500;
inline constexpr int32_t kSymbolInstance = 501;
inline constexpr int32_t kSymbolCmd = 502;
inline constexpr int32_t kDateTime = 506;
inline constexpr int32_t kPerspectiveEnvelope = 510;
// The brush ids 514 to 520 are consecutive, with kSWFViewer 521 directly after them. A further
// brush class therefore could not extend the run upwards, and a test for 514 to 520 would miss it.
inline constexpr int32_t kBrushList = 514;
inline constexpr int32_t kBrush = 515;
inline constexpr int32_t kBrushTip = 516;
inline constexpr int32_t kBrushStroke = 517;
inline constexpr int32_t kBrushLineEdit = 518;
inline constexpr int32_t kBrushLineEditAide = 519;
inline constexpr int32_t kBrushCmd = 520;
inline constexpr int32_t kIPTCData = 523;
// This is the highest id in the header, although many lines follow it; the last line holds 493. A
// new id above 526 collides with no constant listed here. A number absent from the list, such as
// 60 or 513, is not thereby free: ids are never reused, so it must first be shown that it was
// never given out.
inline constexpr int32_t kContourFill = 526;

// The document manager, its selection and its commands.
inline constexpr int32_t kBaseDocMan = 41;
// kDocMan is one of several document managers: kBaseDocMan is 41, kMasterPageDocMan 217 and
// kSymbolDocMan 503. Comparing an id with 98 leaves the other three out, so code meant for all of
// them needs more than this one test.
inline constexpr int32_t kDocMan = 98;
inline constexpr int32_t kDocManAide = 99;
inline constexpr int32_t kLinePatCmd = 201;
inline constexpr int32_t kOrderList = 278;
inline constexpr int32_t kPropCmd = 336;
inline constexpr int32_t kPropLstCmd = 338;
inline constexpr int32_t kSelectManager = 372;
// The document window, its scroll view and rulers.
inline constexpr int32_t kIWOriginView = 132;
inline constexpr int32_t kIWRulerView = 136;
inline constexpr int32_t kIWScrollView = 137;
inline constexpr int32_t kRulerCell = 358;
inline constexpr int32_t kRulerMgr = 359;
inline constexpr int32_t kRulerMgrAide = 360;
// Distinct from kIWScrollView 137 in the same group. Likewise kRulerCell, kRulerMgr and
// kRulerMgrAide take 358 to 360, while kIWRulerView is 136.
inline constexpr int32_t kScrollView = 369;

// The editing commands: replacement, grouping, stacking order, lock, name,
// guides, colours and arrowheads.
inline constexpr int32_t kAddArrowHeadCmd = 21;
inline constexpr int32_t kAddColorsCmd = 22;
inline constexpr int32_t kArrangeCmd = 31;
inline constexpr int32_t kColorCmd = 76;
inline constexpr int32_t kElementCmd = 123;
inline constexpr int32_t kEmptyElemCmd = 124;
inline constexpr int32_t kExchangeCmd = 125;
inline constexpr int32_t kGroupCmd = 165;
inline constexpr int32_t kGuidesCmd = 171;
inline constexpr int32_t kJoinPathsCmd = 185;
inline constexpr int32_t kLockCmd = 214;
inline constexpr int32_t kMoveItemCmd = 253;
inline constexpr int32_t kNameItemCmd = 269;
inline constexpr int32_t kOrderCmd = 277;
inline constexpr int32_t kTextEditCmd = 406;
inline constexpr int32_t kTEffect = 391;
inline constexpr int32_t kLinkMgr = 207;
inline constexpr int32_t kLinkMgrAide = 208;
inline constexpr int32_t kSymbolWatcher = 507;
// The symbol editing document and its window.
inline constexpr int32_t kSymbolDocMan = 503;
inline constexpr int32_t kSymbolLibraryPanel = 504;
inline constexpr int32_t kSymbolLibraryPanelAide = 505;
inline constexpr int32_t kSymbolWindow = 389;
inline constexpr int32_t kSymbolWindowAide = 390;
inline constexpr int32_t kTextTypeCmd = 414;
inline constexpr int32_t kUngroupCmd = 438;

// Copy, paste and page commands, and the paste step they share.
inline constexpr int32_t kCopyCmd = 85;
inline constexpr int32_t kPageCmd = 299;
// The ids 303 to 308 run without a break over two groups: the clipboard manager and its aide take
// 303 and 304, the paste commands and kPaster take 305 to 308. kOLEPasteBd stands apart at 478.
inline constexpr int32_t kPasteCmd = 305;
inline constexpr int32_t kPasteInsideCmd = 306;
inline constexpr int32_t kPasteLinkedCmd = 307;
inline constexpr int32_t kPaster = 308;
// The clipboard manager, its aide and the variant that only swaps contents.
inline constexpr int32_t kPasteBd = 303;
inline constexpr int32_t kPasteBdAide = 304;
inline constexpr int32_t kOLEPasteBd = 478;

// A canvas's pixels captured into a top-down packed bitmap.
inline constexpr int32_t kPCBitmap = 481;

// The transform command of the transform builders, and the align command.
inline constexpr int32_t kXformCmd = 450;
// The align classes are consecutive but listed in three places: the command 23 here, kAlignMgr 24
// near the top and kAlignMgrAide 25 among the inspector's ids.
inline constexpr int32_t kAlignCmd = 23;

// Ids that classes answer but that have no record: they cannot be created by
// id and are never stored.
inline constexpr int32_t kMPath = 238;
// Ids without a record come from the same number space as the others: 402 lies between
// kTaperedFillX 401 and kTextBlock 403. No range test can tell whether an id may be created or
// stored, and these numbers are as much taken as the rest.
inline constexpr int32_t kTempImage = 402;
inline constexpr int32_t kEMFWrt = 464;
inline constexpr int32_t kEdgeWrt = 466;
inline constexpr int32_t kTBarMonitor = 488;
inline constexpr int32_t kAAppAide = 455;
inline constexpr int32_t kAIRdr = 14;
inline constexpr int32_t kAIWrt = 15;
inline constexpr int32_t kASCIIRdr = 18;
inline constexpr int32_t kASCIIWrt = 19;
inline constexpr int32_t kDCSWrt = 90;
inline constexpr int32_t kEPSRdr = 113;
inline constexpr int32_t kEPSWrt = 114;
inline constexpr int32_t kEPStream = 115;
inline constexpr int32_t kDCSPatch = 89;
inline constexpr int32_t kMSEPSWrt = 241;
inline constexpr int32_t kLRGRdr = 189;
inline constexpr int32_t kPNGRdr = 288;
inline constexpr int32_t kRTFRdr = 341;
inline constexpr int32_t kRTFWrt = 342;
inline constexpr int32_t kTIFFRdr = 396;
inline constexpr int32_t kVEPSRdr = 442;
inline constexpr int32_t kDXFRdr = 91;
inline constexpr int32_t kPCDXFRdr = 482;
inline constexpr int32_t kPSDWrt = 497;
// Here too the two kinds interleave: 524 and 525 have no record, while kIPTCData 523 and
// kContourFill 526 on either side are listed among the ordinary ids.
inline constexpr int32_t kIPTCReader = 524;
inline constexpr int32_t kIPTCWriter = 525;
inline constexpr int32_t kMCursor = 227;
inline constexpr int32_t kMMenu = 235;
inline constexpr int32_t kMenuMgr = 247;
inline constexpr int32_t kMIDDict = 475;
inline constexpr int32_t kMMItem = 476;
// View aide, clip view, redraw buffers and invalidation.
inline constexpr int32_t kClipView = 72;
inline constexpr int32_t kGrafViewAide = 161;
inline constexpr int32_t kOffscreenCanvas = 273;
// The document view.
inline constexpr int32_t kGrafView = 160;
// The menu bar, the menu manager's aide and the custom-view command.
inline constexpr int32_t kIWMenu = 131;
inline constexpr int32_t kMenuMgrAide = 248;
inline constexpr int32_t kViewCmd = 446;
// The shared tool instances the view commands choose.
inline constexpr int32_t kTool = 425;
// Tool ids are divided among several groups: those chosen by view commands here, kOriginTool 279
// with the drag reference, and many more under the document window's tools. Code that must cover
// the tools has to gather ids from all of these; kInkwrightTool 158, for example, is here and
// kInkwrightLineTool 157 is further down.
inline constexpr int32_t kBezierTool = 50;
inline constexpr int32_t kInkwrightTool = 158;
inline constexpr int32_t kFreeTool = 159;
inline constexpr int32_t kHandTool = 173;
inline constexpr int32_t kHandleTool = 174;
inline constexpr int32_t kKnifeTool = 186;
inline constexpr int32_t kLassoTool = 187;
inline constexpr int32_t kLineTool = 205;
inline constexpr int32_t kNGonTool = 268;
inline constexpr int32_t kOvalTool = 282;
inline constexpr int32_t kRectTool = 350;
inline constexpr int32_t kReflectTool = 354;
inline constexpr int32_t kRotateTool = 357;
inline constexpr int32_t kSelectTool = 373;
inline constexpr int32_t kSubSelectTool = 386;
inline constexpr int32_t kTraceTool = 429;
// The auto-trace's offscreen drawing environment.
inline constexpr int32_t kTraceEnv = 428;
inline constexpr int32_t kPageTool = 498;
inline constexpr int32_t kPlaceTool = 325;
inline constexpr int32_t kPrintAreaTool = 511;
// docwin: the drag reference of drag and drop, the ruler zero-point tool.
inline constexpr int32_t kDragRefAide = 105;
inline constexpr int32_t kOriginTool = 279;
// The inspector page switcher and its aide, the plug-in monitor lists and
// the holder of a plug-in object, the printer description parser.
inline constexpr int32_t kSwitcher = 387;
inline constexpr int32_t kSwitcherAide = 388;
inline constexpr int32_t kMMon = 236;
inline constexpr int32_t kUnkHolder = 440;
inline constexpr int32_t kPPDParser = 289;
// The tokenizer the printer description and placed-EPS readers share.
inline constexpr int32_t kParser = 302;
// The tool classes of the document window (tools/Tool.h and its subclasses).
inline constexpr int32_t kArrowEditBezierTool = 32;
inline constexpr int32_t kArrowEditSelectTool = 33;
// The arrowhead editor's view, view aide, window and window aide
// (Win/View/ArrowEditWindow.h).
inline constexpr int32_t kArrowEditView = 34;
inline constexpr int32_t kArrowEditViewAide = 35;
inline constexpr int32_t kArrowEditWindow = 36;
inline constexpr int32_t kArrowEditWindowAide = 37;
inline constexpr int32_t kChooChooTextTool = 70;
inline constexpr int32_t kCropTool = 86;
inline constexpr int32_t kDragGuideTool = 102;
inline constexpr int32_t kDragNewGuideTool = 103;
// The run 102 to 104 holds drag tools, but the next number, 105, is kDragRefAide, which is not a
// tool and is not the aide of this class.
inline constexpr int32_t kDragPartTool = 104;
inline constexpr int32_t kInkwrightLineTool = 157;
inline constexpr int32_t kGridTool = 163;
// The toolbox (tools/ToolMgr.h).
inline constexpr int32_t kToolMgr = 426;
inline constexpr int32_t kToolMgrAide = 427;
inline constexpr int32_t kGuideTool = 169;
inline constexpr int32_t kHorzGuideTool = 175;
inline constexpr int32_t kLinkTextTool = 209;
inline constexpr int32_t kMagnifyTool = 246;
inline constexpr int32_t kMutantTool = 267;
inline constexpr int32_t kPathTool = 321;
inline constexpr int32_t kPointTool = 326;
inline constexpr int32_t kPointerTool = 327;
inline constexpr int32_t kRLTool = 340;
inline constexpr int32_t kRulerTool = 363;
inline constexpr int32_t kScaleTool = 367;
inline constexpr int32_t kSkewTool = 377;
inline constexpr int32_t kTextTool = 413;
inline constexpr int32_t kTransformTool = 430;
inline constexpr int32_t kVertGuideTool = 445;
// The transform panel: the page base and its aide, the switch, the pages of
// the transform tools and their aides.
inline constexpr int32_t kXformPanel = 451;
// The numbers 449 to 453 cross three groups: kXform 449 near the top, kXformCmd 450 with the align
// command, and the panel, its aide and the switch here.
inline constexpr int32_t kXformPanelAide = 452;
inline constexpr int32_t kXformSwitch = 453;
// For the four transforms that follow, the panel, its aide and the tool take three numbers in a
// row: reflect 352, 353, 354; rotate 355, 356, 357; scale 365, 366, 367; skew 375, 376, 377.
// kMovePanel does not fit: after 254 and 255 comes 256, which is kMpObject. So the tool cannot be
// found by adding two to a panel's id.
inline constexpr int32_t kReflectPanel = 352;
inline constexpr int32_t kReflectPanelAide = 353;
inline constexpr int32_t kRotatePanel = 355;
inline constexpr int32_t kRotatePanelAide = 356;
inline constexpr int32_t kScalePanel = 365;
inline constexpr int32_t kScalePanelAide = 366;
inline constexpr int32_t kSkewPanel = 375;
inline constexpr int32_t kSkewPanelAide = 376;

// The object inspector: its switchers, page bases, pages and their aides.
inline constexpr int32_t kBasFlEd = 42;
inline constexpr int32_t kBasFlEdAide = 43;
inline constexpr int32_t kBasLnEd = 44;
inline constexpr int32_t kBasLnEdAide = 45;
inline constexpr int32_t kBdrLnEd = 48;
inline constexpr int32_t kBdrLnEdAide = 49;
inline constexpr int32_t kBlendEd = 52;
inline constexpr int32_t kBlendEdAide = 53;
// The partner of this aide, kBoxEd 56, is in the first group of the header. The same holds for
// kCompPEd 82, kElemEd 116, kElemSw 120, kFillSw 147, kGroupEd 166, kHtoneEd 176 and kLineSw 202,
// whose aides are listed here, each one number higher.
inline constexpr int32_t kBoxEdAide = 57;
inline constexpr int32_t kCFillEd = 61;
inline constexpr int32_t kCompPEdAide = 83;
inline constexpr int32_t kEPSEd = 110;
inline constexpr int32_t kEPSEdAide = 111;
inline constexpr int32_t kElemEdAide = 117;
inline constexpr int32_t kElemSwAide = 121;
inline constexpr int32_t kFillEd = 145;
inline constexpr int32_t kFillEdAide = 146;
inline constexpr int32_t kFillSwAide = 148;
inline constexpr int32_t kGroupEdAide = 167;
inline constexpr int32_t kImageEd = 178;
inline constexpr int32_t kImageEdAide = 179;
inline constexpr int32_t kInspMgr = 182;
inline constexpr int32_t kInspMgrAide = 183;
inline constexpr int32_t kLensFlEd = 195;
inline constexpr int32_t kLineSwAide = 203;
inline constexpr int32_t kMCFlEd = 223;
inline constexpr int32_t kMultiEd = 259;
// For the two PS kinds the object, its page and the page's aide are consecutive: kPSFill 291,
// kPSFlEd 292, kPSFlEdAide 293, then 294 to 296 for the line. The pattern fill breaks this, with
// the page at 309 and kPatternFill at 322.
inline constexpr int32_t kPSFlEd = 292;
inline constexpr int32_t kPSLnEd = 295;
inline constexpr int32_t kPatFlEd = 309;
inline constexpr int32_t kPatLnEd = 311;
inline constexpr int32_t kPathEd = 314;
inline constexpr int32_t kPathTEd = 317;
inline constexpr int32_t kRectEd = 347;
inline constexpr int32_t kTFBlkEd = 392;
inline constexpr int32_t kTFBlkEdAide = 393;
inline constexpr int32_t kTilFlEd = 417;
inline constexpr int32_t kTxturEd = 435;
inline constexpr int32_t kPrintAreaInspectorInfo = 512;
inline constexpr int32_t kCFillEdAide = 62;
inline constexpr int32_t kHtoneEdAide = 177;
inline constexpr int32_t kAlignMgrAide = 25;
inline constexpr int32_t kSearchText = 370;
inline constexpr int32_t kSearchTextAide = 371;
inline constexpr int32_t kFindMgrAide = 151;
inline constexpr int32_t kSpellChecker = 378;
inline constexpr int32_t kSpellPanel = 379;
inline constexpr int32_t kTextEditor = 407;
inline constexpr int32_t kLensFlEdAide = 196;
inline constexpr int32_t kMCFlEdAide = 224;
inline constexpr int32_t kMovePanel = 254;
inline constexpr int32_t kMovePanelAide = 255;
inline constexpr int32_t kMultiEdAide = 260;
inline constexpr int32_t kPatFlEdAide = 310;
inline constexpr int32_t kPatLnEdAide = 312;
inline constexpr int32_t kPSFlEdAide = 293;
inline constexpr int32_t kPSLnEdAide = 296;
inline constexpr int32_t kPathEdAide = 315;
inline constexpr int32_t kPathTEdAide = 318;
inline constexpr int32_t kRectEdAide = 348;
inline constexpr int32_t kTilFlEdAide = 418;
inline constexpr int32_t kTxturEdAide = 436;

// In-place text editing: the editing state and the text style command.
inline constexpr int32_t kTextPresenter = 411;
inline constexpr int32_t kTextStyleCmd = 412;
// The text editor window's dialog side.
inline constexpr int32_t kTextWindowAide = 415;
// The plug-in component registry of tools and buttons and its components.
inline constexpr int32_t kCComponent = 492;
// The last line of the list, not the highest number. New constants can go beside related ones
// without changing the meaning of any id, since every value is written out and none is counted
// from the line before.
inline constexpr int32_t kCComponentRegistry = 493;

}  // namespace iw::classid
