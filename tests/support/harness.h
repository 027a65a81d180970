#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

class QWidget;

namespace test_support {

// A private directory holding the data file for one test; the store points at it while the object lives.
class DataDir {
public:
    DataDir();
    ~DataDir();
    QString path() const { return dir.path(); }
    QString data_file() const { return dir.path() + QStringLiteral("/.tolvik.json"); }
    void write(const QByteArray &bytes) const;
    QByteArray read() const;
    // Names in the directory other than the data file itself.
    QStringList others() const;

private:
    QTemporaryDir dir;
};

// Runs `fn` with standard output sent to a buffer and returns what it printed.
std::string capture_stdout(const std::function<void()> &fn);

// What Python's json.dumps(json.load(file), ensure_ascii=False, indent=2) makes of the file; empty on failure.
QByteArray python_layout(const QString &file);

// Types text one character at a time, Korean included (keyClicks only takes ASCII).
void type_text(QWidget *widget, const QString &text);

} // namespace test_support
