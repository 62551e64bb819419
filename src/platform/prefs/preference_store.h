#pragma once
// The persistent key-value preference store. Once a set returns, the value survives a kill of the process;
// a value that cannot be read back (tampered, corrupted) reads as the default.
#include <memory>
#include <string>
#include <vector>

namespace ks {

class PreferenceStore {
  public:
    virtual ~PreferenceStore() = default;
    virtual int getInt(const std::string& key, int def = 0) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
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
};

/// The store the game uses (opened on the data folder at start-up; tests install their own).
PreferenceStore& preferences();
void setPreferences(std::unique_ptr<PreferenceStore> store);

}  // namespace ks
