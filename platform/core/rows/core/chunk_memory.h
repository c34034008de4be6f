#pragma once

// Memory for append-only stores of many small records (a result's rows, a
// grid's texts): chunks straight from the kernel that never move, so a
// record's address stays valid while the store grows, and that go back to
// the system as soon as the store lets them go.

#include <cstddef>
#include <memory>

namespace kiv {

// Gives a chunk back to the system.
struct ChunkUnmapper {
    std::size_t bytes = 0;
    void operator()(unsigned char* memory) const noexcept;
};

// A chunk; its size is get_deleter().bytes.
using ChunkMemory = std::unique_ptr<unsigned char, ChunkUnmapper>;

// The chunk that follows one of `previous` bytes (0 for the first): twice
// its size, from 64 KiB up to 8 MiB, and in any case whole pages enough for
// `bytes`. Throws std::bad_alloc when the system has no memory to give.
ChunkMemory mapNextChunk(std::size_t previous, std::size_t bytes);

} // namespace kiv
