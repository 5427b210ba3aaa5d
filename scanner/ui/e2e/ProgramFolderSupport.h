#pragma once

// What the end-to-end tests of both receivers need to lay out a program
// folder of the demo's kind and to run its tool under a changed environment.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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

// Sets an environment variable, which the sweep tool inherits, for one
// scope; the variable's earlier value comes back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedVariable() {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};
