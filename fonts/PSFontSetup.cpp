// The set-up of fonts in a PostScript job: the caret escapes of the font
// snippets, the set-up of fonts known by name only and of font references
// (PSFontDownload.h, KVXFont::WriteFontSetup).

#include <cstdio>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ContainerServices.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"

namespace iw {

namespace {

// A set-up is the preamble followed by one of the other two snippets, chosen by whether the font
// keeps its own encoding. Fonts known only by name take 249.
constexpr int32_t kFontSetupPreamble = 53;
constexpr int32_t kFontSetupOwnEncoding = 249;
constexpr int32_t kFontSetupReencoded = 250;
// The question whether to print a double-byte TrueType font the printer
// cannot take as it is.
constexpr int32_t kDoubleByteTrueTypeQuestion = 12;

// Held by the Runtime instead of a file-level variable. The switch is off until
// SetJobIncludesFonts turns it on.
struct FontSetupState : RuntimeState {
    bool includeFonts = false;
};

FontSetupState& SetupState() {
    return Runtime::Get().State<FontSetupState>();
}

void FsWrite(MStream* out, const std::string& text) {
    if (!out || text.empty())
        return;
    int32_t count = static_cast<int32_t>(text.size());
    out->Write(&count, text.data());
}

// substr stops at the end of a short text, so a text shorter than the prefix simply compares
// unequal.
bool FsStartsWith(const char* text, const char* prefix) {
    return std::string_view(text).substr(0, std::char_traits<char>::length(prefix)) == prefix;
}

}  // namespace

void SetJobIncludesFonts(bool on) {
    SetupState().includeFonts = on;
}

bool JobIncludesFonts() {
    return SetupState().includeFonts;
}

std::string FontPostCallback(char escape, Object* font, int32_t number, int32_t flag) {
    switch (escape) {
        case '0': {
            std::string name;
            // A null font, or one of another class, leaves ref null and takes the plain-text
            // branch below.
            auto* ref = font && font->GetClassId() == classid::kKVXFont ? static_cast<KVXFont*>(font) : nullptr;
            if (ref) {
                char buffer[260] = {};
                ref->GetPostScriptName(buffer, flag);
                name = buffer;
            } else {
                name = FontNameText(font, 260);
            }
            // A name PostScript could not take as it is: the double-byte
            // editions' map of font names to PostScript names has no entry
            // on this platform, so the editions' stand-ins answer.
            if (IsDoubleByteMode() && NeedsPSEscaping(name)) {
                // A font known only by its name has no reference to ask about its character set,
                // so it counts as double-byte here; a KVXFont is asked, and anything else gets
                // "Arial".
                const bool doubleByte =
                    (font && font->GetClassId() == classid::kMName) || (ref && ref->IsDbcs());
                name = doubleByte ? "Ryumin-Light-83pv-RKSJ-H" : "Arial";
            }
            return name;
        }
        case '1': {
            char text[16];
            // Only the low 16 bits count, read as signed: 40000 comes out as "-25536". The longest
            // result, "-32768", fits the buffer easily.
            std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(number));
            return text;
        }
        case '3':
            return "0";
        default:
            return {};
    }
}

void DownloadJobFonts(MList* fonts, MStream* out) {
    CIwFontMgr* mgr = GetFontMgr();
    // A null list or a missing font manager ends the loop before its first turn, so nothing is
    // sent.
    for (int32_t i = 0; fonts && mgr && i < fonts->Count(); ++i) {
        auto* font = ObjectCast<KVXFont>(fonts->At(i));
        if (!font || font->IsDbcs())
            continue;
        const std::string family = font->GetFamilyText();
        CIwFontFamily* found = nullptr;
        if (family.empty() || mgr->FindDisplayFamily(family.c_str(), &found) != kFontResultOk)
            continue;
        // Only the fact that the family was found matters, so the reference handed back is given
        // up at once.
        ReleaseObj(found);
        char own[260] = {};
        // The name has to be taken before DownloadFont, which may record a generated name on the
        // reference; the second reading below shows whether the name changed.
        font->GetPostScriptName(own, 0);
        DownloadFont(font, out, 1);
        char sent[260] = {};
        font->GetPostScriptName(sent, 0);
        // Operation 4 tests the supplied bit, so the alias is written only when a program really
        // went out under a different name. The PostScript copies the sent font's dictionary entry
        // by entry, leaving out FID, which belongs to the font already defined, and defines the
        // copy under the own name. With sent "G" and own "F", a later "/F findfont" then finds G's
        // glyphs.
        if (own[0] && std::string_view(own) != sent && font->StateOp(kFontSupplied, 4))
            FsWrite(out, std::string("/") + sent +
                             " findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall "
                             "currentdict end /" + own + " exch definefont pop\n");
    }
}

void WriteNamedFontSetup(Object* fontObject, MStream* stream, int32_t index) {
    std::string text;
    const PSEscapes escapes = [&](char c) { return FontPostCallback(c, fontObject, index, 0); };
    RunPostResource(text, kFontSetupPreamble, escapes);
    // Both snippets gather in one text, preamble first, and go out in a single write.
    RunPostResource(text, kFontSetupOwnEncoding, escapes);
    FsWrite(stream, text);
}

// number answers "^1" and flag is passed on to GetPostScriptName for "^0". The preamble is written
// before the checks below, so it is already in the stream if they return early or raise.
void KVXFont::WriteFontSetup(MStream* stream, int32_t number, int32_t flag, bool withPreamble) {
    const PSEscapes escapes = [&](char c) { return FontPostCallback(c, this, number, flag); };
    if (withPreamble) {
        std::string preamble;
        RunPostResource(preamble, kFontSetupPreamble, escapes);
        FsWrite(stream, preamble);
    }
    bool reencode = IsTextEncoded();
    if (IsTrueType()) {
        char name[260] = {};
        GetPostScriptName(name, flag);
        const bool includeFonts = JobIncludesFonts();
        // TrueType fonts with these names keep their own encoding whatever IsTextEncoded said. A
        // name starting with "_l_r" counts only while the job includes fonts; otherwise it follows
        // IsTextEncoded like other names.
        if (FsStartsWith(name, "MSTT") || (includeFonts && FsStartsWith(name, "_l_r"))) {
            reencode = false;
            if (IsDbcs()) {
                if (includeFonts)
                    return;
                // Reached only for a double-byte font in a job that does not include fonts. With
                // no question handler installed the set-up goes on as if the answer were yes; a no
                // raises, and the encoding snippet is not written.
                const auto ask = GetContainerServices().askYesNo;
                if (ask && !ask(kDoubleByteTrueTypeQuestion))
                    Raise(0, 0);
            }
        }
    }
    std::string text;
    RunPostResource(text, reencode ? kFontSetupReencoded : kFontSetupOwnEncoding, escapes);
    FsWrite(stream, text);
}

}  // namespace iw
