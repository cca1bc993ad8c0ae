#include "linktest/engine/HttpTransaction.h"

#include "linktest/testdb/ProgramValues.h"

#include <algorithm>

namespace linktest {

namespace {
constexpr int kRetryWaitSeconds = 5;
constexpr int kStepInterval = 20;
constexpr int kCountdownInterval = 1000;
constexpr int kSendInterval = 10;
} // namespace

HttpTransaction::HttpTransaction(ipport::TcpClient* tcp, TransactionHost* host, ParseFile* parseFile,
                                 HttpView* view, const Clock* clock)
    : m_tcp(tcp), m_host(host), m_parseFile(parseFile), m_view(view != nullptr ? view : &m_nullView),
      m_clock(clock != nullptr ? clock : &systemClock())
{
    m_tcp->setEventSink(this);
}

HttpTransaction::~HttpTransaction()
{
    m_tcp->setEventSink(nullptr);
}

void HttpTransaction::startRequest(const RequestInputs& inputs)
{
    m_inputs = inputs;
    m_requestState = RequestState::Start;
    m_active = true;
    program().timerMode = TimerMode::TransactionStep;
    StepRequestState();
}

void HttpTransaction::StepRequestState()
{
    if (!m_active) {
        return;
    }
    switch (m_requestState) {
    case RequestState::Start:
        stepStart();
        break;
    case RequestState::WaitConnect:
        stepWaitConnect();
        break;
    case RequestState::RetryWait:
        stepRetryWait();
        break;
    case RequestState::Send:
        stepSend();
        break;
    case RequestState::WaitAnswer:
        stepWaitAnswer();
        break;
    default:
        break;
    }
}

void HttpTransaction::show(const std::string& suffix)
{
    m_view->showOperation(m_inputs.Operation + suffix);
}

// An error event ends the request at the next tick, whatever the step was waiting for.
bool HttpTransaction::endedByError()
{
    if (m_lastErrorCode == 0)
        return false;
    m_host->disableTimer();
    finish();
    return true;
}

// One tick of a connection or answer wait; true while the wait goes on.
bool HttpTransaction::countdownRunning()
{
    --m_countdown;
    ShowTimerAndRetry();
    if (m_countdown <= 0)
        return false;
    m_host->enableTimer();
    return true;
}

// Whole seconds read from a whole-second clock: more than the deadline has passed only when the
// reading is past it, so the deadline is never cut short.
bool HttpTransaction::pastDeadline() const
{
    return m_clock->monotonicSeconds() - m_connectedAt > m_options.AnswerDeadline;
}

void HttpTransaction::endPastDeadline()
{
    m_host->disableTimer();
    m_tcp->setConnected(false);
    m_connected = false;
    m_parseFile->close();
    setLastError(kAnswerTooSlow,
                 "Answer not complete within " + std::to_string(m_options.AnswerDeadline) + " seconds");
}

void HttpTransaction::ShowTimerAndRetry()
{
    m_view->showTimer(m_countdown);
    m_view->showRetry(m_retryCount);
}

void HttpTransaction::rearm(int milliseconds)
{
    m_host->setTimerInterval(milliseconds);
    m_host->enableTimer();
}

void HttpTransaction::clearFlags()
{
    m_connected = false;
    m_disconnected = false;
    m_readyToSend = false;
    m_receiving = false;
}

void HttpTransaction::resetConnectionState()
{
    clearFlags();
    m_byteCount = 0;
    m_answerCut = false;
    clearLastError();
    m_parseFile->startWriting();
}

void HttpTransaction::finish()
{
    // The connection is closed whatever ended the transaction: a closed connection reports nothing more,
    // so no late event can disturb the engine's use of the timer.
    m_tcp->setConnected(false);
    m_active = false;
    m_requestState = RequestState::Idle;
    m_host->scheduleEngineStep(kStepInterval);
}

void HttpTransaction::connect()
{
    m_sendOffset = 0;
    m_connectedAt = m_clock->monotonicSeconds();
    try {
        m_tcp->setConnected(true);
    } catch (const ipport::Error& e) {
        m_host->disableTimer();
        setLastError(e.number(), e.description());
        finish();
    }
}

void HttpTransaction::stepStart()
{
    show(" - try to connect");
    try {
        if (!m_tcp->enabled()) {
            m_tcp->setEnabled(true);
        }
    } catch (const ipport::Error& e) {
        setLastError(e.number(), e.description());
        m_host->disableTimer();
        finish();
        return;
    }
    m_tcp->setConnected(false);
    m_newsCheck = false;
    m_request = BuildHTTPRequest(m_inputs, m_options, program().programTitle, program().programVersion);
    m_parseFile->startWriting(); // a failure shows when the answer is read

    m_byteCount = 0;
    m_retryCount = 0;
    m_countdown = m_options.WaitConnect;
    m_host->setTimerInterval(kCountdownInterval);
    clearFlags();
    m_answerCut = false;
    clearLastError();
    ShowTimerAndRetry();
    m_requestState = RequestState::WaitConnect;

    m_tcp->setRemoteHost(m_request.target.remoteHost());
    m_tcp->setRemotePort(m_request.target.Port);
    m_host->enableTimer();
    connect();
}

void HttpTransaction::beginRetryWait()
{
    m_host->setTimerInterval(kCountdownInterval);
    m_countdown = kRetryWaitSeconds;
    ShowTimerAndRetry();
    m_requestState = RequestState::RetryWait;
    m_host->enableTimer();
}

// A countdown has run out with the connection still there: close it, then retry or give up with `code`.
void HttpTransaction::expireOrRetry(int code, const char* text)
{
    m_tcp->setConnected(false);
    if (m_retryCount < m_options.Retries) {
        show(" - failed - retry in 5 seconds");
        beginRetryWait();
        return;
    }
    setLastError(code, text);
    m_parseFile->close();
    finish();
}

void HttpTransaction::stepWaitConnect()
{
    if (m_lastErrorCode == kRefused) {
        if (m_retryCount < m_options.Retries) {
            clearLastError();
            show(" - connection refused - retry in 5 seconds");
            beginRetryWait();
        } else {
            m_parseFile->close();
            finish();
        }
        return;
    }
    if (endedByError())
        return;
    if (m_connected) {
        show(" - waiting to send request");
        m_requestState = RequestState::Send;
        if (m_readyToSend) {
            m_host->setTimerInterval(kSendInterval);
        } else {
            m_host->setTimerInterval(kCountdownInterval);
            m_countdown = m_options.WaitConnect;
        }
        m_host->enableTimer();
        return;
    }
    if (countdownRunning())
        return;
    expireOrRetry(kCannotConnect, "Cannot connect to host");
}

void HttpTransaction::stepRetryWait()
{
    if (endedByError())
        return;
    if (countdownRunning())
        return;
    show(" - retry connect");
    ++m_retryCount;
    m_countdown = m_options.WaitConnect;
    m_host->setTimerInterval(kCountdownInterval);
    m_parseFile->startWriting();
    m_byteCount = 0;
    m_answerCut = false;
    clearFlags();
    ShowTimerAndRetry();
    m_requestState = RequestState::WaitConnect;
    m_host->enableTimer();
    m_tcp->setConnected(false);
    connect();
}

SendResult HttpTransaction::SendRequest()
{
    const std::string& text = m_request.text;
    while (m_sendOffset < text.size()) {
        try {
            m_tcp->send(std::string_view(text).substr(m_sendOffset));
            m_sendOffset = text.size();
        } catch (const ipport::Error& e) {
            if (e.number() != ipport::kWouldBlockError) {
                setLastError(e.number(), e.description());
                return SendResult::Failed;
            }
            const std::size_t taken = std::min(m_tcp->bytesSent(), text.size() - m_sendOffset);
            m_sendOffset += taken;
            if (taken == 0) {
                // The connection takes nothing now; the next ready-to-send event resumes.
                return SendResult::Blocked;
            }
        }
    }
    return SendResult::Sent;
}

void HttpTransaction::stepSend()
{
    if (endedByError())
        return;
    if (pastDeadline()) {
        endPastDeadline();
        finish();
        return;
    }
    if (m_readyToSend) {
        show(" - sending request");
        const std::size_t before = m_sendOffset;
        switch (SendRequest()) {
        case SendResult::Sent:
            show(" - wait response");
            m_requestState = RequestState::WaitAnswer;
            m_countdown = m_options.WaitResponse;
            m_host->setTimerInterval(kCountdownInterval);
            m_host->enableTimer();
            return;
        case SendResult::Failed:
            m_tcp->setConnected(false);
            m_parseFile->close();
            finish();
            return;
        case SendResult::Blocked:
            // Wait for the control to take more; the wait counts silence like the others.
            m_readyToSend = false;
            if (m_sendOffset != before) {
                m_countdown = m_options.WaitConnect;
            }
            m_host->setTimerInterval(kCountdownInterval);
            m_host->enableTimer();
            return;
        }
    }
    if (countdownRunning())
        return;
    expireOrRetry(kCannotConnect, "Cannot connect to host");
}

void HttpTransaction::stepWaitAnswer()
{
    if (endedByError())
        return;
    if (m_disconnected) {
        ShowTimerAndRetry();
        m_parseFile->close();
        finish();
        return;
    }
    if (pastDeadline()) {
        endPastDeadline();
        finish();
        return;
    }
    if (countdownRunning())
        return;
    expireOrRetry(kNoResponse, "No response from host");
}

void HttpTransaction::onError(int code, const std::string& text)
{
    if (!listening()) {
        return;
    }
    m_host->disableTimer();
    if (code != 0) {
        setLastError(code + ipport::kCallErrorOffset, text);
        m_connected = false;
    }
}

void HttpTransaction::onConnected(int code, const std::string& text)
{
    if (!listening()) {
        return;
    }
    m_host->disableTimer();
    m_connected = true;
    if (code != 0) {
        setLastError(code + ipport::kCallErrorOffset, text);
        m_connected = false;
    } else if (!m_readyToSend && !m_newsCheck) {
        show(" - connect, wait to send");
    }
    if (!m_readyToSend && !m_newsCheck) {
        rearm(kStepInterval);
    }
}

void HttpTransaction::onDisconnected(int code, const std::string& text)
{
    if (!listening()) {
        return;
    }
    m_host->disableTimer();
    if (code != 0) {
        setLastError(code + ipport::kCallErrorOffset, text);
    }
    m_disconnected = true;
    if (!m_newsCheck) {
        show(" - disconnecting");
        rearm(kStepInterval);
    }
}

void HttpTransaction::onReadyToSend()
{
    if (!listening() || m_readyToSend) {
        return;
    }
    m_readyToSend = true;
    if (!m_newsCheck) {
        m_host->disableTimer();
        rearm(kStepInterval);
    }
}

void HttpTransaction::onDataIn(const std::string& data)
{
    if (!listening()) {
        return;
    }
    m_host->disableTimer();
    m_countdown = m_options.WaitResponse;
    if (!m_receiving) {
        m_receiving = true;
        if (!m_newsCheck) {
            show(" - receiving data");
            m_view->showDocProc("Process Document: Bytes Received");
        }
    }
    const std::uint64_t written = m_parseFile->writtenBytes();
    const std::uint64_t cap =
        m_inputs.MaxAnswerBytes != 0 && m_inputs.MaxAnswerBytes < m_options.MaxAnswerBytes
            ? m_inputs.MaxAnswerBytes
            : m_options.MaxAnswerBytes;
    const std::uint64_t room = written < cap ? cap - written : 0;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
    const bool stored = m_parseFile->append(std::string_view(data).substr(0, take));
    if (m_inputs.Method == "GET") {
        m_byteCount += static_cast<std::uint32_t>(take);
        if (!m_newsCheck) {
            m_view->showBytesCount(std::to_string(m_byteCount));
        }
    }
    if (take < data.size() || !stored) {
        // The cap is reached (or the file takes no more): the answer ends here, as if the server had
        // closed. The read of a file that failed to take the answer reports that failure.
        m_answerCut = take < data.size();
        m_tcp->setConnected(false);
        m_connected = false;
        m_disconnected = true;
        if (!m_newsCheck) {
            rearm(kStepInterval);
        }
        return;
    }
    if (m_active && pastDeadline()) {
        // Steady data re-arms the silence wait each time; the answer as a whole has had its time.
        endPastDeadline();
        rearm(kStepInterval);
        return;
    }
    if (!m_newsCheck) {
        m_host->enableTimer();
    }
}

} // namespace linktest
