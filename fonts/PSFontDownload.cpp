/*
 * Puts a font program into a PostScript job as text on an MStream. DownloadFont looks for a Type 1
 * file with FindType1FontFile and copies it between two snippets through CopyFontFileAsPS, which
 * hands segmented files to WritePfbSegmentsAsPS; with no file to open, it has a program generated
 * from the face. The outcome stays on the font reference, as the supplied bit and the tag with a
 * generated program's name, and DownloadJobFonts looks at the bit and the PostScript name after
 * the call.
 */
#include "fonts/PSFontDownload.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "fonts/Type1Writer.h"
#include "platform/font.h"
#include "platform/settings.h"
#include "platform/sys.h"

namespace iw {

namespace {

constexpr int32_t kFontBeginSnippet = 259;
constexpr int32_t kFontEndSnippet = 260;

void DlWrite(MStream* out, std::string_view text) {
    if (text.empty())
        return;
    int32_t count = static_cast<int32_t>(text.size());
    out->Write(&count, text.data());
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot overflow
// a signed int. Bytes 10 02 00 00 (hex) give 0x210, which is 528.
uint32_t DlReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A font program is read whole, through the platform's size-checked
// reader: no printer takes a font file larger than this.
constexpr std::uintmax_t kFontFileReadLimit = std::uintmax_t(64) << 20;

// False means the file could not be read, and bytes is then left as it was. An empty file gives
// true with no bytes.
bool DlReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    const std::optional<std::string> text = plat::readFile(path, kFontFileReadLimit);
    if (!text)
        return false;
    bytes->assign(text->begin(), text->end());
    return true;
}

// The text after the first comma of a [Fonts] value, or empty.
std::string DlFontsEntryPath(std::string_view key) {
    const std::string value = plat::profileString("ATM.INI", "Fonts", key, "");
    // A value without a comma counts as no entry at all, so the caller goes on to its next lookup.
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return {};
    return value.substr(comma + 1);
}

}  // namespace

// The count is only read, never updated. Zero or less writes nothing, which also keeps a negative
// count from becoming a huge size.
void PSEmitterStream::Write(int32_t* count, const void* buffer) {
    if (*count > 0)
        emitter_->Write(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(*count)));
}

void WritePfbSegmentsAsPS(const uint8_t* data, size_t size, MStream* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t at = 0;
    // at never passes size, so the unsigned subtraction cannot wrap. The marker byte itself is not
    // checked, and a type of 0 skips just these two bytes.
    while (size - at >= 2) {
        const int type = data[at + 1] & 3;
        at += 2;
        if (type == 3)
            return;
        if (type != 1 && type != 2)
            continue;
        if (size - at < 4)
            return;  // the file ends inside the length: nothing more to read
        const uint32_t length = DlReadLe32(data + at);
        at += 4;
        // Segments before this one are already in the output when this raises.
        if (length > size - at)
            Raise(kFontFileShortRead);
        const uint8_t* segment = data + at;
        at += length;
        if (type == 1) {
            DlWrite(out, std::string_view(reinterpret_cast<const char*>(segment), length));
            continue;
        }
        std::string line;
        line.reserve(std::min<size_t>(length, 1 << 20) * 2 + 2);
        for (uint32_t i = 0; i < length; ++i) {
            line.push_back(kHex[segment[i] >> 4]);
            line.push_back(kHex[segment[i] & 15]);
            // Long segments go out in pieces of 1048576 digits (524288 bytes) to bound the memory
            // used. No line break is added here, so the segment still ends up as a single line; an
            // empty segment gives just the line end.
            if (line.size() >= (1 << 20)) {
                DlWrite(out, line);
                line.clear();
            }
        }
        line += "\r\n";
        DlWrite(out, line);
    }
}

void CopyFontFileAsPS(std::string_view psName, MStream* out, const std::string& path) {
    std::vector<uint8_t> bytes;
    // The file is read before the begin snippet is sent, so an unreadable file raises with nothing
    // written.
    if (!DlReadFile(path, &bytes))
        Raise(-43);
    std::string text;
    const std::string name(psName);
    RunPostResource(text, kFontBeginSnippet, [&](char c) -> std::string {
        if (c == '0')
            return name;
        if (c == '1')
            return "-1";
        return {};
    });
    DlWrite(out, text);
    if (!bytes.empty()) {
        // A first byte of 0x80 marks the segmented form. An empty file leaves just the two
        // snippets.
        if (bytes[0] == 0x80)
            WritePfbSegmentsAsPS(bytes.data(), bytes.size(), out);
        else
            DlWrite(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    text.clear();
    RunPostResource(text, kFontEndSnippet);
    DlWrite(out, text);
}

void CopyFontFileAsPS(KVXFont* fontRef, MStream* out, const std::string& path) {
    char name[260] = {};
    if (fontRef)
        fontRef->GetPostScriptName(name, 0);
    CopyFontFileAsPS(std::string_view(name), out, path);
}

std::string FindType1FontFile(std::string_view family, int32_t style) {
    static constexpr const char* kSuffix[] = {"", ",BOLD", ",ITALIC", ",BOLDITALIC"};
    // A style outside 1 to 3 is looked up without a suffix, like the plain style.
    const char* suffix = style >= 1 && style <= 3 ? kSuffix[style] : "";
    // The family is its own default, so a family without a synonym is looked up by its own name.
    // With family "A", synonym "B" and style 3, the keys tried are "B,BOLDITALIC" and then
    // "A,BOLDITALIC".
    const std::string synonym = plat::profileString("ATM.INI", "Synonyms", family, family);
    std::string path = DlFontsEntryPath(synonym + suffix);
    if (path.empty())
        path = DlFontsEntryPath(std::string(family) + suffix);
    if (!path.empty())
        return path;
    std::string found;
    if (plat::findFontFile(family, style, &found) == 3)
        return found;
    return {};
}

void DownloadFont(KVXFont* fontRef, MStream* out, int32_t /*source*/) {
    if (!fontRef || !out || fontRef->IsDbcs())
        return;
    // Operation 2 clears the bit and 3 sets it. Setting it comes after the writing, so a raise or
    // an early return leaves the reference marked as not supplied.
    fontRef->StateOp(kFontSupplied, 2);
    fontRef->RemoveTag(tag::kFontJobPSName);
    const int32_t style = fontRef->GetStyle();
    const std::string family = fontRef->GetFamilyText();
    const std::string path = FindType1FontFile(family, style);
    fontRef->Rebind();
    if (!path.empty()) {
        // CopyFontFileAsPS raises when it cannot read its file. Trying to open the file first lets
        // a configured path that does not exist fall through to the generated program instead.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe) {
            std::fclose(probe);
            CopyFontFileAsPS(fontRef, out, path);
            fontRef->StateOp(kFontSupplied, 3);
            return;
        }
    }
    CIwFont* face = nullptr;
    fontRef->GetFont(&face);
    if (!face)
        return;
    const std::string name = MakeGeneratedFontName(family, static_cast<int16_t>(style));
    const bool written = GenerateType1FromTrueType(face, out, name);
    ReleaseObj(face);
    if (written) {
        // The name is recorded only once the program is written, and it is the same name the
        // program was generated under.
        PutTagObject(fontRef, tag::kFontJobPSName, MNameIntern(name));
        fontRef->StateOp(kFontSupplied, 3);
    }
}

}  // namespace iw
