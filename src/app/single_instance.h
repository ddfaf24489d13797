#pragma once

#include "app/file_lock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// One window per user: the first start claims the window and listens on a local socket of a name of the
// user's own; a later start asks it, over that socket, to come to the front, and ends.
//
// Who is first is settled by a lock file (FileLock), never by the socket's name, which a killed first start
// leaves behind on POSIX and which Windows lets several servers share. The system drops the lock with the
// process that held it, so the next start after a crash claims the window and clears the old name.
class SingleInstance {
public:
    enum class Start {
        // This process has the window.
        first,
        // The process that has the window was asked to show it, and answered.
        handedOver,
        // Another process holds the window but did not answer in time.
        unanswered,
    };

    static constexpr std::chrono::milliseconds defaultPatience{std::chrono::seconds(10)};

    // The lock file and the socket live in the folder, which is the user's own.
    explicit SingleInstance(QString folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The socket's name for a folder: a file in the folder itself on POSIX, so that no other user can take
    // the name, and a pipe named after that path on Windows.
    [[nodiscard]] static QString serverName(const QString& folder);

    // Claims the window, or hands it over to the process that has it. While that process is starting, or
    // ending, it is asked again until the patience runs out. handingOver runs just before a later start
    // asks the first to come forward (on Windows it lets that process take the foreground).
    [[nodiscard]] Start claim(const std::function<void()>& handingOver = {},
                              std::chrono::milliseconds patience = defaultPatience);

    // What the first start does when a later one asks it to come forward; runs on the event loop.
    void setShowRequested(std::function<void()> show) { showRequested = std::move(show); }

private:
    void listen();
    void answerPending();
    [[nodiscard]] bool askToShow(const std::function<void()>& handingOver, std::chrono::milliseconds limit);

    QString lockPath;
    QString name;
    std::optional<FileLock> held;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> showRequested;
};
