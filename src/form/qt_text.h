// Cell text (UTF-16) to and from the widgets' QString, unit for unit.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace velmora {

inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

inline std::u16string FromQString(const QString& text)
{
    return text.toStdU16String();
}

} // namespace velmora
