// Replacing the current editor while other threads use the pointer they read
// from GetCurrentEditor: the framework's own readers, and the part modeler's
// edited-part lookup. Under ASan a release at the replacement is a
// heap-use-after-free here; under TSan a race.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "VOKCommandManager.h"
#include "VOKFrmEditor.h"
#include "VOKPathElement.h"
#include "VOKPrtModel.h"
#include "VOKPrtServices.h"

namespace vok::test {
namespace {

// An editor that counts its destructions.
class CountedEditor : public VOKFrmEditor {
 public:
  explicit CountedEditor(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~CountedEditor() override { destroyed_->fetch_add(1); }

 private:
  std::atomic<int>* destroyed_;
};

// An editor whose active path holds `object`, left to the framework's
// reference alone.
VOKFrmEditor* MakeCurrentEditor(VOKBaseUnknown* object, std::atomic<int>* destroyed) {
  auto* editor = new CountedEditor(destroyed);
  VOKPathElement path(object);
  editor->SetActivePath(path);
  VOKFrmEditor::SetCurrentEditor(editor);
  editor->Release();
  return editor;
}

struct ReplacementCase {
  const char* label;
  bool readElsewhere;     // another thread read the editor before it was replaced
  bool releasedAtOnce;    // so its destruction waits for the drain, or not
};

class EditorReplacement : public testing::TestWithParam<ReplacementCase> {
 protected:
  void TearDown() override {
    VOKFrmEditor::SetCurrentEditor(nullptr);
    VOKCommandManager::Drain();
  }
};

TEST_P(EditorReplacement, AReplacedEditorOutlivesTheOtherThreadsThatReadIt) {
  std::atomic<int> destroyed{0};
  auto* leaf = new VOKPathElement();
  VOKFrmEditor* first = MakeCurrentEditor(leaf, &destroyed);
  VOKFrmEditor* seen = nullptr;
  if (GetParam().readElsewhere) std::thread([&] { seen = VOKFrmEditor::GetCurrentEditor(); }).join();
  // This thread's own reading never holds a replacement back.
  EXPECT_EQ(VOKFrmEditor::GetCurrentEditor(), first);

  VOKFrmEditor::SetCurrentEditor(nullptr);
  EXPECT_EQ(destroyed.load(), GetParam().releasedAtOnce ? 1 : 0);
  if (seen) {
    EXPECT_EQ(seen, first);
    EXPECT_EQ(seen->GetActivePath().GetLeaf(), leaf) << "still readable until the drain";
    EXPECT_EQ(leaf->GetRefCount(), 2u);
  }
  VOKCommandManager::Drain();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(leaf->GetRefCount(), 1u) << "the editor's path let go of the leaf";
  leaf->Release();
}

INSTANTIATE_TEST_SUITE_P(Readers, EditorReplacement,
                         testing::Values(ReplacementCase{"OnlyThisThread", false, true},
                                         ReplacementCase{"AnotherThread", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EditorReplacementLater, AReadingLongBeforeDoesNotHoldLaterEditorsBack) {
  std::atomic<int> destroyed{0};
  MakeCurrentEditor(nullptr, &destroyed);
  std::thread([] { VOKFrmEditor::GetCurrentEditor(); }).join();
  MakeCurrentEditor(nullptr, &destroyed);  // replaces the one read: kept for the drain
  MakeCurrentEditor(nullptr, &destroyed);  // replaces one nobody else read
  EXPECT_EQ(destroyed.load(), 1);
  VOKFrmEditor::SetCurrentEditor(nullptr);
  EXPECT_EQ(destroyed.load(), 2);
  VOKCommandManager::Drain();
  EXPECT_EQ(destroyed.load(), 3);
}

constexpr int kReaders = 4;
constexpr int kSwitches = 2000;

// Readers do what an agent's constructor does with the current editor: read
// the pointer, then its active path. The switcher replaces the editor by a
// fresh one that only the framework holds, and drains now and then.
template <class Read>
void RaceReadersAgainstSwitches(Read read) {
  std::atomic<bool> done{false};
  std::atomic<int> destroyed{0};
  std::atomic<long> reads{0};
  auto* leaf = new VOKPathElement();
  MakeCurrentEditor(leaf, &destroyed);
  std::vector<std::thread> readers;
  // Readers that have each read once before the switches go on: whatever the
  // scheduling, every batch of switches is raced by every reader.
  std::atomic<int> started{0};
  auto startReaders = [&] {
    const int wanted = started.load() + kReaders;
    for (int t = 0; t < kReaders; ++t)
      readers.emplace_back([&] {
        reads += read();
        ++started;
        while (!done.load()) reads += read();
      });
    while (started.load() != wanted) std::this_thread::yield();
  };
  startReaders();
  for (int i = 0; i < kSwitches; ++i) {
    MakeCurrentEditor(leaf, &destroyed);
    // Draining while readers run is outside the contract: only between rounds.
    if (i % 100 == 99) {
      done = true;
      for (auto& r : readers) r.join();
      readers.clear();
      VOKCommandManager::Drain();
      done = false;
      startReaders();
    }
  }
  done = true;
  for (auto& r : readers) r.join();
  VOKFrmEditor::SetCurrentEditor(nullptr);
  VOKCommandManager::Drain();
  EXPECT_EQ(destroyed.load(), kSwitches + 1) << "every editor destroyed once, after the drain";
  EXPECT_GE(reads.load(), long{kReaders} * (kSwitches / 100 + 1)) << "each reader read each batch";
  EXPECT_EQ(leaf->GetRefCount(), 1u);
  leaf->Release();
}

TEST(EditorReplacementRace, ReadersOfTheActivePathNeverSeeAFreedEditor) {
  RaceReadersAgainstSwitches([] {
    VOKFrmEditor* editor = VOKFrmEditor::GetCurrentEditor();
    if (!editor) return 0;
    VOKPathElement copy(editor->GetActivePath());  // what an agent keeps
    return copy.GetSize();
  });
}

TEST(EditorReplacementRace, TheEditedPartLookupNeverSeesAFreedEditor) {
  VOKPrtPart* part = VOKPrtPart::Create("RacedPart");
  ASSERT_NE(part, nullptr);
  std::atomic<int> destroyed{0};
  std::atomic<bool> done{false};
  std::atomic<long> found{0};
  std::vector<std::thread> readers;
  // Each reader looks once while the first editor is current before the
  // switches begin: on a busy machine readers may start late.
  MakeCurrentEditor(part, &destroyed);
  std::latch started(kReaders + 1);
  for (int t = 0; t < kReaders; ++t)
    readers.emplace_back([&] {
      found += VOKPrtServices::EditedPart() == part ? 1 : 0;
      started.count_down();
      while (!done.load()) found += VOKPrtServices::EditedPart() == part ? 1 : 0;
    });
  started.arrive_and_wait();
  for (int i = 1; i < kSwitches; ++i) MakeCurrentEditor(part, &destroyed);
  done = true;
  for (auto& r : readers) r.join();
  VOKFrmEditor::SetCurrentEditor(nullptr);
  VOKCommandManager::Drain();
  EXPECT_EQ(destroyed.load(), kSwitches);
  EXPECT_GE(found.load(), kReaders);
  EXPECT_EQ(part->GetRefCount(), 1u);
  part->Release();
}

}  // namespace
}  // namespace vok::test
