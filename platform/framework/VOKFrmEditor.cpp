#include "VOKFrmEditor.h"

#include <atomic>

#include "VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKFrmEditor, VOKBaseUnknown)

namespace {
std::atomic<VOKFrmEditor*> g_currentEditor{nullptr};
}

VOKFrmEditor::VOKFrmEditor() = default;
VOKFrmEditor::~VOKFrmEditor() = default;

VOKPathElement& VOKFrmEditor::GetActivePath() { return _activePath; }
void VOKFrmEditor::SetActivePath(const VOKPathElement& path) { _activePath = path; }

VOKFrmEditor* VOKFrmEditor::GetCurrentEditor() { return g_currentEditor.load(std::memory_order_acquire); }

void VOKFrmEditor::SetCurrentEditor(VOKFrmEditor* editor) {
  if (editor) editor->AddRef();
  // Released after the switch: the old editor's destructor may look at the current one.
  if (VOKFrmEditor* old = g_currentEditor.exchange(editor, std::memory_order_acq_rel)) old->Release();
}
