#pragma once
// The spelling panel (panel 378, Window > Spelling): SpellChecker walks the
// text blocks of the selection or of the whole document, asks the spelling
// service (text/SpellingService.h) about each, selects each problem in the
// document and applies the answer (change, change all, ignore, ignore all,
// add, delete a doubled word) as undoable text edits; SpellPanel (379) is
// its dialog aide, with the controls of template 25100 in SpellingPanel, a
// floating panel whose place is kept as window placement 378. Texts come
// from string list 20815; a finished check shows warning 7 (the document)
// or 8 (the selection).
//
// Check states: 0 unavailable (no language), 1 ready, 2 a check ended, 3
// checking, 4 a questioned word, 5 a doubled word that does not follow a
// space or a line feed, 6 one that does, 7 a missing capital. A check is in
// progress while the state is above 2.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Win/Framework/DialogAide.h"
#include "Win/Panels/TextEditor.h"

namespace iw {

class BlackBoard;
class SpellPanel;

inline constexpr int32_t kSpellingPanelTemplate = 25100, kSpellingStrings = 20815;
inline constexpr int32_t kUserDictionaryTemplate = 30301;
inline constexpr int32_t kSpellWarningDocument = 7, kSpellWarningSelection = 8;

class SpellChecker : public TextEditor {
    IW_OBJECT_CLASS(SpellChecker, classid::kSpellChecker)
public:
    SpellChecker() = default;
    ~SpellChecker() override;

    // The spelling service started and its languages offered: the stored
    // "SpellLangName" current when it is available, else the first.
    Object* Init(int32_t classId) override;
    int32_t GetAideClassId() override { return classid::kSpellPanel; }
    Object* CreateAide() override;
    void Show() override;
    void Notify(Object* key, Object* value) override;
    bool CollectText(bool first, bool all) override;
    int32_t ProcessText() override;

    void Ignore(std::string_view word);
    void IgnoreAll(std::string_view word);
    void Change(std::string_view text);
    void ChangeAll(std::string_view word, std::string_view replacement);
    void AddWord(std::string_view word, bool continueCheck);
    void Suggest(std::string_view text);
    void SetLanguage(std::string_view name);
    void EndCheck(bool withMessage);

    int32_t GetState() const { return state_; }
    bool Checking() const { return state_ > 2; }
    SpellPanel* GetSpellPanel() const;
    // The available language names in the service's order.
    std::vector<std::string> LanguageNames() const;

private:
    void Continue();
    void SubscribeWhileChecking(bool on);

    int16_t state_ = 0;
    BlackBoard* checkBoard_ = nullptr;  // not retained
    Object* lastText_ = nullptr;        // not retained; compared only
    bool working_ = false;              // our own selection changes
};

class SpellPanel : public DialogAide {
    IW_OBJECT_CLASS(SpellPanel, classid::kSpellPanel)
public:
    static constexpr uint32_t kAnswer = 100, kStart = 101, kChange = 102, kIgnoreAll = 103, kChangeAll = 104,
                              kAdd = 105, kSuggest = 106, kOptions = 107, kList = 108, kProblem = 109,
                              kContext = 111, kDeleteDefault = 601;

    SpellPanel() = default;
    ~SpellPanel() override;
    // Also makes the panel's window from template 25100 (once).
    VeltoAide* InitAide(int32_t classId) override;
    // Shows the window (hidden instead while the program's windows are),
    // checks the menu command and focuses the answer during a check.
    void Activate() override;
    // Hides the window, resets the panel and ends a running check without
    // a message.
    void Dismiss() override;
    void Hidden() override;
    void SelectLanguage(std::string_view name, bool select);
    void ShowContext(std::string_view text, int32_t wordEnd);
    void ShowWord(std::string_view word);
    void ShowSuggestions(const std::vector<std::string>& list);
    void Reset();
    void EnableControls(bool enable);
    // kind 1 questioned word, 2 doubled word, 3 missing capital.
    void ShowProblem(std::string_view word, std::string_view answer, const std::vector<std::string>& list,
                     const char* label, std::string_view text, int32_t wordEnd, int32_t kind);
    // The window's commands and the click on the problem field.
    void HandleCommand(uint32_t id, uint32_t notification);
    void ProblemFieldClicked();

    plat::WindowId Window() const { return GetDialogWindow(); }
    int32_t DefaultButton() const { return defaultButton_; }
    bool AnswerUntouched() const { return untouched_; }
    const std::string& QuestionedWord() const { return word_; }

private:
    SpellChecker* Checker() const;
    void SetDefaultButton(int32_t id);
    void ClearProblem();
    void FocusAnswer(bool whole);
    std::string Answer() const;
    void AnswerEdited();

    int16_t defaultButton_ = 0;
    bool untouched_ = true;
    bool settingAnswer_ = false;
    std::string label_;
    std::string word_;  // the questioned word (at most 259 characters)
    int32_t kind_ = 0;
};

// A new checker initialised as panel 378; -108 when memory runs out.
SpellChecker* NewSpellChecker();

// The program's preferences at the spelling page (the panel's options
// button), installed by the application.
using SpellingOptionsOpener = void (*)();
void SetSpellingOptionsOpener(SpellingOptionsOpener opener);

// The user-dictionary editor (dialog "EditUserDictDlg", template 30301) on
// an open text lexicon: its words one a line, written back by OK.
void RunUserDictionaryEditor(int32_t lexicon);

}  // namespace iw
