// SPDX-License-Identifier: MIT
#pragma once

// Project folders for the projects benches, made once per run under a
// temporary folder: empty files with names in Latin and Cyrillic.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace qrv::bench {

inline QString benchFileName(int number)
{
    static const QStringList stems{"reader", "thread",  "main",    "config", "README",   "отчёт", "привет", "модель",
                                   "index",  "service", "handler", "utils",  "Makefile", "notes", "draft"};
    static const QStringList extensions{".c", ".h", ".md", ".txt", ".json", ".py"};
    return QString("%1_%2%3").arg(stems[number % stems.size()]).arg(number).arg(extensions[number % extensions.size()]);
}

inline void writeEmptyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

// `files` files in folders three levels deep under `root`: pkgA/subB/leaf,
// ten sub-folders per package and twenty files per leaf (50,000 files make
// 250 packages, 5,250 folders in all).
inline void makeNestedProject(const QString& root, int files)
{
    int made = 0;
    for (int a = 0; made < files; ++a) {
        for (int b = 0; b < 10 && made < files; ++b) {
            const QString folder = QString("%1/pkg%2/sub%3/leaf").arg(root).arg(a).arg(b);
            QDir().mkpath(folder);
            for (int c = 0; c < 20 && made < files; ++c, ++made)
                writeEmptyFile(folder + QLatin1Char('/') + benchFileName(made));
        }
    }
}

// `files` files in the one folder `root`/`folder`, beside a few small folders.
inline void makeProjectWithOneLargeFolder(const QString& root, const QString& folder, int files)
{
    QDir().mkpath(root + QLatin1Char('/') + folder);
    for (int i = 0; i < files; ++i)
        writeEmptyFile(root + QLatin1Char('/') + folder + QLatin1Char('/') + benchFileName(i));
    for (const char* small : {"docs", "src", "tests"}) {
        QDir().mkpath(root + QLatin1Char('/') + small);
        writeEmptyFile(root + QLatin1Char('/') + small + "/README.md");
    }
}

} // namespace qrv::bench
