// Envelope commands: eligibility, creation with undo, release and remove,
// the paste-as-envelope shape (clipboard checks, nearest corners and the
// snap to the next point), the warnings, and the grid toggle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Envelope.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/Layer.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EnvelopePresetNew.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/Prefs.h"
#include "platform/sys.h"

namespace iw::test {
namespace {

// Stands for a text column: an element of the text container kind whose
// outline is a 10 x 10 square.
class FakeText : public Element {
    IW_OBJECT_CLASS(FakeText, classid::kTextFormatter)
    IW_CLONEABLE(FakeText)
public:
    FakeText() = default;
    // A null matrix stands for identity, so the outline can be asked for untransformed. With one,
    // each corner is transformed before it reaches the sink, which therefore sees final
    // coordinates only.
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override {
        const FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
        const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int i = 0; i < 4; ++i) {
            const FixedPoint p = MtxTransformPoint(m, F(corners[i][0]), F(corners[i][1]));
            // The first corner opens the subpath and the other three add sides. The fourth side,
            // from (0, 10) back to (0, 0), comes from ClosePath.
            if (i == 0)
                sink.MoveTo(p.x, p.y);
            else
                sink.LineTo(p.x, p.y);
        }
        sink.ClosePath();
    }

protected:
    FakeText(const FakeText& other) = default;
};

// Fixture for the envelope tests. The clipboard, the pending errors, the warning dialog and the
// record of offered warnings live outside the fixture object, so they are reset around each test;
// otherwise one test's leftovers would change the counts that another expects.
class EnvelopeCmdTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        RegisterPrefs();
        // A warning is offered once per run, so without this reset a test could find its warning
        // already used up by an earlier one.
        ResetEnvelopeWarnings();
        SetEnvelopeWarningDialog(nullptr);
        PasteBd::Get().Clear();
        ClearPendingErrors();
        layer = NewGroup();
    }
    void TearDown() override {
        PasteBd::Get().Clear();
        SetEnvelopeWarningDialog(nullptr);
        ClearPendingErrors();
        // The layer is let go before the base fixture tears down what it set up.
        layer.reset();
        ElementTest::TearDown();
    }
    // Appends to the layer and hands the element back, so the order of Add calls gives the layer
    // indices that the tests read: the first added element is GetElem(0), the second GetElem(1).
    Element* Add(Element* e) {
        layer->InsertElem(e, kAppendIndex);
        return e;
    }
    OPtr<Group> layer;
};

// A path and a group can be enveloped and a bare Element cannot. A lock refuses an otherwise
// eligible path, but only as long as the SuperLocked preference is on.
TEST_F(EnvelopeCmdTest, EligibilityByKindAndLock) {
    OPtr<Path> path(RectPath(0, 0, 10, 10));
    EXPECT_TRUE(CanEnvelope(path.get()));
    OPtr<Group> group(NewGroup());
    EXPECT_TRUE(CanEnvelope(group.get()));
    OPtr<Element> plain(NewObject<Element>());
    EXPECT_FALSE(CanEnvelope(plain.get()));

    path->SetLocked(true);
    EXPECT_FALSE(CanEnvelope(path.get())) << "locked under SuperLocked";
    SetPrefByName("SuperLocked", "No");
    EXPECT_TRUE(CanEnvelope(path.get()));
}

// Runs creation on a mixed selection. The ineligible element is passed over without an error and
// keeps its place, so the layer still has two elements afterwards.
TEST_F(EnvelopeCmdTest, CreateReplacesEachEligibleElementAndUndoRestores) {
    Element* rect = Add(RectPath(0, 0, 60, 30));
    OPtr<Element> plain(NewObject<Element>());
    plain->Attach(nullptr, nullptr);
    Add(plain.get());
    OPtr<EnvelopeCmd> cmd =
        NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {rect, plain.get()});
    cmd->Do();
    ASSERT_EQ(cmd->GetShowList().size(), 1u) << "the plain element is skipped";
    ASSERT_EQ(layer->GetCount(), 2);
    auto* envelope = ObjectCast<Envelope>(layer->GetElem(0));
    ASSERT_NE(envelope, nullptr);
    // Corners are indices into the envelope's points, not coordinates. The default envelope of a
    // rectangle has eight points: a corner at each even index, with one more point between
    // neighbouring corners.
    EXPECT_EQ(envelope->GetCorners(), (std::array<int32_t, 4>{0, 2, 4, 6}));
    ASSERT_NE(envelope->GetOriginal(), nullptr);
    EXPECT_NE(envelope->GetOriginal(), rect) << "the envelope holds a copy";

    cmd->Undo();
    // Compares pointers, not shapes: undo has to bring back the very element that was selected,
    // since other code may still refer to it.
    EXPECT_EQ(layer->GetElem(0), rect);
    cmd->Redo();
    EXPECT_TRUE(layer->GetElem(0)->IsKindOf(classid::kEnvelope));
}

// A horizontal line from (0, 5) to (40, 5) has a box of 40 by 0. EnvelopeSourceRect stretches the
// height to 1.0 and leaves the width at 40, so the source box is never flat for such art.
TEST_F(EnvelopeCmdTest, ZeroHeightSourceIsOneUnitHigh) {
    OPtr<Path> line(Polyline({{0, 5}, {40, 5}}));
    const FixedRect r = EnvelopeSourceRect(line.get());
    EXPECT_EQ(r.y1 - r.y0, kFixedOne);
    EXPECT_EQ(r.x1 - r.x0, F(40));
}

// Takes an envelope apart in both ways. The undo in the middle matters: it returns the same
// envelope to the layer, and the release that follows works on it.
TEST_F(EnvelopeCmdTest, ReleaseAndRemove) {
    Element* rect = Add(RectPath(0, 0, 60, 30));
    OPtr<EnvelopeCmd> create = NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {rect});
    create->Do();
    Element* envelope = layer->GetElem(0);
    ASSERT_TRUE(envelope->IsKindOf(classid::kEnvelope));

    // The returned command has already run, so the layer is read straight away with no call to Do.
    // The command is kept only to undo it.
    OPtr<EnvelopeCmd> remove = RemoveEnvelope(nullptr, {envelope});
    ASSERT_TRUE(remove);
    Element* back = layer->GetElem(0);
    EXPECT_TRUE(back->IsKindOf(classid::kPath));
    EXPECT_FALSE(back->IsKindOf(classid::kEnvelope));
    // The element that comes back must not carry the enveloper marker, or it would still be tagged
    // as envelope content while standing alone in the layer.
    EXPECT_EQ(back->GetAttr(PropKey(Key::kEnveloperMarker)), nullptr);
    remove->Undo();
    EXPECT_EQ(layer->GetElem(0), envelope) << "undo puts the envelope back";
    // The envelope must keep its original through removal and undo, because a later release or
    // remove needs it.
    EXPECT_NE(static_cast<Envelope*>(envelope)->GetOriginal(), nullptr);

    OPtr<EnvelopeCmd> release = ReleaseEnvelope(nullptr, {envelope});
    ASSERT_TRUE(release);
    Element* art = layer->GetElem(0);
    EXPECT_FALSE(art->IsKindOf(classid::kEnvelope));
    EXPECT_EQ(art->GetAttr(PropKey(Key::kEnveloperMarker)), nullptr);
}

TEST_F(EnvelopeCmdTest, PasteNeedsExactlyOnePathOnTheClipboard) {
    Element* rect = Add(RectPath(0, 0, 60, 30));
    // Empty clipboard, two paths, an unsupported kind: error 66 on creation.
    OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(20, 0, 30, 10));
    OPtr<Element> plain(NewObject<Element>());
    plain->Attach(nullptr, nullptr);
    // Three clipboards that must be refused: none, two paths, and one element that is not a path.
    // The sizes 0, 2 and 1 differ, so the trace below is enough to tell which case failed.
    const std::vector<std::vector<Element*>> boards = {{}, {a.get(), b.get()}, {plain.get()}};
    for (const auto& board : boards) {
        SCOPED_TRACE(board.size());
        PasteBd::Get().PutElements(board);
        try {
            NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kPasteAsEnvelope, {rect});
            // Reached only if the factory did not throw. ADD_FAILURE records a failure without
            // throwing, so the catch below cannot hide it.
            ADD_FAILURE() << "accepted";
        } catch (const ExceptionRec& x) {
            EXPECT_EQ(x.code(), kErrNoClipboardPath);
        }
    }
    // The menu handler posts the error instead.
    PasteBd::Get().Clear();
    EXPECT_FALSE(PasteAsEnvelope(nullptr, {rect}));
    // Exactly one error is pending, which also shows that the three throws above posted nothing:
    // the factory only throws, and the posting is done by PasteAsEnvelope, which returns an empty
    // result.
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, kErrNoClipboardPath);
}

TEST_F(EnvelopeCmdTest, PastedShapeTakesCornersNearestTheBoxCorners) {
    // A diamond's bounding-box corners lie at the middles of its sides:
    // each nearest position is at t = 0.5, so four points are inserted.
    OPtr<Path> diamond(Polyline({{50, 0}, {100, 50}, {50, 100}, {0, 50}}, true));
    // Worked example for the box corner (0, 0): the nearest side runs from (0, 50) to (50, 0), and
    // its closest point is the middle, (25, 25). The same happens at the other three corners, so 4
    // points become 8.
    OPtr<Envelope> e = BuildEnvelopeFromPath(diamond.get(), R(0, 0, 100, 100));
    ASSERT_EQ(e->GetPointCount(), 8);
    const std::array<int32_t, 4> corners = e->GetCorners();
    // Corner order is (x0, y0), (x1, y0), (x1, y1), (x0, y1), starting at the box origin and going
    // round. The corner indices are looked up after the insertions, so they refer to the enlarged
    // path.
    const FixedPoint expect[4] = {{F(25), F(25)}, {F(75), F(25)}, {F(75), F(75)}, {F(25), F(75)}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        PathPoint p;
        e->AccessPoint(static_cast<int16_t>(corners[static_cast<size_t>(k)]), &p, true);
        // The tolerance is 2 raw fixed units, that is 2/65536 of a point, enough for rounding in
        // the split and nothing more.
        EXPECT_NEAR(p.anchor.x, expect[k].x, 2);
        EXPECT_NEAR(p.anchor.y, expect[k].y, 2);
    }
}

TEST_F(EnvelopeCmdTest, PositionPastNineTenthsSnapsToTheNextPoint) {
    // A quadrilateral whose top-right box corner (100, 0) is nearest a point
    // near the end of the sloping first side: no point is inserted there.
    OPtr<Path> quad(Polyline({{0, 0}, {100, 10}, {100, 100}, {0, 100}}, true));
    // For the box corner (100, 0), the closest place on the side from (0, 0) to (100, 10) is about
    // 0.99 along it. That is past 0.9, so the existing point 1 at (100, 10) becomes the corner.
    // The other three box corners coincide with points of the path, so the count stays at 4.
    OPtr<Envelope> e = BuildEnvelopeFromPath(quad.get(), R(0, 0, 100, 100));
    EXPECT_EQ(e->GetPointCount(), 4);
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 1, 2, 3}));
}

TEST_F(EnvelopeCmdTest, WarningsAreOfferedOncePerRun) {
    // The dialog callback is a lambda without captures, so what it counts and answers must be
    // static. The counter is set again below because a static initializer runs only once, even if
    // the test is repeated in one process.
    static int shown = 0;
    static int32_t answer = 1;
    shown = 0;
    SetEnvelopeWarningDialog([](int32_t) {
        ++shown;
        return answer;
    });
    // Answer 2 declines the command but leaves the preference on. The second call returns true
    // without opening the dialog: a warning already offered no longer blocks the command.
    answer = 2;
    EXPECT_FALSE(ConfirmEnvelopeWarning(1));
    EXPECT_TRUE(ConfirmEnvelopeWarning(1)) << "offered once per run";
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(GetPrefBool("WarnTextInEnvelope"));

    answer = 101;  // Cancel, and do not warn again
    // Warning 0 is still offered although warning 1 has been used, so the once-per-run record is
    // kept for each warning separately.
    EXPECT_FALSE(ConfirmEnvelopeWarning(0));
    EXPECT_FALSE(GetPrefBool("WarnChartInEnvelope"));
    // Clearing the record rules it out as the reason for the next result. Only the switched-off
    // preference can now keep the dialog closed, and the count stays at 2.
    ResetEnvelopeWarnings();
    EXPECT_TRUE(ConfirmEnvelopeWarning(0)) << "the preference is off now";
    EXPECT_EQ(shown, 2);
}

// Follows the menu state from an empty selection to a plain path, then to an envelope, and finally
// to an envelope with a usable shape on the clipboard.
TEST_F(EnvelopeCmdTest, EnablingByMenuId) {
    Element* rect = Add(RectPath(0, 0, 60, 30));
    EXPECT_FALSE(EnvelopeCommandEnabled({}, menu::kEnvelopeGrid));
    EXPECT_FALSE(EnvelopeCommandEnabled({rect}, menu::kEnvelopeRelease));
    EXPECT_FALSE(EnvelopeCommandEnabled({rect}, menu::kEnvelopePaste)) << "empty clipboard";
    OPtr<EnvelopeCmd> cmd = NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {rect});
    cmd->Do();
    Element* envelope = layer->GetElem(0);
    for (int32_t id : {menu::kEnvelopeCopyShape, menu::kEnvelopeRelease, menu::kEnvelopeRemove, menu::kEnvelopeGrid})
        EXPECT_TRUE(EnvelopeCommandEnabled({envelope}, id)) << id;

    // Copies the outline as an ordinary path of 8 points, not as an envelope. That leaves exactly
    // one path on the clipboard, which is what the paste command asks for, so the last check finds
    // it enabled.
    CopyEnvelopeShape(nullptr, {envelope});
    ASSERT_EQ(PasteBd::Get().LayerElements().size(), 1u);
    Element* shape = PasteBd::Get().LayerElements()[0].get();
    EXPECT_TRUE(shape->IsKindOf(classid::kPath));
    EXPECT_FALSE(shape->IsKindOf(classid::kEnvelope));
    EXPECT_EQ(shape->GetPointCount(), 8);
    EXPECT_TRUE(EnvelopeCommandEnabled({envelope}, menu::kEnvelopePaste));
}

// Runs the removal through a real document, where the elements come from the selection and the
// command is recorded for undo.
TEST_F(EnvelopeCmdTest, RemovalOnTheDocumentSelectionGoesOnItsUndoStack) {
    DocMan doc;
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    doc.InsertElement(rect.get(), doc.GetDefaultLayer(), kAppendIndex);
    // The command is held only by a temporary here, so the test undoes the removal below but not
    // this creation.
    NewEnvelopeCmd(&doc, nullptr, EnvelopeOp::kCreateDefault, {rect.get()})->Do();
    Element* envelope = doc.GetDefaultLayer()->GetElem(0);
    ASSERT_TRUE(envelope->IsKindOf(classid::kEnvelope));
    OPtr<List> selected(NewList());
    selected->Append(envelope);
    doc.SetSelection(selected.get(), false);
    ASSERT_EQ(DocumentSelection(&doc), std::vector<Element*>{envelope});

    // No elements are passed, so the command works on the document's selection set just above.
    OPtr<EnvelopeCmd> remove = RemoveEnvelope(&doc);
    ASSERT_TRUE(remove);
    EXPECT_EQ(doc.GetCommandStack()->Top(), remove.get());
    // The value holds the removal as soon as it has run, before anything is undone.
    EXPECT_EQ(doc.GetValue("UndoneCmd"), remove.get());
    EXPECT_FALSE(doc.GetDefaultLayer()->GetElem(0)->IsKindOf(classid::kEnvelope));
    EXPECT_TRUE(doc.IsModified());
    // UndoCommand returns the command it has undone, which must be the same object that
    // RemoveEnvelope handed out.
    EXPECT_EQ(doc.UndoCommand(), remove.get());
    EXPECT_EQ(doc.GetDefaultLayer()->GetElem(0), envelope) << "undo puts the envelope back";
}

TEST_F(EnvelopeCmdTest, GridToggleFlipsEachEnvelope) {
    Element* a = Add(RectPath(0, 0, 60, 30));
    Element* b = Add(RectPath(100, 0, 160, 30));
    NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {a, b})->Do();
    auto* ea = static_cast<Envelope*>(layer->GetElem(0));
    auto* eb = static_cast<Envelope*>(layer->GetElem(1));
    // The two envelopes start in different states. A toggle that gave the whole selection one
    // common state would pass for one of them and fail for the other.
    ea->ShowGrid(true);
    DocMan doc;
    ToggleEnvelopeGrid(&doc, {ea, eb});
    EXPECT_FALSE(ea->GridShown());
    EXPECT_TRUE(eb->GridShown());
    // The toggle also leaves a "Yes" string under RedrawSelection in the document, and this holds
    // even though the envelopes are not part of that document.
    auto* redraw = ObjectCast<MString>(doc.GetValue("RedrawSelection"));
    ASSERT_NE(redraw, nullptr);
    EXPECT_EQ(redraw->GetString(), "Yes");
}

TEST_F(EnvelopeCmdTest, NewPresetKeepsTheShapeAndAnEnvelopeFromItRecomputesFractions) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "iw-envelope-cmd-presets";
    std::filesystem::remove_all(dir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // this, old serves only to tell whether the variable was set at all.
    const std::string saved = old ? old : "";
    // Points the configuration directory at a temporary folder, so saving presets does not touch
    // the user's own file.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    Element* rect = Add(RectPath(0, 0, 60, 30));
    NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {rect})->Do();
    auto* envelope = static_cast<Envelope*>(layer->GetElem(0));
    // In 16.16 the first two values are 0.25 and 0.75 and the rest 0.5. The uneven pair makes it
    // visible later whether fractions were kept or computed anew.
    const std::vector<Fixed> fractions = {0x4000, 0xC000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    envelope->SetFractions(fractions);

    // The user types "Preset 1" each time: the second time it is taken, the
    // dialog stays open and the user types another.
    static std::vector<std::string> offered;
    offered.clear();
    // The callback gets the proposed name and an accept function, and writes the chosen name
    // through the pointer. On the first run "Preset 1" is accepted; on the second it is refused,
    // which posts an error, and "Other" is taken.
    SetPresetNameDialog([](const std::string& proposed, PresetNameAccept accept, std::string* name) {
        offered.push_back(proposed);
        for (const std::string& tryName : {std::string("Preset 1"), std::string("Other")})
            if (accept(tryName)) {
                *name = tryName;
                return true;
            }
        return false;
    });
    NewEnvelopePreset(envelope);
    NewEnvelopePreset(envelope);
    SetPresetNameDialog(nullptr);
    // Two entries for two presets: the refused name did not open the dialog again. The second
    // proposal is already "Preset 2" because "Preset 1" exists by then.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], "Preset 1");
    EXPECT_EQ(offered[1], "Preset 2");
    EXPECT_EQ(EnvelopePresetUserCount(), 2);
    EXPECT_TRUE(EnvelopePresetNameExists("Other"));
    EXPECT_EQ(PendingErrorAt(0).code, kErrPresetNameTaken);
    const EnvelopePreset* preset = GetEnvelopePreset(0);
    ASSERT_NE(preset, nullptr);
    std::vector<Fixed> kept = fractions;
    // The preset stores one value more than the envelope was given, a closing 0 after the eight
    // fractions.
    kept.push_back(0);
    EXPECT_EQ(preset->fractions, kept) << "the preset keeps the fractions exactly";
    EXPECT_EQ(preset->corners, (std::array<int32_t, 4>{0, 2, 4, 6}));
    EXPECT_EQ(preset->right - preset->left, F(60));
    EXPECT_TRUE(std::filesystem::exists(EnvelopePresetsFile())) << "saved";

    // An envelope made from the preset onto a 120 x 30 rectangle.
    Element* wide = Add(RectPath(0, 100, 120, 130));
    // CreateEnvelopeFromPreset takes no preset argument; it uses the current one, so this has to
    // be set first.
    SetCurrentEnvelopePreset(0);
    OPtr<EnvelopeCmd> cmd = CreateEnvelopeFromPreset(nullptr, {wide});
    ASSERT_TRUE(cmd);
    auto* made = ObjectCast<Envelope>(layer->GetElem(1));
    ASSERT_NE(made, nullptr);
    // All eight values are equal although the preset holds 0.25 and 0.75 at the start, so they
    // were not copied from it.
    EXPECT_EQ(made->GetFractions(), std::vector<Fixed>(8, 0x8006)) << "recomputed from the segment lengths";
    FixedRect box = kEmptyUnionBox;
    made->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, F(100));
    EXPECT_NEAR(box.x1, F(120), 2);
    EXPECT_NEAR(box.y1, F(130), 2);

    // A variable that was not set before is removed again instead of being set to an empty string,
    // since the two are different states.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace iw::test

namespace iw::test {
namespace {

// Filled by the warning hook further down, which is a lambda without captures and so can only
// write to variables that outlive the call.
std::string gTitle, gMessage;

// The presets the program ships with: a separator entry first, then named
// shapes, every one of which envelopes a rectangle onto its own box.
TEST_F(EnvelopeCmdTest, EveryShippedPresetEnvelopesARectangle) {
    const std::filesystem::path file = plat::resourcesRoot() / "lang" / "English" / "Settings" / "Envelopes" /
                                       EnvelopeText(1);
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    LoadEnvelopePresetsFrom(file);
    // More than two entries means the separator and at least two shapes, so the loop below has
    // something to compare for unique names.
    ASSERT_GT(EnvelopePresetCount(), 2);
    EXPECT_EQ(EnvelopePresetUserCount(), 0);
    EXPECT_EQ(CurrentEnvelopePresetIndex(), 1) << "the entry after the separator";
    std::set<std::string> names;
    for (int32_t i = 1; i < EnvelopePresetCount(); ++i) {
        const EnvelopePreset* preset = GetEnvelopePreset(i);
        SCOPED_TRACE(preset->name);
        EXPECT_TRUE(preset->builtIn);
        EXPECT_TRUE(names.insert(preset->name).second) << "names are unique";
        for (const EnvelopePresetPoint& p : preset->points) {
            EXPECT_GE(p.anchor.x, preset->left);
            EXPECT_LE(p.anchor.x, preset->right);
            EXPECT_GE(p.anchor.y, preset->top);
            EXPECT_LE(p.anchor.y, preset->bottom);
        }
        Element* source = Add(RectPath(0, 0, 90, 45));
        SetCurrentEnvelopePreset(i);
        ASSERT_TRUE(CreateEnvelopeFromPreset(nullptr, {source}));
        // Each round adds another source to the same layer, and the envelope takes the place of
        // its source, so the newest one is at the last index.
        auto* made = ObjectCast<Envelope>(layer->GetElem(layer->GetCount() - 1));
        ASSERT_NE(made, nullptr);
        // The envelope takes over the preset's points one for one and its corner indices
        // unchanged. Only the positions are fitted to the 90 by 45 source.
        EXPECT_EQ(made->GetPointCount(), static_cast<int16_t>(preset->points.size()));
        EXPECT_EQ(made->GetCorners(), preset->corners);
        FixedRect box = kEmptyUnionBox;
        made->GetBBoxXformed(false, nullptr, &box);
        // Within 1/500 point: the fit scales in 16.16 steps.
        EXPECT_NEAR(box.x0, 0, 128);
        EXPECT_NEAR(box.y0, 0, 128);
        EXPECT_NEAR(box.x1, F(90), 128);
        EXPECT_NEAR(box.y1, F(45), 128);
    }
}

TEST_F(EnvelopeCmdTest, TextClippingPathIsWarnedAboutOncePerCommand) {
    // Supplies texts for the warning list only: item 3 is the title and item 4 the message, the
    // same pair of numbers that the warning calls below use.
    SetListStringLoader([](int32_t list, int32_t item) -> std::string {
        if (list != kWarningDialogList)
            return "";
        return item == 3 ? "Title" : item == 4 ? "Text clip: %s" : "";
    });
    SetWarningDialogHookForTesting([](const std::string& title, const std::string& message) {
        gTitle = title;
        gMessage = message;
    });
    // Two clip groups clipped by text, one nested in a group.
    const auto textClip = [] {
        ClipGroup* clip = NewClipGroup();
        OPtr<FakeText> text(NewObject<FakeText>());
        text->Attach(nullptr, nullptr);
        OPtr<Path> art(RectPath(0, 0, 10, 10));
        clip->InsertElem(text.get(), kAppendIndex);
        clip->InsertElem(art.get(), kAppendIndex);
        return clip;
    };
    OPtr<ClipGroup> first(textClip());
    Element* outer = Add(NewGroup());
    OPtr<ClipGroup> second(textClip());
    outer->InsertElem(second.get(), kAppendIndex);
    OPtr<Path> inner(RectPath(20, 0, 30, 10));
    outer->InsertElem(inner.get(), kAppendIndex);
    Element* plain = Add(RectPath(40, 0, 50, 10));
    struct Case {
        const char* label;
        std::vector<Element*> selection;
        int32_t warnings;
    };
    for (const Case& c : {Case{"no text clipping path", {plain}, 0},
                          Case{"text clipping path inside a group", {plain, outer}, 1},
                          Case{"two text clipping paths: one warning", {first.get(), outer}, 1}}) {
        // The counter keeps growing over the rounds, so each case compares the difference. In the
        // third case two text clips are found but the difference is 1, because the warning belongs
        // to the command and not to the element.
        const int32_t before = WarningDialogCount(3, 4);
        OPtr<EnvelopeCmd> cmd = NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, c.selection);
        // The warning comes before any element is enveloped (text itself is
        // distorted through its outlines, which the stand-in lacks).
        cmd->Do();
        EXPECT_EQ(WarningDialogCount(3, 4) - before, c.warnings) << c.label;
        // Errors left by the run are dropped, and the undo puts the layer back, since the later
        // cases select the same elements again.
        ClearPendingErrors();
        cmd->Undo();
    }
    EXPECT_EQ(gTitle, "Title");
    EXPECT_EQ(gMessage, "Text clip: %s") << "no text to put in";
    // With a third argument the %s is replaced by it; the warning from the command gave none, so
    // its message kept the placeholder.
    ShowWarningDialog(3, 4, "here");
    EXPECT_EQ(gMessage, "Text clip: here");
    // Switched off, the warning is not shown.
    SetWarningDialogOff(3, 4, true);
    const int32_t before = WarningDialogCount(3, 4);
    OPtr<EnvelopeCmd> again = NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {outer});
    again->Do();
    // The counter counts warnings shown, not requests: a warning that is switched off leaves it as
    // it was.
    EXPECT_EQ(WarningDialogCount(3, 4), before);
    // The fixture does not reset the hook or the string loader, so the test has to remove both
    // itself or they would stay in force for the tests after it.
    SetWarningDialogHookForTesting(nullptr);
    SetListStringLoader(nullptr);
}

// A release that is handed a MultiCmd runs at once and registers itself there as a nested part.
// Undo and redo then go through the outer command.
TEST_F(EnvelopeCmdTest, ReleaseBecomesAPartOfAMultiPartCommand) {
    Element* rect = Add(RectPath(0, 0, 60, 30));
    OPtr<EnvelopeCmd> create = NewEnvelopeCmd(nullptr, nullptr, EnvelopeOp::kCreateDefault, {rect});
    create->Do();
    Element* envelope = layer->GetElem(0);
    OPtr<MultiCmd> multi(NewMultiCmd(nullptr, nullptr));
    OPtr<EnvelopeCmd> release = ReleaseEnvelope(nullptr, {envelope}, multi.get());
    ASSERT_TRUE(release);
    EXPECT_TRUE(release->IsNested());
    ASSERT_EQ(multi->GetSubCommands()->Count(), 1);
    EXPECT_EQ(multi->GetSubCommands()->At(0), release.get());
    EXPECT_FALSE(layer->GetElem(0)->IsKindOf(classid::kEnvelope)) << "the release ran at once";
    // The outer command is never run with Do, since its only part has already been carried out.
    // Its undo must still reverse that part and bring back the same envelope.
    multi->Undo();
    EXPECT_EQ(layer->GetElem(0), envelope);
    multi->Redo();
    EXPECT_FALSE(layer->GetElem(0)->IsKindOf(classid::kEnvelope));
}

}  // namespace
}  // namespace iw::test

namespace iw::test {
namespace {

// The double click on an envelope names the text column the clicked part of
// the result was made from; a click on an envelope of a plain path, beside
// the result, or without an envelope names nothing (and opens no window).
TEST(EnvelopedTextTest, OnlyAClickOnEnvelopedTextNamesATextColumn) {
    DocMan doc;
    OPtr<Path> rect(RectPath(200, 0, 260, 30));
    doc.InsertElement(rect.get(), doc.GetDefaultLayer(), kAppendIndex);
    NewEnvelopeCmd(&doc, nullptr, EnvelopeOp::kCreateDefault, {rect.get()})->Do();
    auto* pathEnvelope = ObjectCast<Envelope>(doc.GetDefaultLayer()->GetElem(0));
    ASSERT_NE(pathEnvelope, nullptr);
    const struct {
        const char* what;
        Envelope* envelope;
        Fixed x, y;
    } cases[] = {
        {"on an enveloped path", pathEnvelope, F(230), F(15)},
        {"far beside the result", pathEnvelope, F(600), F(15)},
        {"no envelope", nullptr, F(230), F(15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EditEnvelopedText(c.envelope, c.x, c.y, F(3)), nullptr);
    }
}

}  // namespace
}  // namespace iw::test
