// The RTF reader: the parse loop over the tokens, the destinations (colour,
// font and style tables, skipped groups), the text runs and what each run
// sends to the text column through the document-building interface.

#include "import/RTFRdr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <array>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/UString.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "import/RTFTokenizer.h"
#include "platform/base.h"
#include "text/DBIFText.h"
#include "text/ImportText.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

IW_REGISTER_CLASS(RTFRdr);

namespace rtfrdr_detail {

using namespace rtf;

// Flush opens a further column before a run would take one past this number; the range calls use
// 32000 as their end.
constexpr int32_t kColumnCharacters = 31000;

// Twentieths of a point to 16.16 points: 1440 gives 72 x 65536 = 4,718,592. The product is made in
// 64 bits because it outgrows 32 from 32768 twips on.
Fixed TwipsToFixed(int32_t twips) { return static_cast<Fixed>(static_cast<int64_t>(twips) * 65536 / 20); }

// The code page of a font's character set ("\fcharset"); 0 for the sets
// that read as the document's own.
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

int CharsetOfCodePage(int codePage) {
    switch (codePage) {
    case 932: return kCharsetShiftJis;
    case 949: return kCharsetHangul;
    case 936: return kCharsetGb2312;
    case 950: return kCharsetBig5;
    default: return 0;
    }
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// One font number of the file. charset is -1 until the font table names one, and an empty name
// stands for the default font.
struct FontEntry {
    std::string name;
    int charset = -1;
    // Looked up once per font number: the installed font's character set
    // and whether it is a right-to-left font (right-to-left edition).
    bool looked = false;
    int fontCharset = 0;
    bool rightToLeft = false;
};

// What was last sent to the column, so that only changes are sent again.
struct Sent {
    int32_t sb = 0, sa = 0, li = 0, ri = 0, minRi = 0, fi = 0, align = 0;
    int32_t sl = 0, size = 0, shift = 0, tracking = 0, style = 0, cf = 0, font = 0, bold = 0, italic = 0;
};

class Held {
public:
    Held() = default;
    explicit Held(Object* o) { Set(o); }
    ~Held() { Set(nullptr); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void Set(Object* o) {
        // The new object is retained before the old one is released, so setting the object already
        // held does not destroy it.
        if (o)
            o->Retain();
        if (p_)
            p_->Release();
        p_ = o;
    }
    Object* get() const { return p_; }

private:
    Object* p_ = nullptr;
};

// One import, used for a single ReadBody. Tokens come in through tok_, control words change
// values_ and the plain members, and Flush turns the state of that moment into calls on d_ each
// time there is text. Formatting words by themselves send nothing.
class RtfRead {
public:
    RtfRead(DBIF* dbif, MStream* stream, int32_t size) : d_(*dbif), tok_(stream, size) {}

    void ReadBody();

private:
    // --- Groups
    void BeginGroup() {
        // Only the value table and the fallback count are saved for a group. Alignment, tabs and
        // text direction stay as they are when it ends.
        ++depth_;
        values_.Save();
        ucStack_.push_back(uc_);
    }
    void EndGroup() {
        --depth_;
        // The outermost group's values are kept, since FinishBlock still reads the paper height
        // and margin after the last brace.
        if (depth_ > 0)
            values_.Restore();
        // A script ends with its group, so text after {\super 2} is of normal size; a fallback
        // still being skipped ends here too.
        script_ = 0;
        ucSkip_ = 0;
        if (!ucStack_.empty()) {
            uc_ = ucStack_.back();
            ucStack_.pop_back();
        }
    }
    void SkipGroup();

    void ParseDocument();
    int32_t Dispatch(uint16_t id);
    bool ExtensionWord();
    void Plain();
    void Pard();
    void AddTab();
    int32_t ReadColorTable();
    int32_t ReadFontTable();
    int32_t ReadStyleSheet();
    void TextRun();
    std::u16string Convert(const std::string& bytes, const FontEntry* font);
    void Flush(std::u16string_view chars);
    void FlushChar(char16_t ch) { Flush(std::u16string_view(&ch, 1)); }
    Object* TakeColor(int32_t index);
    void FinishBlock();
    const FontEntry* FontOf(int16_t number) const {
        const auto it = fonts_.find(number);
        return it == fonts_.end() ? nullptr : &it->second;
    }
    // The entry with its installed font looked up (in the editions that
    // need it): a number the table lacks is looked up under the default
    // font's name.
    const FontEntry* LookedUpFontOf(int16_t number);
    int16_t V(uint16_t id) const { return values_.Get(id); }

    DBIF& d_;
    Tokenizer tok_;
    ValueTable values_;
    ControlWords words_{&values_};
    int32_t depth_ = 0;
    // Set by the star word: if the next control word is unknown, its whole group is skipped; a
    // known word clears the flag.
    bool ignorable_ = false;
    std::map<int16_t, FontEntry> fonts_;
    std::map<int16_t, std::string> styles_;
    std::vector<Rgb> colors_;
    int charsetIndex_ = 0;
    int16_t defaultFont_ = 0;
    int documentCodePage_ = 0;
    // Filled by AddTab and given up by the next Flush; null means that there are no new tabs to
    // send.
    OPtr<TabTable> tabs_;
    int16_t tabKind_ = 0;
    char16_t leader_ = 0;
    // One mark a tab, in the order of the tab table. 0 ends the list, and 0xFFFF stands for a tab
    // without leader.
    std::array<char16_t, 256> leaders_{};
    int32_t align_ = 0;
    // 0 normal, 1 subscript, 2 superscript.
    int32_t script_ = 0;
    bool leftToRight_ = true;
    bool hebrewDefault_ = false;
    // True while no column is open; the next Flush with visible text then makes one.
    bool newBlock_ = true;
    int32_t inserted_ = 0;
    Fixed top_ = 0;
    std::string defaultFontName_;
    Sent sent_;
    int uc_ = 1;
    int ucSkip_ = 0;
    std::vector<int> ucStack_;
    // First byte of a double-byte character whose second byte has not come yet, as a text token
    // may end between them; -1 for none.
    int leadByte_ = -1;
    Held styleName_;
    Fixed columnX_ = 0, columnTop_ = 0;
    int32_t overflowColumns_ = 0;
};

void RtfRead::ReadBody() {
    leftToRight_ = true;
    script_ = 0;
    leaders_.fill(0);
    d_.UseLayer(GetStandardFontName(6).c_str(), true, false, true, false);
    // The default font: the current document's text defaults, else the
    // program's default font.
    defaultFontName_.clear();
    if (DocMan* document = GetCurrentDocMan())
        if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts")))
            if (auto* font = ObjectCast<KVXFont>(GetTagObject(defaults, tag::kFont)))
                defaultFontName_ = font->GetFamilyText();
    if (defaultFontName_.empty())
        if (MName* name = DefaultFontName())
            defaultFontName_ = std::string(name->GetText());
    // The paragraph style every run names: the block's root text style.
    if (Block* block = d_.GetBlock())
        if (StylePropLst* root = block->NormalizeStyles()) {
            auto* set = ObjectCast<VDict>(root->Get(MNameIntern("TextStyle")));
            Object* name = set ? GetTagObject(set, tag::kStyleName) : nullptr;
            if (!name)
                name = root->GetName();
            styleName_.Set(name);
        }
    charsetIndex_ = 0;
    defaultFont_ = 0;
    top_ = TwipsToFixed(values_.Initial(word::kPaperH) - values_.Initial(word::kMargT));
    // Gives the first paragraph its empty tab table; without it AddTab would drop tab words that
    // come before any \pard.
    Pard();
    ParseDocument();
}

void RtfRead::SkipGroup() {
    tok_.SetSkipMode(true);
    // The group's opening brace has already been read and counted by BeginGroup, so the count
    // starts at 1 and the EndGroup at the end pairs with it. Braces inside are counted here only
    // and leave values_ alone.
    int32_t count = 1;
    while (count > 0) {
        const TokenKind kind = tok_.Next();
        if (kind == kGroupOpen)
            ++count;
        else if (kind == kGroupClose)
            --count;
    }
    tok_.SetSkipMode(false);
    EndGroup();
}

// Words the dialect's table does not hold that the reader honours by name:
// the bidirectional words, the document's code page, Unicode characters
// and their fallback count. True when the word was taken.
bool RtfRead::ExtensionWord() {
    const std::string& name = tok_.Text();
    // The direction is noted, but the word counts as not taken, so that it still goes through the
    // table and, if unknown there after a star, makes the group be skipped.
    if (name == "ltrpar" || name == "ltrch") {
        leftToRight_ = true;
        return false;
    }
    if (name == "rtlpar" || name == "rtlch") {
        leftToRight_ = false;
        return false;
    }
    if (name == "fbidis") {
        hebrewDefault_ = false;
        return true;
    }
    // ReadFontTable looks at this flag while it reads names, so the word matters there only when
    // it stands before the font table.
    if (name == "adeflang") {
        if (tok_.Parameter() == 1037)
            hebrewDefault_ = true;
        return true;
    }
    if (name == "ansicpg") {
        documentCodePage_ = tok_.Parameter();
        return true;
    }
    if (name == "uc") {
        uc_ = std::max<int>(0, tok_.Parameter());
        return true;
    }
    if (name == "u" && tok_.HasParameter()) {
        // The parameter is signed in RTF: -3913 is read as 65536 - 3913 = 61623, that is 0xF0B7.
        const auto unit = static_cast<char16_t>(static_cast<uint16_t>(tok_.Parameter()));
        FlushChar(unit == 13 ? u'\r' : UnicodeToStoredChar(unit));
        ucSkip_ = uc_;
        return true;
    }
    return false;
}

void RtfRead::ParseDocument() {
    newBlock_ = true;
    // Each Next() reads on, so the file must begin with an open brace and the word rtf. The loop
    // then ends at the brace that closes it, and what follows in the stream is not read.
    if (tok_.Next() != kGroupOpen || tok_.Next() != kControlWord || tok_.Text() != "rtf")
        Raise(kNotRtf);
    BeginGroup();
    while (depth_ > 0) {
        const TokenKind kind = tok_.Next();
        if (ucSkip_ > 0) {
            // The fallback of a Unicode character: as many bytes (or words)
            // as the count says, within the group.
            if (kind == kControlWord) {
                --ucSkip_;
                continue;
            }
            if (kind == kText) {
                // A token can hold more than the fallback: with 3 still to skip, EURabc loses EUR
                // and abc goes on as text. The rest is converted here because TextRun would take
                // the whole token again.
                const size_t n = tok_.Text().size();
                const size_t dropped = std::min<size_t>(n, static_cast<size_t>(ucSkip_));
                ucSkip_ -= static_cast<int>(dropped);
                if (dropped == n)
                    continue;
                std::string rest = tok_.Text().substr(dropped);
                const std::u16string chars = Convert(rest, LookedUpFontOf(static_cast<int16_t>(V(word::kF))));
                Flush(chars);
                continue;
            }
            ucSkip_ = 0;
        }
        int32_t result = 0;
        switch (kind) {
        case kGroupOpen: BeginGroup(); break;
        case kGroupClose:
            EndGroup();
            // Polled once a group. Raise(0) carries code 0, which RtfImport turns into
            // kRtfStopped.
            if (ForwardUserAbortCheck())
                Raise(0);
            break;
        case kControlWord: {
            if (ExtensionWord())
                break;
            const std::string& name = tok_.Text();
            const uint16_t id = tok_.Cut() ? 0 : words_.Find(name);
            if (id != 0) {
                ignorable_ = false;
                result = Dispatch(id);
            } else if (name.size() == 1 && static_cast<uint8_t>(name[0]) < 32) {
                // A backslash before a tab or line end is a word of that single character; it
                // means the same as \tab or \par.
                if (name[0] == '\t')
                    FlushChar(u'\t');
                else if (name[0] == '\n' || name[0] == '\r')
                    FlushChar(u'\r');
            } else if (ignorable_) {
                ignorable_ = false;
                SkipGroup();
            }
            break;
        }
        case kText: TextRun(); break;
        default: break;
        }
        if (result != 0)
            Raise(result);
    }
    FinishBlock();
}

int32_t RtfRead::Dispatch(uint16_t id) {
    // The high byte of an id names the kind of word and decides the case; the low byte tells the
    // words of a kind apart. A result other than 0 makes ParseDocument raise.
    const int group = id >> 8, index = id & 0xFF;
    switch (group) {
    case 1: charsetIndex_ = index; break;
    case 2: FlushChar(SpecialCharOf(id)); break;
    case 3:
        // These three readers use up the table to its closing brace and see to EndGroup
        // themselves, so nothing is left to skip.
        if (id == word::kColorTbl)
            return ReadColorTable();
        if (id == word::kFontTbl)
            return ReadFontTable();
        if (id == word::kStyleSheet)
            return ReadStyleSheet();
        if (id == word::kStar)
            ignorable_ = true;
        else
            SkipGroup();
        break;
    case 5: values_.Set(id, tok_.Parameter()); break;
    case 6:
        switch (id) {
        case word::kDeff: defaultFont_ = tok_.Parameter(); break;
        case word::kPard: Pard(); break;
        case word::kPlain: Plain(); break;
        case word::kSect:
        case word::kPar:
        case word::kCell:
        case word::kPage: FlushChar(u'\r'); break;
        case word::kTab: FlushChar(u'\t'); break;
        default: break;
        }
        break;
    case 7:
        if (id == word::kTx)
            AddTab();
        else if (id == word::kTb)
            leader_ = 0;
        break;
    case 10: align_ = index; break;
    case 11:
        if (id == word::kS) {
            // The style's words are fed back into the tokenizer and come through the normal loop,
            // as if they stood here. An unknown style number changes nothing.
            const auto it = styles_.find(tok_.Parameter());
            if (it != styles_.end() && !it->second.empty())
                tok_.Replay(it->second);
        } else {
            return kNotRtf;
        }
        break;
    case 12: tabKind_ = index == 0 ? 2 : index == 1 ? 1 : 3; break;
    case 13:
        if (id == word::kSub)
            script_ = 1;
        else if (id == word::kSuper)
            script_ = 2;
        break;
    case 14: {
        static constexpr char16_t kLeaders[] = {u'.', u'-', u'_', u'-', u'='};
        leader_ = kLeaders[std::min(index, 4)];
        break;
    }
    case 15: values_.Set(word::kUl, static_cast<int16_t>(index)); break;
    default: break;
    }
    return 0;
}

void RtfRead::Plain() {
    values_.Set(word::kF, defaultFont_);
    for (uint16_t id : {word::kCf, word::kFs, word::kB, word::kCaps, word::kI, word::kOutl, word::kScaps, word::kShad,
                        word::kV, word::kExpnd, word::kCharScaleX, word::kSl, word::kSlMult, word::kSa, word::kSb,
                        word::kStrike, word::kUl})
        values_.Reset(id);
}

void RtfRead::Pard() {
    align_ = 0;
    for (uint16_t id : {word::kFi, word::kLi, word::kRi, word::kDn, word::kUp})
        values_.Reset(id);
    tabKind_ = 0;
    // A fresh table rather than none: the next Flush sends it even without tabs, so those of the
    // paragraph before do not carry on. The leaders are cleared with it, because their indexes
    // refer to the table.
    tabs_ = OPtr<TabTable>(NewTabTable());
    leaders_.fill(0);
}

void RtfRead::AddTab() {
    // Once a Flush has taken the table, tab words are passed over until the next \pard.
    if (!tabs_)
        return;
    const Fixed position = TwipsToFixed(tok_.Parameter());
    tabs_->SetTab(tabKind_, position);
    const int32_t index = tabs_->TabIndexAt(position);
    if (index >= 0 && index < 256)
        leaders_[static_cast<size_t>(index)] = leader_ ? leader_ : u'\uFFFF';
    tabKind_ = 0;
    leader_ = 0;
}

int32_t RtfRead::ReadColorTable() {
    // An entry is stored at its semicolon, with 0 for parts not named.
    // {\colortbl;\red255\green0\blue0;} gives entry 0 black and entry 1 red. What follows the last
    // semicolon is dropped.
    Rgb entry;
    for (;;) {
        const TokenKind kind = tok_.Next();
        if (kind == kGroupClose)
            break;
        if (kind == kGroupOpen)
            return kNotRtf;
        if (kind == kControlWord) {
            const uint16_t id = tok_.Cut() ? 0 : words_.Find(tok_.Text());
            const auto byte = static_cast<uint8_t>(tok_.Parameter() & 0xFF);
            if (id == word::kRed)
                entry.r = byte;
            else if (id == word::kGreen)
                entry.g = byte;
            else if (id == word::kBlue)
                entry.b = byte;
            continue;
        }
        // Each ';' ends an entry; blanks between are passed over.
        for (char c : tok_.Text()) {
            if (c == ';') {
                colors_.push_back(entry);
                entry = Rgb{};
            } else if (c != ' ') {
                return kNotRtf;
            }
        }
    }
    EndGroup();
    return 0;
}

int32_t RtfRead::ReadFontTable() {
    // Starts at 1 for the table's own brace, which is already open. Every close runs EndGroup, the
    // last one included, so depth_ is right on return.
    int32_t nesting = 1;
    int16_t number = 0;
    tok_.SetNameMode(true);
    // Leaves name mode on each way out, also when an early return or an error ends the table.
    struct NameModeOff {
        Tokenizer& t;
        ~NameModeOff() { t.SetNameMode(false); }
    } off{tok_};
    int16_t lastParameter = 0;
    while (nesting > 0) {
        const TokenKind kind = tok_.Next();
        if (kind == kGroupOpen) {
            ++nesting;
            BeginGroup();
        } else if (kind == kGroupClose) {
            --nesting;
            EndGroup();
        } else if (kind == kControlWord) {
            const std::string& name = tok_.Text();
            lastParameter = tok_.Parameter();
            const uint16_t id = tok_.Cut() ? 0 : words_.Find(name);
            if (id == word::kStar) {
                // SkipGroup reads this group's closing brace itself, so nesting is lowered here.
                // Name mode is off meanwhile and comes back for the names that follow.
                --nesting;
                tok_.SetNameMode(false);
                SkipGroup();
                tok_.SetNameMode(true);
            } else if (id == word::kF) {
                number = tok_.Parameter();
            } else if ((id >> 8) == 5) {
                return kNotRtf;
            } else if (name == "fcharset") {
                fonts_[number].charset = tok_.Parameter();
            }
        } else if (kind == kText) {
            std::string name = tok_.Text();
            // The name ends in the table's semicolon, which is not part of it: "Arial; " becomes
            // "Arial". A token with nothing else leaves the entry as it is.
            while (!name.empty() && (name.back() == ';' || name.back() == ' '))
                name.pop_back();
            while (!name.empty() && name.front() == ' ')
                name.erase(name.begin());
            if (name.empty())
                continue;
            // lastParameter belongs to the control word right before the name, so the suffix is
            // added only when that word carried 177, as \fcharset177 does.
            if (IsRightToLeftEdition() && lastParameter == 177 && !hebrewDefault_ &&
                name.find("Hebrew") == std::string::npos)
                name += "(Hebrew)";
            // Names are kept as UTF-8; their bytes are in the code page.
            fonts_[number].name = plat::toUtf8(name);
        }
    }
    return 0;
}

int32_t RtfRead::ReadStyleSheet() {
    int32_t nesting = 1;
    int16_t number = 0;
    // Gathers the words of one style until its name, the text, arrives: {\s1\b\fs28 Title;} stores
    // "\b \fs28 " under 1. \s itself is not stored, so replaying a style cannot call for a style
    // again.
    std::string definition;
    while (nesting > 0) {
        const TokenKind kind = tok_.Next();
        if (kind == kGroupOpen) {
            ++nesting;
            BeginGroup();
        } else if (kind == kGroupClose) {
            --nesting;
            EndGroup();
        } else if (kind == kControlWord) {
            const std::string& name = tok_.Text();
            const uint16_t id = tok_.Cut() ? 0 : words_.Find(name);
            if (id == word::kStar) {
                --nesting;
                SkipGroup();
            } else if (id == word::kS) {
                number = tok_.Parameter();
            } else if (id == word::kSBasedOn || id == word::kSNext || (id >> 8) == 3 || tok_.Cut()) {
            } else {
                // Each word ends in a blank, so that a replayed definition
                // never runs into the text that follows it.
                definition += "\\" + name + tok_.ParameterText();
                // Symbol words take no blank: after them it would count as text.
                if (std::isalpha(static_cast<unsigned char>(name[0])))
                    definition += ' ';
            }
        } else if (kind == kText) {
            styles_[number] = definition;
            definition.clear();
        }
    }
    return 0;
}

const FontEntry* RtfRead::LookedUpFontOf(int16_t number) {
    // The other editions do without the installed font, so the plain entry is enough and may be
    // null. Below, a missing number gets an entry of its own, and the pointer stays valid because
    // std::map does not move its elements.
    if (!IsDoubleByteMode() && !IsRightToLeftEdition())
        return FontOf(number);
    FontEntry& entry = fonts_[number];
    if (!entry.looked) {
        // Set before the lookup, so a font that is not found is not looked for again with every
        // run.
        entry.looked = true;
        const std::string name = entry.name.empty() ? defaultFontName_ : entry.name;
        OPtr<KVXFont> font = FontFromName(name, std::max<int32_t>(V(word::kFs), 2) * 32768, 0);
        if (font) {
            int32_t set = 0;
            font->IsDbcs(&set);
            entry.fontCharset = set;
            entry.rightToLeft = font->IsRightToLeft();
        }
        // A character set the font table names is the file's word on the
        // font: it decides over what the installed font (or the one taken
        // in place of a missing font) would say.
        if (entry.charset >= 0 && IsRightToLeftEdition())
            entry.rightToLeft = (entry.charset == kCharsetHebrew && HebrewEnabled()) ||
                                (entry.charset == kCharsetArabic && ArabicEnabled());
    }
    return &entry;
}

std::u16string RtfRead::Convert(const std::string& bytes, const FontEntry* font) {
    // Right-to-left fonts keep their characters in the private range:
    // bytes above 32 become 0xF100 plus the byte.
    if (font && font->rightToLeft && IsRightToLeftEdition()) {
        // A lead byte left over from another font's text is dropped as soon as a run is not
        // double-byte.
        leadByte_ = -1;
        std::u16string out;
        out.reserve(bytes.size());
        for (char c : bytes) {
            const auto b = static_cast<uint8_t>(c);
            out.push_back(b <= 32 ? char16_t(b) : static_cast<char16_t>(0xF100 + b));
        }
        return out;
    }
    // From here the code page is chosen: the font's own character set first, then the page from
    // \ansicpg, and last the byte conversions at the end. 1252 is left to those, and a
    // charsetIndex_ other than 0 keeps \ansicpg from being used.
    int charset = font ? font->charset : -1;
    // In the double-byte editions a font the table gives no character set
    // converts by the installed font's.
    if (charset < 0 && font && IsDoubleByteMode() && IsDbcsCharset(font->fontCharset))
        charset = font->fontCharset;
    int codePage = charset >= 0 ? CodePageOfCharset(charset) : 0;
    if (codePage == 0 && documentCodePage_ != 0 && documentCodePage_ != 1252 && charsetIndex_ == 0)
        codePage = documentCodePage_;
    std::u16string out;
    if (const int dbcs = CharsetOfCodePage(codePage)) {
        std::string all;
        // Joins a character split over two tokens: with Shift-JIS, 0x82 kept from the last run and
        // 0xA0 at the start of this one make 0x82A0.
        if (leadByte_ >= 0)
            all.push_back(static_cast<char>(leadByte_));
        leadByte_ = -1;
        all += bytes;
        for (size_t i = 0; i < all.size(); ++i) {
            const auto b = static_cast<uint8_t>(all[i]);
            if (IsDbcsLeadByteEx(dbcs, b)) {
                if (i + 1 >= all.size()) {
                    leadByte_ = b;
                    break;
                }
                const auto code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(all[++i]));
                const char16_t ch = CodePageToUnicode(dbcs, code);
                out.push_back(ch ? UnicodeToStoredChar(ch) : u'\uFFFD');
            } else if (b < 0x80) {
                out.push_back(b);
            } else if (dbcs == kCharsetShiftJis && b >= 0xA1 && b <= 0xDF) {
                // Half-width katakana are single bytes in Shift-JIS: 0xB1 gives 0xFF61 + 0x10 =
                // 0xFF71.
                out.push_back(UnicodeToStoredChar(static_cast<char16_t>(0xFF61 + (b - 0xA1))));
            } else {
                out.push_back(u'\uFFFD');
            }
        }
        return out;
    }
    leadByte_ = -1;
    if (codePage != 0) {
        std::string wide;
        if (plat::convertText("CP" + std::to_string(codePage), "UTF-16LE", bytes, wide)) {
            for (size_t i = 0; i + 1 < wide.size(); i += 2)
                out.push_back(UnicodeToStoredChar(
                    static_cast<char16_t>(static_cast<uint8_t>(wide[i]) | static_cast<uint8_t>(wide[i + 1]) << 8)));
            return out;
        }
    }
    if (charsetIndex_ == 1)
        return RomanBytesToWChars(bytes);
    return BytesToWChars(bytes);
}

void RtfRead::TextRun() {
    std::string bytes = tok_.Text();
    if (bytes.empty())
        return;
    if (tok_.Special()) {
        FlushChar(tok_.Special());
        return;
    }
    // Digits of right-to-left text are stored in reading order.
    if (!leftToRight_ && IsRightToLeftEdition()) {
        for (size_t i = 0; i < bytes.size();) {
            if (bytes[i] < '0' || bytes[i] > '9') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
                ++j;
            // Each run of digits is reversed by itself and everything else stays: "12 ab 345"
            // becomes "21 ab 543".
            std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    const std::u16string chars = Convert(bytes, LookedUpFontOf(static_cast<int16_t>(V(word::kF))));
    Flush(chars);
}

Object* RtfRead::TakeColor(int32_t index) {
    // The result, if not null, carries a reference that the caller has to release. An index
    // outside the colour table gives black.
    Rgb rgb{};
    bool black = true;
    if (index >= 0 && static_cast<size_t>(index) < colors_.size()) {
        rgb = colors_[static_cast<size_t>(index)];
        black = false;
    }
    uint32_t c = 0, m = 0, y = 0, k = 65535;
    if (!black) {
        c = (255u - rgb.r) * 257u;
        m = (255u - rgb.g) * 257u;
        y = (255u - rgb.b) * 257u;
        // The part common to all three inks moves into black. Red (255, 0, 0) gives 0, 65535,
        // 65535 with k 0, a process colour; grey 128 leaves the inks at 0 and k at 127 x 257 =
        // 32639, a tint of black.
        k = std::min({c, m, y});
        c -= k, m -= k, y -= k;
    }
    if (c || m || y) {
        d_.NewProcessColor(static_cast<uint16_t>(c), static_cast<uint16_t>(m), static_cast<uint16_t>(y),
                           static_cast<uint16_t>(k));
    } else if (k == 0) {
        d_.PushWhite();
    } else if (k == 65535) {
        d_.PushBlack();
    } else {
        d_.NewTint(static_cast<uint16_t>(k));
        d_.PushBlack();
        d_.ApplyColor(0);
    }
    // Taken off the stack, retained for the caller.
    Object* color = d_.GetDepth() > 0 ? d_.PeekFileable(0) : nullptr;
    if (color)
        color->Retain();
    if (d_.GetDepth() > 0 && color)
        d_.Pop(1);
    return color;
}

void RtfRead::Flush(std::u16string_view chars) {
    // Hidden text (\v) is dropped here, before a column is opened or characters are counted.
    if (chars.empty() || V(word::kV) != 0)
        return;
    if (chars.size() > 2048) {
        Flush(chars.substr(0, 2048));
        Flush(chars.substr(2048));
        return;
    }
    const auto count = static_cast<int32_t>(std::min<size_t>(chars.size(), 2048));
    // A text holds at most 32000 characters: a longer file goes on in a
    // further column to the right of the one before.
    if (!newBlock_ && inserted_ + count > kColumnCharacters) {
        // FinishBlock reads sent_.minRi, so sent_ is cleared only after it.
        FinishBlock();
        newBlock_ = true;
        ++overflowColumns_;
        sent_ = Sent{};
    }
    // Kept apart because newBlock_ is cleared below; it makes the first run of a column send its
    // spacing, indents and alignment even when they are unchanged.
    const bool first = newBlock_;
    if (newBlock_) {
        static constexpr int16_t kColumnKinds[5] = {0, 2, 1, 3, 3};
        // Points, rounded up from twips: paper 12240 with margins of 1800 leaves 8640, hence 432.
        // Further columns are set 18 points apart, so the second starts at 90 + 450 = 540.
        const int32_t width = (static_cast<int32_t>(V(word::kPaperW)) - V(word::kMargR) - V(word::kMargL) + 19) / 20;
        const Fixed x = static_cast<Fixed>(std::clamp<int64_t>(
            int64_t{TwipsToFixed(V(word::kMargL))} + int64_t{overflowColumns_} * (std::clamp(width, 1, 32000) + 18) * kFixedOne,
            -16384 * int64_t{kFixedOne}, 16384 * int64_t{kFixedOne}));
        DBIFNewTextColumn(d_, 0, 0, kColumnKinds[std::clamp(align_, 0, 4)],
                          static_cast<int16_t>(std::clamp(width, 1, 32000)), 1, 18 * kFixedOne);
        columnX_ = x;
        columnTop_ = top_;
        newBlock_ = false;
        inserted_ = 0;
    }
    // The range calls below run from here to 32000, past the end of the text, so they cover this
    // run without needing its length.
    const int32_t start = inserted_;
    inserted_ += count;
    OPtr<VDict> character(NewTagSet());
    OPtr<VDict> paragraph(NewTagSet());
    bool anyParagraph = false;
    PutTagInt(paragraph.get(), tag::kJapaneseJustify, IsJapaneseEdition() ? 1 : 0);
    // A size below one half-point (a negative "fs") reads as one half-point.
    const int32_t S = std::max<int32_t>(1, V(word::kFs));
    // Scripts are set at five eighths of the size: 24 half-points become 15.
    const int32_t S2 = script_ ? S * 5 / 8 : S;
    if (tabs_) {
        PutTagObject(paragraph.get(), tag::kTabTable, tabs_.get());
        std::u16string marks;
        for (char16_t c : leaders_) {
            if (!c)
                break;
            marks.push_back(c);
        }
        OPtr<UString> text(NewUString(""));
        text->SetChars(marks);
        PutTagObject(paragraph.get(), tag::kTabMarks, text.get());
        tabs_.reset();
        anyParagraph = true;
    }
    // Does not set anyParagraph: the style name only goes along when something else is sent, which
    // the first run of a column ensures.
    if (styleName_.get())
        PutTagObject(paragraph.get(), tag::kStyleName, styleName_.get());
    // Spacing, indents and alignment: sent when they change.
    const auto positive = [](int32_t v) { return std::max<int32_t>(v, 0); };
    const int32_t sb = positive(V(word::kSb)), sa = positive(V(word::kSa)), li = positive(V(word::kLi)),
                  ri = positive(V(word::kRi));
    int32_t fi = V(word::kFi);
    // The first line cannot start left of the column: with li 360, fi -720 becomes -360.
    if (fi + li < 0)
        fi = -li;
    const auto send = [&](int32_t value, int32_t& last, TagId id) {
        if (first || value != last) {
            PutTagFixed(paragraph.get(), id, TwipsToFixed(value));
            last = value;
            anyParagraph = true;
        }
    };
    send(sb, sent_.sb, tag::kSpaceBefore);
    send(sa, sent_.sa, tag::kSpaceAfter);
    send(li, sent_.li, tag::kLeftIndent);
    // Has to stand before the send of ri, which overwrites the last value compared here.
    if (first || ri != sent_.ri) {
        sent_.minRi = first ? ri : std::min(sent_.minRi, ri);
    }
    send(ri, sent_.ri, tag::kRightIndent);
    send(fi, sent_.fi, tag::kFirstIndent);
    if (first || align_ != sent_.align) {
        static constexpr int32_t kAlign[5] = {0, 1, 2, 3, 3};
        PutTagInt(paragraph.get(), tag::kAlignment, kAlign[std::clamp(align_, 0, 4)]);
        sent_.align = align_;
        anyParagraph = true;
    }
    // Line spacing: negative exact, above the size fixed, else automatic.
    const int32_t sl = V(word::kSl);
    // The size is part of the test, because it decides between fixed and automatic: at 24
    // half-points the limit is 240 twips, so sl 360 gives 18 points and sl 240 automatic.
    if (first || sl != sent_.sl || S2 != sent_.size) {
        Fixed leading = 0;
        if (sl < 0)
            leading = TwipsToFixed(-sl);
        else if (sl > S2 * 10)
            leading = TwipsToFixed(sl);
        PutTagInt(character.get(), tag::kLeadingMode, leading ? 1 : 0);
        PutTagFixed(character.get(), tag::kLeading, leading);
        sent_.sl = sl;
    }
    // Script shift and baseline shift.
    Fixed shift = 0;
    // 0xCCCC is 0.8 in 16.16. At 24 half-points a superscript rises by 12 x 0.8 / 2 = 4.8 points;
    // a subscript gets 4.8 - 7.5 x 0.8 = -1.2.
    constexpr Fixed kEight = 0xCCCC;
    if (script_ == 2) {
        shift = FixedMul(FixedDiv(S * kFixedOne, 2 * kFixedOne), kEight) / 2;
    } else if (script_ == 1) {
        shift = FixedMul(FixedDiv(S * kFixedOne, 2 * kFixedOne), kEight) / 2 -
                FixedMul(FixedDiv(S2 * kFixedOne, 2 * kFixedOne), kEight);
    }
    const int32_t dshift = static_cast<int32_t>(V(word::kUp)) - V(word::kDn);
    if (first || dshift != sent_.shift || shift != 0) {
        PutTagFixed(character.get(), tag::kBaselineShift, static_cast<Fixed>(dshift * 32768 + shift));
        sent_.shift = dshift;
    }
    // Tracking in quarter-points, six bits with the sign past 56.
    int32_t e = V(word::kExpnd) & 0x3F;
    // -4 masked to six bits is 60, and 60 - 64 is -4 again, one point tighter. The value sent is
    // relative to the size, so a new size sends it again.
    if (e > 56)
        e -= 64;
    if (first || e != sent_.tracking || S2 != sent_.size) {
        PutTagFixed(character.get(), tag::kRangeKern, FixedDiv(e * kFixedOne / 4, S2 * 32768));
        sent_.tracking = e;
    }
    // Colour and effect.
    const int32_t runStyle = V(word::kShad)     ? 1
                             : V(word::kOutl)   ? 2
                             : V(word::kStrike) ? 3
                             : V(word::kUl)     ? 4
                                                : 0;
    const int32_t cf = V(word::kCf);
    int16_t effectKind = 99;
    DBIFEffectRecord record;
    Held color, pattern;
    // Decided for every run: a run after a tab or a paragraph end would
    // otherwise take its colour from before them.
    {
        sent_.style = runStyle;
        sent_.cf = cf;
        {
            Object* taken = TakeColor(cf);
            color.Set(taken);
            if (taken)
                taken->Release();
        }
        Object* fill = nullptr;
        Object* stroke = nullptr;
        Held fillHeld, strokeHeld;
        const auto makeFill = [&] {
            d_.NewBasicFill(0);
            d_.Push(color.get());
            d_.ApplyColor(0);
            fillHeld.Set(d_.PeekFileable(0));
            d_.Pop(1);
            fill = fillHeld.get();
        };
        // Outlined text gets a stroke and no fill; the other cases below call makeFill and leave
        // the stroke null.
        if (runStyle == 2) {
            DBIFTextSetRangeEffect(d_, start, 32000, 3, DBIFEffectRecord{});
            d_.NewBasicStroke(0, kFixedOne / 4, 4 * kFixedOne, 0, 0);
            d_.Push(color.get());
            d_.ApplyColor(0);
            strokeHeld.Set(d_.PeekFileable(0));
            d_.Pop(1);
            stroke = strokeHeld.get();
            effectKind = 3;
        } else if (runStyle == 4) {
            const int32_t ul = V(word::kUl);
            static const std::vector<Fixed> kDashes[10] = {
                {}, {}, {}, {}, {kFixedOne, kFixedOne}, {12 * kFixedOne, 2 * kFixedOne, 2 * kFixedOne, 2 * kFixedOne,
                                                         2 * kFixedOne, 2 * kFixedOne},
                {12 * kFixedOne, 2 * kFixedOne, 2 * kFixedOne, 2 * kFixedOne}, {8 * kFixedOne, 4 * kFixedOne}, {}, {}};
            const std::vector<Fixed>& dashes = kDashes[std::clamp(ul, 0, 9)];
            if (!dashes.empty() && d_.GetDashPatterns())
                pattern.Set(NewLinePatFrom(0, static_cast<int16_t>(dashes.size()), dashes.data()));
            record.first = pattern.get();
            record.second = color.get();
            DBIFTextSetRangeEffect(d_, start, 32000, 4, record);
            effectKind = 4;
            makeFill();
        } else if (runStyle == 3) {
            record.first = color.get();
            record.value = S2 * 32768 / 4;
            DBIFTextSetRangeEffect(d_, start, 32000, 5, record);
            effectKind = 5;
            makeFill();
        } else {
            effectKind = runStyle == 1 ? 1 : 3;
            makeFill();
        }
        if (effectKind == 3)
            PutTagObject(character.get(), tag::kTextEffect, nullptr);
        PutTagObject(character.get(), tag::kTextFill, fill);
        PutTagObject(character.get(), tag::kTextStroke, stroke);
    }
    // Horizontal scale, for this run only.
    PutTagFixed(character.get(), tag::kHorizontalScale,
                FixedDiv(V(word::kCharScaleX) * kFixedOne, 100 * kFixedOne));
    // One run uses up the scale; the next needs its own \charscalex or gets the initial value.
    values_.Reset(word::kCharScaleX);
    DBIFTextAppendStyled(d_, chars.data(), count, character.get(), effectKind == 3 ? 99 : effectKind, record);
    if (anyParagraph)
        DBIFSetTextAttrs(d_, paragraph.get(), nullptr, start, 32000);
    // The font: by family, size and style.
    const int32_t fontNumber = V(word::kF);
    const int32_t bold = V(word::kB) != 0, italic = V(word::kI) != 0;
    // Sent with every run: a paragraph end does not take a font set over
    // a range that starts at it, so the run after it would inherit the
    // font from before the break.
    {
        const FontEntry* font = FontOf(static_cast<int16_t>(fontNumber));
        const std::string name = font && !font->name.empty() ? font->name : defaultFontName_;
        DBIFTextSetRangeFont(d_, name, S2 * 32768, bold | italic << 1, start, 32000, true);
        sent_.font = fontNumber;
        sent_.bold = bold;
        sent_.italic = italic;
    }
    // Updated last, as the line spacing and the tracking above compare against the size of the run
    // before.
    sent_.size = S2;
}

void RtfRead::FinishBlock() {
    // No column is open, as in a file without visible text. newBlock_ is not set here, so a caller
    // that goes on has to do it.
    if (newBlock_)
        return;
    if (sent_.minRi > 0)
        DBIFFitTextWidth(d_, false);
    DBIFFitTextBlock(d_, false, true, 792 * kFixedOne);
    // The column's top left corner at the left margin and the paper's
    // height less the top margin.
    if (auto* column = ObjectCast<Element>(d_.PeekFileable(0))) {
        FixedRect box{};
        // Measured after the fitting calls, since these may change the box the move is computed
        // from.
        column->GetBBox(0, &box);
        FixedMatrix m;
        MtxSetTranslate(m, columnX_ - box.x0, columnTop_ - box.y1);
        d_.Transform(m);
    }
    top_ = TwipsToFixed(V(word::kPaperH) - V(word::kMargT));
    d_.EndElem(true, false);
}

}  // namespace rtfrdr_detail

using namespace rtfrdr_detail;

int32_t RtfImport(DBIF* dbif, MStream* stream) {
    if (!dbif || !stream)
        return kNotRtf;
    // Errors become return codes here: 0 is success, so a raised code of 0, the user's stop, is
    // changed to kRtfStopped.
    int32_t code = 0;
    try {
        const int32_t size = std::max(0, stream->GetSize() - stream->GetPosition());
        RtfRead import(dbif, stream, size);
        import.ReadBody();
    } catch (const ExceptionRec& e) {
        code = e.code();
        if (code == 0)
            code = kRtfStopped;
    } catch (const std::bad_alloc&) {
        code = err::kMemory;
    }
    if (code != 0) {
        try {
            // A failed import may leave objects on the stack, so it is emptied. An error raised
            // while doing so is swallowed, and the caller gets the first one.
            for (int16_t n = dbif->GetDepth(); n > 0; --n)
                dbif->Pop(1);
        } catch (const ExceptionRec&) {
        }
    }
    return code;
}

bool RTFRdr::CanRead(MFile* file) { return ReadFileStart(file, "{\\rtf", 5, 0); }

OPtr<Object> RTFRdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return {};
    ReaderDocument doc = NewReaderDocument();
    AddDocumentDefaults(doc.header.get());
    DBIF* dbif = DBIFCreate(nullptr);
    dbif->SetDoc(doc.header.get());
    bool opened = false;
    int32_t code = 0;
    // Errors are kept as a code so that the stream is closed and the DBIF destroyed before
    // anything is raised.
    try {
        if (!stream->IsOpen()) {
            stream->Open(kStreamRead);
            opened = true;
        }
        code = RtfImport(dbif, stream);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    if (opened)
        stream->Close();
    DBIFDestroy(dbif);
    if (code != 0) {
        doc.header.reset();
        // Not being RTF is no error: the caller gets an empty result. Other failures raise, with
        // code 0 again for a stop by the user.
        if (code == kNotRtf)
            return {};
        Raise(code == kRtfStopped ? 0 : code);
    }
    doc.block->FixListClasses();
    return OPtr<Object>(doc.header.get());
}

}  // namespace iw
