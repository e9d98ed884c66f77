/*
 * Keeps an ordered list of counted objects from root to leaf, with a cursor that walks it
 * backwards. Elements enter through AddChildElement or by copying a whole list, and each entry's
 * reference is given back by the destructor or an assignment. A walk needs an InitToLeaf call
 * first, while the sub-path search goes by index and leaves the cursor alone.
 */
#include "VOKPathElement.h"

#include "internal/VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKPathElement, VOKBaseUnknown)

VOKPathElement::VOKPathElement(VOKBaseUnknown* object) { AddChildElement(object); }

VOKPathElement::VOKPathElement(const VOKPathElement& other) : VOKBaseUnknown(other), elements_(other.elements_) {
  for (VOKBaseUnknown* e : elements_) e->AddRef();
}

VOKPathElement& VOKPathElement::operator=(const VOKPathElement& other) {
  VOKBaseUnknown::operator=(other);
  std::vector<VOKBaseUnknown*> taken(other.elements_);
  for (VOKBaseUnknown* e : taken) e->AddRef();
  elements_.swap(taken);
  cursor_ = -1;
  // After the swap `taken` holds the old elements; they are released last, when this path is
  // already consistent.
  for (VOKBaseUnknown* e : taken) e->Release();
  return *this;
}

VOKPathElement::~VOKPathElement() {
  for (VOKBaseUnknown* e : elements_) e->Release();
}

int VOKPathElement::AddChildElement(VOKBaseUnknown* object) {
  if (!object) return 0;
  elements_.push_back(object);
  object->AddRef();
  return 1;
}

VOKBaseUnknown* VOKPathElement::At(int index) const noexcept {
  return index >= 0 && index < GetSize() ? elements_[static_cast<std::size_t>(index)] : nullptr;
}

VOKPathElement* VOKPathElement::GetSubPath(const char* interfaceName) const {
  if (!interfaceName) return nullptr;
  for (int i = GetSize() - 1; i >= 0; --i) {
    void* itf = nullptr;
    long hr = At(i)->QueryInterface(interfaceName, &itf);
    // The query is only a test, so a returned pointer is released at once, even when the status
    // says failure.
    if (!itf) continue;
    static_cast<IUnknown*>(itf)->Release();
    if (FAILED(hr)) continue;
    VOKPathElement* sub = new VOKPathElement();
    if (!sub) return nullptr;
    for (int k = 0; k <= i; ++k) sub->AddChildElement(At(k));
    return sub;
  }
  return nullptr;
}

void VOKPathElement::InitToLeafObject() noexcept { cursor_ = GetSize() - 1; }
void VOKPathElement::InitToLeafElement() noexcept { cursor_ = GetSize() - 1; }

VOKBaseUnknown* VOKPathElement::NextFatherElement() noexcept {
  if (cursor_ < 0 || cursor_ >= GetSize()) return nullptr;
  // With three elements the walk gives indexes 2, 1, 0 and leaves the cursor at -1, so further
  // calls answer null.
  return elements_[static_cast<std::size_t>(cursor_--)];
}

int VOKPathElement::IsSame(const VOKPathElement& other) const noexcept { return elements_ == other.elements_; }
