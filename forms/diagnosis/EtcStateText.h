#pragma once
// How the throttle-module forms word the module's state and error words: each form
// keeps its own rows (their texts differ), read the same way.

#include <climits>
#include <cstddef>

#include <QString>

constexpr int kAnyError = INT_MIN;

struct EtcStateRow {
    int stateLo, stateHi; // the states the row stands for
    int error;            // kAnyError: every error
    const char* text;     // "%1" takes the error code
};

// The text of the first row whose state and error match; "" when none does.
template <size_t N>
QString etcStateText(const EtcStateRow (&rows)[N], int state, int error)
{
    for (const EtcStateRow& r : rows)
        if (state >= r.stateLo && state <= r.stateHi && (r.error == kAnyError || r.error == error)) {
            const QString text = QString::fromUtf8(r.text);
            return text.contains(QLatin1String("%1")) ? text.arg(error) : text;
        }
    return QString();
}
