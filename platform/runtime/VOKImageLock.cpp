#include "internal/VOKImageLock.h"

#include <pthread.h>

#include <cstdlib>

#include "VOKModuleLoader.h"

namespace vok::runtime {
namespace {

// Writer-preferring, so that a stream of look-ups cannot starve an unload;
// that makes a second shared lock on one thread a deadlock when a writer
// waits, hence the per-thread depth.
pthread_rwlock_t& Lock() {
  static pthread_rwlock_t* lock = [] {
    auto* l = new pthread_rwlock_t;
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    if (pthread_rwlock_init(l, &attr) != 0) std::abort();
    pthread_rwlockattr_destroy(&attr);
    return l;
  }();
  return *lock;
}

thread_local int t_shared = 0;
thread_local bool t_exclusive = false;

}  // namespace

void LockShared() noexcept {
  // The exclusive holder's own look-ups pass.
  if (t_shared++ == 0 && !t_exclusive) pthread_rwlock_rdlock(&Lock());
}

void UnlockShared() noexcept {
  if (--t_shared == 0 && !t_exclusive) pthread_rwlock_unlock(&Lock());
}

ImageShared::ImageShared() noexcept { LockShared(); }
ImageShared::~ImageShared() { UnlockShared(); }

ImageExclusive::ImageExclusive() noexcept {
  pthread_rwlock_wrlock(&Lock());
  t_exclusive = true;
}

ImageExclusive::~ImageExclusive() {
  t_exclusive = false;
  pthread_rwlock_unlock(&Lock());
}

bool HeldByThisThread() noexcept { return t_shared > 0 || t_exclusive; }

}  // namespace vok::runtime

namespace VOKModuleLoader {

ImageUse::ImageUse() noexcept { vok::runtime::LockShared(); }
ImageUse::~ImageUse() { vok::runtime::UnlockShared(); }

}  // namespace VOKModuleLoader
