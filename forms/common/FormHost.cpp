/*
 * Defines the global host pointer, null until a host is put in, and builds file error texts from a
 * system error code.
 */
#include "forms/common/FormHost.h"

#include <cstring>

#include <QDir>

#include "ui/Skin.h"

FormHost* Host = nullptr;

FormHost::FormHost() : spSkinData1(&ui::skinData()) {}

QString FormHost::FileErrorFor(const QString& first, const QString& file, int error, const QString& what) const
{
    const QString reason = error ? QString::fromLocal8Bit(std::strerror(error)) : what;
    return first + "\n" + QDir::toNativeSeparators(file) + ": " + reason;
}
