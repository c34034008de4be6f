#include "core/chunk_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace kiv {

namespace {

constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kLargestChunkBytes = std::size_t{8} << 20;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kPageBytes = 4096;

} // namespace

void ChunkUnmapper::operator()(unsigned char* memory) const noexcept { munmap(memory, bytes); }

ChunkMemory mapNextChunk(std::size_t previous, std::size_t bytes)
{
    std::size_t capacity = std::clamp(previous * 2, kFirstChunkBytes, kLargestChunkBytes);
    capacity = std::max(capacity, (bytes + kPageBytes - 1) / kPageBytes * kPageBytes);
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Filling a big store is dominated by first touches of fresh pages; huge
    // pages take one fault where small ones take 512.
    if (capacity >= kHugePageBytes)
        madvise(mapped, capacity, MADV_HUGEPAGE);
#endif
    return ChunkMemory(static_cast<unsigned char*>(mapped), ChunkUnmapper{capacity});
}

} // namespace kiv
