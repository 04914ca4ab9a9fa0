// Test entry: a QCoreApplication exists for every test (a QApplication for the widget tests,
// built with KOLVANE_TEST_WIDGETS), with settings kept in a private folder.
#include <QCoreApplication>
#include <QStandardPaths>
#ifdef KOLVANE_TEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
#ifdef KOLVANE_TEST_WIDGETS
    // Widgets need a platform also when CTest lists the cases, which runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("KolvaneTests"));
    QCoreApplication::setOrganizationName(QStringLiteral("KolvaneTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
