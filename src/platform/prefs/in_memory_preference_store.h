/*
 * Implements the preference store over a single map from key to a variant, where each value
 * remembers the type it was set with. Setters replace whatever was there, type included, and the
 * typed getters go through read(), which gives the default when the key is missing or holds
 * another type. Batches end up in the same map through the same append and delete methods. There
 * is no locking.
 */
#pragma once
// A preference store that lives only in memory: unit tests of game code install it with setPreferences.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/prefs/preference_store.h"

namespace ks {

class InMemoryPreferenceStore : public PreferenceStore {
  public:
    using Value = std::variant<int, float, std::string, bool, std::vector<int>, int64_t>;

    int getInt(const std::string& key, int def = 0) override { return read<int>(key, def); }
    void setInt(const std::string& key, int value) override { values_[key] = value; }
    int64_t getInt64(const std::string& key, int64_t def = 0) override {
        // A value stored by setInt is widened here, so setInt(key, 5) followed by getInt64(key)
        // gives 5. The reverse does not hold: getInt on a value stored by setInt64 returns the
        // default.
        auto it = values_.find(key);
        if (it != values_.end())
            if (const int* v = std::get_if<int>(&it->second)) return *v;
        return read<int64_t>(key, def);
    }
    void setInt64(const std::string& key, int64_t value) override { values_[key] = value; }
    float getFloat(const std::string& key, float def = 0) override { return read<float>(key, def); }
    void setFloat(const std::string& key, float value) override { values_[key] = value; }
    std::string getString(const std::string& key, const std::string& def = "") override {
        return read<std::string>(key, def);
    }
    void setString(const std::string& key, const std::string& value) override { values_[key] = value; }
    bool getBool(const std::string& key, bool def = false) override { return read<bool>(key, def); }
    void setBool(const std::string& key, bool value) override { values_[key] = value; }
    std::vector<int> getIntList(const std::string& key) override { return read<std::vector<int>>(key, {}); }
    void appendToIntList(const std::string& key, int value) override {
        // A missing key, or one holding another type, reads as an empty list, so the append then
        // stores a list of one element.
        std::vector<int> list = getIntList(key);
        list.push_back(value);
        values_[key] = std::move(list);
    }
    bool hasKey(const std::string& key) override { return values_.count(key) != 0; }
    void deleteKey(const std::string& key) override { values_.erase(key); }
    void deleteAll() override { values_.clear(); }
    // Memory has no half-done state to fear: the operations simply run in order.
    void commit(const PreferenceBatch& batch) override {
        for (const auto& op : batch.ops()) {
            switch (op.kind) {
                case PreferenceBatch::Kind::Set:
                    // The visit unpacks the operation's value so that the held type decides which
                    // alternative is stored.
                    std::visit([&](const auto& v) { values_[op.key] = v; }, op.value);
                    break;
                case PreferenceBatch::Kind::Append:
                    // An append must carry an int; std::get throws for anything else, leaving the
                    // earlier operations of the batch applied.
                    appendToIntList(op.key, std::get<int>(op.value));
                    break;
                case PreferenceBatch::Kind::Delete:
                    deleteKey(op.key);
                    break;
            }
        }
    }

    /// Tests inspect what game code stored.
    const std::map<std::string, Value>& values() const { return values_; }

  private:
    template <class T>
    T read(const std::string& key, T def) const {
        // find rather than operator[], so that reading an absent key does not create it and
        // hasKey() stays false.
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : def;
    }
    std::map<std::string, Value> values_;
};

}  // namespace ks
