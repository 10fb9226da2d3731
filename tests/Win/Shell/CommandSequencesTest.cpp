// Seeded random sequences of editing commands sent through the document
// view's menu dispatch to documents read from a file: several layers and
// pages, rectangles, a group, a composite path, a blend, a text block, a
// locked and a hidden element, and in the wider documents elements on a
// second page, a clipped group, an element linked to a graphic style, an
// envelope and a symbol instance. Only the items the menu manager enables
// are chosen, between random selections, arrow-key nudges, and Undo and
// Redo steps (a command after some undos drops the redo list). Every Undo
// gives back the bytes saved before the step it undoes and every Redo those
// saved after it; after each sequence Undo all the way gives back the
// starting document's saved bytes, Redo all the way the furthest document's,
// and that document read back from its file saves the same bytes again. A
// failing sequence is shrunk to the fewest steps that still fail before it
// is reported.
//
// IW_COMMAND_SEQUENCES=N runs N seeds in place of the fixed few (from seed
// IW_COMMAND_SEQUENCES_FROM, 1 when not set);
// IW_COMMAND_SEQUENCES_TRACE=1 prints each step before it runs (for a
// sequence that ends the process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Command/AlignCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EditHelpers.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/DocManAide.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/IwApp.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/Prefs.h"
#include "Win/View/ViewCommands.h"
#include "fonts/KVXFont.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "support/DocumentBuilders.h"
#include "support/ElementListSlots.h"
#include "support/SplitMix.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace cmdseqtest {

namespace fs = std::filesystem;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// The items the sequences choose from: every one runs without a dialog.
const int32_t kCommands[] = {
    // Edit
    342, 304, 259, 260, 305, 306, 674, 309, 261, 428, 429, 310, 532, 678, 680, 264, 265, 339, 526,
    // Modify: Arrange, Align
    336, 278, 268, 337, 609, 607, 605, 604, 606, 608, 544,
    // Modify: group, lock, clip
    279, 344, 290, 343, 263,
    // Combine
    413, 658, 412, 420, 557, 415, 419, 422,
    // Paths
    291, 327, 572, 573, 704, 705, 569, 570, 571, 724, 725, 726, 727, 728,
    // Blend, stroke width
    270, 567, 425, 426,
    // Text: size, style, effect, alignment, leading, case, path text
    454, 460, 390, 391, 330, 316, 317, 318, 502, 468, 469, 470, 548, 549, 550, 501, 500, 499, 498, 552, 553,
    669, 670, 671, 672, 673, 273, 286, 271, 392, 393,
    // Combine items that ask nothing without their dialogs' hooks: Simplify,
    // Expand Stroke, Inset Path, Transparency; Select All on Layer or Page,
    // All on Page; the pages of the current page.
    414, 416, 421, 423, 417, 681, 706, 707, 708,
};

constexpr int32_t kUndo = 342;
constexpr int32_t kRedo = 304;

// The view's arrow keys, which nudge the selection, as steps -1 to -4.
const int32_t kNudgeKeys[] = {kTextLeft, kTextRight, kTextUp, kTextDown};
constexpr int32_t kNudgeCount = int32_t(std::size(kNudgeKeys));

// One step of a sequence: a menu item, or a new selection given by the
// elements' names. An element of the starting document is named by its
// path of indices (layer, element, member) there, "2.3.1"; one that a
// command made by the command step's place in the sequence (the unshrunk
// one while shrinking) and its place among the elements that step made,
// "@7.0". Names stay with
// their elements when other steps are left out or reorder the document.
struct Step {
    int32_t command = 0;
    std::vector<std::string> selection;
    int origin = -1;  // the step's place in the unshrunk sequence
};

Step Cmd(int32_t id) {
    return Step{id, {}, -1};
}
Step Sel(std::vector<std::string> names) {
    return Step{0, std::move(names), -1};
}
// The arrow key's nudge: 0 left, 1 right, 2 up, 3 down.
Step Nudge(int32_t arrow) {
    return Step{-1 - arrow, {}, -1};
}

std::string Describe(const std::vector<Step>& steps) {
    std::ostringstream out;
    for (const Step& s : steps) {
        if (s.command < 0) {
            out << "nudge" << "LRUD"[-1 - s.command] << " ";
            continue;
        }
        if (s.command) {
            out << s.command << " ";
            continue;
        }
        out << "{";
        for (size_t i = 0; i < s.selection.size(); ++i)
            out << (i ? " " : "") << s.selection[i];
        out << "} ";
    }
    return out.str();
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The view, its command dispatcher and the menu manager over one document.
struct Session {
    OPtr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
    OPtr<MenuMgr> manager;

    explicit Session(OPtr<DocMan> document) : doc(std::move(document)) {
        test::AttachMemoryView(doc.get(), link, view);
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        manager = OPtr<MenuMgr>(NewMenuMgr());
        manager->AttachDocument(doc->GetDocBoard());
    }
    ~Session() {
        manager->Hide();
        manager.reset();
        SetCurrentDocMan(nullptr);
        commands.reset();
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->Close();
    }
    bool Obey(int32_t id) {
        if (id < 0) {
            view->TextCommand(kNudgeKeys[-1 - id]);
            return true;
        }
        return commands->ObeyCommand(id, nullptr, false, 0);
    }

    // The names of the elements (see Step); the elements are held so that
    // no later element takes a freed one's address and name.
    std::vector<std::pair<OPtr<Element>, std::string>> names;
    // Names the elements of the layers that have none yet: by their paths
    // (prefix "") or by the command step that made them ("@N.").
    void NameNewElements(const std::string& prefix) {
        int made = 0;
        const std::vector<Layer*> layers = Layers();
        for (size_t l = 0; l < layers.size(); ++l)
            NameTree(layers[l], std::to_string(l), prefix, made);
    }
    void NameTree(Element* e, const std::string& path, const std::string& prefix, int& made) {
        auto* list = ObjectCast<ElemList>(e);
        for (int16_t i = 0; list && i < list->GetCount(); ++i) {
            Element* member = list->GetElem(i);
            const std::string where = path + "." + std::to_string(i);
            if (member && NameOf(member).empty())
                names.emplace_back(OPtr<Element>(member), prefix.empty() ? where : prefix + std::to_string(made++));
            NameTree(member, where, prefix, made);
        }
    }
    std::string NameOf(Element* e) const {
        for (const auto& [element, name] : names)
            if (element.get() == e)
                return name;
        return "";
    }
    // The element of the name when it is in the document now, else null.
    Element* Named(const std::string& name) {
        for (const auto& [element, known] : names)
            if (known == name)
                return InDocument(element.get()) ? element.get() : nullptr;
        return nullptr;
    }
    // Whether the element is on one of the layers now (and not in the undo
    // history only).
    bool InDocument(Element* e) {
        const std::vector<Layer*> layers = Layers();
        for (Element* up = e; up; up = up->GetParentElement()) {
            if (std::find(layers.begin(), layers.end(), up) != layers.end())
                return up != e;
            auto* parent = ObjectCast<ElemList>(up->GetParentElement());
            if (parent && parent->IndexOfChild(up) < 0)
                return false;
        }
        return false;
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    // The drawing layers, bottom first (not the pages or guides layers).
    std::vector<Layer*> Layers() {
        std::vector<Layer*> layers;
        MList* list = doc->GetLayers();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(list->At(i)); layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer())
                layers.push_back(layer);
        return layers;
    }
    Element* At(const std::vector<int>& where) {
        const std::vector<Layer*> layers = Layers();
        if (where.empty() || where[0] >= int(layers.size()))
            return nullptr;
        Element* e = layers[size_t(where[0])];
        for (size_t k = 1; k < where.size() && e; ++k) {
            auto* list = ObjectCast<ElemList>(e);
            e = list && where[k] < list->GetCount() ? list->GetElem(int16_t(where[k])) : nullptr;
        }
        return e;
    }
    void Select(const std::vector<std::string>& chosen) {
        OPtr<List> list(NewList(classid::kElement));
        for (const std::string& name : chosen)
            if (Element* e = Named(name); e && list->IndexOf(e) < 0)
                list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    // Whether the menu offers the item now. The Text items are taken only
    // with a text block selected that they reach (a locked one is left out
    // while locked elements are kept from edits): without one a font, size
    // or style sets the document's defaults for new text, a setting that is
    // not undone.
    bool Enabled(IWMenu* bar, int32_t id, bool refresh = true) {
        if (refresh)
            doc->NotifyChanges(true);
        if (id < 0)
            return doc->GetSelection() && doc->GetSelection()->Count() > 0;
        if (IsTextItem(id) && !ReachesText(doc->GetSelection()))
            return false;
        return bar->IsItemEnabled(MenuItemPath(id), id);
    }
    static bool ReachesText(List* selection) {
        OPtr<MList> blocks(NewMList(classid::kElement));
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            CollectTextFormatters(ObjectCast<Element>(selection->At(i)), blocks.get());
        return blocks->Count() > 0;
    }
    static bool HoldsText(Object* elements) {
        auto* list = ObjectCast<MList>(elements);
        if (auto* group = ObjectCast<ElemList>(elements))
            list = group->GetElems();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (ObjectCast<TextFormatter>(list->At(i)) || HoldsText(ObjectCast<ElemList>(list->At(i))))
                return true;
        return false;
    }
    static bool IsTextItem(int32_t id) {
        return (id >= 454 && id <= 470) || (id >= 498 && id <= 502) || (id >= 548 && id <= 553) ||
               (id >= 669 && id <= 673) || (id >= 316 && id <= 318) || id == 330 || id == 390 || id == 391;
    }
};

class CommandSequences : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        // Every step of the longest sequence stays undoable (ten by default).
        SetPrefByName("UndoCount", "100");
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText", "Pasteboard"})
            appBoard->Declare(AppKey(key), nullptr);
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
        dir = fs::temp_directory_path() / ("iw-cmdseq-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        PasteBd::Get().Clear();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText", "Pasteboard"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        FrameworkTest::TearDown();
        fs::remove_all(dir);
    }

    // Memory-only tags taken out of tag sets for a save: each set with its
    // tags, their objects held.
    using TakenTags = std::vector<std::pair<Fileable*, std::vector<std::tuple<TagId, TagValue, OPtr<Object>>>>>;

    // The document's bytes as Save writes them, through a file of the name.
    // The block's serial counter is left out (written as 0): it only
    // grows, so that numbers handed out stay unique across undo and redo.
    // The element lists are written without spare slots: a list files its
    // slot count, and one that grew and lost its new entries again keeps up
    // to ten spare slots (an undone Duplicate leaves its layer so), which
    // is no change of the document. The page records and the text
    // containers' settings are written without their memory-only tags (the
    // bleed and shadow strips worked out from the page list, a path text's
    // mark that it needs composing): a tag set files the count of all its
    // tags, and a document read back has those only from the next change
    // that sets them.
    std::string Saved(DocMan* doc, const std::string& name) {
        TakenTags caches;
        MList* pages = doc->GetHeader() ? doc->GetHeader()->GetPageList() : nullptr;
        for (int32_t i = 0; pages && i < pages->Count(); ++i)
            TakeMemoryOnlyTags(ObjectCast<VDict>(pages->At(i)), caches);
        MList* layers = doc->GetLayers();
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            TakeTextMemoryOnlyTags(ObjectCast<Element>(layers->At(i)), caches);
        const std::string bytes = SavedAsIs(doc, name);
        for (const auto& [tags, memoryOnly] : caches)
            for (const auto& [id, value, held] : memoryOnly)
                tags->PutTag(id, &value);
        return bytes;
    }
    // Takes the memory-only tags out of the tag set (a dictionary, or a text
    // container's own dictionary), kept (their objects held) in caches to be
    // put back.
    template <class Tags>
    static void TakeMemoryOnlyTags(Tags* tags, TakenTags& caches) {
        if (!tags)
            return;
        std::vector<std::tuple<TagId, TagValue, OPtr<Object>>> memoryOnly;
        for (int32_t k = tags->BuiltinTagCount(); k < tags->TagCount(); ++k) {
            TagValue value;
            const TagId id = tags->GetTagAt(k, &value);
            if (IsMemoryOnlyTag(id))
                memoryOnly.emplace_back(id, value, OPtr<Object>(IsObjectTag(id) ? value.AsObject() : nullptr));
        }
        if (memoryOnly.empty())
            return;
        for (const auto& [id, value, held] : memoryOnly)
            tags->RemoveTag(id);
        caches.emplace_back(tags, std::move(memoryOnly));
    }
    // The same for the settings of every text container in the element,
    // members included.
    static void TakeTextMemoryOnlyTags(Element* e, TakenTags& caches) {
        if (TextFormatter* text = AsTextFormatter(e))
            TakeMemoryOnlyTags(text, caches);
        auto* list = ObjectCast<ElemList>(e);
        for (int16_t i = 0; list && i < list->GetCount(); ++i)
            TakeTextMemoryOnlyTags(list->GetElem(i), caches);
    }
    std::string SavedAsIs(DocMan* doc, const std::string& name) {
        OPtr<IWFile> file = NewIWFile((dir / name).string(), nullptr);
        OPtr<Writer> writer(NewKVX4Wrt());
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        {
            testdoc::ElementListsWithoutSpareSlots trimmed(doc);
            WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), doc->GetHeader());
        }
        block->SetSerialCounter(serials);
        return ReadBytes(dir / name);
    }

    // The document read from the named file, as Open reads it.
    OPtr<DocMan> Open(const std::string& name) {
        OPtr<IWFile> file = NewIWFile((dir / name).string(), nullptr);
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), file.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        OPtr<DocMan> doc(DocMan::Create());
        {
            CurrentDocContextScope scope(doc.get());
            binding->OpenContent(nullptr);
        }
        doc->TakeContent(binding.get());
        OPtr<DocManAide> aide(NewObject<DocManAide>());
        aide->SetManager(doc.get());
        doc->SetAide(aide.get());
        // An envelope read links its original (and so names itself as the
        // original's parent, which is saved) at its first use, when its
        // window first draws it: as here, before any command.
        MList* layers = doc->GetLayers();
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            LinkEnvelopes(ObjectCast<Element>(layers->At(i)));
        return doc;
    }
    static void LinkEnvelopes(Element* e) {
        if (auto* envelope = ObjectCast<Envelope>(e))
            envelope->EnsureLinked();
        auto* list = ObjectCast<ElemList>(e);
        for (int16_t i = 0; list && i < list->GetCount(); ++i)
            LinkEnvelopes(list->GetElem(i));
    }

    // The starting document of the seed, written to "start.iw10": one or two
    // pages, two layers, filled rectangles, a group, a composite path (two
    // joined rectangles), a blend, a text block, a locked and a hidden
    // rectangle, some with a selected point. A wider document adds, after
    // those, rectangles on a second page, a clipped group, a rectangle
    // filled through a graphic style, an envelope over a rectangle and an
    // instance of a symbol of two rectangles (see AddWider).
    void BuildStart(uint64_t seed, bool wider = false) {
        test::SplitMix rng(seed * 7919 + 17);
        OPtr<DocMan> made = testdoc::NewNativeDocMan();
        if (rng.Int(0, 1)) {
            MList* pages = made->GetHeader()->GetPageList();
            OPtr<VMpObj> second(NewPageRecord(0, 0, false, F(300), F(200)));
            if (pages && PlacePage(pages, second.get(), false, nullptr))
                pages->Append(second.get());
        }
        OPtr<MString> name(NewMString("Top"));
        OPtr<Layer> top(NewLayer(kLayerVisible | kLayerForeground, name.get()));
        made->InsertElement(top.get(), nullptr, 0x7FFF);
        Session s(made);
        std::vector<Layer*> layers = s.Layers();
        Layer* base = made->GetDefaultLayer();
        OPtr<Color6> inks[] = {OPtr<Color6>(testdoc::SharedCmyk(0, 65535, 65535, 0)),
                               OPtr<Color6>(testdoc::SharedCmyk(65535, 0, 0, 0)),
                               OPtr<Color6>(testdoc::SharedCmyk(0, 0, 65535, 0))};
        auto rect = [&](Element* parent) {
            const double x = double(rng.Int(0, 250)), y = double(rng.Int(0, 250));
            const double w = double(rng.Int(5, 80)), h = double(rng.Int(5, 80));
            OPtr<Path> p(testdoc::FilledRect(FixedRect{F(x), F(y), F(x + w), F(y + h)}, inks[rng.Int(0, 2)].get()));
            made->InsertElement(p.get(), parent, 0x7FFF);
            if (rng.Int(0, 3) == 0)
                p->MarkSelected(int16_t(rng.Int(0, 3)), true);
            return p.get();
        };
        auto layer = [&]() -> Element* { return rng.Int(0, 1) ? base : top.get(); };
        for (int64_t i = 0, n = rng.Int(2, 5); i < n; ++i)
            rect(layer());
        // A group of two or three.
        OPtr<Group> group(NewGroup());
        made->InsertElement(group.get(), layer(), 0x7FFF);
        for (int64_t i = 0, n = rng.Int(2, 3); i < n; ++i)
            rect(group.get());
        // A composite path and a blend, made by their commands.
        for (int32_t id : {291, 270}) {
            Element* parent = layer();
            s.Select({});
            OPtr<List> two(NewList(classid::kElement));
            two->Append(rect(parent));
            two->Append(rect(parent));
            made->SetSelection(two.get(), false);
            s.Obey(id);
            ClearPendingErrors();
        }
        // A text block.
        {
            OPtr<VDict> tags(NewTagSet());
            OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
            PutTagObject(tags.get(), tag::kFont, font.get());
            const std::u16string chars = u"Seeded text";
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
            OPtr<TextFormatter> block;
            Element* parent = layer();
            {
                CurrentDocContextScope scope(made.get());
                block = NewTextColumn(parent, text.get(), FixedRect{F(20), F(20), F(140), F(60)});
            }
            made->InsertElement(block.get(), parent, 0x7FFF);
        }
        rect(layer())->SetLocked(true);
        rect(layer())->SetHidden(true);
        if (wider)
            AddWider(made.get(), seed, base, top.get());
        s.Select({});
        Saved(made.get(), "start.iw10");
    }

    // The wider document's elements, drawn from a generator of their own so
    // that the elements before them are those of the plain document. Each
    // goes to the end of one of the two layers.
    static void AddWider(DocMan* made, uint64_t seed, Layer* base, Layer* top) {
        test::SplitMix rng(seed * 104729 + 5);
        OPtr<Color6> inks[] = {OPtr<Color6>(testdoc::SharedCmyk(0, 65535, 65535, 0)),
                               OPtr<Color6>(testdoc::SharedCmyk(65535, 0, 0, 0)),
                               OPtr<Color6>(testdoc::SharedCmyk(0, 0, 65535, 0))};
        auto layer = [&]() -> Element* { return rng.Int(0, 1) ? base : top; };
        auto rectIn = [&](const FixedRect& area) {
            const double ax = FixedToDouble(area.x0), ay = FixedToDouble(area.y0);
            const double x = ax + double(rng.Int(0, 120)), y = ay + double(rng.Int(0, 120));
            const double w = double(rng.Int(5, 60)), h = double(rng.Int(5, 60));
            return OPtr<Path>(testdoc::FilledRect(FixedRect{F(x), F(y), F(x + w), F(y + h)}, inks[rng.Int(0, 2)].get()));
        };
        const FixedRect first{0, 0, F(250), F(250)};
        // Rectangles on a second page (added when the document has one page).
        MList* pages = made->GetHeader()->GetPageList();
        if (pages && pages->Count() < 2) {
            OPtr<VMpObj> second(NewPageRecord(0, 0, false, F(300), F(200)));
            if (PlacePage(pages, second.get(), false, nullptr))
                pages->Append(second.get());
        }
        // The pages in the order the program keeps them in (it sorts the
        // list again at every change of it).
        if (pages)
            SortPagesForReading(pages);
        if (pages && pages->Count() >= 2) {
            const FixedRect page = PageGetRect(pages->At(1));
            for (int64_t i = 0, n = rng.Int(1, 3); i < n; ++i)
                made->InsertElement(rectIn(page).get(), layer(), 0x7FFF);
        }
        // A clipped group: a frame and two rectangles it clips.
        {
            OPtr<ClipGroup> clip(NewClipGroup());
            clip->InsertElem(rectIn(first).get(), kAppendIndex);
            for (int i = 0; i < 2; ++i)
                clip->InsertElem(rectIn(first).get(), kAppendIndex);
            made->InsertElement(clip.get(), layer(), 0x7FFF);
        }
        // A rectangle without a fill of its own, filled by its graphic style.
        {
            OPtr<MString> name(NewMString("Seeded style"));
            OPtr<StylePropLst> style(NewStylePropLst(name.get()));
            OPtr<BasicFill> fill(MakeBasicFill(inks[rng.Int(0, 2)].get()));
            style->Put(PropKey(Key::kFill), fill.get());
            made->AccessBlock()->GetStyleList()->Append(style.get());
            OPtr<Path> styled = rectIn(first);
            styled->GetAttrList()->MDict::Remove(PropKey(Key::kFill));
            styled->GetAttrList()->SetParent(style.get());
            made->InsertElement(styled.get(), layer(), 0x7FFF);
        }
        // An envelope of the default shape over a rectangle.
        {
            OPtr<Path> inside = rectIn(first);
            OPtr<Envelope> envelope(NewEnvelope());
            envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
            FixedRect box;
            EnvelopeContentsBounds(inside.get(), &box);
            envelope->InitDefaultShape(box);
            envelope->SetOriginal(inside.get());
            made->InsertElement(envelope.get(), layer(), 0x7FFF);
        }
        // An instance of a symbol whose contents are a group of two
        // rectangles.
        {
            OPtr<Group> contents(NewGroup());
            for (int i = 0; i < 2; ++i)
                contents->InsertElem(rectIn(first).get(), kAppendIndex);
            OPtr<Object> name(NewUString("Seeded symbol"));
            OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), contents.get()));
            static_cast<MList*>(made->AccessBlock()->GetSymbolLibrary())->Append(symbol.get());
            OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
            made->InsertElement(instance.get(), layer(), 0x7FFF);
        }
    }

    // A random new selection: nothing, or one to four elements of the
    // layers, now and then a group's member.
    Step RandomSelection(Session& s, test::SplitMix& rng) {
        Step step;
        const std::vector<Layer*> layers = s.Layers();
        for (int64_t i = 0, n = rng.Int(0, 4); i < n; ++i) {
            const int l = int(rng.Int(0, int64_t(layers.size()) - 1));
            if (layers[size_t(l)]->GetCount() == 0)
                continue;
            std::vector<int> where = {l, int(rng.Int(0, layers[size_t(l)]->GetCount() - 1))};
            auto* group = ObjectCast<Group>(s.At(where));
            if (group && group->GetCount() > 0 && rng.Int(0, 3) == 0)
                where.push_back(int(rng.Int(0, group->GetCount() - 1)));
            step.selection.push_back(s.NameOf(s.At(where)));
        }
        return step;
    }

    // Runs the steps on the document read from "start.iw10" and returns what
    // went wrong ("" when nothing did). New steps are drawn from the
    // generator while fewer than `commands` menu items or nudges have run
    // (Undo and Redo steps not counted); the steps run are left in `steps`.
    // Items that leave an undo step without a change of the saved bytes are
    // added to `empty`.
    //
    // The bytes saved at each place of the undo history are kept: a step
    // that changes them without an undo step, an Undo or Redo that gives
    // other bytes than those of the place it goes to, or a Redo still
    // offered after a new undo step fails the sequence. The faults name
    // the command undone or redone, not places in the sequence, so that a
    // shorter sequence fails alike.
    std::string Run(std::vector<Step>& steps, test::SplitMix* rng, int commands, std::vector<int32_t>* empty,
                    bool keepClipboard = false) {
        const bool trace = std::getenv("IW_COMMAND_SEQUENCES_TRACE") != nullptr;
        if (!keepClipboard)
            PasteBd::Get().Clear();
        SetAlignChoices(0, 0, false);  // Align Again repeats what this sequence chose
        Session s(Open("start.iw10"));
        s.NameNewElements("");
        const std::string start = Saved(s.doc.get(), "before.iw10");
        // The saved bytes at each place of the undo history, and the item
        // whose undo step leads to each place.
        std::vector<std::string> history = {start};
        std::vector<int32_t> madeBy = {0};
        std::string last = "the start";  // what ran last, for the faults
        bool known = true;  // whether the document's bytes are those of its place in the history
        std::vector<Step> ran;
        std::string fault;
        int run = 0;
        for (size_t i = 0; fault.empty() && (rng ? run < commands : i < steps.size()); ++i) {
            Step step;
            if (!rng) {
                step = steps[i];
            } else if (const int64_t kind = rng->Int(0, 11); kind < 4) {
                step = RandomSelection(s, *rng);
            } else if (kind < 6 && s.Enabled(bar.get(), kind == 4 ? kUndo : kRedo)) {
                step.command = kind == 4 ? kUndo : kRedo;
            } else {
                std::vector<int32_t> enabled;
                s.doc->NotifyChanges(true);
                for (int32_t id : kCommands)
                    if (s.Enabled(bar.get(), id, false))
                        enabled.push_back(id);
                if (s.Enabled(bar.get(), -1, false))
                    for (int32_t arrow = 0; arrow < kNudgeCount; ++arrow)
                        enabled.push_back(-1 - arrow);
                if (enabled.empty()) {
                    step = RandomSelection(s, *rng);
                } else {
                    step.command = enabled[size_t(rng->Int(0, int64_t(enabled.size()) - 1))];
                }
            }
            if (step.origin < 0)
                step.origin = int(i);
            if (trace)
                std::cerr << "step " << Describe({step}) << "\n";
            if (!step.command) {
                s.Select(step.selection);
                ran.push_back(step);
                last = "a new selection";
                known = false;
                continue;
            }
            if (!s.Enabled(bar.get(), step.command))
                continue;  // not offered now: a user could not choose it
            const int32_t position = s.Position();
            if (size_t(position) >= history.size()) {
                fault = last + " left an undo step";
                break;
            }
            // The bytes are known after a step that left or moved through
            // an undo step, checked after anything else.
            if (!known && Saved(s.doc.get(), "step.iw10") != history[size_t(position)]) {
                fault = last + " changed the document without an undo step";
                break;
            }
            const std::string& before = history[size_t(position)];
            known = true;
            ran.push_back(step);
            if (step.command == kUndo || step.command == kRedo) {
                const bool undo = step.command == kUndo;
                fault = Moved(s, history, madeBy, position, undo);
                s.NameNewElements("@" + std::to_string(step.origin) + ".");
                if (fault.empty())
                    last = std::string(undo ? "Undo of " : "Redo of ") +
                           std::to_string(madeBy[size_t(undo ? position : position + 1)]);
                continue;
            }
            s.Obey(step.command);
            ClearPendingErrors();
            s.NameNewElements("@" + std::to_string(step.origin) + ".");
            const int32_t now = s.Position();
            ++run;
            last = Describe({step});
            last.pop_back();
            if (now == position) {
                known = false;  // no undo step: checked before the next step
                continue;
            }
            if (now != position + 1) {
                fault = last + " moved the undo history by " + std::to_string(now - position);
                break;
            }
            const std::string after = Saved(s.doc.get(), "step.iw10");
            if (empty && after == before)
                empty->push_back(step.command);
            history.resize(size_t(now));
            madeBy.resize(size_t(now));
            history.push_back(after);
            madeBy.push_back(step.command);
            if (s.Enabled(bar.get(), kRedo))
                fault = last + " left Redo offered";
        }
        steps = ran;
        if (fault.empty() && size_t(s.Position()) >= history.size())
            fault = last + " left an undo step";
        if (fault.empty() && Saved(s.doc.get(), "end.iw10") != history[size_t(s.Position())])
            fault = last + " changed the document without an undo step";
        if (fault.empty() && s.doc->GetCommandStack()->HasOverflowed())
            fault = "the undo history dropped its first steps";
        // Undo all the way, then Redo all the way, through the menu.
        while (fault.empty() && s.Position() > 0)
            fault = Moved(s, history, madeBy, s.Position(), true);
        if (fault.empty() && s.Enabled(bar.get(), kUndo))
            fault = "Undo is offered at the start";
        while (fault.empty() && size_t(s.Position()) + 1 < history.size())
            fault = Moved(s, history, madeBy, s.Position(), false);
        if (fault.empty() && s.Enabled(bar.get(), kRedo))
            fault = "Redo is offered at the end";
        ClearPendingErrors();
        if (!fault.empty())
            return fault;
        Saved(s.doc.get(), "end.iw10");
        Session reopened(Open("end.iw10"));
        if (Saved(reopened.doc.get(), "again.iw10") != history.back())
            return "the end document read back saves other bytes";
        return "";
    }

    // One Undo or Redo through the menu from the place of the undo history:
    // what went wrong, "" when it went to the next place with its bytes.
    std::string Moved(Session& s, const std::vector<std::string>& history, const std::vector<int32_t>& madeBy,
                      int32_t position, bool undo) {
        const int32_t to = undo ? position - 1 : position + 1;
        if (to < 0 || size_t(to) >= history.size())
            return undo ? "Undo is offered at the start" : "Redo is offered with nothing undone";
        const std::string what =
            std::string(undo ? "Undo of " : "Redo of ") + std::to_string(madeBy[size_t(undo ? position : to)]);
        if (!s.Enabled(bar.get(), undo ? kUndo : kRedo) || !s.Obey(undo ? kUndo : kRedo))
            return what + " is not offered";
        ClearPendingErrors();
        if (s.Position() != to)
            return what + " left the undo history at " + std::to_string(s.Position() - to) + " from its place";
        if (Saved(s.doc.get(), "moved.iw10") != history[size_t(to)])
            return what + (undo ? " differs from the document before it" : " differs from the document after it");
        return "";
    }

    // Drops runs of steps, halving their length down to single steps,
    // while the sequence still fails so. The steps are numbered afresh, the
    // names of elements that commands made with them.
    std::vector<Step> Shrink(std::vector<Step> steps, const std::string& fault) {
        size_t chunk = std::max<size_t>(1, steps.size() / 2);
        for (;;) {
            bool removed = false;
            for (size_t i = 0; i + chunk <= steps.size();) {
                std::vector<Step> fewer = steps;
                fewer.erase(fewer.begin() + std::ptrdiff_t(i), fewer.begin() + std::ptrdiff_t(i + chunk));
                std::vector<Step> ran = fewer;
                if (Run(ran, nullptr, 0, nullptr) == fault) {
                    steps = fewer;
                    removed = true;
                } else {
                    i += chunk;
                }
            }
            if (!removed && chunk == 1)
                return Renumbered(steps);
            if (!removed)
                chunk /= 2;
        }
    }

    static std::vector<Step> Renumbered(std::vector<Step> steps) {
        std::vector<std::pair<std::string, std::string>> renamed;
        for (size_t i = 0; i < steps.size(); ++i) {
            renamed.emplace_back("@" + std::to_string(steps[i].origin) + ".", "@" + std::to_string(i) + ".");
            steps[i].origin = int(i);
        }
        for (Step& step : steps)
            for (std::string& name : step.selection)
                for (const auto& [from, to] : renamed)
                    if (name.starts_with(from)) {
                        name = to + name.substr(from.size());
                        break;
                    }
        return steps;
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    fs::path dir;
};

TEST_F(CommandSequences, UndoAndRedoAllTheWayGiveBackTheSavedBytes) {
    int seeds = 3, first = 1;
    if (const char* n = std::getenv("IW_COMMAND_SEQUENCES"))
        seeds = std::max(1, std::atoi(n));
    if (const char* n = std::getenv("IW_COMMAND_SEQUENCES_FROM"))
        first = std::max(1, std::atoi(n));
    std::vector<std::string> emptySteps;
    for (int seed = first; seed < first + seeds; ++seed) {
        BuildStart(uint64_t(seed), true);
        test::SplitMix rng{uint64_t(seed)};
        std::vector<Step> steps;
        std::vector<int32_t> empty;
        const int commands = int(rng.Int(5, 20));
        const std::string fault = Run(steps, &rng, commands, &empty);
        for (int32_t id : empty)
            emptySteps.push_back(std::to_string(id) + " (seed " + std::to_string(seed) + ")");
        if (!fault.empty())
            ADD_FAILURE() << "seed " << seed << ": " << fault << "\n  sequence: " << Describe(steps)
                          << "\n  shortest: " << Describe(Shrink(steps, fault));
    }
    if (!emptySteps.empty()) {
        std::string list;
        for (const std::string& e : emptySteps)
            list += " " + e;
        RecordProperty("EmptyUndoSteps", list);
        std::cerr << "items that left an empty undo step:" << list << "\n";
    }
}

// Sequences shrunk from random runs, each on the document of its seed.
TEST_F(CommandSequences, FoundSequences) {
    const struct {
        uint64_t seed;
        std::vector<Step> steps;
        bool wider = false;  // on the seed's wider document
    } cases[] = {
        // Align Left moves a text block and back on undo: the block came
        // back with an identity transform it had not had.
        {36, {Sel({"2.2", "2.1"}), Cmd(609)}},
        // Paste Attributes put the copied fill's unnamed colour into the
        // document's colour list, which holds named colours only: the
        // document read back saved other bytes.
        {1, {Sel({"1.0"}), Cmd(428), Cmd(429)}},
        // Duplicate adds two copies to a layer of nine elements, whose list
        // grows to twenty slots; after the undo it keeps nineteen (ten
        // spare), where it had ten, and saves that slot count.
        {95, {Sel({"2.0", "1.1", "1.4", "2.0"}), Cmd(264)}},
        // Group, then Ungroup: an element list that was empty at the start
        // kept ten spare slots after the undo.
        {105, {Sel({"2.1", "1.1", "2.0", "2.1"}), Cmd(279), Cmd(344)}},
        // Clone, then Divide: the layer's list keeps more spare slots.
        {150, {Sel({"1.1", "1.4", "2.1"}), Cmd(265), Cmd(658)}},
        // Lock, then Plain with the locked text block still selected: the
        // builder leaves locked blocks out, so the style went into the
        // document's text defaults, which no undo gives back.
        {107, {Sel({"2.0", "1.0", "2.1"}), Cmd(290), Cmd(330)}},
        // Upper Case on whole text blocks: the range selected only for the
        // command stayed selected after the undo.
        {30, {Sel({"2.3", "2.5"}), Cmd(669)}, true},
        // Paste Attributes that changes nothing, after an Undo: the command
        // refuses and leaves no undo step, but its push had discarded the
        // redo entries, so Correct Direction could no longer be redone.
        {151, {Sel({"1.1", "2.1"}), Cmd(260), Nudge(1), Cmd(419), Cmd(342), Cmd(429)}, true},
        // The same after Align Left: the published Redo still named the
        // Align the refused push had discarded, and Redo did nothing.
        {2, {Sel({"1.3"}), Cmd(260), Sel({"2.3", "1.6", "2.7"}), Cmd(609), Cmd(342), Cmd(429)}, true},
        // Group takes the composite path 1.3 from its layer and gives it
        // the layer's name; Decrease Stroke Width then changes its
        // members, whose attributes the composite copied over its own list,
        // name and all, and the undo gave the stroke back without the name.
        {2, {Sel({"1.3", "1.2", "2.1"}), Cmd(279), Cmd(425)}},
        // A blend of the composite path 1.0 and two rectangles: reading
        // rebuilt the start points per key over the stored table, which
        // holds one per subpath, and the document read back saved another
        // start point.
        {113, {Sel({"2.1", "1.0", "2.7"}), Cmd(270)}, true},
        // Duplicate moves its copy of the blend before the copy enters the
        // document, which left the copy waiting for a rebuild; the nudge
        // rebuilt it, and so did the nudge's undo.
        {2015, {Sel({"2.4", "1.4"}), Cmd(270), Cmd(264), Nudge(1)}, true},
        // Paste of a rectangle into the empty text that Text Inside Path
        // made: an inline graphic at the caret. Undo left the empty
        // paragraph with the graphic's character tags.
        {1008, {Sel({"1.1"}), Cmd(260), Cmd(286), Cmd(305)}, true},
        // A blend of the composite path 1.4 and a rectangle: Increase
        // Stroke Width reaches the composite's second subpath through the
        // first, whose attributes it copies without measuring its box
        // again; the rebuild after the undo placed the point the lone
        // subpath blends to by that stale box.
        {3230, {Sel({"1.4", "1.0"}), Cmd(270), Cmd(426)}, true},
        // 2.2 is the clipped group. Send to Back and Send Backward of all its
        // members moved the clipping path up and the contents back under it,
        // an undo step that changed nothing.
        {457, {Sel({"2.2.0", "2.2.1", "2.2.2"}), Cmd(337)}, true},
        {457, {Sel({"2.2.2", "2.2.0", "2.2.1"}), Cmd(268)}, true},
        // Group, then Join the two grouped rectangles into a composite path
        // that keeps their layer name ahead of their stroke: a stroke width
        // change spread to the composite put the name after the stroke, and
        // the undo left it there.
        {5568, {Sel({"2.0", "2.5"}), Cmd(279), Cmd(425), Cmd(291), Cmd(426)}, true},
        // A blend of a rectangle and the rectangle filled through its
        // graphic style, copied and pasted: the blend's copies kept the
        // keys and prepared paths of the original, based on its document's
        // style, so the pasted blend read back saved other bytes; with a
        // stroke on the other key the copy's steps, blending a stroke with
        // none, stopped the save with an error.
        {5368, {Sel({"2.3", "2.4"}), Cmd(270), Cmd(260), Cmd(305)}, true},
        {5368, {Sel({"2.3"}), Cmd(425), Sel({"2.3", "2.4"}), Cmd(270), Cmd(260), Cmd(305)}, true},
        // A blend whose keys' strokes do not blend (one has a stroke, one
        // none) is invalid; Decrease Stroke Width gives both a stroke and
        // the blend is rebuilt; after the undo the rebuild failed again, and
        // the blend kept the prepared paths of the stroked keys.
        {5372, {Sel({"1.0"}), Cmd(425), Sel({"1.0", "1.1"}), Cmd(270), Cmd(425)}, true},
        // The same through a paste: the pasted copy of the blend takes a
        // stroke from the document's default style with its copied style.
        {6109, {Sel({"2.3", "2.6"}), Cmd(270), Cmd(260), Cmd(305), Cmd(425)}, true},
        // A blend of the group 2.3 and a rectangle; Reverse Direction
        // replaces its keys in place, and the blend's key list and the group
        // key's member list grow by ten slots and keep them after the undo:
        // spare slot counts, written without their spare slots as every
        // element list is.
        {337, {Sel({"2.3", "2.2"}), Cmd(270), Cmd(422)}, true},
        // Crop by the rectangle 2.9 cuts away every member of the group
        // 2.3, which stays empty (and was left selected); Align Bottom took
        // the empty group's inverted box for an item, and its width
        // overflowed.
        {1691, {Sel({"2.3", "2.9"}), Cmd(557), Cmd(608)}, true},
        {1691, {Sel({"2.3", "2.9"}), Cmd(557), Sel({"2.3", "1.0"}), Cmd(608)}, true},
        // Remove Overlap, then Intersect of the rectangle 1.0, the members
        // of the group 2.1 and the rectangle 1.5, which meet nowhere:
        // Intersect takes them all out, the group as a whole, and left its
        // members selected; Union of them made a composite path, whose undo
        // put the removed group back.
        {2063, {Sel({"1.0", "2.1", "1.5"}), Cmd(415), Cmd(412), Cmd(413)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.steps));
        BuildStart(c.seed, c.wider);
        std::vector<Step> steps = c.steps;
        // No step of these sequences leaves an undo step that changes
        // nothing.
        std::vector<int32_t> empty;
        EXPECT_EQ(Run(steps, nullptr, 0, &empty), "");
        EXPECT_TRUE(empty.empty()) << "an undo step that changes nothing, made by item " << empty.front();
    }
}

// A document with text saves, opens with its text block, and saves the
// same bytes again: text containers are elements in memory, though the
// class table does not make them kind of Element.
TEST_F(CommandSequences, ADocumentWithATextBlockOpensAgain) {
    BuildStart(1);
    std::string first;
    {
        Session s(Open("start.iw10"));
        EXPECT_TRUE(Session::HoldsText(s.Layers()[1]) || Session::HoldsText(s.Layers()[2]));
        first = Saved(s.doc.get(), "first.iw10");
    }
    Session again(Open("first.iw10"));
    EXPECT_EQ(Saved(again.doc.get(), "again.iw10"), first);
}

// Sequences shrunk from random runs that need a clipboard filled in
// another document, closed since.
TEST_F(CommandSequences, SequencesWithTheClipboardOfAnotherDocument) {
    const struct {
        uint64_t copySeed;
        std::vector<Step> copy;
        uint64_t seed;
        std::vector<Step> steps;
        bool copyWider = false;  // copied from the wider document of copySeed
    } cases[] = {
        {1, {Sel({"1.0"}), Cmd(260)}, 11, {Sel({"1.2"}), Cmd(309)}},
        // Copy Attributes, then Paste Attributes in another document.
        {1, {Sel({"1.0"}), Cmd(428)}, 11, {Sel({"1.2", "2.0"}), Cmd(429)}},
        // 2.3 is the rectangle filled through its graphic style. Its copy on
        // the clipboard was based on the document's own style, freed with
        // the document: pasting the copy's attributes, or letting the
        // clipboard go, read the freed style.
        {43, {Sel({"2.3"}), Cmd(428)}, 11, {Sel({"1.2"}), Cmd(429)}, true},
        // Pasting the copy brings its style into the document's style list,
        // where Undo left it.
        {43, {Sel({"2.3"}), Cmd(260)}, 11, {Cmd(305)}, true},
        {43, {Sel({"2.3"}), Cmd(259)}, 11, {Sel({"2.0"}), Cmd(309)}, true},
        // Text flowed inside 2.5, the rectangle filled through its graphic
        // style. The text's copy on the clipboard held the document's own
        // path, based on the document's style: letting the clipboard go,
        // or pasting the copy, read the freed style. Copied, cut, and
        // copied in a group.
        {360, {Sel({"1.4", "2.5"}), Cmd(286), Cmd(260)}, 11, {Cmd(305)}, true},
        {360, {Sel({"1.4", "2.5"}), Cmd(286), Cmd(259)}, 11, {Sel({"2.0"}), Cmd(309)}, true},
        {360, {Sel({"1.4", "2.5"}), Cmd(286), Cmd(279), Cmd(260)}, 11, {Cmd(305)}, true},
        // 1.7 is a symbol instance. Its copy on the clipboard named the
        // document's own symbol, freed with the document: pasting the copy
        // read the freed symbol. The paste brings a copy of the symbol into
        // the library, which Undo takes out and Redo puts back.
        {360, {Sel({"1.7"}), Cmd(260)}, 11, {Cmd(305)}, true},
        {360, {Sel({"1.7"}), Cmd(260)}, 11, {Cmd(305), Cmd(342), Cmd(304)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.steps));
        BuildStart(c.copySeed, c.copyWider);
        std::vector<Step> copy = c.copy;
        ASSERT_EQ(Run(copy, nullptr, 0, nullptr), "");
        // The clipboard keeps its contents but no longer names the closed
        // document they came from.
        EXPECT_NE(PasteBd::Get().GetContents(false, nullptr), nullptr);
        EXPECT_EQ(PasteBd::Get().GetDocument(), nullptr);
        BuildStart(c.seed);
        std::vector<Step> steps = c.steps;
        EXPECT_EQ(Run(steps, nullptr, 0, nullptr, true), "");
    }
}

}  // namespace cmdseqtest
}  // namespace iw
