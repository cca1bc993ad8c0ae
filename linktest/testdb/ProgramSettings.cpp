#include "linktest/testdb/ProgramSettings.h"

#include "linktest/testdb/ProgramValues.h"
#include "platform/files/ProgramFolders.h"

#include <QSettings>
#include <QString>

#include <limits>

namespace linktest {

ProgramSettings& programSettings()
{
    static ProgramSettings settings;
    return settings;
}

std::string ProgramSettingsPath()
{
    const std::string& app = program().appName;
    return files::userConfigFolder() + "/" + app + "/" + app + ".ini";
}

void LoadProgramSettings(const std::string& path)
{
    ProgramSettings& s = programSettings();
    s = ProgramSettings{};
    const QSettings ini(QString::fromStdString(path.empty() ? ProgramSettingsPath() : path),
                        QSettings::IniFormat);
    const QString server = ini.value("Network/NewsServer").toString().trimmed();
    if (!server.isEmpty())
        s.NewsServer = server.toStdString();
    bool ok = false;
    const qlonglong deadline = ini.value("Network/AnswerDeadline").toLongLong(&ok);
    if (ok && deadline >= 1 && deadline <= std::numeric_limits<int>::max())
        s.AnswerDeadline = static_cast<int>(deadline);
    const qulonglong cap = ini.value("Network/MaxAnswerBytes").toULongLong(&ok);
    if (ok && cap >= 1)
        s.MaxAnswerBytes = cap;
}

} // namespace linktest
