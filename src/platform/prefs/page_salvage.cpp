// The layout read here is SQLite's file format: a 100-byte header on page 1, b-tree pages with a cell
// pointer array, records of varint serial types, overflow pages chained by a 4-byte page number, and a
// log of 24-byte frame headers each followed by one page image.
#include "platform/prefs/page_salvage.h"

#include <cstring>
#include <map>
#include <optional>

namespace ks {
namespace {

constexpr char kHeaderMagic[] = "SQLite format 3";
constexpr uint32_t kLogMagicLow = 0x377f0682, kLogMagicHigh = 0x377f0683;
// The table holds a key and a sealed value; nothing larger is worth chasing.
constexpr uint64_t kMaxPayload = 64u << 20;

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A varint of at most 9 bytes inside [p, end); nullopt when it runs off the end.
std::optional<uint64_t> varint(const uint8_t*& p, const uint8_t* end) {
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) return std::nullopt;
        uint8_t b = *p++;
        if (i == 8) return (v << 8) | b;
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80)) return v;
    }
    return v;
}

class PageView {
  public:
    PageView(const std::vector<uint8_t>& database, const std::vector<uint8_t>& log) {
        pageSize_ = pageSizeOf(database, log);
        if (pageSize_ == 0) return;
        for (size_t off = 0, n = 1; off + pageSize_ <= database.size(); off += pageSize_, ++n)
            pages_[static_cast<uint32_t>(n)] = database.data() + off;
        // Frames of the log's current generation carry its salts; older frames were copied into the
        // database before the log started over and may be staler than it.
        if (log.size() >= 32 && (be32(log.data()) == kLogMagicLow || be32(log.data()) == kLogMagicHigh) &&
            be32(log.data() + 8) == pageSize_) {
            const uint8_t* salts = log.data() + 16;
            for (size_t off = 32; off + 24 + pageSize_ <= log.size(); off += 24 + pageSize_) {
                const uint8_t* frame = log.data() + off;
                if (std::memcmp(frame + 8, salts, 8) != 0) break;
                uint32_t page = be32(frame);
                if (page != 0) pages_[page] = frame + 24;
            }
        }
    }
    uint32_t pageSize() const { return pageSize_; }
    const uint8_t* page(uint32_t n) const {
        auto it = pages_.find(n);
        return it == pages_.end() ? nullptr : it->second;
    }
    const std::map<uint32_t, const uint8_t*>& pages() const { return pages_; }

  private:
    static uint32_t pageSizeOf(const std::vector<uint8_t>& database, const std::vector<uint8_t>& log) {
        auto valid = [](uint32_t s) { return s >= 512 && s <= 65536 && (s & (s - 1)) == 0; };
        if (database.size() >= 100 && std::memcmp(database.data(), kHeaderMagic, 16) == 0) {
            uint32_t s = be16(database.data() + 16);
            if (s == 1) s = 65536;
            if (valid(s)) return s;
        }
        if (log.size() >= 32 && valid(be32(log.data() + 8))) return be32(log.data() + 8);
        return 4096;  // the size the store creates its files with
    }

    uint32_t pageSize_ = 0;
    std::map<uint32_t, const uint8_t*> pages_;
};

// The payload of one cell: its local part and, when it spills, the chain of overflow pages.
std::optional<std::vector<uint8_t>> payloadOf(const PageView& view, const uint8_t* p, const uint8_t* end,
                                              uint64_t size) {
    const uint64_t usable = view.pageSize();
    const uint64_t maxLocal = (usable - 12) * 64 / 255 - 23;
    const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
    uint64_t local = size;
    if (size > maxLocal) {
        local = minLocal + (size - minLocal) % (usable - 4);
        if (local > maxLocal) local = minLocal;
    }
    if (static_cast<uint64_t>(end - p) < local + (local < size ? 4 : 0)) return std::nullopt;
    std::vector<uint8_t> out(p, p + local);
    if (local == size) return out;
    uint32_t next = be32(p + local);
    for (int hops = 0; out.size() < size; ++hops) {
        const uint8_t* page = next ? view.page(next) : nullptr;
        if (!page || hops > 1 << 16) return std::nullopt;
        uint64_t take = std::min<uint64_t>(usable - 4, size - out.size());
        out.insert(out.end(), page + 4, page + 4 + take);
        next = be32(page);
    }
    return out;
}

// A record of exactly (text, blob), the two columns of the table.
std::optional<SalvagedRow> rowOf(const std::vector<uint8_t>& record) {
    const uint8_t* p = record.data();
    const uint8_t* end = p + record.size();
    auto headerSize = varint(p, end);
    if (!headerSize || *headerSize > record.size()) return std::nullopt;
    const uint8_t* headerEnd = record.data() + *headerSize;
    auto keyType = varint(p, headerEnd);
    auto valueType = varint(p, headerEnd);
    if (!keyType || !valueType || p != headerEnd) return std::nullopt;
    if (*keyType < 13 || *keyType % 2 != 1 || *valueType < 12 || *valueType % 2 != 0) return std::nullopt;
    uint64_t keyBytes = (*keyType - 13) / 2, valueBytes = (*valueType - 12) / 2;
    if (keyBytes == 0 || keyBytes + valueBytes != static_cast<uint64_t>(end - headerEnd)) return std::nullopt;
    SalvagedRow row;
    row.key.assign(reinterpret_cast<const char*>(headerEnd), keyBytes);
    row.value.assign(headerEnd + keyBytes, end);
    return row;
}

}  // namespace

std::vector<SalvagedRow> salvagePreferenceRows(const std::vector<uint8_t>& database,
                                               const std::vector<uint8_t>& log) {
    std::vector<SalvagedRow> rows;
    PageView view(database, log);
    const uint32_t size = view.pageSize();
    for (const auto& [number, page] : view.pages()) {
        const uint8_t* header = page + (number == 1 ? 100 : 0);
        const uint8_t type = header[0];
        // Index b-tree pages: a table without row ids keeps whole rows in leaf and interior cells alike.
        if (type != 0x0a && type != 0x02) continue;
        const uint32_t headerBytes = type == 0x0a ? 8 : 12;
        const uint32_t cells = be16(header + 3);
        const uint8_t* pageEnd = page + size;
        if (header + headerBytes + 2 * cells > pageEnd) continue;
        for (uint32_t c = 0; c < cells; ++c) {
            uint32_t offset = be16(header + headerBytes + 2 * c);
            if (offset < (number == 1 ? 100u : 0u) + headerBytes || offset >= size) continue;
            const uint8_t* p = page + offset;
            if (type == 0x02) p += 4;  // the left child's page number
            if (p >= pageEnd) continue;
            auto payloadSize = varint(p, pageEnd);
            if (!payloadSize || *payloadSize == 0 || *payloadSize > kMaxPayload) continue;
            auto payload = payloadOf(view, p, pageEnd, *payloadSize);
            if (!payload) continue;
            if (auto row = rowOf(*payload)) rows.push_back(std::move(*row));
        }
    }
    return rows;
}

}  // namespace ks
