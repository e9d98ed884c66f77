/*
 * Turns a pick into the agent's stored value and tells the commands waiting for it.
 * DecodeNotification takes the path out of a pick notification, lets DecodePath alter it, and
 * hands it to AcquirePath, which runs the check hooks and ends in SetValue. SetValue and
 * SetListOfValues both replace the value and the list together, so a list never outlives the value
 * it came with. A null from any hook stops the chain before the stored value is touched.
 */
#include "VOKPathElementAgent.h"

#include <utility>

#include "VOKRef.h"
#include "internal/VOKFrameworkPrivate.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKSO.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"

VOK_FW_IMPLEMENT_CLASS(VOKPathElementAgent, VOKCommand)

VOKPathElementAgent::VOKPathElementAgent(const VOKString& name, const char* second,
                                         unsigned __int64 dialogBehaviour)
    : VOKCommand(name), second_(second), dialogBehavior_(dialogBehaviour) {}

VOKPathElementAgent::~VOKPathElementAgent() {
  // In this order; each member is null before its object goes.
  VOKRef<VOKPathElement>::Adopt(std::exchange(value_, nullptr)).Reset();
  VOKRef<VOKSO>::Adopt(std::exchange(list_, nullptr)).Reset();
  // Derived classes fill this field, but their destructors have already run here: one that
  // releases the object itself must also null the field, or the reference is dropped twice.
  VOKRef<VOKBaseUnknown>::Adopt(std::exchange(_elementCache, nullptr)).Reset();
}

void* VOKPathElementAgent::DecodeNotification(VOKCommand*, VOKNotification* n) {
  vok::framework::Trace(VOKFrameworkEvents::DecodeNotification, this);
  auto* pick = dynamic_cast<VOKPickNotification*>(n);
  if (!pick || !pick->GetPath()) return nullptr;
  // A local copy, so DecodePath can change the modifier for this acquisition without altering the
  // notification.
  int modifier = pick->GetModifier();
  VOKString message;
  using Rule = VOKPathHookCheck::Rule;
  VOKPathElement* picked = pick->GetPath();
  auto decoded = VOKRef<VOKPathElement>::Adopt(VOKPathHookCheck::Checked(
      "DecodePath", Rule::CarriesOne, this, picked, [&] { return DecodePath(picked, message, &modifier); }));
  if (!decoded) return nullptr;
  // Runs before the acquisition, so the message is shown, and stays as the prompt, even when a
  // later hook rejects the path.
  if (!message.IsNull()) {
    SetPrompt(message);
    DisplayMessage(decoded.get());
  }
  return AcquirePath(decoded.get(), modifier) ? this : nullptr;
}

void VOKPathElementAgent::StoreValue() { ++storeCount_; }

VOKPathElement* VOKPathElementAgent::GetValue() { return value_; }

void VOKPathElementAgent::SetValue(VOKPathElement* path) {
  vok::framework::Trace(VOKFrameworkEvents::SetValue, this);
  {
    VOKRef<VOKPathElement> taken(path);  // first: the old value or list may hold path's last other reference
    // Both members hold their new state before any old object is released at the closing brace.
    // Setting the current value again is harmless: a count of 1 goes to 2 through `taken`, then
    // back to 1.
    auto oldValue = VOKRef<VOKPathElement>::Adopt(std::exchange(value_, taken.Detach()));
    auto oldList = VOKRef<VOKSO>::Adopt(std::exchange(list_, nullptr));
  }
  // Last, with the old value gone: the command may act on the new one.
  vok::framework::NotifyValued(this, value_);
}

void VOKPathElementAgent::SetListOfValues(VOKSO* list) {
  vok::framework::Trace(VOKFrameworkEvents::SetListOfValues, this);
  {
    VOKRef<VOKSO> takenList(list);
    // A null list, or a first entry that is not a path, leaves this null and so clears the value.
    VOKRef<VOKPathElement> takenFirst(list ? dynamic_cast<VOKPathElement*>(list->GetElement(0)) : nullptr);
    auto oldValue = VOKRef<VOKPathElement>::Adopt(std::exchange(value_, takenFirst.Detach()));
    auto oldList = VOKRef<VOKSO>::Adopt(std::exchange(list_, takenList.Detach()));
  }
  vok::framework::NotifyValued(this, value_);
}

VOKSO* VOKPathElementAgent::GetListOfValues() { return list_; }

VOKBaseUnknown* VOKPathElementAgent::GetElementValue() { return value_ ? value_->GetLeaf() : nullptr; }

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

// With the base hooks, a picked path with count n goes to n+1 in PrecheckPath and n+2 in SetValue,
// then back to n+1 on return: the value's own reference.
int VOKPathElementAgent::AcquirePath(VOKPathElement* picked, int modifier) {
  // Each step's own reference, released on every way out.
  // Each hook's answer is reported to an installed checker (a test kit's).
  using Rule = VOKPathHookCheck::Rule;
  auto prechecked = VOKRef<VOKPathElement>::Adopt(VOKPathHookCheck::Checked(
      "PrecheckPath", Rule::CarriesOne, this, picked, [&] { return PrecheckPath(picked); }));
  if (!prechecked) return 0;
  VOKPathElement* checked = VOKPathHookCheck::Checked("CheckPath", Rule::GivenCarriesNone, this, prechecked.get(),
                                                      [&] { return CheckPath(prechecked.get(), modifier); });
  if (!checked) return 0;
  VOKRef<VOKPathElement> checkedOwn;
  // Pointer identity alone decides ownership: a different path returned without a reference of its
  // own would be released once too often.
  if (checked != prechecked.get()) checkedOwn.Attach(checked);
  VOKPathElement* processed = VOKPathHookCheck::Checked("ProcessPath", Rule::GivenCarriesNone, this, checked,
                                                        [&] { return ProcessPath(checked, modifier); });
  if (!processed) return 0;
  VOKRef<VOKPathElement> processedOwn;
  // Compared with `checked`, not with the prechecked path: a ProcessPath that goes back to an
  // earlier path must add a reference to it.
  if (processed != checked) processedOwn.Attach(processed);
  SetValue(processed);
  return 1;
}

void VOKPathElementAgent::DisplayMessage(VOKPathElement* path) {
  VOKString text;
  if (!GetPrompt().IsNull()) text.Append(GetPrompt().str());
  for (int i = 0; path && i < path->GetSize(); ++i) {
    text.Append(i ? "/" : text.IsNull() ? "" : ": ");
    // An element without a class name still takes its place, so A, unnamed, C reads "A//C".
    const char* name = path->At(i)->IsA();
    text.Append(name ? name : "");
  }
  displayed_ = text;
  ++displayCount_;
  // Reported once shown, so that an observer reads the message it is about.
  vok::framework::Trace(VOKFrameworkEvents::DisplayMessage, this);
}
