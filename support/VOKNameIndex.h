#pragma once
// Names to positions in a sequence the caller keeps (a vector, a deque, a
// table of its own), found in constant average time: the stand-ins' tables
// that grow with a scenario (one part per line, hundreds of thousands).
//
// The index keeps no names and no objects, only, per entry, its position and
// 32 bits of its name's hash: 8 bytes in one array (open addressing, linear
// probing, at most seven eighths full). A look-up reads a few neighbouring
// slots of that array, and the caller's entry only when the hashes match;
// growing reads the array alone; the index goes away with the array. A node-based map
// instead visits nodes scattered over the heap at each of those steps and
// frees them one by one; once they no longer fit in the caches each visit is
// a miss, which makes a large table cost more than linear time.
//
// The caller tells the name of the entry at a position (`nameAt`, any
// callable from Position to something a std::string_view is made from); a
// name must not change while the index holds it, and the index holds at most
// one position for a name. Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

class VOKNameIndex {
 public:
  using Position = std::uint32_t;
  static constexpr Position kNone = ~Position(0);  // no position; the largest one is kNone - 1

  VOKNameIndex() = default;
  VOKNameIndex(const VOKNameIndex&) = delete;
  VOKNameIndex& operator=(const VOKNameIndex&) = delete;

  std::size_t Size() const noexcept { return size_; }

  // The position of the entry named `name`, or kNone.
  template <class NameAt>
  Position Find(std::string_view name, const NameAt& nameAt) const {
    if (size_ == 0) return kNone;
    const std::uint32_t hash = Hash(name);
    for (std::size_t i = Home(hash);; i = Next(i)) {
      const Slot& s = slots_[i];
      if (s.ref == 0) return kNone;
      if (s.hash == hash && std::string_view(nameAt(s.ref - 1)) == name) return s.ref - 1;
    }
  }

  // Records `position` (not kNone) for `name`, which the index does not hold.
  // Throws std::bad_alloc, the index unchanged, when it cannot grow.
  void Insert(std::string_view name, Position position) {
    if (position == kNone) throw std::bad_alloc();
    if (size_ >= limit_) Grow(size_ + 1);
    Place(Slot{Hash(name), position + 1});
    ++size_;
  }

  // Records `now` (not kNone) for `name` in the place of `old`; false when
  // `old` is not recorded for it.
  bool Move(std::string_view name, Position old, Position now) noexcept {
    Slot* s = SlotOf(name, old);
    if (!s || now == kNone) return false;
    s->ref = now + 1;
    return true;
  }

  // Forgets `position`, recorded for `name`; false when it is not recorded.
  bool Erase(std::string_view name, Position position) noexcept {
    Slot* s = SlotOf(name, position);
    if (!s) return false;
    std::size_t hole = static_cast<std::size_t>(s - slots_.get());
    // Backward shift: each later slot of the run moves into the hole unless
    // its home lies after the hole (it would become unreachable); no
    // tombstones, so look-ups stay short however many names come and go.
    for (std::size_t i = Next(hole); slots_[i].ref != 0; i = Next(i)) {
      if (((i - Home(slots_[i].hash)) & mask_) >= ((i - hole) & mask_)) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --size_;
    return true;
  }

  // Forgets every name; keeps the room.
  void Clear() noexcept {
    if (size_ == 0) return;
    for (std::size_t i = 0; i <= mask_; ++i) slots_[i] = Slot{};
    size_ = 0;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    Position ref = 0;  // position + 1; 0: a free slot
  };

  static std::uint32_t Hash(std::string_view name) noexcept {
    const std::uint64_t h = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  // Fibonacci hashing: the top bits of the product depend on every bit of
  // the hash, whatever bits the hash function mixes best.
  std::size_t Home(std::uint32_t hash) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t Next(std::size_t i) const noexcept { return (i + 1) & mask_; }

  Slot* SlotOf(std::string_view name, Position position) const noexcept {
    if (size_ == 0 || position == kNone) return nullptr;
    for (std::size_t i = Home(Hash(name));; i = Next(i)) {
      if (slots_[i].ref == position + 1) return &slots_[i];
      if (slots_[i].ref == 0) return nullptr;
    }
  }

  void Place(Slot slot) noexcept {
    std::size_t i = Home(slot.hash);
    while (slots_[i].ref != 0) i = Next(i);
    slots_[i] = slot;
  }

  // A new array with room for `count`, the slots moved by their hashes alone.
  void Grow(std::size_t count) {
    std::size_t capacity = 16;
    unsigned bits = 4;
    while (capacity - capacity / 8 < count) {
      // Hashes are 32 bits, and the array stays within what a size_t counts.
      if (bits == 31 || capacity > static_cast<std::size_t>(-1) / (4 * sizeof(Slot))) throw std::bad_alloc();
      capacity *= 2;
      ++bits;
    }
    std::unique_ptr<Slot[]> fresh(new Slot[capacity]);
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t oldCapacity = old ? mask_ + 1 : 0;
    slots_ = std::move(fresh);
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    limit_ = capacity - capacity / 8;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i].ref != 0) Place(old[i]);
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;   // capacity - 1
  unsigned shift_ = 63;    // 64 - log2(capacity)
  std::size_t size_ = 0;
  std::size_t limit_ = 0;  // the size beyond which the array grows
};
