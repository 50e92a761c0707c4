#include "ui/LateAnswerReload.h"

#include "core/AppState.h"
#include "core/Async.h"

#include <QWidget>

namespace kivo {

LateAnswerReload::LateAnswerReload(QWidget *widget, AppState &state, std::function<void()> reload)
    : QObject(widget), m_widget(widget), m_state(state), m_reload(std::move(reload)),
      m_unreachableAtLoad(state.serverUnreachableCount())
{
    connect(&state.lateAnswerRevisionProvider, &ProviderBase::changed, this, &LateAnswerReload::lateAnswerCame);
}

void LateAnswerReload::loadStarted()
{
    ++m_loads;
    m_unreachableAtLoad = m_state.serverUnreachableCount();
}

void LateAnswerReload::lateAnswerCame()
{
    // A widget whose reads all found the server answering since its load
    // began shows no kept copy that the answer could replace.
    if (m_state.serverUnreachableCount() == m_unreachableAtLoad)
        return;
    // The sync revision moves right after this: its listeners reload first,
    // and the widget is not read twice for one answer.
    const quint64 loads = m_loads;
    deferCall(this, [this, loads] {
        if (m_loads == loads && m_widget->isVisible())
            m_reload();
    });
}

} // namespace kivo
