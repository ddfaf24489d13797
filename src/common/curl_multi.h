#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

// Drives libcurl's multi interface from the Qt event loop, on the thread that owns it: curl names the
// sockets it waits on, which get notifiers, and the time it next needs to act, which gets a timer. Nothing
// blocks and no thread is started. Each transfer's end is delivered from the event loop afterwards, never
// from inside curl, so that whoever is told may start or stop transfers, or destroy this.
class CurlMulti {
public:
    // Called with curl's result of the whole transfer.
    using Done = std::function<void(CURLcode)>;

    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // Starts the transfer of a fully set up easy handle, which the caller keeps until it is told of the end
    // or stops it. Connections are kept for the next transfer to the same place, unless the handle asks
    // for a connection of its own.
    void start(CURL* easy, Done done);
    // Takes a transfer off before its end: its connection is closed and it is never told of an end.
    void stop(CURL* easy);

private:
    // The notifiers of one socket curl waits on.
    struct Watch {
        std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)> read;
        std::unique_ptr<QSocketNotifier, void (*)(QSocketNotifier*)> write;
    };
    struct Running {
        quint64 serial;
        Done done;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void collectEnded();
    void deliver(CURL* easy, quint64 serial, CURLcode result);

    CURLM* multi;
    QTimer timer;
    // Deliveries queued on the event loop are dropped with it when this goes.
    QObject deliveries;
    std::map<curl_socket_t, Watch> watches;
    std::map<CURL*, Running> running;
    quint64 nextSerial = 0;
};
