#pragma once

#include "archive/connection.h"
#include "archive/statement.h"

#include <QString>
#include <QTemporaryDir>

// A small archive in a temporary folder for the window tests.
struct TestRow {
    QString artist, title, album, genre, path, diskId;
    int format = 2;
    int year = 2000;
    double length = 60;
};

class TestArchive
{
public:
    TestArchive();
    kolvane::Connection &connection() { return m_connection; }
    QString folder() const { return m_dir.path(); }
    // Appends a row; returns its id.
    int add(const TestRow &row);
    // Runs a statement.
    void exec(const QString &sql) { m_connection.exec(sql); }

private:
    QTemporaryDir m_dir;
    kolvane::Connection m_connection;
};
