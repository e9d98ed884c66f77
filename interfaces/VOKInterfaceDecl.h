#pragma once
// The members every interface of this module declares, written once.
#include "VOKBaseUnknown_var.h"
#include "VOKMecModUIUseItfExport.h"
#include "VOKMetaClass.h"

// Inside the class body of interface `Itf`: constructors, assignments and the
// class-level identity operations. Interfaces whose base has no move members
// get copy semantics for moves (the base's copy members are what binds).
#define VOK_DECLARE_INTERFACE(Itf)                   \
 public:                                             \
  Itf();                                             \
  Itf(const Itf& other);                             \
  Itf(Itf&& other);                                  \
  ~Itf() override;                                   \
  Itf& operator=(const Itf& other);                  \
  Itf& operator=(Itf&& other);                       \
  /* The identifier IID_<Itf> itself. */             \
  static const GUID& ClassId();                      \
  /* The name held by the meta-class. */             \
  static const char* ClassName();                    \
  /* The meta-class, made at first need. */          \
  static VOKMetaClass* MetaObject();                 \
                                                     \
 private:
