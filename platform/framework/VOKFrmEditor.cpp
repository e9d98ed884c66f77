#include "VOKFrmEditor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "VOKProcessSingleton.h"
#include "internal/VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKFrmEditor, VOKBaseUnknown)

// Who may still use a replaced editor.
//
// GetCurrentEditor hands out a raw pointer and never learns when its caller is
// done with it, so a replaced editor may only be released at once when no
// other thread can hold it. Each reading thread publishes the generation of
// the current editor it read (one generation per SetCurrentEditor); a
// replacement that finds another thread's reading recent enough to have seen
// the editor it replaces keeps its reference until the next drain, the
// framework's point of delayed destruction. A thread that only reads its own
// replacements (every single-threaded program) sees them released at once.
//
// Every atomic below is seq_cst: the argument needs one total order of the
// reader's "generation published, then pointer read" and the writer's
// "generation bumped, pointer exchanged, then readers scanned".
namespace {

struct ReaderSlot {
  std::atomic<unsigned long> seen{0};  // last generation this thread read at; 0: none
};

struct EditorState {
  std::mutex mutex;  // replacements, retirements, AcquireCurrentEditor, the slot list
  std::vector<VOKFrmEditor*> replaced;
  std::vector<ReaderSlot*> readers;
  // The latest generation read by a thread that has ended: it may have handed
  // its pointer on.
  unsigned long endedSeen = 0;
  // The generation at which the current editor became current.
  unsigned long currentSince = 1;
};

std::atomic<VOKFrmEditor*> g_currentEditor{nullptr};
std::atomic<unsigned long> g_generation{1};  // 0 in a slot: never read

EditorState& State() { return VOKProcessSingleton<EditorState>(); }

// This thread's slot, listed while the thread lives.
struct ThreadSlot {
  ReaderSlot slot;
  ThreadSlot() {
    EditorState& s = State();
    std::lock_guard lock(s.mutex);
    s.readers.push_back(&slot);
  }
  ~ThreadSlot() {
    EditorState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase(s.readers, &slot);
    s.endedSeen = std::max(s.endedSeen, slot.seen.load(std::memory_order_seq_cst));
  }
};

ReaderSlot& ThisThread() {
  thread_local ThreadSlot t;
  return t.slot;
}

// Whether a thread other than the caller may hold the editor that was current
// since generation `since`. Called with the lock held, after the exchange.
bool MayBeHeldElsewhere(const EditorState& s, unsigned long since) {
  const ReaderSlot* self = &ThisThread();
  for (const ReaderSlot* r : s.readers) {
    if (r == self) continue;
    // A reader publishes its generation g before reading the pointer and
    // re-checks g after, so what it read became current at g or g - 1: it may
    // hold the editor current since `since` when g is `since` or `since` + 1
    // (the generation of this replacement, the latest there is).
    if (r->seen.load(std::memory_order_seq_cst) >= since) return true;
  }
  return s.endedSeen >= since;
}

}  // namespace

VOKFrmEditor::VOKFrmEditor() = default;
VOKFrmEditor::~VOKFrmEditor() = default;

VOKPathElement& VOKFrmEditor::GetActivePath() { return activePath_; }
void VOKFrmEditor::SetActivePath(const VOKPathElement& path) { activePath_ = path; }

VOKFrmEditor* VOKFrmEditor::GetCurrentEditor() {
  ReaderSlot& me = ThisThread();
  for (;;) {
    const unsigned long g = g_generation.load(std::memory_order_seq_cst);
    if (me.seen.load(std::memory_order_relaxed) != g) me.seen.store(g, std::memory_order_seq_cst);
    VOKFrmEditor* editor = g_currentEditor.load(std::memory_order_seq_cst);
    // Unchanged generation: `editor` became current at g or g - 1 (a
    // replacement bumps the generation before it exchanges the pointer).
    if (g_generation.load(std::memory_order_seq_cst) == g) return editor;
  }
}

VOKFrmEditor* VOKFrmEditor::AcquireCurrentEditor() {
  EditorState& s = State();
  std::lock_guard lock(s.mutex);
  // The lock orders this against every replacement: the framework's
  // reference keeps the editor alive while we take ours.
  VOKFrmEditor* editor = g_currentEditor.load(std::memory_order_seq_cst);
  if (editor) editor->AddRef();
  return editor;
}

void VOKFrmEditor::SetCurrentEditor(VOKFrmEditor* editor) {
  ThisThread();  // listed before the lock is taken (listing takes it)
  VOKFrmEditor* old = nullptr;
  {
    EditorState& s = State();
    std::lock_guard lock(s.mutex);
    if (editor) editor->AddRef();
    const unsigned long since = s.currentSince;
    s.currentSince = g_generation.fetch_add(1, std::memory_order_seq_cst) + 1;
    old = g_currentEditor.exchange(editor, std::memory_order_seq_cst);
    if (!old) return;
    if (old != editor && MayBeHeldElsewhere(s, since)) {
      // Another thread may be using the pointer it read (an agent under
      // construction reading the active path): released at the next drain.
      s.replaced.push_back(old);
      return;
    }
  }
  // Unlocked: the old editor's destructor may set the current editor.
  old->Release();
}

namespace vok::framework {

int ReleaseReplacedEditors() {
  std::vector<VOKFrmEditor*> batch;
  {
    EditorState& s = State();
    std::lock_guard lock(s.mutex);
    batch.swap(s.replaced);
  }
  for (VOKFrmEditor* e : batch) e->Release();
  return static_cast<int>(batch.size());
}

}  // namespace vok::framework
