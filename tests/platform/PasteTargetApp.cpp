// SPDX-License-Identifier: MIT
// A small application with one focused text field, used as the frontmost
// application that dictated text is pasted into. Every change of the field
// is written to the file given with --output (the whole text, rewritten).
// With --own-clipboard it puts an image and a text on the clipboard at start,
// so that the clipboard is owned by another client than the test. With
// --paste-delay MS it handles Ctrl+V that much later, as a busy editor does:
// it asks the clipboard's owner for the text only then.
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSaveFile>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qrv-paste-target"));
    QCommandLineParser parser;
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("file"), QStringLiteral("path"));
    const QCommandLineOption ownClipboard(QStringLiteral("own-clipboard"), QStringLiteral("own the clipboard"));
    const QCommandLineOption pasteDelay(QStringLiteral("paste-delay"), QStringLiteral("handle Ctrl+V late"),
                                        QStringLiteral("ms"));
    parser.addOptions({output, ownClipboard, pasteDelay});
    parser.process(app);

    QLineEdit field;
    field.setWindowTitle(QStringLiteral("qrv-paste-target"));
    field.resize(400, 40);
    const QString outputPath = parser.value(output);
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) {
        QSaveFile file(outputPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    });
    // Takes Ctrl+V from the field and pastes later.
    struct LatePaste final : QObject {
        QLineEdit* field = nullptr;
        int delayMs = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
                return false;
            QTimer::singleShot(delayMs, field, [f = field] { f->paste(); });
            return true;
        }
    } latePaste;
    if (parser.isSet(pasteDelay)) {
        latePaste.field = &field;
        latePaste.delayMs = parser.value(pasteDelay).toInt();
        field.installEventFilter(&latePaste);
    }
    if (parser.isSet(ownClipboard)) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto* data = new QMimeData;
        data->setImageData(image);
        data->setText(QStringLiteral("text the user copied"));
        QApplication::clipboard()->setMimeData(data);
    }
    // "<output>.focus" exists while the field has the keyboard focus, so a
    // test knows when typed keys will reach it.
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now == &field && field.isActiveWindow()) {
            QSaveFile file(outputPath + QStringLiteral(".focus"));
            if (file.open(QIODevice::WriteOnly))
                file.commit();
        } else {
            QFile::remove(outputPath + QStringLiteral(".focus"));
        }
    });
    field.show();
    field.activateWindow();
    field.setFocus();
    return app.exec();
}
