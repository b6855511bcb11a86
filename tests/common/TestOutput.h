#pragma once
// Where test programs leave files for a person to look at (screenshots, texts to compare
// by eye): the folder named by VELKORAN_TEST_OUTPUT, else Testing/output in the build
// folder.  Nothing else of the build or source tree is written by a test.

#include <QByteArray>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>

namespace testoutput {

inline QString folder()
{
    QString dir = qEnvironmentVariable("VELKORAN_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QStringLiteral(VELKORAN_TEST_OUTPUT_DEFAULT);
    QDir().mkpath(dir);
    return dir;
}

inline QString path(const QString& name) { return QDir(folder()).filePath(name); }

// The file appears whole or not at all: another copy of the same test program may be
// writing the same name at the same time.
inline bool write(const QString& name, const QByteArray& bytes)
{
    QSaveFile file(path(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

inline bool writeImage(const QString& name, const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && write(name, png);
}

} // namespace testoutput
