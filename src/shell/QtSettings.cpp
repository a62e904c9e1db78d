#include "shell/QtSettings.h"

#include <algorithm>

namespace {

QString Key(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

const char* const RECENT_SECTION = "Recent File List";

} // namespace

QtSettings::QtSettings() : m_settings(QSettings::IniFormat, QSettings::UserScope, "Tarvon", "Fennick")
{
}

int QtSettings::GetInt(const std::string& section, const std::string& key, int def)
{
    std::lock_guard<std::mutex> guard(m_lock);
    bool ok = false;
    const int value = m_settings.value(Key(section, key)).toString().trimmed().toInt(&ok);
    return ok ? value : def;
}

void QtSettings::SetInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.setValue(Key(section, key), value);
}

std::string QtSettings::GetString(const std::string& section, const std::string& key,
                                  const std::string& def)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const QVariant v = m_settings.value(Key(section, key));
    return v.isValid() ? v.toString().toStdString() : def;
}

void QtSettings::SetString(const std::string& section, const std::string& key,
                           const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.setValue(Key(section, key), QString::fromStdString(value));
}

bool QtSettings::Contains(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_settings.contains(Key(section, key));
}

void QtSettings::Sync()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.sync();
}

void CRecentFileList::Load()
{
    m_files.clear();
    for (int i = 1; i <= MAX_FILES; ++i) {
        std::string path = m_store.GetString(RECENT_SECTION, "File" + std::to_string(i), "");
        if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
            m_files.push_back(path);
    }
}

void CRecentFileList::Save()
{
    for (int i = 1; i <= MAX_FILES; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        m_store.SetString(RECENT_SECTION, "File" + std::to_string(i),
                          k < m_files.size() ? m_files[k] : std::string());
    }
}

void CRecentFileList::Add(const std::string& path)
{
    Remove(path);
    m_files.insert(m_files.begin(), path);
    if (m_files.size() > MAX_FILES)
        m_files.resize(MAX_FILES);
}

void CRecentFileList::Remove(const std::string& path)
{
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
}
