#include "host/host_process.h"

#include "host/arguments.h"
#include "host/console.h"
#include "host/dll_search.h"
#include "host/host_window.h"
#include "host/run_key.h"
#include "host/title_bar_theme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMainWindow>
#include <QString>

#include <windows.h>

#include <objbase.h>

#include <memory>

namespace {

// Puts the title bar theme on again whenever Windows reports a change of colours or of the app mode.
class TitleBarFollower : public QAbstractNativeEventFilter {
public:
    explicit TitleBarFollower(QMainWindow& window)
        : window(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        const bool coloursChanged = msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
        const bool modeChanged = msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
                                 lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0;
        if (coloursChanged || modeChanged) {
            applyTitleBarTheme(reinterpret_cast<HWND>(window.winId()));
        }
        return false;
    }

private:
    QMainWindow& window;
};

} // namespace

HostProcess::HostProcess(int, char**) {
    // Before anything loads a DLL of its own choosing, Qt's plug-ins above all.
    restrictDllSearch();
    setUpConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Windows hands the program its arguments in UTF-16; the application takes them in UTF-8.
    words.push_back("thekovra_quillset");
    for (std::string& argument : commandLineArguments()) {
        words.push_back(std::move(argument));
    }
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
}

HostProcess::~HostProcess() {
    CoUninitialize();
}

HostHooks HostProcess::hooks() const {
    return HostHooks{
        .windowCreated =
            [](QMainWindow& window) {
                placeHostWindow(window);
                applyTitleBarTheme(reinterpret_cast<HWND>(window.winId()));
                // The filter lives as long as the application, which ends after the window.
                static std::unique_ptr<TitleBarFollower> follower;
                follower = std::make_unique<TitleBarFollower>(window);
                QCoreApplication::instance()->installNativeEventFilter(follower.get());
            },
        // Windows lets only the process in the foreground, which a start that the user just made is,
        // hand the foreground on: without this the first window would only flash in the task bar.
        .handingOver = [] { AllowSetForegroundWindow(ASFW_ANY); },
        // The Run key names this very program, so that an update or a move is followed the next time the
        // choice is applied.
        .startAtSignIn = [](bool on) -> std::optional<QString> {
            const std::optional<std::wstring> refusal =
                on ? writeRunValue(runCommand(thisProgramPath())) : removeRunValue();
            if (refusal) {
                return QString::fromStdWString(*refusal);
            }
            return std::nullopt;
        },
    };
}
