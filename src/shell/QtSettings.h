#pragma once
#include <QSettings>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Settings.h"

// The per-user settings: an INI file, $XDG_CONFIG_HOME/Tarvon/Fennick.ini (where
// QSettings("Tarvon", "Fennick") keeps it), ~/.config/Tarvon/Fennick.ini when XDG_CONFIG_HOME
// is unset or relative. Sections are INI groups. Strings are bytes (paths
// in the file system's encoding) and come back byte for byte. A settings file that is
// not a regular file of at most SETTINGS_FILE_MAX bytes (a FIFO, a device, a folder) is
// ignored: it is traced, the defaults apply, the values of this run stay in memory and
// nothing is written over it.
class QtSettings : public ISettingsStore {
public:
    static constexpr size_t SETTINGS_FILE_MAX = 1024 * 1024;
    QtSettings();
    explicit QtSettings(const QString& fileName);
    static QString DefaultFileName();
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
    std::mutex m_lock;  // guards m_pSettings' values
    std::unique_ptr<QSettings> m_pSettings;  // null: the file is ignored, m_Memory holds all
    MemorySettings m_Memory;
};

// The list of the most recently used program files, kept in the settings
// (section "Recent File List", keys "File1".."File4"), most recent first. It holds one entry
// per file: names of one file (links, hard links, "..") count as one (NamesSameFile), the
// most recent name stands for it.
class CRecentFileList {
public:
    static constexpr int MAX_FILES = 4;
    // Characters a menu entry shows of a path outside the current folder.
    static constexpr int MAX_DISPLAY_LENGTH = 30;
    explicit CRecentFileList(ISettingsStore& store) : m_store(store) {}
    // Reads the entries; a later entry naming the file of an earlier one is dropped.
    void Load();
    void Save();
    // `path` first; an entry naming the same file goes.
    void Add(const std::string& path);
    // Every entry naming the file of `path` goes.
    void Remove(const std::string& path);
    const std::vector<std::string>& Files() const { return m_files; }

private:
    ISettingsStore& m_store;
    std::vector<std::string> m_files;
};

// `path` shortened to at most `maxLength` characters: as it is when it fits; else its start
// (the first folder), "/..." and as many of its last folders as fit before the file name;
// the file name alone when not even "/first/.../name" fits.
QString AbbreviatePath(const QString& path, int maxLength);

// The texts of the recent-file menu's entries (without number and mnemonic): the file name
// alone for a file in `currentFolder`, otherwise the path abbreviated to
// CRecentFileList::MAX_DISPLAY_LENGTH. Entries that would read the same show more of their
// path, up to all of it.
std::vector<QString> RecentFileTexts(const std::vector<std::string>& files,
                                     const std::string& currentFolder);
