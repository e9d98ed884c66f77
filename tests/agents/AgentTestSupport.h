#pragma once
// Shared by the feature agent tests: a fixture holding the recording services
// and named objects, paths and sets, and the small model objects the agent
// meets on paths (import managers, published elements).
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKFrmEditor.h"
#include "VOKISpecImportManager.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"
#include "VOKSO.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"; VOKInt64End.h at the end

namespace vok::test {

using Log = std::vector<std::string>;
using Out = VOKServicesRecorder::Out;
using Script = VOKServicesRecorder::Script;
using Access = VOKFeatureAgentAccess;

// Late types of test objects: plain ones offer nothing, importable ones
// VOKISpecImportManager (once ImportableType is alive).
inline constexpr const char kPlain[] = "AgentTestPlain";
inline constexpr const char kImportable[] = "AgentTestImportable";

// The import manager of an importable object; keeps its owner alive and
// enters "~ImportManager(<owner>)" in the active recorder's log when it goes.
class ImportExtension : public VOKISpecImportManager {
 public:
  explicit ImportExtension(VOKBaseUnknown* owner) : owner_(owner) { owner_->AddRef(); }
  ~ImportExtension() override {
    if (VOKServicesRecorder* rec = VOKServicesRecorder::Active())
      rec->Note("~ImportManager(" + rec->NameOf(owner_) + ")");
    owner_->Release();
  }
  int CanImport(const VOKString&) override { return 1; }
  long Import(const VOKString&, VOKBaseUnknown*) override { return S_OK; }

 private:
  VOKBaseUnknown* owner_;
};

inline IUnknown* MakeImportExtension(VOKBaseUnknown* owner, const GUID&, void*) {
  return new ImportExtension(owner);
}

// Registers the import manager extension for kImportable objects while alive.
class ImportableType {
 public:
  ImportableType() {
    VOKISpecImportManager::ClassName();  // enters the interface in the dictionary
    VOKExtensions::Register(kImportable, IID_VOKISpecImportManager, &MakeImportExtension);
  }
  ~ImportableType() { VOKExtensions::Remove(kImportable, IID_VOKISpecImportManager); }
  ImportableType(const ImportableType&) = delete;
  ImportableType& operator=(const ImportableType&) = delete;
};

// Answers a query for VOKISpecImportManager by name but not by identifier: a
// path can lead down to it while its cast to the interface fails.
class NameOnlyImporter : public VOKBaseUnknown {
 public:
  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const char* name, void** ppv) override {
    if (name && std::string(name) == "VOKISpecImportManager") {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(name, ppv);
  }
};

// A stand-in for the publication interface, entered in the dictionary under
// "VOKIPrdPublication" so that queries by that name resolve (once per process).
inline const GUID& PublicationId() {
  static const GUID id = {0x5E1C7A10, 0x44B2, 0x4D0E, {0x9A, 0x61, 0x0C, 0x3F, 0x82, 0x17, 0xD4, 0x2B}};
  static const bool entered = [] {
    auto* meta = new VOKMetaClass(&id, "VOKIPrdPublication", VOKBaseUnknown::MetaObject(), nullptr,
                                  VOKClassKindInterface);
    AddDictionary(&id, &CLSID_VOKMetaClass, "VOKIPrdPublication", "MetaObject", nullptr, meta,
                  nullptr, nullptr, 1, 0, 2, nullptr);
    return true;
  }();
  (void)entered;
  return id;
}

// An element that offers the publication interface.
class PublishedElement : public VOKBaseUnknown {
 public:
  PublishedElement() { PublicationId(); }
  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == PublicationId()) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
};

// Opens the agent's protected operations to the tests.
class ProbeAgent : public VOKFeatureAgent {
 public:
  using VOKFeatureAgent::VOKFeatureAgent;
  ProbeAgent(unsigned __int64 dialogBehavior, unsigned long behaviorBits,
             const VOKBaseUnknown_var& object, unsigned long agentFlags, void* context)
      : VOKFeatureAgent("ProbeAgent", nullptr, dialogBehavior, behaviorBits, object, agentFlags,
                        context) {}
  using VOKFeatureAgent::DecodePath;
  using VOKFeatureAgent::GiveSelectedElement;
  VOKBaseUnknown* Cache() const { return _elementCache; }
};

inline std::vector<unsigned long> Refs(std::initializer_list<const VOKBaseUnknown*> objects) {
  std::vector<unsigned long> counts;
  for (const VOKBaseUnknown* o : objects) counts.push_back(o ? o->GetRefCount() : 0);
  return counts;
}

// The recording services plus objects named in its log and released when the
// test ends (in reverse order of making).
class AgentFixture : public testing::Test {
 protected:
  ~AgentFixture() override {
    VOKFrmEditor::SetCurrentEditor(nullptr);
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
  }

  template <class T>
  T* Own(T* object) {
    owned_.push_back(object);
    return object;
  }

  // A new object named `name`, of late type `lateType`.
  VOKBaseUnknown* Object(const std::string& name, const char* lateType = kPlain) {
    return Named(Own(new VOKObject(lateType, nullptr)), name);
  }
  template <class T>
  T* Named(T* object, const std::string& name) {
    rec.Name(object, name);
    return object;
  }
  // A path named `name` of the given elements, root first; with none, of one
  // new plain object named `name` + ".obj".
  VOKPathElement* Path(const std::string& name, std::initializer_list<VOKBaseUnknown*> elements = {}) {
    auto* path = Own(new VOKPathElement());
    if (elements.size() == 0) path->AddChildElement(Object(name + ".obj"));
    for (VOKBaseUnknown* e : elements) path->AddChildElement(e);
    return Named(path, name);
  }
  // A set named `name` of the given paths (its filling is in the log).
  VOKSO* Set(const std::string& name, std::initializer_list<VOKPathElement*> paths) {
    auto* set = Named(Own(new VOKSO()), name);
    for (VOKPathElement* p : paths) set->AddElement(p);
    return set;
  }
  // An agent made through the public constructor; its construction calls are
  // cleared from the log.
  ProbeAgent* Agent(unsigned long agentFlags = 0, unsigned long behaviorBits = 0,
                    const VOKBaseUnknown_var& object = VOKBaseUnknown_var()) {
    auto* agent = Own(new ProbeAgent("Agent", "second", 0, behaviorBits, object, agentFlags));
    rec.ClearLog();
    return agent;
  }
  // Makes an editor whose active path is `path` the current one.
  void Edit(VOKPathElement* path) {
    auto* editor = new VOKFrmEditor();
    editor->SetActivePath(*path);
    VOKFrmEditor::SetCurrentEditor(editor);
    editor->Release();
  }

  VOKServicesRecorder rec;

 private:
  std::vector<VOKBaseUnknown*> owned_;
};

// Table rows (structures with a `name`) print as their names in test
// failures. In the unnamed namespace of each test file, beside the rows, so
// that the tests' own lookups find it.
namespace {
template <class Row>
  requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}
}  // namespace

}  // namespace vok::test

#include "VOKInt64End.h"
