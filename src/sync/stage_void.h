#pragma once

#include "api/kovra_json.h"
#include "sync/screen_sync.h"
#include "sync/staging_proposal.h"
#include "tally/tally_models.h"

#include <QString>

// The proposal of the removal of the service's entry for a voucher that Tally now marks cancelled or
// optional: the proposal start with "action": "void", the reason ("Cancelled" wins when the voucher is
// both) and the approver's summary "Void <label> of <date> (<reason>)". It settles done once the service
// took it, and skipped, silently, when the service answers that it holds no entry for the voucher
// ("NOLINK:"); any other refusal is told as refusalOutcome tells it.
[[nodiscard]] StagedOffer voidOffer(Json proposal, const TallyVoucher& voucher, QString label, StagerTap tap);
