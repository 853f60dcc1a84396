#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace vellumora::testing {

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct ScriptedAnswer
{
    ScriptedAnswer(int status_ = 200, QByteArray body_ = {}, QByteArray contentType_ = "application/json",
                   QList<std::pair<QByteArray, QByteArray>> headers_ = {})
          : status(status_), body(std::move(body_)), contentType(std::move(contentType_)), headers(std::move(headers_))
    {}
    // Reads the request and never answers.
    static ScriptedAnswer hanging()
    {
        ScriptedAnswer answer;
        answer.hang = true;
        return answer;
    }

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers; // beyond Content-Type and Content-Length
    bool hang = false;
};

// A plain HTTP/1.1 server on 127.0.0.1 for the UI layer's requests: records each request and
// gives every one the same scripted answer, one request per connection; over TLS when given
// a server configuration. Runs on the thread that owns it.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedHttpServer(const std::optional<QSslConfiguration> &tls = std::nullopt);

    QString baseUrl() const;
    void setAnswer(ScriptedAnswer answer) { m_answer = std::move(answer); }
    // Answers each request by what it asked, in place of the one scripted answer.
    void setResponder(std::function<ScriptedAnswer(const RecordedRequest &)> responder) { m_responder = std::move(responder); }
    const QList<RecordedRequest> &requests() const { return m_requests; }

    // An address on which nothing listens: connections are refused at once.
    static QString deadBaseUrl();

private:
    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    ScriptedAnswer m_answer;
    std::function<ScriptedAnswer(const RecordedRequest &)> m_responder;
    QList<RecordedRequest> m_requests;
};

} // namespace vellumora::testing
