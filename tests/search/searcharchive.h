#pragma once

#include "archive/connection.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>

namespace kolvane::test {

// A small archive in a temporary folder for the search tests.
class SearchArchive
{
public:
    struct Row {
        QString artist;
        QString title;
        QString album;
        QString genre;
        int year = 0;
        int bitrate = 128;
        QDate dateAdded;
        QString path;
    };

    SearchArchive();
    QString path() const { return m_path; }
    Connection &connection() { return m_connection; }
    // Appends a row and returns its id.
    int add(const Row &row);
    int rowCount();

private:
    QTemporaryDir m_dir;
    QString m_path;
    Connection m_connection;
};

} // namespace kolvane::test
