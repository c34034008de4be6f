/*
 * Brings the benchmark's table to a wanted number of rows, reusing what is there where it can. A
 * table holding exactly the right codes is left alone, a shorter one is grown, and anything else
 * is dropped and built again. The contents of a row depend on its code alone, so a grown table
 * holds the same articles as one loaded afresh. New rows go in as large INSERT statements, grouped
 * into transactions.
 */
#include "table_loader.h"

#include "bench_clock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::bench {

namespace {

// Character for character the statement of the program's "Create Table":
// the benchmark must measure the table the program makes.
constexpr std::string_view kCreateTable =
    "CREATE TABLE kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED UNIQUE, "
    "description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price DECIMAL(16,2) UNSIGNED )";

// Big enough that a million rows take about 200 statements, well under the
// server's default 16 MB packet limit (about 100 bytes a row).
constexpr std::size_t kRowsPerInsert = 5000;
// Must be a multiple of the rows per statement, as the loader tests for it only after whole
// batches; here a commit falls due after every 20 statements.
constexpr std::size_t kRowsPerCommit = 100'000;

// No quote or backslash anywhere below, so the texts go into the statement as they are.
constexpr std::array kItems = {
    "Tornillo hexagonal",  "Tornillo allen",    "Tuerca autoblocante",  "Arandela plana",
    "Bisagra de cazoleta", "Cable flexible",    "Interruptor doble",    "Base de enchufe",
    "Tubo de cobre",       "Codo de PVC",       "Llave de paso",        "Abrazadera",
    "Junta tórica",        "Rodamiento rígido", "Correa dentada",       "Filtro de aceite",
    "Bombilla LED",        "Cinta aislante",    "Taco de nailon",       "Broca para metal",
    "Disco de corte",      "Lija al agua",      "Silicona neutra",      "Pintura esmalte",
    "Brocha plana",        "Guante de nitrilo", "Cerradura de embutir", "Pestillo",
    "Tirafondo",           "Escarpia",          "Cadena galvanizada",   "Mosquetón",
    "Manguera de riego",   "Grifo monomando",   "Sifón extensible",     "Regleta de conexión",
    "Fusible cerámico",    "Diferencial",       "Canaleta adhesiva",    "Soporte de estante",
};
constexpr std::array kSizes = {
    "M4x20", "M5x25", "M6x30", "M8x40", "M10x60", "M12x80",      "3,5x16",      "4x40",    "6 mm",      "8 mm",
    "10 mm", "16 mm", "20 mm", "25 mm", "32 mm",  "1/2 pulgada", "3/4 pulgada", "1,5 mm2", "2,5 mm2",   "10 A",
    "16 A",  "40 A",  "9 W",   "12 W",  "750 ml", "5 m",         "15 m",        "25 m",    "grano 120", "talla 9",
};
// The empty text stands twice among the sixteen, so about one article in eight has no finish.
constexpr std::array kFinishes = {
    "",
    "",
    "zincado",
    "inoxidable A2",
    "inoxidable A4",
    "latón",
    "negro",
    "blanco",
    "galvanizado",
    "cromado",
    "caja 100 uds",
    "bolsa 25 uds",
    "blíster 2 uds",
    "rollo",
    "gris",
    "azul",
};
constexpr std::array kBuildings = {"Nave 1", "Nave 2", "Nave 3", "Almacén central", "Tienda"};

// One SplitMix64 step: neighbouring codes get unrelated bits, yet the same code gives the same
// bits on every run. The unsigned arithmetic is meant to wrap.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uses up part of the random number: the remainder chooses the word and the quotient is left for
// the next choice. With 40 words, 85 picks index 5 and leaves 2. The order of the picks thus
// decides the texts.
template <typename Array>
const char* pick(const Array& words, std::uint64_t& bits)
{
    const char* word = words[bits % words.size()];
    bits /= words.size();
    return word;
}

// Appends one bracketed group of values with a comma after it; the caller removes the last comma.
void appendRow(std::string& sql, std::uint64_t code)
{
    std::uint64_t bits = mix(code);
    std::string description;
    // A few descriptions were typed with a leading blank; the list shows them trimmed.
    if (bits % 50 == 0)
        description += ' ';
    bits /= 50;
    description += pick(kItems, bits);
    description += ' ';
    description += pick(kSizes, bits);
    if (const std::string_view finish = pick(kFinishes, bits); !finish.empty()) {
        description += ' ';
        description += finish;
    }
    // A second draw from the same code, so that place, stock and price do not hang on the bits
    // already spent on the description.
    std::uint64_t more = mix(code ^ 0x5DEECE66Dull);
    char location[64];
    const char* building = pick(kBuildings, more);
    // Aisles run from 1 to 40, shelves from A to H and levels from 1 to 6. With 85 left, the aisle
    // is 6, the shelf C and the level 1.
    const auto aisle = static_cast<unsigned>(more % 40 + 1);
    more /= 40;
    const auto shelf = static_cast<char>('A' + more % 8);
    more /= 8;
    const auto level = static_cast<unsigned>(more % 6 + 1);
    more /= 6;
    std::snprintf(location, sizeof location, "%s, pasillo %u, estante %c%u", building, aisle, shelf, level);
    // Most items have a modest stock, a few a large one; prices from cents to thousands.
    const std::uint64_t stock = more % 4 == 0 ? more % 5000 : more % 200;
    more /= 5000;
    // Nine in ten prices lie between 0.05 and 50.04; the others reach up to 2500.04.
    const std::uint64_t cents = 5 + (more % 1000 < 900 ? more % 5000 : more % 250'000);

    // Has to hold the longest row: snprintf would cut off the closing bracket and comma, and the
    // statement would no longer parse.
    char row[400];
    // Cents are padded to two digits, so 1205 is written as 12.05 and not 12.5.
    std::snprintf(row, sizeof row, "(%llu,'%s','%s',%llu,%llu.%02llu),", static_cast<unsigned long long>(code),
                  description.c_str(), location, static_cast<unsigned long long>(stock),
                  static_cast<unsigned long long>(cents / 100), static_cast<unsigned long long>(cents % 100));
    sql += row;
}

// No row or a NULL counts as 0.
std::size_t count(RawConnection& db, std::string_view query)
{
    const std::string text = db.scalar(query);
    return text.empty() ? 0 : static_cast<std::size_t>(std::stoull(text));
}

} // namespace

void ensureStockRows(RawConnection& db, std::size_t rows)
{
    std::size_t have = 0;
    const bool exists = count(db, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                                  "AND table_name = 'kivtest'")
                        == 1;
    if (exists) {
        have = count(db, "SELECT COUNT(*) FROM kivtest");
        // Only a table of codes 1..have, all present, can be kept or grown.
        const bool prefix = have == count(db, "SELECT COALESCE(MAX(code), 0) FROM kivtest")
                            && have == count(db, "SELECT COUNT(DISTINCT code) FROM kivtest");
        if (!prefix || have > rows)
            have = 0;
    }
    // The table must exist as well: when 0 rows are wanted, a missing table also counts 0 but
    // still has to be created.
    if (exists && have == rows) {
        std::fprintf(stderr, "kivtest already holds %zu rows\n", rows);
        return;
    }
    if (have == 0) {
        db.exec("DROP TABLE IF EXISTS kivtest");
        db.exec(kCreateTable);
    }

    const std::int64_t start = monotonicNanos();
    // Cannot wrap below zero, since a larger table was set to 0 above. Growing from 10,000 to
    // 100,000 rows makes the 90,000 codes from 10,001 on.
    std::vector<std::uint64_t> codes(rows - have);
    std::iota(codes.begin(), codes.end(), have + 1);
    // The codes go in shuffled, so the order of the ids is not the order of the codes. The fixed
    // seed repeats the same shuffle for the same row counts.
    std::mt19937_64 shuffler(rows);
    std::shuffle(codes.begin(), codes.end(), shuffler);

    std::string sql;
    db.exec("START TRANSACTION");
    for (std::size_t done = 0; done < codes.size();) {
        const std::size_t batch = std::min(kRowsPerInsert, codes.size() - done);
        sql = "INSERT INTO kivtest (code, description, location, stock, price) VALUES ";
        for (std::size_t i = 0; i < batch; ++i)
            appendRow(sql, codes[done + i]);
        // Takes off the comma after the last row. The loop runs only while codes remain, so a
        // batch has at least one row.
        sql.pop_back();
        db.exec(sql);
        done += batch;
        // The end of the load is left to the final COMMIT, which avoids opening an empty
        // transaction. For 250,000 new rows the commits come after 100,000, 200,000 and 250,000.
        if (done % kRowsPerCommit == 0 && done < codes.size()) {
            db.exec("COMMIT");
            db.exec("START TRANSACTION");
        }
    }
    db.exec("COMMIT");
    std::fprintf(stderr, "kivtest: %zu rows loaded (%zu new) in %.1f s\n", rows, codes.size(),
                 static_cast<double>(monotonicNanos() - start) / 1e9);
}

} // namespace kiv::bench
