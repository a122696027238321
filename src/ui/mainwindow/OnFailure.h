// A scope guard for handlers that catch nothing: it runs its action when the scope is
// left by an exception, and the exception goes on to the default error report. Used
// where a failure half-way through a handler must still leave the window telling the
// truth (a repeat ended, the port shown closed).
//
// Any thread; the action runs on the thread that leaves the scope, during unwinding, so
// it must not raise.
#pragma once

#include <exception>
#include <utility>

template <class F>
class OnFailure {
public:
    explicit OnFailure(F onFailure) : FOnFailure(std::move(onFailure)), FUncaught(std::uncaught_exceptions()) {}
    ~OnFailure()
    {
        if (std::uncaught_exceptions() > FUncaught)
            FOnFailure();
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    F FOnFailure;
    int FUncaught;
};
