// The desktop program's entry.
#include "version.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvane"));
    QApplication::setOrganizationName(QStringLiteral("Kolvane"));
    QApplication::setApplicationVersion(kolvane::versionString());

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Kolvane"));
    w.setCentralWidget(new QMdiArea(&w));
    w.resize(1000, 700);
    w.show();
    return app.exec();
}
