#pragma once
// How text and paths cross between the core and Qt. Paths are bytes in the file system's
// encoding; every text the core hands to the user interface is UTF-8 (the core converts a
// name it puts into a text from Latin-1). Names shown on their own are single bytes, Latin-1.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>
#include <string>

#include "platform/ProgramFolder.h"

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

// The file name of a path, as the user interface shows it.
inline QString FileNameText(const std::string& path) { return QPath(FileNameOfPath(path)); }

// The file URL of a path made absolute, its bytes percent-encoded (also those that are no
// UTF-8).
inline QUrl FileUrl(const std::string& path)
{
    return QUrl::fromEncoded("file://" +
                             QByteArray::fromStdString(AbsolutePath(path)).toPercentEncoding("/"));
}

// A text shown as it is in a window title: Qt takes "[*]" there for the place of its
// modified mark, and shows "[*][*]" as "[*]".
inline QString TitleText(QString text)
{
    return text.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

// A text shown as it is in a menu item: '&' would underline the next character.
inline QString MenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
