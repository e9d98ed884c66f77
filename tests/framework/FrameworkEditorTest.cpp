// The current editor and its active path.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKFrmEditor.h"

namespace vok::test {
namespace {

// One call of SetCurrentEditor and the state right after it: {1, 1, 2, 1} sets editor 1, expects
// it to be current, and expects counts of 2 and 1.
struct EditorStep {
  int set;  // 0: clear, else editor 1 or 2
  int expectedCurrent;
  unsigned long refs1, refs2;
};

struct EditorCase {
  const char* label;
  std::vector<EditorStep> steps;
};
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.label; }

// The two editors stay alive through the test's own references, so their counts can be read after
// each step.
class FrameworkEditorCurrent : public testing::TestWithParam<EditorCase> {};

TEST_P(FrameworkEditorCurrent, HoldsOneReferenceOnTheCurrentEditor) {
  // The current editor is process-wide; one left over from another test would make the first
  // expectations meaningless.
  ASSERT_EQ(VOKFrmEditor::GetCurrentEditor(), nullptr);
  // Slot 0 is null, so a step with 0 clears the current editor through the same call and the same
  // comparison.
  VOKFrmEditor* editors[3] = {nullptr, new VOKFrmEditor(), new VOKFrmEditor()};
  for (const EditorStep& s : GetParam().steps) {
    VOKFrmEditor::SetCurrentEditor(editors[s.set]);
    EXPECT_EQ(VOKFrmEditor::GetCurrentEditor(), editors[s.expectedCurrent]) << "after setting " << s.set;
    EXPECT_EQ(editors[1]->GetRefCount(), s.refs1) << "after setting " << s.set;
    EXPECT_EQ(editors[2]->GetRefCount(), s.refs2) << "after setting " << s.set;
  }
  VOKFrmEditor::SetCurrentEditor(nullptr);
  EXPECT_EQ(editors[1]->GetRefCount(), 1u);
  EXPECT_EQ(editors[2]->GetRefCount(), 1u);
  editors[1]->Release();
  editors[2]->Release();
}

// In Switch the extra reference moves along: 2 and 1, then 1 and 2, then 2 and 1 again. SameTwice
// must stay at 2, since setting the current editor again may not add a reference.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FrameworkEditorCurrent,
    testing::Values(EditorCase{"SetThenClear", {{1, 1, 2, 1}, {0, 0, 1, 1}}},
                    EditorCase{"SameTwice", {{1, 1, 2, 1}, {1, 1, 2, 1}}},
                    EditorCase{"Switch", {{1, 1, 2, 1}, {2, 2, 1, 2}, {1, 1, 2, 1}}},
                    EditorCase{"ClearWhenNone", {{0, 0, 1, 1}}}),
    [](const testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.label); });

TEST(FrameworkEditorCurrentLife, EditorOutlivesItsMakerWhileCurrent) {
  auto* editor = new VOKFrmEditor();
  VOKFrmEditor::SetCurrentEditor(editor);
  // Gives up the maker's reference; the framework's is now the only one and keeps the editor
  // usable.
  editor->Release();
  ASSERT_EQ(VOKFrmEditor::GetCurrentEditor(), editor);
  EXPECT_EQ(editor->GetRefCount(), 1u);
  VOKFrmEditor::SetCurrentEditor(nullptr);  // destroys it; the ledger checks
  EXPECT_EQ(VOKFrmEditor::GetCurrentEditor(), nullptr);
}

// Each object counts 1 for the test, 1 for the path and 1 for the editor's copy, hence 3. The
// path's own count stays 1 because the editor copies its elements and does not hold the path.
TEST(FrameworkEditorPath, ActivePathIsACopyHeldByTheEditor) {
  std::vector<VOKBaseUnknown*> objects{vok::test::MakeObject(), vok::test::MakeObject()};
  auto* path = new VOKPathElement(objects[0]);
  path->AddChildElement(objects[1]);
  auto* editor = new VOKFrmEditor();
  EXPECT_EQ(editor->GetActivePath().GetSize(), 0);

  editor->SetActivePath(*path);
  EXPECT_TRUE(editor->GetActivePath().IsSame(*path));
  EXPECT_EQ(path->GetRefCount(), 1u);
  EXPECT_EQ(vok::test::RefCounts(objects), (std::vector<unsigned long>{3, 3}));
  // The argument is the editor's own path. Letting go of the old elements before taking the new
  // ones would lose them, so the counts must still be 3.
  editor->SetActivePath(editor->GetActivePath());
  EXPECT_EQ(vok::test::RefCounts(objects), (std::vector<unsigned long>{3, 3}));

  editor->Release();
  // Destroying the editor drops only its copy; the test and the path still hold one reference
  // each.
  EXPECT_EQ(vok::test::RefCounts(objects), (std::vector<unsigned long>{2, 2}));
  path->Release();
  vok::test::ReleaseAll(objects);
}

}  // namespace
}  // namespace vok::test
