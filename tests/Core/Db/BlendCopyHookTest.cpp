// The blend's copy hooks inside an association command: preparing the
// blend prepares a copy of every key, a tag put through the blend reaches
// the keys' copies (a lens fill excepted), and the command is undone to the
// container bytes of before; a blend duplicated into another document
// duplicates its keys and prepared paths with it.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Db/LensFill.h"
#include "Core/Props/Prefs.h"

namespace iw::test {
namespace {

class BlendCopyHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        SetPrefByName("EditsChangeDefaults", "No");
    }
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    // The document's image; a blend a change left dirty is brought up to
    // date first, as the document does when it drains its changes.
    std::vector<uint8_t> Bytes() {
        if (blend_)
            blend_->UpdateIfDirty(doc.get());
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }
    // A blend of a red and a blue square with two steps, on the default
    // layer.
    NewBlend* AddBlend() {
        OPtr<Path> a, b;
        OPtr<NewBlend> blend;
        {
            CurrentDocContextScope scope(doc.get());
            a = RectPath(0, 0, 10, 10);
            b = RectPath(100, 0, 110, 10);
            blend = NewNewBlend();
        }
        OPtr<BasicFill> red(Fill(0, 65535, 65535, 0)), blue(Fill(65535, 65535, 0, 0));
        a->SetAttr(PropKey(Key::kFill), red.get());
        b->SetAttr(PropKey(Key::kFill), blue.get());
        OPtr<MList> keys(NewMList());
        keys->Append(a.get());
        keys->Append(b.get());
        blend->InitFromList(keys.get(), nullptr);
        blend->SetShortProp(PropName(Prop::kSteps), 0, 2);
        blend->Rebuild();
        doc->InsertElement(blend.get(), doc->GetDefaultLayer(), kAppendIndex);
        blend_ = blend.get();
        return blend.get();
    }
    // The first offset where two images differ (their size when one is a
    // prefix of the other), for the failure messages.
    static size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        return i;
    }
    std::unique_ptr<DocMan> doc;
    NewBlend* blend_ = nullptr;
};

TEST_F(BlendCopyHookTest, PreparingTheBlendPreparesEveryKeyAndUndoRestoresTheBytes) {
    NewBlend* blend = AddBlend();
    Element* key0 = blend->KeyAt(0);
    Element* key1 = blend->KeyAt(1);
    Object* red = key0->GetAttr(PropKey(Key::kFill));
    const std::vector<uint8_t> before = Bytes();
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    Object* last = blend->AssocPrepareCopy(cmd.get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, cmd->GetCopy(key1)) << "the last key's copy, prepared once";
    Object* copy0 = cmd->GetCopy(key0);
    ASSERT_NE(copy0, nullptr);
    EXPECT_NE(copy0, static_cast<Object*>(key0));
    EXPECT_EQ(Bytes(), before) << "preparing changes nothing in the document";
    // A lens fill put through the blend is ignored; a plain fill reaches
    // every key's copy.
    OPtr<LensFill> lens(NewLensFill());
    const TagValue lensValue = TagValue::Obj(lens.get());
    blend->CopyPutTag(cmd.get(), tag::kFill, &lensValue);
    EXPECT_EQ(static_cast<Element*>(copy0)->GetAttr(PropKey(Key::kFill)), red);
    // The blue of the second key (a fill the document has already, so that
    // its colour list stays as it is) goes to both keys.
    Object* blue = key1->GetAttr(PropKey(Key::kFill));
    const TagValue blueValue = TagValue::Obj(blue);
    blend->CopyPutTag(cmd.get(), tag::kFill, &blueValue);
    doc->DoCommand(cmd.get());
    EXPECT_EQ(key0->GetAttr(PropKey(Key::kFill)), blue);
    EXPECT_EQ(key1->GetAttr(PropKey(Key::kFill)), blue);
    const std::vector<uint8_t> after = Bytes();
    EXPECT_NE(after, before);
    doc->UndoCommand();
    const std::vector<uint8_t> undone = Bytes();
    EXPECT_TRUE(undone == before) << "undo differs from offset " << FirstDifference(undone, before) << " of "
                                  << before.size();
    EXPECT_EQ(key0->GetAttr(PropKey(Key::kFill)), red);
    doc->RedoCommand();
    const std::vector<uint8_t> redone = Bytes();
    EXPECT_TRUE(redone == after) << "redo differs from offset " << FirstDifference(redone, after);
}

// A blend copied into another document (as the clipboard copies it, and a
// paste copies it back) brings its keys' and prepared paths' styles along:
// each is a copy parented to the blend's copy, based on the copy of the
// style the other document's list gains, never on the first document's.
TEST_F(BlendCopyHookTest, DuplicatingIntoAnotherDocumentDuplicatesEveryKeyAndPreparedPath) {
    NewBlend* blend = AddBlend();
    OPtr<MString> name(NewMString("Blue style"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    style->Put(PropKey(Key::kFill), blend->KeyAt(1)->GetAttr(PropKey(Key::kFill)));
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    Element* styled = blend->KeyAt(1);
    styled->GetAttrList()->MDict::Remove(PropKey(Key::kFill));
    styled->GetAttrList()->SetParent(style.get());
    blend->Rebuild();
    ASSERT_EQ(blend->GetBlendFlags() & kBlendInvalid, 0);
    DocMan other;
    MList* styles = other.AccessBlock()->GetStyleList();
    const int32_t before = styles->Count();
    OPtr<Object> copied(blend->Duplicate(&other, other.AccessBlock(), nullptr, &other));
    auto* copy = ObjectCast<NewBlend>(copied.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(styles->Count(), before + 1);
    Object* copiedStyle = styles->At(before);
    EXPECT_NE(copiedStyle, static_cast<Object*>(style.get()));
    ASSERT_EQ(copy->GetKeys()->Count(), 2);
    ASSERT_EQ(copy->GetFromList()->Count(), 1) << "one pair of prepared paths";
    ASSERT_EQ(copy->GetToList()->Count(), 1);
    for (MList* list : {copy->GetKeys(), copy->GetFromList(), copy->GetToList()}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* e = ObjectCast<Element>(list->At(i));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->GetParent(), copy);
            EXPECT_NE(e->GetAttrList()->GetParent(), style.get());
        }
    }
    EXPECT_EQ(copy->KeyAt(1)->GetAttrList()->GetParent(), copiedStyle);
    EXPECT_EQ(ObjectCast<Element>(copy->GetToList()->At(0))->GetAttrList()->GetParent(), copiedStyle);
    EXPECT_NE(copy->KeyAt(0), blend->KeyAt(0));
    EXPECT_EQ(styled->GetAttrList()->GetParent(), style.get()) << "the original is left alone";
}

}  // namespace
}  // namespace iw::test
