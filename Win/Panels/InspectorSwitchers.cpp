#include "Win/Panels/InspectorSwitchers.h"

#include <algorithm>
#include <string>

#include "Core/Command/ApplyPaint.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PanelSheets.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/InspectorRules.h"
#include "Win/Panels/PanelGroups.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(InspMgr);
IW_REGISTER_CLASS(InspMgrAide);
IW_REGISTER_CLASS(ElemSw);
IW_REGISTER_CLASS(ElemSwAide);
IW_REGISTER_CLASS(FillSw);
IW_REGISTER_CLASS(FillSwAide);
IW_REGISTER_CLASS(LineSw);
IW_REGISTER_CLASS(LineSwAide);

namespace inspector_switchers_detail {

// The pages of each switcher, in the order of their indices.
constexpr int32_t kElementPages[] = {
    classid::kBlendEd, classid::kCompPEd,  classid::kEPSEd,   classid::kGroupEd,
    classid::kPathEd,  classid::kPathTEd,  classid::kRectEd,  classid::kBoxEd,
    classid::kTFBlkEd, classid::kImageEd,  classid::kMultiEd, classid::kPrintAreaInspectorInfo};
constexpr int32_t kFillPages[] = {classid::kBasFlEd, classid::kMCFlEd,   classid::kTilFlEd, classid::kPSFlEd,
                                  classid::kTxturEd, classid::kCFillEd,  classid::kPatFlEd, classid::kLensFlEd};
constexpr int32_t kStrokePages[] = {classid::kBasLnEd, classid::kPSLnEd, classid::kBdrLnEd, classid::kPatLnEd,
                                    classid::kBrushLineEdit};

struct State {
    InspMgrAide* inspectorAide = nullptr;  // not retained
    plat::WindowId styleHost = 0;
    int32_t fillEntry = 0, strokeEntry = 0;
    bool lensWarned = false;
    LensWarningRunner lensRunner;
};
State& TheState() {
    static State state;
    return state;
}

// A page made by class id through the class registry.
DocPanel* NewPage(int32_t classId) {
    Object* made = NewObjectByClassId(classId);
    try {
        made->Init(classId);
    } catch (...) {
        delete made;
        throw;
    }
    auto* page = ObjectCast<DocPanel>(made);
    if (!page) {
        delete made;
        Raise(err::kBadData);
    }
    return page;
}

template <size_t N>
void AddPages(Switcher* switcher, const int32_t (&ids)[N]) {
    for (int32_t id : ids) {
        OPtr<DocPanel> page(NewPage(id));
        switcher->AddPageAt(page.get());
    }
}

template <class T>
T* NewSwitcherObject() {
    return NewObject<T>();
}

Object* AppValue(const char* key) {
    BlackBoard* board = GetAppBoard();
    return board ? board->Lookup(MNameIntern(key)) : nullptr;
}

int32_t PageIdOf(Object* object) {
    return object && object->IsKindOf(classid::kFileable) ? static_cast<Fileable*>(object)->GetInspectorPageId() : 0;
}

template <class Aide>
Aide* MakeSwitcherAide(VeltoManager* manager, int32_t classId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(manager);
        aide->InitAide(classId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// A tabbed panel closed with its close box takes the sheets of its aides
// with it; such an aide is let go, so that the next request for the panel
// makes a new one, which loads the sheet again.
// The pages' aides, whose windows were nested in that sheet, go too, and
// the switcher forgets its page, so that the page is shown anew. True when
// the aide was let go.
bool ReleaseDeadAide(Switcher* panel) {
    auto* aide = ObjectCast<DialogAide>(panel->PeekAide());
    if (!aide || (aide->GetSheet() && KUISheetIsLive(aide->GetSheet())))
        return false;
    panel->ReleaseAide();
    if (MList* pages = panel->GetPages())
        for (int32_t i = 0; i < pages->Count(); ++i)
            if (auto* page = ObjectCast<VeltoPanel>(pages->At(i)))
                page->ReleaseAide();
    panel->SwitchTo(static_cast<DocPanel*>(nullptr));
    return true;
}

}  // namespace inspector_switchers_detail

namespace isd = inspector_switchers_detail;

// ---- InspMgr

Object* InspMgr::Init(int32_t classId) {
    Switcher::Init(classId);
    OPtr<ElemSw> elements(NewElemSw());
    AddPageAt(elements.get());
    int32_t index = GetPrefInteger("InspectorPanel");
    const int32_t count = GetPages() ? GetPages()->Count() : 0;
    if (index < 0 || index >= count)
        index = 0;
    SwitchTo(ObjectCast<DocPanel>(GetPages()->At(index)));
    return this;
}

void InspMgr::Notify(Object* key, Object* value) {
    Switcher::Notify(key, value);
    auto* aide = ObjectCast<InspMgrAide>(PeekAide());
    if (IsKey(key, "Selection")) {
        ShowSelection(value);
    } else if (IsKey(key, "UpdateInProgress")) {
        // The aide's update hooks are empty in the aide bases.
    } else if (IsKey(key, "DocMan")) {
        if (aide)
            aide->Enable(value != nullptr);
    } else if (IsKey(key, "ModalStyle")) {
        if (aide)
            aide->Enable(value == nullptr);
    }
}

void InspMgr::AttachDocument() {
    Switcher::AttachDocument();
    Subscribe(MNameIntern("Selection"), 1, true);
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("ModalStyle"), 1, true);
    Subscribe(MNameIntern("UpdateInProgress"), 1, false);
}

void InspMgr::SwitchTo(DocPanel* page) {
    Switcher::SwitchTo(page);
    if (!page || !GetPages())
        return;
    const int32_t index = GetPages()->IndexOf(page);
    if (index >= 0)
        SetPrefByName("InspectorPanel", std::to_string(index));
}

void InspMgr::ShowSelection(Object* selection) {
    auto* aide = ObjectCast<InspMgrAide>(PeekAide());
    if (!aide)
        return;
    auto* list = selection ? ObjectCast<MList>(selection) : nullptr;
    if (!list || list->Count() == 0) {
        aide->ShowNothing();
        return;
    }
    if (Element* element = InspectedElement(list))
        aide->ShowSingle(element);
    else
        aide->ShowCount(list->Count());
}

Object* InspMgr::CreateAide() {
    return isd::MakeSwitcherAide<InspMgrAide>(this, classid::kInspMgrAide);
}

InspMgrAide::~InspMgrAide() {
    if (isd::TheState().inspectorAide == this)
        isd::TheState().inspectorAide = nullptr;
    isd::TheState().styleHost = 0;
}

VeltoAide* InspMgrAide::InitAide(int32_t classId) {
    SwitcherAide::InitAide(classId);
    isd::TheState().inspectorAide = this;
    return this;
}

InspMgrAide* InspectorAideRecord() {
    return isd::TheState().inspectorAide;
}

// ---- ElemSw

Object* ElemSw::Init(int32_t classId) {
    Switcher::Init(classId);
    isd::AddPages(this, isd::kElementPages);
    return this;
}

void ElemSw::ShowSelection(Object* selection) {
    int32_t pageId = MultiSelectionPageId(selection);
    if (pageId == 0) {
        pageId = isd::PageIdOf(InspectedElement(selection));
        if (pageId == 0)
            pageId = isd::PageIdOf(isd::AppValue("ActiveTool"));
        if (pageId == 0) {
            SwitchTo(static_cast<DocPanel*>(nullptr));
            return;
        }
    }
    SwitchTo(pageId);
}

void ElemSw::Notify(Object* key, Object* value) {
    Switcher::Notify(key, value);
    auto* aide = ObjectCast<ElemSwAide>(PeekAide());
    if (IsKey(key, "Selection")) {
        ShowSelection(value);
        if (aide)
            aide->UpdateCaption();
    } else if (IsKey(key, "ModalTextDialog")) {
        if (aide)
            aide->Enable(value == nullptr);
    } else if (IsKey(key, "DocMan")) {
        if (aide && value && !PageValue(this, "ModalTextDialog"))
            aide->Enable(true);
    }
}

void ElemSw::AttachDocument() {
    Switcher::AttachDocument();
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("Selection"), 1, true);
    Subscribe(MNameIntern("ModalTextDialog"), 1, true);
}

void ElemSw::SwitchTo(int32_t classId) {
    const bool anew = isd::ReleaseDeadAide(this);
    Switcher::SwitchTo(classId);
    if (anew)
        ShowSelection(PageValue(this, "Selection"));
}

void ElemSw::SwitchTo(DocPanel* page) {
    Switcher::SwitchTo(page);
    auto* editor = page ? ObjectCast<ElemEd>(page) : nullptr;
    if (!editor)
        return;
    Object* selection = PageValue(this, "Selection");
    int32_t pageId = MultiSelectionPageId(selection);
    Object* tool = isd::AppValue("ActiveTool");
    Object* shown = nullptr;
    if (pageId == 0 && !tool) {
        shown = InspectedElement(selection);
    } else {
        if (pageId == 0)
            pageId = isd::PageIdOf(tool);
        if (pageId == kPrintAreaPage) {
            if (DocMan* doc = DocManFromManager(this)) {
                if (MList* list = doc->GetSelection(); list && list->Count() > 0)
                    doc->SelectAllOrNone(false);
                doc->ApplyPrintArea();
            }
            if (page->IsKindOf(classid::kPrintAreaInspectorInfo)) {
                // The page shows the document's area, not an element.
                editor->SetElement(nullptr);
                return;
            }
        }
        shown = pageId == 0 ? InspectedElement(selection) : selection;
    }
    // The element pages take elements; the multiple-selection page reads
    // the selection list from the board.
    if (shown && static_cast<Fileable*>(shown)->IsElement())
        editor->SetElement(static_cast<Element*>(shown));
    else if (shown && page->IsKindOf(classid::kMultiEd))
        editor->SetElement(nullptr);
}

Object* ElemSw::CreateAide() {
    return isd::MakeSwitcherAide<ElemSwAide>(this, classid::kElemSwAide);
}

// ---- The switcher aides

InspectorSwitcherAide::~InspectorSwitcherAide() {
    KUISheet* sheet = GetSheet();
    SetSheet(nullptr);
    if (!sheet || !KUISheetIsLive(sheet))
        return;
    if (KUITabPanel* panel = sheet->GetKUITabPanel())
        panel->DeleteKUISheet(sheet);
}

Switcher* InspectorSwitcherAide::GetSwitcher() const {
    return ObjectCast<Switcher>(GetManager());
}

plat::WindowId InspectorSwitcherAide::Window() const {
    plat::WindowId w = GetDialogWindow();
    return w && plat::isWindow(w) ? w : 0;
}

bool InspectorSwitcherAide::LoadSwitcherSheet(int32_t templateId, long sheetId) {
    KUITabPanel* panel = LoadPanelSheet(templateId, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    if (!panel || !sheet)
        return false;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), sheetId);
    // The panel groups' procedure (help, options, tab drags) stays, after
    // the switcher's own.
    plat::WndProc groups = sheet->GetSheetWndProc();
    InspectorSwitcherAide* self = this;
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    if (plat::WindowId w = sheet->GetHandle()) {
        SetWindowObject(w, this);
        SetDialogWindow(w);
        OnSheetInit(w);
    }
    return true;
}

intptr_t InspectorSwitcherAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            SetWindowObject(e.window, this);
            SetDialogWindow(e.window);
            OnSheetInit(e.window);
            return 0;
        case plat::Ev::Destroy:
            if (GetDialogWindow() == e.window) {
                SetDialogWindow(0);
                SetSheet(nullptr);
                shownPageAide_ = nullptr;
            }
            return 0;
        case plat::Ev::ShowWindow:
            if (Switcher* switcher = GetSwitcher()) {
                if (e.wparam) {
                    OPtr<Switcher> hold(switcher);
                    switcher->AttachDocument();
                    SelectPageSheet();
                } else {
                    switcher->Hide();
                }
            }
            return 0;
        case plat::Ev::Command:
            return OnSheetCommand(e.code, plat::hiWord(e.wparam));
        case plat::Ev::User:
            if (e.code == kPageHelpMessage) {
                // Help goes to the current page's sheet.
                if (auto* page = ObjectCast<DialogAide>(GetPageAide()))
                    if (plat::WindowId w = page->GetDialogWindow(); w && plat::isWindow(w))
                        plat::send(w, plat::Ev::User, e.code, e.wparam, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void InspectorSwitcherAide::PageIndexHook(int16_t index) {
    SetPageIndex(index);
}

void InspectorSwitcherAide::PageAideHook(Object* aide) {
    const bool changed = aide != shownPageAide_ || !selected_;
    shownPageAide_ = aide;
    if (changed)
        SelectPageSheet();
}

void InspectorSwitcherAide::SelectPageSheet() {
    KUISheet* sheet = GetSheet();
    if (!sheet || !KUISheetIsLive(sheet))
        return;
    auto* page = shownPageAide_ && IsValidObject(shownPageAide_) ? ObjectCast<DialogAide>(shownPageAide_) : nullptr;
    KUISheet* pageSheet = page ? page->GetSheet() : nullptr;
    if (pageSheet && KUISheetIsLive(pageSheet) && sheet->GetSheetIndex(pageSheet) >= 0) {
        sheet->SelectSheet(pageSheet);
        selected_ = true;
    } else {
        sheet->SelectSheet(int32_t(-1));
        selected_ = page == nullptr;
    }
}

ElemSwAide::~ElemSwAide() {
    if (CurrentSwitcherAide(PageFamily::kElement) == this)
        SetCurrentSwitcherAide(PageFamily::kElement, nullptr);
}

VeltoAide* ElemSwAide::InitAide(int32_t classId) {
    SwitcherAide::InitAide(classId);
    SetCurrentSwitcherAide(PageFamily::kElement, this);
    LoadSwitcherSheet(kElemSwTemplate, classid::kElemSw);
    return this;
}

void ElemSwAide::Enable(bool flag) {
    (void)flag;
    UpdateCaption();
}

void ElemSwAide::UpdateCaption() {
    DocMan* doc = DocManFromManager(GetManager());
    bool locked = false;
    caption_ = SelectionCaption(doc, &locked);
    if (plat::WindowId w = Window())
        plat::setDlgItemText(w, kCaptionItem, caption_);
    ShowSelectionStatus(caption_, locked);
}

void ElemSwAide::OnSheetInit(plat::WindowId window) {
    (void)window;
    UpdateCaption();
}

intptr_t ElemSwAide::OnSheetCommand(uint32_t id, uint32_t note) {
    auto* page = ObjectCast<DialogAide>(GetPageAide());
    plat::WindowId w = page ? page->GetDialogWindow() : 0;
    if (!w || !plat::isWindow(w))
        return 0;
    plat::post(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0);
    return 1;
}

// ---- FillSw and LineSw

Object* FillSw::Init(int32_t classId) {
    Switcher::Init(classId);
    isd::AddPages(this, isd::kFillPages);
    return this;
}

Object* FillSw::CreateAide() {
    return isd::MakeSwitcherAide<FillSwAide>(this, classid::kFillSwAide);
}

Object* LineSw::Init(int32_t classId) {
    Switcher::Init(classId);
    isd::AddPages(this, isd::kStrokePages);
    return this;
}

Object* LineSw::CreateAide() {
    return isd::MakeSwitcherAide<LineSwAide>(this, classid::kLineSwAide);
}

void AttributeSwitcher::Notify(Object* key, Object* value) {
    Switcher::Notify(key, value);
    if (IsKey(key, Key())) {
        ShowAttributePage(value);
    } else if (IsKey(key, "DocMan")) {
        if (value)
            if (auto* aide = ObjectCast<DialogAide>(PeekAide()))
                aide->Enable(true);
    }
}

void AttributeSwitcher::AttachDocument() {
    Switcher::AttachDocument();
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern(Key()), 1, true);
}

void AttributeSwitcher::ShowAttributePage(Object* value) {
    auto* aide = ObjectCast<SwitcherAide>(GetAide());
    auto noPage = [&](int16_t index) {
        if (aide) {
            aide->SetPageIndex(index);
            aide->PageIndexHook(index);
            aide->SetPageAide(nullptr);
            aide->PageAideHook(nullptr);
        }
        SetCurrentPage(nullptr);
    };
    if (!value) {
        SwitchTo(static_cast<DocPanel*>(nullptr));
    } else if (value == MultiValuedMarker()) {
        noPage(-2);
    } else {
        const int32_t pageId = isd::PageIdOf(value);
        if (pageId == 0)
            noPage(-3);
        else
            SwitchTo(pageId);
    }
}

void AttributeSwitcher::SwitchTo(int32_t classId) {
    const bool anew = isd::ReleaseDeadAide(this);
    Switcher::SwitchTo(classId);
    if (anew)
        ShowAttributePage(PageValue(this, Key()));
}

void AttributeSwitcher::SwitchTo(DocPanel* page) {
    Switcher::SwitchTo(page);
    if (auto* attributePage = dynamic_cast<AttributePage*>(page)) {
        attributePage->SetAttribute(attributePage->CurrentAttribute());
    } else if (!page) {
        if (auto* aide = ObjectCast<SwitcherAide>(PeekAide())) {
            aide->SetPageIndex(-1);
            aide->PageIndexHook(-1);
        }
    }
}

void AttributeSwitcher::Apply() {
    DocMan* doc = DocManFromManager(this);
    if (!doc)
        return;
    MName* name = GetCommandName(IsStroke() ? kStrokeUndoItem : kFillUndoItem);
    try {
        if (auto* page = dynamic_cast<AttributePage*>(GetCurrentPage()))
            page->Apply();
        else if (IsStroke())
            ApplyStroke(doc, name, nullptr);
        else
            ApplyFill(doc, name, nullptr);
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, name);
    }
}

void AttributeSwitcher::ChooseType(int32_t itemData) {
    if (!IsStroke() && itemData == 8)
        WarnLensOnce();
    SwitchToIndex(itemData <= 0 ? Switcher::kNoPage : uint16_t(itemData - 1));
    Apply();
}

AttributeSwitcherAide::~AttributeSwitcherAide() {
    for (PageFamily family : {PageFamily::kFill, PageFamily::kStroke})
        if (CurrentSwitcherAide(family) == this)
            SetCurrentSwitcherAide(family, nullptr);
}

VeltoAide* AttributeSwitcherAide::InitAide(int32_t classId) {
    SwitcherAide::InitAide(classId);
    const PageFamily family = IsStroke() ? PageFamily::kStroke : PageFamily::kFill;
    SetCurrentSwitcherAide(family, this);
    const plat::WindowId host = GetStyleHostWindow();
    if (host && plat::isWindow(host)) {
        // The host window's sheet is made here, hidden: showing it attaches
        // the switcher to the document, which asks for this aide, so the
        // style dialog shows it once the aide is in place.
        auto* sheet = new KUISheet(plat::ResId(uint32_t(IsStroke() ? kLineSwHostTemplate : kFillSwHostTemplate)),
                                   static_cast<Object*>(this), host, {}, GetLanguageModule(), false);
        SetSheet(sheet);
        AttributeSwitcherAide* self = this;
        sheet->SetSheetWndProc([self](plat::Event& e) -> intptr_t {
            return IsValidObject(self) ? self->SheetEvent(e) : 0;
        });
        if (plat::WindowId w = sheet->GetHandle()) {
            SetWindowObject(w, this);
            SetDialogWindow(w);
            OnSheetInit(w);
        }
    } else {
        LoadSwitcherSheet(IsStroke() ? kLineSwTemplate : kFillSwTemplate,
                          IsStroke() ? classid::kLineSw : classid::kFillSw);
    }
    return this;
}

void AttributeSwitcherAide::Enable(bool flag) {
    if (plat::WindowId w = Window())
        EnableWindowTree(w, flag);
}

void AttributeSwitcherAide::PageIndexHook(int16_t index) {
    SetPageIndex(index);
    plat::WindowId w = Window();
    if (!w)
        return;
    int32_t& remembered = IsStroke() ? isd::TheState().strokeEntry : isd::TheState().fillEntry;
    remembered = index + 1;
    if (index < 0 && index != -1)
        SetDlgComboSel(w, kTypePopup, -1);
    else
        SelectDlgComboByData(w, kTypePopup, index + 1);
}

void AttributeSwitcherAide::OnSheetInit(plat::WindowId window) {
    FillComboWithIds(window, kTypePopup, IsStroke() ? kStrokeTypeList : kFillTypeList, true);
    const int32_t remembered = RememberedTypeEntry(IsStroke());
    if (remembered < 0)
        SetDlgComboSel(window, kTypePopup, -1);
    else
        SelectDlgComboByData(window, kTypePopup, remembered);
}

intptr_t AttributeSwitcherAide::OnSheetCommand(uint32_t id, uint32_t note) {
    auto* switcher = dynamic_cast<AttributeSwitcher*>(GetSwitcher());
    plat::WindowId w = Window();
    if (!switcher || !w)
        return 0;
    OPtr<Switcher> hold(switcher);
    if (id == kTypePopup && note == plat::CBN_SELENDOK) {
        switcher->ChooseType(int32_t(GetDlgComboItemData(w, kTypePopup)));
        return 1;
    }
    if (id == plat::IDOK) {
        switcher->Apply();
        ActivateFrameWindow();
        return 1;
    }
    return 0;
}

int32_t RememberedTypeEntry(bool stroke) {
    return stroke ? isd::TheState().strokeEntry : isd::TheState().fillEntry;
}

// ---- The lens warning

bool WarnLensOnce() {
    isd::State& state = isd::TheState();
    if (state.lensWarned || !GetPrefBool("WarnSpotColorUnderLens"))
        return false;
    state.lensWarned = true;
    bool ticked = false;
    if (state.lensRunner) {
        ticked = state.lensRunner();
    } else {
        const intptr_t result = RunDontWarnAgainDialog(kLensWarningDialog, kLensWarningBox, &ticked);
        if (result != plat::IDOK)
            ticked = false;
    }
    if (ticked)
        SetPrefByName("WarnSpotColorUnderLens", "No");
    return true;
}

void SetLensWarningRunner(LensWarningRunner runner) {
    isd::TheState().lensRunner = std::move(runner);
}

void ResetLensWarning() {
    isd::TheState().lensWarned = false;
}

void SetStyleHostWindow(plat::WindowId window) {
    isd::TheState().styleHost = window;
}

plat::WindowId GetStyleHostWindow() {
    return isd::TheState().styleHost;
}

InspMgr* NewInspMgr() { return isd::NewSwitcherObject<InspMgr>(); }
ElemSw* NewElemSw() { return isd::NewSwitcherObject<ElemSw>(); }
FillSw* NewFillSw() { return isd::NewSwitcherObject<FillSw>(); }
LineSw* NewLineSw() { return isd::NewSwitcherObject<LineSw>(); }

}  // namespace iw
