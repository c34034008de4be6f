// Packed rows on their own, no server: every length form of the
// encoding, the one-piece copy of a row as the client library lays it out,
// rows of texts as a grid appends them, single fields read alone,
// and tens of thousands of rows over many chunks, read in order and out
// of order.

#include "core/packed_rows.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kiv::PackedRows;

// A field as the test means it; nullopt is SQL NULL.
using Field = std::optional<std::string>;
using Row = std::vector<Field>;

// `length` bytes that depend on `seed`, with zero bytes and the length marks
// 0xFB to 0xFF all through them, so that a length byte taken for text or
// text taken for a length byte shows.
std::string bytes(std::size_t length, unsigned seed)
{
    static constexpr unsigned char kMarks[] = {0x00, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t value = i % 4 == 1 ? kMarks[(i / 4 + seed) % 6] : i * 131 + std::size_t{seed} * 17 + i / 251;
        out[i] = static_cast<char>(value & 0xFF);
    }
    return out;
}

// How a row reaches append().
enum class Layout {
    // Every field in a buffer of its own.
    Separate,
    // As the client library hands a row over: the fields one after the other
    // in one buffer, each followed by a zero byte; a NULL field is a null
    // pointer and takes no room.
    OnePiece,
    // The fields one after the other with no byte between them: not the
    // library's layout, so append() must not take it for one.
    BackToBack,
    // As a grid appends a row: views of texts; only for rows without NULL.
    Texts,
};

const char* name(Layout layout)
{
    switch (layout) {
    case Layout::Separate: return "separate";
    case Layout::OnePiece: return "one piece";
    case Layout::BackToBack: return "back to back";
    case Layout::Texts: return "texts";
    }
    return "?";
}

// Appends `row` laid out as `layout`. The buffers handed over are scribbled
// on and freed before this returns: the store must have copied them.
void append(PackedRows& store, const Row& row, Layout layout)
{
    const std::size_t count = row.size();
    std::vector<const char*> fields(count, nullptr);
    std::vector<unsigned long> lengths(count, 0);
    std::vector<std::unique_ptr<char[]>> buffers;

    if (layout == Layout::Texts) {
        std::vector<std::string> copies;
        for (const Field& field : row)
            copies.push_back(field.value());
        std::vector<std::string_view> views(copies.begin(), copies.end());
        store.append(views.data(), views.size());
        for (std::string& copy : copies)
            std::fill(copy.begin(), copy.end(), '\xCC');
        return;
    }
    if (layout == Layout::Separate) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!row[i])
                continue;
            buffers.push_back(std::make_unique<char[]>(row[i]->size() + 1));
            std::memcpy(buffers.back().get(), row[i]->data(), row[i]->size());
            fields[i] = buffers.back().get();
            lengths[i] = row[i]->size();
        }
    } else {
        const std::size_t gap = layout == Layout::OnePiece ? 1 : 0;
        std::size_t total = 1;
        for (const Field& field : row)
            total += field ? field->size() + gap : 0;
        buffers.push_back(std::make_unique<char[]>(total));
        char* at = buffers.back().get();
        for (std::size_t i = 0; i < count; ++i) {
            if (!row[i])
                continue;
            std::memcpy(at, row[i]->data(), row[i]->size());
            fields[i] = at;
            lengths[i] = row[i]->size();
            at += row[i]->size();
            if (gap)
                *at++ = '\0';
        }
    }

    store.append(fields.data(), lengths.data(), static_cast<unsigned>(count));

    for (std::size_t i = 0; i < count; ++i)
        if (fields[i])
            std::memset(const_cast<char*>(fields[i]), 0xCC, lengths[i]);
}

// Decodes row `index` with `hint` and compares it with `want`; fields and
// null flags start out wrong so that a field not written shows, and a
// sentinel after the last field must stay untouched.
::testing::AssertionResult decodesTo(const PackedRows& store, std::size_t index, std::size_t& hint, const Row& want)
{
    const std::size_t count = want.size();
    const std::string_view untouched = "untouched";
    std::vector<std::string_view> fields(count + 1, untouched);
    std::unique_ptr<bool[]> nulls(new bool[count + 1]);
    for (std::size_t i = 0; i < count; ++i)
        nulls[i] = want[i].has_value();
    nulls[count] = true;

    store.decode(index, hint, fields.data(), nulls.get(), static_cast<unsigned>(count));

    for (std::size_t i = 0; i < count; ++i) {
        if (!want[i]) {
            if (!nulls[i])
                return ::testing::AssertionFailure() << "row " << index << " field " << i << ": not NULL";
            continue;
        }
        if (nulls[i])
            return ::testing::AssertionFailure()
                   << "row " << index << " field " << i << ": NULL instead of " << want[i]->size() << " bytes";
        const std::string wrong = kivtest::firstDifference(fields[i], *want[i]);
        if (!wrong.empty())
            return ::testing::AssertionFailure() << "row " << index << " field " << i << ": " << wrong;
    }
    if (fields[count].data() != untouched.data() || !nulls[count])
        return ::testing::AssertionFailure() << "row " << index << ": decode wrote past its " << count << " fields";
    // Each field alone, as a grid reads the cell it paints.
    for (std::size_t i = 0; i < count; ++i) {
        bool isNull = !want[i].has_value();
        const std::string_view alone = store.field(index, static_cast<unsigned>(i), &isNull);
        if (isNull != !want[i].has_value())
            return ::testing::AssertionFailure() << "row " << index << " field " << i << " alone: wrong NULL flag";
        if (want[i] && (alone.data() != fields[i].data() || alone.size() != fields[i].size()))
            return ::testing::AssertionFailure() << "row " << index << " field " << i << " alone: another view";
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    std::string name;
    Row row;
    Layout layout;
};

// Appends every case to one store, then reads them back in order with one
// hint, backwards with one hint, and each alone from hint 0.
void checkCases(const std::vector<Case>& cases)
{
    PackedRows store;
    EXPECT_EQ(store.size(), 0u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        append(store, cases[i].row, cases[i].layout);
        ASSERT_EQ(store.size(), i + 1) << cases[i].name;
    }

    std::size_t hint = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(decodesTo(store, i, hint, cases[i].row))
            << cases[i].name << " (" << name(cases[i].layout) << ", in order)";
    for (std::size_t i = cases.size(); i-- > 0;)
        EXPECT_TRUE(decodesTo(store, i, hint, cases[i].row))
            << cases[i].name << " (" << name(cases[i].layout) << ", backwards)";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::size_t fresh = 0;
        EXPECT_TRUE(decodesTo(store, i, fresh, cases[i].row))
            << cases[i].name << " (" << name(cases[i].layout) << ", hint 0)";
    }
}

TEST(PackedRowsTest, EveryLengthFormComesBackExactly)
{
    // One byte below 251, 252 + 2 bytes below 2^16, 253 + 3 bytes below
    // 2^24, 254 + 8 bytes from there; 251 is NULL.
    const std::size_t kLengths[] = {
        0, 1, 250, 251, 252, 65535, 65536, (std::size_t{1} << 24) - 1, std::size_t{1} << 24};

    std::vector<Case> cases;
    unsigned seed = 0;
    // The 64 KiB first chunk filled to its last byte (3 length bytes), then
    // a row of no bytes at all while it is full.
    cases.push_back({"fills the first chunk exactly", {bytes(65533, ++seed)}, Layout::Separate});
    cases.push_back({"no fields", {}, Layout::Separate});
    cases.push_back({"NULL then empty", {std::nullopt, ""}, Layout::Separate});
    cases.push_back({"empty then NULL", {"", std::nullopt}, Layout::OnePiece});
    cases.push_back({"only NULLs", {std::nullopt, std::nullopt, std::nullopt}, Layout::OnePiece});
    cases.push_back({"only empty fields", {"", "", ""}, Layout::OnePiece});
    cases.push_back({"only empty fields", {"", "", ""}, Layout::Separate});

    for (const std::size_t length : kLengths) {
        // The 16 MiB fields once each, to keep the memory down.
        const bool huge = length >= (std::size_t{1} << 23);
        for (const Layout layout : {Layout::Separate, Layout::OnePiece, Layout::Texts}) {
            const std::string tag = std::to_string(length) + " bytes " + name(layout);
            if (!huge || layout != Layout::Texts)
                cases.push_back({tag + ", alone", {bytes(length, ++seed)}, layout});
            if (layout != Layout::Texts && (!huge || (layout == Layout::Separate && length % 2)))
                cases.push_back({tag + ", between NULL and empty",
                                 {std::nullopt, bytes(length, ++seed), "", std::nullopt},
                                 layout});
            if (!huge || (layout == Layout::OnePiece && length % 2 == 0))
                cases.push_back(
                    {tag + ", between short fields", {"", bytes(length, ++seed), bytes(3, ++seed)}, layout});
        }
    }

    // Every form in one row (the nine-byte one but once), NULLs and empty
    // fields among them.
    Row everything;
    for (const std::size_t length : kLengths) {
        if (length == (std::size_t{1} << 24) - 1)
            continue;
        everything.push_back(bytes(length, ++seed));
        everything.push_back(length % 2 ? Field() : Field(""));
    }
    cases.push_back({"every length form in one row", everything, Layout::Separate});
    cases.push_back({"after the row of every form", {"tail", std::nullopt}, Layout::OnePiece});

    checkCases(cases);

    // The first chunk left with 2 bytes free, one too few for the next row.
    checkCases({{"leaves 2 bytes free", {bytes(65531, ++seed)}, Layout::Separate},
                {"needs 3", {"ab"}, Layout::OnePiece},
                {"then", {"c", std::nullopt}, Layout::Separate}});
}

TEST(PackedRowsTest, OnePieceRowsDecodeLikeSeparateOnes)
{
    const std::optional<std::string> null;
    std::vector<Row> rows = {
        // The one-piece copy applies: no NULL, every field below 251 bytes.
        {"a"},
        {"", "x"},
        {"x", ""},
        {"", "", "", ""},
        {bytes(250, 1), bytes(250, 2), bytes(1, 3)},
        {bytes(249, 4), bytes(0, 5), bytes(250, 6), bytes(7, 7)},
        {std::string(1, '\0'), std::string(2, '\xFB'), std::string(3, '\xFF'), std::string(1, '\xFC')},
        // A one-piece row that looks contiguous but is not for the fast
        // copy: a NULL, or a field of 251 bytes or more, anywhere in it.
        {null, "a", "b"},
        {"a", null, "b"},
        {"a", "b", null},
        {null},
        {bytes(251, 8), "a", "b"},
        {"a", bytes(251, 9), "b"},
        {"a", "b", bytes(251, 10)},
        {bytes(250, 11), bytes(251, 12)},
        {"", bytes(65536, 13), ""},
        {bytes(70000, 14)},
    };
    // A wide row of the largest short fields, and one of 300 one-byte fields.
    Row wide;
    for (unsigned i = 0; i < 40; ++i)
        wide.push_back(bytes(250, 100 + i));
    rows.push_back(wide);
    rows.emplace_back(300, Field("z"));

    std::vector<Case> cases;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const bool hasNull = std::any_of(row.begin(), row.end(), [](const Field& f) { return !f; });
        for (const Layout layout : {Layout::OnePiece, Layout::Separate, Layout::BackToBack, Layout::Texts})
            if (layout != Layout::Texts || !hasNull)
                cases.push_back(
                    {"row of " + std::to_string(row.size()) + " fields, #" + std::to_string(r), row, layout});
    }
    checkCases(cases);
}

TEST(PackedRowsTest, TensOfThousandsOfRowsAcrossChunks)
{
    // Chunks start at 64 KiB and double up to 8 MiB; a row larger than a
    // chunk gets one of its own. Rows of about 140 bytes fill some 8 MB, and
    // big rows fall here and there: larger than the first chunk (row 0), than
    // the largest (8 MiB + 1 byte, 9 MiB), and one in the nine-byte form.
    constexpr std::size_t kRows = 60000;
    const std::map<std::size_t, std::size_t> bigField = {
        {0, 70000},
        {1, 251},
        {2, 65536},
        {1000, std::size_t{1} << 20},
        {20000, std::size_t{8} << 20},
        {20001, (std::size_t{8} << 20) + 1},
        {20002, 65535},
        {35000, std::size_t{9} << 20},
        {50000, (std::size_t{1} << 24) + 3},
        {50001, 300},
        {kRows - 1, 70000},
    };
    // Row `i`: its number, 0 to 250 bytes or a big field, NULL or empty.
    // The big rows are made once; a small one is made again at each call,
    // valid until the next.
    std::map<std::size_t, Row> bigRows;
    Row small;
    const auto rowAt = [&](std::size_t i) -> const Row& {
        if (const auto big = bigRows.find(i); big != bigRows.end())
            return big->second;
        Row& row = bigField.count(i) ? bigRows[i] : small;
        const auto big = bigField.find(i);
        const std::size_t length = big != bigField.end() ? big->second : i * 7 % 251;
        row = Row{std::to_string(i), bytes(length, static_cast<unsigned>(i)), i % 5 == 0 ? Field() : Field("")};
        return row;
    };
    const Layout layouts[] = {Layout::OnePiece, Layout::Separate, Layout::BackToBack, Layout::Texts};
    // Rows of texts where the row has no NULL, as a grid's would be.
    const auto layoutAt = [&](std::size_t i) { return i % 5 == 0 && i % 4 == 3 ? Layout::Separate : layouts[i % 4]; };

    PackedRows store;
    append(store, rowAt(0), layoutAt(0));
    // Views stay valid as long as the store: chunks never move.
    std::string_view first[3];
    bool firstNulls[3];
    std::size_t hint = 0;
    store.decode(0, hint, first, firstNulls, 3);
    const char* const firstData = first[1].data();

    for (std::size_t i = 1; i < kRows; ++i)
        append(store, rowAt(i), layoutAt(i));
    ASSERT_EQ(store.size(), kRows);
    EXPECT_EQ(first[1].data(), firstData);
    EXPECT_EQ(kivtest::firstDifference(first[1], *rowAt(0)[1]), "") << "row 0 after the store grew";

    // In order with one hint: it follows the rows from chunk to chunk.
    std::vector<std::size_t> chunkOf(kRows);
    hint = 0;
    for (std::size_t i = 0; i < kRows; ++i) {
        ASSERT_TRUE(decodesTo(store, i, hint, rowAt(i))) << "in order";
        chunkOf[i] = hint;
        if (i > 0) {
            ASSERT_GE(chunkOf[i], chunkOf[i - 1]) << "row " << i;
            ASSERT_LE(chunkOf[i], chunkOf[i - 1] + 1) << "row " << i;
        }
        if (const auto big = bigField.find(i); big != bigField.end() && big->second > (std::size_t{8} << 20)) {
            EXPECT_EQ(chunkOf[i], chunkOf[i - 1] + 1) << "row " << i << " is larger than any chunk";
        }
    }
    const std::size_t chunks = chunkOf.back() + 1;
    EXPECT_GE(chunks, 10u) << "the test must cross many chunk boundaries";

    // Backwards with one hint, always one chunk ahead at a boundary.
    for (std::size_t i = kRows; i-- > 0;) {
        ASSERT_TRUE(decodesTo(store, i, hint, rowAt(i))) << "backwards";
        ASSERT_EQ(hint, chunkOf[i]) << "row " << i << " backwards";
    }

    // In random order, the hint stale, 0, some other chunk, or a neighbour.
    std::vector<std::size_t> order(kRows);
    for (std::size_t i = 0; i < kRows; ++i)
        order[i] = i;
    std::mt19937 random(20240611);
    std::shuffle(order.begin(), order.end(), random);
    std::uniform_int_distribution<std::size_t> anyChunk(0, chunks - 1);
    for (std::size_t k = 0; k < kRows; ++k) {
        const std::size_t i = order[k];
        switch (k % 5) {
        case 0: break; // whatever the row before left
        case 1: hint = 0; break;
        case 2: hint = anyChunk(random); break;
        case 3: hint = chunkOf[i] > 0 ? chunkOf[i] - 1 : 0; break;
        case 4: hint = std::min(chunkOf[i] + 1, chunks - 1); break;
        }
        const std::size_t given = hint;
        ASSERT_TRUE(decodesTo(store, i, hint, rowAt(i))) << "random order, hint " << given;
        ASSERT_EQ(hint, chunkOf[i]) << "row " << i << " from hint " << given;
    }
}

TEST(PackedRowsTest, ClearGivesTheRowsBackAndTheStoreStartsAgain)
{
    PackedRows store;
    for (unsigned i = 0; i < 2000; ++i)
        append(store, {std::to_string(i), bytes(i % 300, i)}, i % 2 ? Layout::Texts : Layout::OnePiece);
    ASSERT_EQ(store.size(), 2000u);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(store.empty());
    const Row again = {"again", std::nullopt, bytes(70000, 1)};
    append(store, again, Layout::Separate);
    std::size_t hint = 0;
    ASSERT_EQ(store.size(), 1u);
    EXPECT_TRUE(decodesTo(store, 0, hint, again));
}

// A work area hands its store to a grid by moving it: the rows, their views
// included, stay where they are, and the store left behind starts again.
TEST(PackedRowsTest, AStoreHandedOverKeepsItsRowsWhereTheyAre)
{
    std::vector<Row> rows;
    for (unsigned i = 0; i < 5000; ++i)
        rows.push_back({std::to_string(i), i % 7 ? Field(bytes(i % 400, i)) : std::nullopt, "tail"});
    PackedRows store;
    for (const Row& row : rows)
        append(store, row, Layout::OnePiece);
    const std::string_view before = store.field(4321, 0);

    PackedRows taken = std::move(store);
    PackedRows assigned;
    append(assigned, {"dropped"}, Layout::Texts);
    assigned = std::move(taken);

    ASSERT_EQ(assigned.size(), rows.size());
    std::size_t hint = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_TRUE(decodesTo(assigned, i, hint, rows[i]));
    EXPECT_EQ(assigned.field(4321, 0).data(), before.data()) << "the rows were copied, not handed over";

    EXPECT_TRUE(store.empty());
    const Row again = {"again", std::nullopt};
    append(store, again, Layout::Separate);
    ASSERT_EQ(store.size(), 1u);
    hint = 0;
    EXPECT_TRUE(decodesTo(store, 0, hint, again));
}

TEST(PackedRowsTest, ARowOfAGibibyteIsRefusedAndTheRowsBeforeItStay)
{
    PackedRows store;
    append(store, {"kept"}, Layout::Texts);
    // The views are never read: the row is refused on its size alone.
    const char byte = 'x';
    const std::string_view huge(&byte, std::size_t{1} << 30);
    EXPECT_THROW(store.append(&huge, 1), std::length_error);
    ASSERT_EQ(store.size(), 1u);
    std::size_t hint = 0;
    EXPECT_TRUE(decodesTo(store, 0, hint, {"kept"}));
}

} // namespace
