/*
 * Keeps settings in a map from a (section, key) pair to text, with integers stored as their
 * decimal text. Each accessor holds the one mutex for its whole call, so threads can share a
 * single store.
 */
#include "platform/Settings.h"

#include <cstdlib>

int MemorySettings::GetInt(const std::string& section, const std::string& key, int def)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_values.find({section, key});
    // std::atoi gives 0 for text that starts with no number, not `def`: "abc" reads as 0, and
    // "12x" reads as 12.
    return it == m_values.end() ? def : std::atoi(it->second.c_str());
}

void MemorySettings::SetInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Writes the same entry that SetString writes, so GetString then returns "42" for 42.
    m_values[{section, key}] = std::to_string(value);
}

std::string MemorySettings::GetString(const std::string& section, const std::string& key,
                                      const std::string& def)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_values.find({section, key});
    return it == m_values.end() ? def : it->second;
}

void MemorySettings::SetString(const std::string& section, const std::string& key,
                               const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_values[{section, key}] = value;
}

bool MemorySettings::Contains(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An entry set to "" still counts as present.
    return m_values.count({section, key}) != 0;
}
