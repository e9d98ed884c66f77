#pragma once
// The runtime's dictionary: interface meta-classes by identifier, entries made
// by AddDictionary, and factories that make objects by name.
#include <string>
#include <vector>

#include "VOKMetaClass.h"

// One entry made by AddDictionary; fields in the order of its arguments.
struct info_dic {
  // First argument.
  const GUID* classId;
  // Second argument.
  const GUID* typeId;
  // The class name the entry is found by (VOKFindDictionaryEntry).
  const char* className;
  // Fourth argument.
  const char* accessName;
  // Fifth argument.
  const char* text5;
  // Sixth argument.
  void* object;
  // Seventh argument.
  const char* text7;
  // Eighth argument.
  void* pointer8;
  // Ninth argument.
  int int9;
  // Tenth argument.
  int int10;
  // Eleventh argument.
  int int11;
  // Twelfth argument.
  const char* text12;
};

// Adds an entry and returns it (valid until the entry is removed).
ExportedByVOKObjectRuntime const info_dic* AddDictionary(
    const GUID* classId, const GUID* typeId, const char* className, const char* accessName,
    const char* text5, void* object, const char* text7, void* pointer8, int int9, int int10,
    int int11, const char* text12);

// The entry made for a class name, or null. The latest one wins.
ExportedByVOKObjectRuntime const info_dic* VOKFindDictionaryEntry(const char* className);

// A factory: makes an object from the caller's argument, or answers null.
using VOKFactory = void* (*)(void*);

// A registration refused because another module holds what it names.
struct VOKRefusedRegistration {
  std::string kind;     // "factory", "meta-class" or "extension"
  std::string name;     // the factory's name; the identifier (and class name); the late type and identifier
  std::string holder;   // the file of the code that holds it ("" when it lies in no loaded file)
  std::string refused;  // the file of the code whose registration was refused
};

// Meta-classes by identifier and factories by name. Thread-safe.
//
// No takeover: what is registered under an identifier or a name stays there
// until the module it lies in is unloaded (or, for an extension, until it is
// removed). Registering the same again is accepted and changes nothing; code
// of the same file (program or library) may replace its own registration;
// a registration under an identifier or a name that another file holds is
// refused: the call answers false, the holder keeps it, and the refusal is
// recorded for TakeRefused (the host reports it and fails). A meta-class
// belongs to the file its storage, or else its class name, lies in; a factory
// or an extension maker to the file of its code.
class ExportedByVOKObjectRuntime VOKFillDictionary {
 public:
  // Registers a meta-class under an identifier; false when the arguments are
  // null or another file holds the identifier (see above).
  static bool Register(const GUID& iid, const VOKMetaClass* metaClass);
  // Registers a factory under a name; false when the arguments are null or
  // another file holds the name (see above).
  static bool Register(const char* name, VOKFactory factory);
  // The registrations refused since the last call (factories, meta-classes
  // and extensions), oldest first; the record is emptied.
  static std::vector<VOKRefusedRegistration> TakeRefused();

  // The meta-class registered under `iid`, or null.
  static const VOKMetaClass* Find(const GUID& iid);
  // The factory registered under `name`, or null.
  static VOKFactory FindFactory(const char* name);
  // Calls the factory registered under `name` with `argument`; null when none.
  static void* CreateByName(const char* name, void* argument = nullptr);
  // What is registered now, for tools that show what a module added: the
  // factories' names in name order, the meta-classes registered under an
  // identifier in the order of their first registration.
  static std::vector<std::string> FactoryNames();
  // The meta-classes registered under an identifier, in the order of their first registration.
  static std::vector<const VOKMetaClass*> MetaClasses();
};
