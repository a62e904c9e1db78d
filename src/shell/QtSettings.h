#pragma once
#include <QSettings>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Settings.h"

// The per-user settings: QSettings("Tarvon", "Fennick"), an INI file under
// $XDG_CONFIG_HOME/Tarvon/. Sections are INI groups.
class QtSettings : public ISettingsStore {
public:
    QtSettings();
    int GetInt(const std::string& section, const std::string& key, int def) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def) override;
    void SetString(const std::string& section, const std::string& key,
                   const std::string& value) override;
    bool Contains(const std::string& section, const std::string& key) override;
    // Writes pending changes to the file.
    void Sync();

private:
    std::mutex m_lock;  // guards m_settings
    QSettings m_settings;
};

// The list of the most recently used program files, kept in the settings
// (section "Recent File List", keys "File1".."File4"), most recent first.
class CRecentFileList {
public:
    static constexpr int MAX_FILES = 4;
    explicit CRecentFileList(ISettingsStore& store) : m_store(store) {}
    void Load();
    void Save();
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Files() const { return m_files; }

private:
    ISettingsStore& m_store;
    std::vector<std::string> m_files;
};
