// Modify > Apply Master Page with a choice: the dialog lists the current
// document's master pages and then those of the other open documents;
// the entry chosen is applied to the current page (another document's
// master page as a copy), Cancel changes nothing, and with a single master
// page of the document's own it is applied without asking.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/DialogDriver.h"
#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Props/VMpObj.h"
#include "Win/View/MasterPageChooser.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "support/FixedLiterals.h"

namespace fwtest::master_page_chooser_test {
namespace {

using namespace iw;
using testlit::F;

// A document with one 60 x 40 page at (20, 20) and the given number of
// master pages made from it, each with a rectangle on the default layer.
struct Document {
    explicit Document(int masters) {
        doc = OPtr<DocMan>(DocMan::Create());
        pagesLayer = NewLayer(kLayerVisible | kLayerPages, nullptr);
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        while (doc->GetPageList()->Count() > 0) {
            Object* old = doc->GetPageList()->At(0);
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(old))) {
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(old, nullptr);
            }
            doc->GetPageList()->RemoveAt(0);
        }
        OPtr<VMpObj> record(NewPageRecord(kPaperCustom, 0, false, F(60), F(40)));
        PutTagFixed(record.get(), tag::kPageX, F(20));
        PutTagFixed(record.get(), tag::kPageY, F(20));
        PageSetGuideGroup(record.get(), nullptr);
        PageSetGuides(record.get(), nullptr);
        doc->GetPageList()->Append(record.get());
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer.get(), record.get());
        }
        doc->InsertElement(element.get(), pagesLayer.get(), kAppendIndex);
        page = record.get();
        doc->SetValue("CurrentPage", page);
        ComputeBleedStrips(doc->GetPageList());
        // Something of the page's own on the default layer.
        OPtr<Path> own;
        {
            CurrentDocContextScope scope(doc.get());
            own = NewRectPath(FixedRect{F(22), F(55), F(30), F(58)});
        }
        doc->InsertElement(own.get(), doc->GetDefaultLayer(), kAppendIndex);
        for (int i = 0; i < masters; ++i) {
            OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), CommandName(kNewMasterPageItem)));
            MasterPageSymbolClass* master = command->NewMasterPage(nullptr, page, 0, false);
            doc->DoCommand(command.get());
            MasterPageDocMan* masterDoc = master->GetDocMan();
            OPtr<Path> art;
            {
                CurrentDocContextScope scope(masterDoc);
                art = NewRectPath(FixedRect{F(5 + 10 * i), F(5), F(15 + 10 * i), F(10)});
            }
            masterDoc->InsertElement(art.get(), doc->GetDefaultLayer(), kAppendIndex);
            made.push_back(master);
        }
    }
    ~Document() {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        if (MList* subs = doc->GetSubDocuments())
            for (int32_t i = subs->Count() - 1; i >= 0; --i)
                if (auto* sub = ObjectCast<DocMan>(subs->At(i)))
                    sub->Close();
        doc->Close();
    }
    // Gives the document a file of the name: its windows' titles and, with
    // none open, the chooser's label of its master pages come from it.
    void NameFile(const char* name) {
        record = IWDoc::Create(nullptr, nullptr);
        OPtr<IWFile> file = NewIWFile(name, nullptr);
        record->SetFile(file.get());
        doc->SetValue("Document", record.get());
    }
    OPtr<IWDoc> record;
    OPtr<DocMan> doc;
    OPtr<Layer> pagesLayer;
    Object* page = nullptr;
    std::vector<MasterPageSymbolClass*> made;
};

class MasterPageChooserTest : public LanguageFrameworkTest {
protected:
    // Runs Apply Master Page on the document with the dialog answered:
    // choose (-1 for Cancel); the entries the dialog listed come back.
    std::vector<std::string> ApplyChoosing(DocMan* doc, int choose, bool* shown) {
        std::vector<std::string> listed;
        *shown = false;
        RunWithDialogDriver(
            "MasterPageChooserTestDriver",
            [&] {
                if (*shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::text(w) == "Apply Master Page") {
                        *shown = true;
                        plat::WindowId list = plat::dlgItem(w, 101);
                        const intptr_t n = plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
                        for (intptr_t i = 0; i < n; ++i) {
                            char text[260] = {};
                            plat::send(list, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i),
                                       reinterpret_cast<intptr_t>(text));
                            listed.emplace_back(text);
                        }
                        if (choose >= 0) {
                            plat::send(list, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(choose), 0);
                            plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(w, plat::IDOK)));
                        } else {
                            plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL,
                                       intptr_t(plat::dlgItem(w, plat::IDCANCEL)));
                        }
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                ApplyChosenMasterPage(doc);
            });
        return listed;
    }
};

TEST_F(MasterPageChooserTest, TheChosenMasterPageOfAnyOpenDocumentIsApplied) {
    Document here(2), there(1);
    bool shown = false;
    // Cancel: nothing changes.
    std::vector<std::string> listed = ApplyChoosing(here.doc.get(), -1, &shown);
    ASSERT_TRUE(shown);
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], "Master Page-01");
    EXPECT_EQ(listed[1], "Master Page-02");
    EXPECT_EQ(listed[2].rfind("Master Page-01 (", 0), 0u) << listed[2] << ": another document's, named with it";
    EXPECT_EQ(PageMasterPage(here.doc.get(), here.page), nullptr);
    // The second of the document's own.
    ApplyChoosing(here.doc.get(), 1, &shown);
    EXPECT_EQ(PageMasterPage(here.doc.get(), here.page), here.made[1]);
    // The other document's: applied as a copy of the same name; the list
    // now opens on the page's own master page.
    ApplyChoosing(here.doc.get(), 2, &shown);
    MasterPageSymbolClass* now = PageMasterPage(here.doc.get(), here.page);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, there.made[0]);
    EXPECT_EQ(now->GetDocMan()->GetMainDocMan(), here.doc.get());
    // Its name is the source's, which the document's first master page
    // has too: that one is taken, as a master page of the same name.
    EXPECT_EQ(now, here.made[0]);
    EXPECT_EQ(PageMasterPage(there.doc.get(), there.page), nullptr) << "the source document is unchanged";
}

TEST_F(MasterPageChooserTest, AnotherDocumentsMasterPagesAreNamedWithThatDocument) {
    Document here(1), there(2);
    there.NameFile("Brochure.iwd");
    std::vector<std::string> labels;
    for (const MasterPageChoice& c : MasterPageChoices(here.doc.get()))
        if (c.owner == there.doc.get())
            labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Master Page-01 (Brochure)", "Master Page-02 (Brochure)"}));
    // Its own master pages carry their names alone.
    std::vector<MasterPageChoice> choices = MasterPageChoices(there.doc.get());
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices[0].label, "Master Page-01");
}

TEST_F(MasterPageChooserTest, ASingleMasterPageIsAppliedWithoutAsking) {
    Document only(1);
    // No other document with master pages is open.
    std::vector<MasterPageChoice> choices = MasterPageChoices(only.doc.get());
    for (const MasterPageChoice& c : choices)
        ASSERT_EQ(c.owner, only.doc.get()) << "another open document has master pages";
    ASSERT_EQ(choices.size(), 1u);
    ASSERT_TRUE(ApplyChosenMasterPage(only.doc.get()));
    EXPECT_EQ(PageMasterPage(only.doc.get(), only.page), only.made[0]);
}

}  // namespace
}  // namespace fwtest::master_page_chooser_test
