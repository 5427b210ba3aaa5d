#pragma once

#include <exception>
#include <type_traits>
#include <utility>

// Qt does not carry C++ exceptions through its event and signal dispatch, so
// every handler of the windows runs inside this boundary: an exception stops
// here, its text is shown in the program's error box, and control returns to
// whatever dispatched the handler. A sweep loop that raises has thereby
// ended with ScanRunning still set and the caption "STOP": the halted state.
// BelvaneApplication::notify stays behind it as the last resort.

// Shows the exception's text in the error box (modal, one OK button).
void ReportHandlerError(std::exception_ptr error);

// Runs `handler` inside the boundary; returns whether it ended without error.
template <typename Handler> bool RunHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        ReportHandlerError(std::current_exception());
        return false;
    }
}

// Calls the handler with the arguments it takes: all of them or none.
template <typename Handler, typename... Arguments>
void CallWithArgumentsTaken(Handler& handler, Arguments&&... arguments) {
    if constexpr (std::is_invocable_v<Handler&, Arguments...>) {
        handler(std::forward<Arguments>(arguments)...);
    } else {
        handler();
    }
}

// The same for a handler given to connect(): the result takes the signal's
// arguments and passes them on when the handler takes them.
template <typename Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... arguments) mutable {
        RunHandler([&] {
            CallWithArgumentsTaken(handler, std::forward<decltype(arguments)>(arguments)...);
        });
    };
}
