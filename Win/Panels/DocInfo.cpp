#include "Win/Panels/DocInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Panels/InspectorPages.h"

namespace iw {

namespace docinfo_detail {
constexpr int32_t kModifyPageName = 82, kDeletePageName = 84;
// The question before a page with something on it is removed (list 20801).
constexpr int32_t kRemoveFilledPageQuestion = 4;
constexpr int32_t kKindToPosition[14] = {9, 6, 6, 1, 1, 4, 5, 0, 2, 3, 7, 8, 8, 0};
constexpr int32_t kPositionToKind[11] = {7, 4, 8, 9, 5, 6, 2, 10, 12, 0, 6};

void AppendNumber(std::string& out, double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += "0.000000";
}

Object* CurrentPageOf(DocMan* document) {
    return document ? document->GetValue("CurrentPage") : nullptr;
}
}  // namespace docinfo_detail

int32_t DocPageListPosition(int32_t kind) {
    if (kind == kPaperCustom)
        return -1;
    return kind >= 0 && kind < 14 ? docinfo_detail::kKindToPosition[kind] : 6;
}

int32_t DocPageKindOfPosition(int32_t position) {
    return position >= 0 && position <= 10 ? docinfo_detail::kPositionToKind[position] : kPaperCustom;
}

Fixed ClampPageSide(Fixed side) { return std::clamp(side, 9 * kFixedOne, 15984 * kFixedOne); }
Fixed ClampPageBleed(Fixed bleed) { return std::clamp(bleed, Fixed(0), 72 * kFixedOne); }

int32_t ResolutionFromText(std::string_view text) {
    double v = EvalSumExpression(text);
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -32767.0, 32767.0);
    return std::clamp(int32_t(std::lround(v)), kMinTargetResolution, kMaxTargetResolution);
}

std::string FormatCustomPageSize(double width, double height, std::string_view name) {
    std::string out;
    docinfo_detail::AppendNumber(out, width);
    out += ' ';
    docinfo_detail::AppendNumber(out, height);
    out += ' ';
    out.append(name);
    return out;
}

int32_t PageMasterState(DocMan* document) {
    if (!document)
        return 0;
    if (document->GetClassId() == classid::kMasterPageDocMan)
        return 1;
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page)
        return 0;
    OPtr<MList> masters(NewMList());
    document->CollectMasterPages(masters.get());
    for (int32_t i = 0; i < masters->Count(); ++i)
        if (auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(i)); master && master->FindInstanceForPage(page))
            return 2;
    return 0;
}

DocMan* DocInfo::Document() {
    DocMan* document = DocManFromManager(this);
    return document ? document : GetCurrentDocMan();
}

void DocInfo::AttachDocument() {
    DocPanel::AttachDocument();
    for (const char* key : {"Units", "DocMan", "CurrentDocMan", "CurrentPage", "PageList", "TargetResolution"})
        Subscribe(MNameIntern(key), 1, true);
    Subscribe(MNameIntern("AppIdle"), 1, false);
}

void DocInfo::ShowCurrentPage(DocMan* document) {
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page)
        return;
    shown_.kind = int32_t(GetTagInt(page, tag::kPageKind));
    shown_.width = GetTagFixed(page, tag::kPageWidth);
    shown_.height = GetTagFixed(page, tag::kPageHeight);
    shown_.bleed = GetTagFixed(page, tag::kPageBleed);
    shown_.landscape = shown_.height < shown_.width;
    shown_.customSize = shown_.kind == kPaperCustom ? GetTagObject(page, tag::kPageCustomPaper) : nullptr;
    shown_.masterState = PageMasterState(document);
    shown_.listPosition = DocPageListPosition(shown_.kind);
}

void DocInfo::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    DocMan* document = Document();
    auto* aide = ObjectCast<DocInfoAide>(PeekAide());
    const auto showPage = [&] {
        if (aide && document && document->GetValue("CurrentPage"))
            aide->ShowPage(shown_.kind, shown_.landscape, shown_.width, shown_.height, shown_.bleed,
                           shown_.customSize, shown_.masterState);
    };
    if (IsKey(key, "CurrentPage") || IsKey(key, "Units") || IsKey(key, "CurrentDocMan")) {
        if (!document)
            shown_.listPosition = 6;
        ShowCurrentPage(document);
        shown_.pageListStale = true;
        if (aide && IsKey(key, "Units"))
            aide->SetTarget(value);
        if (aide && IsKey(key, "CurrentDocMan"))
            aide->DocumentChanged(ObjectCast<DocMan>(value));
        showPage();
    } else if (IsKey(key, "TargetResolution")) {
        auto* text = ObjectCast<MString>(value);
        shown_.resolution = std::clamp<int32_t>(text ? MStringToShort(text) : 0, kMinTargetResolution,
                                                kMaxTargetResolution);
        if (aide)
            aide->SetResolution(shown_.resolution);
    } else if (IsKey(key, "DocMan")) {
        shown_.enabled = value != nullptr && document && document->AcceptsElements();
        if (aide)
            aide->Enable(shown_.enabled);
    } else if (IsKey(key, "PageList")) {
        shown_.pageListStale = true;
    } else if (IsKey(key, "AppIdle")) {
        if (shown_.pageListStale && aide)
            aide->PageListChanged();
        shown_.pageListStale = false;
    }
}

bool DocInfo::ApplyPageSetup(int32_t kind, bool landscape, Fixed width, Fixed height, Fixed bleed,
                             Object* customSize) {
    using namespace docinfo_detail;
    DocMan* document = Document();
    Object* page = CurrentPageOf(document);
    if (!document || !page)
        return false;
    MName* name = GetCommandName(kModifyPageName);
    try {
        if (kind != kPaperCallersSize && kind != kPaperCustom) {
            PaperSize(kind, landscape, &width, &height);
        } else if (landscape ? width < height : width > height) {
            std::swap(width, height);
        }
        OPtr<Object> copy(page->Clone());
        PutTagInt(copy.get(), tag::kPageKind, kind);
        PutTagFixed(copy.get(), tag::kPageWidth, ClampPageSide(width));
        PutTagFixed(copy.get(), tag::kPageHeight, ClampPageSide(height));
        PutTagFixed(copy.get(), tag::kPageBleed, ClampPageBleed(bleed));
        PutTagObject(copy.get(), tag::kPageCustomPaper, kind == kPaperCustom ? customSize : nullptr);
        // Nothing new (Enter again, a choice that gives the same page) is no
        // change and no undo step.
        if (GetTagInt(copy.get(), tag::kPageKind) == GetTagInt(page, tag::kPageKind) &&
            GetTagFixed(copy.get(), tag::kPageWidth) == GetTagFixed(page, tag::kPageWidth) &&
            GetTagFixed(copy.get(), tag::kPageHeight) == GetTagFixed(page, tag::kPageHeight) &&
            GetTagFixed(copy.get(), tag::kPageBleed) == GetTagFixed(page, tag::kPageBleed) &&
            GetTagObject(copy.get(), tag::kPageCustomPaper) == GetTagObject(page, tag::kPageCustomPaper))
            return true;
        FixedRect r = PageGetRect(copy.get());
        if (r.x0 < kPageAreaMin || r.y0 < kPageAreaMin || r.x1 > kPageAreaMax || r.y1 > kPageAreaMax)
            throw ExceptionRec(kPageOutOfRange);
        OPtr<AssocCmd> command = ModifyPageCmd(document, name, page, copy.get(), true);
        if (command)
            DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        document->SetValue("CurrentPage", page);
        return false;
    }
    return true;
}

bool DocInfo::RemoveCurrentPage(bool ask) {
    DocMan* document = Document();
    Object* page = docinfo_detail::CurrentPageOf(document);
    if (!page || document->GetClassId() == classid::kMasterPageDocMan ||
        document->GetClassId() == classid::kSymbolDocMan)
        return false;
    auto* pages = ObjectCast<MList>(document->GetValue("PageList"));
    if (!pages || pages->Count() < 2)
        return false;
    MName* name = GetCommandName(docinfo_detail::kDeletePageName);
    try {
        if (ask) {
            FixedRect bleed{};
            PageGetBleedRect(page, &bleed);
            OrderList* order = document->GetOrderList();
            OPtr<List> hits(order ? order->HitTest(bleed, false, false, false, false, true, nullptr) : nullptr);
            if (hits)
                DropMasterLayerInstances(hits.get());
            if (hits && hits->Count() > 0 && !AskYesNo(docinfo_detail::kRemoveFilledPageQuestion, nullptr, false))
                return false;
        }
        OPtr<Object> hold(page);
        OPtr<AssocCmd> command = DeletePageCmd(document, name, page, true);
        if (command)
            DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
        return false;
    }
    return true;
}

void DocInfo::ShowOnSheet(DocInfoAide* aide) {
    DocMan* document = Document();
    if (!aide || !document)
        return;
    ShowCurrentPage(document);
    auto* text = ObjectCast<MString>(document->GetValue("TargetResolution"));
    if (text)
        aide->SetResolution(MStringToShort(text));
    if (document->GetValue("CurrentPage"))
        aide->ShowPage(shown_.kind, shown_.landscape, shown_.width, shown_.height, shown_.bleed, shown_.customSize,
                       shown_.masterState);
}

void DocInfo::SetTargetResolution(int32_t dpi) {
    DocMan* document = Document();
    if (!document)
        return;
    dpi = std::clamp(dpi, kMinTargetResolution, kMaxTargetResolution);
    // The sheet applies the resolution with every page change; an unchanged
    // one is no change of the document.
    if (auto* now = ObjectCast<MString>(document->GetValue("TargetResolution")); now && MStringToShort(now) == dpi)
        return;
    try {
        OPtr<MString> text(ShortToMString(int16_t(dpi)));
        document->SetCurrent("TargetResolution", text.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, nullptr);
    }
}

DocInfo* NewDocInfo() {
    auto* panel = new DocInfo();
    try {
        panel->Init(classid::kDocInfo);
    } catch (...) {
        delete panel;
        throw;
    }
    return panel;
}

}  // namespace iw
