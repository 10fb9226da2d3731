#include "Win/Shell/ClipRenderings.h"
#include "Win/Shell/EditionCodePage.h"
#include "Core/Object/CharSet.h"
#include "Core/Render/CIwFont.h"
#include "Win/Shell/PluginDocuments.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Win/Shell/PrintJobUi.h"
#include "symbols/Brush.h"
#include "Win/Shell/ColorWellServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Panels/FontMgr.h"
#include "Win/Panels/TextDialogs.h"
#include "Win/Shell/TextToolbar.h"
#include "Win/Shell/PrefsSheet.h"
#include "Core/Resources/AppResources.h"
#include "Win/Shell/DXFOptionsDialog.h"
#include "Win/Shell/AssociationService.h"
#include "Win/Shell/ClipFormats.h"
#include "Win/Shell/AppServices.h"
#include "Win/View/TabletInput.h"
#include "Win/View/ToolSource.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Object/VDict.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Mutant/ModletHost.h"
#include "Win/Shell/ModletMenus.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "import/FileRecognition.h"
#include "Win/View/DocView.h"
#include "Win/Shell/DocWindowServices.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/RecentDocuments.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/LinkLocating.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/CommandIcons.h"
#include "panel-library/ToolBarMessages.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ImagePSWriter.h"
#include "Core/Paint/LensPixelFilters.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/LinkList.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PexDialogPanels.h"
#include "Win/Panels/SpellingPanel.h"
#include "Win/Panels/StyleLibraries.h"
#include "Win/Shell/LibraryFiles.h"
#include "Win/View/ViewCommands.h"
#include "Win/View/ViewDialogs.h"
#include "Win/Shell/PluginButtons.h"
#include "tools/ToolMgr.h"
#include "print/PrintDoc.h"
#include "print/PrintJobOutput.h"
#include "tools/ToolInstances.h"
#include "tools/DesktopEditorComponent.h"
#include "tools/CommandPalette.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "Win/Framework/Alerts.h"
#include "import/AllRdr.h"
#include "import/CorelRdr.h"
#include "import/ImageRdr.h"
#include "import/FormatStandIns.h"
#include "import/SWFFrameWriter.h"
#include "Win/Shell/ExportWriters.h"
#include "Win/Shell/PSDExportOptions.h"
#include "import/IPTCFormats.h"
#include "Core/Resources/AppResources.h"
#include "Win/Shell/ServiceHooks.h"
#include "Win/Shell/DocumentReport.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "Win/Shell/SymbolFileDialogs.h"
#include "text/composition/TextServices.h"
#include "Core/Command/TextCommandHooks.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/ReaderRegistry.h"
#include "text/HyphenationService.h"
#include "text/SpellingService.h"
#include "text/content/TextBlok.h"
#include "text/DBIFText.h"
#include "Core/Db/DBIF.h"
#include "import/EPSRdr.h"

namespace iw {

IW_REGISTER_CLASS(IwApp);

namespace iw_app_detail {

// Print drawing of placed images on a printer without PostScript takes
// the job's print settings: separations, the plate being printed, the
// resolution.
bool PlacedRasterPrintSettingsOf(Object* job, PlacedRasterPrintSettings* out) {
    auto* settings = ObjectCast<PrintDoc>(job);
    if (!settings)
        return false;
    out->separating = GetTagBool(settings, printtag::kSeparations);
    if (Color6* plate = settings->GetCurrentPlate())
        out->plate = plate->GetNameText();
    out->resolution = GetTagInt(settings, printtag::kResolution);
    return true;
}

// The toolbars' icon hook: a button takes its command's icon.
bool ToolbarButtonIcon(plat::WindowId button, int32_t px) {
    return ApplyCommandIcon(button, px);
}

// The application keys in declaration order.
constexpr const char* kAppKeys[] = {
    "ActiveTool", "ActiveView", "AppIdle", "AppPanels", "CurrentDocBB", "CurrentDocMan", "CurrentTextPrsntr",
    "CurrentSelection", "CurrentTool", "DefaultDocBB", "DocHasReverted", "DocList", "DocWillClose", "DocWillSave",
    "FontManager", "MenuManager", "OriginChanged", "OverrideStickyText", "Pasteboard", "PBReadTypes",
    "DragImportTypes", "DragExportTypes", "RegenPopupColorWellsFact", "PBElemWriteTypes", "PBTextWriteTypes",
    "Readers", "SelectedTool", "WeArePlacingFile", "TrackSetup", "Writers", "XformCenter", "XformMove",
    "XformReflect", "XformRotate", "XformScale", "XformSkew", "XformCopies", "ModalTextDialog",
    "DoingCopyPasteSpecial", "CopySpecialColorConversion", "CopySpecialPhotoshop4", "ObjectPicked",
    "TextSessionStart", "TextSessionEnd", "PBPrefWriteFormat", "PBPrefReadFormat"};

// Keys holding a new empty list of names.
constexpr const char* kNameListKeys[] = {"PBReadTypes",      "DragImportTypes",   "DragExportTypes",
                                         "PBElemWriteTypes", "PBTextWriteTypes",  "PBPrefWriteFormat",
                                         "PBPrefReadFormat"};

// The shared names other than the application keys.
constexpr const char* kOtherNames[] = {
    "ActiveTextView", "Arrowheads", "FillProc", "StrokeProc", "DashPatterns", "DocAlterStatus", "LayerChanged",
    "LayerList", "SelectedLayers", "Selection", "WindowList", "MultiValued", "DataPasteSource", "DataTypeEPS",
    "DataTypeDCS", "DataTypePhotoshop3", "DataTypePhotoshop4RGB", "DataTypeQuarkEPS", "DataTypeIllustrator7",
    "DataTypeIllustrator5", "DataTypeIllustrator3", "DataTypeIllustrator88", "DataTypeIllustrator11",
    "DataTypeTIFF", "DataTypeAICB", "DataTypeUnknown", "DataTypeRTF", "DataTypeScitexRTF", "DataTypeASCII",
    "DataTypeInkwright5", "DataTypeInkwright7", "DataTypeKVX3", "DataTypeKVX4", "DataTypeIPTC",
    "DataTypeIPTCTemplate", "DataTypeLRG", "DataTypePNG", "DataTypePhotoshop5"};

constexpr size_t kReserveBytes = 65536;

struct AppState : RuntimeState {
    OPtr<IwApp> app;
    ErrorReportHook errorReport = nullptr;
    QuitQuestionHook quitQuestion = nullptr;
    CloseDocumentHook closeDocument = nullptr;
    ~AppState() override {
        if (app)
            app->DetachAide();  // the program ends its aide itself
    }
};

AppState& State() {
    return Runtime::Get().State<AppState>();
}

void ReportError(int32_t code, int32_t context, const MString* argument) {
    if (ErrorReportHook hook = State().errorReport)
        hook(code, context, argument);
}

// The panels whose stored placements every start forgets: align,
// transform, spelling and find text.
constexpr int32_t kResetPlacementPanels[] = {24, 453, 378, 370};

// Every registered window drawn again (after the preferences file changed
// what they show).
void RedrawRegisteredWindows() {
    MList* list = GetWindowList();
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* window = dynamic_cast<MWindow*>(list->At(i)))
            if (plat::isWindow(window->GetHWND()))
                plat::invalidate(window->GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
}

// The message of list 20103 item 8, queued as a whole message (error 53).
void ReportDamagedPrefsFile() {
    OPtr<MString> text = NewMString(LoadListString(kPrefsFileList, kDamagedPrefsItem));
    PostError(kWholeMessageItem - 1, 0, text.get());
}

// The preferences step of the aide: the locale overrides, the panels'
// placements, the country, then the preferences file, whose values win, and
// the double-byte editions' settings.
void ApplyLocaleDefaults() {
    const int32_t country = GetUserCountryCode();
    ApplyLocalePrefs(country);
    for (int32_t panel : kResetPlacementPanels)
        WriteWindowPlacementPref(panel, plat::Rect{}, false, false, kPlacementRect);
    // A damaged file leaves the defaults in place; the user is told once
    // the program runs.
    if (!LoadPrefsFile())
        ReportDamagedPrefsFile();
    // The colour settings are read again now that the file's values are in
    // (a conversion before this point saw only the defaults).
    CmLoadSettings();
    RedrawRegisteredWindows();
    if (GetLanguageMode() != 0)
        SetPrefByName("DoSmartQuotes", "No");
}

// The readers of the data types of the list, in this order: the bitmap
// types get the one bitmap reader, the DXF type the DXF reader, the
// enhanced metafile and Micrografx types their readers; the formats whose
// filters are not part of the program yet (plain metafiles, CGM) get
// readers registered in their places that recognise nothing.
constexpr int32_t kDataTypeDXFItem = 8;  // "DataTypeDXF": the DXF reader
constexpr int32_t kDataTypeMicrografxItem = 6;  // the Micrografx reader
constexpr int32_t kDataTypeCorelDRAWItem = 19;   // the CorelDRAW reader
constexpr int32_t kPlainReaderItems[] = {11, 12, kDataTypeEMF, kDataTypeWMF, kDataTypeBitmap, kDataTypeDIB,
                                         kDataTypeDXFItem, kDataTypeMicrografxItem};

constexpr int32_t kPdfTypeItem = 9;  // files: the PDF item of the data-type list

// The key of a data-type list item, or of a fixed name.
MName* TypeKey(int32_t item) {
    return DataTypeItem(item);
}

// Fills the name list under the key and appends each entry to the second
// list as well.
void FillTypeList(IwApp* app, const char* key, const char* alsoKey, const std::vector<MName*>& types) {
    auto* list = dynamic_cast<MList*>(app->GetValue(AppKey(key)));
    auto* also = dynamic_cast<MList*>(app->GetValue(AppKey(alsoKey)));
    for (MName* type : types) {
        if (!type)
            continue;
        if (list)
            list->Append(type);
        if (also)
            also->Append(type);
    }
}

// The clipboard read types after the native ones, in their order.
std::vector<MName*> SharedClipTypes() {
    return {TypeKey(kDataTypeEPSDocument), AppKey("DataTypeEPS"), AppKey("DataTypeRTF"), TypeKey(kDataTypeEMF),
            AppKey("DataTypeASCII"), TypeKey(kDataTypeWMF), TypeKey(kDataTypeBitmap), TypeKey(kDataTypeDIB),
            TypeKey(16), TypeKey(kDataTypeAnyContent), TypeKey(kDataTypeProvisional)};
}

void RegisterBuiltInReaders(IwApp* app) {
    OPtr<Reader> bitmaps = NewObject<BMPRdr>();
    for (int32_t item : kPlainReaderItems) {
        MName* key = TypeKey(item);
        if (!key)
            continue;
        if (item == kDataTypeBitmap || item == kDataTypeDIB)
            RegisterReader(classid::kReader, key, bitmaps.get());
        else if (item == kDataTypeDXFItem)
            RegisterReader(classid::kReader, key, NewObject<PCDXFRdr>());
        else if (item == kDataTypeEMF)
            RegisterReader(classid::kReader, key, NewObject<EMFRdr>());
        else if (item == kDataTypeMicrografxItem)
            RegisterReader(classid::kReader, key, NewMGXRdr());
        else
            RegisterReader(classid::kReader, key, NewObject<PlainReader>());
    }
    if (MName* corel = TypeKey(kDataTypeCorelDRAWItem))
        RegisterReader(classid::kReader, corel, NewCorelRdr());
    // One catch-all reader finds the reader of a file chosen under "all
    // files" or opened by its path.
    {
        OPtr<AllRdr> any = NewAllRdr();
        for (int32_t item : {kDataTypeAnyContent, kDataTypeProvisional})
            if (MName* key = TypeKey(item))
                RegisterReader(classid::kReader, key, any.get());
    }
    if (MList* eps = ReadersFor(AppKey("DataTypeEPS")); eps && eps->Count() > 0)
        if (auto* last = dynamic_cast<Reader*>(eps->At(eps->Count() - 1)))
            RegisterReader(classid::kReader, AppKey("DataTypeIllustrator3"), last);
    std::vector<MName*> types = {AppKey("DataTypeIPTC"), AppKey("DataTypeKVX4"), AppKey("DataTypeKVX3"),
                                 AppKey("DataTypeLRG"), AppKey("DataTypePNG")};
    for (MName* type : SharedClipTypes())
        types.push_back(type);
    FillTypeList(app, "PBReadTypes", "DragImportTypes", types);
    BuildClipFormatOrder(false);
}

void RegisterBuiltInWriters(IwApp* app) {
    // Writers of later formats register under these keys; the Illustrator 3
    // key keeps no writer of its own.
    if (MList* ai3 = WritersFor(AppKey("DataTypeIllustrator3")); ai3 && ai3->Count() > 0)
        if (auto* first = dynamic_cast<Writer*>(ai3->At(0)); first && TypeKey(15))
            RegisterWriter(classid::kWriter, TypeKey(15), first);
    RegisteredWriters()->Remove(AppKey("DataTypeIllustrator3"));
    // files: the aide's writers, registered by class in their formats'
    // places (their code comes with the formats; until then they refuse to
    // write); the PDF placeholder only when "EnablePDFWriter" is on.
    RegisterMetafileWriter();
    RegisterWriter(classid::kWMFWrt, TypeKey(kDataTypeWMF), NewObject<WMFWrt>());
    RegisterWriter(classid::kScitexRTFWriter, AppKey("DataTypeScitexRTF"), NewObject<ScitexRTFWriter>());
    // The test movie window's exports, until the SWF export plug-in brings
    // its own writer.
    RegisterLeastSWFWriter();
    {
        OPtr<Writer> preview = NewObject<MSEPSWrt>();
        RegisterWriter(classid::kMSEPSWrt, TypeKey(kDataTypeEPSDocument), preview.get());
        RegisterWriter(classid::kMSEPSWrt, AppKey("DataTypeQuarkEPS"), preview.get());
        RegisterWriter(classid::kWriter, AppKey("DataTypePhotoshop4RGB"), preview.get());
    }
    if (GetPrefBool("EnablePDFWriter"))
        RegisterWriter(classid::kPDFWrt, TypeKey(kPdfTypeItem), NewObject<PDFWrt>());
    // files: end
    std::vector<MName*> types = {AppKey("DataTypeIPTC"), AppKey("DataTypeKVX4"), AppKey("DataTypeKVX3"),
                                 AppKey("DataTypeLRG")};
    for (MName* type : SharedClipTypes())
        types.push_back(type);
    // Copies go out as PNG too (drawn by the clipboard while no PNG writer
    // is built).
    types.push_back(AppKey("DataTypePNG"));
    FillTypeList(app, "PBElemWriteTypes", "DragExportTypes", types);
    BuildClipFormatOrder(true);
}

constexpr int32_t kVobReadClass = 249;

// The application as AppShell.h offers it to the code below the shell.
VeltoApp* PeekAppManager() {
    return PeekIwApp();
}

VeltoPanel* ShowApplicationPanel(int32_t panelId, bool show, bool activate, bool reuse) {
    IwApp* app = PeekIwApp();
    return app ? app->ShowPanel(panelId, show, activate, reuse) : nullptr;
}

void RunApplicationIdle() {
    if (IwApp* app = PeekIwApp())
        app->Idle();
}

// The filers' progress callbacks: the busy indicator stays disabled while
// a document is read or written, the abort poll runs for every object
// substituted (the filer ignores its answer), and the indicator goes down
// at the end, also after a failure.
void FilerBegins(Filer*) {
    SetBusyFlag(false);
}
bool FilerStep(int32_t, int32_t) {
    return PollAbortShowBusy();
}
void FilerEnds() {
    SetBusyFlag(true);
    StopBusyIndicator();
}

// What the document container and the path library need of the running
// program: the double-byte edition code of the language resources (string
// list 9999 item 1) with its code page, the shared Flate encoder of the newest generations
// (made once at level 9; each save sets it to the document's level), the
// filers' progress callbacks and the path library's user-abort check.
void InstallContainerServices() {
    std::string edition;
    try {
        edition = LoadLanguageListString(9999, 1);
    } catch (const ExceptionRec&) {
        // no language library: no edition, the single-byte tables
    }
    ReadEditionCode(edition);
    // A double-byte edition's texts cross the platform layer in its code page.
    ApplyEditionCodePage();
    // Fonts listed before the edition was known: the families that cover
    // the East-Asian edition's script take its character set, and the
    // default font is chosen again among them.
    if (IsDoubleByteMode())
        RefreshFonts();
    CreateSharedFlateEncoder();
    SetFilerProgressCallbacks(&FilerBegins, &FilerStep, &FilerEnds);
    PHandleSetAbortProc(&ForwardUserAbortCheck);
}

void RefreshApplicationToolCursor() {
    if (IwApp* app = PeekIwApp())
        app->RefreshToolCursor();
}

void ChooseApplicationActiveTool(Object* tool) {
    if (IwApp* app = PeekIwApp())
        app->ChooseActiveTool(tool);
}

// One modal error alert with the text (the alert has no title of its own).
void ShowCdrErrorBox(const std::string& text, const std::string&) {
    ShowAlertDialog(text, kAlertError, 0);
}

}  // namespace iw_app_detail

int32_t IwApp::InternAppKeys() {
    int32_t count = 0;
    for (const char* name : iw_app_detail::kAppKeys) {
        if (std::string_view(name) == "TrackSetup")
            continue;  // the tools intern it with their tracking names
        MNameIntern(name);
        ++count;
    }
    for (const char* name : iw_app_detail::kOtherNames) {
        MNameIntern(name);
        ++count;
    }
    iw::InternAppKeys();
    return count;
}

MName* AppKey(std::string_view name) {
    return MNameIntern(name);
}

// --- Creation

IwApp* GetIwApp() {
    iw_app_detail::AppState& state = iw_app_detail::State();
    if (!state.app) {
        OPtr<IwApp> app = NewObject<IwApp>();
        state.app = app;
        AppObjectHooks hooks;
        hooks.peek = &iw_app_detail::PeekAppManager;
        hooks.showPanel = &iw_app_detail::ShowApplicationPanel;
        hooks.idle = &iw_app_detail::RunApplicationIdle;
        hooks.refreshToolCursor = &iw_app_detail::RefreshApplicationToolCursor;
        hooks.chooseActiveTool = &iw_app_detail::ChooseApplicationActiveTool;
        SetAppObjectHooks(hooks);
    }
    return state.app.get();
}

IwApp* PeekIwApp() {
    auto* state = Runtime::Get().StateIfPresent<iw_app_detail::AppState>();
    return state ? state->app.get() : nullptr;
}

void ReleaseIwApp() {
    auto* state = Runtime::Get().StateIfPresent<iw_app_detail::AppState>();
    if (!state || !state->app)
        return;
    // The plug-ins stop before the application goes.
    ForgetTranslatorWriters();
    StopModletHost(true);
    SetShippedModletFolder("");
    ShutDownPexDialogs();
    // The application gives back its reference to the aide; the program
    // still holds its own (the frame window's) and ends the aide itself.
    state->app->ReleaseAide();
    state->app.reset();
}

IwApp::~IwApp() {
    // The document boards hold the application board as their parent: the
    // application lets go of them first so that the chain can end.
    if (BlackBoard* board = GetBoard()) {
        board->Declare(AppKey("DefaultDocBB"), nullptr);
        board->Declare(AppKey("CurrentDocBB"), nullptr);
        board->Declare(AppKey("DocList"), nullptr);
        // The readers, writers and the menu manager are managers on this
        // board.
        board->Declare(AppKey("Readers"), nullptr);
        board->Declare(AppKey("Writers"), nullptr);
        for (const char* key : {"ActiveTool", "CurrentTool", "SelectedTool", "AppPanels", "MenuManager",
                                "FontManager"})
            board->Declare(AppKey(key), nullptr);
    }
    if (reserve_)
        std::free(reserve_);
    SetLocaleDefaultsHook(nullptr);
    SetDefaultsRestoredHook(nullptr);
    SetSmartQuoteTypeHook(nullptr);
}

Object* IwApp::Init(int32_t classId) {
    VeltoApp::Init(classId);
    BlackBoard* board = GetBoard();
    OPtr<MList> docList = NewMList(classid::kBlackBoard);
    // The preferences board becomes the parent of the application board.
    board->SetParent(GetPrefsBoard());
    for (const char* name : iw_app_detail::kAppKeys)
        board->Declare(AppKey(name), nullptr);
    board->Declare(AppKey("DocList"), docList.get());
    for (const char* name : iw_app_detail::kNameListKeys) {
        OPtr<MList> names = NewMList(classid::kMName);
        board->Declare(AppKey(name), names.get());
    }
    board->Declare(AppKey("Readers"), RegisteredReaders());
    board->Declare(AppKey("Writers"), RegisteredWriters());
    OPtr<MList> panels = NewMList(classid::kVeltoPanel);
    SetValue(AppKey("AppPanels"), panels.get());
    // The default document board: the document keys come with the document
    // model; until then it is an empty board under the application board.
    OPtr<BlackBoard> docBoard = NewBlackBoard();
    docBoard->SetParent(board);
    // The view's zoom key is a document key a plug-in may ask to hear
    // before any document is open.
    docBoard->Declare(AppKey("LastDocViewScale"), nullptr);
    SetValue(AppKey("DefaultDocBB"), docBoard.get());
    SetValue(AppKey("CurrentDocBB"), docBoard.get());
    return this;
}

Object* IwApp::CreateAide() {
    // The program makes its aide with the frame window before the
    // application; an application made without one has no aide.
    Object* aide = GetCurrentAide();
    return dynamic_cast<IwAppAide*>(aide);
}

void IwApp::OnSelector8(Object* key, Object* value) {
    if (key == AppKey("SelectedTool") && value)
        SetTool(value);
}


// --- Start-up

void IwApp::StartUp() {
    try {
        if (!reserve_)
            reserve_ = std::malloc(iw_app_detail::kReserveBytes);
        // The panel library before any panel: the language module's
        // templates and icons, the frame the panels float over and snap
        // into, and the variable of the active modeless window.
        {
            const plat::Module* language = GetLanguageModule();
            auto* aide = dynamic_cast<MApp*>(GetCurrentAide());
            KUIInitialize(language, aide ? aide->GetFrameWindow() : 0, ActiveModelessSlot(), language);
        }
        // Toolbar buttons show their command's icon from the icon theme
        // (their text when none is found).
        StartCommandIcons();
        SetToolbarButtonIconHook(&iw_app_detail::ToolbarButtonIcon);
        iw_app_detail::InstallContainerServices();
        SetLocaleDefaultsHook(&iw_app_detail::ApplyLocaleDefaults);
        // Restored defaults bring the colour management settings with them.
        SetDefaultsRestoredHook(&ApplyColorManagementPrefs);
        // The typing code's quote table follows "SmartQuoteType".
        SetSmartQuoteTypeHook(&SetQuoteStyle);
        // The CorelDRAW reader's error box.
        SetCdrErrorBoxHook(&iw_app_detail::ShowCdrErrorBox);
        // The styles panel's library file dialogs.
        SetStyleLibraryChoosers({[] {
                                     std::string path;
                                     if (OPtr<IWFile> file = ImportStyleLibraryFile())
                                         file->GetPath(path);
                                     return path;
                                 },
                                 [] { return OPtr<MFile>(ExportStyleLibraryFile().get()); }});
        // Placed images draw within the memory budget the preferences give,
        // their pixels through the lens effects and colour management.
        InstallImageMemorySettings();
        InitImageLibrary();
        InstallImagePSOutput();
        SetPlacedRasterPrintSettingsHook(&iw_app_detail::PlacedRasterPrintSettingsOf);
        RegisterPrefs();
        ClampPrefs();
        // The installed hyphenation dictionaries and the language the
        // preferences name; composed text hyphenates from here on.
        InitHyphenation();
        // The spelling panel's editor of the user dictionary and its way to
        // the spelling page of the preferences.
        SetUserDictionaryEditor(&RunUserDictionaryEditor);
        SetSpellingOptionsOpener([] { ShowPreferencesSheet(6); });
        InitRecentDocuments();
        // The data types first: readers, writers and the file dialogs name
        // their formats by them.
        NewDataTypeRegistry();
        RegisterKnownDataTypes();
        RegisterReaders();
        RegisterWriters();
        // Channels read and write their documents through the registry.
        InstallChannelReaders();
        // Document windows show their documents through document views.
        InstallDocumentViews();
        // Documents open their windows (sub-documents their edit windows).
        InstallDocumentWindows();
        InstallDocWindowServices();  // shell: the document window's services
        InstallColorWellServices();  // shell: the colour wells' eyedropper, panels and mixer
        InstallToolServices();  // tools: the tool commands' tools, page tool keys, ruler drags
        InstallDesktopEditorComponent();  // tools: launch and edit through the desktop's editors
        InstallDesktopAssociationService();  // shell: the preferences' external editors among the desktop's programs
        InstallPrinterJobOutput();  // print: print jobs go to the document's printer
        InstallMetafileExport();  // print: the metafile export writes through the shell's renderer
        InstallPSDExportOptions();  // import: the Photoshop writer's options dialog
        InstallPrintJobUi();  // shell: the print job's dialogs, alerts and status text
        SetPalettePluginButtonMaker(&ClonePluginButton);  // the commands page's plug-in buttons, as on toolbars
        {
            // The document view's keys it does not handle: the tool shortcuts.
            ViewToolHooks viewHooks = GetViewToolHooks();
            viewHooks.handleToolKey = [](int32_t key) {
                if (IwApp* app = PeekIwApp())
                    app->HandleToolKey(key);
            };
            SetViewToolHooks(viewHooks);
        }
        InstallMagnificationCheck();
        LoadTablet();  // the pen tablet's pressure axis, when plat reports a tablet
        // The toolbox's first icon update opens the tablet's context (it does
        // nothing without a tablet, and once only).
        SetToolboxFirstUpdateHook(&OpenTabletContext);
        // The toolbox's tooltips name each tool's key.
        SetToolboxKeyHook(&ToolKeyForPosition);
        // menus: the rasterize command's runner and the links dialog's view.
        InstallRasterizeRunner();
        InstallLinkViewHooks();
        InstallLinkLocating();  // the link check after reading: the Locate dialog
        // panels: the document dialogs the view's commands open.
        InstallDocumentDialogs();
        InstallTabDialog();  // the text ruler's double click: the tab dialog
        InstallSymbolFileDialogs();  // Modify > Symbol: import and export of symbol files
        InstallDocumentReport();     // File > Document Report: the options, then the viewer
        InstallFileOptionDialogs();  // bitmap export options, the missing-profiles list
        InstallBrushHooks();  // symbols: brush artwork of brush strokes, and its cache
        InstallSymbolEditing();  // commands: symbol editing documents and their commits
        // The panel groups' table, from the stored layout: the inspector and
        // the other tabbed panels find their group in it.
        LoadPanelGroups();
        InstallShellServiceHooks();
        // commands: the fonts, selected-range bounds, attributes and effects of texts
        InstallTextCommandHooks();
        InstallTextServices();  // text: editing operations and the inline graphics symbols follow
        InstallDBIFTextServices();  // text: block links and tab tables of the document-building interface
        // The envelope presets are read once, before any toolbar or menu
        // shows them: Envelope > Create works from the current preset, and
        // a preset saved later rewrites the whole file, so a list that was
        // never read would drop the presets of earlier sessions.
        LoadEnvelopePresets();
        for (const char* key : {"SnapToGridSound", "SnapToHGuideSound", "SnapToVGuideSound", "SnapToPointSound",
                                "SnapToObjectGuideSound", "SelectedTool"})
            Subscribe(AppKey(key), 8, true);
        Object* pointer = SharedPointerTool();
        SetValue(AppKey("ActiveTool"), pointer);
        SetValue(AppKey("CurrentTool"), pointer);
        SetValue(AppKey("SelectedTool"), pointer);
        SetBool(AppKey("OverrideStickyText"), true);
        // The toolbox: the tools in toolbox order, "ActiveTool" the pointer.
        CreateToolMgr();
        InstallToolMgrServices();
        OPtr<MenuMgr> menus = NewMenuMgr();
        SetValue(AppKey("MenuManager"), menus.get());
        menus->Show();
        // The font manager: the Font, Style and Size menus and the font
        // controls follow the current text.
        OPtr<FontMgr> fonts(InstallFontManager());
        SetValue(AppKey("FontManager"), fonts.get());
        fonts->Show();
        SetBool(AppKey("RegenPopupColorWellsFact"), false);
        SetFixedPair(AppKey("XformCenter"), 0, 0);
        // The move page's distances of the last run.
        if (MString* move = GetPrefValue("XformMove")) {
            OPtr<MString> kept(move);
            SetValue(AppKey("XformMove"), kept.get());
        } else {
            SetFixedPair(AppKey("XformMove"), 0, 0);
        }
        SetFixed(AppKey("XformReflect"), 0);
        SetFixed(AppKey("XformRotate"), 0);
        SetFixedPair(AppKey("XformScale"), 0x10000, 0x10000);
        SetFixedPair(AppKey("XformSkew"), 0, 0);
        OPtr<MString> copies = NewMString("0");
        SetValue(AppKey("XformCopies"), copies.get());
        SetBool(AppKey("WeArePlacingFile"), false);
        SetBool(AppKey("DoingCopyPasteSpecial"), false);
        SetFixed(AppKey("CopySpecialColorConversion"), 0);
        SetBool(AppKey("CopySpecialPhotoshop4"), false);
        // Plug-ins: after the readers, writers and menus are in place.
        InstallPexDialogs();  // panels: the plug-in dialog layer, its colour well and the colour panels' pass
        InstallModletShell();
        InstallPluginDocumentServices();  // shell: documents that plug-ins open, show, close and save
        InstallWriterFeederRenderer();  // shell: exports to format translators render through RenderToDIB
        PrepareModletHost();
        SetShippedModletFolder((plat::folder(plat::Folder::Program) / "Xtras").native());  // the translators that ship
        StartModletHost(kModletStartFull);
        // Format translators: a reader and a writer for each, in the
        // application's lists.
        RegisterTranslatorReadersWriters();
        NotifyModletStartup();
    } catch (const ExceptionRec& e) {
        iw_app_detail::ReportError(e.code(), kStartUpErrorContext, nullptr);
        throw;
    }
}

namespace {
// The placed-EPS bounds of the document-building interface: the EPS
// reader's bounding-box scan.
bool ScanPlacedEpsBounds(const uint8_t* bytes, size_t count, FixedRect* box) {
    return bytes && ScanEpsBoundingBox(std::string(reinterpret_cast<const char*>(bytes), count), box);
}
}  // namespace

void IwApp::RegisterReaders() {
    SetDBIFEpsBoundsHook(&ScanPlacedEpsBounds);
    InstallDXFOptionsDialog();
    auto reg = [](const char* type, Reader* reader) { RegisterReader(classid::kReader, AppKey(type), reader); };
    OPtr<Reader> iptc = NewObject<IPTCReader>();
    reg("DataTypeIPTC", iptc.get());
    reg("DataTypeIPTCTemplate", iptc.get());
    OPtr<Reader> native = NewKVX2Rdr();
    for (const char* type : {"DataTypeKVX4", "DataTypeKVX3", "DataTypeInkwright5", "DataTypeInkwright7"})
        reg(type, native.get());
    {
        OPtr<PCDXFRdr> dxfAsText = NewObject<PCDXFRdr>();
        dxfAsText->SetOfferedInDialogs(false);
        reg("DataTypeASCII", dxfAsText.get());
    }
    reg("DataTypeASCII", NewObject<ASCIIRdr>());
    OPtr<Reader> ai = NewObject<AIRdr>();
    reg("DataTypeEPS", ai.get());
    reg("DataTypeEPS", NewObject<VEPSRdr>());
    reg("DataTypeEPS", NewObject<EPSRdr>());
    reg("DataTypeRTF", NewObject<RTFRdr>());
    reg("DataTypeTIFF", NewObject<TIFFRdr>());
    reg("DataTypeAICB", ai.get());
    reg("DataTypeLRG", NewObject<LRGRdr>());
    reg("DataTypePNG", NewObject<PNGRdr>());
    iw_app_detail::RegisterBuiltInReaders(this);
}

void IwApp::RegisterWriters() {
    auto reg = [](const char* type, Writer* writer) { RegisterWriter(classid::kWriter, AppKey(type), writer); };
    OPtr<Writer> iptc = NewObject<IPTCWriter>();
    reg("DataTypeIPTC", iptc.get());
    reg("DataTypeIPTCTemplate", iptc.get());
    reg("DataTypeKVX4", NewKVX4Wrt());
    reg("DataTypeKVX3", NewKVX3Wrt());
    reg("DataTypeInkwright7", NewKVX2Wrt());
    reg("DataTypeInkwright5", NewKVX1Wrt());
    reg("DataTypeEPS", NewObject<EPSWrt>());
    reg("DataTypeDCS", NewObject<DCSWrt>());
    reg("DataTypeRTF", NewObject<RTFWrt>());
    RegisterIllustratorAndTextWriters();
    reg("DataTypePhotoshop5", NewObject<PSDWrt>());
    iw_app_detail::RegisterBuiltInWriters(this);
}

// --- Quitting

bool IwApp::CanQuit(bool strict) {
    bool anyModified = false;
    for (DocMan* doc : OpenDocuments())
        anyModified = anyModified || doc->IsModified();
    bool keep = false, skip = false;
    if (anyModified) {
        int32_t answer = 3;
        if (!GetBool(AppKey("AlwaysReviewDocuments"))) {
            QuitQuestionHook ask = iw_app_detail::State().quitQuestion;
            answer = ask ? ask() : 3;
        }
        if (answer == 1) {
            keep = false, skip = false;
        } else if (answer == 3) {
            keep = true, skip = true;
        } else {
            return false;
        }
    }
    if (!CloseAllDocuments(keep, skip, strict))
        return false;
    SaveApplicationPreferences();
    return true;
}

bool IwApp::CloseAllDocuments(bool keepChanges, bool skipSaving, bool strict) {
    // A copy: closing a document takes it out of the list.
    const std::vector<DocMan*> docs = OpenDocuments();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
        DocMan* doc = *it;
        if (!keepChanges)
            doc->SetModified(false);
        else if (!skipSaving && !doc->Save())
            return false;
        CloseDocumentHook close = iw_app_detail::State().closeDocument;
        if (close) {
            if (!close(doc, strict))
                return false;
        } else {
            NoteDocumentClosed(doc);
        }
    }
    return true;
}

// --- Idle and pending errors

void IwApp::Idle() {
    const int32_t count = PendingErrorCount();
    std::vector<PendingError> errors;
    for (int32_t i = 0; i < count; ++i) {
        PendingError e = PendingErrorAt(i);
        RetainObj(e.context);
        errors.push_back(e);
    }
    ClearPendingErrors();
    for (const PendingError& e : errors) {
        try {
            iw_app_detail::ReportError(e.code, e.word, dynamic_cast<MString*>(e.context));
        } catch (...) {
            ReleaseObj(e.context);
            throw;
        }
        ReleaseObj(e.context);
    }
    Broadcast(AppKey("AppIdle"), nullptr);
}

void QueuePendingError(int32_t code, int32_t detail, Object* object) {
    PostError(code, detail, object);
}

// --- Registry

Object* FindComponentReader(MName* dataType, bool allFiles) {
    MList* readers = ReadersFor(dataType);
    for (int32_t i = readers ? readers->Count() - 1 : -1; i >= 0; --i)
        if (Object* reader = readers->At(i)) {
            const int32_t id = reader->GetClassId();
            if (id == iw_app_detail::kVobReadClass || (allFiles && id == classid::kAllRdr))
                return reader;
        }
    return nullptr;
}

MList* ReadersFor(MName* dataType) {
    return dynamic_cast<MList*>(RegisteredReaders()->Lookup(dataType));
}

MList* WritersFor(MName* dataType) {
    return dynamic_cast<MList*>(RegisteredWriters()->Lookup(dataType));
}

bool HasReadersFor(MName* dataType) {
    MList* list = ReadersFor(dataType);
    return list && list->Count() > 0;
}

bool HasWritersFor(MName* dataType) {
    MList* list = WritersFor(dataType);
    return list && list->Count() > 0;
}

void SetErrorReportHook(ErrorReportHook hook) {
    iw_app_detail::State().errorReport = hook;
}

void SetQuitQuestionHook(QuitQuestionHook hook) {
    iw_app_detail::State().quitQuestion = hook;
}

void SetCloseDocumentHook(CloseDocumentHook hook) {
    iw_app_detail::State().closeDocument = hook;
}

}  // namespace iw
