// The engine's request and evaluation steps (states 13 to 18).
#include "linktest/engine/AnswerEvaluation.h"

#include "linktest/engine/Engine.h"
#include "linktest/engine/LinkResolver.h"
#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/Base64.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"

#include <cstdlib>

namespace linktest {

namespace {

constexpr const char* kTooLongMessage = "URL is too long for this program to check";

} // namespace

bool headRefused(int code)
{
    return code == 400 || code == 403 || code == 404 || code == 405 || (code >= 500 && code <= 599) ||
           code == 2003;
}

void applyUnchangedPageTest(int& code, std::string& message, PageFacts& answer, PageFacts& stored)
{
    if (code == 200) {
        if (answer.mediaType != stored.mediaType || answer.length != stored.length ||
            answer.lastModified != stored.lastModified || stored.lastModified.empty()) {
            stored = answer;
        } else {
            code = 304;
            message = "Not Modified";
        }
    } else if (code == 304) {
        answer = stored;
    }
}

bool credentialFits(const IDPasswordEntry& entry, const UniqueURLRecord& listed)
{
    const bool host =
        !entry.Host.empty() && !listed.Host.empty() && AsciiEqualNoCase(entry.Host, listed.Host);
    const bool ip = !entry.IP.empty() && !listed.IP.empty() && entry.IP == listed.IP;
    if (!host && !ip) {
        return false;
    }
    if (!(entry.Port == listed.Port || (listed.Port.empty() && entry.Port == "80"))) {
        return false;
    }
    const std::string path = listed.Path + listed.File;
    if (path.size() < entry.Path.size() || path.compare(0, entry.Path.size(), entry.Path) != 0) {
        return false;
    }
    return !entry.UserID.empty();
}

std::string newLocationMessage(const std::string& reason, const std::string& location)
{
    return reason + " (New location: " + location + ")";
}

std::string cutAnswerMessage(const std::string& reason, std::uint64_t capBytes)
{
    constexpr std::uint64_t kKiB = 1024;
    std::string size;
    if (capBytes % (kKiB * kKiB) == 0) {
        size = std::to_string(capBytes / (kKiB * kKiB)) + " MiB";
    } else if (capBytes % kKiB == 0) {
        size = std::to_string(capBytes / kKiB) + " KiB";
    } else {
        size = std::to_string(capBytes) + " bytes";
    }
    return reason + " (answer cut off at " + size + ")";
}

// ---- starting requests ----

bool Engine::waitForServerLoad(const RequestInputs& in)
{
    std::int32_t pause = 0;
    if (!m_history.CheckServerLoad(m_http.options(), requestQuotaKey(in.IP, in.Host), pause)) {
        return false;
    }
    // The row stays queued; the queue goes on and meets it again later.
    m_state = EngineState::GetNextURL;
    if (pause != 0) {
        operation("Short pause to reduce server load");
        ScheduleEngineStep(pause);
    } else {
        ScheduleEngineStep(kStepInterval);
    }
    return true;
}

void Engine::fillRequestTarget(RequestInputs& in) const
{
    in.Service = m_working.Service;
    in.Host = m_working.Host;
    in.IP = m_working.IP.empty() ? m_host.HostIP : m_working.IP;
    in.Port = m_working.Port.empty() ? std::string("80") : m_working.Port;
    in.Path = TrimBlanksAndTabs(m_working.Path);
    in.File = TrimBlanksAndTabs(m_working.File);
    in.Name.clear();
    in.Referer = TrimBlanksAndTabs(m_entry.PageURL);
    in.Version = "1.0";
    // A page fetched for its name anchors must come whole, so its anchors can be collected.
    in.IfModifiedSince = m_nameAnchor ? std::string() : m_working.LastModDate;
    in.AuthorizationBasic = m_basic;
}

void Engine::startTransaction(const RequestInputs& in, EngineState evaluatingState)
{
    m_state = evaluatingState;
    m_http.startRequest(in);
}

void Engine::ProcessTestThisURL()
{
    operation("Testing the URL");
    if (m_host.HostSpecial == "No Head") {
        m_state = EngineState::DoGetForHead;
        ScheduleEngineStep(kStepInterval);
        return;
    }
    RequestInputs in;
    fillRequestTarget(in);
    if (waitForServerLoad(in)) {
        return;
    }
    if (m_nameAnchor || (m_working.HomeSite && m_working.DocumentType == "text/html")) {
        m_state = EngineState::DoAGet; // this request has been counted by the limit already
        ScheduleEngineStep(kStepInterval);
        return;
    }
    in.Method = "HEAD";
    in.Operation = "Get 'HEAD' of document";
    startTransaction(in, EngineState::CheckHeadResult);
}

void Engine::ProcessDoGetForHead()
{
    RequestInputs in;
    fillRequestTarget(in);
    in.Method = "GET";
    if (waitForServerLoad(in)) {
        return;
    }
    in.Operation = "'HEAD' not supported - trying 'GET'";
    startTransaction(in, EngineState::CheckGetForHeadResult);
}

void Engine::ProcessDoAGet()
{
    RequestInputs in;
    fillRequestTarget(in);
    in.Method = "GET";
    in.Operation = "Do 'GET' of document";
    startTransaction(in, EngineState::CheckGetResult);
}

// ---- reading the answer ----

bool Engine::queueRedirect(const std::string& location)
{
    LinkBase base{m_working.Service, m_working.Host, m_working.IP,
                  m_working.Port,    m_working.Path, m_working.File};
    std::string reference = location;
    std::string full;
    ResolveLink(reference, full, base);

    // A target the store cannot hold whole is queued cut to fit, and its row says why it is not
    // requested, so the quick check counts it as broken.
    std::string stored = full;
    long number = -1;
    bool cut = false;
    if (!UpdateLongURLTable(stored, number, &cut)) {
        return false;
    }
    if (cut) {
        UniqueURLRecord r;
        r.URL = stored;
        if (!RetrieveUniqueURL(r)) {
            return false;
        }
        if (r.ResultType == 0) {
            ParsedURL p;
            ParseURL(stored, p, true);
            r.Service = p.Service;
            r.Host = p.Host;
            r.IP = p.IP;
            r.Port = p.Port;
            r.Path = p.Path;
            r.File = p.File;
            r.Name = p.Name;
            r.ResultCode = "1023";
            r.ResultType = 4;
            r.ResultMessage = kTooLongMessage;
            if (!InsertIntoUniqueURL(r)) {
                return false;
            }
        }
    }
    SiteEntry e;
    e.PageURL = m_entry.FullRefURL;
    e.PageTitle = "Redirection of " + m_entry.FullRefURL;
    e.ReferenceType = "Redirect";
    e.ReferenceURL = location;
    e.FullRefURL = stored;
    e.FromBase = false;
    return NewSiteEntry(e);
}

int Engine::GetHTTPResult(HttpResult& result)
{
    result = HttpResult{};
    const int error = m_http.lastErrorCode();
    if (error == HttpTransaction::kNoResponse) {
        result.code = error;
        result.message = "No Response from host";
        return 1;
    }
    if (error != 0) {
        result.code = error;
        result.message = m_http.lastErrorText();
        return 1;
    }
    ResponseHeader header;
    if (!ReadResponseHeader(*m_parts.parseFile, m_http.inputs().Method, false, m_view, header)) {
        return 3;
    }
    result.code = std::atoi(header.code.c_str());
    result.message =
        m_http.answerCut() ? cutAnswerMessage(header.reason, m_http.options().MaxAnswerBytes) : header.reason;
    if (result.code != 301 && result.code != 302) {
        result.mediaType = header.mediaType;
        result.length = header.length;
        result.location = header.location;
        result.lastModified = header.lastModified;
        return 2;
    }
    if (TrimBlanksAndTabs(header.location).empty()) {
        result.code = 2008;
        result.message = "Invalid '301 or 302 Document Moved' response from server";
        return 2;
    }
    if (!queueRedirect(header.location)) {
        return 3;
    }
    result.mediaType = header.mediaType;
    result.length = header.length;
    result.location = header.location;
    result.lastModified = header.lastModified;
    return 2;
}

void Engine::unchangedPageTest(int& code, std::string& message, const HttpResult& result)
{
    PageFacts answer{result.mediaType, result.length, result.lastModified};
    PageFacts stored{m_working.DocumentType, static_cast<std::uint32_t>(m_working.DocumentSize),
                     m_working.LastModDate};
    applyUnchangedPageTest(code, message, answer, stored);
    m_working.DocumentType = stored.mediaType;
    m_working.DocumentSize = static_cast<std::int32_t>(stored.length);
    m_working.LastModDate = stored.lastModified;
}

void Engine::NextIDPassword()
{
    const auto& list = runLists().IDPWList;
    for (std::size_t i = m_credentialIndex; i < list.size(); ++i) {
        if (credentialFits(list[i], m_listed)) {
            BasicCredentials(list[i].UserID, list[i].Password, m_basic);
            m_credentialIndex = i + 1;
            m_credentialsLeft = true;
            return;
        }
    }
    m_credentialIndex = list.size();
    m_credentialsLeft = false;
    m_basic.clear();
}

bool Engine::storeTransactionError(int code, const std::string& message)
{
    // An answer too slow to finish says nothing of the host's other URLs, unlike a socket error or
    // silence: only this URL takes it.
    if (code != HttpTransaction::kAnswerTooSlow) {
        m_host.WinSockStat = std::to_string(code);
        m_host.WinSockMsg = message;
        if (!UpdateHostIP(m_host)) {
            return false;
        }
    }
    m_working.ResultCode = std::to_string(m_http.lastErrorCode());
    m_working.ResultType = 4;
    m_working.ResultMessage = m_http.lastErrorText();
    m_working.LastModDate.clear();
    return UpdateUniqueURL(m_working);
}

// ---- evaluating ----

void Engine::ProcessCheckHeadResult()
{
    operation(m_http.inputs().Operation + " - check result");
    HttpResult r;
    const int outcome = GetHTTPResult(r);
    m_parts.parseFile->close();
    if (outcome == 3) {
        m_state = EngineState::Aborted;
        return;
    }
    if (outcome == 1) {
        if (r.code == HttpTransaction::kNoResponse) {
            m_state = EngineState::DoGetForHead;
            return;
        }
        if (AskPauseOnWinsockError()) {
            return;
        }
        m_state =
            storeTransactionError(r.code, r.message) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    const int code = r.code;
    if (headRefused(code)) {
        m_state = EngineState::DoGetForHead;
        return;
    }
    if (code == 401 && m_credentialsLeft) {
        NextIDPassword();
        if (m_credentialsLeft) {
            m_state = EngineState::TestThisURL;
            return;
        }
    }
    if (code == 200 && r.mediaType == "??Unknown??") {
        m_state = EngineState::DoGetForHead;
        return;
    }
    if (code == 301 || code == 302) {
        m_working.ResultCode = std::to_string(code);
        m_working.ResultType = 6;
        m_working.ResultMessage = newLocationMessage(r.message, r.location);
        m_working.LastModDate.clear();
        m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    if (code != 200 && code != 304) {
        m_working.ResultCode = std::to_string(code);
        m_working.ResultType = 4;
        m_working.ResultMessage = r.message;
        m_working.LastModDate.clear();
        m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    if (m_host.HostSpecial.empty()) {
        m_host.HostSpecial = "Head OK";
        if (!UpdateHostIP(m_host)) {
            m_state = EngineState::Aborted;
            return;
        }
    }
    int finalCode = code;
    std::string message = r.message;
    unchangedPageTest(finalCode, message, r);
    if (m_working.HomeSite && r.mediaType == "text/html") {
        m_working.LastModDate.clear(); // the GET brings the whole page
        m_state = EngineState::DoAGet;
        return;
    }
    m_working.ResultCode = std::to_string(finalCode);
    m_working.ResultType = 2;
    m_working.ResultMessage = message;
    m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
}

void Engine::ProcessCheckGetForHeadResult()
{
    operation(m_http.inputs().Operation + " - check result");
    EvaluateGetResult(false);
}

void Engine::ProcessCheckGetResult()
{
    operation(m_http.inputs().Operation + " - check result");
    EvaluateGetResult(true);
}

void Engine::EvaluateGetResult(bool parse)
{
    HttpResult r;
    const int outcome = GetHTTPResult(r);
    ParseFile& parseFile = *m_parts.parseFile;
    if (outcome == 3) {
        parseFile.close();
        m_state = EngineState::Aborted;
        return;
    }
    if (outcome == 1) {
        parseFile.close();
        if (r.code == HttpTransaction::kNoResponse) {
            m_host.NoResponse = true;
        }
        if (r.code != HttpTransaction::kAnswerTooSlow) {
            m_host.HostSpecial.clear();
        }
        m_state =
            storeTransactionError(r.code, r.message) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    if (!parse && m_host.HostSpecial.empty()) {
        m_host.HostSpecial = "No Head";
        if (!UpdateHostIP(m_host)) {
            parseFile.close();
            m_state = EngineState::Aborted;
            return;
        }
    }
    const int code = r.code;
    if (code == 301 || code == 302) {
        parseFile.close();
        m_working.ResultCode = std::to_string(code);
        m_working.ResultType = 6;
        m_working.ResultMessage = newLocationMessage(r.message, r.location);
        m_working.LastModDate.clear();
        m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    if (code == 401 && m_credentialsLeft) {
        NextIDPassword();
        if (m_credentialsLeft) {
            parseFile.close();
            m_state = parse ? EngineState::DoAGet : EngineState::DoGetForHead;
            return;
        }
    }
    int finalCode = code;
    std::string message = r.message;
    EngineState next = EngineState::QuickCheckURL;
    if (code == 200 || code == 304) {
        unchangedPageTest(finalCode, message, r);
        m_working.ResultType = 2;
        const bool homePage = m_working.HomeSite && m_working.DocumentType == "text/html";
        if (homePage && finalCode == 200) {
            next = EngineState::ParseDocument;
        } else if (m_nameAnchor) {
            // Anchors are collected also from an unchanged page: a link may name one for the first time.
            next = EngineState::CollectNameAnchors;
        } else {
            next = EngineState::QuickCheckURL;
        }
    } else {
        m_working.ResultType = 4;
        m_working.LastModDate.clear();
    }
    m_working.ResultCode = std::to_string(finalCode);
    m_working.ResultMessage = message;
    bool ok = UpdateUniqueURL(m_working);
    if (ok) {
        ok = finalCode == 304 ? DoNotModified(m_working) : DoModified(m_working);
    }
    if (!ok) {
        next = EngineState::Aborted;
    }
    if (next != EngineState::ParseDocument && next != EngineState::CollectNameAnchors) {
        parseFile.close();
    }
    m_state = next;
}

} // namespace linktest
