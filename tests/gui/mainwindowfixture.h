#pragma once

#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "shell/mainwindow.h"
#include "shell/startupprogresswindow.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kolvane::test {

// A main window over a settings file, an archive folder and a temporary folder of its own.
// The start-up sequence runs only when a test calls runStartup(); the step texts it shows are
// collected in `steps`.
class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        SettingsStore store(settingsFile());
        ASSERT_TRUE(store.writeRegString(keys::ARCHIVE_FOLDER, archiveFolder()));
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("config/Kolvane/Kolvane.conf")); }
    QString archiveFolder() const { return dir.filePath(QStringLiteral("data/kolvane")); }
    QString archivePath() const { return archiveFolder() + QStringLiteral("/kolvane.db"); }
    QString tempFolder() const { return dir.filePath(QStringLiteral("tmp")); }

    std::unique_ptr<gui::MainWindow> makeWindow()
    {
        gui::MainWindowOptions options;
        options.settingsFile = settingsFile();
        options.temporaryFolder = tempFolder();
        options.startOnShow = false;
        auto w = std::make_unique<gui::MainWindow>(options);
        steps.clear();
        QObject::connect(w->initWindow(), &gui::StartupProgressWindow::stepShown,
                         [this](const QString &text) { steps << text; });
        w->show();
        return w;
    }

    QTemporaryDir dir;
    QStringList steps;
};

} // namespace kolvane::test
