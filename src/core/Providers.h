#pragma once

#include <QObject>
#include <utility>

namespace kivo {

// The change signal shared by every provider of the application state.
class ProviderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// A simple state provider: one value any reader may replace; watchers connect
// to changed(), which fires only when the value really changes.
template<typename T>
class StateProvider : public ProviderBase {
public:
    explicit StateProvider(T initial = T{}) : m_value(std::move(initial)) {}
    const T &get() const { return m_value; }
    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

// A revision counter: writers bump it, screens watch it and reload.
class RevisionProvider : public StateProvider<int> {
public:
    using StateProvider<int>::StateProvider;
    void bump() { set(get() + 1); }
};

} // namespace kivo
