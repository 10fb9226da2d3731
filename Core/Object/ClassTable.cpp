// The class table: one row per class id, with the stored class name, the
// parent's id and the two signature strings. Every subsystem's classes are
// listed here; ids are fixed forever because documents refer to them.
//
// Signature letters (copied into the class tables of the oldest container
// generations and used to decide whether an element count is filed):
//   s 16-bit value   L/l 32-bit value   f 16.16 fixed   c byte
//   @ owned object reference   * unowned reference   ^ class id
//   # % ! memory-only fields   S C h + . further stored kinds
// A row with null signatures has none; "" behaves the same.
//
// Rows whose parent is marked "filled in when the class is built" belong to
// window and text classes whose base is not settled yet; they answer Object
// until their subsystem gives the real parent. Only ids and names are fixed.

#include <array>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"

namespace iw {

namespace {

using namespace classid;

// Source form of one table entry, a plain aggregate of constants so that the rows below can be
// written as brace lists and read during compilation. It is private to this file: BuildRecords
// turns each row into a MetaClass, and the rest of the program can reach only those records, not
// the rows. The members are filled by position, and the two signatures share one type, so
// exchanging them in a row still compiles and silently describes a different layout. The same
// holds for id and parent.
struct ClassRow {
    // Doubles as the slot of the finished record in gClassRecords, so it must lie between 0 and
    // kClassTableSize - 1. A negative id would turn into a huge index through the cast to size_t,
    // and an id outside the range stops the build, because an access past the array is not allowed
    // in a constant expression. Two rows with the same id do compile: the later row replaces the
    // record of the earlier one without a message, so make sure a new row's id is not in use yet.
    int32_t id;
    // Written by hand and not derived from the id constant, and the two can differ: kLineElement
    // has the name "Line" and kRectFigure has "Rectangle". Renaming a constant therefore leaves
    // the stored name alone, while editing the string changes the name handed to MetaClass
    // although the id stays the same. The text must live as long as the program, which string
    // literals do, since only a pointer is passed on.
    const char* name;
    // An id and not a pointer or a row position, so a row can name a parent listed further down:
    // KVXFont, the first row, names kVDict, whose row comes much later. Following the ids climbs
    // the class chain; ContourFill leads to RadialFillX, RadialFill, Procedure, MpObject, Fileable
    // and finally Object. Object alone holds kNoParent, which ends the climb. The ids must not
    // form a loop; BuildRecords copies them without following them, so it would not notice one.
    int32_t parent;
    // Describes what the class adds, without repeating the parent's letters: RadialFillX has "ss@"
    // while its parent RadialFill has "@@ffss". Null therefore says that this row lists nothing of
    // its own, not that the parent has nothing either; PatternFill is null although PatternProc
    // above it has nine letters. Read by the letter list, "ss@#" of KVXSelection is two 16-bit
    // values, an owned reference and a memory-only field. The letters are positional, so a new one
    // belongs where its field stands, not simply at the end.
    const char* fieldSignature;
    // Independent of the field string, so one being null tells nothing about the other: Data has
    // "L" for its fields and "cccc" here, Group has fields only, and MultiBlend has a null field
    // string but "sss" here. By the same letter list, "sf" of TabTable is a 16-bit value followed
    // by a 16.16 fixed one, and "ffff" of RectList is four fixed values.
    const char* elemSignature;
};

// The order of rows has no effect on the result, so a new row can go anywhere. A new class needs
// an id constant, a kClassTableSize greater than that id, and one row here; the length of this
// array is deduced from the rows and need not equal kClassTableSize. A provisional parent has the
// same value, kObject, as that of a class listed directly under Object, such as Cache, so only the
// trailing remark tells them apart. Rows below a provisional one are affected too: TFOnPath names
// kTextInPath, whose own parent is not settled.
constexpr ClassRow kClassRows[] = {
    {kKVXFont, "KVXFont", kVDict, "%####", nullptr},
    {kKVXSelection, "KVXSelection", kFileable, "ss@#", "L"},
    {kVeltoManager, "VeltoManager", kFileable, nullptr, nullptr},
    {kArrowPath, "ArrowPath", kPath, "fsCC", nullptr},
    {kAssocCmd, "AssocCmd", kShowCaseCmd, nullptr, nullptr},
    {kAssocTable, "AssocTable", kObject, nullptr, nullptr},
    {kBasicFill, "BasicFill", kProcedure, "@ss", nullptr},
    {kBasicLine, "BasicLine", kProcedure, "@@@@ffscc", nullptr},
    {kBlackBoard, "BlackBoard", kMQuickDict, nullptr, nullptr},
    {kBlendObject, "BlendObject", kCollector, "ssssff", nullptr},
    {kBlock, "Block", kMpObject, "@@@@@@@@@@@ffll", nullptr},
    {kBoxEd, "BoxEd", kElemEd, nullptr, nullptr},
    {kBufferedFilter, "BufferedFilter", kFilter, nullptr, nullptr},
    {kByteSwapFilter, "ByteSwapFilter", kFilter, nullptr, nullptr},
    {kCache, "Cache", kObject, nullptr, nullptr},
    {kCIwFont, "CIwFont", kObject, nullptr, nullptr},
    {kChannel, "Channel", kObject, nullptr, nullptr},
    {kClipGroup, "ClipGroup", kGroup, "###", nullptr},
    {kCollector, "Collector", kElemList, nullptr, nullptr},
    {kColor, "Color", kMpObject, "@sSSSss", nullptr},
    {kColor6, "Color6", kMpObject, "@SSSsS", "f"},
    {kColorLP, "ColorLP", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kCommand, "Command", kObject, nullptr, nullptr},
    {kCommandStack, "CommandStack", kMList, nullptr, nullptr},
    {kCommandState, "CommandState", kCommand, nullptr, nullptr},
    {kDuplicateCmd, "DuplicateCmd", kShowCaseCmd, nullptr, nullptr},
    {kCompPEd, "CompPEd", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kCompositePath, "CompositePath", kCollector, nullptr, nullptr},
    {kCustomProc, "CustomProc", kProcedure, "@ss", "Ccsl@"},
    {kData, "Data", kMpObject, "L", "cccc"},
    {kDataList, "DataList", kMpObject, "LSs", "@"},
    {kDataStream, "DataStream", kMStream, nullptr, nullptr},
    {kDisplayText, "DisplayText", kElement, "@ssSSffffffffffffllscc", "#"},
    {kDocInfo, "DocInfo", kDocPanel, nullptr, nullptr},
    {kDocPanel, "DocPanel", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kDrawEnvDouble, "DrawEnvDouble", kDrawEnvZero, nullptr, nullptr},
    {kDrawEnvZero, "DrawEnvZero", kObject, nullptr, nullptr},
    {kEPSImport, "EPSImport", kImport, nullptr, nullptr},
    {kElemEd, "ElemEd", kDocPanel, nullptr, nullptr},
    {kElemList, "ElemList", kElement, "@", nullptr},
    {kElemPropLst, "ElemPropLst", kPropLst, "*", nullptr},
    {kElemSw, "ElemSw", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kElement, "Element", kMpObject, "@*Lss#####%!!", nullptr},
    {kIWDocHeader, "IWDocHeader", kFileable, "ss@@@sccffffffffffffllffffffssssssCCs#", nullptr},
    {kFigure, "Figure", kElement, "ss", nullptr},
    {kFileChannel, "FileChannel", kChannel, nullptr, nullptr},
    {kFileDescriptor, "FileDescriptor", kMpObject, "@@lh%", nullptr},
    {kFileable, "Fileable", kObject, "##", nullptr},
    {kFillSw, "FillSw", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kFilter, "Filter", kMStream, nullptr, nullptr},
    {kFindMgr, "FindMgr", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kFlateDecode, "FlateDecode", kFilter, nullptr, nullptr},
    {kFlateEncode, "FlateEncode", kFilter, nullptr, nullptr},
    {kGroup, "Group", kCollector, "@", nullptr},
    {kGroupEd, "GroupEd", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kGuides, "Guides", kElement, "ssss%", "fccs"},
    {kHalftone, "Halftone", kMpObject, "@fss", nullptr},
    {kHtoneEd, "HtoneEd", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kImageImport, "ImageImport", kImport, "@ssssss", nullptr},
    {kImport, "Import", kElement, "@@@%ffffss", nullptr},
    {kLRGCache, "LRGCache", kCache, nullptr, nullptr},
    {kLayer, "Layer", kElemList, "@ss", nullptr},
    {kLayerMgr, "LayerMgr", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kLensFill, "LensFill", kProcedure, "@@@@fffffffss", nullptr},
    {kLineElement, "Line", kFigure, "ss", nullptr},
    {kLineEd, "LineEd", kDocPanel, nullptr, nullptr},
    {kLineEdAide, "LineEdAide", kDialogAide, nullptr, nullptr},
    {kLinePat, "LinePat", kMpObject, "ssf", "f"},
    {kLineSw, "LineSw", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kLineTable, "LineTable", kMpObject, "s", "fffssffffffsccf@###"},
    {kLinkGroup, "LinkGroup", kGroup, "l@", nullptr},
    {kList, "List", kMList, nullptr, nullptr},
    {kDocViewList, "DocViewList", kMList, nullptr, nullptr},
    {kIWDoc, "IWDoc", kObject, nullptr, nullptr},
    {kLayerCmd, "LayerCmd", kCommand, nullptr, nullptr},
    {kMasterPageLayerInstance, "MasterPageLayerInstance", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kMCanvas, "MCanvas", kObject, "", ""},
    {kMClip, "MClip", kObject, nullptr, nullptr},
    {kMDash, "MDash", kObject, nullptr, nullptr},
    {kMDict, "MDict", kFileable, "SS", "@@"},
    {kMDirectory, "MDirectory", kObject, nullptr, nullptr},
    {kMFile, "MFile", kObject, nullptr, nullptr},
    {kMFileStream, "MFileStream", kMStream, nullptr, nullptr},
    {kMList, "MList", kFileable, "ssss^", "@"},
    {kMName, "MName", kMString, nullptr, nullptr},
    {kMQuickDict, "MQuickDict", kFileable, "SS", "@@"},
    {kMStream, "MStream", kObject, nullptr, nullptr},
    {kMString, "MString", kFileable, "s", "cccc"},
    {kVobStream, "VobStream", kMStream, nullptr, nullptr},
    {kMpObject, "MpObject", kFileable, nullptr, nullptr},
    {kMultiCmd, "MultiCmd", kShowCaseCmd, nullptr, nullptr},
    {kMultiColorList, "MultiColorList", kFileable, "s", "@ff#"},
    {kMultiBufferedFilter, "MultiBufferedFilter", kFilter, nullptr, nullptr},
    {kMutantFileStream, "MutantFileStream", kMFileStream, nullptr, nullptr},
    {kNewBlend, "NewBlend", kElement, "@@@ssssffffs##", nullptr},
    {kNonByteSwapFilter, "NonByteSwapFilter", kFilter, nullptr, nullptr},
    {kObject, "Object", kNoParent, nullptr, nullptr},
    {kOval, "Oval", kFigure, "@ffff", nullptr},
    {kPerspectiveGrid, "PerspectiveGrid", kFileable, nullptr, nullptr},
    {kPNGCache, "PNGCache", kCache, nullptr, nullptr},
    {kPSEmitter, "PSEmitter", kObject, nullptr, nullptr},
    {kPSFill, "PSFill", kPSProc, nullptr, nullptr},
    {kPSLine, "PSLine", kPSProc, "f", nullptr},
    {kPSProc, "PSProc", kProcedure, "@@", nullptr},
    {kPantoneColor, "PantoneColor", kColor, "ccccccsSSSSfsS", nullptr},
    {kPageElem, "PageElem", kElement, "%!", nullptr},
    {kParagraph, "Paragraph", kMpObject, "ss@@%", "s@ssffff"},
    {kPath, "Path", kFigure, "ss####", "s.Cffffff"},
    {kPathSplitter, "PathSplitter", kObject, nullptr, nullptr},
    {kPathText, "PathText", kElement, "ss@@", nullptr},
    {kPathTextLineInfo, "PathTextLineInfo", kMpObject, "ss", "ssss#"},
    {kPatternFill, "PatternFill", kPatternProc, nullptr, nullptr},
    {kPatternLine, "PatternLine", kPatternProc, "ffccs", nullptr},
    {kPatternProc, "PatternProc", kProcedure, "@cccccccc", nullptr},
    {kProcedure, "Procedure", kMpObject, nullptr, nullptr},
    {kProcessColor, "ProcessColor", kColor, "SSSS", nullptr},
    {kPropLst, "PropLst", kMDict, "*%%", nullptr},
    {kRadialFill, "RadialFill", kProcedure, "@@ffss", nullptr},
    {kRadialFillX, "RadialFillX", kRadialFill, "ss@", nullptr},
    {kReader, "Reader", kVeltoManager, nullptr, nullptr},
    {kRecPool, "RecPool", kObject, nullptr, nullptr},
    {kRectList, "RectList", kFileable, "ss", "ffff"},
    {kRectFigure, "Rectangle", kFigure, "@ffffff", nullptr},
    {kShowCaseCmd, "ShowCaseCmd", kCommand, nullptr, nullptr},
    {kSpotColor, "SpotColor", kColor, "ssfsS!!!", nullptr},
    {kSpotColor6, "SpotColor6", kColor6, "ssfsS", nullptr},
    {kStripFilter, "StripFilter", kFilter, nullptr, nullptr},
    {kStyleLP, "StyleLP", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kStylePropLst, "StylePropLst", kPropLst, "@%", nullptr},
    {kTFOnPath, "TFOnPath", kTextInPath, nullptr, nullptr},
    {kTIFFCache, "TIFFCache", kCache, nullptr, nullptr},
    {kTString, "TString", kMList, "ssss###%.#####", nullptr},
    {kTabTable, "TabTable", kMpObject, "s", "sf"},
    {kTable, "Table", kObject, nullptr, nullptr},
    {kTaperedFill, "TaperedFill", kProcedure, "@@fss", nullptr},
    {kTaperedFillX, "TaperedFillX", kTaperedFill, "ss@", nullptr},
    {kTextBlok, "TextBlok", kMpObject, "s", "ss"},
    {kTextColumn, "TextColumn", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kTextEffs, "TextEffs", kMpObject, "@@fSSsccss", "!!!!!!#"},
    {kTextFormatter, "TextFormatter", kVElement, "@@@", nullptr},
    {kTextInPath, "TextInPath", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kTileProc, "TileProc", kProcedure, "@@llfffff", nullptr},
    {kTintColor, "TintColor", kColor, "@Ss", nullptr},
    {kTintColor6, "TintColor6", kColor6, "@Ss", nullptr},
    {kTintMgr, "TintMgr", kDocPanel, nullptr, nullptr},
    {kTxtAtPnl, "TxtAtPnl", kDocPanel, nullptr, nullptr},
    {kUString, "UString", kFileable, "s", "ss"},
    {kUnitHandler, "UnitHandler", kFileable, nullptr, nullptr},
    {kVDict, "VDict", kFileable, "SSS", "##"},
    {kVElement, "VElement", kVMpObj, "@*Lss#####!", nullptr},
    {kVMpObj, "VMpObj", kVDict, nullptr, nullptr},
    {kWatcher, "Watcher", kVeltoManager, nullptr, nullptr},
    {kWriter, "Writer", kVeltoManager, nullptr, nullptr},
    {kXform, "Xform", kMpObject, "++", nullptr},
    {kColorMixerSwitcher, "ColorMixerSwitcher", kObject, nullptr, nullptr},  // parent filled in when the class is built
    {kDialogAide, "DialogAide", kAPAide, nullptr, nullptr},
    {kMCursor, "MCursor", kObject, nullptr, nullptr},
    {kMMenu, "MMenu", kObject, nullptr, nullptr},
    {kMenuMgr, "MenuMgr", kVeltoPanel, nullptr, nullptr},
    {kMIDDict, "MIDDict", kObject, nullptr, nullptr},
    {kMMItem, "MMItem", kObject, nullptr, nullptr},
    {kIWFile, "IWFile", kMFile, nullptr, nullptr},
    {kIWWindow, "IWWindow", kVeltoWindow, nullptr, nullptr},
    {kIWWindowAide, "IWWindowAide", kAWindowAide, nullptr, nullptr},
    {kIWPaletteMgr, "IWPaletteMgr", kPaletteMgr, nullptr, nullptr},
    {kOLEChannel, "OLEChannel", kChannel, "", ""},
    {kOleFile, "OleFile", kIWFile, "", ""},
    {kOleStream, "OleStream", kMutantFileStream, "", ""},
    {kPCStream, "PCStream", kMStream, "", ""},
    {kPaletteMgr, "PaletteMgr", kObject, "", ""},
    {kMultiBlend, "MultiBlend", kNewBlend, nullptr, "sss"},
    {kEnvelope, "Envelope", kPath, nullptr, nullptr},
    {kEnvelopeCmd, "EnvelopeCmd", kCommand, nullptr, nullptr},
    {kSymbolLibrary, "SymbolLibrary", kMList, "@", nullptr},
    {kSymbolClass, "SymbolClass", kFileable, "@@", nullptr},
    {kSymbolInstance, "SymbolInstance", kElement, "*+", nullptr},
    {kDateTime, "DateTime", kFileable, "@@", nullptr},
    {kPerspectiveEnvelope, "PerspectiveEnvelope", kEnvelope, nullptr, nullptr},
    {kBrushList, "BrushList", kMList, "@", nullptr},
    {kBrush, "Brush", kFileable, "@@", nullptr},
    {kBrushTip, "BrushTip", kFileable, "@@", nullptr},
    {kBrushStroke, "BrushStroke", kProcedure, "@@", nullptr},
    {kBrushLineEdit, "BrushLineEdit", kLineEd, "@@", nullptr},
    {kBrushLineEditAide, "BrushLineEditAide", kLineEdAide, "@@", nullptr},
    {kIPTCData, "IPTCData", kObject, nullptr, nullptr},
    {kContourFill, "ContourFill", kRadialFillX, nullptr, nullptr},
    {kMApp, "MApp", kMRespond, nullptr, nullptr},
    {kMRespond, "MRespond", kObject, nullptr, nullptr},
    {kMView, "MView", kMRespond, nullptr, nullptr},
    {kMWindow, "MWindow", kMRespond, nullptr, nullptr},
    {kIwAppAide, "IwAppAide", kMApp, nullptr, nullptr},
    {kADPMgr, "ADPMgr", kVeltoManager, nullptr, nullptr},
    {kBaseDocMan, "BaseDocMan", kDocMan, nullptr, nullptr},
    {kDocMan, "DocMan", kVeltoManager, nullptr, nullptr},
    {kLinePatCmd, "LinePatCmd", kCommand, nullptr, nullptr},
    {kOrderList, "OrderList", kObject, nullptr, nullptr},
    {kInvalList, "InvalList", kObject, nullptr, nullptr},
    {kGridCmd, "GridCmd", kCommand, nullptr, nullptr},
    {kPropCmd, "PropCmd", kCommand, nullptr, nullptr},
    {kPropLstCmd, "PropLstCmd", kCommand, nullptr, nullptr},
    {kSelectManager, "SelectManager", kVeltoManager, nullptr, nullptr},
    {kAddArrowHeadCmd, "AddArrowHeadCmd", kCommand, nullptr, nullptr},
    {kAddColorsCmd, "AddColorsCmd", kCommand, nullptr, nullptr},
    {kArrangeCmd, "ArrangeCmd", kCommand, nullptr, nullptr},
    {kColorCmd, "ColorCmd", kShowCaseCmd, nullptr, nullptr},
    {kElementCmd, "ElementCmd", kShowCaseCmd, nullptr, nullptr},
    {kEmptyElemCmd, "EmptyElemCmd", kShowCaseCmd, nullptr, nullptr},
    {kExchangeCmd, "ExchangeCmd", kShowCaseCmd, nullptr, nullptr},
    {kGroupCmd, "GroupCmd", kShowCaseCmd, nullptr, nullptr},
    {kGuidesCmd, "GuidesCmd", kAssocCmd, nullptr, nullptr},
    {kJoinPathsCmd, "JoinPathsCmd", kShowCaseCmd, nullptr, nullptr},
    {kLockCmd, "LockCmd", kShowCaseCmd, nullptr, nullptr},
    {kMoveItemCmd, "MoveItemCmd", kCommand, nullptr, nullptr},
    {kNameItemCmd, "NameItemCmd", kCommand, nullptr, nullptr},
    {kOrderCmd, "OrderCmd", kCommand, nullptr, nullptr},
    {kTextEditCmd, "TextEditCmd", kShowCaseCmd, nullptr, nullptr},
    {kTEffect, "TEffect", kVMpObj, nullptr, nullptr},
    {kLinkMgr, "LinkMgr", kWatcher, nullptr, nullptr},
    {kSymbolWatcher, "SymbolWatcher", kWatcher, nullptr, nullptr},
    {kTextTypeCmd, "TextTypeCmd", kTextEditCmd, nullptr, nullptr},
    {kUngroupCmd, "UngroupCmd", kShowCaseCmd, nullptr, nullptr},
    {kAPAView, "APAView", kMView, nullptr, nullptr},
    {kAPAide, "APAide", kVeltoAide, nullptr, nullptr},
    {kAWindowAide, "AWindowAide", kMWindow, nullptr, nullptr},
    {kVeltoAide, "VeltoAide", kObject, nullptr, nullptr},
    {kVeltoApp, "VeltoApp", kVeltoManager, nullptr, nullptr},
    {kVeltoPanel, "VeltoPanel", kVeltoManager, nullptr, nullptr},
    {kVeltoWindow, "VeltoWindow", kVeltoManager, nullptr, nullptr},
    {kAAppAide, "AAppAide", kObject, nullptr, nullptr},
    {kIwApp, "IwApp", kVeltoApp, nullptr, nullptr},
    {kAIRdr, "AIRdr", kReader, nullptr, nullptr},
    {kAIWrt, "AIWrt", kWriter, nullptr, nullptr},
    {kASCIIRdr, "ASCIIRdr", kReader, nullptr, nullptr},
    {kASCIIWrt, "ASCIIWrt", kWriter, nullptr, nullptr},
    {kDCSWrt, "DCSWrt", kWriter, nullptr, nullptr},
    {kEPSRdr, "EPSRdr", kReader, nullptr, nullptr},
    {kEPSWrt, "EPSWrt", kWriter, nullptr, nullptr},
    {kLRGRdr, "LRGRdr", kReader, nullptr, nullptr},
    {kPNGRdr, "PNGRdr", kReader, nullptr, nullptr},
    {kRTFRdr, "RTFRdr", kReader, nullptr, nullptr},
    {kRTFWrt, "RTFWrt", kWriter, nullptr, nullptr},
    {kTIFFRdr, "TIFFRdr", kReader, nullptr, nullptr},
    {kVEPSRdr, "VEPSRdr", kReader, nullptr, nullptr},
    {kPCDXFRdr, "PCDXFRdr", kReader, nullptr, nullptr},
    {kPSDWrt, "PSDWrt", kWriter, nullptr, nullptr},
    {kIPTCReader, "IPTCReader", kReader, nullptr, nullptr},
    {kIPTCWriter, "IPTCWriter", kWriter, nullptr, nullptr},
    {kClipView, "ClipView", kMView, nullptr, nullptr},
    {kGrafViewAide, "GrafViewAide", kMView, nullptr, nullptr},
    {kOffscreenCanvas, "OffscreenCanvas", kMCanvas, nullptr, nullptr},
    {kIWOriginView, "IWOriginView", kMView, nullptr, nullptr},
    {kIWRulerView, "IWRulerView", kMView, nullptr, nullptr},
    {kIWScrollView, "IWScrollView", kScrollView, nullptr, nullptr},
    {kRulerCell, "RulerCell", kObject, nullptr, nullptr},
    {kRulerMgr, "RulerMgr", kVeltoManager, nullptr, nullptr},
    {kRulerMgrAide, "RulerMgrAide", kAPAide, nullptr, nullptr},
    {kScrollView, "ScrollView", kMView, nullptr, nullptr},
    {kGrafView, "GrafView", kVeltoManager, nullptr, nullptr},
};

// Spreads the rows into an array indexed by class id, so that a record can be reached by a plain
// subscript without a search. The one caller is the initialiser of gClassRecords, where constinit
// obliges the compiler to evaluate this function itself. All that it uses, including the
// constructors and assignment of MetaClass, must therefore stay usable in constant expressions; a
// log call or a helper that is not constexpr would stop the build. A call at run time would yield
// a separate, fresh array without anything registered in gClassRecords since.
constexpr std::array<MetaClass, kClassTableSize> BuildRecords() {
    // The braces give every slot a default MetaClass before a row is placed. This matters for ids
    // without a row, whose slots the loop never touches: with room for 10 ids and rows for 0, 1
    // and 7, slots 2 to 6, 8 and 9 would keep the default. No check here reports such a gap, so a
    // forgotten row shows up as a default record and not as a build error, and code that walks the
    // whole array has to allow for it.
    std::array<MetaClass, kClassTableSize> records{};
    // Each pass handles one row by itself and does not look at the parent's record, which is why
    // children may stand before their parents. The id picks the slot, not the position of the row:
    // a row with id 5 fills records[5] wherever it is listed. The same id also goes to the
    // constructor, so the index and the number a record was built with agree for every slot that
    // has a row.
    for (const ClassRow& row : kClassRows)
        records[static_cast<size_t>(row.id)] =
            MetaClass(row.id, row.name, row.parent, row.fieldSignature, row.elemSignature);
    // The array is local but can be returned by value without leaving dangling pointers, because
    // the names and signatures taken from the rows point to string literals and not into this
    // function's storage. The caller gets kClassTableSize records however many rows were read.
    return records;
}

}  // namespace

// Constant-initialised, so classes may register their code from static
// initialisers in any order.
constinit std::array<MetaClass, kClassTableSize> gClassRecords = BuildRecords();

}  // namespace iw
