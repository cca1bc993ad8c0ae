#pragma once
// The engine keeps texts as bytes of the locale's encoding; widgets hold QStrings. These two convert at the
// widget boundary, and only there.
//
//   edit->setText(searchtool::widgetText(item.m_strSearch));
//   item.m_strSearch = searchtool::textBytes(edit->text());
#include <QByteArray>
#include <QString>

#include <string>

namespace searchtool {

inline QString widgetText(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
}

inline std::string textBytes(const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace searchtool
