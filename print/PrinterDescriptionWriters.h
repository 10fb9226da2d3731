#pragma once
// What a print job asks of the printer description (PPD) it prints with:
// its "*ColorDevice" and "*LanguageLevel" values, its papers by name, and
// the writers of the paper setup, a custom paper size, the screens of a
// plate, a transfer function by name and its setup code, and whether it
// has spot-function procedures for the screens.
//
// PrinterDescriptionWriters is that interface over a parsed description.
// Until the description's keywords are read, its least form answers as a
// description that holds none of them: not a colour device, language
// level 1, no paper found, nothing written (every writer answers false, so
// the job takes its own fallback) and no screen procedures.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Geometry/FixedRect.h"

namespace iw {

class MStream;
class PPDParser;

class PrinterDescriptionWriters {
public:
    explicit PrinterDescriptionWriters(PPDParser* parser) : parser_(parser) {}
    virtual ~PrinterDescriptionWriters() = default;

    PPDParser* GetParser() const { return parser_; }

    // "*ColorDevice" and "*LanguageLevel".
    virtual bool IsColorDevice() const { return false; }
    virtual int32_t LanguageLevel() const { return 1; }
    // The paper and its printable area (16.16 points) of a paper name;
    // false when the description has no such paper.
    virtual bool LookupPaper(std::string_view /*name*/, FixedRect* /*paper*/, FixedRect* /*printable*/) const {
        return false;
    }
    // The setup of a named paper, rotated or not; false when it cannot.
    virtual bool WritePaperSetup(std::string_view /*name*/, bool /*rotated*/, MStream* /*stream*/) const {
        return false;
    }
    // A custom paper size (16.16 points) fed transversely or not.
    virtual bool WriteCustomPaperSize(Fixed /*width*/, Fixed /*height*/, Fixed /*offsetX*/, Fixed /*offsetY*/,
                                      bool /*transverse*/, MStream* /*stream*/) const {
        return false;
    }
    // The screens of a plate's ink kind (0 composite) under a screen choice,
    // with a frequency of its own when not null.
    virtual bool WriteScreen(std::string_view /*choice*/, int32_t /*inkKind*/, const Fixed* /*frequency*/,
                             MStream* /*stream*/) const {
        return false;
    }
    // "Normalized" or "Normalized.Inverse".
    virtual bool WriteTransfer(std::string_view /*name*/, MStream* /*stream*/) const { return false; }
    virtual bool WriteSetupCode(MStream* /*stream*/) const { return false; }
    // Whether the description defines spot-function procedures for screens.
    virtual bool HasScreenProcs() const { return false; }

private:
    PPDParser* parser_;
};

}  // namespace iw
