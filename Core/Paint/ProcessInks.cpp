/*
 * Builds or completes a list of process inks. ProcessInkList goes by the list's count alone to
 * make, extend, return or refuse it; AppendInk makes one ink from its plate kind and hands it to
 * the list.
 */
#include "Core/Paint/ProcessInks.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"

namespace iw {

namespace processinks_detail {

// One plate ink: the full ink of its plate, orange and green also as six
// inks (their CMYK is the nearest process mixture).
void AppendInk(MList* list, int16_t kind) {
    OPtr<SpotColor6> ink(NewSpotColor6());
    ink->SetSpotKind(kind);
    switch (kind) {
    case kSpotCyanPlate:
        ink->SetCMYK(65535, 0, 0, 0);
        break;
    case kSpotMagentaPlate:
        ink->SetCMYK(0, 65535, 0, 0);
        break;
    case kSpotYellowPlate:
        ink->SetCMYK(0, 0, 65535, 0);
        break;
    case kSpotOrangePlate:
        ink->SetCMYK(0, 32768, 65535, 0);
        ink->SetSixInks(0, 0, 0, 0, 65535, 0);
        break;
    // Green arrives here: it is the one kind ProcessInkList passes that has no case of its own.
    default:
        ink->SetCMYK(65535, 0, 65535, 0);
        ink->SetSixInks(0, 0, 0, 0, 0, 65535);
        break;
    }
    list->Append(ink.get());
}

}  // namespace processinks_detail

MList* ProcessInkList(MList* list) {

    if (!list) {
        MList* fresh = NewMList(classid::kSpotColor6);
        try {
            for (int16_t kind :
                 {kSpotCyanPlate, kSpotMagentaPlate, kSpotYellowPlate, kSpotOrangePlate, kSpotGreenPlate})
                processinks_detail::AppendInk(fresh, kind);
        } catch (...) {
            // Nobody holds the new list yet, so taking and dropping one reference destroys it with
            // the inks appended so far.
            fresh->Retain();
            fresh->Release();
            throw;
        }
        return fresh;
    }
    // The caller's own list grows in place; orange before green matches the order of a new list.
    if (list->Count() == 3) {
        processinks_detail::AppendInk(list, kSpotOrangePlate);
        processinks_detail::AppendInk(list, kSpotGreenPlate);
        return list;
    }
    if (list->Count() == 5)
        return list;
    Raise(err::kAssertion);
}

}  // namespace iw
