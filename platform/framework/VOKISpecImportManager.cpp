/*
 * Defines an interface's identifier, its macro-made class and handle support, and special members
 * that add nothing to VOKBaseUnknown's.
 */
#include "VOKISpecImportManager.h"

#include "internal/VOKFrameworkPrivate.h"
#include "VOKISpecImportManager_var.h"

extern "C" {
IID IID_VOKISpecImportManager = {0x3D8E5A43, 0x7C02, 0x4F6B, {0xA1, 0x5E, 0x09, 0xC4, 0x72, 0xB8, 0x1D, 0x60}};
}

VOK_FW_IMPLEMENT_INTERFACE(VOKISpecImportManager)
VOK_IMPLEMENT_HANDLE(VOKISpecImportManager)

VOKISpecImportManager::VOKISpecImportManager() = default;
VOKISpecImportManager::~VOKISpecImportManager() = default;
// Names the base explicitly; otherwise this constructor would default-construct it and ignore
// `other`.
VOKISpecImportManager::VOKISpecImportManager(const VOKISpecImportManager& other) : VOKBaseUnknown(other) {}
VOKISpecImportManager& VOKISpecImportManager::operator=(const VOKISpecImportManager& other) {
  VOKBaseUnknown::operator=(other);
  return *this;
}
