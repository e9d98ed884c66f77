#include "VOKPrtUpdateCom.h"

#include "VOKRef.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObtainServices.h"

// Contexts and copies. A context belongs to the command whose construction
// had it created and is released once, through the services that made it:
//  - a copy shares its source's services but starts with a null context: it
//    made none, so it runs the update and is released with null;
//  - an assignment first has the target's own context released through the
//    target's services (the handle is about to drop them, and the source's
//    may be null), then leaves the target as a copy of the source: null
//    context, the source's services and run values. Self-assignment changes
//    nothing.
// The source's context stays the source's in both cases.

// The handle's cast is defined with its one user in the module, where the
// command's calls inline it; callers compiled elsewhere reach the exported
// definition.
VOK_IMPLEMENT_HANDLE(VOKIMmiUseUpdateComServices)

namespace {

constexpr const char* kCommandName = "VOKPrtUpdateCom";

// Update services for one construction: the command's services handle takes
// its own reference; the local one, through which the context is created,
// goes with the result.
VOKRef<VOKIMmiUseUpdateComServices> ObtainUpdateServices(
    VOKBaseUnknown_var& kept) {
  return vok::detail::ObtainServices(&VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices,
                                     kept);
}

}  // namespace

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKString* name)
    : VOKCommand(VOKString(kCommandName), VOKCommandModeOneShot),
      firstRunValue_(0),
      secondRunValue_(1),
      context_(nullptr) {
  if (auto services = ObtainUpdateServices(services_))
    services->CreateUpdateContextFromName(this, name, context_);
}

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKBaseUnknown_var target, int first, int second, int /*third*/,
                                 VOKCommandMode mode, int fourth)
    : VOKCommand(VOKString(kCommandName), mode),
      firstRunValue_(second),
      secondRunValue_(fourth),
      context_(nullptr) {
  if (auto services = ObtainUpdateServices(services_))
    services->CreateUpdateContext(this, target, first, second, mode, context_, fourth);
}

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKPrtUpdateCom& source)
    : VOKCommand(source),
      firstRunValue_(source.firstRunValue_),
      secondRunValue_(source.secondRunValue_),
      context_(nullptr),
      services_(source.services_) {}

VOKPrtUpdateCom& VOKPrtUpdateCom::operator=(const VOKPrtUpdateCom& source) {
  if (this == &source) return *this;
  // The target's own context is released through the services that made it,
  // before it takes the source's; from then on it holds none, as a copy.
  {
    VOKIMmiUseUpdateComServices_var services(services_);
    if (services) services->ReleaseUpdateContext(context_);
    context_ = nullptr;
  }
  VOKCommand::operator=(source);
  firstRunValue_ = source.firstRunValue_;
  secondRunValue_ = source.secondRunValue_;
  services_ = source.services_;
  return *this;
}

VOKPrtUpdateCom::~VOKPrtUpdateCom() {
  // A destructor cannot pass an exception on (it would end the process): a
  // failing release is given up and the context forgotten all the same.
  try {
    VOKIMmiUseUpdateComServices_var services(services_);
    if (services) services->ReleaseUpdateContext(context_);
  } catch (...) {
  }
  context_ = nullptr;
  services_ = nullptr;
}

VOKStatusChangeRC VOKPrtUpdateCom::Activate(VOKCommand*, VOKNotification*) {
  // A local handle: once the destruction is requested the command may be
  // gone, and releasing this handle touches nothing of it.
  VOKIMmiUseUpdateComServices_var services(services_);
  if (services) services->RunUpdate(context_, firstRunValue_, secondRunValue_);
  RequestDelayedDestruction();
  return VOKStatusChangeRCCompleted;
}

extern "C" void* fctCreateVOKPrtUpdateCom(void* name) {
  // VOKBaseUnknown's operator new is noexcept: a null result skips the
  // constructor and yields null, and a throwing constructor gives the storage
  // back through VOKBaseUnknown's operator delete before the exception passes.
  return new VOKPrtUpdateCom(static_cast<VOKString*>(name));
}
