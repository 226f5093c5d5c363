// SPDX-License-Identifier: MIT
#include "SpeechFixture.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QFileInfo>

namespace qrv::test {

bool writeSpeechWav(const QString& path, const QString& text)
{
    const QString raw = path + QStringLiteral(".espeak.wav");
    if (runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, text}) != 0)
        return false;
    const int status = runProgram(QStringLiteral("sox"),
                                  {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                   QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path});
    QFile::remove(raw);
    return status == 0;
}

double speechWavSeconds(const QString& path)
{
    return double(QFileInfo(path).size() - 44) / (16000.0 * 2.0);
}

} // namespace qrv::test
