#pragma once
// Run-time description of a class: identifier, name, base, framework name.
#include <cstddef>

#include "VOKTypes.h"

// What a meta-class describes.
enum ENUMTypeOfClass {
  VOKClassKindUnknown = 0,
  VOKClassKindImplementation = 1,
  VOKClassKindInterface = 8,
};

// Identifier of the meta-class class itself, used in dictionary entries.
extern "C" ExportedByVOKObjectRuntime const CLSID CLSID_VOKMetaClass;

class ExportedByVOKObjectRuntime VOKMetaClass {
 public:
  // Keeps the identifier address and the name as given (both must outlive the
  // meta-class). `second` is an additional meta-class the runtime does not use.
  VOKMetaClass(const GUID* classId, const char* className, VOKMetaClass* base,
               VOKMetaClass* second, ENUMTypeOfClass kind);
  ~VOKMetaClass();
  VOKMetaClass(const VOKMetaClass&) = delete;
  VOKMetaClass& operator=(const VOKMetaClass&) = delete;

  // The class's identifier.
  const GUID& GetClassId() const noexcept { return *classId_; }
  // The identifier's address, as given.
  const GUID* GetClassIdAddress() const noexcept { return classId_; }
  // The class name, as given.
  const char* GetClassName() const noexcept { return name_; }
  // The base's meta-class, null for a root.
  VOKMetaClass* GetBaseMetaClass() const noexcept { return base_; }
  // The additional meta-class, as given.
  VOKMetaClass* GetSecondMetaClass() const noexcept { return second_; }
  // What the meta-class describes.
  ENUMTypeOfClass GetTypeOfClass() const noexcept { return kind_; }

  // Records the name of the framework (module) the class belongs to; the text must outlive the meta-class.
  void SetFWname(const char* frameworkName);
  // The framework name, null until set.
  const char* GetFWname() const noexcept { return fwName_; }

  // 1 when this class or one of its bases is named `className`, else 0.
  int IsAKindOf(const char* className) const;

  // Storage for meta-classes. Never yields null: failure throws std::bad_alloc,
  // so a constructor never runs on null storage.
  static void* operator new(std::size_t size);
  // Gives storage from operator new back.
  static void operator delete(void* p) noexcept;

 private:
  const GUID* classId_;
  const char* name_;
  VOKMetaClass* base_;
  VOKMetaClass* second_;
  ENUMTypeOfClass kind_;
  const char* fwName_ = nullptr;
};
