#include "shell/QtSettings.h"

#include <QFile>
#include <sys/stat.h>

#include <algorithm>

#include "platform/ProgramFolder.h"
#include "platform/SafeFile.h"
#include "platform/Trace.h"
#include "shell/QtText.h"

namespace {

QString Key(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

const char* const RECENT_SECTION = "Recent File List";

// A settings file QSettings may read: none yet (it is made at shut-down), or a regular file
// that the bounded reader reads whole. The file is looked at before anything opens it, so
// that a FIFO or a device is never opened.
bool IsUsableSettingsFile(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return true;  // no file: QSettings finds nothing there either
    if (!S_ISREG(st.st_mode))
        return false;
    std::vector<uint8_t> bytes;
    return ReadRegularFile(path, QtSettings::SETTINGS_FILE_MAX, bytes) == ReadResult::Read;
}

} // namespace

QString QtSettings::DefaultFileName()
{
    // Not QStandardPaths: it takes a relative XDG_CONFIG_HOME from the current folder.
    return QFile::decodeName(QByteArray::fromStdString(ConfigFolder())) + "/Tarvon/Fennick.ini";
}

QtSettings::QtSettings() : QtSettings(DefaultFileName()) {}

QtSettings::QtSettings(const QString& fileName)
{
    const std::string path = QFile::encodeName(fileName).toStdString();
    if (IsUsableSettingsFile(path)) {
        m_pSettings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
        return;
    }
    DebugTrace("Settings file %s ignored: not a regular file of at most %zu bytes. Defaults "
               "apply, nothing is written to it.\n",
               path.c_str(), SETTINGS_FILE_MAX);
}

int QtSettings::GetInt(const std::string& section, const std::string& key, int def)
{
    if (!m_pSettings)
        return m_Memory.GetInt(section, key, def);
    std::lock_guard<std::mutex> guard(m_lock);
    bool ok = false;
    const int value = m_pSettings->value(Key(section, key)).toString().trimmed().toInt(&ok);
    return ok ? value : def;
}

void QtSettings::SetInt(const std::string& section, const std::string& key, int value)
{
    if (!m_pSettings) {
        m_Memory.SetInt(section, key, value);
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSettings->setValue(Key(section, key), value);
}

std::string QtSettings::GetString(const std::string& section, const std::string& key,
                                  const std::string& def)
{
    if (!m_pSettings)
        return m_Memory.GetString(section, key, def);
    std::lock_guard<std::mutex> guard(m_lock);
    const QVariant v = m_pSettings->value(Key(section, key));
    if (!v.isValid())
        return def;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().toStdString();
    return v.toString().toStdString();
}

void QtSettings::SetString(const std::string& section, const std::string& key,
                           const std::string& value)
{
    if (!m_pSettings) {
        m_Memory.SetString(section, key, value);
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Text that is UTF-8 (every path of an ordinary system) is written as text, as always;
    // other bytes (a path whose name is no UTF-8) as a byte array, which keeps every byte.
    const QByteArray bytes = QByteArray::fromStdString(value);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        m_pSettings->setValue(Key(section, key), text);
    else
        m_pSettings->setValue(Key(section, key), bytes);
}

bool QtSettings::Contains(const std::string& section, const std::string& key)
{
    if (!m_pSettings)
        return m_Memory.Contains(section, key);
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pSettings->contains(Key(section, key));
}

void QtSettings::Sync()
{
    if (!m_pSettings)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSettings->sync();
}

void CRecentFileList::Load()
{
    m_files.clear();
    for (int i = 1; i <= MAX_FILES; ++i) {
        std::string path = m_store.GetString(RECENT_SECTION, "File" + std::to_string(i), "");
        const auto same = [&path](const std::string& f) { return NamesSameFile(f, path); };
        if (!path.empty() && std::none_of(m_files.begin(), m_files.end(), same))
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
    std::erase_if(m_files, [&path](const std::string& f) { return NamesSameFile(f, path); });
}

QString AbbreviatePath(const QString& path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    const QString name = path.mid(slash + 1);
    if (maxLength < name.size())
        return name;
    // The start that stays: the first folder ("/home"), nothing for a file in the root.
    const qsizetype start = slash <= 0 ? 0 : path.indexOf('/', 1);
    if (maxLength < start + 5 + name.size())
        return name;
    // The longest end ("/Hall/L/p.fnk") that fits after the start and "/...".
    qsizetype end = start;
    while (start + 4 + (path.size() - end) > maxLength)
        end = path.indexOf('/', end + 1);
    return path.left(start) + "/..." + path.mid(end);
}

std::vector<QString> RecentFileTexts(const std::vector<std::string>& files,
                                     const std::string& currentFolder)
{
    const size_t n = files.size();
    std::vector<QString> paths(n);
    std::vector<bool> nameOnly(n);
    std::vector<int> width(n, CRecentFileList::MAX_DISPLAY_LENGTH);
    for (size_t i = 0; i < n; ++i) {
        paths[i] = QPath(files[i]);
        const size_t slash = files[i].rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : files[i].substr(0, std::max<size_t>(slash, 1));
        nameOnly[i] = NamesSameFile(folder, currentFolder);
    }
    std::vector<QString> texts(n);
    for (;;) {
        for (size_t i = 0; i < n; ++i)
            texts[i] = nameOnly[i] ? FileNameText(files[i])
                                   : AbbreviatePath(paths[i], width[i]);
        // An entry that reads as another one shows more of its path, step by step; a name
        // in the current folder stays while another entry can still grow.
        std::vector<bool> twin(n);
        for (size_t i = 0; i < n; ++i)
            twin[i] = std::count(texts.begin(), texts.end(), texts[i]) > 1;
        bool longer = false;
        for (size_t i = 0; i < n; ++i)
            if (twin[i] && !nameOnly[i] && width[i] < paths[i].size()) {
                ++width[i];
                longer = true;
            }
        for (size_t i = 0; i < n && !longer; ++i)
            if (twin[i] && nameOnly[i]) {
                nameOnly[i] = false;
                longer = true;
            }
        if (!longer)
            return texts;
    }
}
