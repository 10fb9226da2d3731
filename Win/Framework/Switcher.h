#pragma once
// Switcher: the panel that owns a set of inspector pages (each a panel with
// its own aide; a page may itself be a switcher) and shows one of them at a
// time. SwitcherAide, its window side, learns which page is current so that
// it can show that page's dialog in its own area.
//
// Switching attaches the new page to the document before the old page is
// hidden, so the panel never shows an empty area.

#include <cstdint>

#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class MList;
class SwitcherAide;

class Switcher : public DocPanel {
    IW_OBJECT_CLASS(Switcher, classid::kSwitcher)
public:
    // SwitchToIndex with this bit: no page.
    static constexpr uint16_t kNoPage = 0x8000;

    Switcher() = default;
    // Every page releases its aide; the current page and the list go.
    ~Switcher() override;

    // The panel's initialisation, then a new empty page list.
    Object* Init(int32_t classId) override;
    // The panel's own attaching, then the current page's.
    void AttachDocument() override;
    // The current page hides first, then the panel.
    void Hide() override;
    // Nothing when the switcher itself is of that class. Otherwise the first
    // page that is of that class, or a switcher holding a page of that class
    // at any depth, is asked to switch to the class itself (so nested
    // switchers follow) and becomes the current page. A class no page has
    // leaves the current page.
    void SwitchTo(int32_t classId) override;
    // Makes the switcher's aide, then the pages' from the last to the first;
    // answers the switcher's.
    Object* GetPanelAide() override;
    Object* CreateAide() override;
    int32_t GetAideClassId() override { return classid::kSwitcherAide; }

    virtual void AddPageAt(DocPanel* page) { AppendPage(page); }
    // Appends the page (retained); null is ignored.
    virtual void AppendPage(DocPanel* page);
    // Makes the page (or none) current: nothing for the current page;
    // otherwise the aide's hooks hear the page's index (-1 when not a page
    // of this switcher) and its aide (null for none), the new page attaches
    // to the document, becomes current, and only then the old page hides.
    virtual void SwitchTo(DocPanel* page);
    // The page at the index, or none when bit 0x8000 is set (an index past
    // the list counts as none too).
    void SwitchToIndex(uint16_t index);
    // Replaces the current page (retained) without attaching or hiding.
    void SetCurrentPage(DocPanel* page);

    MList* GetPages() const { return pages_; }
    DocPanel* GetCurrentPage() const { return current_; }
    // Whether the page, or one of the switchers among the pages at any depth,
    // is of the class.
    bool HoldsClass(int32_t classId) const;

private:
    MList* pages_ = nullptr;      // retained; element class VeltoPanel
    DocPanel* current_ = nullptr; // retained
};

class SwitcherAide : public DialogAide {
    IW_OBJECT_CLASS(SwitcherAide, classid::kSwitcherAide)
public:
    SwitcherAide() = default;
    ~SwitcherAide() override;

    virtual Object* GetPageAide() const { return pageAide_; }
    virtual int16_t GetPageIndex() const { return pageIndex_; }
    // The page's aide, not retained: the page owns it, and the switcher
    // clears it before its pages give their aides up.
    virtual void SetPageAide(Object* aide);
    virtual void SetPageIndex(int16_t index) { pageIndex_ = index; }
    // Hooks the inspectors' switcher aides fill: a page change begins, the
    // new page's index, the new page's aide. Empty here.
    virtual void PageHook() {}
    virtual void PageIndexHook(int16_t index) { (void)index; }
    virtual void PageAideHook(Object* aide) { (void)aide; }
    // The window to own a modal child: the current page aide's answer when
    // there is a page aide that is a dialog aide, else the switcher's own.
    plat::WindowId BecomeActiveDialog() override;

private:
    int16_t pageIndex_ = -1;
    Object* pageAide_ = nullptr;  // not retained
};

// -108 when memory runs out.
Switcher* NewSwitcher();
SwitcherAide* NewSwitcherAide();

}  // namespace iw
