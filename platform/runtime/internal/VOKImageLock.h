#pragma once
// The lock that holds unloads off while the runtime uses what points into a
// loaded image: shared by every look-up (and by the factory or extension
// maker a look-up calls), exclusive while an unload purges the image.
namespace vok::runtime {

void LockShared() noexcept;
void UnlockShared() noexcept;

// Shared hold for its scope. Re-entrant on a thread: a nested hold (a maker
// looking something up) takes nothing, so a waiting unload cannot deadlock it.
class ImageShared {
 public:
  ImageShared() noexcept;
  ~ImageShared();
  ImageShared(const ImageShared&) = delete;
  ImageShared& operator=(const ImageShared&) = delete;
};

// Exclusive hold for its scope; waiting unloads go before new shared holds.
// Never taken while this thread holds the lock shared (see HeldShared).
class ImageExclusive {
 public:
  ImageExclusive() noexcept;
  ~ImageExclusive();
  ImageExclusive(const ImageExclusive&) = delete;
  ImageExclusive& operator=(const ImageExclusive&) = delete;
};

// Whether this thread holds the lock in either mode (an unload asked from
// inside a look-up, e.g. by a factory, must be refused, not wait for itself).
bool HeldByThisThread() noexcept;

}  // namespace vok::runtime
