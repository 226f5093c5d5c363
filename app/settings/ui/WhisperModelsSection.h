// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/ModelCompatibility.h"
#include "capture/WhisperModel.h"
#include "core/InterfaceLanguage.h"
#include "widgets/Confirmation.h"

#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qrv {

class AppSettings;
class HoverHighlightButton;
class LocalWhisperService;
class WhisperModelStore;

// The app's installer of on-device Whisper models: one row per model (tiny,
// base, small, medium, turbo, large-v3) with the selection mark, how well it
// suits this machine, its approximate download size, a download / cancel /
// delete button and the progress of its download; below them the size of the
// installed models and the speech service's trouble, worded in the interface
// language. A machine that cannot run local models sees only a note.
//
// A model the model server said it does not have (here, in the setup or in
// a question to the server, during this run) is marked so in place of its
// download button: downloading it again cannot bring it.
//
// Choosing a model this machine is rated "not recommended" for asks first.
// Everything it shows comes from the store, the service and the settings,
// which persist every change themselves.
class WhisperModelsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhisperModelsSection)

public:
    struct Parts {
        AppSettings& settings;
        WhisperModelStore& store;
        LocalWhisperService& service;
        HardwareProfile profile;
        PresentConfirmation confirm;
    };

    // The models in the order of the list, with their names and sizes.
    struct ModelInfo {
        WhisperModel model;
        const char* displayName;
        qint64 approximateBytes;
    };
    static const std::array<ModelInfo, 6>& models();

    WhisperModelsSection(Parts parts, InterfaceLanguage language, QWidget* parent = nullptr);

    // The chosen model; a stored id that names no model counts as base.
    WhisperModel currentSelection() const;
    // The radio mark's click: asks first for a model not recommended here.
    void selectModel(WhisperModel model);

    // For tests and screenshots.
    HoverHighlightButton* radioButton(WhisperModel model) const;
    QPushButton* actionButton(WhisperModel model) const;
    // The mark of a model the server lacks (hidden for the others).
    QWidget* notOnServerMark(WhisperModel model) const;
    QProgressBar* progressBar(WhisperModel model) const;
    QWidget* badge(WhisperModel model) const;
    QLabel* totalLabel() const { return m_total; }
    QLabel* statusLabel() const { return m_status; }
    QWidget* warningLine() const { return m_warning; }
    bool isListShown() const { return m_rows[0].row != nullptr; }

private:
    struct Row {
        QWidget* row = nullptr;
        HoverHighlightButton* radio = nullptr;
        QWidget* badge = nullptr;
        QPushButton* action = nullptr;
        QWidget* notOnServer = nullptr;
        QProgressBar* progress = nullptr;
    };

    QString text(const char* key) const;
    QString compatibilityHelp(WhisperModel model) const;
    void buildRow(size_t index, QWidget* list);
    void refresh();
    void onAction(WhisperModel model);
    void applySelection(WhisperModel model);

    Parts m_parts;
    InterfaceLanguage m_language;
    std::array<Row, 6> m_rows;
    QWidget* m_warning = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace qrv
