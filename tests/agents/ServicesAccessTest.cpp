// Obtaining either services interface from a component of the services' late type.
#include <gtest/gtest.h>

#include <optional>

#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKServicesRecorder.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

constexpr const char* kLateType = VOKMmrUIUseServicesLateType;

// One access function seen through an IUnknown pointer variable: the value
// goes in and comes back out unchanged unless the function writes it.
struct AccessCase {
  const char* name;
  long (*create)(IUnknown** out);
  const GUID* iid;
  // The interface that the row's function does not ask for, used to make the late type known while
  // the query still fails.
  const GUID* otherIid;
};

// Gives both access functions one common signature, so that they fit in the same table. The
// function is a template argument because a plain function pointer cannot carry it along.
template <class Itf, long (*Create)(Itf**)>
long Through(IUnknown** out) {
  Itf* pointer = reinterpret_cast<Itf*>(*out);
  const long status = Create(&pointer);
  *out = pointer;
  return status;
}

const AccessCase kCases[] = {
    {"FeatureAgent",
     &Through<VOKIMmiUseFeatureAgentServices, &VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices>,
     &IID_VOKIMmiUseFeatureAgentServices, &IID_VOKIMmiUseUpdateComServices},
    {"UpdateCom",
     &Through<VOKIMmiUseUpdateComServices, &VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices>,
     &IID_VOKIMmiUseUpdateComServices, &IID_VOKIMmiUseFeatureAgentServices},
};

class ServicesAccess : public testing::TestWithParam<AccessCase> {};

// No recorder is made here, because the late type must be unknown at the start. Two failures
// follow, each with its own status: first an unknown late type, then a known one that lacks the
// interface.
TEST_P(ServicesAccess, FailsWithTheQuerysStatusWhenNothingAnswers) {
  ASSERT_FALSE(VOKExtensions::IsKnown(kLateType));
  const std::size_t live = VOKProbe::LiveCount();
  // The non-null start value is never dereferenced. It shows that a failed query writes null to
  // the pointer, where a null start could not tell writing from leaving it alone.
  IUnknown* out = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_EQ(GetParam().create(&out), VOK_E_NOLATETYPE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(VOKProbe::LiveCount(), live);

  // The late type known, but only for the other interface.
  VOKExtensions::Register(kLateType, *GetParam().otherIid,
                          [](VOKBaseUnknown*, const GUID&, void*) -> IUnknown* { return nullptr; });
  out = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_EQ(GetParam().create(&out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(VOKProbe::LiveCount(), live);
  // Registrations outlast the test, so without this the next row would fail its opening check that
  // the late type is unknown.
  VOKExtensions::Remove(kLateType, *GetParam().otherIid);
}

TEST_P(ServicesAccess, NoStorageIsExactlyEFailAndLeavesThePointer) {
  VOKServicesRecorder rec;
  // Both start values are tried because here the pointer must not be written at all, in contrast
  // to a failed query, which sets it to null.
  for (IUnknown* sentinel : {static_cast<IUnknown*>(nullptr), reinterpret_cast<IUnknown*>(0x10)}) {
    const auto before = VOKProbe::Snapshot();
    // Nothing is let through before the failure, so it hits the first allocation of the access
    // function. No services instance may have been made by then.
    VOKProbe::FailAllocations(0, 1);
    IUnknown* out = sentinel;
    EXPECT_EQ(GetParam().create(&out), E_FAIL);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(VOKProbe::Snapshot().failedAllocations - before.failedAllocations, 1);
  }
  EXPECT_EQ(rec.LiveInstances(), 0);
  EXPECT_EQ(rec.Log(), std::vector<std::string>{});
}

TEST_P(ServicesAccess, ComponentConstructionFailurePassesOnAndFreesTheStorage) {
  VOKServicesRecorder rec;
  const std::size_t live = VOKProbe::LiveCount();
  // The storage has been obtained when the constructor throws. The exception must reach the
  // caller, with the pointer still holding 0x10.
  VOKProbe::ThrowOnComponentConstruction(1);
  IUnknown* out = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_THROW(GetParam().create(&out), VOKInjectedFault);
  EXPECT_EQ(out, reinterpret_cast<IUnknown*>(0x10));
  EXPECT_EQ(VOKProbe::LiveCount(), live);  // and LeakSanitizer sees the storage freed
  EXPECT_EQ(rec.LiveInstances(), 0);
}

TEST_P(ServicesAccess, SuccessHandsTheCallerTheOnlyReference) {
  VOKServicesRecorder rec;
  const std::size_t live = VOKProbe::LiveCount();
  IUnknown* first = nullptr;
  IUnknown* second = nullptr;

  // The status of a query of the same kind, made directly.
  VOKObject* probe = new VOKObject(kLateType, nullptr);
  // The expected status is taken from a direct query, so the test fixes no number of its own. The
  // interface and the component are both released before the count is compared, which leaves
  // nothing of this detour behind.
  void* direct = nullptr;
  const long directStatus = probe->QueryInterface(*GetParam().iid, &direct);
  ASSERT_NE(direct, nullptr);
  static_cast<IUnknown*>(direct)->Release();
  probe->Release();
  ASSERT_EQ(VOKProbe::LiveCount(), live);

  EXPECT_EQ(GetParam().create(&first), directStatus);
  EXPECT_EQ(GetParam().create(&second), directStatus);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(rec.LiveInstances(), 2);
  // The access function must have dropped its own reference to the component, or this would be 2
  // and the later release would free nothing.
  EXPECT_EQ(static_cast<VOKBaseUnknown*>(first)->GetRefCount(), 1u);
  EXPECT_EQ(VOKProbe::LiveCount(), live + 4);  // a component and its services, twice

  // Two objects go with this one release, the component and its services. The second pair must be
  // untouched by it.
  first->Release();
  EXPECT_EQ(VOKProbe::LiveCount(), live + 2);
  EXPECT_EQ(rec.LiveInstances(), 1);
  // The other one still answers, as itself.
  if (*GetParam().iid == IID_VOKIMmiUseFeatureAgentServices)
    static_cast<VOKIMmiUseFeatureAgentServices*>(static_cast<VOKBaseUnknown*>(second))->StoreValue(nullptr);
  else
    static_cast<VOKIMmiUseUpdateComServices*>(static_cast<VOKBaseUnknown*>(second))->RunUpdate(nullptr, 1, 2);
  ASSERT_EQ(rec.Calls().size(), 1u);
  // The instances are numbered in the order they were made: svc2 belonged to `first`, which is
  // gone, so the call has to arrive at svc3.
  EXPECT_EQ(rec.Calls()[0].instance, "svc3");  // svc1 answered the direct query
  second->Release();
  EXPECT_EQ(VOKProbe::LiveCount(), live);
  EXPECT_EQ(rec.LiveInstances(), 0);
}

INSTANTIATE_TEST_SUITE_P(Services, ServicesAccess, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
