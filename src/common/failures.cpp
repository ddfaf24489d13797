/*
 * Builds the failure types and reads them back out of caught exceptions, as text or as an
 * ApiException.
 */
#include "common/failures.h"

#include <utility>

// utf8 is made from text, since message has already been moved from.
Failure::Failure(QString message)
    : text(std::move(message))
    , utf8(text.toUtf8()) {}

StatusFailure::StatusFailure(int status, QString message)
    : Failure(std::move(message))
    , code(status) {}

// The base is initialised first, so company is still whole when the message is made.
CompanyShut::CompanyShut(QString company)
    : Failure(company + QStringLiteral(" is no longer open in Tally"))
    , name(std::move(company)) {}

ApiException::ApiException(QString message, bool sessionEnded)
    : Failure(std::move(message))
    , ended(sessionEnded) {}

ApiException::ApiException(QString message, Reply reply)
    : Failure(std::move(message))
    , from(reply) {}

QString failureText(const std::exception& failure) {
    if (const auto* known = dynamic_cast<const Failure*>(&failure)) {
        return known->message();
    }
    return QString::fromUtf8(failure.what());
}

std::optional<ApiException> refusalOf(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined, so it is answered here.
    if (!failure) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& refusal) {
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}
