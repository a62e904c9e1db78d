/*
 * Declares the settings interface, which reads and writes integers and text by section and key,
 * and an implementation that keeps them only in memory, so nothing outlasts the object.
 */
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>

// Persisted per-user settings by section and key.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // `def` comes back when no value is stored for that section and key.
    virtual int GetInt(const std::string& section, const std::string& key, int def) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& def) = 0;
    virtual void SetString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
    // Lets a caller tell a stored value that equals the default from no value at all.
    virtual bool Contains(const std::string& section, const std::string& key) = 0;
};

// Settings kept in memory (tests, and a store that could not be opened).
class MemorySettings : public ISettingsStore {
public:
    int GetInt(const std::string& section, const std::string& key, int def) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def) override;
    void SetString(const std::string& section, const std::string& key,
                   const std::string& value) override;
    bool Contains(const std::string& section, const std::string& key) override;

private:
    using Key = std::pair<std::string, std::string>;
    std::mutex m_lock;  // guards m_values
    // One text per pair, ordered by section and then key. Int and string accessors share it, so a
    // key written by one can be read by the other.
    std::map<Key, std::string> m_values;
};
