// The PostScript of a text column whose lines flow around a run-around
// object, read back by Ghostscript's text extraction: every word comes back
// once and in the order of the text, the pieces on both sides of the object
// included, and none is lost where a line is blocked across.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::column_wrap_ps_test {
namespace {

using testlit::F;

TEST(ColumnWrapPS, AWrappedBlockReadsBackEveryWordOnceInOrder) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    struct Case {
        const char* label;
        FixedRect obstacle;
        bool split;  // lines in two pieces on one baseline
    };
    const Case cases[] = {
        {"a square in the middle", FixedRect{F(120), F(90), F(180), F(150)}, true},
        {"a square over the right edge", FixedRect{F(230), F(60), F(320), F(170)}, false},
        {"a bar over the whole width", FixedRect{F(0), F(100), F(320), F(120)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(10)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        std::u16string chars;
        std::vector<std::string> expected;
        for (int i = 100; i < 260; ++i) {
            const std::string word = "w" + std::to_string(i);
            expected.push_back(word);
            chars += std::u16string(word.begin(), word.end()) + u" ";
        }
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextColumn> block(NewTextColumn(nullptr, text.get(), F(180), F(280), F(18), 1, F(10), F(200)));
        OPtr<Path> square(NewRectPath(c.obstacle));
        OPtr<VMpObj> record(NewObject<VMpObj>());
        for (TagId id : {6972, 6980, 6988, 6964})
            PutTagFixed(record.get(), id, F(4));
        PutTagObject(square.get(), tag::kRunaround, record.get());
        AddWrapObject(block.get(), square.get());
        block->Recompose(-1, 0);
        // The text went round the square: some baseline holds two pieces.
        const LineTable* lines = block->Lines();
        ASSERT_NE(lines, nullptr);
        int split = 0;
        for (int32_t i = 0; i + 1 < lines->CountLines(); ++i) {
            LineDesc a, b;
            lines->GetLine(i, &a);
            lines->GetLine(i + 1, &b);
            split += a.y == b.y && a.count > 0 && b.count > 0 && a.x < c.obstacle.x0 && b.x > c.obstacle.x1;
        }
        EXPECT_EQ(split > 0, c.split);

        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        block->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        block->WritePS(emitter.get());
        // The frame figure uses the path operators of the figures' prolog.
        const std::string program = "%!PS\n/m /moveto load def /L /lineto load def\n" + emitter->GetOutput() +
                                    "showpage\n";
        const auto read = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
        ASSERT_TRUE(read) << program;
        // Every word of the text the block shows, once and in order.
        std::vector<std::string> words;
        const std::regex token("w[0-9]+");
        for (auto it = std::sregex_iterator(read->begin(), read->end(), token); it != std::sregex_iterator(); ++it)
            words.push_back(it->str());
        const int32_t shown = GetTagInt(block.get(), tag::kEndChar);
        ASSERT_GT(shown, 0);
        size_t count = 0;
        for (size_t i = 0, at = 0; i < expected.size(); ++i) {
            at += expected[i].size() + 1;
            if (static_cast<int32_t>(at) <= shown + 1)
                count = i + 1;
        }
        ASSERT_GT(count, 20u);
        expected.resize(count);
        EXPECT_EQ(words, expected) << *read;
        PutTagObject(block.get(), tag::kWrapList, nullptr);
    }
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::column_wrap_ps_test
