// SPDX-License-Identifier: MIT
#include "feedback/ui/FeedbackWindows.h"

#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

namespace qrv {

FeedbackWindows::FeedbackWindows(FeedbackFormParts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts))
{}

FeedbackWindows::~FeedbackWindows()
{
    delete m_form.data();
}

void FeedbackWindows::show(const FeedbackInitialContext& context)
{
    if (m_form && (m_form->state().hasUnsentInput() || m_form->state().context() == context)) {
        m_form->show();
        m_form->raise();
        m_form->activateWindow();
        return;
    }
    close();
    auto* form = new FeedbackForm(m_parts, context);
    connect(form, &FeedbackForm::closeRequested, form, &QWidget::close);
    m_form = form;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(ScreenFit::originCenteredOn(screen->availableGeometry(), form->size(), screen));
    form->show();
    form->raise();
    form->activateWindow();
}

void FeedbackWindows::close()
{
    if (FeedbackForm* form = m_form.data()) {
        m_form.clear();
        form->close(); // deletes itself
    }
}

} // namespace qrv

#include "moc_FeedbackWindows.cpp"
