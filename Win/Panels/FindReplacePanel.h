#pragma once
// Find and replace text (panel 370, Window > Find Text and Edit > Find &
// Replace): SearchText walks the text blocks of the selection, or of the
// whole document when the selection holds none, finds each match of the
// find text (text/content/TextSearch.h), selects it in the document and
// shows it in the panel; Replace changes the shown match, Replace All every
// match as one undoable step. SearchTextAide (371) is the panel's dialog
// logic over the controls of template 25101 in a floating window that
// exists once.
//
// Search states: 0 made, 1 a search ended, 2 a search under way, 3 a match
// is shown. Preferences: "TextFindMatchCase", "TextFindMatchWholeWords",
// "TextFindShowSelection", and "DoSmartQuotes" for replacements.

#include <cstdint>
#include <string>
#include <string_view>

#include "Win/Framework/DialogAide.h"
#include "Win/Panels/TextEditor.h"

namespace iw {

class BlackBoard;
class MultiCmd;
class SearchTextAide;

inline constexpr int32_t kFindPanelTemplate = 25101;
inline constexpr int32_t kFindPanelStrings = 20816, kFindCodeStrings = 20817, kReplaceCodeStrings = 20818;
// Warning codes (items code + 2 of list 20802): the search of the whole
// document or of the selection ended, without and with the find text.
inline constexpr int32_t kFindEndedDocument = 9, kFindEndedSelection = 10, kFindEndedDocumentText = 11,
                         kFindEndedSelectionText = 12;
// The name of the replacing commands (item of list 20100).
inline constexpr int32_t kReplaceCommandItem = 88;

class SearchText : public TextEditor {
    IW_OBJECT_CLASS(SearchText, classid::kSearchText)
public:
    SearchText() = default;
    ~SearchText() override;

    Object* Init(int32_t classId) override;
    int32_t GetAideClassId() override { return classid::kSearchTextAide; }
    Object* CreateAide() override;
    void Show() override;
    void Notify(Object* key, Object* value) override;

    // Texts of 260 bytes or more leave the stored text as it was.
    void SetFindText(std::string_view text);
    void SetReplaceText(std::string_view text);
    const std::string& FindText() const { return find_; }
    const std::string& ReplaceText() const { return replace_; }

    // Starts a search from the current position of the selection's (or
    // the document's) text.
    bool CollectText(bool first, bool all) override;
    void FindNext();
    void Replace(std::string_view replaceText);
    // The number of replacements made (0 when the user stopped it: then
    // none is kept).
    int32_t ReplaceAll(std::string_view replaceText);
    // One step in the current block: 0 a match shown, 1 none further in
    // the block, 2 a match replaced, 4 the user asked to stop.
    int32_t ProcessText() override;
    void EndSearch(bool report, bool withText);

    bool IsSearching() const { return state_ > 1; }
    int16_t GetState() const { return state_; }
    SearchTextAide* GetFindPanel() const;

private:
    // Processes blocks from the current position; false when the walk
    // ended (or the user stopped it: stopped_).
    bool Continue(bool replacing);
    void Listen(bool on);
    // The current block's selection replaced by the encoded replace text,
    // inside the running Replace All when there is one; the length put in.
    int32_t ReplaceSelected();
    // Replace All in the current block: the match at first and every
    // further one before end, as one edit; 2 done (the position after
    // them), 0 stopped by the user, 1 nothing could be changed.
    int32_t ReplaceMatches(const std::u16string& chars, const std::u16string& pattern, int32_t first,
                           int32_t firstLength, int32_t end, bool matchCase, bool wholeWords);

    int16_t state_ = 0;
    BlackBoard* board_ = nullptr;      // not retained; compared only
    Object* shownBlock_ = nullptr;     // not retained; compared only
    std::string find_;
    std::string replace_;
    MultiCmd* replaceAll_ = nullptr;   // the running Replace All
    int32_t replaced_ = 0;
    bool replacing_ = false;
    bool stopped_ = false;
    bool working_ = false;             // our own selection changes
    bool listening_ = false;
};

class SearchTextAide : public DialogAide {
    IW_OBJECT_CLASS(SearchTextAide, classid::kSearchTextAide)
public:
    static constexpr uint32_t kReplaceAll = 104, kShowSelection = 110, kContext = 111, kFind = 200, kFindCodes = 201,
                              kReplace = 300, kReplaceCodes = 301, kWholeWords = 400, kMatchCase = 500,
                              kFindButton = 600, kReplaceButton = 601;

    SearchTextAide() = default;
    ~SearchTextAide() override;
    // Also makes the panel's window from template 25101, unless one exists.
    VeltoAide* InitAide(int32_t classId) override;
    void Activate() override;
    void Dismiss() override;
    void Deactivate();
    void Refresh();

    // Idle look: no default button, Find captioned item 1 and enabled only
    // with a find text, Replace and Replace All disabled, no context.
    void ResetPanel();
    void EnablePanel(bool enable) { Enable(enable); }
    // The text around the match end with the match selected.
    void ShowContext(std::string_view text, int32_t matchEnd, int32_t matchLength);
    void ShowMatch(std::string_view matched, std::string_view text, int32_t matchEnd, bool skipButtons);
    // The same for 16-bit text (the CJK editions): each character measured
    // as its code-page bytes (two for a double-byte character), words
    // parted by white space, the shown text at most 254 bytes; matchEnd and
    // matchLength count characters.
    void ShowContextWide(std::u16string_view text, int32_t matchEnd, int32_t matchLength);
    void ShowMatchWide(std::u16string_view text, int32_t matchLength, int32_t matchEnd, bool skipButtons);
    // The panel's commands (ids of the table above and 1 for Enter).
    void HandleCommand(uint32_t id, uint32_t notification);

    plat::WindowId Window() const { return GetDialogWindow(); }
    int32_t DefaultButton() const { return defaultButton_; }
    bool IsActivePanel() const { return active_; }
    void SetActive(bool active);
    // The code a code list's item stands for (16 items).
    static std::string CodeOfItem(int32_t index);
    const std::string& ShownContext() const { return context_; }

private:
    // After a match is shown: Find reads item 2, the three buttons enabled,
    // Find the default, the replace text selected (unless skipButtons).
    void ShowMatchButtons(bool skipButtons);
    SearchText* Search() const;
    void SetDefaultButton(int32_t id);
    void SelectReplaceText();
    void StatusText();

    bool active_ = false;
    int16_t defaultButton_ = 0;
    std::string context_;
};

// A new search initialised as panel 370; -108 when memory runs out.
SearchText* NewSearchText();

}  // namespace iw
