#pragma once
// ScitexRTFWriter (class 368, "DataTypeScitexRTF"): the prepress report of
// a document as a Rich Text Format file: the file and its pages, element
// notes and halftones, placed images, fonts, text colours and text blocks,
// layers, styles, colours and inks, colour management and the output
// settings. Every label and every piece of RTF markup comes from string list
// 1061 (T(n) is item n + 1; T(210) is item 6 of list 20160); the writer
// decides what is reported, in which order and in which number formats.
//
// Which parts appear is the report options table: 9 sections x 9 switches
// (the yes/no preferences "ReportOpt00" .. "ReportOpt88", all on when
// unset). A section is written when one of its switches is on.
//
// Every text that comes from the document (file and path names, layer,
// colour, style and font names, notes, link names, text-block text) is
// escaped for RTF: "\", "{" and "}" and bytes above 127 as \'hh, line ends
// as \line, so that no name can end a group early.
//
// Numbers in labels are formatted by the writer and handed to the label
// templates as %s (the C library's printf would follow the user's locale).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Db/Writer.h"

namespace iw {

class MFile;

namespace classid {
inline constexpr int32_t kScitexRTFWriter = 368;
}

inline constexpr int32_t kReportTextList = 1061;
inline constexpr int32_t kReportSections = 9;
inline constexpr int32_t kReportSwitches = 9;

// The report options: [section][switch], non-zero on.
using ReportOptions = std::array<std::array<int16_t, kReportSwitches>, kReportSections>;
// The table as the preferences hold it now (unset switches are on).
ReportOptions LoadReportOptions();
// The options the next reports use instead of the preferences (tests and
// the options dialog); null goes back to the preferences.
void SetReportOptionsForTesting(const ReportOptions* options);

class ScitexRTFWriter : public Writer {
    IW_OBJECT_CLASS(ScitexRTFWriter, classid::kScitexRTFWriter)
public:
    ScitexRTFWriter() = default;
    bool IsAvailable() override { return true; }
    // The report of the header (or document manager) into the open stream;
    // page limits the text section to one page record; file is the
    // document's file, whose name, path, size, dates and access are
    // reported (null: reported as not existing). Stream errors and -108
    // end the report and pass on.
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

// Allocates the writer; -108 when memory is short.
ScitexRTFWriter* NewScitexRTFWriter();

// The report's bytes (what Write writes).
std::string ScitexReportBytes(Object* document, Object* page, MFile* file);

// Document text to RTF: tab, dashes, bullets, quotes, the no-break space,
// the optional hyphen (31) and line and paragraph ends as control words; a
// soft hyphen (173) dropped; the rest through the 8-bit code page with "\",
// "{", "}" and bytes above 127 as \'hh.
std::string RTFTextFromWide(std::u16string_view text);
// 8-bit document text (names) escaped the same way.
std::string RTFTextFromBytes(std::string_view bytes);

}  // namespace iw
