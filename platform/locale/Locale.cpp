#include "platform/locale/Locale.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <optional>

namespace loc {
namespace {

std::optional<QLocale>& pinned()
{
    static std::optional<QLocale> locale;
    return locale;
}

QLocale current()
{
    return pinned() ? *pinned() : QLocale::system();
}

std::string utf8(const QString& s)
{
    QString t = s;
    t.replace(QChar(0x202F), QChar(' '));
    t.replace(QChar(0x00A0), QChar(' '));
    return t.toStdString();
}

// The locale's own time format with the parts we do not parse (zone, milliseconds) removed, in its own
// letters, for formatting.
QString cleanedQtTimeFormat()
{
    QString f = current().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        QChar c = f[i];
        if (c == '\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && (c == 't' || c == 'z')) {
            // Drop the letter run and the separator in front of it.
            while (i + 1 < f.size() && f[i + 1] == c)
                ++i;
            while (!out.isEmpty() && (out.back() == ' ' || out.back() == '.' || out.back() == ',' ||
                                      out.back() == QChar(0x202F) || out.back() == QChar(0x00A0)))
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out;
}

// The short date format with a two-digit year widened to four digits: a date written out and read back
// must keep its century.
QString widenedShortDateFormat()
{
    QString f = current().dateFormat(QLocale::ShortFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == '\'') {
            quoted = !quoted;
            out += f[i];
            continue;
        }
        if (!quoted && f[i] == 'y') {
            qsizetype run = 1;
            while (i + run < f.size() && f[i + run] == 'y')
                ++run;
            out += run == 2 ? QString("yyyy") : QString(run, 'y');
            i += run - 1;
            continue;
        }
        out += f[i];
    }
    return out;
}

} // namespace

void setLocale(const std::string& name)
{
    if (name.empty())
        pinned().reset();
    else
        pinned() = QLocale(QString::fromStdString(name));
}

std::string shortDatePicture()
{
    return utf8(widenedShortDateFormat());
}

std::string timePicture()
{
    const QString f = cleanedQtTimeFormat();
    bool hasAmPm = false;
    bool quoted = false;
    for (QChar c : f) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'A' || c == 'a'))
            hasAmPm = true;
    }
    QString out;
    quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        QChar c = f[i];
        if (c == '\'') {
            quoted = !quoted;
            out += c;
        } else if (!quoted && (c == 'A' || c == 'a')) {
            // "AP"/"ap" is the two-letter marker, "A"/"a" the one-letter one.
            if (i + 1 < f.size() && (f[i + 1] == 'P' || f[i + 1] == 'p')) {
                ++i;
                out += "tt";
            } else {
                out += "t";
            }
        } else if (!quoted && c == 'h' && !hasAmPm) {
            out += 'H';
        } else {
            out += c;
        }
    }
    return utf8(out);
}

std::string amDesignator()
{
    return utf8(current().amText());
}

std::string pmDesignator()
{
    return utf8(current().pmText());
}

std::string monthName(int month, bool abbreviated)
{
    if (month < 1 || month > 12)
        return {};
    return utf8(current().toString(QDate(1996, month, 1), abbreviated ? "MMM" : "MMMM"));
}

std::string dayName(int dayOfWeek, bool abbreviated)
{
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return utf8(current().toString(QDate(1996, 1, dayOfWeek), abbreviated ? "ddd" : "dddd"));
}

std::string formatDate(int year, int month, int day)
{
    return utf8(current().toString(QDate(year, month, day), widenedShortDateFormat()));
}

std::string formatTime(int hour, int minute, int second)
{
    return utf8(current().toString(QTime(hour, minute, second), cleanedQtTimeFormat()));
}

std::string formatDateTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return formatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + " " +
           formatTime(local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace loc
