/*
 * Packs rows of fields into chunks and reads them back. Both append() forms work out the bytes a
 * row needs, take them from reserve(), which also records the row's offset, and fill them in. To
 * read, chunkOf() finds the chunk from the row number, offsets_ gives the start within it, and
 * readField() steps from one length to the next. The number of fields is not stored, so a reader
 * must ask for no more than were appended.
 */
#include "core/packed_rows.h"

#include "core/text_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kiv {

namespace {

constexpr unsigned char kNullMark = 251;
constexpr unsigned char kTwoBytes = 252;
constexpr unsigned char kThreeBytes = 253;
constexpr unsigned char kEightBytes = 254;

// Offsets within a chunk stay 32-bit while every row is below this.
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 30;

// Must agree with putLength(): append() reserves by this count and then writes without checking
// bounds. A length of 250 takes 1 byte, 251 already takes 3, since 251 as a first byte means NULL.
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

// Writes the length low byte first and returns the place just after it, where the field's bytes
// go: 300 becomes 252, 44, 1.
unsigned char* putLength(unsigned char* out, unsigned long length)
{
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

// Gives out space for one whole row, which never crosses into a second chunk: when the last chunk
// has too little left, its rest stays unused.
unsigned char* PackedRows::reserve(std::size_t bytes)
{
    if (bytes >= kMaxRowBytes)
        throw std::length_error(text(TextId::RowTooBig));
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < bytes) {
        Chunk chunk;
        chunk.memory = mapNextChunk(chunks_.empty() ? 0 : chunks_.back().capacity, bytes);
        chunk.capacity = chunk.memory.get_deleter().bytes;
        // The number of the row about to be added, whose offset is pushed only further down;
        // holds() and chunkOf() rely on it.
        chunk.firstRow = offsets_.size();
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    unsigned char* at = chunk.memory.get() + chunk.used;
    // Pushed before `used` grows: if this throws, the chunk's fill is unchanged and no row is
    // counted.
    offsets_.push_back(static_cast<std::uint32_t>(chunk.used));
    chunk.used += bytes;
    return at;
}

void PackedRows::append(const char* const* fields, const unsigned long* lengths, unsigned count)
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
        const std::size_t span = static_cast<std::size_t>(fields[count - 1] + lengths[count - 1] - fields[0]);
        unsigned char* out = reserve(span + 1);
        out[0] = static_cast<unsigned char>(lengths[0]);
        std::memcpy(out + 1, fields[0], span);
        // The copy brought the terminating zeros along, so the patch must come after it. For "ab"
        // and "c", fields[1] - fields[0] is 3, and 2 a b 0 c becomes 2 a b 1 c.
        for (unsigned i = 1; i < count; ++i)
            out[fields[i] - fields[0]] = static_cast<unsigned char>(lengths[i]);
        return;
    }

    std::size_t bytes = 0;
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

void PackedRows::append(const std::string_view* texts, std::size_t count)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += lengthBytes(texts[i].size()) + texts[i].size();
    unsigned char* out = reserve(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        out = putLength(out, texts[i].size());
        // An empty view may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!texts[i].empty())
            std::memcpy(out, texts[i].data(), texts[i].size());
        out += texts[i].size();
    }
}

void PackedRows::clear()
{
    chunks_.clear();
    offsets_.clear();
    offsets_.shrink_to_fit();
}

// The last chunk has no upper bound here, so `index` must be below size(). A `chunk` past the end
// gives false, which lets chunkOf() try a stale hint.
inline bool PackedRows::holds(std::size_t chunk, std::size_t index) const
{
    return chunk < chunks_.size() && chunks_[chunk].firstRow <= index
           && (chunk + 1 == chunks_.size() || index < chunks_[chunk + 1].firstRow);
}

std::size_t PackedRows::chunkOf(std::size_t index, std::size_t hint) const
{
    if (holds(hint, index))
        return hint;
    if (holds(hint + 1, index))
        return hint + 1;
    // The last chunk whose first row is not past `index` holds it.
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                        [](std::size_t row, const Chunk& chunk) { return row < chunk.firstRow; });
    // With first rows 0, 100 and 300, index 150 stops at the third chunk and gives 1. The first
    // chunk starts at row 0, so a chunk precedes `after` once a row is stored.
    return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

namespace {

// Reads the field that starts at `in`; returns where the next one starts.
const unsigned char* readField(const unsigned char* in, std::string_view& field, bool& isNull)
{
    const unsigned char mark = *in++;
    if (mark < kNullMark) {
        field = std::string_view(reinterpret_cast<const char*>(in), mark);
        isNull = false;
        return in + mark;
    }
    if (mark == kNullMark) {
        field = {};
        isNull = true;
        return in;
    }
    const int extra = mark == kTwoBytes ? 2 : mark == kThreeBytes ? 3 : 8;
    std::uint64_t length = 0;
    for (int b = 0; b < extra; ++b)
        length |= std::uint64_t{in[b]} << (8 * b);
    in += extra;
    field = std::string_view(reinterpret_cast<const char*>(in), static_cast<std::size_t>(length));
    isNull = false;
    return in + length;
}

} // namespace

void PackedRows::decode(std::size_t index, std::size_t& chunkHint, std::string_view* fields, bool* nulls,
                        unsigned count) const
{
    chunkHint = chunkOf(index, chunkHint);
    const unsigned char* in = chunks_[chunkHint].memory.get() + offsets_[index];
    for (unsigned i = 0; i < count; ++i)
        in = readField(in, fields[i], nulls[i]);
}

// The lengths are the only way from field to field, so those before `column` are read too; for a
// whole row decode() needs just one pass.
std::string_view PackedRows::field(std::size_t index, unsigned column, bool* isNull) const
{
    const unsigned char* in = chunks_[chunkOf(index, 0)].memory.get() + offsets_[index];
    std::string_view field;
    bool null = false;
    for (unsigned i = 0; i <= column; ++i)
        in = readField(in, field, null);
    if (isNull)
        *isNull = null;
    return field;
}

} // namespace kiv
