#pragma once
// The window-side aides that are windows or views themselves: the document
// window aide base AWindowAide (an MWindow that keeps its manager alive
// while the window exists), the panel view APAView that hands its input to
// its panel aide, and AAppAide, which exists so that its class id can be
// created.

#include <cstdint>

#include "Win/Framework/APAide.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class AWindowAide : public MWindow, public WindowAideLink {
    IW_OBJECT_CLASS(AWindowAide, classid::kAWindowAide)
public:
    AWindowAide() = default;
    ~AWindowAide() override;

    // The window's teardown also detaches the aide from its manager and
    // releases the manager.
    void Dispose() override;
    // The manager is going away: the aide forgets it without touching it.
    // (The aide operation of managers; Dispose is the window's teardown.)
    void DisposeAide() override;
    virtual VeltoManager* GetManager() const { return manager_; }
    virtual AWindowAide* InitAide(int32_t classId);
    // Retains the new manager and releases the old one.
    void SetManager(VeltoManager* manager) override;
    // The manager's CanClose (strict), true without a manager.
    bool CanClose() override;
    // The object's name text (empty without one) becomes the title.
    virtual void SetTitleFrom(Object* object);
    virtual intptr_t WindowHook1() { return 0; }
    virtual void WindowHook2() {}
    virtual intptr_t WindowHook3() { return 0; }
    virtual void WindowHook4() {}

private:
    VeltoManager* manager_ = nullptr;  // retained
};

class APAView : public MView {
    IW_OBJECT_CLASS(APAView, classid::kAPAView)
public:
    APAView() = default;
    // No tracking of its own.
    MRespond* Click(const ClickInfo&) override { return nullptr; }
    void Track(int16_t, Fixed, Fixed) override {}
    virtual void SetAide(APAide* aide) { aide_ = aide; }
    virtual void PassToAide(Word first, Word second);
    APAide* GetAide() const { return aide_; }

private:
    APAide* aide_ = nullptr;  // not retained: the aide holds the view
};

class AAppAide : public Object {
    IW_OBJECT_CLASS(AAppAide, classid::kAAppAide)
public:
    AAppAide() = default;
};

// An initialised panel view over the frame rectangle; -108 when it cannot
// be made.
APAView* NewAPAView(const FixedRect* frame);

}  // namespace iw
