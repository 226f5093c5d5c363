// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackInitialContext.h"
#include "feedback/ui/FeedbackForm.h"

#include <QObject>
#include <QPointer>

namespace qrv {

// Owns the one feedback window of the app. Asking for the form while one is
// open brings the open one forward when it holds unsent input or was opened
// for the same report, so nothing the user typed is lost; an untouched form
// (or one showing its result) is replaced by a new one for the new report.
// Main thread only.
class FeedbackWindows final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackWindows)
public:
    explicit FeedbackWindows(FeedbackFormParts parts, QObject* parent = nullptr);
    ~FeedbackWindows() override;

    void show(const FeedbackInitialContext& context);
    // Closes the open window, if any; its input is lost.
    void close();

    FeedbackForm* openForm() const { return m_form; }

private:
    FeedbackFormParts m_parts;
    QPointer<FeedbackForm> m_form;
};

} // namespace qrv
