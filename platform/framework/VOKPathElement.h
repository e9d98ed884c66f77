#pragma once
// A path of objects from a root down to a leaf, e.g. what the user picked.
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"

// Holds one reference on each element. The walk cursor (InitToLeaf...,
// NextFatherElement) belongs to the path object: copies and assignments
// start with no walk in progress.
class ExportedByVOKInteractiveFramework VOKPathElement : public VOKBaseUnknown {
 public:
  // A path of the single element `object`; null: an empty path.
  explicit VOKPathElement(VOKBaseUnknown* object = nullptr);
  // The same elements, each referenced once more.
  VOKPathElement(const VOKPathElement& other);
  // Safe on itself: the new elements are referenced before the old ones are released.
  VOKPathElement& operator=(const VOKPathElement& other);
  ~VOKPathElement() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKPathElement)

  // Appends `object` below the current leaf; 0 (nothing done) when null.
  int AddChildElement(VOKBaseUnknown* object);
  // The number of elements.
  int GetSize() const noexcept { return static_cast<int>(elements_.size()); }
  // The element at `index` (0: root), null when out of range. No reference.
  VOKBaseUnknown* At(int index) const noexcept;
  // The element at `index`, as At(): no reference, null when out of range.
  VOKBaseUnknown* operator[](int index) const noexcept { return At(index); }
  // No reference; null for an empty path.
  VOKBaseUnknown* GetLeaf() const noexcept { return At(GetSize() - 1); }
  // No reference; null for an empty path.
  VOKBaseUnknown* GetRoot() const noexcept { return At(0); }

  // The path from the root down to the deepest element that offers the
  // interface named `interfaceName` (QueryInterface by name). A new path
  // carrying one reference for the caller; null when no element offers it,
  // when the name is null or when no storage is left.
  VOKPathElement* GetSubPath(const char* interfaceName) const;

  // Put the walk cursor on the leaf.
  void InitToLeafObject() noexcept;
  // The same walk start (the cursor on the leaf).
  void InitToLeafElement() noexcept;
  // The element under the cursor, then moves the cursor towards the root;
  // null once past the root (or before any InitToLeaf...). No reference.
  VOKBaseUnknown* NextFatherElement() noexcept;

  // 1 when both paths hold the same objects in the same order.
  int IsSame(const VOKPathElement& other) const noexcept;

 private:
  std::vector<VOKBaseUnknown*> elements_;
  int cursor_ = -1;
};
