#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The answer of a voucher handler for one voucher.
enum class ScreenOutcome {
    done,    // proposed (or its removal was); not copied one-way
    failed,  // held back; the handler told the run why through its note function
    skipped, // a rule of the handler leaves it alone: neither proposed, copied nor counted
    other,   // not this handler's voucher: the next handler is asked, then the one-way road
};

// "done", "failed", "skipped" or "other".
[[nodiscard]] QString screenOutcomeText(ScreenOutcome outcome);

// For one company and one kind of voucher: which vouchers Tally held before staging began, and which
// were proposed. The run fills it once; the handlers read it and record what the service accepted.
struct ScreenMemory {
    // The highest MASTERID seen when the memory was first filled.
    std::optional<qint64> cutoff;
    // Voucher GUID to the service account id the proposal was built on; only the presence of a key matters.
    QMap<QString, qint64> sent;
    // Every MASTERID Tally held at the first fill; absent until then.
    std::optional<QSet<qint64>> old;

    // Whether the voucher is older than staging: in old when that is present, otherwise unless it lies
    // past the cutoff. An empty memory counts every voucher as old.
    [[nodiscard]] bool isOld(qint64 masterId) const;

    // Whether the first fill has been done.
    [[nodiscard]] bool filled() const { return old.has_value(); }
    // The first fill at the end of a completed run: cutoff becomes the highest MASTERID read unless it is
    // already set, and old every MASTERID read.
    void fill(qint64 highestMasterId, const QSet<qint64>& masterIdsRead);

    // The stored form: {"cutoff": integer or null, "old": array or null, "sent": {guid: integer}}, in that
    // order; old is written in ascending order so that the same memory is always stored the same way.
    [[nodiscard]] QString stored() const;
    // A memory read back from its stored form. Missing or null members read as absent (sent as empty).
    // Throws FormatFailure when the text is not a JSON object of that shape.
    [[nodiscard]] static ScreenMemory fromStored(const QString& text);

    bool operator==(const ScreenMemory&) const = default;
};

// What a handler made of a voucher before anything that changes data went out: its outcome, or a proposal
// to send and the step that finishes the voucher with the service's answer. The voucher pass sends the
// proposals of several vouchers at once and settles them in the order of the vouchers.
struct StagedOffer {
    ScreenOutcome outcome = ScreenOutcome::other;
    // When present, outcome is not yet known: it is what settle answers.
    std::optional<Json> proposal{};
    // Told null when the service took the proposal, else why it did not; records an accepted proposal in
    // the handler's memory and tells the run. Throws what ends the run.
    std::function<ScreenOutcome(std::exception_ptr)> settle{};
};

// What the voucher pass offers each voucher to, in the run's order, until one answers other than other.
class VoucherHandler {
public:
    VoucherHandler() = default;
    virtual ~VoucherHandler() = default;
    VoucherHandler(const VoucherHandler&) = delete;
    VoucherHandler& operator=(const VoucherHandler&) = delete;

    // The memory of this handler's kind; the run fills it when it is not yet filled.
    [[nodiscard]] virtual ScreenMemory& memory() = 0;
    // Proposes the voucher when it is this handler's. Fails only with an ApiException whose sessionEnded is
    // set, or with failures that are not ApiException; every other service failure becomes failed.
    [[nodiscard]] virtual Task<ScreenOutcome> handle(TallyVoucher voucher) = 0;
    // handle up to the proposal it would send, without sending it. A handler that sends nothing of its own
    // answers with the whole of handle.
    [[nodiscard]] virtual Task<StagedOffer> stage(TallyVoucher voucher) {
        co_return StagedOffer{.outcome = co_await handle(std::move(voucher))};
    }
    // Told of each voucher that will be offered, in their order and before their turn: starts, without
    // waiting, what handling it will ask of the service, so that the answers are on their way while the
    // vouchers before it go out. What handle then answers is the same as without it.
    virtual void readAhead(const TallyVoucher& voucher) { static_cast<void>(voucher); }
};
