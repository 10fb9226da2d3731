#pragma once
// IWDocHeader: the root object of every native document. It holds the
// document's block and property list, the default text font, the single
// page's size and the paper settings, document option bits, the unit
// handlers, the colour profile and the compression level used when saving;
// in memory also the document's IPTC data. Other code reaches its values
// through the tag protocol under fixed tag numbers (below).
//
// Its stored record depends on the container generation: versions 1 to 3
// store the colour mode in their older form and stop before the unit
// handlers; version 5 adds one 32-bit word at the end.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

class IPTCData;
class MList;
class MName;

// Tags of the header.
namespace tag {
inline constexpr TagId kHeaderVersion = 24403;
inline constexpr TagId kHeaderBlock = 24385;
inline constexpr TagId kHeaderPropertyList = 24393;
inline constexpr TagId kHeaderOptionsA = 24435;
inline constexpr TagId kHeaderOptionBits = 24515;
inline constexpr TagId kHeaderFixK = 24492;
inline constexpr TagId kHeaderFixL = 24500;
inline constexpr TagId kHeaderFixN = 24452;
inline constexpr TagId kHeaderShortA = 24443;
inline constexpr TagId kHeaderPageFlags = 24483;
inline constexpr TagId kHeaderScreenRuling = 24475;
inline constexpr TagId kHeaderViewFlags = 24411;
inline constexpr TagId kHeaderDocFlags = 24419;
inline constexpr TagId kHeaderColourMode = 24467;
inline constexpr TagId kHeaderByteC = 24427;
inline constexpr TagId kHeaderShortB = 24507;
inline constexpr TagId kHeaderMemValueA = 24523;
inline constexpr TagId kHeaderMemObject = 24529;
inline constexpr TagId kHeaderMemValueB = 24547;
inline constexpr TagId kHeaderMemFlag = 24554;
inline constexpr TagId kHeaderCompression = 8179;
inline constexpr TagId kHeaderPages = 24457;
}  // namespace tag

inline constexpr Fixed kMaxHeaderPageSide = 2880 * kFixedOne;

// The view flag word (tag 24411) of a new header: snap to guides (0x1000)
// and the word's other standing bits (0x8, 0x10, 0x80, 0x200), with the
// keyline bit (0x1) clear, so that a new document, and every document made
// from a new header (imports, the default document board), opens in
// preview. A document saved in keyline keeps the bit and reopens in keyline.
inline constexpr int16_t kNewHeaderViewFlags = 4760;

class IWDocHeader : public Fileable {
    IW_OBJECT_CLASS(IWDocHeader, classid::kIWDocHeader)
public:
    // The twelve 16.16 values stored as one run.
    enum FixedField { kDefaultFontSize, kFixB, kFixC, kFixD, kPageWidth, kPageHeight, kBleedA, kBleedB, kFixI,
                      kFixJ, kPaperWidth, kPaperHeight, kFixedFieldCount };
    // The six 16.16 values of the second run.
    enum FixedField2 { kFixK, kFixL, kFixM, kFixN, kFixO, kFixP, kFixedField2Count };
    // The six 16-bit values stored as one run.
    enum ShortField { kShortA, kPageKind, kPageFlags, kScreenRuling, kViewFlags, kDocFlags, kShortFieldCount };

    IWDocHeader() = default;
    // Detaches the pages' guide groups and the text links (no cycle keeps
    // the document alive), then releases what it holds.
    ~IWDocHeader() override;

    // The defaults of a new document: a new block and property list, the
    // default font, the page and paper defaults (the East-Asian editions
    // have their own), and a page list of one page. -108 (or the block's
    // creation error) when something cannot be made.
    Object* Init(int32_t classId) override;

    // The stored record (see the top of the file).
    void FileFields(NoteableStream& stream) override;
    // Refreshes the page size, kind, bleed and orientation from the page
    // list and the paper size from "CustomPaperSize", then writes.
    void WriteTo(NoteableStream& stream) override;
    // Resolves the pending property lists, refuses (4) lists that cannot be
    // the header's (CheckReadLists), keeps the L value above 0, mends
    // "CustomPaperSize", and gives a header from before page records its
    // page (with the guides of the guides layer).
    Object* ResolveAfterRead(bool* flag) override;
    // Forwards to the block.
    void ReadComplete(InstanceListHolder* holder) override;

    void GetTag(TagId id, TagValue* value) const override;
    // Tag 24457 stores the page list under "pages"; 24500 keeps values above
    // 0 (0 or less becomes 1.0).
    void PutTag(TagId id, const TagValue* value) override;
    uint16_t TagState(TagId id) override;
    // Whether docFlags shares a bit with mask.
    bool TestFlags(int32_t mask) const;

    Object* GetBlock() const { return block_; }
    Object* GetPropDict() const { return propertyList_; }
    // The page records, or null.
    MList* GetPageList() const;
    // Created on first request (-108 when memory runs out).
    IPTCData* GetIptcData();
    void SetIptcData(IPTCData* data);
    MList* GetUnitHandlers() const { return unitHandlers_; }
    void SetUnitHandlers(MList* handlers);
    Object* GetColourProfile() const { return colourProfile_; }
    // Also sets the colour mode to 8.
    void SetColourProfile(Object* profile);
    // The font reference of the document's default text font (the default
    // font's name when that one is not installed), then the block's default
    // text tags for it when the text model is present (else the font).
    OPtr<Object> MakeDefaultFont();

    // Copy the document settings to and from a settings object of numbered
    // tags (the document-setup dialog's).
    void ExportSettings(Object* settings);
    void ImportSettings(Object* settings);

    // --- Fields (reading and setting by the document model and tests)
    uint16_t headerVersion = 0;
    uint16_t reservedWord = 0;
    Object* defaultFontName = nullptr;  // retained
    int16_t defaultFontStyle = 0;
    uint8_t byteA = 0;
    uint8_t byteB = 0;
    Fixed fixed[kFixedFieldCount] = {};
    int32_t optionsA = 0;
    int32_t optionBits = 0;
    Fixed fixed2[kFixedField2Count] = {};
    int16_t shorts[kShortFieldCount] = {};
    uint8_t colourMode = 0;
    uint8_t byteC = 0;
    int16_t shortB = 0;
    int32_t memValueA = 0;
    int32_t memValueB = 0;
    uint8_t memFlag = 0;
    uint8_t compressionLevel = 1;
    int32_t version5Word = 1;

protected:
    void SwapMembers(Object& other) override;

private:
    void CreatePageList();
    // The lists read: 4 for a unit handler list that holds anything but unit
    // handlers, is the page list or another holder's (ClaimReadList), and
    // for a page list that is another holder's, holds anything
    // but page records, a record twice, or records whose tags (but the
    // guide group) lead back to the list or to a record of it.
    void CheckReadLists() const;
    void CopyGuidesToPage(Object* page);
    void SetObjectField(Object*& field, Object* value);

    Object* block_ = nullptr;          // retained
    Object* propertyList_ = nullptr;   // retained
    Object* memObject_ = nullptr;      // retained
    MList* unitHandlers_ = nullptr;    // retained
    Object* colourProfile_ = nullptr;  // retained
    IPTCData* iptcData_ = nullptr;     // retained
};

// A header initialised with its defaults (count 0). -108 when memory runs
// out; the half-made header is released.
IWDocHeader* NewIWDocHeader();
// The same, with the new document's print properties: "printer" null, and
// "paper", "DocXferFunc" and "ppdScreen" from string list 20163.
IWDocHeader* NewIWDocHeaderWithDefaults();

// The interned property key of a header property ("paper", "pages" ...).
MName* HeaderKey(const char* name);

}  // namespace iw
