#pragma once
// How text and paths cross between the core and Qt. Paths are bytes in the file system's
// encoding; every text the core hands to the user interface is UTF-8 (the core converts a
// name it puts into a text from Latin-1). Names shown on their own are single bytes, Latin-1.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

inline QString QPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string PathOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A text from the core, up to its first NUL as the platform's boxes show it.
inline QString UiText(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}
