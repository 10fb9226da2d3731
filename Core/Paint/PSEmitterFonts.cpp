// PSEmitter: the fonts of a job and their selection (PSEmitter.h, "The
// job's fonts"). Font references belong to the font layer above this one:
// what the list needs of them comes through the services it installs.

#include <algorithm>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"

#include "Core/Render/DrawPort.h"

namespace iw {

namespace psemitter_fonts_detail {

// Installed by the text layer as it is loaded (a static initialiser),
// before any runtime exists: a plain variable.
PSFontServices& Services() {
    static PSFontServices services;
    return services;
}

// Bytes that would end a PostScript name become '-', so that a font's name
// cannot add PostScript of its own to a job.
std::string CleanFontName(std::string_view name) {
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool delimiter = u <= 32 || u >= 127 || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
                               c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
        clean += delimiter ? '-' : c;
    }
    return clean;
}

bool IsName(Object* font) {
    return font && font->IsKindOf(classid::kMName);
}

std::string_view NameText(Object* font) {
    return static_cast<MName*>(font)->GetText();
}

MName* SymbolName() {
    return MNameIntern("Symbol");
}

// 0.01 in 16.16, the least scale a font matrix is written with.
constexpr Fixed kLeastFontScale = 655;

Fixed AtLeastLeastScale(Fixed v) {
    if (v > -kLeastFontScale && v < kLeastFontScale)
        return v < 0 ? -kLeastFontScale : kLeastFontScale;
    return v;
}

}  // namespace psemitter_fonts_detail


void SetPSFontServices(const PSFontServices& services) {
    psemitter_fonts_detail::Services() = services;
}

const PSFontServices& GetPSFontServices() {
    return psemitter_fonts_detail::Services();
}

bool PSEmitter::SameFont(Object* a, Object* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const PSFontServices& services = GetPSFontServices();
    const bool nameA = psemitter_fonts_detail::IsName(a), nameB = psemitter_fonts_detail::IsName(b);
    if (nameA && nameB)
        return false;  // names are interned: equal names are one object
    if (nameA || nameB) {
        Object* name = nameA ? a : b;
        Object* font = nameA ? b : a;
        return psemitter_fonts_detail::NameText(name) == "Symbol" && services.familyName && services.familyName(font) == "Symbol";
    }
    return services.sameFont && services.sameFont(a, b);
}

Object* PSEmitter::AddFont(Object* font) {
    if (!font)
        return nullptr;
    for (int32_t i = 0; i < fonts_->Count(); ++i)
        if (SameFont(fonts_->At(i), font))
            return fonts_->At(i);
    fonts_->Append(font);
    return font;
}

int32_t PSEmitter::FontIndex(Object* font) const {
    for (int32_t i = 0; font && i < fonts_->Count(); ++i)
        if (SameFont(fonts_->At(i), font))
            return i;
    return 0;
}

std::string PSEmitter::FontPostScriptName(Object* font) {
    if (!font)
        return "Symbol";
    std::string name;
    bool doubleByte = false;
    if (psemitter_fonts_detail::IsName(font)) {
        name = std::string(psemitter_fonts_detail::NameText(font));
    } else {
        const PSFontServices& services = GetPSFontServices();
        name = services.postScriptName ? services.postScriptName(font) : std::string();
        doubleByte = services.isDoubleByte && services.isDoubleByte(font);
    }
    const std::string clean = psemitter_fonts_detail::CleanFontName(name);
    if (clean != name || clean.empty()) {
        // A name PostScript cannot carry: the double-byte editions print a
        // double-byte font or a plain name with their standard font.
        if (IsDoubleByteMode() && (doubleByte || psemitter_fonts_detail::IsName(font)))
            return "Ryumin-Light-83pv-RKSJ-H";
        if (clean.empty() || IsDoubleByteMode())
            return "Arial";
    }
    return clean;
}

PSEscapes PSEmitter::FontEscapes(Object* font, const FixedMatrix* matrix) const {
    const std::string name = FontPostScriptName(font);
    const std::string index = std::to_string(FontIndex(font));
    std::string matrixText;
    if (matrix) {
        FixedMatrix m = *matrix;
        // Only a scaling matrix is kept from a scale too small to show: a
        // turned one (b and c not 0) is written as it is, a 0 of its a or
        // d being its rotation, not a vanishing size.
        if (!(m.flags & kMtxFloat) && m.b == 0 && m.c == 0) {
            m.a = psemitter_fonts_detail::AtLeastLeastScale(m.a);
            m.d = psemitter_fonts_detail::AtLeastLeastScale(m.d);
        }
        matrixText = PSMatrix(m);
    }
    return [name, index, matrixText](char c) -> std::string {
        switch (c) {
        case '0':
            return name;
        case '1':
            return index;
        case '2':
            return matrixText;
        default:
            return std::string();
        }
    };
}

void PSEmitter::WriteNamedFont(Object* name, int32_t index) {
    const PSFontServices& services = GetPSFontServices();
    if (!services.defineNamedFont) {
        DefineFontByName(FontPostScriptName(name), index);
        return;
    }
    // The font layer writes the definition; it is handed the name as this
    // emitter writes names (characters PostScript names cannot carry as '-').
    std::string text = psemitter_fonts_detail::CleanFontName(FontPostScriptName(name));
    services.defineNamedFont(this, MNameIntern(text.empty() ? std::string_view("Courier") : std::string_view(text)), index);
}

void PSEmitter::DefineFontByName(std::string_view postScriptName, int32_t index) {
    // 53 looks the font up by its name, 249 defines it under its index.
    std::string text = psemitter_fonts_detail::CleanFontName(postScriptName);
    if (text.empty())
        text = "Courier";
    const std::string number = std::to_string(index);
    auto escapes = [&text, &number](char c) {
        return c == '0' ? text : c == '1' ? number : std::string();
    };
    WriteTemplate(53, escapes);
    WriteTemplate(249, escapes);
}

void PSEmitter::DownloadFonts() {
    const PSFontServices& services = GetPSFontServices();
    const bool whereUsed = (flags_ & kPSDownloadWhereUsed) != 0;
    for (int32_t i = 0; i < fonts_->Count(); ++i) {
        Object* font = fonts_->At(i);
        if (psemitter_fonts_detail::IsName(font)) {
            if (!whereUsed || psemitter_fonts_detail::NameText(font) == "Symbol")
                WriteNamedFont(font, i);
        } else if (!whereUsed && font) {
            if (services.defineFont)
                services.defineFont(this, font, i, (flags_ & 0x20) != 0);
            else
                WriteNamedFont(MNameIntern(FontPostScriptName(font)), i);
        }
    }
}

Object* PSEmitter::GetFont() const {
    return states_.back().font.get();
}

void PSEmitter::SetFont(Object* font) {
    OPtr<Object> chosen(font ? font : psemitter_fonts_detail::SymbolName());
    // Vertical double-byte text prints in the face's vertical ("@") font.
    if (IsDoubleByteMode() && !psemitter_fonts_detail::IsName(chosen.get())) {
        const PSFontServices& services = GetPSFontServices();
        bool vertical = false, forms = false;
        PortGetTextFlags(&vertical, &forms);
        if (vertical && services.isDoubleByte && services.isDoubleByte(chosen.get()) && services.verticalVariant)
            if (Object* variant = services.verticalVariant(chosen.get()))
                chosen = variant;
    }
    if (caching_ && Top().font && SameFont(Top().font.get(), chosen.get()))
        return;
    bool listed = false;
    for (int32_t i = 0; i < fonts_->Count() && !listed; ++i)
        listed = SameFont(fonts_->At(i), chosen.get());
    const int32_t index = FontIndex(chosen.get());
    if (flags_ & kPSDownloadWhereUsed) {
        SetState(kPSReclaimNow);
        const PSFontServices& services = GetPSFontServices();
        if (!psemitter_fonts_detail::IsName(chosen.get()) && services.downloadAndSelect)
            services.downloadAndSelect(this, chosen.get(), index, flags_ & 3);
        else
            WriteNamedFont(psemitter_fonts_detail::IsName(chosen.get()) ? chosen.get() : MNameIntern(FontPostScriptName(chosen.get())),
                           index);
    } else {
        // By index only for a font the prolog defined; any other font (one
        // a writer derives while it writes) is looked up by its name.
        WriteTemplate((flags_ & kPSPrinting) && listed ? 52 : 53, FontEscapes(chosen.get(), nullptr));
    }
    Top().font = chosen;
}

void PSEmitter::WriteFontMatrix(const FixedMatrix& matrix) {
    WriteTemplate(54, FontEscapes(Top().font.get(), &matrix));
}

// ---- Text by name

void PSEmitter::SetCurrentFont(std::string_view postScriptName, Object* font) {
    std::string name = psemitter_fonts_detail::CleanFontName(postScriptName);
    if (name.empty())
        name = "Courier";
    fontName_ = std::move(name);
    fontRef_ = font;
}

void PSEmitter::SetFontMatrix(const FixedMatrix& matrix) {
    const FixedPoint ex = MtxTransformDelta(matrix, kFixedOne, 0);
    const FixedPoint ey = MtxTransformDelta(matrix, 0, kFixedOne);
    FixedMatrix linear{};
    MtxSetValues(linear, ex.x, ex.y, ey.x, ey.y, 0, 0);
    fontMatrix_ = linear;
    Object* font = fontRef_ ? fontRef_.get()
                            : static_cast<Object*>(MNameIntern(fontName_.empty() ? std::string("Courier") : fontName_));
    const bool same = Top().font && SameFont(Top().font.get(), font);
    if (same && fontSelected_ && MtxEqual(selectedMatrix_, linear))
        return;
    SetFont(font);
    WriteFontMatrix(linear);
    selectedFont_ = fontName_;
    selectedMatrix_ = linear;
    fontSelected_ = true;
    ++fontSelections_;
}

void PSEmitter::NoteFontName(std::string_view postScriptName, Object* font) {
    if (postScriptName.empty())
        return;
    const std::string clean = psemitter_fonts_detail::CleanFontName(postScriptName);
    if (std::find(fontNames_.begin(), fontNames_.end(), clean) == fontNames_.end())
        fontNames_.push_back(clean);
    AddFont(font ? font : MNameIntern(clean));
}

}  // namespace iw
