// SPDX-License-Identifier: MIT
#include "processing/TranslationHelperRuntime.h"

#include "core/ServiceEndpoints.h"
#include "processing/PromptTranslationError.h"
#include "processing/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <memory>

namespace qrv {

namespace {

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The one running helper of a run() call: owns the process, the deadline and
// the promise, and settles the promise exactly once.
class HelperRun final : public QObject {
public:
    HelperRun(QObject* parent, const QString& executable, const QByteArray& request, std::chrono::milliseconds deadline,
              std::shared_ptr<QPromise<QString>> promise)
        : QObject(parent), m_request(request), m_promise(std::move(promise))
    {
        m_process.setProgram(executable);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        connect(&m_process, &QProcess::started, this, [this] {
            // A helper that is already gone makes this write fail; its exit
            // status and standard error then tell what happened.
            m_process.write(m_request);
            m_process.closeWriteChannel();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                settle(SystemError(SystemError::Kind::launch, QStringLiteral("Could not start the translation helper: ")
                                                                  + m_process.errorString()));
                deleteLater();
            }
        });
        connect(&m_process, &QProcess::finished, this, &HelperRun::onFinished);

        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this, deadline] {
            settle(PromptTranslationError::localRuntimeFailed(
                QStringLiteral("helper did not answer within %1 s").arg(deadline.count() / 1000.0)));
            stop();
        });
        m_deadline.start(deadline);

        auto* watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcherBase::canceled, this, [this] {
            m_settled = true;
            stop();
        });
        watcher->setFuture(m_promise->future());

        m_process.start(QIODevice::ReadWrite);
    }

    ~HelperRun() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        if (!m_settled) {
            m_promise->future().cancel();
            m_promise->finish();
        }
    }

private:
    template <typename Error>
    void settle(const Error& error)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_promise->setException(std::make_exception_ptr(error));
        m_promise->finish();
    }

    void settleWith(const QString& translation)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_promise->addResult(translation);
        m_promise->finish();
    }

    // Ends the helper; the process object goes once it has exited.
    void stop()
    {
        m_deadline.stop();
        if (m_process.state() == QProcess::NotRunning) {
            deleteLater();
            return;
        }
        m_process.kill();
    }

    void onFinished(int exitCode, QProcess::ExitStatus status)
    {
        m_deadline.stop();
        deleteLater();
        if (m_settled) {
            if (!m_promise->future().isFinished())
                m_promise->finish();
            return;
        }
        const QByteArray out = m_process.readAllStandardOutput();
        const QByteArray err = m_process.readAllStandardError();

        if (status != QProcess::NormalExit || exitCode != 0) {
            const auto text = decodeUtf8(err);
            QString message;
            if (!text)
                message = QStringLiteral("helper exited with code %1").arg(exitCode);
            else
                message = text->trimmed();
            // An empty standard error says nothing; say how the helper ended.
            if (message.isEmpty()) {
                message = status == QProcess::CrashExit
                              ? QStringLiteral("helper was stopped by signal %1").arg(exitCode)
                              : QStringLiteral("helper exited with code %1").arg(exitCode);
            }
            settle(PromptTranslationError::localRuntimeFailed(message));
            return;
        }

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(out, &parseError);
        const QJsonValue translated = doc.object().value(QStringLiteral("translatedText"));
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        auto stringOrNull = [](const QJsonValue& value) {
            return value.isString() || value.isNull() || value.isUndefined();
        };
        if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !stringOrNull(translated)
            || !stringOrNull(error)) {
            const QString reason = out.isEmpty() ? QStringLiteral("it wrote nothing")
                                   : parseError.error != QJsonParseError::NoError
                                       ? parseError.errorString()
                                       : QStringLiteral("not a response object");
            settle(SystemError(SystemError::Kind::invalidJson,
                               QStringLiteral("The translation helper's answer is not valid: ") + reason + u'.'));
            return;
        }
        if (!error.toString().isEmpty()) {
            settle(PromptTranslationError::localRuntimeFailed(error.toString()));
            return;
        }
        settleWith(translated.toString().trimmed());
    }

    QProcess m_process;
    QTimer m_deadline;
    QByteArray m_request;
    std::shared_ptr<QPromise<QString>> m_promise;
    bool m_settled = false;
};

} // namespace

QByteArray TranslationHelperRuntime::Request::encoded() const
{
    auto string = [](const QString& value) {
        QByteArray out = "\"";
        for (const char c : value.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20)
                    out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
                else
                    out += c;
            }
        }
        return out + '"';
    };
    return "{\"modelPath\":" + string(modelPath) + ",\"sourceLanguage\":" + string(sourceLanguage)
           + ",\"targetLanguage\":" + string(targetLanguage) + ",\"text\":" + string(text) + "}";
}

TranslationHelperRuntime::TranslationHelperRuntime(std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), m_deadline(deadline)
{
    // Writing a request to a helper that has already exited must fail the
    // write, not end the app.
    std::signal(SIGPIPE, SIG_IGN);
}

std::optional<QString> TranslationHelperRuntime::helperExecutablePath()
{
    const QString fromEnvironment = ServiceEndpoints::translationHelperOverride();
    if (isExecutableFile(fromEnvironment))
        return fromEnvironment;
    const QString nextToApp = QCoreApplication::applicationDirPath() + QStringLiteral("/qrv-translate");
    if (isExecutableFile(nextToApp))
        return nextToApp;
#ifdef QRV_BUILD_TREE_HELPER
    const QString inBuildTree = QStringLiteral(QRV_BUILD_TREE_HELPER);
    if (isExecutableFile(inBuildTree))
        return inBuildTree;
#endif
    return std::nullopt;
}

QFuture<QString> TranslationHelperRuntime::run(const QByteArray& request, const QString& executable)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    new HelperRun(this, executable, request, m_deadline, promise);
    return future;
}

} // namespace qrv

#include "moc_TranslationHelperRuntime.cpp"
