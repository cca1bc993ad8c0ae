#pragma once
// Prepares the test database and the run's in-memory lists (RunLists.h) for the three kinds of run,
// and finishes a completed run:
//   - NewTestSetup(host, true): a new test. The six working tables are dropped and built again (the
//     settings in INITable stay), then everything is built from the settings: the start URLs queued,
//     the home sites, the credentials, the skip rules, the proxy entry and the no-proxy hosts.
//   - ReTestSetup(host), then NewTestSetup(host, false): a recheck. The host cache and the stored
//     rules are built again, every URL's last result is saved beside it and the URL marked as not yet
//     tested; the set-up then runs as for a new test and also takes the credentials kept in UniqueURL.
//   - InterruptedTestSetup(host): an incomplete test opened again. Nothing in the database changes;
//     the lists are rebuilt from the loaded settings and the stored rows, with no DNS lookup.
//   - FinalCleanUp(): at the end of a completed run, deletes what the run did not reach.
//
// Guarantees:
//   - Host names are resolved synchronously through the main window's DNS control: the step timer
//     is stopped and the set-up yields to the event loop until the control's one event for the
//     lookup has arrived (the control's own deadline ends every wait).
//   - The recheck reset and the final clean-up each run in one transaction: a failure leaves the
//     earlier state. The rest of a set-up is not rolled back; a later new test or recheck starts
//     again from the settings.
//   - Every set-up clears the state bound to the connection (ConnectionCaches.h) and installs
//     SetupIDPasswordInfo as the record routines' credentials hook.
//   - Host names compare ignoring case; where a skip rule's host has no address (behind the proxy,
//     or an unresolved skip host) the lower-case host name stands in its key.
//   - Credentials (IDPWList, ProxyBasic) are never shown or logged; URLs in boxes are masked.
//   - Failures: one critical box (titled with the program title), the database closed, the normal
//     pointer back, false. A failing database routine has shown its own box.
//
//   class Window : public linktest::SetupHost { ... };   // DNS control, tmrMisc, labels, pointer
//   if (!linktest::NewTestSetup(window, true)) return;   // the box has been shown
//   ...                                                  // the engine runs until the queue is empty
//   if (!linktest::FinalCleanUp()) abort();
#include "linktest/testdb/Records.h"
#include "platform/dao/Recordset.h"
#include "platform/ipinfo/IPInfo.h"

#include <string>

namespace linktest {

// What the set-up needs of the main window. The window implements it; tests answer the DNS control
// from yieldToEvents and record the texts.
class SetupHost
{
public:
    virtual ~SetupHost() = default;

    // The DNS control (`ctlIPInfo1`).
    virtual ipinfo::DnsLookup& dnsControl() = 0;
    // Where the DNS control reports outside the set-up's own lookups (the main window's handlers);
    // the set-up gives the control back to it after each lookup.
    virtual ipinfo::DnsEvents* dnsEventSink() { return nullptr; }
    // Stops `tmrMisc`, so that no engine step runs during a lookup.
    virtual void stopStepTimer() {}
    // Hands control to the event loop until at least one event has been handled (the default needs a
    // QCoreApplication; the lookup's completion and its deadline are both events).
    virtual void yieldToEvents();
    // Handles the pending events once, without waiting.
    virtual void yieldOnce();
    virtual void showOperation(const std::string& text) { (void)text; } // lblOperation
    virtual void showActive(const std::string& text) { (void)text; }    // pnlActive
    virtual void showBusyPointer() {}                                   // normal: restoreDefaultPointer()
    // The present date and time as the run times store it (the locale's short date and time).
    virtual std::string nowText();
};

// The run kinds. Each needs an open test database: NewTestSetup and ReTestSetup with no table
// recordset in use outside the run recordsets (they close those before dropping tables);
// InterruptedTestSetup with the settings GetINIDBData loaded when the test was opened.
bool NewTestSetup(SetupHost& host, bool newTest);
bool InterruptedTestSetup(SetupHost& host);
bool ReTestSetup(SetupHost& host);
bool FinalCleanUp();

// Their steps, for the engine and the tests.
bool ClearOutTables(SetupHost& host);
bool ResetTablesForRetest(SetupHost& host);
// Adds the host's base row to HostIPTable (port "-") unless there is one; an existing row keeps its IP.
bool EnsureHostIPEntry(const std::string& hostName, const std::string& ip);
// Appends an IDPWList entry with these two; the caller fills the other four fields.
bool SetupIDandPW(const std::string& userID, const std::string& password);
// Stores the record's credentials in IDPWList for its host (ignoring case) or address, port (empty
// reads "80") and path: the first matching entry takes them, else one is appended. Nothing happens
// while IDPWList is empty.
bool SetupIDPasswordInfo(const UniqueURLRecord& record);
// Adds the credentials of every UniqueURL row with a user ID.
bool GetIDPWFromUniqueTable();
// Walks ExclusionTable: call with an empty ServiceHost first, then with the entry it gave; an empty
// ServiceHost on the way out means there is no further row (the cursor is then closed).
bool ReloadExclusionsToMem(dao::Recordset& cursor, ExclusionEntry& entry);

// The skip-rule and robots.txt key of a host: service + (IP, else the host in lower case) + ":" + (port,
// else "80").
std::string ServiceHostKey(const std::string& service, const std::string& ip, const std::string& host,
                           const std::string& port);

// One synchronous lookup during the set-up. code: 0 found (address holds it), else the program's
// numbering (26002/26003 host not found, 26005 no DNS record, a call's own error number); text: the
// text the lookup failure box shows.
struct SetupLookupResult
{
    int code = -1;
    std::string text;
    std::string address;
};
SetupLookupResult LookupHostForSetup(SetupHost& host, const std::string& name);

} // namespace linktest
