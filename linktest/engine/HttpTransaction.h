#pragma once
// One HTTP/1.0 request of the link test as a step machine: connect (to the server or the proxy), wait
// for the connection, send, collect the answer into the parse file until the server closes, with the
// test's time-outs and retries. It never blocks: each tick of the main window's timer `tmrMisc` runs one
// step (StepRequestState) and the TCP control's events wake it between ticks.
//
// Guarantees:
//   - It ends exactly once per startRequest(), by TransactionHost::scheduleEngineStep(20). Then either
//     lastErrorCode() is 0 and the whole answer (status line, header, body) is in the parse file, or it
//     says what went wrong: 25062 refused, 2001 "Cannot connect to host", 2002 "No response from host",
//     an event's socket code + 15001, or a call's error number.
//   - Waits count whole seconds of silence. A slow but steady answer is cut off only when it has taken
//     longer than HttpOptions::AnswerDeadline since its connection began: it then ends with 2009.
//   - At most Retries + 1 connection attempts; every attempt sends the whole request again.
//   - An answer is cut at HttpOptions::MaxAnswerBytes: the connection is closed, the answer counts as
//     complete and answerCut() says so, so a server that never stops sending cannot hang the run.
//   - Events that arrive while no transaction (and no news check) runs are ignored, so they never touch
//     the engine's timer.
//   - A parse file that could not be written makes the next read of it fail (reported there).
//
//   linktest::HttpTransaction http(&tcp, &window, &parseFile, &view);
//   http.setOptions(options);
//   engineState = EngineState::CheckHeadResult;  // the step that evaluates the answer
//   http.startRequest(inputs);                   // TimerMode TransactionStep; ticks call StepRequestState()
//   ...                                          // later window.scheduleEngineStep(20) is called:
//   if (http.lastErrorCode() == 0) { /* read the answer with ReadResponseHeader */ }
#include "linktest/engine/Clock.h"
#include "linktest/engine/HttpOptions.h"
#include "linktest/engine/HttpRequest.h"
#include "linktest/engine/HttpView.h"
#include "linktest/engine/ParseFile.h"
#include "platform/ipport/TcpClient.h"

#include <cstdint>
#include <string>

namespace linktest {

enum class SendResult { Sent, Blocked, Failed };

// The next step of the transaction; Idle while no transaction runs.
enum class RequestState : std::uint16_t {
    Idle = 0,
    Start = 1,
    WaitConnect = 2, // one tick a second until the connection is made
    RetryWait = 3,   // the five seconds before a retry
    Send = 4,
    WaitAnswer = 5, // one tick a second of silence; data sets the countdown back
};

class HttpTransaction : public ipport::TcpEvents
{
public:
    static constexpr int kCannotConnect = 2001;
    static constexpr int kNoResponse = 2002;
    static constexpr int kAnswerTooSlow = 2009;
    static constexpr int kRefused = 25062;
    static constexpr int kHostUnreachable = 25066;

    // None of the pointers is owned; view may be null, clock null for the system's. Installs itself as
    // the control's event sink.
    HttpTransaction(ipport::TcpClient* tcp, TransactionHost* host, ParseFile* parseFile,
                    HttpView* view = nullptr, const Clock* clock = nullptr);
    ~HttpTransaction() override;
    HttpTransaction(const HttpTransaction&) = delete;
    HttpTransaction& operator=(const HttpTransaction&) = delete;

    // The run's request settings; stored normalized (no wait below 1 second, no negative retries).
    void setOptions(const HttpOptions& options) { m_options = options.normalized(); }
    const HttpOptions& options() const { return m_options; }

    // Starts a transaction: takes the request inputs, sets `RequestState` Start and `TimerMode`
    // TransactionStep and runs the first step.
    void startRequest(const RequestInputs& inputs);
    // One step, by `RequestState`; does nothing while no transaction runs.
    void StepRequestState();

    // What the transaction left.
    int lastErrorCode() const { return m_lastErrorCode; }
    const std::string& lastErrorText() const { return m_lastErrorText; }
    void setLastError(int code, const std::string& text)
    {
        m_lastErrorCode = code;
        m_lastErrorText = text;
    }
    void clearLastError() { setLastError(0, {}); }
    bool answerCut() const { return m_answerCut; }
    std::uint32_t byteCount() const { return m_byteCount; }
    const RequestInputs& inputs() const { return m_inputs; }
    const HttpRequest& request() const { return m_request; }

    // The step machine's state, for the window and tests.
    bool active() const { return m_active; }
    RequestState requestState() const { return m_requestState; }
    int countdown() const { return m_countdown; }
    int retryCount() const { return m_retryCount; }
    bool connectedFlag() const { return m_connected; }
    bool disconnectedFlag() const { return m_disconnected; }
    bool readyToSendFlag() const { return m_readyToSend; }
    bool receivingFlag() const { return m_receiving; }

    // The news check shares the control, these events and the parse file while no test runs. With the
    // flag set the handlers still record errors and flags and append data, but leave the control screen
    // and the timer alone (the error, connect, disconnect and data handlers only disable it).
    void setNewsCheck(bool on) { m_newsCheck = on; }
    bool newsCheck() const { return m_newsCheck; }
    // Clears the socket flags, the byte count and the last error and empties the parse file: what a
    // new connection of the news check needs.
    void resetConnectionState();

    // ipport::TcpEvents
    void onConnected(int code, const std::string& text) override;
    void onReadyToSend() override;
    void onDataIn(const std::string& data) override;
    void onDisconnected(int code, const std::string& text) override;
    void onError(int code, const std::string& text) override;

private:
    bool listening() const { return m_active || m_newsCheck; }
    void stepStart();
    void stepWaitConnect();
    void stepRetryWait();
    void stepSend();
    void stepWaitAnswer();
    void connect();
    void beginRetryWait();
    void expireOrRetry(int code, const char* text);
    void finish();
    SendResult SendRequest();
    void ShowTimerAndRetry();
    bool endedByError();
    bool countdownRunning();
    bool pastDeadline() const;
    void endPastDeadline();
    void show(const std::string& suffix);
    void rearm(int milliseconds);
    void clearFlags();

    ipport::TcpClient* m_tcp;
    TransactionHost* m_host;
    ParseFile* m_parseFile;
    HttpView m_nullView;
    HttpView* m_view;
    const Clock* m_clock;

    HttpOptions m_options;
    RequestInputs m_inputs;
    HttpRequest m_request;
    std::size_t m_sendOffset = 0;

    bool m_active = false;
    RequestState m_requestState = RequestState::Idle;
    int m_countdown = 0;
    int m_retryCount = 0;
    std::int64_t m_connectedAt = 0; // monotonic second this attempt's connection began
    std::uint32_t m_byteCount = 0;
    bool m_connected = false;
    bool m_disconnected = false;
    bool m_readyToSend = false;
    bool m_receiving = false;
    bool m_newsCheck = false;
    bool m_answerCut = false;
    int m_lastErrorCode = 0;
    std::string m_lastErrorText;
};

} // namespace linktest
