/*
 * Stores the state before signalling, and signals only real changes, so a slot reads the new
 * value.
 */
#include "app/work_state.h"

void WorkState::setMessage(std::optional<QString> text) {
    if (text == shown) {
        return;
    }
    shown = std::move(text);
    Q_EMIT messageChanged();
}

void WorkState::set(Flag flag, bool on) {
    bool& value = flag == Flag::busy ? isBusy : isSyncing;
    if (value == on) {
        return;
    }
    value = on;
    if (flag == Flag::busy) {
        Q_EMIT busyChanged(on);
    } else {
        Q_EMIT syncingChanged(on);
    }
}

FlagHold::FlagHold(WorkState& state, WorkState::Flag flag)
    : state(state)
    , flag(flag) {
    state.set(flag, true);
}

FlagHold::~FlagHold() {
    release();
}

void FlagHold::release() {
    // A second release does nothing, so the destructor cannot clear a flag that another holder has
    // set since.
    if (held) {
        held = false;
        state.set(flag, false);
    }
}

void FlagHold::keepSet() {
    held = false;
}
