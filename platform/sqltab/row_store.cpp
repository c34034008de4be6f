/*
 * Packs result rows into chunks of mapped memory and reads them back as views. To append, a row is
 * measured, given room by reserve, which also records its offset, and written there; decode finds
 * the chunk of a row, adds the offset and walks the lengths. A row lies whole in one chunk and its
 * offset counts from that chunk's start, so the offset means nothing without the chunk's firstRow.
 */
#include "sqltab/row_store.h"

#include <algorithm>
#include <cstring>

namespace kiv::sqltab {

namespace {

constexpr unsigned char kNullMark = 251;
constexpr unsigned char kTwoBytes = 252;
constexpr unsigned char kThreeBytes = 253;
constexpr unsigned char kEightBytes = 254;

// Must use the same limits as putLength: append reserves by this count and writes by the other, so
// a difference would overrun the row's room. Length 250 takes 1 byte, 251 takes 3, 65536 takes 4.
std::size_t lengthBytes(unsigned long length)
{
    if (length < kNullMark)
        return 1;
    if (length < (1ul << 16))
        return 3;
    if (length < (1ul << 24))
        return 4;
    return 9;
}

unsigned char* putLength(unsigned char* out, unsigned long length)
{
    // Lowest byte first, as decode reads it: length 300 is stored as 252, 44, 1.
    const auto littleEndian = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *out++ = static_cast<unsigned char>(value >> (8 * i));
    };
    if (length < kNullMark) {
        *out++ = static_cast<unsigned char>(length);
    } else if (length < (1ul << 16)) {
        *out++ = kTwoBytes;
        littleEndian(length, 2);
    } else if (length < (1ul << 24)) {
        *out++ = kThreeBytes;
        littleEndian(length, 3);
    } else {
        *out++ = kEightBytes;
        littleEndian(length, 8);
    }
    return out;
}

} // namespace

unsigned char* RowStore::reserve(std::size_t bytes)
{
    // A row that does not fit is not split; the rest of the old chunk stays unused.
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < bytes) {
        Chunk chunk;
        chunk.memory = mapNextChunk(chunks_.empty() ? 0 : chunks_.back().capacity, bytes);
        chunk.capacity = chunk.memory.get_deleter().bytes;
        // Read before the row's offset is pushed below, so it is the index of the row about to be
        // stored.
        chunk.firstRow = offsets_.size();
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    unsigned char* at = chunk.memory.get() + chunk.used;
    offsets_.push_back(static_cast<std::uint32_t>(chunk.used));
    chunk.used += bytes;
    return at;
}

void RowStore::append(const char* const* fields, const unsigned long* lengths, unsigned count)
{
    // The client library hands over a row as views into the packet it
    // received, each field followed by a terminating zero where the next
    // field's length byte was. When no field is NULL or longer than 250
    // bytes, that packet is this store's format but for the length bytes:
    // one copy and a patch per field then do. Checked on the pointers
    // themselves, so any other layout takes the field-by-field way.
    bool onePiece = count > 0 && fields[0] && lengths[0] < kNullMark;
    for (unsigned i = 1; onePiece && i < count; ++i)
        onePiece = fields[i] && lengths[i] < kNullMark && fields[i] == fields[i - 1] + lengths[i - 1] + 1;
    if (onePiece) {
        // For "ab" and "c", fields[1] is fields[0] + 3 and span is 4. The copy lands at out[1] to
        // out[4], and the zero at out[3] is replaced by the length 1, giving 2, a, b, 1, c.
        const std::size_t span = static_cast<std::size_t>(fields[count - 1] + lengths[count - 1] - fields[0]);
        unsigned char* out = reserve(span + 1);
        out[0] = static_cast<unsigned char>(lengths[0]);
        std::memcpy(out + 1, fields[0], span);
        for (unsigned i = 1; i < count; ++i)
            out[fields[i] - fields[0]] = static_cast<unsigned char>(lengths[i]);
        return;
    }

    std::size_t bytes = 0;
    // A NULL and an empty string both take one byte, but a different one: 251 against length 0.
    for (unsigned i = 0; i < count; ++i)
        bytes += fields[i] ? lengthBytes(lengths[i]) + lengths[i] : 1;
    unsigned char* out = reserve(bytes);
    for (unsigned i = 0; i < count; ++i) {
        if (!fields[i]) {
            *out++ = kNullMark;
            continue;
        }
        out = putLength(out, lengths[i]);
        std::memcpy(out, fields[i], lengths[i]);
        out += lengths[i];
    }
}

inline bool RowStore::holds(std::size_t chunk, std::size_t index) const
{
    // A chunk number past the end answers false, so decode can test chunkHint + 1 unchecked. The
    // last chunk has no upper limit here; the caller keeps the index below size().
    return chunk < chunks_.size() && chunks_[chunk].firstRow <= index
           && (chunk + 1 == chunks_.size() || index < chunks_[chunk + 1].firstRow);
}

void RowStore::decode(std::size_t index, std::size_t& chunkHint, std::string_view* fields, bool* nulls,
                      unsigned count) const
{
    if (!holds(chunkHint, index)) {
        if (holds(chunkHint + 1, index)) {
            ++chunkHint;
        } else {
            // The last chunk whose first row is not past `index` holds it.
            const auto after =
                std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                 [](std::size_t row, const Chunk& chunk) { return row < chunk.firstRow; });
            // With first rows 0, 100 and 250, row 120 gives `after` at chunk 2, so chunk 1 holds
            // it. The first chunk starts at row 0, so `after` is never the beginning.
            chunkHint = static_cast<std::size_t>(after - chunks_.begin()) - 1;
        }
    }
    const unsigned char* in = chunks_[chunkHint].memory.get() + offsets_[index];
    // Nothing in the stored row marks its end, so `count` must not exceed the number of fields it
    // was appended with.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char mark = *in++;
        if (mark < kNullMark) {
            // The view has no terminating zero: the byte behind it is the next field's length or
            // belongs to another row.
            fields[i] = std::string_view(reinterpret_cast<const char*>(in), mark);
            nulls[i] = false;
            in += mark;
            continue;
        }
        if (mark == kNullMark) {
            fields[i] = {};
            // The view is empty for NULL and for an empty string alike; only this flag tells them
            // apart.
            nulls[i] = true;
            continue;
        }
        const int extra = mark == kTwoBytes ? 2 : mark == kThreeBytes ? 3 : 8;
        std::uint64_t length = 0;
        for (int b = 0; b < extra; ++b)
            length |= std::uint64_t{in[b]} << (8 * b);
        in += extra;
        fields[i] = std::string_view(reinterpret_cast<const char*>(in), static_cast<std::size_t>(length));
        nulls[i] = false;
        in += length;
    }
}

} // namespace kiv::sqltab
