#pragma once
// The runtime's dictionary: interface meta-classes by identifier, entries made
// by AddDictionary, and factories that make objects by name.
#include "VOKMetaClass.h"

// One entry made by AddDictionary; fields in the order of its arguments.
struct info_dic {
  const GUID* classId;
  const GUID* typeId;
  const char* className;
  const char* accessName;
  const char* text5;
  void* object;
  const char* text7;
  void* pointer8;
  int int9;
  int int10;
  int int11;
  const char* text12;
};

// Adds an entry and returns it (valid until the entry is removed).
ExportedByVOKObjectRuntime const info_dic* AddDictionary(
    const GUID* classId, const GUID* typeId, const char* className, const char* accessName,
    const char* text5, void* object, const char* text7, void* pointer8, int int9, int int10,
    int int11, const char* text12);

// The entry made for a class name, or null. The latest one wins.
ExportedByVOKObjectRuntime const info_dic* VOKFindDictionaryEntry(const char* className);

using VOKFactory = void* (*)(void*);

class ExportedByVOKObjectRuntime VOKFillDictionary {
 public:
  // Registers a meta-class under an identifier; false when the arguments are null.
  // Registering again replaces the previous meta-class.
  static bool Register(const GUID& iid, const VOKMetaClass* metaClass);
  // Registers a factory under a name; false when the arguments are null.
  static bool Register(const char* name, VOKFactory factory);

  static const VOKMetaClass* Find(const GUID& iid);
  static VOKFactory FindFactory(const char* name);
  // Calls the factory registered under `name` with `argument`; null when none.
  static void* CreateByName(const char* name, void* argument = nullptr);
};
