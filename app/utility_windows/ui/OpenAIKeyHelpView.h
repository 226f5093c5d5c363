// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QUrl>
#include <QWidget>

class QPushButton;

namespace qrv {

// How to get an OpenAI API key and where the app keeps it (the desktop
// keyring), with links to the sign-up page and the key page of the OpenAI
// platform, and Close (the default action), which asks the host to close the
// window (closeRequested).
class OpenAIKeyHelpView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIKeyHelpView)
public:
    static inline const QUrl kSignupUrl{QStringLiteral("https://platform.openai.com/signup")};
    static inline const QUrl kApiKeysUrl{QStringLiteral("https://platform.openai.com/api-keys")};

    explicit OpenAIKeyHelpView(InterfaceLanguage language, QWidget* parent = nullptr);

    QPushButton* closeButton() const { return m_close; }

signals:
    void closeRequested();

private:
    QPushButton* m_close = nullptr;
};

} // namespace qrv
