#include "core/chunk_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace kiv {

namespace {

constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kLargestChunkBytes = std::size_t{8} << 20;
constexpr std::size_t kPageBytes = 4096;

} // namespace

void ChunkUnmapper::operator()(unsigned char* memory) const noexcept { munmap(memory, bytes); }

ChunkMemory mapNextChunk(std::size_t previous, std::size_t bytes)
{
    std::size_t capacity = std::clamp(previous * 2, kFirstChunkBytes, kLargestChunkBytes);
    capacity = std::max(capacity, (bytes + kPageBytes - 1) / kPageBytes * kPageBytes);
    // The store is filled while the server is still sending, so the time
    // spent on fresh pages is the receiving's time. Mapped with its pages
    // present, a chunk costs one call instead of a fault per page as the
    // rows arrive (measured: a fifth less time receiving a million rows than
    // with faults on huge pages, whose first touch on a virtual machine is
    // slow and uneven).
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return ChunkMemory(static_cast<unsigned char*>(mapped), ChunkUnmapper{capacity});
}

} // namespace kiv
