#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct sqlite3;

// A small archive in a temporary folder for the window tests.
struct TestRow {
    QString artist, title, album, genre, path, diskId;
    int format = 2;
    int year = 2000;
    double length = 60;
    QString fileDate;   // ISO date or empty
};

class TestArchive
{
public:
    TestArchive();
    ~TestArchive();
    sqlite3 *db() const { return m_db; }
    QString folder() const { return m_dir.path(); }
    // Appends a row; returns its id.
    int add(const TestRow &row);
    // Runs a statement (fails the test on error).
    void exec(const QString &sql);

private:
    QTemporaryDir m_dir;
    sqlite3 *m_db = nullptr;
};
