// Identifiers, members and meta-classes of the module's seven interfaces.
#include "VOKIMmiTemporaryVisProperties.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKIPrtWksAddin.h"
#include "VOKIPrtWksConfiguration.h"
#include "VOKIVOKMmrLgcl3DShpWksAddin.h"
#include "VOKIVOKMmrLgcl3DShpWksConfiguration.h"
#include "internal/VOKInterfaceImpl.h"

// {37B7E64F-F08D-42D8-89B7-84C7614D626F}
IID IID_VOKIVOKMmrLgcl3DShpWksAddin = {0x37B7E64F, 0xF08D, 0x42D8, {0x89, 0xB7, 0x84, 0xC7, 0x61, 0x4D, 0x62, 0x6F}};
// {EE9D8506-F3AD-4B6E-B898-B4080561BA2B}
IID IID_VOKIVOKMmrLgcl3DShpWksConfiguration = {0xEE9D8506, 0xF3AD, 0x4B6E, {0xB8, 0x98, 0xB4, 0x08, 0x05, 0x61, 0xBA, 0x2B}};
// {B85EFD96-0681-4F45-9CAE-6613F769807D}
IID IID_VOKIMmiTemporaryVisProperties = {0xB85EFD96, 0x0681, 0x4F45, {0x9C, 0xAE, 0x66, 0x13, 0xF7, 0x69, 0x80, 0x7D}};
// {0E653E2B-D7A9-4548-977F-B2185B599A5C}
IID IID_VOKIMmiUseFeatureAgentServices = {0x0E653E2B, 0xD7A9, 0x4548, {0x97, 0x7F, 0xB2, 0x18, 0x5B, 0x59, 0x9A, 0x5C}};
// {58DFC516-88B0-494B-8BCD-B1AE748CA88C}
IID IID_VOKIMmiUseUpdateComServices = {0x58DFC516, 0x88B0, 0x494B, {0x8B, 0xCD, 0xB1, 0xAE, 0x74, 0x8C, 0xA8, 0x8C}};
// {879629E4-95ED-0000-0280-030B09000000}
IID IID_VOKIPrtWksAddin = {0x879629E4, 0x95ED, 0x0000, {0x02, 0x80, 0x03, 0x0B, 0x09, 0x00, 0x00, 0x00}};
// {DFFE25E4-5F2B-11D1-A5CA-00A0C95AF84C}
IID IID_VOKIPrtWksConfiguration = {0xDFFE25E4, 0x5F2B, 0x11D1, {0xA5, 0xCA, 0x00, 0xA0, 0xC9, 0x5A, 0xF8, 0x4C}};

// The second argument repeats the base class from the interface's header, so a change of base
// there has to be made here too. Each interface declared with VOK_DECLARE_INTERFACE needs one line
// in this list, as the macro only declares its constructors, assignments and identity operations.
// The handle list below is shorter because it follows VOK_DECLARE_HANDLE: VOKIPrtWksAddin declares
// a handle and so stands in both lists, while VOKIPrtWksConfiguration declares none and stands in
// this one alone. A new interface therefore takes an identifier above, a line here, and a handle
// line only if its header declares one.
VOK_IMPLEMENT_INTERFACE(VOKIVOKMmrLgcl3DShpWksAddin, VOKIWorkbenchAddin)
VOK_IMPLEMENT_INTERFACE(VOKIVOKMmrLgcl3DShpWksConfiguration, VOKIWorkbench)
VOK_IMPLEMENT_INTERFACE(VOKIMmiTemporaryVisProperties, VOKBaseUnknown)
VOK_IMPLEMENT_INTERFACE(VOKIMmiUseFeatureAgentServices, VOKBaseUnknown)
VOK_IMPLEMENT_INTERFACE(VOKIMmiUseUpdateComServices, VOKBaseUnknown)
VOK_IMPLEMENT_INTERFACE(VOKIPrtWksAddin, VOKIWorkbenchAddin)
VOK_IMPLEMENT_INTERFACE(VOKIPrtWksConfiguration, VOKIWorkbench)

VOK_IMPLEMENT_HANDLE(VOKIVOKMmrLgcl3DShpWksAddin)
VOK_IMPLEMENT_HANDLE(VOKIMmiTemporaryVisProperties)
VOK_IMPLEMENT_HANDLE(VOKIPrtWksAddin)
// The two services handles are defined beside their users (agents/, commands/).
