#include "linktest/reports/ReportText.h"

#include "linktest/testdb/UrlStore.h"
#include "platform/dao/DaoError.h"
#include "platform/locale/Locale.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace linktest {

std::string HTMLEncode(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + value.size() / 8);
    for (char c : value) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsLiveLinkScheme(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

std::string LinkOrText(std::string_view url)
{
    const std::string shown = HTMLEncode(MaskURLCredentials(url));
    if (!IsLiveLinkScheme(url))
        return shown;
    return "<a href=\"" + shown + "\">" + shown + "</a>";
}

std::string MarkerValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '-':
            // "--" is what could end the comment; one of each pair is enough to break it.
            out += (i + 1 < value.size() && value[i + 1] == '-') ? "&#45;" : "-";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string DecodeMarkerValue(std::string_view value)
{
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}, {"&#10;", '\n'}, {"&#45;", '-'}};
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        bool decoded = false;
        if (value[i] == '&') {
            for (const auto& [entity, c] : entities) {
                if (value.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += value[i++];
    }
    return out;
}

std::string GeneralDateText(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return loc::formatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + " " +
           loc::formatTime(local.tm_hour, local.tm_min, local.tm_sec);
}

std::string RunTimeText(const std::string& stored)
{
    // The run's finish was once stored as "yyyy-MM-dd HH:mm:ss" while its start had the locale's form;
    // both are shown in the locale's form.
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    if (stored.size() != sizeof shape - 1)
        return stored;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const bool digit = stored[i] >= '0' && stored[i] <= '9';
        if (shape[i] == 'd' ? !digit : stored[i] != shape[i])
            return stored;
    }
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(stored.substr(at, n)); };
    const int month = num(5, 2), day = num(8, 2), hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return stored;
    return loc::formatDate(num(0, 4), month, day) + " " + loc::formatTime(hour, minute, second);
}

std::string NumberText(double value)
{
    return std::to_string(std::llround(value));
}

ReportFileError ReportFileError::fromErrno(int err)
{
    if (err == 0)
        err = EIO;
    return ReportFileError(err, std::strerror(err));
}

void ErrorParts(const std::exception& e, int& number, std::string& description)
{
    if (const auto* d = dynamic_cast<const dao::DaoError*>(&e)) {
        number = d->number;
        description = d->description;
    } else if (const auto* f = dynamic_cast<const ReportFileError*>(&e)) {
        number = f->number;
        description = f->description;
    } else {
        number = 0;
        description = e.what();
    }
}

std::string ErrorLine(const std::exception& e)
{
    int number = 0;
    std::string description;
    ErrorParts(e, number, description);
    return "Error: " + std::to_string(number) + " " + description;
}

ReportPage::~ReportPage()
{
    if (m_file)
        std::fclose(m_file);
}

void ReportPage::open(const std::string& path)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_path = path;
    errno = 0;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        throw ReportFileError::fromErrno(errno);
}

void ReportPage::writeLine(std::string_view line)
{
    if (!m_file)
        throw ReportFileError(EBADF, std::strerror(EBADF));
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fputs("\r\n", m_file) < 0)
        throw ReportFileError::fromErrno(errno);
}

void ReportPage::close()
{
    if (!m_file)
        return;
    errno = 0;
    std::FILE* f = m_file;
    m_file = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed)
        throw ReportFileError::fromErrno(flushed ? errno : err);
}

} // namespace linktest
