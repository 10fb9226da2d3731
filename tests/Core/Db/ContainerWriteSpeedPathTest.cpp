// Seeded documents of many element kinds (paths without points, of one
// point and of thousands, open and closed polylines, composite paths, nested
// groups, shared fills, strokes with shared arrowheads) written by the
// generation filers, plain and compressed, once as they are and once with an
// object dying before the walk, so that the writer checks every reference
// with the live-object registry instead of taking what it met before: the
// bytes must be the same, for the documents made and for the same documents
// read back, and a file read and written again gives the file. The filter
// that spares most objects the write conversions is checked against the
// conversions themselves and against writing with every object converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/Tag.h"
#include "ElemTestUtil.h"
#include "support/SplitMix.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace db_write_speed_path_test {

using test::F;

class ContainerWriteSpeedPathTest : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        CreateSharedFlateEncoder();
    }
};

// A generation filer whose first substitute query lets an object die (when
// dying is set).
template <class Base>
class DyingFiler final : public Base {
public:
    explicit DyingFiler(bool dying) : dying_(dying) {}
    Object* WriteSubstitute(Object* object) override {
        if (std::exchange(dying_, false)) {
            OPtr<MList> passing = NewMList();
        }
        return Base::WriteSubstitute(object);
    }

private:
    bool dying_;
};

std::vector<uint8_t> WriteDocument(Object* root, const char* magic, bool dying) {
    CPtr<Filer> filer = magic[3] >= '5'   ? static_cast<Filer*>(new DyingFiler<KVX5Filer>(dying))
                        : magic[3] == '4' ? static_cast<Filer*>(new DyingFiler<KVX4Filer>(dying))
                                          : static_cast<Filer*>(new DyingFiler<KVX3Filer>(dying));
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    return out->bytes;
}

OPtr<Object> ReadDocument(const std::vector<uint8_t>& bytes) {
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    return reader->Read(in.get());
}

// A path of n corner points at seeded places, extreme coordinates among them.
Path* SeededPath(test::SplitMix& random, int32_t n, bool closed) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            const bool extreme = random.Int(0, 9) == 0;
            const Fixed x = extreme ? static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)) : F(static_cast<double>(random.Int(-500, 500)));
            const Fixed y = extreme ? static_cast<Fixed>(random.Int(INT32_MIN, INT32_MAX)) : F(static_cast<double>(random.Int(-500, 500)));
            p.AppendPoint(MakeCornerPoint(x, y));
        }
    });
}

// One layer of seeded elements: nested groups, composite paths, paths of
// every size, fills and strokes shared between elements.
// A new document with one foreground layer, and the fills and strokes (one
// with an arrowhead) that its elements share.
struct SharedStyles {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<Layer> layer{NewLayer(kLayerVisible | kLayerForeground, NewMString("Foreground"))};
    OPtr<BasicFill> fills[2] = {test::Fill(0, 65535, 65535, 0), test::Fill(65535, 0, 0, 0)};
    OPtr<ArrowPath> arrow{test::Arrowhead({{0, 0}, {-6, 3}, {-6, -3}})};
    OPtr<BasicLine> strokes[2] = {test::Stroke(2), test::StrokeWith(1, 1, arrow.get())};

    SharedStyles() {
        auto* block = static_cast<Block*>(header->GetBlock());
        block->GetLayerList()->Append(layer.get());
        block->SetDefaultLayer(layer.get());
    }
};

OPtr<IWDocHeader> SeededDocument(uint64_t seed) {
    test::SplitMix random(seed);
    SharedStyles shared;
    OPtr<IWDocHeader>& header = shared.header;
    OPtr<BasicFill>(&fills)[2] = shared.fills;
    OPtr<BasicLine>(&strokes)[2] = shared.strokes;
    std::vector<ElemList*> containers{shared.layer.get()};
    const int32_t elements = static_cast<int32_t>(random.Int(20, 300));
    for (int32_t i = 0; i < elements; ++i) {
        ElemList* into = containers[static_cast<size_t>(random.Int(0, static_cast<int64_t>(containers.size()) - 1))];
        OPtr<Element> element;
        switch (random.Int(0, 5)) {
            case 0: {
                OPtr<Group> group(NewGroup());
                containers.push_back(group.get());
                element = group.get();
                break;
            }
            case 1: {
                OPtr<CompositePath> composite(NewCompositePath());
                for (int64_t k = random.Int(1, 3); k > 0; --k) {
                    OPtr<Path> part(SeededPath(random, static_cast<int32_t>(random.Int(2, 12)), true));
                    composite->InsertElem(part.get(), kAppendIndex);
                }
                element = composite.get();
                break;
            }
            case 2: {
                // No point, one point, or a long outline (past one buffer).
                const int32_t sizes[] = {0, 1, 2, 700, 3000};
                element = SeededPath(random, sizes[random.Int(0, 4)], random.Int(0, 1) == 1);
                break;
            }
            default:
                element = SeededPath(random, static_cast<int32_t>(random.Int(2, 40)), random.Int(0, 1) == 1);
                break;
        }
        if (random.Int(0, 2) == 0)
            test::SetFill(element.get(), fills[random.Int(0, 1)].get());
        if (random.Int(0, 2) == 0)
            test::SetStroke(element.get(), strokes[random.Int(0, 1)].get());
        into->InsertElem(element.get(), kAppendIndex);
    }
    return header;
}

TEST_F(ContainerWriteSpeedPathTest, SeededDocumentsGiveTheSameBytesWhenEveryReferenceIsChecked) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        OPtr<IWDocHeader> document = SeededDocument(seed);
        for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                const std::vector<uint8_t> bytes = WriteDocument(document.get(), magic, false);
                ASSERT_EQ(WriteDocument(document.get(), magic, true), bytes) << "seed " << seed << ", " << magic << ", level " << level;
                // The document read back (its objects made in read order)
                // gives the same bytes both ways too.
                OPtr<Object> back = ReadDocument(bytes);
                const std::vector<uint8_t> again = WriteDocument(back.get(), magic, false);
                ASSERT_EQ(WriteDocument(back.get(), magic, true), again) << "seed " << seed << ", " << magic << ", level " << level;
            }
        }
    }
}

// The collector takes room for its lists from the count of live objects,
// which is not the document's: objects outside the document may be live by
// the thousand, and the references met outnumber the objects. Neither may
// change what is written.
TEST_F(ContainerWriteSpeedPathTest, BytesDoNotDependOnTheObjectsLiveOutsideTheDocument) {
    for (uint64_t seed = 21; seed <= 24; ++seed) {
        OPtr<IWDocHeader> document = SeededDocument(seed);
        for (const char* magic : {"KVX3", "KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                const std::vector<uint8_t> bytes = WriteDocument(document.get(), magic, false);
                for (const size_t outside : {size_t{1}, size_t{5000}}) {
                    std::vector<OPtr<MList>> held;
                    held.reserve(outside);
                    for (size_t i = 0; i < outside; ++i)
                        held.push_back(NewMList());
                    ASSERT_EQ(WriteDocument(document.get(), magic, false), bytes)
                        << "seed " << seed << ", " << magic << ", level " << level << ", " << outside << " outside";
                    ASSERT_EQ(WriteDocument(document.get(), magic, true), bytes)
                        << "seed " << seed << ", " << magic << ", level " << level << ", " << outside << " outside";
                }
            }
        }
    }
}

// Brings a document made in memory to the state a read gives it, in the
// three fields that a container does not carry back: an empty list's element
// class, when no object of that class is written, is not in the class table
// and reads as unspecified (the block's dash patterns, the header's unit
// handlers), and the page records' memory-only tags are not stored.
void SettleAsRead(IWDocHeader* header) {
    static_cast<Block*>(header->GetBlock())->GetDashPatterns()->SetElemClass(classid::kObject);
    header->GetUnitHandlers()->SetElemClass(classid::kObject);
    MList* pages = header->GetPageList();
    for (int32_t i = 0; i < pages->Count(); ++i) {
        auto* page = static_cast<VDict*>(pages->At(i));
        for (int32_t k = page->TagCount() - 1; k >= 0; --k) {
            const TagId id = page->GetTagAt(k, nullptr);
            if (IsMemoryOnlyTag(id))
                page->RemoveTag(id);
        }
    }
}

TEST_F(ContainerWriteSpeedPathTest, FilesWrittenFromReadDocumentsReadBackToTheSameBytes) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        OPtr<IWDocHeader> made = SeededDocument(seed);
        OPtr<IWDocHeader> settled = SeededDocument(seed);
        SettleAsRead(settled.get());
        for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                // A file read and written again gives the file.
                OPtr<Object> back = ReadDocument(WriteDocument(made.get(), magic, false));
                const std::vector<uint8_t> file = WriteDocument(back.get(), magic, false);
                OPtr<Object> again = ReadDocument(file);
                ASSERT_EQ(WriteDocument(again.get(), magic, false), file) << "seed " << seed << ", " << magic << ", level " << level;
                // The document made in memory differs from the file only in
                // the fields a read cannot bring back.
                ASSERT_EQ(WriteDocument(settled.get(), magic, false), file) << "seed " << seed << ", " << magic << ", level " << level;
            }
        }
    }
}


// The seeded document with the layers the write conversions replace: a
// pages layer holding a page-sized rectangle and a guides layer holding a
// guide group.
OPtr<IWDocHeader> SeededDocumentWithConvertedLayers(uint64_t seed) {
    OPtr<IWDocHeader> header = SeededDocument(seed);
    MList* layers = static_cast<Block*>(header->GetBlock())->GetLayerList();
    OPtr<Layer> pages(NewLayer(kLayerVisible | kLayerPages, nullptr));
    OPtr<Path> page(test::RectPath(0, 0, 612, 792));
    pages->InsertElem(page.get(), kAppendIndex);
    layers->Prepend(pages.get());
    OPtr<Layer> guides(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
    OPtr<Group> guideGroup(NewGuideGroup());
    OPtr<Path> guide(test::RectPath(0, 0, 100, 100));
    guideGroup->InsertElem(guide.get(), kAppendIndex);
    guides->InsertElem(guideGroup.get(), kAppendIndex);
    layers->Append(guides.get());
    return header;
}

// Every object the writer would list, depth first from root (each once).
void CollectObjects(Object* root, std::vector<Object*>& out) {
    struct Gather final : ReferenceOnlyPass<NoteableStream> {
        std::vector<Object*> found;
        int32_t GetVersion() const override { return 5; }
        void ObjectRef(Object** member, bool) override {
            if (*member)
                found.push_back(*member);
        }
    };
    std::vector<Object*> pending{root};
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        if (std::find(out.begin(), out.end(), object) != out.end() || !object->IsKindOf(classid::kFileable))
            continue;
        out.push_back(object);
        Gather gather;
        object->FileFields(gather);
        if (HasElems(object))
            object->FileElements(gather);
        pending.insert(pending.end(), gather.found.begin(), gather.found.end());
    }
}

// The filter installed with the write conversions: an object it passes is
// one the conversion answers itself for, at every first step; and the
// objects it stops include the layers the newest generation converts.
TEST_F(ContainerWriteSpeedPathTest, ConversionFilterPassesOnlyWhatTheConversionKeeps) {
    OPtr<IWDocHeader> document = SeededDocumentWithConvertedLayers(3);
    std::vector<Object*> objects;
    CollectObjects(document.get(), objects);
    ASSERT_GT(objects.size(), 50u);
    KVX5Filer filer;
    int32_t stoppedAtLastStep = 0;
    for (Object* object : objects) {
        for (int32_t firstStep : {1, 3, 4, 5}) {
            const bool needed = WriteGenerationConversionNeeded(*object, firstStep);
            if (firstStep < 5) {
                EXPECT_TRUE(needed) << object->GetClassName() << ", step " << firstStep;
            }
            if (!needed) {
                EXPECT_EQ(WriteGenerationConversion(filer, object, firstStep).get(), object)
                    << object->GetClassName() << ", step " << firstStep;
            } else if (firstStep == 5) {
                ++stoppedAtLastStep;
            }
        }
        EXPECT_EQ(WriteGenerationConversionNeeded(*object, 5),
                  object->IsKindOf(classid::kLayer) || object->IsKindOf(classid::kPageElem) ||
                      object->IsKindOf(classid::kVMpObj))
            << object->GetClassName();
    }
    EXPECT_GE(stoppedAtLastStep, 3);  // the three layers at least
}

// The newest generation (the only one whose conversions the filter spares
// objects: the older ones' chains may change any object) writes the same
// bytes with the filter as when the conversion is asked about every object
// (the conversions installed without their filter), plain and compressed.
TEST_F(ContainerWriteSpeedPathTest, FilteredConversionsGiveTheBytesOfConvertingEveryObject) {
    struct Restore {
        ~Restore() {
            SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion, WriteGenerationConversionNeeded);
        }
    } restore;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        OPtr<IWDocHeader> document = SeededDocumentWithConvertedLayers(seed);
        for (const char* magic : {"KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                const auto write = [&] {
                    CPtr<Filer> filer = new KVX5Filer();
                    filer->SetMagic(magic);
                    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
                    filer->Write(document.get(), out.get());
                    return out->bytes;
                };
                SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion, WriteGenerationConversionNeeded);
                const std::vector<uint8_t> filtered = write();
                SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion);
                ASSERT_EQ(write(), filtered) << "seed " << seed << ", " << magic << ", level " << level;
            }
        }
    }
}

// The document model's filter answers by class: keeping its answer for
// each class over a write gives the bytes of asking it about every object,
// in every generation, plain and compressed.
TEST_F(ContainerWriteSpeedPathTest, FilterAnswersKeptByClassGiveTheBytesOfAskingEveryObject) {
    struct Restore {
        ~Restore() {
            SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion,
                                     WriteGenerationConversionNeeded, true);
        }
    } restore;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        OPtr<IWDocHeader> document = SeededDocumentWithConvertedLayers(seed);
        for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                std::vector<uint8_t> written[2];
                for (const bool byClass : {false, true}) {
                    SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion,
                                             WriteGenerationConversionNeeded, byClass);
                    written[byClass] = WriteDocument(document.get(), magic, false);
                }
                ASSERT_FALSE(written[0].empty());
                ASSERT_EQ(written[1], written[0]) << "seed " << seed << ", " << magic << ", level " << level;
            }
        }
    }
}

// The generation filers answer the substitute queries of the objects that
// stand for themselves without their WriteSubstitute; a filer derived from
// them (DyingFiler, not dying) asks it about every object. Both write the
// same bytes and count the same steps, under the document model's
// conversions with and without their filter's answers kept by class, and
// without conversions, in the generations from 3, plain and compressed
// (QuickSubstituteTest holds the first generation's too).
TEST_F(ContainerWriteSpeedPathTest, QuickSubstituteAnswersGiveTheBytesOfTheVirtualQuery) {
    struct Restore {
        ~Restore() {
            SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion,
                                     WriteGenerationConversionNeeded, true);
        }
    } restore;
    struct Conversions {
        WriteConversion write;
        WriteConversionNeeded needed;
        bool byClass;
    };
    const Conversions installs[] = {{WriteGenerationConversion, WriteGenerationConversionNeeded, true},
                                    {WriteGenerationConversion, WriteGenerationConversionNeeded, false},
                                    {nullptr, nullptr, false}};
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        OPtr<IWDocHeader> document = SeededDocumentWithConvertedLayers(seed);
        for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
            for (const int32_t level : {0, 1}) {
                SetSharedFlateLevel(level);
                for (const Conversions& c : installs) {
                    const auto label = [&] {
                        return "seed " + std::to_string(seed) + ", " + magic + ", level " + std::to_string(level) +
                               ", conversions " + std::to_string(&c - installs);
                    };
                    SetGenerationConversions(ReadGenerationConversion, c.write, c.needed, c.byClass);
                    int32_t steps[2] = {};
                    std::vector<uint8_t> written[2];
                    for (const bool asking : {false, true}) {
                        CPtr<ProgressFiler> filer;
                        switch (magic[3]) {
                            case '3':
                                filer = asking ? static_cast<ProgressFiler*>(new DyingFiler<KVX3Filer>(false))
                                               : new KVX3Filer();
                                break;
                            case '4':
                                filer = asking ? static_cast<ProgressFiler*>(new DyingFiler<KVX4Filer>(false))
                                               : new KVX4Filer();
                                break;
                            default:
                                filer = asking ? static_cast<ProgressFiler*>(new DyingFiler<KVX5Filer>(false))
                                               : new KVX5Filer();
                                break;
                        }
                        filer->SetMagic(magic);
                        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
                        filer->Write(document.get(), out.get());
                        written[asking] = out->bytes;
                        steps[asking] = filer->GetStepCount();
                    }
                    ASSERT_FALSE(written[0].empty()) << label();
                    ASSERT_EQ(written[0], written[1]) << label();
                    EXPECT_EQ(steps[0], steps[1]) << label();
                }
            }
        }
    }
}

// Conversions installed without a filter see every object written, also
// after the document model's conversions (which have one) were installed.
TEST_F(ContainerWriteSpeedPathTest, ConversionsWithoutFilterSeeEveryObject) {
    static int32_t seen;
    seen = 0;
    struct Restore {
        ~Restore() {
            SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion, WriteGenerationConversionNeeded);
        }
    } restore;
    SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion, WriteGenerationConversionNeeded);
    SetGenerationConversions(ReadGenerationConversion, [](Filer& filer, Object* object, int32_t firstStep) {
        ++seen;
        return WriteGenerationConversion(filer, object, firstStep);
    });
    OPtr<IWDocHeader> document = SeededDocumentWithConvertedLayers(2);
    KVX5Filer filer;
    filer.SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer.Write(document.get(), out.get());
    EXPECT_GE(seen, filer.GetObjectCount());
    EXPECT_GT(filer.GetObjectCount(), 50);
}

// Splitting a long path for the oldest generations gives each piece a fresh
// copy of the fill; a piece that is a composite path hands it to each of its
// parts and to its own list, which must all still find it alive.
TEST_F(ContainerWriteSpeedPathTest, CompositePathTakesAFillNobodyHoldsYet) {
    OPtr<CompositePath> composite(NewCompositePath());
    for (int i = 0; i < 3; ++i) {
        OPtr<Path> part(test::RectPath(i * 20, 0, i * 20 + 10, 10));
        composite->InsertElem(part.get(), kAppendIndex);
    }
    OPtr<BasicFill> fill = test::Fill(0, 65535, 0, 0);
    MName* fillKey = PropKey(Key::kFill);
    // Another element's fill first, so that the copy given to the parts
    // finds an equal fill already shared and is itself let go by each part.
    OPtr<Path> other(test::RectPath(100, 0, 110, 10));
    other->SetAttr(fillKey, fill.get());
    composite->SetAttr(fillKey, fill->Clone());
    for (int16_t i = 0; i < composite->GetCount(); ++i) {
        Object* partFill = composite->GetElem(i)->GetAttr(fillKey);
        ASSERT_NE(partFill, nullptr);
        EXPECT_EQ(CompareObjects(partFill, fill.get()), 0);
    }
}

// A document of more objects than the short form of an object number
// reaches (65280): the references to the later objects take the two-short
// form, which the writer stores straight into its buffer when it has room
// to spare and through the checked path otherwise (also where the buffer
// ends). Every element kind of the seeded documents, in groups of up to a
// thousand, elements without a property list, shared fills and strokes, and
// null references (a property list's spare one): written as it is and with
// an object dying before the walk, plain and compressed, and read back.
TEST_F(ContainerWriteSpeedPathTest, DocumentsPastTheShortObjectNumbersGiveTheSameBytesWhenEveryReferenceIsChecked) {
    test::SplitMix random(77);
    SharedStyles shared;
    OPtr<IWDocHeader>& document = shared.header;
    OPtr<Layer>& layer = shared.layer;
    OPtr<BasicFill>(&fills)[2] = shared.fills;
    OPtr<BasicLine>(&strokes)[2] = shared.strokes;
    OPtr<Group> group;
    for (int32_t i = 0; i < 34000; ++i) {
        if (i % 1000 == 0) {
            group = NewGroup();
            layer->InsertElem(group.get(), kAppendIndex);
        }
        OPtr<Element> element;
        switch (random.Int(0, 7)) {
            case 0: {
                OPtr<Group> inner(NewGroup());
                OPtr<Path> member(SeededPath(random, 3, true));
                inner->InsertElem(member.get(), kAppendIndex);
                element = inner.get();
                break;
            }
            case 1: {
                OPtr<CompositePath> composite(NewCompositePath());
                OPtr<Path> part(SeededPath(random, 4, true));
                composite->InsertElem(part.get(), kAppendIndex);
                element = composite.get();
                break;
            }
            default:
                element = SeededPath(random, static_cast<int32_t>(random.Int(0, 6)), random.Int(0, 1) == 1);
                break;
        }
        if (random.Int(0, 3) != 0)
            test::SetFill(element.get(), fills[random.Int(0, 1)].get());
        if (random.Int(0, 5) == 0)
            test::SetStroke(element.get(), strokes[random.Int(0, 1)].get());
        group->InsertElem(element.get(), kAppendIndex);
    }
    const auto write = [](Object* root, bool dying, int32_t* objects) {
        DyingFiler<KVX5Filer> filer(dying);
        filer.SetMagic("KVX5");
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer.Write(root, out.get());
        *objects = filer.GetObjectCount();
        return out->bytes;
    };
    for (const int32_t level : {0, 1}) {
        SetSharedFlateLevel(level);
        int32_t objects = 0;
        int32_t checkedObjects = 0;
        const std::vector<uint8_t> bytes = write(document.get(), false, &objects);
        ASSERT_GT(objects, kMaxShortObjectNumber + 2000);
        ASSERT_EQ(write(document.get(), true, &checkedObjects), bytes) << "level " << level;
        EXPECT_EQ(checkedObjects, objects);
        OPtr<Object> back = ReadDocument(bytes);
        ASSERT_NE(back.get(), nullptr);
        const std::vector<uint8_t> again = write(back.get(), false, &objects);
        ASSERT_EQ(write(back.get(), true, &checkedObjects), again) << "level " << level;
    }
}

}  // namespace db_write_speed_path_test
}  // namespace iw
