#include "common/curl_multi.h"

#include <QSocketNotifier>

#include <mutex>
#include <utility>

namespace {

// curl's global state is set up once, before the first handle, and kept for the life of the program.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A notifier may be dropped while it is delivering its own activation, so it goes once the loop is back.
void dropLater(QSocketNotifier* notifier) {
    if (notifier != nullptr) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}

} // namespace

CurlMulti::CurlMulti()
    : multi((initialiseCurlOnce(), curl_multi_init())) {
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &deliveries, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    for (const auto& [easy, each] : running) {
        curl_multi_remove_handle(multi, easy);
    }
    curl_multi_cleanup(multi);
}

void CurlMulti::start(CURL* easy, Done done) {
    running.insert_or_assign(easy, Running{nextSerial++, std::move(done)});
    curl_multi_add_handle(multi, easy);
    // The request goes out now, as far as the sockets take it, rather than on the loop's next turn: a caller
    // that starts it and goes on with other work has it on its way meanwhile.
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::stop(CURL* easy) {
    if (running.erase(easy) > 0) {
        curl_multi_remove_handle(multi, easy);
    }
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer& timer = static_cast<CurlMulti*>(self)->timer;
    if (timeoutMs < 0) {
        timer.stop();
    } else {
        timer.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    const auto found = watches.find(socket);
    if (found != watches.end()) {
        watches.erase(found);
    }
    if (what == CURL_POLL_REMOVE) {
        return;
    }
    Watch added{{nullptr, &dropLater}, {nullptr, &dropLater}};
    const auto notifier = [this, socket](QSocketNotifier::Type type, int events) {
        auto* made = new QSocketNotifier(static_cast<qintptr>(socket), type);
        QObject::connect(made, &QSocketNotifier::activated, &deliveries,
                         [this, socket, events] { act(socket, events); });
        return made;
    };
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) {
        added.read.reset(notifier(QSocketNotifier::Read, CURL_CSELECT_IN));
    }
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) {
        added.write.reset(notifier(QSocketNotifier::Write, CURL_CSELECT_OUT));
    }
    watches.emplace(socket, std::move(added));
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int stillRunning = 0;
    curl_multi_socket_action(multi, socket, events, &stillRunning);
    collectEnded();
}

// Ended transfers leave the multi at once, so that their connections are free for the next, and are told
// once the event loop is back.
void CurlMulti::collectEnded() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi, easy);
        const auto found = running.find(easy);
        if (found == running.end()) {
            continue;
        }
        QMetaObject::invokeMethod(
            &deliveries,
            [this, easy, serial = found->second.serial, result] { deliver(easy, serial, result); },
            Qt::QueuedConnection);
    }
}

void CurlMulti::deliver(CURL* easy, quint64 serial, CURLcode result) {
    const auto found = running.find(easy);
    if (found == running.end() || found->second.serial != serial) {
        return;
    }
    Done done = std::move(found->second.done);
    running.erase(found);
    done(result);
}
