// Tests that must fail: the natural guess for accepting a pick, DecodePath
// answering with the given path and no reference, in both flavours of the
// kit. Built apart from the suite and run by broken-script-fails.sh only,
// which checks that each fails as a test with its rule's message and that
// the program ends normally (no crash, no sanitizer report, no leak).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VOKFeatureAgent.h"
#include "VOKMockServices.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"

namespace {

using testing::_;
using testing::Invoke;

TEST(BrokenScript, RecorderDecodePathGivenPath) {
  VOKServicesRecorder services;
  services.On(VOKServicesRecorder::Op::DecodePath).path = VOKServicesRecorder::Out::Given;
  auto* path = new VOKPathElement(nullptr);
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  agent->SetValueToSelect(path);
  agent->Release();
  path->Release();
}

TEST(BrokenScript, MockDecodePathGivenPath) {
  VOKNiceMockServices services;
  ON_CALL(services.Feature(), DecodePath(_, _, _, _, _))
      .WillByDefault(Invoke([](ServicesContext, VOKPathElement* p, VOKString&, int*, VOKPathElement*& r) {
        r = p;
        return 0L;
      }));
  auto* path = new VOKPathElement(nullptr);
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  agent->SetValueToSelect(path);
  agent->Release();
  path->Release();
}

}  // namespace
