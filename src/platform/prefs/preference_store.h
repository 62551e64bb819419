#pragma once
// The persistent key-value preference store. Once a set returns, the value survives a kill of the process;
// a value that cannot be read back (tampered, corrupted) reads as the default.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ks {

/// Several writes that reach the store together or not at all: a payment (coins with the flag that says it
/// was paid, a ticket with the prize it bought) is one batch, so a kill can never keep one half of it.
/// Operations apply in the order they were added; an append adds to the list as the earlier operations of
/// the batch left it.
class PreferenceBatch {
  public:
    using Value = std::variant<int, int64_t, float, std::string, bool>;
    enum class Kind { Set, Append, Delete };
    struct Op {
        Kind kind;
        std::string key;
        Value value;  // Append: the int added; Delete: unused
    };

    PreferenceBatch& setInt(const std::string& key, int value) { return add(Kind::Set, key, value); }
    PreferenceBatch& setInt64(const std::string& key, int64_t value) { return add(Kind::Set, key, value); }
    PreferenceBatch& setFloat(const std::string& key, float value) { return add(Kind::Set, key, value); }
    PreferenceBatch& setString(const std::string& key, const std::string& value) {
        return add(Kind::Set, key, value);
    }
    PreferenceBatch& setBool(const std::string& key, bool value) { return add(Kind::Set, key, value); }
    PreferenceBatch& appendToIntList(const std::string& key, int value) {
        return add(Kind::Append, key, value);
    }
    PreferenceBatch& deleteKey(const std::string& key) { return add(Kind::Delete, key, 0); }

    const std::vector<Op>& ops() const { return ops_; }
    bool empty() const { return ops_.empty(); }

  private:
    PreferenceBatch& add(Kind kind, const std::string& key, Value value) {
        ops_.push_back(Op{kind, key, std::move(value)});
        return *this;
    }
    std::vector<Op> ops_;
};

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    virtual int getInt(const std::string& key, int def = 0) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    /// A 64-bit value (times past 2038); a value stored as a 32-bit int reads as that int.
    virtual int64_t getInt64(const std::string& key, int64_t def = 0) = 0;
    virtual void setInt64(const std::string& key, int64_t value) = 0;
    virtual float getFloat(const std::string& key, float def = 0) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual std::string getString(const std::string& key, const std::string& def = "") = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual bool getBool(const std::string& key, bool def = false) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual std::vector<int> getIntList(const std::string& key) = 0;
    virtual void appendToIntList(const std::string& key, int value) = 0;
    virtual bool hasKey(const std::string& key) = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    /// Every operation of the batch in one transaction: once commit returns, all of them survive a kill of
    /// the process, and no kill leaves only some of them stored.
    virtual void commit(const PreferenceBatch& batch) = 0;
};

/// The store the game uses (opened on the data folder at start-up; tests install their own).
PreferenceStore& preferences();
void setPreferences(std::unique_ptr<PreferenceStore> store);

}  // namespace ks
