// Cell text (UTF-16) to and from the widgets' QString, unit for unit.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>
#include <string_view>

namespace velmora {

inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// An interface text of a data table in the installed language; the Korean text is the key.
inline QString UiText(const char* context, std::u16string_view source)
{
    if (source.empty())
        return {};
    return QCoreApplication::translate(context, ToQString(source).toUtf8().constData());
}

inline std::u16string FromQString(const QString& text)
{
    return text.toStdU16String();
}

} // namespace velmora
