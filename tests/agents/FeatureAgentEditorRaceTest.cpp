// An agent constructed while another thread makes another editor current and
// drains the command manager: the editor the agent reads its active path
// from stays alive until the agent is done with it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AgentTestSupport.h"
#include "VOKCommandManager.h"

namespace vok::test {
namespace {

// The moment the agent reads the path, the other thread replaces this editor
// and drains; the read goes on once the drain is over.
// Outside the editor, which a faulty agent lets go too early.
struct Sync {
  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false, drained = false;
  bool aliveAfterDrain = false;
  std::atomic<bool> destroyed{false};
};
Sync* g_sync = nullptr;

class ReplacedWhileRead : public VOKFrmEditor {
 public:
  ~ReplacedWhileRead() override { g_sync->destroyed.store(true); }
  VOKPathElement& GetActivePath() override {
    Sync& s = *g_sync;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.reading = true;
      s.changed.notify_all();
      s.changed.wait(lock, [&] { return s.drained; });
    }
    s.aliveAfterDrain = !s.destroyed.load();
    return VOKFrmEditor::GetActivePath();
  }
};

using EditorRace = AgentFixture;

TEST_F(EditorRace, TheEditorOutlivesAnAgentReadingItWhileAnotherThreadDrains) {
  Sync sync;
  g_sync = &sync;
  auto* editor = new ReplacedWhileRead;
  VOKPathElement active(Object("Root"));
  editor->SetActivePath(active);
  VOKFrmEditor::SetCurrentEditor(editor);
  editor->Release();  // the framework's reference alone

  std::thread replacer([&sync] {
    {
      std::unique_lock<std::mutex> lock(sync.mutex);
      sync.changed.wait(lock, [&] { return sync.reading; });
    }
    VOKFrmEditor::SetCurrentEditor(nullptr);
    VOKCommandManager::Drain();
    {
      std::lock_guard<std::mutex> lock(sync.mutex);
      sync.drained = true;
    }
    sync.changed.notify_all();
  });
  auto* agent = Own(new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0));
  replacer.join();

  ASSERT_NE(agent, nullptr);
  EXPECT_TRUE(sync.aliveAfterDrain) << "the drain freed the editor the agent was reading";
  // The agent's reference was the editor's last: it went with the read.
  EXPECT_TRUE(sync.destroyed.load());
}

}  // namespace
}  // namespace vok::test
