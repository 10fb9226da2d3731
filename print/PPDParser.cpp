#include "print/PPDParser.h"

#include <cmath>
#include <cstdio>

#include "Core/Resources/AppResources.h"

namespace iw {

IW_REGISTER_CLASS(PPDParser);

void PPDParser::Run(MFile* file, MDirectory* folder) {
    file_ = file;
    folder_ = folder;
}

void PPDParser::SetCustomScreen(int32_t dpi, Fixed frequency) {
    const int16_t lpi = static_cast<int16_t>(std::lround(FixedToDouble(frequency)));
    for (PPDScreen& s : screens_) {
        if (!s.custom)
            continue;
        s.lpi = lpi;
        s.dpi = static_cast<int16_t>(dpi);
        for (Fixed& f : s.frequency)
            f = frequency;
        return;
    }
    PPDScreen custom;
    if (!screens_.empty()) {
        custom = screens_.front();
    } else {
        for (Fixed& a : custom.angle)
            a = -0x10000;
    }
    // "%hd": both values as 16-bit numbers.
    char name[64];
    std::snprintf(name, sizeof name, "%hdlpi.%hddpi", lpi, static_cast<int16_t>(dpi));
    custom.name = std::string(name) + LoadListString(kPPDTextList, kCustomScreenSuffixItem);
    custom.displayName = LoadListString(kPPDTextList, kCustomScreenNameItem);
    custom.custom = true;
    custom.lpi = lpi;
    custom.dpi = static_cast<int16_t>(dpi);
    for (int i = 0; i < 5; ++i)
        custom.frequency[i] = frequency;
    for (int i = 5; i < 8; ++i) {
        custom.frequency[i] = custom.frequency[i - 4];
        custom.angle[i] = custom.angle[i - 4];
    }
    screens_.push_back(std::move(custom));
}

const PPDScreen* PPDParser::CustomScreen() const {
    for (const PPDScreen& s : screens_)
        if (s.custom)
            return &s;
    return nullptr;
}

PPDParser* NewPPDParser() {
    PPDParser* parser = NewObject<PPDParser>();
    return parser;
}

}  // namespace iw
