#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one family of failures thrown across co_await. Each carries the text that reaches the user (or the
// activity log) and a type name that the sync run uses when a failure has no text form of its own.
class Failure : public std::exception {
public:
    explicit Failure(QString message);

    [[nodiscard]] const QString& message() const noexcept { return text; }
    [[nodiscard]] virtual const char* typeName() const noexcept = 0;
    [[nodiscard]] const char* what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QByteArray utf8;
};

// No complete reply within the limit of the exchange.
class TimeoutFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "TimeoutFailure"; }
};

// A reply longer than the most that the caller takes, by its announced length or by the bytes that came;
// the client stopped reading it at that point.
class OversizeFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "OversizeFailure"; }
};

// No reply at all: refused, reset, TLS or name failure, malformed address. The text says in plain words what
// the network layer reported.
class NetworkFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "NetworkFailure"; }
};

// A reply whose HTTP status the caller does not accept.
class StatusFailure : public Failure {
public:
    StatusFailure(int status, QString message);
    [[nodiscard]] int status() const noexcept { return code; }
    [[nodiscard]] const char* typeName() const noexcept override { return "StatusFailure"; }

private:
    int code;
};

// A reply that the XML or JSON reader could not read; the text is the reader's description.
class ParseFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "ParseFailure"; }
};

// Data that was read but does not have the shape the system needs.
class FormatFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "FormatFailure"; }
};

// The Tally company that a run reads is no longer open in Tally.
class CompanyShut : public Failure {
public:
    explicit CompanyShut(QString company);
    [[nodiscard]] const QString& company() const noexcept { return name; }
    [[nodiscard]] const char* typeName() const noexcept override { return "CompanyShut"; }

private:
    QString name;
};

// An update download that failed or whose digest did not match.
class DownloadFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "DownloadFailure"; }
};

// The one failure of the service client. sessionEnded is set only when the session is gone, so that callers
// stop their work instead of reporting the same expiry once per record.
class ApiException : public Failure {
public:
    // The reply that a failure was read from: its HTTP status, and whether its body was a JSON envelope at
    // all.
    struct Reply {
        int httpStatus = 0;
        bool envelope = false;
    };

    explicit ApiException(QString message, bool sessionEnded = false);
    // A refusal read from a reply of the service; the session goes on.
    ApiException(QString message, Reply reply);
    [[nodiscard]] bool sessionEnded() const noexcept { return ended; }
    // Absent unless the failure is a refusal read from a reply: an ended or missing session, or a success
    // reply that lacks what the call needs, carries none.
    [[nodiscard]] const std::optional<Reply>& reply() const noexcept { return from; }
    // The service could not answer: a status of 500 or more, or a body that is no envelope. Whatever such a
    // reply says is no verdict on the request, which may go again; a refusal that the service words below
    // 500 is its answer.
    [[nodiscard]] bool unanswered() const noexcept {
        return from && (from->httpStatus >= 500 || !from->envelope);
    }
    [[nodiscard]] const char* typeName() const noexcept override { return "ApiException"; }

private:
    bool ended = false;
    std::optional<Reply> from{};
};

// The refusal of the service that the failure is; absent for any other failure, and for none.
[[nodiscard]] std::optional<ApiException> refusalOf(const std::exception_ptr& failure);

// The text of any failure: a Failure's own message, else the exception's description.
[[nodiscard]] QString failureText(const std::exception& failure);
