// SPDX-License-Identifier: MIT
#include "widgets/InterfaceFileDialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace qrv {

namespace {

// Writes the size and the date columns of the dialog's file system model in
// `locale`; the model itself writes them in the system's.
class LocaleColumnsProxy final : public QIdentityProxyModel {
public:
    LocaleColumnsProxy(QLocale locale, QObject* parent) : QIdentityProxyModel(parent), m_locale(std::move(locale)) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn)
            return m_locale.toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source))
            return QIdentityProxyModel::data(index, role); // the model leaves folders without a size
        return m_locale.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
    }

private:
    QLocale m_locale;
};

} // namespace

InterfaceFileDialog::InterfaceFileDialog(QWidget* parent, const QString& title, const QString& directory,
                                         InterfaceLanguage language)
    : QFileDialog(parent, title, directory)
{
    setOption(QFileDialog::DontUseNativeDialog);
    const QLocale locale(rawValue(language));
    setLocale(locale);
    setProxyModel(new LocaleColumnsProxy(locale, this));
}

} // namespace qrv

#include "moc_InterfaceFileDialog.cpp"
