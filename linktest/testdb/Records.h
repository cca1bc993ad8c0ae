#pragma once
// The record routines through which a test keeps its results: one UniqueURL row per distinct URL
// (parsed parts, the facts of its answer, its result and the previous run's result), the host
// cache in HostIPTable, the skip rules in ExclusionTable and the page problems in MiscErrors; and
// the two routines a recheck runs on a page's old rows when its answer shows it changed
// (DoModified) or did not (DoNotModified).
//
// Guarantees:
//   - Every URL text goes through the URL store (UrlStore.h), which normalises the caller's text;
//     rows are found by Seek on their indexes, texts by bound selections followed by an exact
//     comparison. Host names compare without regard to case.
//   - Texts from servers never abort the run: DocumentType, LastModDate and WinSockMsg are cut to
//     80 characters, messages to 255, titles and reference texts to 253, paths and name anchors to
//     what the columns hold.
//   - Password is stored sealed (SealedSecrets.h) and read back readable; one stored readable by an
//     earlier version is read as it stands.
//   - ResultCode is stored right-aligned in five characters ("  200", " 2007"; empty: five blanks),
//     and the record keeps that padded form.
//   - UpdateUniqueURL edits its row in one transaction: a failure leaves the row as it was.
//   - Failures: one critical box, the database closed, false (nested routines report only once).
//
//   linktest::UniqueURLRecord r;
//   r.URL = "http://www.example.test/a.htm";
//   linktest::RetrieveUniqueURL(r);              // r.ResultType == 0: never seen
//   r.Service = "http://"; r.Host = "www.example.test"; r.Path = "/"; r.File = "a.htm";
//   linktest::InsertIntoUniqueURL(r);            // type 1, UniqueCount + 1
//   r.ResultCode = "200"; r.ResultType = 2; r.ResultMessage = "OK";
//   linktest::UpdateUniqueURL(r);                // stored as "  200"
#include <cstdint>
#include <functional>
#include <string>

namespace linktest {

struct UniqueURLRecord
{
    std::string URL;
    std::string Service; // "http://"; an empty one is stored as "????"
    std::string Host;
    std::string IP;
    std::string Port;
    std::string Path;
    std::string File;
    std::string Name;
    std::string DocumentType;
    std::int32_t DocumentSize = 0;
    bool NameAnchors = false;
    bool HomeSite = false;
    std::string UserID;
    std::string Password; // readable in memory, sealed in the table
    std::string LastModDate;
    std::string ResultCode;
    std::int16_t ResultType = 0; // 0: the URL has no row
    std::string ResultMessage;
    std::string SaveDate;
    std::string SaveCode;
    std::int16_t SaveType = 0;
    std::string SaveMessage;
    bool Retest = false;
};

struct HostIPRecord
{
    std::string HostName;
    std::string HostIP;
    std::string HostPort;    // "-" in a host's base row
    std::string HostSpecial; // "", "Head OK" or "No Head"
    std::string WinSockStat; // stored "0" when empty
    std::string WinSockMsg;
    bool NoResponse = false;
};

struct ExclusionEntry
{
    std::string ServiceHost;  // service + IP + ":" + port
    std::string ExclusionURL; // path prefix, stored in the URL store as it stands
    bool FromRobot = false;
};

bool RetrieveUniqueURL(UniqueURLRecord& record);
bool QuickCheckUniqueURL(std::string& url, std::int16_t& resultType);
bool InsertIntoUniqueURL(UniqueURLRecord& record);
bool UpdateUniqueURL(UniqueURLRecord& record);
bool DoModified(UniqueURLRecord& record);
bool DoNotModified(UniqueURLRecord& record);
bool InsertIntoMiscErr(std::string& pageURL, const std::string& pageTitle, const std::string& referenceType,
                       const std::string& referenceURL, const std::string& resultCode,
                       std::int16_t resultType, const std::string& resultMessage);
bool InsertIntoHostIP(HostIPRecord& record);
bool RetrieveFromHostIP(HostIPRecord& record, bool& found);
bool UpdateHostIP(HostIPRecord& record);
bool InsertIntoExclusion(ExclusionEntry& entry);

// A result code right-aligned in five characters (longer codes unchanged).
std::string PadResultCode(const std::string& code);

// How InsertIntoUniqueURL enters a record's credentials into the run's credentials list. The test
// set-up installs its SetupIDPasswordInfo here (false after its own report); until then credentials
// are accepted without a list.
using IDPasswordSetup = std::function<bool(const UniqueURLRecord&)>;
void setIDPasswordSetup(IDPasswordSetup setup);

} // namespace linktest
