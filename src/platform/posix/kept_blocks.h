// Storage that a thread keeps for the blocks it asks for again and again.
#ifndef DIRSWEEP_PLATFORM_POSIX_KEPT_BLOCKS_H_
#define DIRSWEEP_PLATFORM_POSIX_KEPT_BLOCKS_H_

#include <cstddef>
#include <new>

namespace posix {

// An allocator of single blocks that each thread keeps up to kKeptBlocks
// of those it gives back for the next it asks for, so that malloc is
// asked only where none is kept; a block given back on another thread
// than its own serves there. Made for a directory's hold (the descriptor
// and its counts, in one block), which the walk makes and drops for every
// directory.
template <typename T>
struct KeptBlocks {
  using value_type = T;
  KeptBlocks() = default;
  // The same storage, for blocks of another type (as allocators rebind).
  template <typename U>
  KeptBlocks(const KeptBlocks<U>&) {}  // NOLINT: allocators convert

  // Room for |count| T: a kept block for one, where the thread has one.
  T* allocate(std::size_t count) {
    Kept& kept = Blocks();
    if (count == 1 && kept.count > 0)
      return static_cast<T*>(kept.blocks[--kept.count]);
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  // Gives back |block| of |count| T: kept for one, while there is room.
  void deallocate(T* block, std::size_t count) {
    Kept& kept = Blocks();
    if (count == 1 && kept.count < kKeptBlocks) {
      kept.blocks[kept.count++] = block;
      return;
    }
    ::operator delete(block);
  }

 private:
  static constexpr int kKeptBlocks = 64;
  struct Kept {
    void* blocks[kKeptBlocks];
    int count = 0;
    ~Kept() {
      while (count > 0) ::operator delete(blocks[--count]);
    }
  };
  static Kept& Blocks() {
    thread_local Kept kept;
    return kept;
  }
};

// Any two give back each other's blocks.
template <typename T, typename U>
bool operator==(const KeptBlocks<T>&, const KeptBlocks<U>&) {
  return true;
}
template <typename T, typename U>
bool operator!=(const KeptBlocks<T>&, const KeptBlocks<U>&) {
  return false;
}

}  // namespace posix

#endif  // DIRSWEEP_PLATFORM_POSIX_KEPT_BLOCKS_H_
