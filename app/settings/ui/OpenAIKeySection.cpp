// SPDX-License-Identifier: MIT
#include "settings/ui/OpenAIKeySection.h"

#include "core/Localizer.h"
#include "core/OpenAIKeyEntry.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextFieldChrome.h"
#include "widgets/TinyLoadingSpinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qrv {

namespace {

// Follows the field's focus into the frame's border.
class FocusFollower final : public QObject {
public:
    FocusFollower(QLineEdit* field, TextFieldChrome* chrome) : QObject(field), m_chrome(chrome)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_chrome->setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            m_chrome->setFocused(false);
        return false;
    }

private:
    TextFieldChrome* m_chrome;
};

} // namespace

OpenAIKeySection::OpenAIKeySection(OpenAIKeyEntry& entry, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_language(language)
{
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The key field: masked, never offered to input methods or completion.
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("qrv-openai-key-field"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                 | Qt::ImhNoAutoUppercase);
    m_field->setPlaceholderText(QStringLiteral("sk-..."));
    m_field->setToolTip(text("openai_key_help.title"));
    m_field->setAccessibleName(text("openai_api"));
    m_field->setText(entry.input());
    m_chrome = new TextFieldChrome(m_field, this);
    m_chrome->setMinimumHeight(28);
    new FocusFollower(m_field, m_chrome);
    layout->addWidget(m_chrome);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_delete = new QPushButton(text("delete_key"), this);
    m_delete->setObjectName(QStringLiteral("qrv-openai-key-delete"));
    m_delete->setToolTip(text("delete_key"));
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, Palette::red());
    m_delete->setPalette(destructive);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    m_help = new QPushButton(symbolIcon(QStringLiteral("questionmark.circle"), Palette::primary(this), 14),
                             text("help"), this);
    m_help->setObjectName(QStringLiteral("qrv-openai-key-help"));
    m_help->setToolTip(text("openai_key_help.title"));
    buttons->addWidget(m_help);
    m_save = new QPushButton(text("save"), this);
    m_save->setObjectName(QStringLiteral("qrv-openai-key-save"));
    m_save->setToolTip(text("save"));
    m_save->setAutoDefault(false);
    buttons->addWidget(m_save);
    m_spinner = new TinyLoadingSpinner(Palette::secondary(this), 14, 2, this);
    buttons->addWidget(m_spinner);
    layout->addLayout(buttons);

    m_problemRow = new QWidget(this);
    auto* problemLayout = new QHBoxLayout(m_problemRow);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->setSpacing(6);
    auto* problemIcon = new QLabel(m_problemRow);
    problemIcon->setPixmap(
        symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::red(), 12, devicePixelRatioF()));
    problemIcon->setFixedSize(12, 12);
    problemLayout->addWidget(problemIcon, 0, Qt::AlignTop);
    m_problemText = SettingsLabels::caption(QString(), Palette::red(), m_problemRow);
    m_problemText->setObjectName(QStringLiteral("qrv-openai-key-problem"));
    problemLayout->addWidget(m_problemText, 1);
    layout->addWidget(m_problemRow);
    m_storedRow = SettingsLabels::symbolCaption(QStringLiteral("lock.fill"), text("key_stored"), Palette::green(),
                                                this);
    m_storedRow->setObjectName(QStringLiteral("qrv-openai-key-stored"));
    layout->addWidget(m_storedRow);

    connect(m_field, &QLineEdit::textEdited, &entry, &OpenAIKeyEntry::setInput);
    // Return in the field does not save: only the button starts a check.
    connect(&entry, &OpenAIKeyEntry::inputReplaced, m_field, [this](const QString& input) {
        if (m_field->text() != input)
            m_field->setText(input);
    });
    connect(&entry, &OpenAIKeyEntry::focusWanted, m_field, [this](bool focus) {
        if (focus)
            QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
    });
    connect(&entry, &OpenAIKeyEntry::changed, this, &OpenAIKeySection::refresh);
    connect(m_save, &QPushButton::clicked, &entry, &OpenAIKeyEntry::save);
    connect(m_delete, &QPushButton::clicked, &entry, &OpenAIKeyEntry::deleteKey);
    connect(m_help, &QPushButton::clicked, this, &OpenAIKeySection::helpRequested);
    refresh();
}

QString OpenAIKeySection::statusText() const
{
    if (!m_problemRow->isHidden())
        return m_problemText->text();
    if (!m_storedRow->isHidden())
        return localizedString(QStringLiteral("key_stored"), m_language);
    return QString();
}

void OpenAIKeySection::refresh()
{
    if (m_field->text() != m_entry.input())
        m_field->setText(m_entry.input());
    const bool checking = m_entry.isChecking();
    m_delete->setVisible(m_entry.hasStoredKey());
    m_delete->setEnabled(!checking);
    m_save->setEnabled(m_entry.canSave());
    m_spinner->setVisible(checking);
    const OpenAIKeyEntry::Problem problem = m_entry.problem();
    m_problemRow->setVisible(problem != OpenAIKeyEntry::Problem::None);
    m_problemText->setText(m_entry.message(m_language));
    m_chrome->setError(problem != OpenAIKeyEntry::Problem::None);
    // A key that failed its check was not stored: the key stored before it
    // stays in the keyring, and the line goes on saying so.
    m_storedRow->setVisible(m_entry.isInputStored()
                            || (m_entry.hasStoredKey() && problem != OpenAIKeyEntry::Problem::None));
}

} // namespace qrv

#include "moc_OpenAIKeySection.cpp"
