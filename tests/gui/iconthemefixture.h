/*
 * Writes a small icon theme into a temporary folder and makes it Qt's current theme while the
 * object lives. The theme name and search paths are process-wide, so the constructor saves them
 * before switching and the destructor puts them back. The folder must outlive the object.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

namespace kolvane::test {

// A desktop icon theme holding a picture under each freedesktop name the windows ask for.
class IconThemeFixture
{
public:
    IconThemeFixture(const QTemporaryDir &dir, const QStringList &names)
        : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName())
    {
        const QString root = dir.filePath(QStringLiteral("icons/looktest"));
        QDir().mkpath(root + QStringLiteral("/16x16"));
        QFile index(root + QStringLiteral("/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=looktest\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        // The file name is the icon name that QIcon::fromTheme looks up; index.theme declares the
        // folder that holds it.
        for (const QString &name : names)
            picture.save(root + QStringLiteral("/16x16/") + name + QStringLiteral(".png"));
        QIcon::setThemeSearchPaths({dir.filePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("looktest"));
    }
    ~IconThemeFixture()
    {
        QIcon::setThemeName(m_name);
        QIcon::setThemeSearchPaths(m_paths);
    }

private:
    QStringList m_paths;
    QString m_name;
};

} // namespace kolvane::test
