#include "VOKPrtUpdateCom.h"

#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"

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

namespace {

constexpr const char* kCommandName = "VOKPrtUpdateCom";

// Obtains update services into a local pointer, hands the command's services
// handle its own reference, lets `create` make the context through the local
// pointer, then drops the local reference on every path.
template <class Create>
void ObtainServicesAndCreate(VOKBaseUnknown_var& handle, Create create) {
  VOKIMmiUseUpdateComServices* services = nullptr;
  VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices(&services);
  handle = services;
  if (!services) return;
  try {
    create(services);
  } catch (...) {
    services->Release();
    throw;
  }
  services->Release();
}

}  // namespace

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKString* name)
    : VOKCommand(VOKString(kCommandName), VOKCommandModeOneShot),
      _FirstRunValue(0),
      _SecondRunValue(1),
      _Context(nullptr) {
  ObtainServicesAndCreate(_Services, [&](VOKIMmiUseUpdateComServices* services) {
    services->CreateUpdateContextFromName(this, name, _Context);
  });
}

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKBaseUnknown_var target, int first, int second, int /*third*/,
                                 VOKCommandMode mode, int fourth)
    : VOKCommand(VOKString(kCommandName), mode),
      _FirstRunValue(second),
      _SecondRunValue(fourth),
      _Context(nullptr) {
  ObtainServicesAndCreate(_Services, [&](VOKIMmiUseUpdateComServices* services) {
    services->CreateUpdateContext(this, target, first, second, mode, _Context, fourth);
  });
}

VOKPrtUpdateCom::VOKPrtUpdateCom(VOKPrtUpdateCom& source)
    : VOKCommand(source),
      _FirstRunValue(source._FirstRunValue),
      _SecondRunValue(source._SecondRunValue),
      _Context(nullptr),
      _Services(source._Services) {}

VOKPrtUpdateCom& VOKPrtUpdateCom::operator=(const VOKPrtUpdateCom& source) {
  if (this == &source) return *this;
  // The target's own context is released through the services that made it,
  // before it takes the source's; from then on it holds none, as a copy.
  {
    VOKIMmiUseUpdateComServices_var services(_Services);
    if (services) services->ReleaseUpdateContext(_Context);
    _Context = nullptr;
  }
  VOKCommand::operator=(source);
  _FirstRunValue = source._FirstRunValue;
  _SecondRunValue = source._SecondRunValue;
  _Services = source._Services;
  return *this;
}

VOKPrtUpdateCom::~VOKPrtUpdateCom() {
  // A destructor cannot pass an exception on (it would end the process): a
  // failing release is given up and the context forgotten all the same.
  try {
    VOKIMmiUseUpdateComServices_var services(_Services);
    if (services) services->ReleaseUpdateContext(_Context);
  } catch (...) {
  }
  _Context = nullptr;
  _Services = nullptr;
}

VOKStatusChangeRC VOKPrtUpdateCom::Activate(VOKCommand*, VOKNotification*) {
  // A local handle: once the destruction is requested the command may be
  // gone, and releasing this handle touches nothing of it.
  VOKIMmiUseUpdateComServices_var services(_Services);
  if (services) services->RunUpdate(_Context, _FirstRunValue, _SecondRunValue);
  RequestDelayedDestruction();
  return VOKStatusChangeRCCompleted;
}

extern "C" void* fctCreateVOKPrtUpdateCom(void* name) {
  // VOKBaseUnknown's operator new is noexcept: a null result skips the
  // constructor and yields null, and a throwing constructor gives the storage
  // back through VOKBaseUnknown's operator delete before the exception passes.
  return new VOKPrtUpdateCom(static_cast<VOKString*>(name));
}
