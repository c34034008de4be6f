#pragma once

// The rows of a result, copied compactly as they arrive from the server:
// each row is its fields one after the other, each preceded by its length in
// the client protocol's own encoding (one byte below 251, 251 for NULL, 252
// to 254 followed by 2, 3 or 8 bytes). Rows live in chunks that grow up to
// 8 MiB and never move, so a million rows cost their text plus about ten
// bytes each (one length byte per field, one 32-bit offset per row), with no
// allocation per row or field and no copy when the store grows.

#include "core/chunk_memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kiv::sqltab {

class RowStore {
public:
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Appends a row of `count` fields; a null pointer is SQL NULL.
    // Throws std::bad_alloc when the memory cannot be had.
    void append(const char* const* fields, const unsigned long* lengths, unsigned count);

    std::size_t size() const { return offsets_.size(); }

    // Decodes row `index` (from 0, below size()) into `count` views and null
    // flags; the views stay valid as long as the store. `chunkHint` is the
    // chunk of the row decoded before (0 at first): walking the rows in
    // order then finds each without a search. It is updated.
    void decode(std::size_t index, std::size_t& chunkHint, std::string_view* fields, bool* nulls, unsigned count) const;

private:
    struct Chunk {
        ChunkMemory memory;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t firstRow = 0;
    };

    unsigned char* reserve(std::size_t bytes);
    bool holds(std::size_t chunk, std::size_t index) const;

    std::vector<Chunk> chunks_;
    std::vector<std::uint32_t> offsets_; // offset of each row in its chunk
};

} // namespace kiv::sqltab
