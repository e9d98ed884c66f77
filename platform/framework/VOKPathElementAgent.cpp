#include "VOKPathElementAgent.h"

#include "VOKFrameworkPrivate.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKSO.h"

VOK_FW_IMPLEMENT_CLASS(VOKPathElementAgent, VOKCommand)

namespace {

template <class T>
void ReleaseIf(T*& p) {
  if (T* old = p) {
    p = nullptr;
    old->Release();
  }
}

}  // namespace

VOKPathElementAgent::VOKPathElementAgent(const VOKString& name, const char* second,
                                         unsigned __int64 dialogBehaviour)
    : VOKCommand(name), _second(second), _dialogBehaviour(dialogBehaviour) {}

VOKPathElementAgent::~VOKPathElementAgent() {
  ReleaseIf(_value);
  ReleaseIf(_list);
  ReleaseIf(_elementCache);
}

void* VOKPathElementAgent::DecodeNotification(VOKCommand*, VOKNotification* n) {
  vok_fw::Trace(VOKFrameworkEvents::DecodeNotification, this);
  auto* pick = dynamic_cast<VOKPickNotification*>(n);
  if (!pick || !pick->GetPath()) return nullptr;
  int modifier = pick->GetModifier();
  VOKString message;
  VOKPathElement* decoded = DecodePath(pick->GetPath(), message, &modifier);
  if (!decoded) return nullptr;
  int accepted = 0;
  try {
    if (!message.IsNull()) {
      SetPrompt(message);
      DisplayMessage(decoded);
    }
    accepted = AcquirePath(decoded, modifier);
  } catch (...) {
    decoded->Release();
    throw;
  }
  decoded->Release();
  return accepted ? this : nullptr;
}

void VOKPathElementAgent::StoreValue() { ++_storeCount; }

VOKPathElement* VOKPathElementAgent::GetValue() { return _value; }

void VOKPathElementAgent::SetValue(VOKPathElement* path) {
  vok_fw::Trace(VOKFrameworkEvents::SetValue, this);
  if (path) path->AddRef();  // first: the old value or list may hold path's last other reference
  VOKPathElement* oldValue = _value;
  VOKSO* oldList = _list;
  _value = path;
  _list = nullptr;
  if (oldValue) oldValue->Release();
  if (oldList) oldList->Release();
}

void VOKPathElementAgent::SetListOfValues(VOKSO* list) {
  vok_fw::Trace(VOKFrameworkEvents::SetListOfValues, this);
  VOKPathElement* first = list ? dynamic_cast<VOKPathElement*>(list->GetElement(0)) : nullptr;
  if (list) list->AddRef();
  if (first) first->AddRef();
  VOKPathElement* oldValue = _value;
  VOKSO* oldList = _list;
  _value = first;
  _list = list;
  if (oldValue) oldValue->Release();
  if (oldList) oldList->Release();
}

VOKSO* VOKPathElementAgent::GetListOfValues() { return _list; }

VOKBaseUnknown* VOKPathElementAgent::GetElementValue() { return _value ? _value->GetLeaf() : nullptr; }

VOKPathElement* VOKPathElementAgent::PrecheckPath(VOKPathElement* path) {
  if (path) path->AddRef();
  return path;
}

VOKPathElement* VOKPathElementAgent::CheckPath(VOKPathElement* path, int) { return path; }
VOKPathElement* VOKPathElementAgent::ProcessPath(VOKPathElement* path, int) { return path; }

VOKPathElement* VOKPathElementAgent::DecodePath(VOKPathElement* path, VOKString&, int*) {
  if (path) path->AddRef();
  return path;
}

int VOKPathElementAgent::AcquirePath(VOKPathElement* picked, int modifier) {
  // Each step's own reference, released on every way out.
  struct Owned {
    VOKPathElement* path = nullptr;
    ~Owned() {
      if (path) path->Release();
    }
  } prechecked, checkedOwn, processedOwn;

  prechecked.path = PrecheckPath(picked);
  if (!prechecked.path) return 0;
  VOKPathElement* checked = CheckPath(prechecked.path, modifier);
  if (!checked) return 0;
  if (checked != prechecked.path) checkedOwn.path = checked;
  VOKPathElement* processed = ProcessPath(checked, modifier);
  if (!processed) return 0;
  if (processed != checked) processedOwn.path = processed;
  SetValue(processed);
  return 1;
}

void VOKPathElementAgent::DisplayMessage(VOKPathElement* path) {
  vok_fw::Trace(VOKFrameworkEvents::DisplayMessage, this);
  VOKString text;
  if (!GetPrompt().IsNull()) text.Append(GetPrompt().str()).Append(": ");
  for (int i = 0; path && i < path->GetSize(); ++i) {
    if (i) text.Append("/");
    const char* name = path->At(i)->IsA();
    text.Append(name ? name : "");
  }
  _displayed = text;
  ++_displayCount;
}
