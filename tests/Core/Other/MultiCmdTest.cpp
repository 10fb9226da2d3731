// Multi-part commands: parts that already ran are undone last first and
// redone in order; affected elements are kept once each.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/MultiCmd.h"

namespace iw::test {
namespace {

// A command that writes what it does into a shared log.
class LogCmd : public Command {
public:
    LogCmd() = default;
    // The log is borrowed, not owned: it must outlive the command and be set before any of the
    // calls below, which dereference it.
    void Set(std::string* log, char tag) {
        log_ = log;
        tag_ = tag;
    }
    void Do() override { *log_ += std::string("d") + tag_; }
    void Redo() override { *log_ += std::string("r") + tag_; }
    void Undo() override { *log_ += std::string("u") + tag_; }

private:
    std::string* log_ = nullptr;
    char tag_ = '?';
};

class MultiCmdTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(MultiCmdTest, PartsUndoLastFirstAndRedoInOrder) {
    std::string log;
    OPtr<MultiCmd> multi(NewMultiCmd(nullptr, nullptr));
    ASSERT_TRUE(multi->IsKindOf(classid::kCommand));
    OPtr<LogCmd> a(NewObject<LogCmd>()), b(NewObject<LogCmd>());
    a->Set(&log, 'a');
    b->Set(&log, 'b');
    // Each part runs before it is added, since the multi-part command treats its parts as already
    // done.
    for (LogCmd* c : {a.get(), b.get()}) {
        c->Do();
        multi->Add(c);
        EXPECT_TRUE(c->IsNested());
    }
    // A null part is ignored, so the count stays at 2.
    multi->Add(nullptr);
    EXPECT_EQ(multi->GetSubCommands()->Count(), 2);
    multi->Do();
    EXPECT_EQ(log, "dadb") << "doing the whole does not run the parts again";
    multi->Undo();
    multi->Redo();
    multi->Rollback();
    // The literals join into one string, a pair of parts for each stage: the initial do, Undo,
    // Redo, Rollback. Rollback runs the parts' Undo in the same last-first order as Undo.
    EXPECT_EQ(log, "dadb" "ubua" "rarb" "ubua");
}

TEST_F(MultiCmdTest, AffectedElementsAreKeptOnce) {
    OPtr<MultiCmd> multi(NewMultiCmd(nullptr, nullptr));
    OPtr<Element> e(NewObject<Element>()), f(NewObject<Element>());
    multi->AddAffected(e.get(), true);
    multi->AddAffected(e.get(), true);
    // With false the element is not recorded at all, so f is missing from the list, while e was
    // offered twice and is kept once.
    multi->AddAffected(f.get(), false);
    ASSERT_EQ(multi->GetAffected()->Count(), 1);
    EXPECT_EQ(multi->GetAffected()->At(0), e.get());
}

}  // namespace
}  // namespace iw::test
