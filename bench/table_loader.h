#pragma once

// The stock table `kivtest` with N realistic rows: codes 1 to N inserted in
// shuffled order (so that ORDER BY code has real sorting to do), Spanish
// hardware-store descriptions and warehouse locations of typical lengths,
// stocks and prices. A row's content depends only on its code, so a table
// grown from 10,000 to 100,000 rows holds the same rows as one loaded at once.

#include "raw_connection.h"

#include <cstddef>

namespace kiv::bench {

// Makes `kivtest` hold exactly the rows of codes 1..rows: keeps it when it
// already does, appends when it holds a shorter prefix, else re-creates it
// with the program's own CREATE TABLE. Prints what it did to stderr.
void ensureStockRows(RawConnection& db, std::size_t rows);

} // namespace kiv::bench
