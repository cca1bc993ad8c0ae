#pragma once
// The settings of the current test: one program-wide record in memory, and the store that moves it
// to and from the test database's INITable (key/value rows; nothing goes to the registry or a file).
//
// Text forms in INITable: Booleans "True"/"False" (read true exactly when the text is "true" in any
// letter case); integers as plain decimal text (empty reads 0; MaxPerMin reads 12 when its text is
// no number); texts as they are; a list as a count key plus one key per entry, the entry prefix and
// its index from 0 ("TestCount" = "2", "URLTest0", "URLTest1"); entries beyond the count are never
// read, and a save over a longer stored list deletes the surplus entry keys.
//
// Guarantees:
//   - PutINIDBData saves the whole set in one transaction: a failure half-way leaves the stored set
//     as it was (the box is shown, the database closed).
//   - Passwords (ProxyPassword; the password field of the URLTest and URLIDPW entries, "URL,ID,pw")
//     are sealed (SealedSecrets.h) just before they are written and opened just after they are
//     read: the single-item routines and their boxes only ever see the sealed form. A password
//     stored readable by an earlier version is read and sealed at the next save; one that cannot be
//     opened reads empty and the user is told once per load.
//   - Values that would hang a run are clamped when read: WaitConnect and WaitResponse below 1 read
//     1, Retries below 0 reads 0, MaxPerMin below 1 reads 1 unless NoSpeedLimit is on.
//   - The single-item routines follow the test database convention: their box, the INITable
//     recordset and the database closed, false.
//
//   linktest::SetConfigDefaults();
//   linktest::testSettings().URLTest = {"http://www.example.test/,,"};
//   linktest::PutINIDBData();                  // on the database CreateDataBase left open
//   linktest::GetINIDBData();                  // before OpenAllTables
//   std::string started;
//   linktest::RetrieveFromINI("RunStarted", started);   // needs the INITable run recordset
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linktest {

struct TestSettings
{
    // Member names are the INITable keys, in the order the store reads and writes them.
    std::string TestName;
    std::string RunStarted;
    std::string RunFinished;
    std::int16_t Minutes = 0;
    std::int16_t Hours = 0;
    // Report filters: no can't-check messages for these schemes.
    bool FTP = false, File = false, Gopher = false, Mail = false, News = false, NNTP = false,
         Prospero = false, Javascript = false, HTTPS = false, Telnet = false, WAIS = false;
    bool Warn = false;
    bool DoCGI = false;
    bool SelectAbsolute = false;
    bool SelectRelative = false;
    bool EmptyValues = false;
    bool Skipped = false; // kept by SetConfigDefaults; False after start-up
    bool HTMLReport = true;
    bool PrintedReport = false;
    bool SortPage = true;
    bool SortProblem = false;
    bool SortError = false;
    bool SeparateReport = true;
    bool TogetherReport = false;
    std::string ReportDir; // default: the writable program folder + "/Reports"
    bool ReportMulti = true;
    bool StartPages = false;
    bool HomeSite = false;
    std::int16_t Retries = 2;
    std::int16_t WaitConnect = 30;
    std::int16_t WaitResponse = 30;
    bool IgnoreRobotstxt = false;
    bool NoEMail = false;
    std::string EMail; // stored empty while NoEMail is on
    bool NoSpeedLimit = true;
    std::int16_t MaxPerMin = 12;
    std::vector<std::string> URLTest; // count key TestCount; "URL,ID,Base64(password)"
    std::vector<std::string> URLSkip; // count key SkipCount
    std::vector<std::string> URLIDPW; // count key IDPWCount; as URLTest
    bool UseProxy = false;
    std::string ProxyServer;            // kept by SetConfigDefaults
    std::string ProxyUserID;            // kept by SetConfigDefaults
    std::string ProxyPassword;          // kept by SetConfigDefaults; readable in memory, sealed in INITable
    std::vector<std::string> DontProxy; // count key DontProxyCount

    // Not a key: whether the run uses the proxy; set by every load and save to UseProxy.
    bool proxyInUse = false;
};

TestSettings& testSettings();

// Defaults of a new test; also sets program().databaseFolder and program().reportFolder from
// program().writableFolder. TestName, Skipped and the proxy server, ID and password are left alone.
void SetConfigDefaults();

// Single items, on the INITable run recordset (open through OpenAllTables, or inside
// GetINIDBData/PutINIDBData). A missing key reads as the empty text and is no failure; a missing key
// given to UpdateINI is inserted; a missing key given to DeleteFromINI changes nothing.
bool RetrieveFromINI(const std::string& key, std::string& value);
bool InsertIntoINI(const std::string& key, const std::string& value);
bool UpdateINI(const std::string& key, const std::string& value);
bool DeleteFromINI(const std::string& key);
bool PutINIBoolean(const std::string& key, bool flag);
// On failure the flag is left unchanged.
bool GetINIBoolean(const std::string& key, bool& flag);

// Loads every setting from the open test database; false after its box (partly loaded then).
bool GetINIDBData();
// Saves every setting into the open test database in one transaction; false after its box.
bool PutINIDBData();

// True when a list entry will fit its 255-character value once stored (a password field sealed):
// the options dialog asks this before it accepts an entry, so a save never fails on its length.
bool SettingsEntryFits(std::string_view entry, bool holdsPassword);

} // namespace linktest
