// What the services see of a valuation: one cast of the agent's services
// handle for the valuation itself and one per hook call (DecodePath and
// ProcessPath each make their own handle), whatever the agent's class; and
// services that stop answering the cast inside a valuation refuse its paths.
#include <gtest/gtest.h>

#include "VOKExtension.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

namespace {

// Services that accept every path as it is given and count the casts to
// their interface; after `answers` more casts they stop answering it.
struct CastLog {
  int casts = 0;          // queries for the services interface
  int answers = 1 << 30;  // how many more of them succeed
  int decodes = 0;
  int processes = 0;
};
CastLog g_log;

class CountingServices final : public VOKIMmiUseFeatureAgentServices {
 public:
  explicit CountingServices(VOKBaseUnknown* owner) : owner_(owner) {}
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == IID_VOKIMmiUseFeatureAgentServices) {
      ++g_log.casts;
      if (g_log.answers <= 0) {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      --g_log.answers;
    }
    return VOKQueryExtension<VOKIMmiUseFeatureAgentServices>(this, owner_.get(), iid, ppv);
  }
  using VOKIMmiUseFeatureAgentServices::QueryInterface;

  long CreateAgentContext(VOKFeatureAgent*, ServicesContext& c) override {
    c = this;
    return S_OK;
  }
  long ReleaseAgentContext(ServicesContext& c) override {
    c = nullptr;
    return S_OK;
  }
  long DecodeNotification(ServicesContext, VOKCommand*, VOKNotification*) override { return S_OK; }
  long StoreValue(ServicesContext) override { return S_OK; }
  long PrecheckFunctionalPath(VOKPathElement*, VOKPathElement*&) override { return S_OK; }
  long CheckPath(ServicesContext, VOKPathElement* p, int, VOKPathElement*& r) override {
    r = p;
    return S_OK;
  }
  long ProcessPath(ServicesContext, VOKPathElement* p, int, VOKPathElement*& r) override {
    ++g_log.processes;
    r = p;
    return S_OK;
  }
  long InitValueToSelect(ServicesContext) override { return S_OK; }
  long DecodePath(ServicesContext, VOKPathElement* p, VOKString&, int*, VOKPathElement*& r) override {
    ++g_log.decodes;
    p->AddRef();  // the decoded path carries one reference
    r = p;
    return S_OK;
  }
  long GiveSelectedElement(ServicesContext, VOKPathElement*, int, VOKBaseUnknown_var&) override {
    return S_OK;
  }
  long DisableTreeSelection(ServicesContext) override { return S_OK; }
  long EnableTreeSelection(ServicesContext) override { return S_OK; }
  long GetAgentBehavior(ServicesContext, unsigned long&, VOKBaseUnknown_var&, unsigned long&) override {
    return S_OK;
  }
  long SetImportMode(ServicesContext, const bool&) override { return S_OK; }
  long ElementInContext(VOKPathElement*, int&) override { return S_OK; }
  long FeaturizedElement(VOKPathElement*, unsigned char&) override { return S_OK; }
  long SetImportApplicativeId(ServicesContext, const GUID&) override { return S_OK; }
  int HowManyElementsCreated(ServicesContext, VOKPathElement*, int&) override { return 0; }

 private:
  VOKBaseUnknown_var owner_;
};

IUnknown* MakeCounting(VOKBaseUnknown* owner, const GUID&, void*) {
  return static_cast<VOKIMmiUseFeatureAgentServices*>(new CountingServices(owner));
}

// A class derived elsewhere that overrides nothing.
class PlainDerived : public VOKFeatureAgent {
 public:
  PlainDerived() : VOKFeatureAgent("Derived", nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}
};

enum class Class { Agent, Import, Derived };

VOKFeatureAgent* Make(Class c) {
  switch (c) {
    case Class::Agent: return new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    case Class::Import:
      return new VOKFeatureImportAgent("Import", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    case Class::Derived: return new PlainDerived();
  }
  return nullptr;
}

class ValuationCasts : public testing::TestWithParam<Class> {
 protected:
  void SetUp() override {
    VOKProbe::EnableLedger(true);
    VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices,
                            &MakeCounting);
    agent_ = Make(GetParam());
    ASSERT_NE(agent_, nullptr);
    g_log = CastLog{};
    for (auto*& p : paths_) p = new VOKPathElement();
    set_ = new VOKSO(0);
    for (auto* p : paths_) set_->AddElement(p, 1);
  }
  void TearDown() override {
    set_->Release();
    for (auto* p : paths_) {
      EXPECT_EQ(p->GetRefCount(), 1u);  // the valuation kept no reference of its own
      p->Release();
    }
    g_log = CastLog{};
    agent_->Release();
    VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
    EXPECT_EQ(VOKProbe::LiveCount(), 0u) << VOKProbe::DescribeLiveObjects();
    VOKProbe::EnableLedger(false);
  }
  VOKFeatureAgent* agent_ = nullptr;
  VOKPathElement* paths_[3]{};
  VOKSO* set_ = nullptr;
};

// One cast for the valuation, then one for DecodePath and one for
// ProcessPath per path.
TEST_P(ValuationCasts, OneForTheValuationAndTwoPerPath) {
  EXPECT_EQ(agent_->SetValueToSelect(paths_[0]), 1);
  EXPECT_EQ(g_log.casts, 3);
  EXPECT_EQ(agent_->GetValue(), paths_[0]);
  agent_->SetValue(nullptr);  // the value's reference goes before TearDown counts

  g_log.casts = 0;
  EXPECT_EQ(agent_->SetListOfValuesToSelect(set_), 3);
  EXPECT_EQ(g_log.casts, 1 + 2 * 3);
  EXPECT_EQ(g_log.decodes, 4);
  EXPECT_EQ(g_log.processes, 4);
  agent_->SetListOfValues(nullptr);
}

// Services that answer the valuation's cast and then no more: DecodePath
// finds them unreachable and refuses, so nothing is valued and nothing more
// reaches them.
TEST_P(ValuationCasts, ServicesUnreachableInsideTheValuationRefuseItsPaths) {
  g_log.answers = 1;
  EXPECT_EQ(agent_->SetValueToSelect(paths_[0]), 0);
  EXPECT_EQ(g_log.casts, 2);  // the valuation's, then DecodePath's (refused)
  EXPECT_EQ(g_log.decodes, 0);
  EXPECT_EQ(agent_->GetValue(), nullptr);

  g_log = CastLog{};
  g_log.answers = 1;
  EXPECT_EQ(agent_->SetListOfValuesToSelect(set_), 0);
  EXPECT_EQ(g_log.casts, 1 + 3);  // each path's DecodePath tried and refused
  EXPECT_EQ(g_log.decodes, 0);
  EXPECT_EQ(g_log.processes, 0);

  // Answering again for the valuation and the decoding only: ProcessPath
  // refuses the decoded path, which is released all the same.
  g_log = CastLog{};
  g_log.answers = 2;
  EXPECT_EQ(agent_->SetValueToSelect(paths_[1]), 0);
  EXPECT_EQ(g_log.casts, 3);
  EXPECT_EQ(g_log.decodes, 1);
  EXPECT_EQ(g_log.processes, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ValuationCasts,
                         testing::Values(Class::Agent, Class::Import, Class::Derived),
                         [](const auto& info) {
                           switch (info.param) {
                             case Class::Agent: return "FeatureAgent";
                             case Class::Import: return "ImportAgent";
                             case Class::Derived: return "Derived";
                           }
                           return "";
                         });

}  // namespace
