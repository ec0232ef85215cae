// The benchmark's databases as images of the test writer, shared by the
// engine's benchmark and the salvage's: the writer-made database, a file
// read as an image, and the damaged copies of either (damaged_variants.h).
#pragma once
#include <string>
#include <utility>

#include "damaged_variants.h"
#include "sqlite2_writer.h"

namespace bench {

// The benchmark's database of `rows` rows,
//   t(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)
//   index t_name(name), index t_qty(qty, price);
// with `freelist` (the damaged files' database), a table of 4,000 rows is
// made and dropped first, so that its 360 pages are free, and one row in a
// thousand has a name that spills onto an overflow page.
sqlite2w::Image MakeImage(long rows, bool freelist);

// A database file as an image to damage (its byte order read from page 1).
sqlite2w::Image LoadImage(const std::string &path);

// Puts a variant's damage into `img`, in `trees` (the first table with an
// index and that index, sqlite2w::IndexedTable). Returns where it went;
// throws std::runtime_error when the variant finds no place in the file.
std::string PutVariant(sqlite2w::Image &img, const DamagedVariant &plan,
                       const std::pair<std::string, std::string> &trees);

} // namespace bench
