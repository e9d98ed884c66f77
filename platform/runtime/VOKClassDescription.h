#pragma once
// The class description of an implementation class (a class that derives from
// VOKBaseUnknown and has a meta-class of its own), declared once for every
// library. Each library defines the members with its own implement macro,
// which also decides where the meta-class comes from.
#include "VOKMetaClass.h"
#include "VOKTypes.h"

class VOKBaseUnknown;

// In the body of `Class`; opens a public section, and what follows the macro
// stays public. Declares:
// - GetMetaObject, IsA, IsAKindOf: overrides that answer from the meta-class
//   of the object's own class (nothing of the object is used);
// - ClassId, ClassName, MetaObject: the class's identifier, name and
//   meta-class;
// - CreateItself: the class's maker by name (classes not made by name answer
//   null).
#define VOK_DECLARE_CLASS_DESCRIPTION(Class)           \
 public:                                               \
  VOKMetaClass* GetMetaObject() const override;        \
  const char* IsA() const override;                    \
  int IsAKindOf(const char* className) const override; \
  static const GUID& ClassId();                        \
  static const char* ClassName();                      \
  static VOKMetaClass* MetaObject();                   \
  static VOKBaseUnknown* CreateItself();               \
                                                       \
 public:
