/*
 * Finds request headers by scanning the list in order, both lookups sharing one case-blind
 * comparison.
 */
#include "server/http/http_exchange.h"

namespace kestrune::server {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds only A-Z, whatever the locale; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

const std::string* HttpRequest::header(std::string_view name) const {
    // The result points into headers, so changing that list can leave it dangling.
    for (const auto& [n, v] : headers)
        if (equalsIgnoringCase(n, name)) return &v;
    return nullptr;
}

std::size_t HttpRequest::headerCount(std::string_view name) const {
    std::size_t count = 0;
    // Counts repeats that header() hides: two Content-Length lines give 2, which the listener
    // refuses.
    for (const auto& h : headers)
        if (equalsIgnoringCase(h.first, name)) ++count;
    return count;
}

}  // namespace kestrune::server
