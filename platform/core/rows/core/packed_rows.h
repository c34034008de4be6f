#pragma once

// Rows of fields packed one after the other, the one storage form of rows in
// the program: the driver receives a result's rows into it as they arrive
// from the server, and a grid keeps its cell texts in it. Each row is its
// fields in order, each preceded by its length in the client protocol's own
// encoding (one byte below 251, 251 for NULL, 252 to 254 followed by 2, 3 or
// 8 bytes). Rows live in chunks that grow up to 8 MiB and never move, so a
// million rows cost their text plus about ten bytes each (one length byte per
// field, one 32-bit offset per row), with no allocation per row or field and
// no copy when the store grows.

#include "core/chunk_memory.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

class PackedRows {
public:
    PackedRows() = default;
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;
    PackedRows(PackedRows&&) noexcept = default;
    PackedRows& operator=(PackedRows&&) noexcept = default;

    // Appends a row of `count` fields; a null pointer is SQL NULL. A row laid
    // out as the client library hands one over (the fields one after the
    // other, each followed by one byte) is copied in one piece.
    void append(const char* const* fields, const unsigned long* lengths, unsigned count);
    // Appends a row of `count` texts, none of them NULL.
    void append(const std::string_view* texts, std::size_t count);
    // Both throw std::bad_alloc when the memory cannot be had, and
    // std::length_error for a row of 1 GiB or more (its fields and their
    // lengths), which no server sends and no grid shows.

    std::size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }

    // Decodes row `index` (from 0, below size()) into `count` views and null
    // flags; the views stay valid as long as the row is stored. `chunkHint`
    // is the chunk of the row decoded before (0 at first): walking the rows
    // in order then finds each without a search. It is updated.
    void decode(std::size_t index, std::size_t& chunkHint, std::string_view* fields, bool* nulls, unsigned count) const;

    // Field `column` of row `index`, both from 0 and in range; `isNull`, when
    // given, tells SQL NULL apart from "".
    std::string_view field(std::size_t index, unsigned column, bool* isNull = nullptr) const;

    // Removes every row and gives their memory back to the system.
    void clear();

private:
    struct Chunk {
        ChunkMemory memory;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t firstRow = 0;
    };

    unsigned char* reserve(std::size_t bytes);
    bool holds(std::size_t chunk, std::size_t index) const;
    std::size_t chunkOf(std::size_t index, std::size_t hint) const;

    std::vector<Chunk> chunks_;
    std::vector<std::uint32_t> offsets_; // offset of each row in its chunk
};

} // namespace kiv
