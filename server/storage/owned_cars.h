#pragma once
// Owned cars are stored as one comma-joined text of model ids (models never hold a comma), so a sync is
// a single-row write in every backend.

#include <string>
#include <vector>

namespace kestrune::server {

inline std::string joinCars(const std::vector<std::string>& cars) {
    std::string joined;
    for (const auto& car : cars) {
        if (!joined.empty()) joined.push_back(',');
        joined += car;
    }
    return joined;
}

inline std::vector<std::string> splitCars(const std::string& joined) {
    std::vector<std::string> cars;
    std::size_t start = 0;
    while (start < joined.size()) {
        std::size_t end = joined.find(',', start);
        if (end == std::string::npos) end = joined.size();
        cars.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return cars;
}

}  // namespace kestrune::server
