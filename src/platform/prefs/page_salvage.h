#pragma once
// Reads the rows of the preference table straight off the pages of a damaged store: the database file
// with the newest page images of its write-ahead log laid over it, every b-tree page that still parses
// scanned for (key, value) cells, overflow chains followed where they lead. Nothing here trusts what it
// reads: a page or cell that does not parse is skipped, and the caller keeps only values that open with
// the store's key.
#include <cstdint>
#include <string>
#include <vector>

namespace ks {

struct SalvagedRow {
    std::string key;
    std::vector<uint8_t> value;
};

/// `database` and `log` are the whole files' bytes (the log may be empty). Rows come in page order; a key
/// may appear more than once (a stale page).
std::vector<SalvagedRow> salvagePreferenceRows(const std::vector<uint8_t>& database,
                                               const std::vector<uint8_t>& log);

}  // namespace ks
