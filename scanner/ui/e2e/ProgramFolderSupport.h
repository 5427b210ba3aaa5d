#pragma once

// What the end-to-end tests of both receivers need to lay out a program
// folder of the demo's kind and to run its tool under a changed environment.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <test_support.h>
#include <vector>

struct Carrier {
    double hz;
    double dbfs;
};

// The configuration lines of a virtual device that hears `carriers`.
inline QByteArray CarrierLines(const std::vector<Carrier>& carriers) {
    QByteArray lines;
    for (const Carrier& c : carriers)
        lines += "carrier = " + QByteArray::number(c.hz, 'f', 0) + " " +
                 QByteArray::number(c.dbfs) + "\n";
    return lines;
}

inline void WriteTo(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}
